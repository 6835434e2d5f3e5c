// The capture writer's bytes without JsonCpp, on every system the capture is built for: the golden
// capture (whose bytes the Linux suite holds against JsonCpp's writer) and the object layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "telemetry/capture/capture_object.h"
#include "telemetry/capture/capture_writer.h"
#include "tests/telemetry/capture_golden.h"

namespace {

using VLM::Telemetry::CaptureObject;
using VLM::Telemetry::CaptureWriter;
using VLM::Telemetry::TelemetryEvent;

// Opens in binary mode so the bytes come back exactly as written for a byte-for-byte comparison; a
// file that cannot be opened reads back as an empty string.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// A folder of the test's own under the system's temporary folder, removed with what it holds.
class ScratchFolder {
 public:
  ScratchFolder() {
    // Naming the folder after the running test gives each test its own folder, so one test's
    // leftovers never meet another's.
    const std::string name = std::string("vlm-capture-writer-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    path_ = std::filesystem::temp_directory_path() / name;
    // Clearing first removes whatever an earlier run left behind if it stopped before its
    // destructor ran.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    // The error_code overload reports a failed removal instead of throwing, which a destructor
    // must not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// In batches of three, as the stream hands them over.
void Feed(CaptureWriter& writer, const std::vector<TelemetryEvent>& records) {
  // Take accepts an array of record pointers; these point into `records`, which stays unchanged
  // for the whole call.
  std::vector<const TelemetryEvent*> pointers;
  for (const TelemetryEvent& record : records) pointers.push_back(&record);
  for (size_t at = 0; at < pointers.size(); at += 3) {
    // The last batch takes the remainder: seven records go over as 3, 3 and 1.
    const size_t count = std::min<size_t>(3, pointers.size() - at);
    writer.Take(pointers.data() + at, static_cast<int32_t>(count));
  }
}

TEST(CaptureWriterBytes, TheGoldenCaptureIsWrittenByteForByte) {
  ScratchFolder folder;
  const std::filesystem::path path = folder.Path() / "capture.json";
  std::string statistics;
  {
    CaptureWriter writer;
    // The calls run in the order the writer is used: Begin opens the file, Take adds records,
    // RecordEventsLost sets the lost count, and End closes the file and fills `statistics`.
    ASSERT_TRUE(writer.Begin(path.string())) << writer.Failure();
    Feed(writer, TelemetryTest::GoldenRecords());
    writer.RecordEventsLost(TelemetryTest::kGoldenEventsLost);
    ASSERT_TRUE(writer.End(statistics)) << writer.Failure();
    EXPECT_FALSE(writer.IsOpen());
  }
  EXPECT_EQ(ReadBytes(path), TelemetryTest::kGoldenDocument);
  EXPECT_EQ(statistics, TelemetryTest::kGoldenStatistics);
}

TEST(CaptureWriterBytes, ACaptureWithoutEventsHasAnEmptyArrayAndNullFigures) {
  ScratchFolder folder;
  const std::filesystem::path path = folder.Path() / "empty.json";
  CaptureWriter writer;
  ASSERT_TRUE(writer.Begin(path.string())) << writer.Failure();
  std::string statistics;
  ASSERT_TRUE(writer.End(statistics));
  const std::string document = ReadBytes(path);
  // rfind with position 0 only matches at the start, so this checks that the document begins with
  // an empty Events array followed by Stats whose first figure is null.
  EXPECT_EQ(document.rfind("{\n\t\"Events\" : [],\n\t\"Stats\" : \n\t{\n\t\t\"AppCpuRenderDurationAvg\" : null,\n", 0), 0u)
      << document;
  // With no frames the count is still written as a number, 0.0, not as null.
  EXPECT_NE(statistics.find("\n\t\"NumFrames\" : 0.0,\n"), std::string::npos) << statistics;
}

TEST(CaptureWriterBytes, AFileThatCannotBeOpenedIsReportedAndEndWritesNothing) {
  ScratchFolder folder;
  CaptureWriter writer;
  // The folder "missing" is never created, so opening fails and Failure holds the system's text
  // for the error.
  EXPECT_FALSE(writer.Begin((folder.Path() / "missing" / "capture.json").string()));
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(writer.Failure(), "No such file or directory");
  // Seeded with text so the check shows End clears the output, and still returns true, even when
  // Begin failed.
  std::string statistics = "left over";
  EXPECT_TRUE(writer.End(statistics));
  EXPECT_EQ(statistics, "");
}

// Members in ascending byte order of their keys (capitals before small letters), each value as
// the writer writes its kind, at any depth.
TEST(CaptureObjectText, MembersAreWrittenInByteOrderAtTheirDepth) {
  // Members go in out of order; the expected text has them sorted by key bytes, so "Zeta" precedes
  // "name", the largest uint64_t value is written in full and an empty Figure is written as null.
  CaptureObject mixed;
  mixed.Text("name", "Tick");
  mixed.Signed("Count", -7);
  mixed.Unsigned("Zeta", 18446744073709551615u);
  mixed.Bool("Atw", false);
  mixed.Figure("Nothing", std::nullopt);
  mixed.Figure("Mean", 0.5);
  mixed.Real("A", 1.0);
  const struct {
    const CaptureObject* object;
    int depth;
    const char* text;
  } cases[] = {
      {&mixed, 0,
       "{\n\t\"A\" : 1.0,\n\t\"Atw\" : false,\n\t\"Count\" : -7,\n\t\"Mean\" : 0.5,\n\t\"Nothing\" : null,\n"
       "\t\"Zeta\" : 18446744073709551615,\n\t\"name\" : \"Tick\"\n}"},
      {&mixed, 2,
       "{\n\t\t\t\"A\" : 1.0,\n\t\t\t\"Atw\" : false,\n\t\t\t\"Count\" : -7,\n\t\t\t\"Mean\" : 0.5,\n"
       "\t\t\t\"Nothing\" : null,\n\t\t\t\"Zeta\" : 18446744073709551615,\n\t\t\t\"name\" : \"Tick\"\n\t\t}"},
  };
  for (const auto& c : cases) {
    std::string out = "before ";
    // Write appends to `out`, as the kept "before " prefix shows; at depth 2 members are indented
    // three tabs and the closing brace two.
    c.object->Write(c.depth, out);
    EXPECT_EQ(out, std::string("before ") + c.text) << c.depth;
  }
  EXPECT_EQ(mixed.ToText(), cases[0].text);
  // An object with no members writes "{}" with no line breaks.
  EXPECT_EQ(CaptureObject().ToText(), "{}");
}

}  // namespace
