/*
 * Runs FramePolicy, which turns one frame's input into a FramePlan, through a scripted session and
 * compares the plans with and without each fault. ScenarioFrame builds the input for a frame
 * index. RunScenario parses a fault list, feeds one policy object every frame in order and stops
 * after the first plan that ends the program. Differences and TraceDifferences fold the fields
 * that disagree into a bitmask. The parameterised test requires each fault to change only the
 * fields in its mask, and a final group pins exact timing edges; these also show the policy keeps
 * state between Plan calls, such as when the property was last read.
 */
#include "sim/app/frame_policy.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libvlm/include/VLM_CAPI.h"

namespace {

using namespace SampleApp;

// A session as the runtime might present it, one status per frame at 90 Hz:
//   0-9 not yet visible, 10-449 visible (recenter asked at 300), 450-549 display lost,
//   550-819 visible again (quit asked from 800 on).
constexpr int64_t kRecenterFrame = 300;
constexpr int64_t kDisplayLostFrom = 450;
constexpr int64_t kDisplayBackFrom = 550;
constexpr int64_t kQuitFrom = 800;
constexpr int64_t kScenarioFrames = 820;

// Integer division truncates: at 90 frames a second, frame 1 is 11 ms, frame 90 is 1000 ms and
// frame 270 is 3000 ms.
int64_t MsOf(int64_t frame) { return frame * 1000 / kFramesPerSecond; }

FrameInput ScenarioFrame(int64_t frame) {
  FrameInput input;
  input.frameIndex = frame;
  input.msSinceSession = MsOf(frame);
  input.status.hmdPresent = true;
  // Mounted and visible from frame 10. Visibility drops during the display-lost span, and
  // displayLost is set only there, so the scenario never reports both at once.
  input.status.hmdMounted = frame >= 10;
  input.status.visible = frame >= 10 && (frame < kDisplayLostFrom || frame >= kDisplayBackFrom);
  input.status.displayLost = frame >= kDisplayLostFrom && frame < kDisplayBackFrom;
  // The recenter request lasts a single frame, while the quit request stays on from frame 800 to
  // the end.
  input.status.shouldRecenter = frame == kRecenterFrame;
  input.status.shouldQuit = frame >= kQuitFrom;
  return input;
}

// The plans of the scenario, up to and including the first that ends the program.
std::vector<FramePlan> RunScenario(const std::string& faultList) {
  FaultSet faults;
  std::string error;
  // EXPECT rather than ASSERT, since ASSERT cannot return from a function with a value; a refused
  // list still runs with whatever the set holds.
  EXPECT_TRUE(ParseFaults(faultList, faults, error)) << error;
  FramePolicy policy(faults);
  std::vector<FramePlan> plans;
  for (int64_t frame = 0; frame < kScenarioFrames; ++frame) {
    plans.push_back(policy.Plan(ScenarioFrame(frame)));
    // Stopping at the first ending plan makes the result's length one more than the frame at which
    // the program ended.
    if (plans.back().end != FrameEnd::None) break;
  }
  return plans;
}

// The fields of a plan, as bits.
constexpr uint32_t kEnd = 1u << 0;
constexpr uint32_t kRecenter = 1u << 1;
constexpr uint32_t kQueryLeft = 1u << 2;
constexpr uint32_t kQueryRight = 1u << 3;
constexpr uint32_t kCommit = 1u << 4;
constexpr uint32_t kSubmit = 1u << 5;
constexpr uint32_t kLayerFlags = 1u << 6;
constexpr uint32_t kFollow = 1u << 7;
constexpr uint32_t kReadProperty = 1u << 8;
constexpr uint32_t kProvokeErrors = 1u << 9;

uint32_t Differences(const FramePlan& a, const FramePlan& b) {
  // Once either plan ends, only the kind of ending is compared; the other fields of an ending plan
  // do not count.
  if (a.end != FrameEnd::None || b.end != FrameEnd::None) return a.end == b.end ? 0 : kEnd;
  uint32_t fields = 0;
  if (a.clearRecenter != b.clearRecenter) fields |= kRecenter;
  if (a.queryEye[0] != b.queryEye[0]) fields |= kQueryLeft;
  if (a.queryEye[1] != b.queryEye[1]) fields |= kQueryRight;
  if (a.commit != b.commit) fields |= kCommit;
  if (a.submit != b.submit) fields |= kSubmit;
  if (a.layerFlags != b.layerFlags) fields |= kLayerFlags;
  if (a.followEyeOffsets != b.followEyeOffsets) fields |= kFollow;
  if (a.readProperty != b.readProperty) fields |= kReadProperty;
  if (a.provokeErrors != b.provokeErrors) fields |= kProvokeErrors;
  return fields;
}

uint32_t TraceDifferences(const std::vector<FramePlan>& a, const std::vector<FramePlan>& b) {
  // Different lengths mean the runs ended at different frames, which is marked as kEnd; fields are
  // compared over the frames both runs have.
  uint32_t fields = a.size() == b.size() ? 0 : kEnd;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) fields |= Differences(a[i], b[i]);
  return fields;
}

