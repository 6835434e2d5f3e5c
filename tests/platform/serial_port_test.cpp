/*
 * Tests SerialPort, which opens a named serial port, makes the line raw, writes and reads bytes,
 * and SerialPortPath, which maps COM1 to COM10 onto device paths. The fixture makes a
 * pseudo-terminal, links its slave end as COM3 inside a temporary folder named by VLM_COM_DIR, and
 * holds the master end as the device plus an observer descriptor on the slave to read the termios
 * settings the port leaves. Tests call the port in the order it needs: Open, ApplyLineSettings,
 * ApplyTimeouts, then WriteAll and ReadByte. They check exclusive access through moves and closes,
 * raw 8N1 at 115200 with modem-control bits kept, unchanged bytes, deadlines, hang-ups and each
 * failure status with its errno.
 */
#include "platform/serial_port.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "tests/platform/platform_test_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Platform::SerialPort;
using Platform::SerialPortPath;
using Platform::SerialRead;
using Platform::SerialReadStatus;
using Platform::SerialStatus;
using PlatformTest::PseudoTerminal;
using TestSupport::ScopedEnv;
using TestSupport::TempDir;

// A breaker box stand-in: a pseudo-terminal whose slave end is linked as $VLM_COM_DIR/COM3. The
// test keeps a slave descriptor of its own to look at the line settings the port leaves.
class SerialPortTest : public ::testing::Test {
 protected:
  // Order matters: the folder must exist before the link, the pty before its slave path is known,
  // and the observer is opened before any port sets exclusive mode, which makes later opens of the
  // slave fail (see the Busy test).
  void SetUp() override {
    ASSERT_TRUE(comDir.Valid());
    ASSERT_TRUE(pty.Open());
    ASSERT_EQ(::symlink(pty.slavePath.c_str(), (comDir / "COM3").c_str()), 0);
    observer = pty.OpenSlave();
    ASSERT_TRUE(observer.Valid());
  }

  // Uses EXPECT, not ASSERT, because gtest's ASSERT macros only work in functions returning void.
  termios LineSettings() const {
    termios settings{};
    EXPECT_EQ(::tcgetattr(observer.Get(), &settings), 0);
    return settings;
  }

  // Opens COM3 and applies both setting steps in the order the port needs; an ASSERT failure here
  // leaves the helper only.
  void OpenConfigured(SerialPort& port) {
    ASSERT_TRUE(port.Open("COM3").Ok());
    ASSERT_TRUE(port.ApplyLineSettings().Ok());
    ASSERT_TRUE(port.ApplyTimeouts().Ok());
  }

