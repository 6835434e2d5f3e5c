// One command per property type (int, bool, float, float array, string), run by the knobshell
// program against vlm-service: the value the service holds afterwards, read back through the loader
// by another process. Every command of every group, with its refusals, is in the unit table of
// tests/knobshell/command_groups_test.cpp.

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
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

const CommandCase kCases[] = {
    {"Int", "perfhud set-mode 6\n", {{"int:server:PerfHudModeAll", "6"}}},
    {"Bool", "stereohud show-guide false\n", {{"bool:DebugHudStereoGuideInfoEnable", "0"}}},
    {"Float", "service set-pixels-per-display-pixel-override 1.5\n",
     {{"float:server:PixelsPerDisplayPixelOverride", "1.5"}}},
    {"FloatArray", "stereohud set-orientation 90 0 -45\n",
     {{"floats3:DebugHudStereoGuideYawPitchRoll3f", "1.5707964 0 -0.78539819"}}},
    {"String", "service set-recording-file /var/tmp/session-1.rec\n",
     {{"string:server:RecordingFileName", "/var/tmp/session-1.rec"}}},
};

class PropertyCommandTest : public ServiceTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(PropertyCommandTest, TheServiceHoldsTheValueTheCommandSets) {
  StartService();
  const CommandCase& c = GetParam();
  std::vector<std::string> requests;
  for (const Held& held : c.held) requests.push_back(held.request);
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
    // The command must find another value there, or the case proves nothing.
    const bool differed = numeric ? Floats(before.at(name)) != Floats(held.value) : before.at(name) != held.value;
    EXPECT_TRUE(differed) << name << " held " << held.value << " before the commands ran";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryType, PropertyCommandTest, ::testing::ValuesIn(kCases),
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
