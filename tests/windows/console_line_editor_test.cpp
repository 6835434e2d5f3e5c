// The terminal line editor over the console's own line mode, in the console the suite runs at
// (a terminal's, under Wine: scripts/wine-console-run), with keys written into its input as
// someone would type them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/terminal_line_editor.h"
#include "tests/windows/windows_test_support.h"

namespace {

// The line editor reads from the console's input, into which the test types.
class ConsoleLineEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const HANDLE console = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    input_ = console;
    in_ = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(console), _O_RDONLY), "r");
    ASSERT_NE(in_, nullptr);
    FlushConsoleInputBuffer(input_);
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
    editor_ = Platform::TerminalLineEditor::Open(
        "test", "=> ", in_, out_, out_, 100, [] { return Platform::TerminalLineEditor::After::RefreshBeep; },
        [] { return Platform::TerminalLineEditor::After::Newline; });
    ASSERT_NE(editor_, nullptr);
  }

  void TearDown() override {
    editor_.reset();
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
  }

  // Types `text` as key presses (and their releases) into the console's input.
  void Type(const std::wstring& text) {
    std::vector<INPUT_RECORD> keys;
    for (const wchar_t c : text) {
      for (const BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD key{};
        key.EventType = KEY_EVENT;
        key.Event.KeyEvent.bKeyDown = down;
        key.Event.KeyEvent.wRepeatCount = 1;
        key.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : 0;
        key.Event.KeyEvent.uChar.UnicodeChar = c;
        keys.push_back(key);
      }
    }
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputW(input_, keys.data(), static_cast<DWORD>(keys.size()), &written));
    ASSERT_EQ(written, keys.size());
  }

  std::string Shown() {
    std::fflush(out_);
    std::rewind(out_);
    std::string text;
    for (int c; (c = std::fgetc(out_)) != EOF;) text += static_cast<char>(c);
    return text;
  }

  HANDLE input_ = nullptr;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  std::unique_ptr<Platform::TerminalLineEditor> editor_;
};

TEST_F(ConsoleLineEditorTest, ReadsTypedLinesWithTheirLineFeedAfterThePrompt) {
  Type(L"layerhud select 3\r");
  std::string line;
  ASSERT_EQ(editor_->ReadLine(line), Platform::TerminalLineEditor::Got::Line);
  EXPECT_EQ(line, "layerhud select 3\n");
  EXPECT_EQ(Shown(), "=> ");
}

TEST_F(ConsoleLineEditorTest, TextComesAsUtf8AndLongLinesWhole) {
  const std::wstring longText(2000, L'x');
  Type(L"caf\u00e9 \u65e5\u672c\r" + longText + L"\r");
  std::string line;
  ASSERT_EQ(editor_->ReadLine(line), Platform::TerminalLineEditor::Got::Line);
  EXPECT_EQ(line, "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\n");
  ASSERT_EQ(editor_->ReadLine(line), Platform::TerminalLineEditor::Got::Line);
  EXPECT_EQ(line, std::string(2000, 'x') + "\n");
}

TEST_F(ConsoleLineEditorTest, CtrlZAtTheStartOfALineEndsTheInput) {
  Type(L"\x1a\r");
  std::string line = "untouched";
  EXPECT_EQ(editor_->ReadLine(line), Platform::TerminalLineEditor::Got::Nothing);
  EXPECT_EQ(line, "untouched");
}

// Ctrl-C during a read (the console ends the read, the interrupt handler is asked) is not shown
// here: Wine's console neither ends the read nor passes the key typed into its input as an event.

TEST(ConsoleLineEditor, IsRefusedForInputThatIsNoConsole) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
  std::FILE* in = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(readEnd), _O_RDONLY), "r");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(Platform::TerminalLineEditor::Open("test", "=> ", in, stdout, stderr, 100, {}, {}), nullptr);
  std::fclose(in);
  CloseHandle(writeEnd);
}

}  // namespace
