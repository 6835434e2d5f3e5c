/*
 * Tests for Platform::ConsoleKeys, which reads an input descriptor without waiting and reports
 * whether Enter or Escape was pressed since that key's last query. ConsoleInput feeds the bytes
 * through a pipe or through a pseudo-terminal's master end. The cases cover escape sequences that
 * must not count as Escape, and keeping one key's pending press while the other is queried. They
 * also cover end of input, and switching a terminal out of canonical mode and echo and restoring
 * it on destruction or on a fatal signal. Finally, StandardInputKeys must return one shared
 * instance.
 */
#include "platform/console_keys.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/platform/platform_test_support.h"

namespace {

using Platform::ConsoleKeys;
using PlatformTest::PseudoTerminal;

// Compared field by field rather than by memcmp of the whole struct, so only the flags, control
// characters and speeds count.
bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

enum class InputKind { Pipe, Terminal };

// The console's input: a pipe, or a pseudo-terminal whose master end the test types into.
class ConsoleInput {
 public:
  bool Open(InputKind kind) {
    kind_ = kind;
    if (kind == InputKind::Pipe) {
      int fds[2];
      // O_CLOEXEC keeps these descriptors from being inherited by programs the tests start.
      if (::pipe2(fds, O_CLOEXEC) != 0) return false;
      reader_.Reset(fds[0]);
      writer_.Reset(fds[1]);
      return true;
    }
    if (!pty_.Open()) return false;
    // For a terminal, the reader is the slave end and the test writes to the master; writer_ stays
    // empty.
    reader_ = pty_.OpenSlave();
    return reader_.Valid();
  }

  int ReaderFd() const { return reader_.Get(); }
  int WriterFd() const { return kind_ == InputKind::Pipe ? writer_.Get() : pty_.master.Get(); }

  // Types the bytes in one write and waits until the reading side can see them.
  bool Type(std::string_view bytes) {
    // Waiting until the reader is readable means a query right after Type sees the bytes, instead
    // of racing the pipe or the terminal's line discipline.
    return PlatformTest::WriteAllTo(WriterFd(), bytes) && PlatformTest::WaitReadable(ReaderFd());
  }

  void CloseWriter() {
    if (kind_ == InputKind::Pipe) {
      writer_.Reset();
    } else {
      // Closing the master ends the terminal's input, as closing the write end ends a pipe's.
      pty_.master.Reset();
    }
  }

 private:
  InputKind kind_ = InputKind::Pipe;
  PseudoTerminal pty_;
  Platform::UniqueFd reader_;
  Platform::UniqueFd writer_;
};

class ConsoleKeysTest : public ::testing::TestWithParam<InputKind> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(input.Open(GetParam()));
    // ConsoleKeys is built only after the input exists because it takes the reader descriptor at
    // construction, which is also when it switches a terminal's mode.
    keys = std::make_unique<ConsoleKeys>(input.ReaderFd());
  }

  ConsoleInput input;
  std::unique_ptr<ConsoleKeys> keys;
};

std::string KindName(const ::testing::TestParamInfo<InputKind>& info) {
  return info.param == InputKind::Pipe ? "Pipe" : "Terminal";
}

struct KeyCase {
  const char* name;
  std::string bytes;
  bool enter;
  bool escape;
};

class ConsoleKeyBytesTest : public ::testing::TestWithParam<std::tuple<InputKind, KeyCase>> {};

TEST_P(ConsoleKeyBytesTest, RecognisesTheKeys) {
  const auto& [kind, c] = GetParam();
  ConsoleInput input;
  ASSERT_TRUE(input.Open(kind));
  ConsoleKeys keys(input.ReaderFd());
  ASSERT_TRUE(input.Type(c.bytes));
  // Enter is asked first: reading for it must keep an Escape for its own query.
  EXPECT_EQ(keys.EnterPressed(), c.enter);
  EXPECT_EQ(keys.EscapePressed(), c.escape);
  // Reported once, then forgotten.
  EXPECT_FALSE(keys.EnterPressed());
  EXPECT_FALSE(keys.EscapePressed());
}

