// Where capture-report's trace and plot go, through the real program: never over the capture it
// reads, standard output for "-" and for a name that leads there, a device or FIFO written as it
// is, a regular file replaced only once complete, and a write error named with its reason.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/capture_report/small_capture.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace CaptureReportTest;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// Both commands that write an output file run every case.
const char* const kCommands[] = {"trace", "plot"};

// Runs a system tool by absolute path with a 10 s timeout. It returns true only on exit status 0,
// so when the system refuses to make the node, the case is skipped.
bool MakeNode(const std::vector<std::string>& arguments) {
  TestSupport::ProcessOptions options;
  options.timeoutMs = 10000;
  return TestSupport::RunProcess(arguments[0], {arguments.begin() + 1, arguments.end()}, options)
             .exitStatus == 0;
}

// The report of `command` as a whole document: a trace or a chart.
bool IsWholeReport(const std::string& command, const std::string& text) {
  // A trace must open with its header and close its event array. A chart must be an XML document
  // that ends with </svg>. Output that is cut short fails either way.
  return command == "trace" ? text.starts_with("{\"displayTimeUnit\":\"ms\",\"traceEvents\":[") &&
                                  text.ends_with("\n]}\n")
                            : text.starts_with("<?xml") && text.ends_with("</svg>\n");
}

// Holds the paths of one run, plus the capture's text from before the run so it can be compared
// afterwards.
struct Setting {
  std::string capture;
  std::string captureText;
  std::string output;  // the -o argument
};

// Each case lays out an output path and gives the expected status, the expected standard error,
// and a check of what is left afterwards.
struct OutputCase {
  const char* name;
  // Lays out the output in `work`; gives the -o argument, or "" when the system cannot make it.
  std::function<std::string(const TestSupport::TempDir& work, const std::string& capture)> prepare;
  int status;
  // Standard error for an output named `output`, of a capture `capture`.
  std::function<std::string(const std::string& output, const std::string& capture)> err;
  // Checks what is left after `command`; `out` is its standard output.
  std::function<void(const std::string& command, const Setting& setting, const std::string& out)> check;
};

// Refusing the capture as output is a usage error, so the reports' usage follows the reason.
std::string Usage() {
  return "usage: capture-report summary CAPTURE.json [--json]\n"
         "       capture-report trace CAPTURE.json -o TRACE.json\n"
         "       capture-report plot CAPTURE.json -o PLOT.svg\n"
         "\n"
         "  summary  frame counts, frame interval and CPU/GPU time percentiles (ms), frames over the\n"
         "           display's budget, lost frames and gaps, compositor timings\n"
         "  trace    a timeline in Trace Event Format for the Perfetto UI or chrome://tracing\n"
         "  plot     a frame-time chart as a self-contained SVG\n";
}

// Status-2 cases print the -o argument exactly as given, alongside the capture's path.
std::string Refused(const std::string& output, const std::string& capture) {
  return "capture-report: the output " + output + " is the capture file " + capture + " itself\n" +
         Usage();
}

std::string None(const std::string&, const std::string&) { return ""; }

// The capture's bytes must be unchanged, and nothing may be written to standard output.
void CaptureKept(const std::string&, const Setting& setting, const std::string& out) {
  EXPECT_EQ(ReadFile(setting.capture), setting.captureText);
  EXPECT_EQ(out, "");
}

