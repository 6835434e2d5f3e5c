// Every command of the perfhud, stereohud, layer, layerhud and service groups, run by the knobshell
// program against vlm-service: the values the service holds afterwards, read back through the
// loader by another process.

#include <string>
#include <vector>

#include "tests/knobshell_sim/knobshell_sim_fixture.h"

namespace KnobshellSim {
namespace {

// One property as the service should hold it: `request` is KIND:NAME for the probe; `value` the
// printed value (for floats, the numbers, compared as floats).
struct Held {
  std::string request;
  std::string value;
};

struct CommandCase {
  const char* name;
  std::string lines;  // without the final exit
  std::vector<Held> held;
  // Run by an earlier shell, so the commands start from a value other than the default (a reset),
  // or from the value they must leave alone (then `changes` is false).
  std::string preset = "";
  bool changes = true;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

const char* kModifier = "floats5:server:LayerModifier";

const CommandCase kCases[] = {
    {"PerfhudSetMode", "perfhud set-mode 6\n", {{"int:server:PerfHudModeAll", "6"}}},
    {"PerfhudSetModeAboveSixChangesNothing", "perfhud set-mode 7\nperfhud set-mode -- -1\n",
     {{"int:server:PerfHudModeAll", "3"}}, "perfhud set-mode 3\n", false},
    {"PerfhudReset", "perfhud reset\n", {{"int:server:PerfHudModeAll", "0"}}, "perfhud set-mode 4\n"},
    {"StereohudSetMode", "stereohud set-mode 2\n", {{"int:DebugHudStereoMode", "2"}}},
    {"StereohudShowGuide", "stereohud show-guide false\n", {{"bool:DebugHudStereoGuideInfoEnable", "0"}}},
    {"StereohudSetSize", "stereohud set-size 0.5 0.25\n", {{"floats2:DebugHudStereoGuideSize2f", "0.5 0.25"}}},
    {"StereohudSetPosition", "stereohud set-position 1 2.5 -3\n",
     {{"floats3:DebugHudStereoGuidePosition3f", "1 2.5 -3"}}},
    {"StereohudSetOrientationInRadians", "stereohud set-orientation 90 0 -45\n",
     {{"floats3:DebugHudStereoGuideYawPitchRoll3f", "1.5707964 0 -0.78539819"}}},
    {"StereohudSetColor", "stereohud set-color 0.1 0.2 0.3 0.4\n",
     {{"floats4:DebugHudStereoGuideColor4f", "0.1 0.2 0.3 0.4"}}},
    {"StereohudResetChangesNothing", "stereohud reset\n",
     {{"int:DebugHudStereoMode", "3"}, {"floats4:DebugHudStereoGuideColor4f", "0.1 0.2 0.3 0.4"}},
     "stereohud set-mode 3\nstereohud set-color 0.1 0.2 0.3 0.4\n", false},
    {"LayerShow", "layer select 3\nlayer show false\n", {{kModifier, "3 0 0 0 0"}}},
    {"LayerFilteringHq", "layer select 5\nlayer set-filtering-mode hq\n", {{kModifier, "5 2 0 1 0"}}},
    {"LayerFilteringNormal", "layer select 5\nlayer set-filtering-mode normal\n", {{kModifier, "5 1 0 1 0"}}},
    {"LayerFilteringWordsAreCaseSensitive", "layer select 7\nlayer set-texture-origin bottom\n"
                                            "layer set-filtering-mode hq\nlayer set-filtering-mode Normal\n",
     {{kModifier, "7 0 2 1 0"}}},
    {"LayerTextureOriginTop", "layer select 1\nlayer set-texture-origin top\n", {{kModifier, "1 0 1 1 0"}}},
    {"LayerHeadLockedFalse", "layer select 15\nlayer set-head-locked false\n", {{kModifier, "15 0 0 1 2"}}},
    {"LayerHeadLockedTrueOnLayerZero", "layer set-head-locked true\n", {{kModifier, "0 0 0 1 1"}}},
    {"LayerResetSendsTheDefaults", "layer select 4\nlayer show false\nlayer set-head-locked true\nlayer reset\n",
     {{kModifier, "4 0 0 1 0"}}},
    {"LayerResetOfAnUnchangedLayerSendsNothing", "layer select 6\nlayer reset\n", {{kModifier, "2 0 0 0 0"}},
     "layer select 2\nlayer show false\n", false},
    {"LayerOutOfRangeSendsNothing", "layer select 16\nlayer show true\nlayer set-head-locked true\nlayer reset\n",
     {{kModifier, "2 0 0 0 0"}}, "layer select 2\nlayer show false\n", false},
    {"LayerhudSelect", "layerhud select 3\n", {{"int:LayerHudCurrentLayer", "3"}}},
    {"LayerhudSetMode", "layerhud set-mode 2\n", {{"int:LayerHudMode", "2"}}},
    {"LayerhudShowAllLayers", "layerhud show-all-layers true\n", {{"bool:LayerHudShowAll", "1"}}},
    {"LayerhudReset", "layerhud reset\n",
     {{"int:LayerHudMode", "0"}, {"int:LayerHudCurrentLayer", "0"}, {"bool:LayerHudShowAll", "0"}},
     "layerhud set-mode 2\nlayerhud select 5\nlayerhud show-all-layers true\n"},
    {"ServiceSetDebugHmd", "service set-debug-hmd 12\n", {{"int:server:DebugHMDType", "12"}}},
    {"ServiceSetRecordingFile", "service set-recording-file /var/tmp/session-1.rec\n",
     {{"string:server:RecordingFileName", "/var/tmp/session-1.rec"}}},
    {"ServiceEnableRecording", "service enable-recording true\n", {{"bool:server:RecordingEnabled", "1"}}},
    {"ServiceSetPlaybackFile", "service set-playback-file /var/tmp/replay-2.rec\n",
     {{"string:server:ReplayInit", "/var/tmp/replay-2.rec"}}},
    {"ServiceEnablePlayback", "service enable-playback true\n", {{"bool:server:ReplayEnabled", "1"}}},
    {"ServicePixelsPerDisplayPixelOverride", "service set-pixels-per-display-pixel-override 1.5\n",
     {{"float:server:PixelsPerDisplayPixelOverride", "1.5"}}},
    {"ServicePixelsPerDisplayPixel", "service set-pixels-per-display-pixel 0.75\n",
     {{"float:server:PixelsPerDisplayPixelOverride", "0.75"}}},
    {"ServiceAdaptiveCompositorKickoff", "service enable-adaptive-compositor-kickoff true\n",
     {{"bool:server:AdaptiveCompositorKickoff", "1"}}},
    {"ServiceAdaptiveGpuPerfScale", "service enable-adaptive-gpu-perf-scale false\n",
     {{"bool:server:EnableAdaptiveGpuPerfScale", "0"}}},
};

class PropertyCommandTest : public ServiceTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(PropertyCommandTest, TheServiceHoldsTheValueTheCommandSets) {
  StartService();
  const CommandCase& c = GetParam();
  std::vector<std::string> requests;
  for (const Held& held : c.held) requests.push_back(held.request);
  if (!c.preset.empty()) {
    const auto preset = RunShell({}, c.preset + "exit\n");
    ASSERT_EQ(preset.exitStatus, 0) << preset.out;
  }
  const auto before = ReadProperties(requests);
  const auto r = RunShell({}, c.lines + "exit\n");
  EXPECT_EQ(r.exitStatus, 0) << r.out;
  EXPECT_EQ(r.err, "");
  const auto after = ReadProperties(requests);
  for (const Held& held : c.held) {
    const std::string name = held.request.substr(held.request.find(':') + 1);
    ASSERT_EQ(after.count(name), 1u) << name;
    const bool numeric = held.request.rfind("float", 0) == 0;
    if (numeric) {
      const std::vector<float> got = Floats(after.at(name)), wanted = Floats(held.value);
      ASSERT_EQ(got.size(), wanted.size()) << name << " = " << after.at(name);
      for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], wanted[i]) << name << "[" << i << "]";
    } else {
      EXPECT_EQ(after.at(name), held.value) << name;
    }
    // A command that should change the value must find another one there, or the case proves
    // nothing; one that should leave it alone must find the same.
    if (c.changes) {
      const bool differed = numeric ? Floats(before.at(name)) != Floats(held.value) : before.at(name) != held.value;
      EXPECT_TRUE(differed) << name << " held " << held.value << " before the commands ran";
    } else {
      EXPECT_EQ(before.at(name), after.at(name)) << name << " changed";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, PropertyCommandTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

// is-recording answers from what this shell set; is-playing-back asks the service.
TEST_F(ServiceTest, TheServiceGroupsQuestionsAnswerFromTheShellAndFromTheService) {
  StartService();
  const auto preset = RunShell({}, "service enable-recording true\nservice enable-playback true\nexit\n");
  ASSERT_EQ(preset.exitStatus, 0);
  ASSERT_EQ(ReadProperties({"bool:server:RecordingEnabled"})["server:RecordingEnabled"], "1");
  const auto r = RunShell({}, "service is-recording\nservice is-playing-back\nservice enable-playback false\n"
                              "service is-playing-back\nservice enable-recording true\nservice is-recording\n"
                              "service enable-playback\nexit\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "=> false\n=> true\n=> => false\n=> => true\n=>    Error: Missing Arguments\n=> " + kLinkClosed);
  EXPECT_EQ(ReadProperties({"bool:server:ReplayEnabled"})["server:ReplayEnabled"], "0");
}

TEST_F(ServiceTest, CommandsTheShellRefusesPrintTheirTextAndChangeNothingInTheService) {
  StartService();
  const auto before = ReadProperties({"int:server:PerfHudModeAll", "floats4:DebugHudStereoGuideColor4f"});
  const auto r = RunShell({}, "stereohud reset\nperfhud set-mode\nperfhud set-mode 7\nexit\n");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "=> TODO: Implement!\n=>    Error: Missing Arguments\n=> => " + kLinkClosed);
  EXPECT_EQ(ReadProperties({"int:server:PerfHudModeAll", "floats4:DebugHudStereoGuideColor4f"}), before);
}

}  // namespace
}  // namespace KnobshellSim
