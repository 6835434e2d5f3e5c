// The JUnit report writer: every byte an application or the runtime can put into an ERROR line
// ends up as valid XML that a schema validator accepts, and each outcome lands where a CI server
// looks for it.

#include "certifier/ci/junit_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>

#include "tests/certifier/junit_check.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace TrcValidator {
namespace {

// A readable case name, the input bytes, and the text XmlSafeText must return for them.
struct SafeTextCase {
  const char* name;
  std::string input;
  std::string expected;
};

class XmlSafeTextTest : public ::testing::TestWithParam<SafeTextCase> {};

// Valid UTF-8, tab, line feed and carriage return pass through unchanged. Every other byte is
// written as \x followed by two uppercase hex digits.
TEST_P(XmlSafeTextTest, KeepsValidTextAndSpellsOutTheRest) {
  EXPECT_EQ(XmlSafeText(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    JUnit, XmlSafeTextTest,
    ::testing::Values(
        // Markup characters are the XML writer's to escape, not this function's.
        SafeTextCase{"Markup", "<a href=\"x\">&'", "<a href=\"x\">&'"},
        SafeTextCase{"TabLineFeedCarriageReturn", "a\tb\nc\rd", "a\tb\nc\rd"},
        SafeTextCase{"TwoThreeAndFourByteCharacters", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                     "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        SafeTextCase{"ControlCharacters", std::string("a\x01\x07\x1b[0m\x7f", 8) + std::string(1, '\0') + "z",
                     "a\\x01\\x07\\x1B[0m\x7f\\x00z"},
        SafeTextCase{"LoneContinuationAndInvalidLead", "x\x80y\xFFz", "x\\x80y\\xFFz"},
        SafeTextCase{"TruncatedSequenceAtTheEnd", "end\xE2\x82", "end\\xE2\\x82"},
        SafeTextCase{"TruncatedSequenceBeforeAscii", "\xE2\x82" "a", "\\xE2\\x82a"},
        SafeTextCase{"OverlongSlash", "\xC0\xAF", "\\xC0\\xAF"},
        SafeTextCase{"Surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        SafeTextCase{"BeyondUnicode", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        SafeTextCase{"NonCharacterFFFE", "\xEF\xBF\xBE", "\\xEF\\xBF\\xBE"}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds a RecordedTest whose errors list holds each line IsErrorText accepts, in line order,
// alongside all of its lines.
RecordedTest MakeTest(const std::string& name, TestOutcome outcome, double seconds,
                  std::vector<RecordedLine> lines = {}) {
  RecordedTest test;
  test.name = name;
  test.outcome = outcome;
  test.seconds = seconds;
  for (const RecordedLine& line : lines) {
    if (IsErrorText(line.text)) test.errors.push_back(line.text);
  }
  test.lines = std::move(lines);
  return test;
}

// An ERROR line with everything an application's or the runtime's text may hold.
const std::string kHostileError = std::string("ERROR: Error Code -1\n<tag a=\"1\">&amp; 'q' \x07 bell \x1b[31m red ") +
                                  "\xFF\xFE bytes \xC3\xA9 \x01]]>";
// After XmlSafeText, the control bytes and invalid bytes are spelled out as \xHH, while the
// markup, the line feed and the valid character stay as written.
const std::string kHostileErrorInXml =
    "ERROR: Error Code -1\n<tag a=\"1\">&amp; 'q' \\x07 bell \\x1B[31m red \\xFF\\xFE bytes \xC3\xA9 \\x01]]>";

class JUnitReportTest : public ::testing::Test {
 protected:
  // Every report goes to the same path in the fixture's temporary folder, and writing it must
  // succeed.
  std::string Write(const RunSnapshot& run) {
    const std::string path = folder_.Path() + "/report.xml";
    EXPECT_TRUE(WriteJUnitReport(path, run));
    return path;
  }

  RunSnapshot Run() {
    RunSnapshot run;
    run.timestamp = "2026-01-02T03:04:05";
    run.seconds = 12.5;
    // Quotes and angle brackets in a property value must survive attribute escaping and read back
    // unchanged.
    run.properties = {{"path", "/apps/a \"b\" <c>"}, {"options", "--path x --junit r.xml"}};
    return run;
  }

  TestSupport::TempDir folder_;
};

TEST_F(JUnitReportTest, HostileErrorTextValidatesAndReadsBackAsWritten) {
  RunSnapshot run = Run();
  run.tests.push_back(MakeTest("TestSdkVersion", TestOutcome::Passed, 10.25,
                           {{Console::Out, "Starting TestSdkVersion"}, {Console::Out, "Test PASSED\n"}}));
  run.tests.push_back(MakeTest("TestAppShouldQuit", TestOutcome::Failed, 2.0,
                           {{Console::Out, "Starting TestAppShouldQuit"},
                            {Console::Out, kHostileError},
                            {Console::Err, "ERROR: second"},
                            {Console::Out, "Test FAILED\n"}}));
  run.otherLines.push_back({Console::Out, "Summary:"});
  const std::string path = Write(run);

  EXPECT_EQ(JUnitCheck::SchemaErrors(path), "");
  const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(path);
  ASSERT_TRUE(suite.has_value());
  EXPECT_EQ(suite->attributes.at("name"), "Certifier");
  EXPECT_EQ(JUnitCheck::CountsOf(*suite), (JUnitCheck::Counts{.tests = 2, .failures = 1, .errors = 0, .skipped = 0}));
  // The run's 12.5 seconds are written with three decimals as "12.500".
  EXPECT_EQ(suite->attributes.at("time"), "12.500");
  EXPECT_EQ(suite->attributes.at("timestamp"), "2026-01-02T03:04:05");
  EXPECT_EQ(suite->properties.at("path"), "/apps/a \"b\" <c>");
  ASSERT_EQ(suite->cases.size(), 2u);

  const JUnitCheck::TestCase& passed = suite->cases[0];
  EXPECT_EQ(passed.classname, "Certifier");
  EXPECT_EQ(passed.outcome, "passed");
  EXPECT_DOUBLE_EQ(passed.time, 10.25);
  // Each kept line gets a line feed. "Test PASSED\n" already ends in one, which leaves the doubled
  // line feed at the end.
  EXPECT_EQ(passed.out, "Starting TestSdkVersion\nTest PASSED\n\n");
  EXPECT_EQ(passed.err, "");

  const JUnitCheck::TestCase& failed = suite->cases[1];
  EXPECT_EQ(failed.outcome, "failure");
  // The message is the first ERROR line, on one line; the body has every ERROR line whole.
  std::string oneLine = kHostileErrorInXml;
  // The message has its line feed replaced by a space, since the error text spans two lines.
  oneLine.replace(oneLine.find('\n'), 1, " ");
  EXPECT_EQ(failed.message, oneLine);
  // The body holds every ERROR line, from stdout and stderr alike, each followed by a line feed.
  EXPECT_EQ(failed.body, kHostileErrorInXml + "\nERROR: second\n");
  EXPECT_EQ(failed.out, "Starting TestAppShouldQuit\n" + kHostileErrorInXml + "\nTest FAILED\n\n");
  // The test's stderr holds only its Console::Err lines.
  EXPECT_EQ(failed.err, "ERROR: second\n");
  EXPECT_EQ(suite->out, "Summary:\n");
}

TEST_F(JUnitReportTest, EveryOutcomeLandsInItsElement) {
  RunSnapshot run = Run();
  run.tests.push_back(MakeTest("TestMismatchedAdapters", TestOutcome::NoVerdict, 0.5,
                           {{Console::Out, "Starting TestMismatchedAdapters"},
                            {Console::Out, "This test can only be run on machines with two adapters.\n"}}));
  run.tests.push_back(MakeTest("TestLaunchIntoVR", TestOutcome::Failed, 1.0, {{Console::Out, "Test FAILED\n"}}));
  run.tests.push_back(MakeTest("TestSubmitFramesWhenVisible", TestOutcome::EndedTheRun, 0.25,
                           {{Console::Err, "INTERNAL ERROR: Failed to request for frequent events."}}));
  run.tests.push_back(MakeTest("TestPropertyAccess", TestOutcome::NotRun, 0.0));
  run.endedEarly = true;
  run.earlyEndReason = "INTERNAL ERROR: Failed to request for frequent events.";
  const std::string path = Write(run);

  EXPECT_EQ(JUnitCheck::SchemaErrors(path), "");
  const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(path);
  ASSERT_TRUE(suite.has_value());
  // NoVerdict and NotRun both become skipped, Failed becomes failure, and EndedTheRun becomes
  // error, which gives skipped 2, failures 1 and errors 1.
  EXPECT_EQ(JUnitCheck::CountsOf(*suite), (JUnitCheck::Counts{.tests = 4, .failures = 1, .errors = 1, .skipped = 2}));
  EXPECT_EQ(suite->properties.at("ended_early"), run.earlyEndReason);
  ASSERT_EQ(suite->cases.size(), 4u);
  EXPECT_EQ(suite->cases[0].outcome, "skipped");
  // A skipped case's message is its last line without the trailing line feed.
  EXPECT_EQ(suite->cases[0].message, "This test can only be run on machines with two adapters.");
  EXPECT_EQ(suite->cases[1].outcome, "failure");
  EXPECT_EQ(suite->cases[1].message, "Test FAILED") << "a failure without an ERROR line still says so";
  EXPECT_EQ(suite->cases[2].outcome, "error");
  EXPECT_EQ(suite->cases[2].message, run.earlyEndReason);
  EXPECT_EQ(suite->cases[3].outcome, "skipped");
  // A test the run never reached gets a fixed skip message.
  EXPECT_EQ(suite->cases[3].message, "The run ended before this test.");
}

TEST_F(JUnitReportTest, RunThatEndedBeforeItsFirstTestStillValidates) {
  RunSnapshot run = Run();
  run.tests.push_back(MakeTest("TestSdkVersion", TestOutcome::NotRun, 0.0));
  run.endedEarly = true;
  run.earlyEndReason = "ERROR: Unable to initialize LibVLM\nVLM Error Code: -1004\nError String: ";
  run.otherLines.push_back({Console::Err, run.earlyEndReason});
  const std::string path = Write(run);

  EXPECT_EQ(JUnitCheck::SchemaErrors(path), "");
  const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(path);
  ASSERT_TRUE(suite.has_value());
  EXPECT_EQ(JUnitCheck::CountsOf(*suite), (JUnitCheck::Counts{.tests = 1, .failures = 0, .errors = 1, .skipped = 1}));
  // The property turns each line feed of the reason into a space, and the trailing space after
  // "Error String:" is kept.
  EXPECT_EQ(suite->properties.at("ended_early"),
            "ERROR: Unable to initialize LibVLM VLM Error Code: -1004 Error String: ");
  // Suite stderr keeps the reason's line feeds, because it comes from the run's other lines and
  // not from the property.
  EXPECT_EQ(suite->err, run.earlyEndReason + "\n");
}

TEST_F(JUnitReportTest, LinesPastTheRecordsLimitAreCounted) {
  RunSnapshot run = Run();
  run.tests.push_back(
      MakeTest("ErrorCaptureMode", TestOutcome::Passed, 30.0, {{Console::Out, "Listening for errors..."}}));
  // Three unkept lines add a single count line after the kept ones, in place of the lines
  // themselves.
  run.tests.back().linesNotKept = 3;
  const std::optional<JUnitCheck::Suite> suite = JUnitCheck::ReadSuite(Write(run));
  ASSERT_TRUE(suite.has_value());
  ASSERT_EQ(suite->cases.size(), 1u);
  EXPECT_EQ(suite->cases[0].out, "Listening for errors...\n(3 more lines not kept)\n");
}

// A FIFO as the report: opening it never waits for a reader (none: a clear reason at once), and a
// reader that is there gets the whole report, once the run is written, through the descriptor
// opened before the run.
TEST_F(JUnitReportTest, FifoWithoutReaderIsRefusedAtOnceAndOneWithAReaderGetsTheReport) {
  const std::string fifo = folder_.Path() + "/report.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  JUnitReportFile unread;
  std::string problem;
  // Open must fail at once rather than block when nothing has the FIFO open for reading.
  EXPECT_FALSE(unread.Open(fifo, problem));
  EXPECT_EQ(problem, "no process is reading the FIFO");

  std::string received;
  // Opening the FIFO for reading blocks until a writer opens it. The thread then reads until the
  // writer closes.
  std::thread reader([&fifo, &received] { received = TestSupport::ReadFile(fifo); });
  JUnitReportFile report;
  // Open is retried until the reader thread has its end open, because before that it fails the
  // same way as above.
  ASSERT_TRUE(TestSupport::WaitUntil([&] { return report.Open(fifo, problem); })) << problem;
  // Write goes through the descriptor Open already holds, so the reader receives the whole report.
  EXPECT_TRUE(report.Write(Run()));
  reader.join();
  // rfind with position 0 checks that the received text begins with the XML declaration.
  EXPECT_EQ(received.rfind("<?xml", 0), 0u) << received;
  EXPECT_NE(received.find("</testsuite>"), std::string::npos) << received;
  struct stat status {};
  ASSERT_EQ(stat(fifo.c_str(), &status), 0);
  // The path must still be a FIFO afterwards, which shows the report was not written by putting a
  // new file in its place.
  EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO was replaced";
}

TEST_F(JUnitReportTest, UnwritablePathFails) {
  // The first path is in a folder that does not exist, and the second is the folder itself. Both
  // must make the write fail.
  EXPECT_FALSE(WriteJUnitReport(folder_.Path() + "/no/such/folder/report.xml", Run()));
  EXPECT_FALSE(WriteJUnitReport(folder_.Path(), Run()));
}

}  // namespace
}  // namespace TrcValidator
