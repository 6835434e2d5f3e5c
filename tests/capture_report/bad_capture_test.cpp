// capture-report on files that are not captures: one line naming the file and the position,
// status 1, and no output file left behind; and the command line's own answers (usage, version).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "capture-report/capture_analysis.h"
#include "capture-report/capture_reader.h"
#include "capture-report/report_commands.h"
#include "tests/capture_report/small_capture.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"
#include "version/project_version.h"

namespace {

using namespace CaptureReportTest;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// One row of the table: the test name, the file's bytes, and the line:column position and message
// expected after the path.
struct BadCapture {
  const char* name;
  std::string content;
  const char* error;  // after "capture-report: FILE:"
};

// A complete, valid VSync event, used to build captures that fail only at a chosen point.
const std::string kVSync =
    "{\"FrameIndex\" : 1, \"Name\" : \"VSync\", \"Time\" : 2.5, \"VSyncTime\" : 2.5}";

// Wraps event text in a capture object with an empty Stats member.
std::string Events(const std::string& events) { return "{\"Events\" : [" + events + "], \"Stats\" : {}}"; }

// Balanced empty arrays nested depth deep; Nested(2) is "[[]]".
std::string Nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each row breaks one rule. NestingAtTheLimit and LongStringElsewhere sit just inside a limit, so
// they reach the later "no events" error instead. In DeepNesting, eleven characters come before
// the first bracket, so column 75 holds the 64th bracket, the 65th level counting the object.
const BadCapture kBadCaptures[] = {
    {"NotJson", "frame times\n", "1:2: not JSON: Invalid value."},
    {"EmptyFile", "", "1:1: the file is empty, not a capture"},
    {"Truncated", "{\n\t\"Events\" : \n\t[\n\t\t" + kVSync.substr(0, 30),
     "4:33: the file ends early: Missing a closing quotation mark in string."},
    {"TruncatedAfterAnEvent", "{\"Events\" : [" + kVSync + ",",
     "1:84: the file ends early: Invalid value."},
    {"ArrayAtTheTop", "[" + kVSync + "]",
     "1:1: the file holds an array, not a capture object with \"Events\""},
    {"NumberAtTheTop", "42", "1:1: the file holds a single value, not a capture object with \"Events\""},
    {"NoEvents", "{\"Stats\" : {}}", "1:1: no \"Events\" member: not a capture"},
    {"EmptyCapture", Events(""), "1:1: the capture holds no events"},
    {"EventsNotAnArray", "{\"Events\" : {}}", "1:13: \"Events\" is not an array"},
    {"EventNotAnObject", Events("3"), "1:14: an event is not an object"},
    {"UnknownName", Events("{\"Name\" : \"Teleport\", \"Time\" : 1}"), "1:34: an event of unknown name"},
    {"NoShape", Events("{\"Time\" : 1}"),
     "1:25: an event of no known shape (neither \"Name\" nor a member named after its type)"},
    {"MissingMember", Events("{\"Name\" : \"VSync\", \"Time\" : 1}"),
     "1:43: VSync event without its member \"VSyncTime\""},
    {"StringForANumber", Events("{\"LostFrame\" : \"soon\"}"),
     "1:35: member \"LostFrame\" of an event is a string"},
    {"NullForANumber", Events("{\"EndFrameAppTiming\" : null}"),
     "1:41: member \"EndFrameAppTiming\" of an event is null"},
    {"NaN", Events("{\"LostFrame\" : NaN, \"Compositor\" : true, \"ProcessId\" : 1}"),
     "1:29: not JSON: Invalid value."},
    {"Infinite", Events("{\"LostFrame\" : 1e400, \"Compositor\" : true, \"ProcessId\" : 1}"),
     "1:29: not JSON: Number too big to be stored in double."},
    {"HugeTime", Events("{\"LostFrame\" : 1e300, \"Compositor\" : true, \"ProcessId\" : 1}"),
     "1:29: member \"LostFrame\" of an event is out of range"},
    {"NegativeIndex", Events("{\"FrameIndex\" : -1, \"Name\" : \"VSync\", \"Time\" : 1, \"VSyncTime\" : 1}"),
     "1:30: member \"FrameIndex\" of an event is not an unsigned integer"},
    {"TwoShapes", Events("{\"AppConnect\" : 1, \"LostFrame\" : 1, \"ProcessID\" : 1}"),
     "1:44: an event with the members of two shapes"},
    {"TwoEventArrays", "{\"Events\" : [" + kVSync + "], \"Events\" : []}",
     "1:94: a second \"Events\" member"},
    {"TextAfterTheCapture", Events(kVSync) + "\n{}", "2:1: not JSON: The document root must not be followed by other values."},
    // 64 levels with the capture's own, and one more.
    {"NestingAtTheLimit", "{\"Stats\" : " + Nested(63) + ", \"Events\" : []}", "1:1: the capture holds no events"},
    {"DeepNesting", "{\"Stats\" : " + Nested(100000) + ", \"Events\" : []}", "1:75: nested deeper than 64 levels"},
    {"EndlessString", "{\"Stats\" : \"" + std::string(3 << 20, 'x'), "1:1048585: a string or other token longer than 1 MiB"},
    {"LongStringElsewhere", "{\"Stats\" : \"" + std::string((1 << 20) - 16, 'x') + "\", \"Events\" : []}",
     "1:1: the capture holds no events"},
    {"DeepNestingInAnEvent", Events("{\"Extra\" : " + Nested(100000) + "}"), "1:86: nested deeper than 64 levels"},
};

// Runs once per row of kBadCaptures.
class BadCaptureTest : public ::testing::TestWithParam<BadCapture> {};

// Each row goes through all three commands, and every one must fail with the same single line.
TEST_P(BadCaptureTest, GetsOneErrorLineWithThePositionAndStatus1) {
  TestSupport::TempDir work;
  const std::string path = work.Path() + "/capture.json";
  WriteFile(path, GetParam().content);
  const std::string expected = "capture-report: " + path + ":" + GetParam().error + "\n";
  // summary writes to standard output and takes no -o. trace and plot get an output file that
  // holds "earlier", so the test can see that a failed run leaves it untouched.
  for (const char* command : {"summary", "trace", "plot"}) {
    const std::string output = work.Path() + "/out";
    WriteFile(output, "earlier");
    // Standard output and error go to temporary files, so what the command writes can be read back
    // after a rewind.
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    const int status = CaptureReport::RunCaptureReport(
        command == std::string("summary") ? std::vector<std::string>{command, path}
                                          : std::vector<std::string>{command, path, "-o", output},
        out, err);
    EXPECT_EQ(status, 1) << command;
    // ftell at 0 means nothing was written to out.
    EXPECT_EQ(std::ftell(out), 0) << command << ": nothing on standard output";
    std::rewind(err);
    // The buffer is zero-filled and read with one byte spare, so the text read is always
    // terminated.
    char line[2048] = {};
    EXPECT_EQ(std::fread(line, 1, sizeof line - 1, err) > 0, true);
    EXPECT_EQ(std::string(line), expected) << command;
    std::fclose(out);
    std::fclose(err);
    EXPECT_EQ(ReadFile(output), "earlier") << command << ": the earlier output is kept";
    // A failed run leaves no .partial file beside the output.
    EXPECT_FALSE(std::filesystem::exists(output + ".partial")) << command;
  }
}

// The row's name becomes the test's name, so each must be a valid and unique test name.
INSTANTIATE_TEST_SUITE_P(Table, BadCaptureTest, ::testing::ValuesIn(kBadCaptures),
                         [](const auto& info) { return std::string(info.param.name); });

// After "cannot open:" the error line carries the operating system's text for the failed open.
TEST(BadCaptureFileTest, AMissingFileIsNamedWithTheSystemsReason) {
  FILE* err = std::tmpfile();
  // stdout is passed as the output stream; only err is checked.
  EXPECT_EQ(CaptureReport::RunCaptureReport({"summary", "/nonexistent/capture.json"}, stdout, err), 1);
  std::rewind(err);
  char line[512] = {};
  EXPECT_GT(std::fread(line, 1, sizeof line - 1, err), 0u);
  EXPECT_EQ(std::string(line),
            "capture-report: /nonexistent/capture.json: cannot open: No such file or directory\n");
  std::fclose(err);
}

// --version succeeds with status 0, writes nothing to standard error and prints the name and
// kProjectVersion on one line.
TEST(BadCaptureFileTest, VersionPrintsTheProgramsVersionOnStandardOutput) {
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  EXPECT_EQ(CaptureReport::RunCaptureReport({"--version"}, out, err), 0);
  EXPECT_EQ(std::ftell(err), 0L);
  std::rewind(out);
  char text[256] = {};
  EXPECT_GT(std::fread(text, 1, sizeof text - 1, out), 0u);
  EXPECT_EQ(std::string(text), std::string("capture-report ") + VLM::kProjectVersion + "\n");
  std::fclose(out);
  std::fclose(err);
}

// trace without -o is a command-line error: status 2, the reason first and then the usage text.
TEST(BadCaptureFileTest, AnUnknownCommandLineGetsTheUsageAndStatus2) {
  FILE* err = std::tmpfile();
  EXPECT_EQ(CaptureReport::RunCaptureReport({"trace", "capture.json"}, stdout, err), 2);
  std::rewind(err);
  char text[2048] = {};
  EXPECT_GT(std::fread(text, 1, sizeof text - 1, err), 0u);
  // Only the start is compared, so later lines of the usage are not pinned by this test.
  EXPECT_TRUE(std::string(text).starts_with(
      "capture-report: trace needs an output file: -o FILE\nusage: capture-report summary"))
      << text;
  std::fclose(err);
}

}  // namespace
