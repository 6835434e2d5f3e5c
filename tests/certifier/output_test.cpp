// Certifier's output layer: console, log copy, and the two error-detail appenders.

#include "certifier/console/output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "libvlm/include/VLM_CAPI.h"
#include "tests/libvlm/loader_test_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace TrcValidator;
using TestSupport::ReadFile;

// Fixture for the tests that touch the log: TearDown closes the log and clears the shared logging
// flag, so a test that opened a file or turned logging on does not copy a later test's lines into
// its file.
class OutputTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // TearDown runs before the TempDir member is destroyed, so the log inside folder_ is closed
    // before its folder goes away.
    CloseLogFile();
    logging = false;
  }
  TestSupport::TempDir folder_;
};

TEST_F(OutputTest, LineGoesToTheConsoleStreamAndTheLogAlike) {
  const std::string log = folder_.Path() + "/log.txt";
  OpenLogFile(log);
  logging = true;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  WriteLine(Console::Out, "INFO: one");
  WriteLine(Console::Err, "ERROR: two\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "INFO: one\n");
  // WriteLine adds one line feed to every text, even one that already ends in a line feed, so
  // "ERROR: two\n" comes out as "ERROR: two\n\n".
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: two\n\n") << "a text ending in a line feed is followed "
                                                                          "by an empty line";
  // The log takes lines from both streams, in the order they were written.
  EXPECT_EQ(ReadFile(log), "INFO: one\nERROR: two\n\n");
}

TEST_F(OutputTest, NothingReachesTheLogWhileLoggingIsOff) {
  const std::string log = folder_.Path() + "/log.txt";
  // Only the file is opened here; the logging flag stays false, so WriteLine prints to the console
  // alone.
  OpenLogFile(log);
  testing::internal::CaptureStdout();
  WriteLine(Console::Out, "INFO: console only");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "INFO: console only\n");
  EXPECT_EQ(ReadFile(log), "");
}

TEST_F(OutputTest, OpeningTheLogReplacesAnEarlierFile) {
  const std::string log = folder_.Path() + "/log.txt";
  // The file already has text, so the check below shows that OpenLogFile starts the file over
  // instead of adding to it.
  std::ofstream(log) << "old contents\n";
  OpenLogFile(log);
  logging = true;
  testing::internal::CaptureStdout();
  WriteLine(Console::Out, "new");
  // The captured text is read only to end the capture; it is not checked here.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadFile(log), "new\n");
}

TEST_F(OutputTest, UnopenableLogLosesLinesSilently) {
  // The parent folder does not exist, so the open fails and LogFileIsOpen is false; with logging
  // on, the line must still reach standard output.
  OpenLogFile(folder_.Path() + "/missing-folder/log.txt");
  logging = true;
  EXPECT_FALSE(LogFileIsOpen());
  testing::internal::CaptureStdout();
  WriteLine(Console::Out, "still printed");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "still printed\n");
}

TEST(AppendSystemErrorInfoTest, AppendsCodeAndSystemText) {
  // AppendSystemErrorInfo reads errno, so errno is set just before the call. The expected text
  // adds the code (ENOENT is 2), the system's text for it, and a closing "\r\n" after the
  // message's own line feed.
  errno = ENOENT;
  std::string message = "ERROR: Could not start the application.\n";
  AppendSystemErrorInfo(message);
  EXPECT_EQ(message, "ERROR: Could not start the application.\nSystem Error Code: 2\nNo such file or directory\r\n");
}

TEST(AppendRuntimeErrorInfoTest, UnboundRuntimeGivesMinus1004AndEmptyText) {
  // No runtime is initialized in this test, so the appender gives code -1004 and an empty error
  // string.
  std::string message = "ERROR: Unable to initialize LibVLM\n";
  AppendRuntimeErrorInfo(message);
  EXPECT_EQ(message, "ERROR: Unable to initialize LibVLM\nVLM Error Code: -1004\nError String: ");
}

// Listeners stay for the process: this one notes what it is told, in order, while a test asks.
class NotingListener final : public LineListener {
 public:
  void BeforeLine() override { Note("before"); }
  void OnLine(Console console, const std::string& text) override {
    Note(std::string(console == Console::Err ? "err " : "out ") + text);
  }
  void AfterLine() override { Note("after"); }
  // Notes from now until Take.
  void Start() { noting_ = true; }
  // noting_ is cleared first so that later lines are not noted. The notes are then swapped out
  // under the lock, which leaves the vector empty for the next Start.
  std::vector<std::string> Take() {
    noting_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(notes_, {});
  }