const OutputCase kCases[] = {
    {"TheCaptureItself", [](const auto&, const std::string& capture) { return capture; }, 2, Refused,
     CaptureKept},
    {"TheCaptureByAnotherPath",
     [](const auto& work, const std::string&) { return work.Path() + "/./capture.json"; }, 2, Refused,
     CaptureKept},
    {"AHardLinkToTheCapture",
     [](const auto& work, const std::string& capture) {
       // A hard link has its own name but is the same file as the capture.
       fs::create_hard_link(capture, work / "link.json");
       return work / "link.json";
     },
     2, Refused, CaptureKept},
    {"ASymbolicLinkToTheCapture",
     [](const auto& work, const std::string& capture) {
       fs::create_symlink(capture, work / "link.json");
       return work / "link.json";
     },
     2, Refused,
     [](const std::string& command, const Setting& setting, const std::string& out) {
       CaptureKept(command, setting, out);
       // The symbolic link itself must still be a link afterwards.
       EXPECT_TRUE(fs::is_symlink(setting.output));
     }},
    {"StandardOutput", [](const auto&, const std::string&) { return std::string("-"); }, 0, None,
     [](const std::string& command, const Setting&, const std::string& out) {
       EXPECT_TRUE(IsWholeReport(command, out)) << out.substr(0, 200);
       // The argument - means standard output, so no file named - may appear in the working
       // directory.
       EXPECT_FALSE(fs::exists("-"));
     }},
    {"ALinkToStandardOutput",
     [](const auto& work, const std::string&) {
       // In the writing process, /proc/self/fd/1 resolves to its own standard output, so the
       // report must arrive in run.out.
       fs::create_symlink("/proc/self/fd/1", work / "stdout");
       return work / "stdout";
     },
     0, None,
     [](const std::string& command, const Setting& setting, const std::string& out) {
       EXPECT_TRUE(IsWholeReport(command, out)) << out.substr(0, 200);
       EXPECT_TRUE(fs::is_symlink(setting.output)) << "the link is not replaced";
     }},
    {"ALinkToARegularFile",
     [](const auto& work, const std::string&) {
       WriteFile(work / "earlier.json", "earlier");
       fs::create_symlink(work / "earlier.json", work / "link.json");
       return work / "link.json";
     },
     0, None,
     [](const std::string& command, const Setting& setting, const std::string& out) {
       EXPECT_EQ(out, "");
       EXPECT_TRUE(fs::is_symlink(setting.output)) << "the link is not replaced";
       // The report must land in the link's target, and no .partial file may be left beside that
       // target.
       EXPECT_TRUE(IsWholeReport(command, ReadFile(fs::read_symlink(setting.output))));
       EXPECT_FALSE(fs::exists(fs::read_symlink(setting.output).string() + ".partial"));
     }},
    {"ADeviceThatIsFull",
     [](const auto& work, const std::string&) {
       // A node of its own like /dev/full: an implementation that replaced it would harm nothing.
       return MakeNode({"/usr/bin/mknod", work / "full", "c", "1", "7"}) ? work / "full" : "";
     },
     1,
     [](const std::string& output, const std::string&) {
       // A write to this device fails with ENOSPC, whose message text follows "cannot write".
       return "capture-report: " + output + ": cannot write: No space left on device\n";
     },
     [](const std::string&, const Setting& setting, const std::string& out) {
       EXPECT_EQ(out, "");
       EXPECT_TRUE(fs::is_character_file(setting.output)) << "the device stays";
       // No temporary .partial file may be left beside a device.
       EXPECT_FALSE(fs::exists(setting.output + ".partial"));
     }},
    {"AFifoNoProcessReads",
     [](const auto& work, const std::string&) {
       // The run must end within the timeout with status 1 rather than wait for a reader.
       return MakeNode({"/usr/bin/mkfifo", work / "fifo"}) ? work / "fifo" : "";
     },
     1,
     [](const std::string& output, const std::string&) {
       return "capture-report: " + output + ": cannot write: no process is reading the FIFO\n";
     },
     [](const std::string&, const Setting& setting, const std::string& out) {
       EXPECT_EQ(out, "");
       EXPECT_TRUE(fs::is_fifo(setting.output)) << "the FIFO stays";
     }},
    {"APartialFileInTheWay",
     [](const auto& work, const std::string&) {
       // An existing .partial file beside the output must be left as it is, and the output must be
       // left untouched too.
       WriteFile(work / "out.partial", "someone's");
       WriteFile(work / "out", "earlier");
       return work / "out";
     },
     1,
     [](const std::string& output, const std::string&) {
       return "capture-report: " + output + ": cannot write: " + output +
              ".partial exists already (remove it if an earlier run left it)\n";
     },
     [](const std::string&, const Setting& setting, const std::string& out) {
       EXPECT_EQ(out, "");
       EXPECT_EQ(ReadFile(setting.output), "earlier");
       EXPECT_EQ(ReadFile(setting.output + ".partial"), "someone's");
     }},
};

class ReportOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ReportOutputTest, GoesWhereTheNameLeadsAndNeverOverTheCapture) {
  for (const char* command : kCommands) {
    // Each command gets a fresh directory, so one command's leftovers cannot affect the next.
    TestSupport::TempDir work;
    Setting setting;
    setting.capture = work / "capture.json";
    ASSERT_TRUE(WriteSmallCapture(setting.capture));
    setting.captureText = ReadFile(setting.capture);
    setting.output = GetParam().prepare(work, setting.capture);
    if (setting.output.empty()) {
      // GTEST_SKIP leaves the test body, so the remaining commands are skipped as well.
      GTEST_SKIP() << "the system would not make the output here";
    }
    TestSupport::ProcessOptions options;
    options.timeoutMs = 20000;
    const TestSupport::ProcessResult run =
        TestSupport::RunProcess(CAPTURE_REPORT_PATH, {command, setting.capture, "-o", setting.output}, options);
    EXPECT_FALSE(run.timedOut) << command;
    EXPECT_EQ(run.exitStatus, GetParam().status) << command << ": " << run.err;
    // The expected standard error is built from the actual paths, which depend on the temporary
    // directory.
    EXPECT_EQ(run.err, GetParam().err(setting.output, setting.capture)) << command;
    GetParam().check(command, setting, run.out);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ReportOutputTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO with a reader gets the whole report, and stays a FIFO.
TEST(ReportOutputFifoTest, AReaderOfTheFifoGetsTheWholeReport) {
  for (const char* command : kCommands) {
    TestSupport::TempDir work;
    const std::string capture = work / "capture.json";
    ASSERT_TRUE(WriteSmallCapture(capture));
    const std::string fifo = work / "fifo";
    ASSERT_TRUE(MakeNode({"/usr/bin/mkfifo", fifo}));
    // Reading and writing, so the open waits for no writer; the small capture's report fits in the
    // FIFO's buffer, so the program ends before it is read.
    FILE* reader = std::fopen(fifo.c_str(), "r+");
    ASSERT_NE(reader, nullptr);
    const TestSupport::ProcessResult run =
        TestSupport::RunProcess(CAPTURE_REPORT_PATH, {command, capture, "-o", fifo});
    EXPECT_EQ(run.err, "");
    if (run.exitStatus != 0 || !fs::is_fifo(fifo)) {
      std::fclose(reader);
      // The reader is closed before FAIL, which returns from the test.
      FAIL() << command << " failed (" << run.exitStatus << ") or replaced the FIFO: " << run.err;
    }
    std::string text;
    const std::string end = command == std::string("trace") ? "\n]}\n" : "</svg>\n";
    // Reads byte by byte until the report's closing text. Because this reader also holds the FIFO
    // open for writing, it never sees EOF.
    for (int c; !text.ends_with(end) && (c = std::fgetc(reader)) != EOF;) {
      text += static_cast<char>(c);
    }
    std::fclose(reader);
    EXPECT_TRUE(IsWholeReport(command, text)) << command;
  }
}

}  // namespace