  // Reads from the master until size bytes arrive, read returns 0 or an error, or nothing comes
  // within WaitReadable's 5 s. It can return fewer bytes, so callers compare the result with what
  // they expect.
  std::string ReadFromMaster(std::size_t size) {
    std::string received;
    char buffer[4096];
    while (received.size() < size && PlatformTest::WaitReadable(pty.master.Get())) {
      const ssize_t n = ::read(pty.master.Get(), buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
  }

  // Member order: comDir before env so the folder exists when named; observer is destroyed before
  // pty, so the slave is closed before the master.
  TempDir comDir;
  ScopedEnv env{"VLM_COM_DIR", comDir.Path()};
  PseudoTerminal pty;
  Platform::UniqueFd observer;
};

// Open resolves "COM3" through VLM_COM_DIR to the linked slave.
TEST_F(SerialPortTest, OpensByName) {
  SerialPort port;
  const Platform::SerialResult result = port.Open("COM3");
  ASSERT_TRUE(result.Ok()) << result.systemError;
  EXPECT_TRUE(port.IsOpen());
}

// While the first port holds the line, a second Open is Busy with the errno that caused it and
// leaves the second port closed.
TEST_F(SerialPortTest, SecondOpenIsBusyUntilTheFirstCloses) {
  SerialPort first;
  ASSERT_TRUE(first.Open("COM3").Ok());
  SerialPort second;
  const Platform::SerialResult busy = second.Open("COM3");
  EXPECT_EQ(busy.status, SerialStatus::Busy);
  EXPECT_NE(busy.systemError, 0);
  EXPECT_FALSE(second.IsOpen());

  // Close releases exclusive access, so the same name can be opened again.
  first.Close();
  EXPECT_TRUE(second.Open("COM3").Ok());
}

// TIOCGEXCL through the observer reads the line's exclusive flag: 1 while the port is open, 0 once
// its destructor has run, so later openers are not locked out.
TEST_F(SerialPortTest, ExclusiveFlagIsClearedOnClose) {
  int exclusive = -1;
  {
    SerialPort port;
    ASSERT_TRUE(port.Open("COM3").Ok());
    ASSERT_EQ(::ioctl(observer.Get(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);
  }
  ASSERT_EQ(::ioctl(observer.Get(), TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
}

// Move construction and move assignment both hand over the open line: the moved-from port reports
// closed, and the line stays exclusive, so a third Open is Busy both times.
TEST_F(SerialPortTest, MovedPortStaysOpenAndExclusive) {
  SerialPort original;
  ASSERT_TRUE(original.Open("COM3").Ok());
  SerialPort moved(std::move(original));
  EXPECT_FALSE(original.IsOpen());
  ASSERT_TRUE(moved.IsOpen());
  SerialPort other;
  EXPECT_EQ(other.Open("COM3").status, SerialStatus::Busy);
  SerialPort assigned;
  assigned = std::move(moved);
  EXPECT_TRUE(assigned.IsOpen());
  EXPECT_EQ(other.Open("COM3").status, SerialStatus::Busy);
}

// Modem-control bits set on the line before the port configures it.
struct ModemControl {
  const char* name;
  tcflag_t bits;  // of CLOCAL, HUPCL, CRTSCTS, set before the port is configured
};

class SerialLineSettingsTest : public SerialPortTest, public ::testing::WithParamInterface<ModemControl> {};

// Starts from a cooked line (echo, canonical input, signals, software flow control, CR
// translation, 7 bits with parity and two stop bits at 9600) and expects raw 8N1 at 115200 with
// VMIN 1 and VTIME 0 afterwards, while CLOCAL, HUPCL and CRTSCTS stay as they were.
TEST_P(SerialLineSettingsTest, RawLineAt115200EightNoneOneWithModemControlKept) {
  constexpr tcflag_t kModemBits = CLOCAL | HUPCL | CRTSCTS;
  // Start from a cooked line with everything the port must undo.
  termios cooked = LineSettings();
  cooked.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
  cooked.c_iflag |= IXON | IXOFF | ICRNL | INPCK;
  cooked.c_oflag |= OPOST | ONLCR;
  cooked.c_cflag = (cooked.c_cflag & ~(CSIZE | kModemBits)) | CS7 | PARENB | CSTOPB | GetParam().bits;
  cfsetispeed(&cooked, B9600);
  cfsetospeed(&cooked, B9600);
  ASSERT_EQ(::tcsetattr(observer.Get(), TCSANOW, &cooked), 0);
  // Read back after tcsetattr rather than taken from GetParam(), so the comparison uses the bits
  // the line actually holds.
  const tcflag_t modemBefore = LineSettings().c_cflag & kModemBits;

  SerialPort port;
  OpenConfigured(port);

  const termios raw = LineSettings();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INPCK), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(raw.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_EQ(cfgetispeed(&raw), static_cast<speed_t>(B115200));
  EXPECT_EQ(cfgetospeed(&raw), static_cast<speed_t>(B115200));
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  EXPECT_EQ(raw.c_cflag & kModemBits, modemBefore);
}

// One local line (CLOCAL only) and one modem line (HUPCL and CRTSCTS), so the kept bits are
// checked both set and clear.
INSTANTIATE_TEST_SUITE_P(Modem, SerialLineSettingsTest,
                         ::testing::Values(ModemControl{"LocalLine", CLOCAL}, ModemControl{"ModemLine", HUPCL | CRTSCTS}),
                         [](const auto& info) { return std::string(info.param.name); });

// VMIN 0 with VTIME 10 makes reads give up after a pause; ApplyTimeouts must turn this into VMIN 1
// and VTIME 0, reads that wait for one byte with no timer of their own, so any deadline comes from
// ReadByte's argument.
TEST_F(SerialPortTest, TimeoutsStepSetsOneByteReads) {
  termios settings = LineSettings();
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 10;
  ASSERT_EQ(::tcsetattr(observer.Get(), TCSANOW, &settings), 0);
  SerialPort port;
  ASSERT_TRUE(port.Open("COM3").Ok());
  ASSERT_TRUE(port.ApplyLineSettings().Ok());
  ASSERT_TRUE(port.ApplyTimeouts().Ok());
  EXPECT_EQ(LineSettings().c_cc[VMIN], 1);
  EXPECT_EQ(LineSettings().c_cc[VTIME], 0);
}

// Seven bytes written in one call must reach the master unchanged.
TEST_F(SerialPortTest, CommandArrivesIntactInOneWrite) {
  SerialPort port;
  OpenConfigured(port);
  const std::string command = "FWVER?\n";
  ASSERT_TRUE(port.WriteAll(command.data(), command.size()).Ok());
  // Raw output: the line feed is not turned into CR LF.
  EXPECT_EQ(ReadFromMaster(command.size()), command);
}

// Writes 256 KiB while a thread reads the master. The line drains only as the master is read, so
// the reader starts first, or WriteAll could not finish.
TEST_F(SerialPortTest, LargeWriteArrivesWholeWhileTheLineDrains) {
  SerialPort port;
  OpenConfigured(port);
  std::string payload(256 * 1024, '\0');
  // The pattern shifts every 251 bytes, so a dropped or repeated chunk shows up: i = 251 gives 251
  // * 7 + 1 = 1758, stored as 1758 mod 256 = 222.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 251);
  std::string received;
  std::thread reader([&] { received = ReadFromMaster(payload.size()); });
  const Platform::SerialResult written = port.WriteAll(payload.data(), payload.size());
  reader.join();
  ASSERT_TRUE(written.Ok()) << written.systemError;
  // EXPECT_TRUE rather than EXPECT_EQ, so a mismatch prints only the two sizes, not both
  // quarter-megabyte strings.
  EXPECT_TRUE(received == payload) << "received " << received.size() << " of " << payload.size() << " bytes";
}

// One byte value per case, written at the master.
class SerialByteTest : public SerialPortTest, public ::testing::WithParamInterface<unsigned char> {};

// The byte must come through unchanged twice: once from the blocking ReadByte() and once from the
// form with a deadline.
TEST_P(SerialByteTest, EveryByteValueArrivesUnchanged) {
  SerialPort port;
  OpenConfigured(port);
  const char byte = static_cast<char>(GetParam());
  ASSERT_EQ(::write(pty.master.Get(), &byte, 1), 1);
  const SerialRead blocking = port.ReadByte();
  ASSERT_EQ(blocking.status, SerialReadStatus::Byte);
  EXPECT_EQ(blocking.byte, GetParam());

  ASSERT_EQ(::write(pty.master.Get(), &byte, 1), 1);
  const SerialRead bounded = port.ReadByte(SerialPort::Clock::now() + 5s);
  ASSERT_EQ(bounded.status, SerialReadStatus::Byte);
  EXPECT_EQ(bounded.byte, GetParam());
}

// NUL, CR and LF (no translation), XON and XOFF (no flow control), Ctrl-C and Ctrl-\ (no signals),
// DEL and a high byte (no stripping).
INSTANTIATE_TEST_SUITE_P(Bytes, SerialByteTest, ::testing::Values(0x00, '\r', '\n', 0x11, 0x13, 0x03, 0x1c, 0x7f, 0xff, 'A'));

// A reply that starts with a line feed, read one byte at a time against one shared 3 s deadline.
TEST_F(SerialPortTest, ReplyBytesArriveInOrder) {
  SerialPort port;
  OpenConfigured(port);
  const std::string reply = "\nVersion 1.0\n";
  ASSERT_TRUE(PlatformTest::WriteAllTo(pty.master.Get(), reply));
  std::string read;
  const auto deadline = SerialPort::Clock::now() + 3s;
  while (read.size() < reply.size()) {
    const SerialRead next = port.ReadByte(deadline);
    // Stops at the first status that is not Byte, so a timeout or hang-up cannot keep the loop
    // running.
    ASSERT_EQ(next.status, SerialReadStatus::Byte);
    read += static_cast<char>(next.byte);
  }
  EXPECT_EQ(read, reply);
}

// Nothing is written, so the read must report TimedOut, and only once at least 100 ms have passed.
TEST_F(SerialPortTest, ReadWithDeadlineTimesOutWhenNothingComes) {
  SerialPort port;
  OpenConfigured(port);
  const auto start = SerialPort::Clock::now();
  const SerialRead result = port.ReadByte(start + 100ms);
  EXPECT_EQ(result.status, SerialReadStatus::TimedOut);
  EXPECT_GE(SerialPort::Clock::now() - start, 100ms);
}

// WaitReadable on the observer makes sure the byte has reached the slave. A deadline already in
// the past still takes a byte that is waiting, then reports TimedOut once none is left.
TEST_F(SerialPortTest, PassedDeadlineStillTakesAWaitingByte) {
  SerialPort port;
  OpenConfigured(port);
  ASSERT_EQ(::write(pty.master.Get(), "x", 1), 1);
  ASSERT_TRUE(PlatformTest::WaitReadable(observer.Get()));
  const SerialRead result = port.ReadByte(SerialPort::Clock::now() - 1s);
  ASSERT_EQ(result.status, SerialReadStatus::Byte);
  EXPECT_EQ(result.byte, 'x');
  EXPECT_EQ(port.ReadByte(SerialPort::Clock::now() - 1s).status, SerialReadStatus::TimedOut);
}

// Closing the master hangs up the slave: both read forms report EndOfFile, and a write fails with
// WriteFailed and a nonzero errno.
TEST_F(SerialPortTest, DeviceGoneEndsReadsAndFailsWrites) {
  SerialPort port;
  OpenConfigured(port);
  pty.master.Reset();  // hangs the line up, as unplugging a USB serial adapter does
  EXPECT_EQ(port.ReadByte(SerialPort::Clock::now() + 5s).status, SerialReadStatus::EndOfFile);
  EXPECT_EQ(port.ReadByte().status, SerialReadStatus::EndOfFile);
  const char command[] = "HDMI=0\n";
  const Platform::SerialResult written = port.WriteAll(command, sizeof command - 1);
  EXPECT_EQ(written.status, SerialStatus::WriteFailed);
  EXPECT_NE(written.systemError, 0);
}

// A plain empty file opens as a port, but tcgetattr fails with ENOTTY, so both setting steps fail,
// and reading a file with no bytes gives EndOfFile in both forms.
TEST_F(SerialPortTest, FileThatIsNoDeviceCannotBeConfiguredAndReadsEnd) {
  ASSERT_TRUE(TestSupport::WriteFile(comDir / "COM5", ""));
  SerialPort port;
  ASSERT_TRUE(port.Open("COM5").Ok());
  const Platform::SerialResult settings = port.ApplyLineSettings();
  EXPECT_EQ(settings.status, SerialStatus::CannotReadSettings);
  EXPECT_EQ(settings.systemError, ENOTTY);
  EXPECT_EQ(port.ApplyTimeouts().status, SerialStatus::CannotSetTimeouts);
  EXPECT_EQ(port.ReadByte().status, SerialReadStatus::EndOfFile);
  EXPECT_EQ(port.ReadByte(SerialPort::Clock::now() + 5s).status, SerialReadStatus::EndOfFile);
}

TEST_F(SerialPortTest, FailedReadIsAnErrorWithItsSystemError) {
  // Reading this process's memory at address 0 fails with EIO, as a failing device does.
  ASSERT_EQ(::symlink("/proc/self/mem", (comDir / "COM6").c_str()), 0);
  // Both read forms must report Error and pass EIO through as the systemError.
  SerialPort port;
  ASSERT_TRUE(port.Open("COM6").Ok());
  const SerialRead bounded = port.ReadByte(SerialPort::Clock::now() + 5s);
  EXPECT_EQ(bounded.status, SerialReadStatus::Error);
  EXPECT_EQ(bounded.systemError, EIO);
  const SerialRead blocking = port.ReadByte();
  EXPECT_EQ(blocking.status, SerialReadStatus::Error);
  EXPECT_EQ(blocking.systemError, EIO);
}

// No COM4 link exists: NotFound with ENOENT, and the port stays closed.
TEST_F(SerialPortTest, MissingPortIsNotFound) {
  SerialPort port;
  const Platform::SerialResult result = port.Open("COM4");
  EXPECT_EQ(result.status, SerialStatus::NotFound);
  EXPECT_EQ(result.systemError, ENOENT);
  EXPECT_FALSE(port.IsOpen());
}

// A port never opened refuses each step: the setting and writing calls say NotOpen, and reads
// report Error.
TEST_F(SerialPortTest, ClosedPortRefusesEverything) {
  SerialPort port;
  EXPECT_EQ(port.ApplyLineSettings().status, SerialStatus::NotOpen);
  EXPECT_EQ(port.ApplyTimeouts().status, SerialStatus::NotOpen);
  EXPECT_EQ(port.WriteAll("x", 1).status, SerialStatus::NotOpen);
  EXPECT_EQ(port.ReadByte().status, SerialReadStatus::Error);
  EXPECT_EQ(port.ReadByte(SerialPort::Clock::now()).status, SerialReadStatus::Error);
}

// A failed Open on an open port still closes the earlier line and releases it, so another port can
// take COM3.
TEST_F(SerialPortTest, FailedOpenClosesThePortOpenBefore) {
  SerialPort port;
  ASSERT_TRUE(port.Open("COM3").Ok());
  EXPECT_EQ(port.Open("COM4").status, SerialStatus::NotFound);
  EXPECT_FALSE(port.IsOpen());
  SerialPort other;
  EXPECT_TRUE(other.Open("COM3").Ok());
}

// One port name and the path expected with VLM_COM_DIR set and with it unset or empty.
struct PathCase {
  const char* name;
  const char* portName;
  const char* withComDir;     // relative to the folder; "" = invalid
  const char* withoutComDir;  // "" = invalid
};

class SerialPortPathTest : public ::testing::TestWithParam<PathCase> {};

// The same name under three states of VLM_COM_DIR: set, unset and empty; unset and empty give the
// same result.
TEST_P(SerialPortPathTest, MapsPortNamesToDevices) {
  const PathCase& c = GetParam();
  {
    ScopedEnv env("VLM_COM_DIR", std::string("/run/vlm/com"));
    EXPECT_EQ(SerialPortPath(c.portName), *c.withComDir ? std::string("/run/vlm/com/") + c.withComDir : "");
  }
  {
    ScopedEnv env("VLM_COM_DIR", std::nullopt);
    EXPECT_EQ(SerialPortPath(c.portName), c.withoutComDir);
  }
  ScopedEnv empty("VLM_COM_DIR", std::string());
  EXPECT_EQ(SerialPortPath(c.portName), c.withoutComDir);
}

// These cases accept COM1 to COM10, upper case, no leading zero, nothing after the number. With
// the folder the name is joined as it stands; without it COMn becomes /dev/ttyS(n-1), so COM10
// gives /dev/ttyS9. Everything else maps to "".
INSTANTIATE_TEST_SUITE_P(Names, SerialPortPathTest,
                         ::testing::Values(PathCase{"First", "COM1", "COM1", "/dev/ttyS0"},
                                           PathCase{"Third", "COM3", "COM3", "/dev/ttyS2"},
                                           PathCase{"Last", "COM10", "COM10", "/dev/ttyS9"},
                                           PathCase{"Zero", "COM0", "", ""},
                                           PathCase{"PastTheLast", "COM11", "", ""},
                                           PathCase{"LeadingZero", "COM01", "", ""},
                                           PathCase{"LowerCase", "com3", "", ""},
                                           PathCase{"NoNumber", "COM", "", ""},
                                           PathCase{"Negative", "COM-1", "", ""},
                                           PathCase{"TrailingText", "COM3x", "", ""},
                                           PathCase{"OtherDevice", "LPT1", "", ""},
                                           PathCase{"Empty", "", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// COM11 has no path, so Open returns InvalidName and never tries to open a file, whatever
// VLM_COM_DIR holds.
TEST(SerialPortNameTest, InvalidNameIsRefusedBeforeAnyOpen) {
  SerialPort port;
  const Platform::SerialResult result = port.Open("COM11");
  EXPECT_EQ(result.status, SerialStatus::InvalidName);
  EXPECT_FALSE(port.IsOpen());
}

// A trailing slash in the folder is not doubled when the name is joined.
TEST(SerialPortNameTest, ComDirWithTrailingSlash) {
  ScopedEnv env("VLM_COM_DIR", std::string("/run/vlm/com/"));
  EXPECT_EQ(SerialPortPath("COM2"), "/run/vlm/com/COM2");
}

}  // namespace
