/*
 * Checks ShellState against recording doubles for the runtime, the server channel and the output.
 * Building the state sets fixed defaults, reads nothing from the runtime and makes one connection
 * attempt; destroying it disconnects only if that attempt succeeded. Refresh reads the cached
 * settings in one fixed order, falls back to each read's default when a property is unset, and
 * asks the service for the frame-synthesis mode only while connected. It also leaves the recording
 * flag and the per-layer records untouched.
 */
#include "knobshell/groups/shell_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/knobshell/knobshell_doubles.h"

namespace {

using Knobshell::ShellState;
using KnobshellTest::CapturedOutput;
using KnobshellTest::FakeServerChannel;
using KnobshellTest::RecordingRuntime;

TEST(ShellStateTest, StartsWithTheDocumentedValues) {
  RecordingRuntime runtime;
  FakeServerChannel server;
  CapturedOutput output;
  ShellState shell(runtime, server, output);
  EXPECT_EQ(shell.perfHud.mode, 0);
  EXPECT_TRUE(shell.stereoGuide.guideInfoShown);
  EXPECT_EQ(shell.stereoGuide.mode, 0);
  EXPECT_EQ(shell.layerHud.mode, 0);
  EXPECT_EQ(shell.layerHud.currentLayer, 0);
  EXPECT_FALSE(shell.layerHud.showAllLayers);
  // Each layer record carries its own position as its index, so record 4 reports layerIndex 4.
  for (uint32_t index = 0; index < shell.layerModifiers.size(); ++index) {
    EXPECT_EQ(shell.layerModifiers[index].layerIndex, index);
    EXPECT_TRUE(shell.layerModifiers[index].IsAtDefaults());
  }
  EXPECT_FALSE(shell.service.recordingEnabled);
  EXPECT_TRUE(shell.service.adaptiveGpuPerfScale);
  EXPECT_FALSE(shell.service.adaptiveCompositorKickoff);
  // The defaults come from the constructor alone, not from properties read at build time.
  EXPECT_TRUE(runtime.calls.empty()) << "building the state reads nothing from the runtime";
}

TEST(ShellStateTest, ConnectsOnceWhenBuiltAndDisconnectsWhenDestroyed) {
  RecordingRuntime runtime;
  FakeServerChannel server;
  CapturedOutput output;
  {
    ShellState shell(runtime, server, output);
    EXPECT_EQ(server.connectAttempts, 1);
    EXPECT_TRUE(server.connected);
  }
  EXPECT_EQ(server.disconnects, 1);
  EXPECT_FALSE(server.connected);
}

// A non-zero first connect result makes the connection fail. The failure is printed, but
// construction still completes, and later commands skip the service.
TEST(ShellStateTest, AnUnreachableServiceIsPrintedAndTheStateIsStillBuilt) {
  RecordingRuntime runtime;
  CapturedOutput output;
  FakeServerChannel server;
  server.output = &output;
  server.connectResults = {1};
  {
    ShellState shell(runtime, server, output);
    EXPECT_EQ(output.Text(), "Unable to connect to service: NotFound: Server endpoint not found\n");
    shell.Refresh();
    EXPECT_TRUE(server.commands.empty()) << "no frame-synthesis query without a link";
    EXPECT_EQ(shell.service.frameSynthesisMode, 0);
  }
  // Disconnect is only called for a link that was actually made.
  EXPECT_EQ(server.disconnects, 0) << "nothing to close";
}

class RefreshTest : public ::testing::Test {
 protected:
  // The fake server's output is attached after the shell's constructor has run, so it only affects
  // later calls, such as the query Refresh makes.
  RefreshTest() : shell(runtime, server, output) { server.output = &output; }