// The indexes returned are frame numbers, since RunScenario starts at frame 0.
std::vector<int64_t> FramesWhere(const std::vector<FramePlan>& plans,
                                 const std::function<bool(const FramePlan&)>& pick) {
  std::vector<int64_t> frames;
  for (std::size_t i = 0; i < plans.size(); ++i) {
    if (pick(plans[i])) frames.push_back(static_cast<int64_t>(i));
  }
  return frames;
}

bool Submits(const FramePlan& plan) { return plan.submit; }
bool Commits(const FramePlan& plan) { return plan.commit; }
// Counts only frames that are submitted with exactly the head-locked flag.
bool HeadLocked(const FramePlan& plan) { return plan.submit && plan.layerFlags == vlmLayerFlag_HeadLocked; }

TEST(FramePolicyTest, AWellBehavedSessionDoesEverythingInItsFrame) {
  const std::vector<FramePlan> plans = RunScenario("");
  // Without faults, the run ends at the first quit frame, 800, so it has 801 plans.
  ASSERT_EQ(plans.size(), static_cast<std::size_t>(kQuitFrom + 1));
  EXPECT_EQ(plans.back().end, FrameEnd::QuitRequested);
  for (int64_t frame = 0; frame < kQuitFrom; ++frame) {
    const FramePlan& plan = plans[frame];
    const FrameInput input = ScenarioFrame(frame);
    // A frame shows when the status is visible and the display is not lost, and both commit and
    // submit must follow that.
    const bool shows = input.status.visible && !input.status.displayLost;
    SCOPED_TRACE("frame " + std::to_string(frame));
    EXPECT_EQ(plan.end, FrameEnd::None);
    EXPECT_TRUE(plan.queryEye[vlmEye_Left]);
    EXPECT_TRUE(plan.queryEye[vlmEye_Right]);
    EXPECT_EQ(plan.commit, shows);
    EXPECT_EQ(plan.submit, shows);
    EXPECT_EQ(plan.layerFlags & vlmLayerFlag_HeadLocked, 0u);
    EXPECT_TRUE(plan.followEyeOffsets);
    EXPECT_EQ(plan.clearRecenter, frame == kRecenterFrame);
    EXPECT_FALSE(plan.readProperty);
    EXPECT_FALSE(plan.provokeErrors);
  }
}

TEST(FramePolicyTest, FramesStopWhileTheDisplayIsLostAndComeBackAfterIt) {
  const std::vector<FramePlan> plans = RunScenario("");
  EXPECT_TRUE(plans[kDisplayLostFrom - 1].submit);
  // Commits and submits must fall on the very same frames.
  EXPECT_TRUE(FramesWhere(plans, Submits) == FramesWhere(plans, Commits));
  for (int64_t frame = kDisplayLostFrom; frame < kDisplayBackFrom; ++frame) EXPECT_FALSE(plans[frame].submit) << frame;
  EXPECT_TRUE(plans[kDisplayBackFrom].submit);
  EXPECT_TRUE(plans[kDisplayBackFrom].commit);
}

// displayLost alone, with visible still set, must stop both commit and submit.
TEST(FramePolicyTest, ADisplayLostWhileStillVisibleStillStopsFrames) {
  FramePolicy policy{FaultSet()};
  FrameInput input = ScenarioFrame(20);
  input.status.displayLost = true;
  const FramePlan plan = policy.Plan(input);
  EXPECT_FALSE(plan.submit);
  EXPECT_FALSE(plan.commit);
}

struct FaultCase {
  const char* faults;
  uint32_t changes;  // the plan fields the fault may change; it must change at least one
  // check is optional and receives both runs, for what the mask alone cannot say.
  std::function<void(const std::vector<FramePlan>& base, const std::vector<FramePlan>& faulty)> check;
};

