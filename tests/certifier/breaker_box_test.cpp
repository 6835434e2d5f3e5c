// The breaker box's serial exchanges against devices played on pseudo-terminals.

#include "certifier/validator/breaker_box.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "certifier/validator/certifier_timing.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono;
using TrcValidator::kBreakerReplyCapacity;

// The run's limit on one exchange.
const milliseconds kExchangeLimit = TrcValidator::CertifierTiming().breakerExchangeLimit;

// A device on a pseudo-terminal linked as COMn: answers every command line with `reply(command)`.
class FakeDevice {
 public:
  // Opens a pseudo-terminal master, grants and unlocks its slave, then links COMn in `comFolder`
  // to the slave's path, so code that opens "COMn" in that folder reaches this device. The serving
  // thread is started in the body, not the initialiser list, because thread_ is declared before
  // stop_ and the counters, and Serve must not run before they are set.
  FakeDevice(const std::string& comFolder, int n, std::function<std::string(const std::string&)> reply)
      : reply_(std::move(reply)) {
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal; O_CLOEXEC
    // keeps the descriptor out of any child process.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    // A failure is recorded, but construction goes on, so the later calls would then run on -1.
    EXPECT_GE(master_, 0);
    grantpt(master_);
    unlockpt(master_);
    // For example, n = 3 gives "<comFolder>/COM3", which the tests open as "COM3".
    link_ = comFolder + "/COM" + std::to_string(n);
    std::filesystem::create_symlink(ptsname(master_), link_);
    // Keep a slave descriptor open so the master never sees a hang-up between the box's opens.
    keepSlave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
    thread_ = std::thread([this] { Serve(); });
  }
  // The order matters: stop_ is set first and Serve's 50 ms poll lets the loop see it, so join
  // returns. The descriptors are closed only after the thread can no longer read or write master_.
  ~FakeDevice() {
    stop_ = true;
    thread_.join();
    close(keepSlave_);
    close(master_);
  }
  // The number of complete newline-ended lines received so far, each counted before its reply is
  // computed.
  int Commands() const { return commands_.load(); }
  // Replies written to the port so far.
  int Replies() const { return replies_.load(); }

 private:
  // Reads one byte at a time and builds a line until '\n'. The newline is not passed to reply_,
  // but a '\r' before it would be. Each complete line gets exactly one write of the whole answer.
  // A partial line is dropped when the loop stops.
  void Serve() {
    std::string line;
    while (!stop_) {
      pollfd pfd{master_, POLLIN, 0};
      // A timeout, an error or an event without data loops back, so stop_ is re-checked at least
      // every 50 ms.
      if (poll(&pfd, 1, 50) <= 0 || (pfd.revents & POLLIN) == 0) continue;
      char c;
      if (read(master_, &c, 1) != 1) continue;
      if (c != '\n') {
        line += c;
        continue;
      }
      // Counted before reply_ runs, so a reply that sleeps has already been counted while the
      // exchange is still waiting.
      ++commands_;
      const std::string answer = reply_(line);
      line.clear();
      (void)!write(master_, answer.data(), answer.size());
      // Incremented only after write returns, so Replies() >= 1 means the answer's bytes have been
      // handed to the port.
      ++replies_;
    }
  }

  std::function<std::string(const std::string&)> reply_;
  int master_ = -1;
  int keepSlave_ = -1;
  std::string link_;
  std::thread thread_;
  // Atomic because the test thread sets it while the serving thread reads it.
  std::atomic<bool> stop_{false};
  std::atomic<int> commands_{0};
  std::atomic<int> replies_{0};  // written by the serving thread, read by the test
};

// A device that ignores the command and sends the same bytes every time; Answer("") never sends
// anything.
std::function<std::string(const std::string&)> Answer(std::string bytes) {
  return [bytes](const std::string&) { return bytes; };
}