  RecordingRuntime runtime;
  FakeServerChannel server;
  CapturedOutput output;
  ShellState shell;
};

TEST_F(RefreshTest, ReadsEveryCachedSettingInOrder) {
  runtime.ints = {{"server:PerfHudModeAll", 4}, {"DebugHudStereoMode", 2},
                  {"LayerHudMode", 3},          {"LayerHudCurrentLayer", 9},
                  {"server:DebugHMDType", 12},  {"server:CompositorSaveFrameMode", 1}};
  runtime.floatArrays = {{"DebugHudStereoGuideSize2f", {1, 2}},
                         {"DebugHudStereoGuidePosition3f", {3, 4, 5}},
                         {"DebugHudStereoGuideYawPitchRoll3f", {3.1415927f, 0, 0}},
                         {"DebugHudStereoGuideColor4f", {0.5f, 0.5f, 0.5f, 1}}};
  runtime.bools = {{"DebugHudStereoGuideInfoEnable", 1}, {"LayerHudShowAll", 1},
                   {"server:AdaptiveCompositorKickoff", 1},
                   {"server:EnableAdaptiveGpuPerfScale", 0}};
  runtime.floats = {{"server:PixelsPerDisplayPixelOverride", 1.5f}};
  server.answers["fsx.Mode"] = {0, "Clock45"};

  shell.Refresh();

  // The defaults in the recorded calls are the ones Refresh falls back to: 0 for most reads, but 1
  // for the GPU perf scale flag.
  EXPECT_EQ(runtime.calls,
            (std::vector<std::string>{
                "GetInt(server:PerfHudModeAll, 0)",
                "GetFloatArray(DebugHudStereoGuideSize2f, 2)",
                "GetFloatArray(DebugHudStereoGuidePosition3f, 3)",
                "GetFloatArray(DebugHudStereoGuideYawPitchRoll3f, 3)",
                "GetFloatArray(DebugHudStereoGuideColor4f, 4)",
                "GetInt(DebugHudStereoMode, 0)",
                "GetBool(DebugHudStereoGuideInfoEnable, 0)",
                "GetInt(LayerHudMode, 0)",
                "GetInt(LayerHudCurrentLayer, 0)",
                "GetBool(LayerHudShowAll, 0)",
                "GetInt(server:DebugHMDType, 0)",
                "GetFloat(server:PixelsPerDisplayPixelOverride, 0)",
                "GetBool(server:AdaptiveCompositorKickoff, 0)",
                "GetBool(server:EnableAdaptiveGpuPerfScale, 1)",
                "GetInt(server:CompositorSaveFrameMode, 0)",
            }));
  EXPECT_EQ(server.commands, (std::vector<std::string>{"fsx.Mode"}));
  EXPECT_EQ(shell.perfHud.mode, 4);
  EXPECT_EQ(shell.stereoGuide.size, (std::array<float, 2>{1, 2}));
  EXPECT_EQ(shell.stereoGuide.position, (std::array<float, 3>{3, 4, 5}));
  // The yaw read in radians is stored in degrees: 3.1415927 rad gives 180.
  EXPECT_FLOAT_EQ(shell.stereoGuide.orientationDegrees[0], 180.0f);
  EXPECT_EQ(shell.stereoGuide.color, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1}));
  EXPECT_EQ(shell.stereoGuide.mode, 2);
  EXPECT_TRUE(shell.stereoGuide.guideInfoShown);
  EXPECT_EQ(shell.layerHud.mode, 3);
  EXPECT_EQ(shell.layerHud.currentLayer, 9);
  EXPECT_TRUE(shell.layerHud.showAllLayers);
  EXPECT_EQ(shell.service.debugHmdType, 12);
  EXPECT_EQ(shell.service.pixelsPerDisplayPixelOverride, 1.5f);
  EXPECT_TRUE(shell.service.adaptiveCompositorKickoff);
  EXPECT_FALSE(shell.service.adaptiveGpuPerfScale);
  EXPECT_EQ(shell.service.compositorSaveFrameMode, 1);
  // The reply "Clock45" with status 0 maps to mode 2; see the table of cases below.
  EXPECT_EQ(shell.service.frameSynthesisMode, 2);
  EXPECT_EQ(output.Text(), "");
}