// Lets gtest print a case as its fault list.
std::ostream& operator<<(std::ostream& out, const FaultCase& c) { return out << '"' << c.faults << '"'; }

class FaultChangesItsOwnBehaviourTest : public testing::TestWithParam<FaultCase> {};

TEST_P(FaultChangesItsOwnBehaviourTest, AndNothingElse) {
  const std::vector<FramePlan> base = RunScenario("");
  const std::vector<FramePlan> faulty = RunScenario(GetParam().faults);
  const uint32_t changed = TraceDifferences(base, faulty);
  EXPECT_EQ(changed & ~GetParam().changes, 0u) << "fields changed beyond the fault's own: " << changed;
  // Cases with an empty mask only require that nothing changed.
  if (GetParam().changes != 0) {
    EXPECT_NE(changed, 0u) << "the fault changed nothing";
  }
  if (GetParam().check) GetParam().check(base, faulty);
}

const std::vector<FaultCase> kFaultCases{
    // Faults that act outside the frame loop leave every frame as it was.
    FaultCase{"old-sdk", 0, nullptr},
    FaultCase{"local-runtime-copy", 0, nullptr},
    FaultCase{"ignore-sigterm", 0, nullptr},
    FaultCase{"second-session-process", 0, nullptr},
    FaultCase{"leave-child", 0, nullptr},  // a process of its own; no frame changes
    // The hostile property is read as read-property reads its own: once a second.
    FaultCase{"hostile-strings", kReadProperty,
              [](const auto&, const auto& faulty) {
                // The base run lasts until 8888 ms, so reads at 0, 1000 and so on up to 8000 give
                // nine.
                EXPECT_EQ(FramesWhere(faulty, [](const FramePlan& p) { return p.readProperty; }).size(), 9u);
              }},
    FaultCase{"no-frames", kSubmit,
              [](const auto&, const auto& faulty) { EXPECT_TRUE(FramesWhere(faulty, Submits).empty()); }},
    FaultCase{"late-first-frame=1000", kSubmit,
              [](const auto& base, const auto& faulty) {
                const std::vector<int64_t> submits = FramesWhere(faulty, Submits);
                ASSERT_FALSE(submits.empty());
                EXPECT_EQ(submits.front(), 90);  // the first visible frame 1000 ms after the session began
                // From frame 90 on, submission must match the base run.
                for (std::size_t frame = 90; frame < base.size(); ++frame) {
                  EXPECT_EQ(faulty[frame].submit, base[frame].submit) << frame;
                }
              }},
    FaultCase{"head-locked-first-frame=0", kLayerFlags,
              [](const auto&, const auto& faulty) {
                // With a delay of 0, only the first submitted frame is head-locked.
                EXPECT_EQ(FramesWhere(faulty, HeadLocked), std::vector<int64_t>{FramesWhere(faulty, Submits).front()});
              }},
    FaultCase{"head-locked-first-frame", kLayerFlags,
              [](const auto&, const auto& faulty) {
                // A head-locked loading screen for the first 3000 ms: the visible frames 10 to 269.
                std::vector<int64_t> loading;
                // The bare switch keeps the loading screen up to 3000 ms. MsOf(269) is 2988 and
                // MsOf(270) is 3000, so the screen covers frames 10 to 269.
                for (int64_t frame = 10; MsOf(frame) < 3000; ++frame) loading.push_back(frame);
                EXPECT_EQ(FramesWhere(faulty, HeadLocked), loading);
                for (int64_t frame = 270; frame < kDisplayLostFrom; ++frame) {
                  EXPECT_EQ(faulty[frame].layerFlags, 0u) << frame;
                }
              }},
    FaultCase{"commit-when-not-visible", kCommit,
              [](const auto&, const auto& faulty) {
                // Frames 0 to 9 are not yet visible but are committed under this fault, while a
                // lost display still stops commits.
                for (int64_t frame = 0; frame < 10; ++frame) EXPECT_TRUE(faulty[frame].commit) << frame;
                for (int64_t frame = kDisplayLostFrom; frame < kDisplayBackFrom; ++frame) {
                  EXPECT_FALSE(faulty[frame].commit) << frame;
                }
              }},
    FaultCase{"no-commits", kCommit,
              [](const auto&, const auto& faulty) { EXPECT_TRUE(FramesWhere(faulty, Commits).empty()); }},
    FaultCase{"ignore-recenter", kRecenter,
              [](const auto&, const auto& faulty) {
                EXPECT_TRUE(FramesWhere(faulty, [](const FramePlan& p) { return p.clearRecenter; }).empty());
              }},
    FaultCase{"ignore-quit", kEnd,
              [](const auto&, const auto& faulty) {
                // The quit request is ignored, so all 820 frames are planned and the last one
                // still submits.
                EXPECT_EQ(faulty.size(), static_cast<std::size_t>(kScenarioFrames));
                EXPECT_TRUE(faulty.back().submit);
              }},
    FaultCase{"rare-render-desc", kQueryLeft | kQueryRight,
              [](const auto&, const auto& faulty) {
                // The final plan, which ends the run, is skipped; queries fall on frames 0, 90,
                // 180 and so on.
                for (std::size_t frame = 0; frame + 1 < faulty.size(); ++frame) {
                  const bool expected = frame % kFramesPerSecond == 0;
                  EXPECT_EQ(faulty[frame].queryEye[0], expected) << frame;
                  EXPECT_EQ(faulty[frame].queryEye[1], expected) << frame;
                }
              }},
    FaultCase{"one-eye", kQueryRight,
              [](const auto&, const auto& faulty) {
                EXPECT_TRUE(FramesWhere(faulty, [](const FramePlan& p) { return p.queryEye[1]; }).empty());
              }},
    FaultCase{"static-render-pose", kFollow,
              [](const auto&, const auto& faulty) {
                EXPECT_TRUE(FramesWhere(faulty, [](const FramePlan& p) {
                              return p.end == FrameEnd::None && p.followEyeOffsets;
                            }).empty());
              }},
    FaultCase{"read-property=IPD", kReadProperty,
              [](const auto&, const auto& faulty) {
                const std::vector<int64_t> reads =
                    FramesWhere(faulty, [](const FramePlan& p) { return p.readProperty; });
                ASSERT_EQ(reads.size(), 9u);  // the scenario lasts about 8.9 s
                // The first read falls on frame 0.
                EXPECT_EQ(reads.front(), 0);
                for (std::size_t i = 1; i < reads.size(); ++i) {
                  EXPECT_GE(MsOf(reads[i]) - MsOf(reads[i - 1]), 1000);
                  // Each gap must be at least 1000 ms and under 1000 + 11 + 1 = 1012 ms, so a read
                  // comes at most one frame late.
                  EXPECT_LT(MsOf(reads[i]) - MsOf(reads[i - 1]), 1000 + 1000 / kFramesPerSecond + 1);
                }
              }},
    FaultCase{"runtime-errors", kProvokeErrors,
              [](const auto&, const auto& faulty) {
                // Errors are provoked once a second, which gives nine times over the run's 8888
                // ms.
                EXPECT_EQ(FramesWhere(faulty, [](const FramePlan& p) { return p.provokeErrors; }).size(), 9u);
              }},
    FaultCase{"crash-after=3000", kEnd,
              [](const auto&, const auto& faulty) {
                EXPECT_EQ(faulty.size(), 271u);  // frame 270 is the first at 3000 ms
                EXPECT_EQ(faulty.back().end, FrameEnd::Crash);
              }},
    FaultCase{"exit-after=3000", kEnd,
              [](const auto&, const auto& faulty) {
                // Ends at the same frame as crash-after with the same delay, but with a different
                // kind of ending.
                EXPECT_EQ(faulty.size(), 271u);
                EXPECT_EQ(faulty.back().end, FrameEnd::ExitUnasked);
              }},
    FaultCase{"submit-while-display-lost", kSubmit,
              [](const auto&, const auto& faulty) {
                // While the display is lost, frames are submitted without being committed.
                for (int64_t frame = kDisplayLostFrom; frame < kDisplayBackFrom; ++frame) {
                  EXPECT_TRUE(faulty[frame].submit) << frame;
                  EXPECT_FALSE(faulty[frame].commit) << frame;
                }
              }},
    FaultCase{"quit-on-display-lost", kEnd,
              [](const auto&, const auto& faulty) {
                // The run ends at the first display-lost frame, 450, so it has 451 plans.
                EXPECT_EQ(faulty.size(), static_cast<std::size_t>(kDisplayLostFrom + 1));
                EXPECT_EQ(faulty.back().end, FrameEnd::QuitOnDisplayLost);
              }},
    FaultCase{"no-frames-after-display-lost", kSubmit, [](const auto& base, const auto& faulty) {
                // Before the display returns, submission must match the base run; after it, frames
                // are committed but never submitted.
                for (int64_t frame = 0; frame < kDisplayBackFrom; ++frame) {
                  EXPECT_EQ(faulty[frame].submit, base[frame].submit) << frame;
                }
                for (int64_t frame = kDisplayBackFrom; frame < kQuitFrom; ++frame) {
                  EXPECT_FALSE(faulty[frame].submit) << frame;
                  EXPECT_TRUE(faulty[frame].commit) << frame;
                }
              }}};