// Echoes the command line, then sends a second line: "Version 1.0" for FWVER? and "OK" for
// anything else. The exchange cases show that the second line is the one taken as the reply.
std::function<std::string(const std::string&)> GoodBox() {
  return [](const std::string& command) {
    if (command == "FWVER?") return std::string("FWVER?\nVersion 1.0\n");
    return command + "\nOK\n";
  };
}

// comFolder_ is declared first, so its path exists when comDir_ points VLM_COM_DIR at it. It is
// destroyed after the variable is restored.
class BreakerBoxTest : public ::testing::Test {
 protected:
  TestSupport::TempDir comFolder_;
  TestSupport::ScopedEnv comDir_{"VLM_COM_DIR", comFolder_.Path()};
};

// deviceSends is the raw byte stream the device writes, ok is the expected result of SendCommand,
// and reply is the text expected in the buffer when ok is true.
struct ExchangeCase {
  const char* name;
  std::string deviceSends;
  bool ok;
  std::string reply;
};

class SendCommandTest : public BreakerBoxTest, public ::testing::WithParamInterface<ExchangeCase> {};

// Each case opens COM3 directly and applies the line settings and timeouts before the exchange.
// Standard output is captured because a timeout prints a line. The buffer is left uninitialised,
// so the terminator check at the end passes in every case, timeouts included, only if SendCommand
// writes that byte itself.
TEST_P(SendCommandTest, ReadsTheSecondLine) {
  const ExchangeCase& c = GetParam();
  FakeDevice device(comFolder_.Path(), 3, Answer(c.deviceSends));
  Platform::SerialPort port;
  ASSERT_TRUE(port.Open("COM3").Ok());
  ASSERT_TRUE(port.ApplyLineSettings().Ok());
  ASSERT_TRUE(port.ApplyTimeouts().Ok());
  char reply[kBreakerReplyCapacity];
  testing::internal::CaptureStdout();
  const auto start = steady_clock::now();
  EXPECT_EQ(TrcValidator::SendCommand(port, "HDMI=1", reply, kExchangeLimit), c.ok);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_LT(steady_clock::now() - start, seconds(5)) << "one exchange waits 3 s at the most";
  if (c.ok) {
    EXPECT_EQ(std::string(reply), c.reply);
  } else {
    EXPECT_EQ(printed, "No reply from COM port within 3 seconds\n");
  }
  EXPECT_EQ(reply[kBreakerReplyCapacity - 1], '\0');
}