TEST_F(RefreshTest, UnsetPropertiesGiveTheirDefaults) {
  shell.perfHud.mode = 5;
  shell.stereoGuide.guideInfoShown = true;
  shell.service.adaptiveGpuPerfScale = false;
  shell.Refresh();
  EXPECT_EQ(shell.perfHud.mode, 0);
  EXPECT_FALSE(shell.stereoGuide.guideInfoShown) << "the guide-info read defaults to false";
  EXPECT_TRUE(shell.service.adaptiveGpuPerfScale) << "the GPU scaling read defaults to true";
}

// A stored value of 2 turns on the service flag but not the HUD flags, which must equal 1 exactly.
TEST_F(RefreshTest, HudFlagsAreTrueOnlyForExactlyOneWhileServiceFlagsTakeAnyNonZero) {
  runtime.bools = {{"DebugHudStereoGuideInfoEnable", 2}, {"LayerHudShowAll", 2},
                   {"server:AdaptiveCompositorKickoff", 2}};
  shell.Refresh();
  EXPECT_FALSE(shell.stereoGuide.guideInfoShown);
  EXPECT_FALSE(shell.layerHud.showAllLayers);
  EXPECT_TRUE(shell.service.adaptiveCompositorKickoff);
}

TEST_F(RefreshTest, LeavesTheRecordingFlagAndTheLayerRecordsAlone) {
  shell.service.recordingEnabled = true;
  shell.layerModifiers[4].visible = false;
  runtime.bools["server:RecordingEnabled"] = 0;
  shell.Refresh();
  EXPECT_TRUE(shell.service.recordingEnabled);
  EXPECT_FALSE(shell.layerModifiers[4].visible);
  // Refresh never reads the recording property, so the value set by hand survives.
  EXPECT_EQ(runtime.CountCalls("GetBool(server:RecordingEnabled, 0)"), 0u);
}

// One service reply (status and text), the mode it should produce, and the text it should print.
struct FsxCase {
  int32_t status;
  const char* reply;
  int32_t mode;
  const char* printed;
};

// Names each parameterised case after its status and reply in the test output.
void PrintTo(const FsxCase& c, std::ostream* os) { *os << c.status << " " << ::testing::PrintToString(std::string(c.reply)); }

class FrameSynthesisMode : public RefreshTest, public ::testing::WithParamInterface<FsxCase> {};

TEST_P(FrameSynthesisMode, MapsTheServiceAnswer) {
  const FsxCase& c = GetParam();
  // Starting from 7, a mode the table never produces, proves that Refresh overwrote it even in the
  // cases that expect 0.
  shell.service.frameSynthesisMode = 7;
  server.answers["fsx.Mode"] = {c.status, c.reply};
  shell.Refresh();
  EXPECT_EQ(shell.service.frameSynthesisMode, c.mode);
  EXPECT_EQ(output.Text(), c.printed);
}

// Only the exact, case-sensitive texts "off", "Sim45", "Clock45" and "auto" map to 0 to 3; any
// other text, such as "Auto" or "auto\n", gives 0. A non-zero status prints the failure and gives
// 0 even when the reply is "auto".
INSTANTIATE_TEST_SUITE_P(
    Answers, FrameSynthesisMode,
    ::testing::Values(FsxCase{0, "off", 0, ""}, FsxCase{0, "Sim45", 1, ""},
                      FsxCase{0, "Clock45", 2, ""}, FsxCase{0, "auto", 3, ""},
                      FsxCase{0, "Auto", 0, ""}, FsxCase{0, "auto\n", 0, ""},
                      FsxCase{0, "", 0, ""},
                      FsxCase{2, "auto", 0, "Server command failed with status: 2\n"}));

}  // namespace