INSTANTIATE_TEST_SUITE_P(Faults, FaultChangesItsOwnBehaviourTest, testing::ValuesIn(kFaultCases));

TEST(FramePolicyTest, EveryFaultOfTheTableHasACaseAbove) {
  for (const FaultInfo& info : FaultTable()) {
    bool covered = false;
    for (const FaultCase& c : kFaultCases) {
      const std::string faults = c.faults;
      // A case covers a table entry when its list is the name itself or starts with the name
      // followed by '='.
      covered |= faults == info.name || faults.rfind(std::string(info.name) + "=", 0) == 0;
    }
    EXPECT_TRUE(covered) << info.name;
  }
}

// The delay is inclusive: at 499 ms nothing is submitted, and at 500 ms the frame is submitted.
TEST(FramePolicyTest, TheLateFirstFrameWaitsUntilItsTimeExactly) {
  FaultSet faults;
  faults.EnableMilliseconds(Fault::LateFirstFrame, 500);
  FramePolicy policy(faults);
  FrameInput input = ScenarioFrame(20);
  input.msSinceSession = 499;
  EXPECT_FALSE(policy.Plan(input).submit);
  input.msSinceSession = 500;
  EXPECT_TRUE(policy.Plan(input).submit);
}

// Switched on without milliseconds and combined with a late first frame, the head-locked flag goes
// on the first frame actually submitted after the 500 ms. Earlier visible frames do not get it.
TEST(FramePolicyTest, ALateFirstFrameIsTheOneThatIsHeadLocked) {
  FaultSet faults;
  faults.EnableMilliseconds(Fault::LateFirstFrame, 500);
  faults.Enable(Fault::HeadLockedFirstFrame);
  FramePolicy policy(faults);
  std::vector<uint32_t> submittedFlags;
  for (int64_t frame = 10; frame < 100; ++frame) {
    const FramePlan plan = policy.Plan(ScenarioFrame(frame));
    if (plan.submit) submittedFlags.push_back(plan.layerFlags);
  }
  ASSERT_GE(submittedFlags.size(), 2u);
  EXPECT_EQ(submittedFlags[0], static_cast<uint32_t>(vlmLayerFlag_HeadLocked));
  EXPECT_EQ(submittedFlags[1], 0u);
}

