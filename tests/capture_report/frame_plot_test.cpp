// capture-report's chart: the mark of a frame that missed a vsync names the frame and its interval
// for a browser's tooltip, and the document is well-formed XML whatever bytes the capture's name
// holds.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "capture-report/report_commands.h"
#include "tests/capture_report/small_capture.h"
#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace CaptureReportTest;

// Runs the plot command in the same process. Standard error goes to a temporary file that is
// discarded, and only the status is returned.
int Plot(const std::string& capture, const std::string& plot) {
  FILE* err = std::tmpfile();
  const int status = CaptureReport::RunCaptureReport({"plot", capture, "-o", plot}, stdout, err);
  std::fclose(err);
  return status;
}

// The tooltips of the chart's missed-vsync marks, in document order.
std::vector<std::string> MarkTitles(const std::string& plot) {
  // A load failure records a test failure. Without a root element, the list comes back empty.
  tinyxml2::XMLDocument document;
  EXPECT_EQ(document.LoadFile(plot.c_str()), tinyxml2::XML_SUCCESS) << document.ErrorStr();
  std::vector<std::string> titles;
  if (document.RootElement() == nullptr) {
    return titles;
  }
  // Only circles directly under the root are read. A circle without title text is listed as
  // "(none)", so a missing tooltip shows up in the comparison.
  for (const tinyxml2::XMLElement* e = document.RootElement()->FirstChildElement("circle"); e;
       e = e->NextSiblingElement("circle")) {
    const tinyxml2::XMLElement* title = e->FirstChildElement("title");
    titles.push_back(title != nullptr && title->GetText() != nullptr ? title->GetText() : "(none)");
  }
  return titles;
}

TEST(FramePlotTest, AMissedFramesMarkNamesTheFrameAndItsInterval) {
  TestSupport::TempDir work;
  ASSERT_TRUE(WriteSmallCapture(work / "capture.json"));
  ASSERT_EQ(Plot(work / "capture.json", work / "plot.svg"), 0);
  // Process 100's frame 6 came 20 ms after frame 4, with a 10 ms budget.
  EXPECT_EQ(MarkTitles(work / "plot.svg"), std::vector<std::string>{"frame 6: interval 20.000 ms"});
}

TEST(FramePlotTest, AMarkForSeveralMissedFramesNamesTheLongest) {
  // 200 s of capture: one pixel column spans more than 170 ms, so frames 3, 4 and 5 share one.
  const auto vsync = [](double time, int index) {
    return "{\"FrameIndex\" : " + std::to_string(index) + ", \"Name\" : \"VSync\", \"Time\" : " +
           std::to_string(time) + ", \"VSyncTime\" : " + std::to_string(time) + "}";
  };
  const auto frame = [](int index, double end) {
    return "{\"AppBeginRenderingTime\" : " + std::to_string(end - 0.002) +
           ", \"AppEndRenderingTime\" : " + std::to_string(end) + ", \"AppFrameIndex\" : " +
           std::to_string(index) + ", \"AppGpuRenderDuration\" : 0.001, \"EndFrameAppTiming\" : " +
           std::to_string(end) + "}";
  };
  // Two vsyncs 10 ms apart give the display its period. The vsync at 200 s stretches the capture
  // so that columns become wide.
  std::string events = vsync(0, 0) + ", " + vsync(0.01, 1);
  // The intervals between frame ends are 10, 25, 30, 20 and 10 ms. Frames 3, 4 and 5 exceed 15 ms,
  // and frame 4's 30 ms is the longest of them.
  const double ends[] = {0.01, 0.02, 0.045, 0.075, 0.095, 0.105};
  for (int i = 0; i < 6; ++i) {
    events += ", " + frame(i + 1, ends[i]);
  }
  events += ", " + vsync(200.0, 20000);
  TestSupport::TempDir work;
  // Unlike Capture's output, this file has no Stats object.
  ASSERT_TRUE(TestSupport::WriteFile(work / "capture.json", "{\"Events\" : [" + events + "]}"));
  ASSERT_EQ(Plot(work / "capture.json", work / "plot.svg"), 0);
  EXPECT_EQ(MarkTitles(work / "plot.svg"),
            std::vector<std::string>{
                "frame 4: interval 30.000 ms (the longest of 3 frames that missed a vsync here)"});
}

