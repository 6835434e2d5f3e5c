/*
 * Runs command lines through a registry holding the command groups, whose commands act on a
 * ShellState backed by a RecordingRuntime. Each table case checks the CommandResult, the text the
 * command wrote and every setter call the runtime recorded, in order. The remaining tests cover
 * the help tree, values cached in ShellState only after the runtime accepts them, and the
 * per-layer modifier records behind "layer", which are sent as five floats.
 */
#include "knobshell/groups/command_groups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "knobshell/groups/shell_state.h"
#include "knobshell/shell/command_registry.h"
#include "tests/knobshell/knobshell_doubles.h"

namespace {

using Knobshell::CommandRegistry;
using Knobshell::CommandResult;
using Knobshell::ShellState;
using KnobshellTest::CapturedOutput;
using KnobshellTest::FakeServerChannel;
using KnobshellTest::RecordingRuntime;

class GroupsTest : public ::testing::Test {
 protected:
  GroupsTest() : shell(runtime, server, output) {
    Knobshell::RegisterCommandGroups(registry, shell);
    // Registration may already call the runtime, so the record is cleared to leave only the calls
    // made by each test's lines.
    runtime.calls.clear();
  }

  CommandResult Run(const std::string& line) { return registry.Execute(line, text); }
  // Keeps only calls whose recorded text begins with "Set", so reads such as GetBool drop out.
  std::vector<std::string> Setters() const { return runtime.CallsStartingWith("Set"); }