// Each key case runs on both inputs. AltEnterIsEnter and ArrowThenEnter show that the bytes after
// an Escape decide whether it was a lone Escape or the start of a sequence.
INSTANTIATE_TEST_SUITE_P(
    Bytes, ConsoleKeyBytesTest,
    ::testing::Combine(
        ::testing::Values(InputKind::Pipe, InputKind::Terminal),
        ::testing::Values(KeyCase{"LineFeed", "\n", true, false}, KeyCase{"CarriageReturn", "\r", true, false},
                          KeyCase{"TextThenEnter", "hello\r", true, false},
                          KeyCase{"LoneEscape", "\x1b", false, true},
                          KeyCase{"TextThenEscape", "abc\x1b", false, true},
                          KeyCase{"ArrowKey", "\x1b[A", false, false},
                          KeyCase{"ModifiedArrowKey", "\x1b[1;5C", false, false},
                          KeyCase{"FunctionKey", "\x1b[15~", false, false},
                          KeyCase{"KeypadKey", "\x1bOP", false, false},
                          KeyCase{"AltLetter", "\x1bx", false, false},
                          KeyCase{"AltEnterIsEnter", "\x1b\r", true, false},
                          KeyCase{"TwoEscapes", "\x1b\x1b", false, true},
                          KeyCase{"ArrowThenEscape", "\x1b[B\x1b", false, true},
                          KeyCase{"ArrowThenEnter", "\x1b[B\n", true, false},
                          KeyCase{"CutSequenceThenEnter", "\x1b[1;\n", true, false},
                          KeyCase{"BothKeys", "\n\x1b", true, true},
                          KeyCase{"OtherText", "yes", false, false})),
    [](const auto& info) {
      // The kind prefix keeps names unique across the two inputs, for example PipeLoneEscape and
      // TerminalLoneEscape.
      return std::string(std::get<0>(info.param) == InputKind::Pipe ? "Pipe" : "Terminal") +
             std::get<1>(info.param).name;
    });

TEST_P(ConsoleKeysTest, NothingTypedPressesNothingAndDoesNotWait) {
  EXPECT_FALSE(keys->EnterPressed());
  EXPECT_FALSE(keys->EscapePressed());
}

TEST_P(ConsoleKeysTest, EachKeyKeepsItsOwnPendingPress) {
  ASSERT_TRUE(input.Type("\n\x1b"));
  // Escape is asked first here, the reverse of the order in RecognisesTheKeys.
  EXPECT_TRUE(keys->EscapePressed());
  EXPECT_FALSE(keys->EscapePressed());
  // The Escape query read the Enter too; it waits for Enter's own query.
  EXPECT_TRUE(keys->EnterPressed());
  EXPECT_FALSE(keys->EnterPressed());
}

TEST_P(ConsoleKeysTest, PressBeforeTheLastQueryIsNotSeenAgain) {
  ASSERT_TRUE(input.Type("\r"));
  EXPECT_TRUE(keys->EnterPressed());
  // Text other than Enter does not bring back a press that was already reported.
  ASSERT_TRUE(input.Type("x"));
  EXPECT_FALSE(keys->EnterPressed());
  ASSERT_TRUE(input.Type("\r"));
  EXPECT_TRUE(keys->EnterPressed());
}

TEST_P(ConsoleKeysTest, SeveralPressesBetweenQueriesCountOnce) {
  ASSERT_TRUE(input.Type("\n"));
  ASSERT_TRUE(input.Type("\n"));
  ASSERT_TRUE(input.Type("\x1b"));
  EXPECT_TRUE(keys->EnterPressed());
  EXPECT_FALSE(keys->EnterPressed());
  // The Escape read during the Enter queries is still pending; adding a second one before the
  // query still gives one report.
  ASSERT_TRUE(input.Type("\x1b"));
  EXPECT_TRUE(keys->EscapePressed());
  EXPECT_FALSE(keys->EscapePressed());
}

TEST_P(ConsoleKeysTest, EndOfInputPressesNothing) {
  ASSERT_TRUE(input.Type("\n"));
  EXPECT_TRUE(keys->EnterPressed());
  // After the writer closes, repeated queries keep returning false rather than waiting or
  // reporting old presses.
  input.CloseWriter();
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(keys->EnterPressed());
    EXPECT_FALSE(keys->EscapePressed());
  }
}