// The first place where `text` is not a sequence of characters XML 1.0 holds, in UTF-8; npos when
// there is none.
size_t FirstNonXmlCharacter(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto byte = [&](size_t at) { return static_cast<uint8_t>(text[at]); };
    const uint8_t lead = byte(i);
    // The lead byte gives the sequence length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives
    // 3 and 11110xxx gives 4. A continuation byte or anything from 0xF8 up gives 0, which is
    // rejected.
    size_t length = lead < 0x80 ? 1 : lead >> 5 == 0x6 ? 2 : lead >> 4 == 0xE ? 3 : lead >> 3 == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      return i;
    }
    // Masking with 0x7F >> length keeps only the lead byte's payload bits. For length 2 that mask
    // is 0x1F, the five low bits.
    uint32_t character = length == 1 ? lead : lead & (0x7Fu >> length);
    for (size_t n = 1; n < length; ++n) {
      // Each following byte must have the form 10xxxxxx. It then adds its six low bits to the
      // character.
      if ((byte(i + n) & 0xC0) != 0x80) {
        return i;
      }
      character = character << 6 | (byte(i + n) & 0x3Fu);
    }
    // These are the smallest code points each length may encode. A lower value means an overlong
    // form, such as a two-byte sequence for a character below 0x80.
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Surrogates (D800 to DFFF) and the code points FFFE and FFFF fall in the gaps between these
    // XML 1.0 ranges, as do the control characters below 0x20 other than tab, line feed and
    // carriage return.
    const bool allowed = character == 0x9 || character == 0xA || character == 0xD ||
                         (character >= 0x20 && character <= 0xD7FF) ||
                         (character >= 0xE000 && character <= 0xFFFD) ||
                         (character >= 0x10000 && character <= 0x10FFFF);
    if (character < smallest[length] || !allowed) {
      return i;
    }
    i += length;
  }
  return std::string::npos;
}

// Pairs bytes in a capture's file name that XML or UTF-8 cannot hold as they are with the exact
// bytes the chart's title must show in their place.
struct OddName {
  const char* name;
  std::string bytes;     // in the capture's file name
  std::string expected;  // in the chart's title
};

// Each case pairs the raw bytes with their expected replacement. Markup characters must come out
// escaped, and valid multibyte text must pass through unchanged.
const OddName kOddNames[] = {
    {"StrayBytes", "a\xff\xfe" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
    {"TruncatedSequence", "a\xE2\x82" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
    {"Overlong", "a\xC0\xAF" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
    {"Surrogate", "a\xED\xA0\x80" "b", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
    {"NonCharacters", "a\xEF\xBF\xBE\xEF\xBF\xBF" "b", "a??b"},
    {"ControlCharacter", "a\x01" "b", "a?b"},
    {"MarkupAndText", "<a&b> \xC3\xA9\xF0\x9F\x8E\xAE", "&lt;a&amp;b&gt; \xC3\xA9\xF0\x9F\x8E\xAE"},
};

class OddNameTest : public ::testing::TestWithParam<OddName> {};

TEST_P(OddNameTest, TheChartIsWellFormedXmlWithTheNameReplacedWhereXmlCannotHoldIt) {
  TestSupport::TempDir work;
  // The odd bytes go into the capture's file name, which the chart repeats in its title.
  const std::string capture = work / ("capture-" + GetParam().bytes + ".json");
  ASSERT_TRUE(WriteSmallCapture(capture));
  ASSERT_EQ(Plot(capture, work / "plot.svg"), 0);
  const std::string svg = TestSupport::ReadFile(work / "plot.svg");
  // The whole SVG is scanned, not just its title, so an invalid byte anywhere fails the test. The
  // failure message shows 40 bytes starting at that byte.
  const size_t bad = FirstNonXmlCharacter(svg);
  EXPECT_EQ(bad, std::string::npos) << svg.substr(bad == std::string::npos ? 0 : bad, 40);
  // The title's text ends right before </text>, so the expected name must make up the whole of its
  // end.
  const std::string title = "Frame interval: " + work.Path() + "/capture-" + GetParam().expected + ".json</text>";
  EXPECT_NE(svg.find(title), std::string::npos) << svg.substr(0, 600);
}

INSTANTIATE_TEST_SUITE_P(Table, OddNameTest, ::testing::ValuesIn(kOddNames),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