 private:
  // Note can run on any thread that writes a line. noting_ is atomic so it can be read without the
  // lock, and the mutex guards notes_.
  void Note(const std::string& note) {
    if (!noting_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    notes_.push_back(note);
  }
  std::atomic<bool> noting_{false};
  std::mutex mutex_;
  std::vector<std::string> notes_;
};

// Listeners cannot be removed, so one listener is made and added on the first call only, through
// function-local statics. Every later call returns the same listener and checks the same stored
// result of AddLineListener.
NotingListener& Listener() {
  static NotingListener listener;
  static const bool added = AddLineListener(listener);
  EXPECT_TRUE(added);
  return listener;
}

// Each line reaches a listener around its writing, with its stream and its text unchanged, and the
// console gets exactly the line, as without a listener.
TEST_F(OutputTest, ListenerIsToldOfEveryLineAroundItsWriting) {
  NotingListener& listener = Listener();
  listener.Start();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  WriteLine(Console::Out, "INFO: one");
  WriteLine(Console::Err, "ERROR: two\nand more");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "INFO: one\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: two\nand more\n");
  // Each line yields the sequence before, line, after, with the stream and the text exactly as
  // passed: no line feed is added, and the inner "\n" is kept.
  EXPECT_EQ(listener.Take(), (std::vector<std::string>{"before", "out INFO: one", "after", "before",
                                                       "err ERROR: two\nand more", "after"}));
}

// Lines come from several threads at once; each reaches the console and the log whole.
TEST_F(OutputTest, LinesFromSeveralThreadsNeverInterleave) {
  const std::string log = folder_.Path() + "/log.txt";
  OpenLogFile(log);
  logging = true;
  // With 6 threads of 20000 lines each, standard output and the log must each hold exactly 120000
  // lines.
  constexpr int kThreads = 6;
  constexpr int kLinesEach = 20000;
  testing::internal::CaptureStdout();
  std::atomic<int> ready{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t, &ready] {
      // Each thread's line is its own. For example, thread 2 writes "INFO: thread 2" followed by
      // 40 'c' characters, so any line torn by another thread fails the exact match below.
      const std::string line = "INFO: thread " + std::to_string(t) + std::string(40, static_cast<char>('a' + t));
      // Each thread counts itself in and spins until all 6 have arrived, so that the writing
      // overlaps as much as possible.
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();  // all start together
      for (int i = 0; i < kLinesEach; ++i) WriteLine(Console::Out, line);
    });
  }
  for (std::thread& writer : writers) writer.join();
  const std::string out = testing::internal::GetCapturedStdout();
  CloseLogFile();
  for (const std::string& text : {out, ReadFile(log)}) {
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      // "INFO: thread " is 13 characters long, so line[13] holds the thread digit. ASSERT_GT
      // checks that a short fragment cannot be indexed past its end.
      const size_t digit = std::string("INFO: thread ").size();
      ASSERT_GT(line.size(), digit) << "a broken line: \"" << line << "\"";
      // The digit picks the thread, and the whole line must then equal that thread's line.
      const int t = line[digit] - '0';
      ASSERT_EQ(line, "INFO: thread " + std::to_string(t) + std::string(40, static_cast<char>('a' + t)))
          << "a broken line";
    }
    // The count catches lines that were lost or run together, which the match alone would not.
    EXPECT_EQ(count, kThreads * kLinesEach);
  }
}

TEST(AppendRuntimeErrorInfoTest, TextFillingTheWholeRecordIsCutAt512Bytes) {
  // Points the runtime loader at the "full" fixture folder for this test, so vlm_Initialize can
  // bind a runtime.
  TestSupport::ScopedEnv dir("LIBVLM_DLL_DIR", LoaderTest::FixtureRuntimeFolder("full"));
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  const std::string text(600, 'e');
  // The fixture takes "code:text" as its last error. Here that is code -3011 with 600 'e'
  // characters, more than the record holds.
  ASSERT_EQ(vlm_SetString(nullptr, "fixture.lastError", ("-3011:" + text).c_str()), vlmTrue);

  std::string message;
  AppendRuntimeErrorInfo(message);
  // Shutdown comes only after the appender has read the error from the running runtime.
  vlm_Shutdown();
  // Of the 600 characters, only the first 512 are kept, with no marker added.
  EXPECT_EQ(message, "VLM Error Code: -3011\nError String: " + std::string(512, 'e'));
}

}  // namespace