// NulBytesIgnored passes its length, 15, because the literal holds NUL bytes and a plain
// conversion would stop at the first one. OverlongLineIsCut sends 400 characters and expects 255.
// The echo alone, or nothing, is a timeout.
INSTANTIATE_TEST_SUITE_P(
    BreakerBox, SendCommandTest,
    ::testing::Values(ExchangeCase{"EchoThenReply", "HDMI=1\nOK\n", true, "OK"},
                      ExchangeCase{"NulBytesIgnored", std::string("HD\0MI=1\n\0O\0K\0\n", 15), true, "OK"},
                      ExchangeCase{"CarriageReturnKept", "HDMI=1\r\nVersion 1.0\r\n", true, "Version 1.0\r"},
                      ExchangeCase{"EmptyReplyLine", "HDMI=1\n\n", true, ""},
                      ExchangeCase{"OverlongLineIsCut", "HDMI=1\n" + std::string(400, 'r') + "\n", true,
                                   std::string(255, 'r')},
                      ExchangeCase{"SingleLineOnlyTimesOut", "HDMI=1\n", false, ""},
                      ExchangeCase{"NoReplyTimesOut", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Candidates sit on COM2, COM4, COM7 and COM9. COM2 reports 0.9 and COM4 sends "Version 1.0\r",
// which does not match. Each of these gets exactly one command, the box on COM7 is taken, and COM9
// is never asked, so probing goes in increasing port order and stops at the first match. A
// successful probe prints nothing. Two switch commands on COM7 bring its count to 3.
TEST_F(BreakerBoxTest, ProbeTakesTheFirstBoxWithTheRightFirmware) {
  FakeDevice older(comFolder_.Path(), 2, [](const std::string& command) {
    return command == "FWVER?" ? std::string("FWVER?\nVersion 0.9\n") : command + "\nOK\n";
  });
  FakeDevice carriageReturn(comFolder_.Path(), 4, Answer("FWVER?\nVersion 1.0\r\n"));
  FakeDevice good(comFolder_.Path(), 7, GoodBox());
  FakeDevice later(comFolder_.Path(), 9, GoodBox());

  testing::internal::CaptureStdout();
  std::unique_ptr<TrcValidator::BreakerBox> box = TrcValidator::FindBreakerBox(kExchangeLimit);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(older.Commands(), 1);
  EXPECT_EQ(carriageReturn.Commands(), 1);
  EXPECT_EQ(later.Commands(), 0) << "the probe stops at the first box";

  EXPECT_TRUE(box->DisconnectHdmi());
  EXPECT_TRUE(box->ConnectHdmi());
  EXPECT_EQ(good.Commands(), 3);
}

// A silent port prints its own timeout line, followed by the not-found line once every port has
// been tried.
TEST_F(BreakerBoxTest, NoBoxAnywherePrintsTheProbeLine) {
  FakeDevice silent(comFolder_.Path(), 1, Answer(""));
  testing::internal::CaptureStdout();
  EXPECT_EQ(TrcValidator::FindBreakerBox(kExchangeLimit), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "No reply from COM port within 3 seconds\nCould not find breakerbox attached to any COM port\n");
}

// A box that answers after the exchange gave up: its late reply must not answer the next command.
TEST_F(BreakerBoxTest, LateReplyDoesNotAnswerTheNextCommand) {
  // The HDMI=0 reply is held back until half a second past the exchange limit, so SendCommand
  // gives up first. The reply then arrives on the port just before HDMI=1, which must still read
  // its own "OWN" line, not the stale "LATE".
  FakeDevice device(comFolder_.Path(), 6, [](const std::string& command) {
    if (command == "HDMI=0") {
      std::this_thread::sleep_for(kExchangeLimit + milliseconds(500));
      return command + "\nLATE\n";
    }
    return command + "\nOWN\n";
  });
  Platform::SerialPort port;
  ASSERT_TRUE(port.Open("COM6").Ok());
  ASSERT_TRUE(port.ApplyLineSettings().Ok());
  ASSERT_TRUE(port.ApplyTimeouts().Ok());
  char reply[kBreakerReplyCapacity];
  testing::internal::CaptureStdout();
  EXPECT_FALSE(TrcValidator::SendCommand(port, "HDMI=0", reply, kExchangeLimit));
  // The late reply is waiting on the port before the next command goes out.
  TestSupport::WaitUntil([&] { return device.Replies() >= 1; });
  // Exactly one reply means the late answer is waiting, so the next exchange really faces stale
  // bytes.
  ASSERT_EQ(device.Replies(), 1);
  ASSERT_TRUE(TrcValidator::SendCommand(port, "HDMI=1", reply, kExchangeLimit));
  // Ends the capture started for the timeout message; the text is not checked.
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(reply, "OWN");
}

// SendCommand accepts an empty second line as a reply (the EmptyReplyLine case), but a switch
// command treats it as failure.
TEST_F(BreakerBoxTest, EmptyReplyMeansTheSwitchFailed) {
  FakeDevice device(comFolder_.Path(), 5, [](const std::string& command) {
    return command == "FWVER?" ? std::string("FWVER?\nVersion 1.0\n") : command + "\n\n";
  });
  auto box = TrcValidator::FindBreakerBox(kExchangeLimit);
  ASSERT_NE(box, nullptr);
  EXPECT_FALSE(box->ConnectHdmi());
}

}  // namespace