  RecordingRuntime runtime;
  FakeServerChannel server;
  CapturedOutput output;
  ShellState shell;
  CommandRegistry registry;
  std::string text;
};

struct LineCase {
  const char* line;
  CommandResult result;
  const char* text;
  std::vector<std::string> setters;  // every setter call, in order
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class OneLine : public GroupsTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(OneLine, CallsExactlyTheExpectedSettersAndAnswers) {
  const LineCase& c = GetParam();
  EXPECT_EQ(Run(c.line), c.result);
  EXPECT_EQ(text, c.text);
  EXPECT_EQ(Setters(), c.setters);
}

constexpr CommandResult kOk = CommandResult::Ok;
constexpr CommandResult kFailed = CommandResult::Failed;
constexpr CommandResult kMissing = CommandResult::MissingArguments;
constexpr CommandResult kInvalid = CommandResult::InvalidCommand;

// Worked cases: "3abc" sends 3 because stoi stops at the first non-digit. 7 fails without a call,
// and the completion offers only 0 to 6. A bare "-1" counts as no argument, while "-- -1" passes
// it through and then fails the range check. Conversion errors keep stoi's message, reset ignores
// extra words, a bare group name does nothing, and group and command names are case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    PerfHud, OneLine,
    ::testing::Values(
        LineCase{"perfhud set-mode 6", kOk, "", {"SetInt(server:PerfHudModeAll, 6)"}},
        LineCase{"perfhud set-mode 0", kOk, "", {"SetInt(server:PerfHudModeAll, 0)"}},
        LineCase{"perfhud set-mode 3abc", kOk, "", {"SetInt(server:PerfHudModeAll, 3)"}},
        LineCase{"perfhud set-mode 7", kFailed, "", {}},
        LineCase{"perfhud set-mode -- -1", kFailed, "", {}},
        LineCase{"perfhud set-mode -1", kMissing, "", {}},
        LineCase{"perfhud set-mode", kMissing, "", {}},
        LineCase{"perfhud set-mode x", kFailed, "invalid stoi argument", {}},
        LineCase{"perfhud set-mode 99999999999", kFailed, "stoi argument out of range", {}},
        LineCase{"perfhud reset", kOk, "", {"SetInt(server:PerfHudModeAll, 0)"}},
        LineCase{"perfhud reset extra words", kOk, "", {"SetInt(server:PerfHudModeAll, 0)"}},
        LineCase{"perfhud", kOk, "", {}},
        LineCase{"PerfHud set-mode 1", kInvalid, "Error: Invalid Command", {}},
        LineCase{"perfhud Set-Mode 1", kInvalid, "Error: Invalid Command", {}}));

// Only the exact word "true" sends 1, so "True" sends 0. Extra numbers past the three position
// values are ignored. A "--" placed between numbers is read as a value and fails stof. Orientation
// is given in degrees and sent in radians: 180 becomes 3.14159 and -90 becomes -1.5708.
INSTANTIATE_TEST_SUITE_P(
    StereoHud, OneLine,
    ::testing::Values(
        LineCase{"stereohud set-mode 2", kOk, "", {"SetInt(DebugHudStereoMode, 2)"}},
        LineCase{"stereohud show-guide true", kOk, "", {"SetBool(DebugHudStereoGuideInfoEnable, 1)"}},
        LineCase{"stereohud show-guide True", kOk, "", {"SetBool(DebugHudStereoGuideInfoEnable, 0)"}},
        LineCase{"stereohud show-guide", kMissing, "", {}},
        LineCase{"stereohud set-size 1.5 2", kOk, "", {"SetFloatArray(DebugHudStereoGuideSize2f, [1.5, 2])"}},
        LineCase{"stereohud set-size 1.5", kMissing, "", {}},
        LineCase{"stereohud set-size 1e40 1", kFailed, "stof argument out of range", {}},
        LineCase{"stereohud set-position 1 2 3 4",
                 kOk, "", {"SetFloatArray(DebugHudStereoGuidePosition3f, [1, 2, 3])"}},
        LineCase{"stereohud set-position -- -1 2 3", kOk, "",
                 {"SetFloatArray(DebugHudStereoGuidePosition3f, [-1, 2, 3])"}},
        LineCase{"stereohud set-position 1 -- 2", kFailed, "invalid stof argument", {}},
        LineCase{"stereohud set-color 0.25 0.5 0.75 1", kOk, "",
                 {"SetFloatArray(DebugHudStereoGuideColor4f, [0.25, 0.5, 0.75, 1])"}},
        LineCase{"stereohud set-color 1 2 nope 4", kFailed, "invalid stof argument", {}},
        LineCase{"stereohud set-color 1 2 3", kMissing, "", {}},
        LineCase{"stereohud set-orientation 180 -90 0", kOk, "",
                 {"SetFloatArray(DebugHudStereoGuideYawPitchRoll3f, [3.14159, -1.5708, 0])"}},
        LineCase{"stereohud reset", kFailed, "TODO: Implement!", {}}));

// The five floats are the layer, then filtering (1 normal, 2 hq, 0 default or any other word),
// texture origin (1 top, 2 bottom), shown (1 unless "show false"), and head-locked (1 true, 2
// false, 0 default). "layer select" and a reset of an unchanged record make no call.
INSTANTIATE_TEST_SUITE_P(
    Layer, OneLine,
    ::testing::Values(
        LineCase{"layer show false", kOk, "", {"SetFloatArray(server:LayerModifier, [0, 0, 0, 0, 0])"}},
        LineCase{"layer show true", kOk, "", {"SetFloatArray(server:LayerModifier, [0, 0, 0, 1, 0])"}},
        LineCase{"layer set-filtering-mode hq", kOk, "",
                 {"SetFloatArray(server:LayerModifier, [0, 2, 0, 1, 0])"}},
        LineCase{"layer set-filtering-mode normal", kOk, "",
                 {"SetFloatArray(server:LayerModifier, [0, 1, 0, 1, 0])"}},
        LineCase{"layer set-filtering-mode Normal", kOk, "",
                 {"SetFloatArray(server:LayerModifier, [0, 0, 0, 1, 0])"}},
        LineCase{"layer set-texture-origin bottom", kOk, "",
                 {"SetFloatArray(server:LayerModifier, [0, 0, 2, 1, 0])"}},
        LineCase{"layer set-texture-origin top", kOk, "",
                 {"SetFloatArray(server:LayerModifier, [0, 0, 1, 1, 0])"}},
        LineCase{"layer set-head-locked false", kOk, "",
                 {"SetFloatArray(server:LayerModifier, [0, 0, 0, 1, 2])"}},
        LineCase{"layer set-head-locked true", kOk, "",
                 {"SetFloatArray(server:LayerModifier, [0, 0, 0, 1, 1])"}},
        LineCase{"layer set-head-locked default", kOk, "",
                 {"SetFloatArray(server:LayerModifier, [0, 0, 0, 1, 0])"}},
        LineCase{"layer reset", kOk, "", {}},
        LineCase{"layer select 16", kOk, "", {}},
        LineCase{"layer select abc", kFailed, "invalid stoi argument", {}},
        LineCase{"layer show", kMissing, "", {}},
        LineCase{"layer set-filtering-mode", kMissing, "", {}}));

// Extra spaces between words are ignored, and select takes its first number. Any word but "true"
// sends 0. reset sends mode, current layer and show-all, in that order.
INSTANTIATE_TEST_SUITE_P(
    LayerHud, OneLine,
    ::testing::Values(
        LineCase{"layerhud   select    3", kOk, "", {"SetInt(LayerHudCurrentLayer, 3)"}},
        LineCase{"layerhud select -1", kMissing, "", {}},
        LineCase{"layerhud select -- -1", kOk, "", {"SetInt(LayerHudCurrentLayer, -1)"}},
        LineCase{"layerhud select 1 2", kOk, "", {"SetInt(LayerHudCurrentLayer, 1)"}},
        LineCase{"layerhud set-mode 2", kOk, "", {"SetInt(LayerHudMode, 2)"}},
        LineCase{"layerhud set-mode two", kFailed, "invalid stoi argument", {}},
        LineCase{"layerhud show-all-layers true", kOk, "", {"SetBool(LayerHudShowAll, 1)"}},
        LineCase{"layerhud show-all-layers yes", kOk, "", {"SetBool(LayerHudShowAll, 0)"}},
        LineCase{"layerhud reset", kOk, "",
                 {"SetInt(LayerHudMode, 0)", "SetInt(LayerHudCurrentLayer, 0)",
                  "SetBool(LayerHudShowAll, 0)"}},
        LineCase{"layerhud", kOk, "", {}}));

// Both pixels-per-display-pixel commands set the same override key. is-recording answers "false"
// here without calling the runtime, and "--" lets a file name start with a dash.
INSTANTIATE_TEST_SUITE_P(
    Service, OneLine,
    ::testing::Values(
        LineCase{"service set-debug-hmd 3", kOk, "", {"SetInt(server:DebugHMDType, 3)"}},
        LineCase{"service set-debug-hmd", kMissing, "", {}},
        LineCase{"service set-recording-file /tmp/a.rec", kOk, "",
                 {"SetString(server:RecordingFileName, /tmp/a.rec)"}},
        LineCase{"service enable-recording true", kOk, "", {"SetBool(server:RecordingEnabled, 1)"}},
        LineCase{"service is-recording", kOk, "false", {}},
        LineCase{"service set-playback-file -- -x.rec", kOk, "",
                 {"SetString(server:ReplayInit, -x.rec)"}},
        LineCase{"service enable-playback", kMissing, "", {}},
        LineCase{"service enable-playback true", kOk, "", {"SetBool(server:ReplayEnabled, 1)"}},
        LineCase{"service is-playing-back", kOk, "false", {}},
        LineCase{"service set-pixels-per-display-pixel-override 1.5", kOk, "",
                 {"SetFloat(server:PixelsPerDisplayPixelOverride, 1.5)"}},
        LineCase{"service set-pixels-per-display-pixel 2", kOk, "",
                 {"SetFloat(server:PixelsPerDisplayPixelOverride, 2)"}},
        LineCase{"service set-pixels-per-display-pixel x", kFailed, "invalid stof argument", {}},
        LineCase{"service enable-adaptive-compositor-kickoff true", kOk, "",
                 {"SetBool(server:AdaptiveCompositorKickoff, 1)"}},
        LineCase{"service enable-adaptive-gpu-perf-scale false", kOk, "",
                 {"SetBool(server:EnableAdaptiveGpuPerfScale, 0)"}}));

TEST_F(GroupsTest, HelpListsEachGroupsCommandsAndUsages) {
  ASSERT_EQ(Run("help"), kOk);
  // Only the groups are registered here, so the top-level list holds their names plus exit and
  // help, sorted, each tab-prefixed and ending in a newline.
  EXPECT_EQ(text, "\texit\n\thelp\n\tlayer\n\tlayerhud\n\tperfhud\n\tservice\n\tstereohud\n");
  ASSERT_EQ(Run("help layerhud"), kOk);
  EXPECT_EQ(text, "\treset\n\tselect\n\tset-mode\n\tshow-all-layers\n");
  ASSERT_EQ(Run("help layerhud select"), kOk);
  // With a group and a command, help gives the usage line, with no newline; one word more gives
  // HelpNotFound.
  EXPECT_EQ(text, "select <layer-number>");
  EXPECT_EQ(Run("help layerhud select x"), CommandResult::HelpNotFound);
  ASSERT_EQ(Run("help service"), kOk);
  EXPECT_EQ(text,
            "\tenable-adaptive-compositor-kickoff\n\tenable-adaptive-gpu-perf-scale\n"
            "\tenable-playback\n\tenable-recording\n\tis-playing-back\n\tis-recording\n"
            "\tset-debug-hmd\n\tset-pixels-per-display-pixel\n"
            "\tset-pixels-per-display-pixel-override\n\tset-playback-file\n"
            "\tset-recording-file\n");
  ASSERT_EQ(Run("help service enable-playback"), kOk);
  EXPECT_EQ(text, "enable-playback");
  ASSERT_EQ(Run("help stereohud set-orientation"), kOk);
  EXPECT_EQ(text, "set-orientation <yaw> <pitch> <roll>");
  ASSERT_EQ(Run("help layer set-filtering-mode"), kOk);
  EXPECT_EQ(text, "set-filtering-mode <normal|hq|default>");
}

TEST_F(GroupsTest, ASetterCountsOnlyWhenTheRuntimeAnswersExactlyOne) {
  // The stub answers 0, 2 and -1 in turn; each counts as a refusal, since only 1 means the value
  // was set.
  for (char refusal : {0, 2, -1}) {
    runtime.setterReturns["server:PerfHudModeAll"] = refusal;
    EXPECT_EQ(Run("perfhud set-mode 4"), kFailed) << int(refusal);
    EXPECT_EQ(text, "");
    // Each refused attempt leaves the cached mode at 0.
    EXPECT_EQ(shell.perfHud.mode, 0) << "a refused value is not cached";
  }
  runtime.setterReturns.erase("server:PerfHudModeAll");
  EXPECT_EQ(Run("perfhud set-mode 4"), kOk);
  EXPECT_EQ(shell.perfHud.mode, 4);
}

TEST_F(GroupsTest, SuccessfulCommandsCacheTheirValues) {
  ASSERT_EQ(Run("stereohud set-mode 3"), kOk);
  ASSERT_EQ(Run("stereohud show-guide false"), kOk);
  ASSERT_EQ(Run("stereohud set-size 1 2"), kOk);
  ASSERT_EQ(Run("stereohud set-position 1 2 3"), kOk);
  ASSERT_EQ(Run("stereohud set-color 0.5 0.25 1 1"), kOk);
  ASSERT_EQ(Run("layerhud select 5"), kOk);
  ASSERT_EQ(Run("layerhud set-mode 2"), kOk);
  ASSERT_EQ(Run("layerhud show-all-layers true"), kOk);
  ASSERT_EQ(Run("service set-pixels-per-display-pixel 1.25"), kOk);
  ASSERT_EQ(Run("service enable-adaptive-compositor-kickoff true"), kOk);
  ASSERT_EQ(Run("service enable-adaptive-gpu-perf-scale false"), kOk);
  EXPECT_EQ(shell.stereoGuide.mode, 3);
  EXPECT_FALSE(shell.stereoGuide.guideInfoShown);
  EXPECT_EQ(shell.stereoGuide.size, (std::array<float, 2>{1, 2}));
  EXPECT_EQ(shell.stereoGuide.position, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(shell.stereoGuide.color, (std::array<float, 4>{0.5f, 0.25f, 1, 1}));
  EXPECT_EQ(shell.layerHud.currentLayer, 5);
  EXPECT_EQ(shell.layerHud.mode, 2);
  EXPECT_TRUE(shell.layerHud.showAllLayers);
  EXPECT_EQ(shell.service.pixelsPerDisplayPixelOverride, 1.25f);
  EXPECT_TRUE(shell.service.adaptiveCompositorKickoff);
  EXPECT_FALSE(shell.service.adaptiveGpuPerfScale);
}

// A refused array leaves the cached orientation at zero.
TEST_F(GroupsTest, RefusedFloatArraysLeaveTheCacheAlone) {
  runtime.setterReturns["DebugHudStereoGuideYawPitchRoll3f"] = 0;
  EXPECT_EQ(Run("stereohud set-orientation 90 0 0"), kFailed);
  EXPECT_EQ(shell.stereoGuide.orientationDegrees, (std::array<float, 3>{0, 0, 0}));
}

TEST_F(GroupsTest, OrientationIsSentInRadiansAndReadBackInDegrees) {
  ASSERT_EQ(Run("stereohud set-orientation 90 45 -30"), kOk);
  const std::vector<float>& sent = runtime.floatArrays["DebugHudStereoGuideYawPitchRoll3f"];
  ASSERT_EQ(sent.size(), 3u);
  // 90 * 3.1415927 / 180 = 1.5707964 in float, compared exactly.
  EXPECT_EQ(sent[0], 1.5707964f);
  EXPECT_EQ(sent[1], 45.0f * 3.1415927f / 180.0f);
  EXPECT_EQ(sent[2], -30.0f * 3.1415927f / 180.0f);
  EXPECT_EQ(shell.stereoGuide.orientationDegrees, (std::array<float, 3>{90, 45, -30}));

  // The cache is zeroed first, so the values must come back from the runtime's stored radians,
  // converted to degrees by Refresh.
  shell.stereoGuide.orientationDegrees = {};
  shell.Refresh();
  EXPECT_NEAR(shell.stereoGuide.orientationDegrees[0], 90.0f, 1e-4f);
  EXPECT_NEAR(shell.stereoGuide.orientationDegrees[1], 45.0f, 1e-4f);
  EXPECT_NEAR(shell.stereoGuide.orientationDegrees[2], -30.0f, 1e-4f);
}

TEST_F(GroupsTest, ALayerOutsideZeroToFifteenFailsWithoutChangeOrCall) {
  // 16 is accepted and stored by select. Every command that changes or resets a layer then fails,
  // and the runtime is not called.
  ASSERT_EQ(Run("layer select 16"), kOk);
  for (const char* line : {"layer show false", "layer set-filtering-mode hq",
                           "layer set-texture-origin top", "layer set-head-locked true",
                           "layer reset"}) {
    EXPECT_EQ(Run(line), kFailed) << line;
  }
  ASSERT_EQ(Run("layer select -- -1"), kOk);
  EXPECT_EQ(Run("layer show false"), kFailed);
  // With the layer still out of range, a missing argument is reported first.
  EXPECT_EQ(Run("layer show"), kMissing) << "the argument check comes first";
  EXPECT_TRUE(Setters().empty());
  // All the records stay at their defaults, so the rejected commands changed nothing.
  for (const auto& record : shell.layerModifiers) {
    EXPECT_TRUE(record.IsAtDefaults());
  }
}

// The first reset finds layer 3 unchanged and sends nothing. After "show false" a reset sends the
// default record [3, 0, 0, 1, 0], and the second reset, finding the defaults back, sends nothing
// again.
TEST_F(GroupsTest, LayerResetSendsOnlyWhenTheRecordWasChanged) {
  ASSERT_EQ(Run("layer select 3"), kOk);
  ASSERT_EQ(Run("layer reset"), kOk);
  EXPECT_TRUE(Setters().empty()) << "an unchanged layer makes no call";
  ASSERT_EQ(Run("layer show false"), kOk);
  ASSERT_EQ(Run("layer reset"), kOk);
  ASSERT_EQ(Run("layer reset"), kOk);
  EXPECT_EQ(Setters(), (std::vector<std::string>{
                           "SetFloatArray(server:LayerModifier, [3, 0, 0, 0, 0])",
                           "SetFloatArray(server:LayerModifier, [3, 0, 0, 1, 0])"}));
}

// Layer 15 set to hq sends [15, 2, 0, 1, 0]. On layer 2 the head-locked change is refused, yet the
// record keeps the 2, as the next send [2, 0, 0, 1, 2] shows. Back on layer 15, "show false" sends
// [15, 2, 0, 0, 0], so the layer keeps its hq.
TEST_F(GroupsTest, LayerRecordsKeepTheirChangesPerLayerEvenWhenASendFails) {
  ASSERT_EQ(Run("layer select 15"), kOk);
  ASSERT_EQ(Run("layer set-filtering-mode hq"), kOk);
  ASSERT_EQ(Run("layer select 2"), kOk);
  runtime.setterReturns["server:LayerModifier"] = 0;
  EXPECT_EQ(Run("layer set-head-locked false"), kFailed);
  runtime.setterReturns.erase("server:LayerModifier");
  ASSERT_EQ(Run("layer set-texture-origin top"), kOk);
  ASSERT_EQ(Run("layer select 15"), kOk);
  ASSERT_EQ(Run("layer show false"), kOk);
  EXPECT_EQ(Setters(), (std::vector<std::string>{
                           "SetFloatArray(server:LayerModifier, [15, 2, 0, 1, 0])",
                           "SetFloatArray(server:LayerModifier, [2, 0, 0, 1, 2])",
                           "SetFloatArray(server:LayerModifier, [2, 0, 1, 1, 2])",
                           "SetFloatArray(server:LayerModifier, [15, 2, 0, 0, 0])"}));
}

// The unknown word "Normal" sets filtering back to 0 rather than keeping the earlier hq.
TEST_F(GroupsTest, AnUnknownLayerWordPutsTheDefaultBackOverAnEarlierChoice) {
  ASSERT_EQ(Run("layer set-filtering-mode hq"), kOk);
  ASSERT_EQ(Run("layer set-filtering-mode Normal"), kOk);
  EXPECT_EQ(Setters(), (std::vector<std::string>{
                           "SetFloatArray(server:LayerModifier, [0, 2, 0, 1, 0])",
                           "SetFloatArray(server:LayerModifier, [0, 0, 0, 1, 0])"}));
}

// layerhud select calls LayerHudCurrentLayer but does not move the layer that "layer" commands
// use, which stays 0. layer select 4 makes no call and leaves layerHud.currentLayer at 7.
TEST_F(GroupsTest, TheLayerSelectionIsIndependentOfTheLayerHudSelection) {
  ASSERT_EQ(Run("layerhud select 7"), kOk);
  ASSERT_EQ(Run("layer show false"), kOk);
  ASSERT_EQ(Run("layer select 4"), kOk);
  EXPECT_EQ(Setters(), (std::vector<std::string>{
                           "SetInt(LayerHudCurrentLayer, 7)",
                           "SetFloatArray(server:LayerModifier, [0, 0, 0, 0, 0])"}));
  EXPECT_EQ(shell.layerHud.currentLayer, 7);
}

// With one of the three refused, all three are still tried and the command fails. The accepted two
// reset their cached values, while the refused one keeps its 6.
TEST_F(GroupsTest, LayerHudResetTriesAllThreeAndSucceedsOnlyIfAllDid) {
  shell.layerHud.mode = 5;
  shell.layerHud.currentLayer = 6;
  shell.layerHud.showAllLayers = true;
  runtime.setterReturns["LayerHudCurrentLayer"] = 0;
  EXPECT_EQ(Run("layerhud reset"), kFailed);
  EXPECT_EQ(Setters().size(), 3u);
  EXPECT_EQ(shell.layerHud.mode, 0);
  EXPECT_EQ(shell.layerHud.currentLayer, 6) << "the refused one keeps its cached value";
  EXPECT_FALSE(shell.layerHud.showAllLayers);
}

// The runtime holds 1, yet the answer comes from the flag this shell last set. A refused set does
// not change that flag, Refresh leaves it alone, and any word but "true" clears it.
TEST_F(GroupsTest, IsRecordingAnswersWhatThisShellLastSetNotTheService) {
  runtime.bools["server:RecordingEnabled"] = 1;
  ASSERT_EQ(Run("service is-recording"), kOk);
  EXPECT_EQ(text, "false");
  runtime.setterReturns["server:RecordingEnabled"] = 0;
  EXPECT_EQ(Run("service enable-recording true"), kFailed);
  ASSERT_EQ(Run("service is-recording"), kOk);
  EXPECT_EQ(text, "false") << "a refused change is not remembered";
  runtime.setterReturns.erase("server:RecordingEnabled");
  ASSERT_EQ(Run("service enable-recording true"), kOk);
  shell.Refresh();
  ASSERT_EQ(Run("service is-recording"), kOk);
  EXPECT_EQ(text, "true") << "the refresh leaves the flag alone";
  ASSERT_EQ(Run("service enable-recording no"), kOk);
  ASSERT_EQ(Run("service is-recording"), kOk);
  EXPECT_EQ(text, "false");
}

// Each query makes exactly one GetBool with default 0, and a stored 2 counts as false.
TEST_F(GroupsTest, IsPlayingBackAsksTheRuntimeAndIsTrueOnlyForExactlyOne) {
  const std::vector<std::pair<char, const char*>> cases{{1, "true"}, {0, "false"}, {2, "false"}};
  for (const auto& [stored, answer] : cases) {
    runtime.bools["server:ReplayEnabled"] = stored;
    runtime.calls.clear();
    ASSERT_EQ(Run("service is-playing-back"), kOk);
    EXPECT_EQ(text, answer) << int(stored);
    EXPECT_EQ(runtime.calls, (std::vector<std::string>{"GetBool(server:ReplayEnabled, 0)"}));
  }
}

// The value after "--" is out of int range, so the stoi message is written, nothing is sent and
// the cached 2 stays.
TEST_F(GroupsTest, AFailedConversionNamesTheConversionAndLeavesTheCacheAlone) {
  shell.perfHud.mode = 2;
  EXPECT_EQ(Run("perfhud set-mode -- -99999999999"), kFailed);
  EXPECT_EQ(text, "stoi argument out of range");
  EXPECT_EQ(shell.perfHud.mode, 2);
  EXPECT_TRUE(Setters().empty());
}

}  // namespace