TEST(ConsoleKeysPipeTest, KeysBeforeTheEndOfAPipeStillCount) {
  ConsoleInput input;
  ASSERT_TRUE(input.Open(InputKind::Pipe));
  ConsoleKeys keys(input.ReaderFd());
  ASSERT_TRUE(input.Type("\r\x1b"));
  input.CloseWriter();
  // Bytes already in the pipe when its writer closed are still read and reported.
  EXPECT_TRUE(keys.EscapePressed());
  EXPECT_TRUE(keys.EnterPressed());
  EXPECT_FALSE(keys.EnterPressed());
}

INSTANTIATE_TEST_SUITE_P(Inputs, ConsoleKeysTest, ::testing::Values(InputKind::Pipe, InputKind::Terminal), KindName);

TEST(ConsoleKeysTerminalTest, TerminalIsSwitchedAndPutBackOnDestruction) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Open());
  Platform::UniqueFd slave = pty.OpenSlave();
  ASSERT_TRUE(slave.Valid());
  termios before{};
  ASSERT_EQ(::tcgetattr(slave.Get(), &before), 0);
  // The pseudo-terminal starts canonical with echo on, so the checks below can see a real change.
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  ASSERT_NE(before.c_lflag & ECHO, 0u);
  {
    ConsoleKeys keys(slave.Get());
    EXPECT_TRUE(keys.TerminalModeChanged());
    termios during{};
    ASSERT_EQ(::tcgetattr(slave.Get(), &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(during.c_lflag & ISIG, 0u);  // Ctrl-C still interrupts
    EXPECT_EQ(during.c_cflag, before.c_cflag);
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(slave.Get(), &after), 0);
  // Leaving the scope destroys ConsoleKeys, which must restore every field that SameMode compares.
  EXPECT_TRUE(SameMode(before, after));
}

TEST(ConsoleKeysTerminalTest, PipeIsLeftAlone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Platform::UniqueFd reader(fds[0]), writer(fds[1]);
  ConsoleKeys keys(reader.Get());
  // A pipe is not a terminal, so there is no mode to switch.
  EXPECT_FALSE(keys.TerminalModeChanged());
}

TEST(ConsoleKeysTerminalTest, TypedTextIsNotEchoed) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Open());
  Platform::UniqueFd slave = pty.OpenSlave();
  ConsoleKeys keys(slave.Get());
  ASSERT_TRUE(PlatformTest::WriteAllTo(pty.master.Get(), "secret\r"));
  ASSERT_TRUE(PlatformTest::WaitReadable(slave.Get()));
  EXPECT_TRUE(keys.EnterPressed());
  // With echo off nothing comes back on the master; the bounded wait returning false shows this.
  EXPECT_FALSE(PlatformTest::WaitReadable(pty.master.Get(), 200));
}