// With a crash due at 0 ms and a quit requested in the same frame, the plan ends with the crash.
TEST(FramePolicyTest, ACrashComesBeforeAQuitRequestOfTheSameFrame) {
  FaultSet faults;
  faults.EnableMilliseconds(Fault::CrashAfter, 0);
  FramePolicy policy(faults);
  FrameInput input = ScenarioFrame(kQuitFrom);
  EXPECT_EQ(policy.Plan(input).end, FrameEnd::Crash);
}

// After five seconds with no frame, only one read is made, and the next waits a full second from
// it. At 5011 ms it is too soon; at 6000 ms the property is read again.
TEST(FramePolicyTest, AStalledLoopReadsThePropertyOnceNotInABurst) {
  FaultSet faults;
  faults.EnablePropertyRead("IPD");
  FramePolicy policy(faults);
  FrameInput input = ScenarioFrame(20);
  input.msSinceSession = 0;
  EXPECT_TRUE(policy.Plan(input).readProperty);
  input.msSinceSession = 5000;  // five seconds without a frame
  EXPECT_TRUE(policy.Plan(input).readProperty);
  input.msSinceSession = 5011;
  EXPECT_FALSE(policy.Plan(input).readProperty);
  input.msSinceSession = 6000;
  EXPECT_TRUE(policy.Plan(input).readProperty);
}

}  // namespace
