// Console keys from a pipe, the path a program whose input is redirected takes. The console's own
// keys (GetAsyncKeyState) need a keyboard, which Wine's headless runs do not have.
#include "platform/console_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/windows/windows_test_support.h"

namespace {

struct Case {
  const char* what;
  std::string bytes;
  bool enter;
  bool escape;
};

TEST(ConsoleKeysTest, BytesFromAPipePressTheKeysTheyStandFor) {
  const Case cases[] = {
      {"carriage return", "\r", true, false},
      {"line feed", "typed text\n", true, false},
      {"a lone escape", "\x1b", false, true},
      {"an arrow key's sequence is neither", "\x1b[A", false, false},
      {"escape then enter in one read", "\x1b\r", true, false},
      {"nothing", "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowsTest::Pipe pipe;
    ASSERT_TRUE(pipe.Open());
    Platform::ConsoleKeys keys(pipe.read.Get());
    EXPECT_FALSE(keys.TerminalModeChanged());
    ASSERT_TRUE(pipe.Write(c.bytes));
    EXPECT_EQ(keys.EscapePressed(), c.escape);
    EXPECT_EQ(keys.EnterPressed(), c.enter);
    // Each press is reported once.
    EXPECT_FALSE(keys.EnterPressed());
    EXPECT_FALSE(keys.EscapePressed());
    EXPECT_FALSE(keys.InputEnded());
  }
}

TEST(ConsoleKeysTest, APipeWhoseWriterHasGoneHasEndedAfterItsLastPress) {
  WindowsTest::Pipe pipe;
  ASSERT_TRUE(pipe.Open());
  Platform::ConsoleKeys keys(pipe.read.Get());
  ASSERT_TRUE(pipe.Write("\n"));
  pipe.write.Reset();
  EXPECT_TRUE(keys.InputEnded());
  EXPECT_TRUE(keys.EnterPressed());  // read before the end, so it still counts
  EXPECT_FALSE(keys.EnterPressed());
}

TEST(ConsoleKeysTest, AFileIsReadToItsEnd) {
  WindowsTest::TempFolder folder;
  const std::string path = folder.File("keys.txt");
  {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "\x1b", 1, &written, nullptr);
    CloseHandle(file);
  }
  Platform::UniqueFd input(WindowsTest::Handle(
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)));
  ASSERT_TRUE(input.Valid());
  Platform::ConsoleKeys keys(input.Get());
  EXPECT_TRUE(keys.EscapePressed());
  EXPECT_TRUE(keys.InputEnded());
}

}  // namespace