TEST(ConsoleKeysTerminalTest, EndlessInputDoesNotKeepAQueryReading) {
  Platform::UniqueFd zeros(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(zeros.Valid());
  ConsoleKeys keys(zeros.Get());
  // /dev/zero never runs dry, so a query must stop after a bounded read rather than drain it; its
  // bytes are neither key.
  EXPECT_FALSE(keys.EnterPressed());
  EXPECT_FALSE(keys.EscapePressed());
}

// The end of a pipe is the end of the operator: reported once the writers are gone, and only
// after the keys that came before it.
TEST(ConsoleKeysEndTest, PipeEndsWhenItsWriterIsGoneAndItsKeysStillCount) {
  ConsoleInput input;
  ASSERT_TRUE(input.Open(InputKind::Pipe));
  ConsoleKeys keys(input.ReaderFd());
  EXPECT_FALSE(keys.InputEnded()) << "an open pipe with nothing in it is a writer that may still type";
  ASSERT_TRUE(input.Type("\n\x1b"));
  input.CloseWriter();
  // InputEnded is already true while unread keys remain, and it stays true after they are
  // consumed.
  EXPECT_TRUE(keys.InputEnded());
  EXPECT_TRUE(keys.EnterPressed());
  EXPECT_TRUE(keys.EscapePressed());
  EXPECT_FALSE(keys.EnterPressed());
  EXPECT_TRUE(keys.InputEnded());
}

TEST(ConsoleKeysEndTest, EmptyFileHasEndedAndATerminalHasNot) {
  Platform::UniqueFd empty(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(empty.Valid());
  ConsoleKeys fromFile(empty.Get());
  // /dev/null reaches end of file at once, so it has ended before any query.
  EXPECT_TRUE(fromFile.InputEnded());

  ConsoleInput terminal;
  ASSERT_TRUE(terminal.Open(InputKind::Terminal));
  ConsoleKeys fromTerminal(terminal.ReaderFd());
  ASSERT_TRUE(terminal.Type("\x04"));  // the end-of-file character is a key like any other here
  EXPECT_FALSE(fromTerminal.InputEnded());
}

TEST(ConsoleKeysTerminalTest, ClosedDescriptorPressesNothing) {
  // With no descriptor at all, nothing is switched and every query answers false.
  ConsoleKeys keys(-1);
  EXPECT_FALSE(keys.TerminalModeChanged());
  EXPECT_FALSE(keys.EnterPressed());
  EXPECT_FALSE(keys.EscapePressed());
}

TEST(ConsoleKeysTerminalTest, StandardInputKeysReadTheProcessStandardInput) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Platform::UniqueFd reader(fds[0]), writer(fds[1]);
  // Standard input is saved and redirected to the pipe. It is put back before the EXPECTs, which
  // check the values captured while it was redirected.
  Platform::UniqueFd savedStdin(::dup(STDIN_FILENO));
  ASSERT_EQ(::dup2(reader.Get(), STDIN_FILENO), STDIN_FILENO);
  ConsoleKeys& keys = Platform::StandardInputKeys();
  // Two calls must return the same object.
  EXPECT_EQ(&keys, &Platform::StandardInputKeys());
  ASSERT_TRUE(PlatformTest::WriteAllTo(writer.Get(), "\x1b"));
  const bool escape = keys.EscapePressed();
  ASSERT_TRUE(PlatformTest::WriteAllTo(writer.Get(), "\r"));
  const bool enter = keys.EnterPressed();
  // If there was no standard input to save, descriptor 0 is closed again instead.
  if (savedStdin) {
    ::dup2(savedStdin.Get(), STDIN_FILENO);
  } else {
    ::close(STDIN_FILENO);
  }
  EXPECT_TRUE(escape);
  EXPECT_TRUE(enter);
}

// The death test's child: switches the terminal, then receives the signal.
[[noreturn]] void SwitchThenRaise(int terminalFd, int signalNumber) {
  rlimit noCore{};
  ::setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT would write a core file
  ConsoleKeys keys(terminalFd);
  // Exit statuses 3 and 4 are not deaths by signal, so the parent's EXPECT_EXIT fails if the mode
  // was not switched or the signal did not end the child.
  if (!keys.TerminalModeChanged()) ::_exit(3);
  ::raise(signalNumber);
  ::_exit(4);
}

class ConsoleKeysSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(ConsoleKeysSignalTest, FatalSignalPutsTheTerminalBackAndStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child must share this pseudo-terminal
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Open());
  Platform::UniqueFd slave = pty.OpenSlave();
  termios before{};
  ASSERT_EQ(::tcgetattr(slave.Get(), &before), 0);
  const int signalNumber = GetParam();
  // The child must restore the shared slave's mode and still die of the signal, so the parent then
  // reads the original mode on the same terminal.
  EXPECT_EXIT(SwitchThenRaise(slave.Get(), signalNumber), ::testing::KilledBySignal(signalNumber), "");
  termios after{};
  ASSERT_EQ(::tcgetattr(slave.Get(), &after), 0);
  EXPECT_TRUE(SameMode(before, after));
}

// sigabbrev_np gives names such as INT and TERM for the parameter names.
INSTANTIATE_TEST_SUITE_P(Signals, ConsoleKeysSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(ConsoleKeysSignalTest, IgnoredSignalStaysIgnored) {
  GTEST_FLAG_SET(death_test_style, "fast");
  PseudoTerminal pty;
  ASSERT_TRUE(pty.Open());
  Platform::UniqueFd slave = pty.OpenSlave();
  // SIGHUP is ignored before construction, so raising it must not end the child; exiting with 7
  // shows that the child survived and that the terminal was switched.
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        ConsoleKeys keys(slave.Get());
        ::raise(SIGHUP);
        ::_exit(keys.TerminalModeChanged() ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
