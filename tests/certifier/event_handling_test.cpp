// The event handlers: synthetic records in, record fields and output lines out.

#include <gtest/gtest.h>

#include <climits>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "certifier/console/output.h"
#include "certifier/validator/validator.h"
#include "libvlm/include/VLM_CAPI.h"
#include "platform/net/tcp_listener.h"
#include "telemetry/event_payloads.h"
#include "telemetry/event_records.h"
#include "telemetry/event_stream_client.h"
#include "telemetry/packet_writer.h"
#include "telemetry/telemetry_event.h"
#include "tests/certifier/hub_limits.h"
#include "tests/certifier/hub_test_server.h"
#include "tests/libvlm/loader_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"

namespace {

using namespace VLM::Telemetry;
using CertifierTest::HubTestServer;
using TrcValidator::Validator;

// kApp is the process the test hub reports in front; kOther is any other process.
constexpr uint64_t kApp = 4100;
constexpr uint64_t kOther = 4200;

// Well-formed records come from the stream's own writers; the malformed ones a hostile runtime may
// send are written raw, at the offsets the views declare.
TelemetryEvent Record(EventType type, double time = 1.0, uint64_t pid = kApp) {
  return Records::ProcessEvent(type, pid, time);
}

// `text` copied into the payload at `offset` with no terminator added: it may fill its field.
TelemetryEvent Text(EventType type, size_t offset, const std::string& text, uint64_t pid = kApp) {
  // Text is copied only up to the end of the payload, so a text longer than the room left is cut.
  TelemetryEvent event = Record(type, 1.0, pid);
  std::memcpy(event.payload + offset, text.data(), std::min(text.size(), TelemetryEvent::kPayloadSize - offset));
  return event;
}

TelemetryEvent RuntimeError(int32_t code, const std::string& message, bool skip = false, uint64_t pid = kApp) {
  return Records::RuntimeError(pid, code, skip, message, 1.0);
}

TelemetryEvent RenderDesc(int32_t eye, float x, float y = 0, float z = 0, uint64_t pid = kApp) {
  return Records::RenderDescriptionQueried(pid, eye, x, y, z, 1.0);
}

TelemetryEvent Pose(float value) { return Records::LayerRenderPose(kApp, value, 1.0); }

// A layer count as sent, which may claim more layers than `flags` (and the record) hold.
TelemetryEvent Layers(int32_t count, std::vector<uint8_t> flags) {
  // Each layer takes two bytes, with its flag in the second one: layer i's flag goes to kLayersAt
  // + 2 * i + 1. For example, i = 1 writes at kLayersAt + 3.
  TelemetryEvent event = Record(EventType::SubmittedLayers);
  WritePayload(event, SubmittedLayersEvent::kLayerCountAt, count);
  for (size_t i = 0; i < flags.size(); ++i) WritePayload(event, SubmittedLayersEvent::kLayersAt + 2 * i + 1, flags[i]);
  return event;
}

TelemetryEvent ConnectInfo(int32_t product, int32_t major, int32_t minor, uint64_t pid = kApp) {
  return Records::ClientConnectInfo(pid, 0, false, product, major, minor, 1.0);
}

TelemetryEvent Status(bool visible) {
  // hmdPresent is always set; only the visible bit changes with the argument.
  constexpr int64_t kVisible = 1, kHmdPresent = 2;
  return Records::SessionStatusReturned(kApp, (visible ? kVisible : 0) | kHmdPresent, 1.0);
}

// Display status records are built without a process id.
TelemetryEvent Display(int32_t status) { return Records::DisplayConnectionStatus(status, 0.0); }

class EventHandlingTest : public ::testing::Test {
 protected:
  // The hub is started and told which process is in front before the runtime is initialised and
  // the validator is built.
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    server_.SetTopPid(kApp);
    ASSERT_EQ(vlm_Initialize(nullptr), 0);
    validator_ = std::make_unique<Validator>(CertifierTesting::WithHubLimits(2000, 20));
  }
  // The validator goes before the runtime is shut down. verbose is a global, so it is reset here
  // so that it does not leak into the next test.
  void TearDown() override {
    validator_.reset();
    vlm_Shutdown();
    TrcValidator::verbose = false;
  }

  // The pointers point into `events`, which lives until the call returns.
  void Feed(std::vector<TelemetryEvent> events) {
    std::vector<const TelemetryEvent*> pointers;
    for (const TelemetryEvent& e : events) pointers.push_back(&e);
    validator_->OnEvents(pointers.data(), static_cast<int32_t>(pointers.size()));
  }
  // Feeds and returns what went to standard output.
  std::string FeedOut(std::vector<TelemetryEvent> events) {
    testing::internal::CaptureStdout();
    Feed(std::move(events));
    return testing::internal::GetCapturedStdout();
  }
  void AcceptSession(double time = 10.0) { Feed({Record(EventType::SessionCreated, time)}); }

  TestSupport::ScopedEnv runtime_{"LIBVLM_DLL_DIR", LoaderTest::FixtureRuntimeFolder("full")};
  HubTestServer server_;
  std::unique_ptr<Validator> validator_;
};

TEST_F(EventHandlingTest, SessionOfTheFrontApplicationIsAccepted) {
  TrcValidator::verbose = true;
  // Verbose output may print earlier lines, so only the ending is checked.
  const std::string out = FeedOut({Record(EventType::SessionCreated, 10.0)});
  EXPECT_TRUE(out.ends_with("\nINFO: Session Created\n")) << out;
  EXPECT_EQ(validator_->facts.sessionPid.load(), kApp);
  EXPECT_EQ(validator_->facts.sessionCreatedTime.load(), 10.0);
}

TEST_F(EventHandlingTest, SessionOfAProcessNotInFrontIsIgnored) {
  // Neither the session nor the frame of a process that is not in front is taken.
  Feed({Record(EventType::SessionCreated, 10.0, kOther), Record(EventType::FrameSubmitted, 11.0, kOther)});
  EXPECT_EQ(validator_->facts.sessionPid.load(), 0u);
  EXPECT_EQ(validator_->facts.framesSubmitted.load(), 0);
}

TEST_F(EventHandlingTest, SecondSessionWhileOneIsWatchedIsIgnored) {
  AcceptSession();
  // kOther is now in front, yet its session is still refused. Only one request reached the hub:
  // the one for the first session.
  server_.SetTopPid(kOther);
  Feed({Record(EventType::SessionCreated, 12.0, kOther)});
  EXPECT_EQ(validator_->facts.sessionPid.load(), kApp);
  EXPECT_EQ(server_.Requests().size(), 1u) << "the framework is not even asked";
}

TEST_F(EventHandlingTest, RecreatedSessionKeepsTheFirstTimes) {
  // The first frame comes 2.5 s after the session (12.5 − 10.0). After the session is destroyed
  // and created again at 14.0, the created time and the delay keep their first values, while
  // frames keep counting: 2.
  AcceptSession(10.0);
  Feed({Record(EventType::FrameSubmitted, 12.5)});
  EXPECT_EQ(validator_->facts.firstFrameDelay.load(), 2.5);
  Feed({Record(EventType::SessionDestroyed, 13.0), Record(EventType::SessionCreated, 14.0),
        Record(EventType::FrameSubmitted, 20.0)});
  EXPECT_EQ(validator_->facts.sessionPid.load(), kApp);
  EXPECT_EQ(validator_->facts.sessionCreatedTime.load(), 10.0);
  EXPECT_EQ(validator_->facts.firstFrameDelay.load(), 2.5);
  EXPECT_EQ(validator_->facts.framesSubmitted.load(), 2);
}

TEST_F(EventHandlingTest, SessionDestroyedOfAnotherProcessChangesNothing) {
  AcceptSession();
  TrcValidator::verbose = true;
  // A destroy from another process prints nothing, even with verbose set; only the watched
  // process's destroy clears sessionPid.
  EXPECT_EQ(FeedOut({Record(EventType::SessionDestroyed, 11.0, kOther)}), "");
  EXPECT_EQ(FeedOut({Record(EventType::SessionDestroyed, 11.0)}), "INFO: Session Destroyed\n");
  EXPECT_EQ(validator_->facts.sessionPid.load(), 0u);
}

// The refusal ends the process, so the whole set-up happens in the dying child.
TEST(EventHandlingDeathTest, RefusedFrequentEventRequestEndsTheRun) {
  // The threadsafe style re-runs the test binary for the child, and the fixture runtime refuses
  // the frequent-event property there. Accepting the session then asks for that property, and the
  // process must exit with 1 and the message.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("FIXTURE_REFUSE_PROPERTY", "FrequentTelEventPid", 1);
        setenv("LIBVLM_DLL_DIR", LoaderTest::FixtureRuntimeFolder("full").c_str(), 1);
        HubTestServer server;
        server.Start();
        server.SetTopPid(kApp);
        vlm_Initialize(nullptr);
        Validator validator(CertifierTesting::WithHubLimits(2000, 20));
        const TelemetryEvent created = Record(EventType::SessionCreated, 10.0);
        const TelemetryEvent* events[] = {&created};
        validator.OnEvents(events, 1);
      },
      ::testing::ExitedWithCode(1), "INTERNAL ERROR: Failed to request for frequent events.");
}

TEST_F(EventHandlingTest, RuntimeErrorsAreCountedFromAnyProcessAndPrintedWhenAsked) {
  // The other process's error is counted, even though nothing prints yet. Then reportErrors prints
  // -1006. -1007 carries the skip flag, so it is neither printed nor counted: the total is 2.
  EXPECT_EQ(FeedOut({RuntimeError(-1005, "first", false, kOther)}), "");
  validator_->facts.reportErrors = true;
  EXPECT_EQ(FeedOut({RuntimeError(-1006, "second"), RuntimeError(-1007, "skipped", true)}),
            "ERROR: Error Code -1006\nsecond\n");
  EXPECT_EQ(validator_->facts.errorCount.load(), 2);
}

// The runtime's text goes to the operator's terminal: its control bytes and invalid UTF-8 are
// escaped, the line around it is unchanged.
TEST_F(EventHandlingTest, RuntimeErrorTextReachesTheConsoleEscaped) {
  // Example: ESC becomes \x1B, BEL becomes \x07, the newline becomes \x0A, and a lone 0xFF becomes
  // \xFF. A complete two-byte UTF-8 character is kept as it is.
  validator_->facts.reportErrors = true;
  EXPECT_EQ(FeedOut({RuntimeError(-1006, "bad\x1b]0;title\x07\nERROR: forged\xff caf\xc3\xa9")}),
            "ERROR: Error Code -1006\nbad\\x1B]0;title\\x07\\x0AERROR: forged\\xFF caf\xc3\xa9\n");
}

TEST_F(EventHandlingTest, DisplayLostAndEventsLostCodes) {
  TrcValidator::verbose = true;
  // With the skip flag, this record is counted as a display loss and marks the display as
  // interrupted, but it is not an error.
  EXPECT_EQ(FeedOut({RuntimeError(-6000, "lost", true)}), "INFO: Display Lost\n");
  EXPECT_EQ(validator_->facts.displayLostCount.load(), 1);
  EXPECT_TRUE(validator_->facts.displayInterrupted.load());
  EXPECT_EQ(validator_->facts.errorCount.load(), 0) << "the skip byte keeps it out of the count";
  Feed({RuntimeError(-90011, "events lost")});
  EXPECT_TRUE(validator_->facts.eventsLost.load());
  EXPECT_EQ(validator_->facts.errorCount.load(), 1);
}

// Status 2 prints the unplugged line and sets the interruption. After another loss, status 4
// prints nothing, and status 3 prints the attached line and clears the interruption. The loss
// count stays 1.
TEST_F(EventHandlingTest, DisplayStatusSetsAndClearsTheInterruption) {
  EXPECT_EQ(FeedOut({Display(2)}), "INFO: HDMI cable unplugged recorded.\n");
  EXPECT_TRUE(validator_->facts.displayInterrupted.load());
  Feed({RuntimeError(-6000, "lost")});
  EXPECT_EQ(FeedOut({Display(4), Display(3)}), "INFO: HDMI cable attached and ready to use.\n");
  EXPECT_FALSE(validator_->facts.displayInterrupted.load());
  EXPECT_EQ(validator_->facts.displayLostCount.load(), 1);
}

TEST_F(EventHandlingTest, SdkVersionOfTheLaunchedProcessCountsBeforeTheSessionIsAccepted) {
  // Not the launched process (none was launched) and no session: ignored.
  Feed({ConnectInfo(1, 1, 13, kOther)});
  EXPECT_EQ(validator_->facts.sdkVersion.load(), -1);
  AcceptSession();
  validator_->facts.reportClientInfo = true;
  // The version is product·10000 + major·100 + minor: 1, 1, 8 gives 10000 + 100 + 8 = 10108.
  EXPECT_EQ(FeedOut({ConnectInfo(1, 1, 8)}), "INFO: SDK version requested 1.8\n");
  EXPECT_EQ(validator_->facts.sdkVersion.load(), 10108);
}

// The parts of the version come from the application: hostile ones must not overflow (UBSan) and
// must not read as "not received" (-1).
TEST_F(EventHandlingTest, HostileSdkVersionPartsAreClamped) {
  // Worked limit: 214748·10000 + 36·100 + 47 = 2147483647, exactly INT32_MAX. With minor 48 the
  // sum would be one more, and it is clamped to INT32_MAX. A negative product or minor gives 0,
  // never -1.
  AcceptSession();
  struct Parts {
    int32_t product, major, minor, expected;
  };
  for (const Parts& p : {Parts{INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, Parts{INT32_MIN, 0, 0, 0},
                         Parts{0, 0, -1, 0}, Parts{1, 1, 13, 10113}, Parts{214748, 36, 47, INT32_MAX},
                         Parts{214748, 36, 48, INT32_MAX}}) {
    Feed({ConnectInfo(p.product, p.major, p.minor)});
    EXPECT_EQ(validator_->facts.sdkVersion.load(), p.expected) << p.product << "." << p.major << "." << p.minor;
  }
}

TEST_F(EventHandlingTest, EngineIdentificationIsPrintedOnlyWhenAsked) {
  AcceptSession();
  using Engine = EngineIdentificationEvent;
  TelemetryEvent engine = Records::EngineIdentification(kApp, "Forge", "2.1", "ForgeVR", "", 1.0);
  // The plugin version field is filled to its end with no terminator. The printed text must stop
  // at the field's end, not run into the next field.
  std::memset(engine.payload + Engine::kEnginePluginVersionAt, 'x', Engine::kTextCapacity);  // no terminator
  EXPECT_EQ(FeedOut({engine}), "");
  validator_->facts.reportClientInfo = true;
  // The fields are printed in this order, not the order Records::EngineIdentification takes them
  // in. The empty fourth text does not appear.
  EXPECT_EQ(FeedOut({engine}),
            "INFO: Engine Identification -\n"
            "\tEngineName: Forge\n\tEnginePluginName: ForgeVR\n\tEnginePluginVersion: " +
                std::string(20, 'x') + "\n\tEngineVersion: 2.1\n\n");
}

TEST_F(EventHandlingTest, CommitsCountByTheLastVisibleFlag) {
  AcceptSession();
  // Each commit counts under the visible flag of the most recent status: two while visible, one
  // while not. The commit from kOther is ignored.
  Feed({Status(true), Record(EventType::SwapChainCommitted), Record(EventType::SwapChainCommitted),
        Status(false), Record(EventType::SwapChainCommitted), Record(EventType::SwapChainCommitted, 1.0, kOther)});
  EXPECT_EQ(validator_->facts.CommitsVisible(), 2);
  EXPECT_EQ(validator_->facts.CommitsNotVisible(), 1);
  EXPECT_TRUE(validator_->facts.sessionStatus.hmdPresent.load());
  validator_->facts.commits.Clear();
  EXPECT_EQ(validator_->facts.CommitsVisible() + validator_->facts.CommitsNotVisible(), 0);
}

TEST_F(EventHandlingTest, RecenterClearedOnlyBySessionEvents) {
  AcceptSession();
  validator_->facts.recenterPending = true;
  // The pending recenter is cleared only by the watched process's record.
  Feed({Record(EventType::RecenterFlagCleared, 1.0, kOther)});
  EXPECT_TRUE(validator_->facts.recenterPending.load());
  TrcValidator::verbose = true;
  EXPECT_EQ(FeedOut({Record(EventType::RecenterFlagCleared)}), "INFO: Got ClearShouldRecenterFlag request\n");
  EXPECT_FALSE(validator_->facts.recenterPending.load());
}

TEST_F(EventHandlingTest, EyeOffsetChangesAboveTheThresholdOnly) {
  AcceptSession();
  // After a reset the stored offsets are zero, so the first queries for each eye count as a
  // change.
  Feed({RenderDesc(0, -0.032f), RenderDesc(1, 0.032f)});
  EXPECT_TRUE(validator_->facts.iadChanges.EyeOffsetChanged()) << "the first query after a reset differs from zero";
  EXPECT_EQ(validator_->facts.renderDescCalls.Get(0), 1);
  EXPECT_EQ(validator_->facts.renderDescCalls.Get(1), 1);
  validator_->facts.iadChanges.Clear();
  // A change of 0.0000999 stays under the threshold; 0.00011 on another axis (z) exceeds it.
  Feed({RenderDesc(0, -0.032f + 0.0000999f)});
  EXPECT_FALSE(validator_->facts.iadChanges.EyeOffsetChanged());
  Feed({RenderDesc(0, -0.032f, 0.0f, 0.00011f)});
  EXPECT_TRUE(validator_->facts.iadChanges.EyeOffsetChanged());
}

TEST_F(EventHandlingTest, EyeIndexOutsideBothEyesIsIgnored) {
  AcceptSession();
  // Indexes 2, -1 and 1<<30 are all outside the two eyes: they are neither counted nor compared.
  Feed({RenderDesc(2, 1.0f), RenderDesc(-1, 1.0f), RenderDesc(1 << 30, 1.0f)});
  EXPECT_EQ(validator_->facts.renderDescCalls.Get(0) + validator_->facts.renderDescCalls.Get(1), 0);
  EXPECT_FALSE(validator_->facts.iadChanges.EyeOffsetChanged());
}

TEST_F(EventHandlingTest, RenderPoseCountsOnlyAfterAnEyeOffsetChange) {
  AcceptSession();
  // A pose change only counts once an eye offset has changed. A step of 0.00009 then counts as no
  // change, and 0.1 counts.
  Feed({Pose(0.5f)});
  EXPECT_FALSE(validator_->facts.iadChanges.RenderPoseChanged());
  Feed({RenderDesc(0, -0.035f), Pose(0.50009f)});
  EXPECT_FALSE(validator_->facts.iadChanges.RenderPoseChanged()) << "0.0001 or less is no change";
  Feed({Pose(0.6f)});
  EXPECT_TRUE(validator_->facts.iadChanges.RenderPoseChanged());
}

TEST_F(EventHandlingTest, OnlyTheFirstLayersEventIsExamined) {
  AcceptSession();
  // The second event's flag 0 would differ from the first event's flags, but only the first layers
  // event is examined.
  Feed({Layers(2, {4, 4}), Layers(1, {0})});
  EXPECT_TRUE(validator_->facts.firstLayersChecked.load());
  EXPECT_FALSE(validator_->facts.nonHeadLockedLayerSeen.load());
}

TEST_F(EventHandlingTest, LayerThatIsNotOnlyHeadLockedIsSeen) {
  AcceptSession();
  Feed({Layers(2, {4, 5})});
  EXPECT_TRUE(validator_->facts.nonHeadLockedLayerSeen.load());
}

TEST_F(EventHandlingTest, OverlongLayerCountIsReadOnlyAsFarAsTheRecordGoes) {
  AcceptSession();
  std::vector<uint8_t> flags(SubmittedLayersEvent::kMaxLayers, 4);
  // The claimed count far exceeds what the record holds. Reading stops at the last layer the
  // record has room for, and all of those are flag 4.
  Feed({Layers(1000000, flags)});
  EXPECT_TRUE(validator_->facts.firstLayersChecked.load());
  EXPECT_FALSE(validator_->facts.nonHeadLockedLayerSeen.load());
}

struct PropertyCase {
  const char* name;
  int32_t sdkVersion;
  std::vector<std::string> accessed;
  std::vector<std::string> prohibited;
  const char* out;
};

class PropertyAccessTest : public EventHandlingTest, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(PropertyAccessTest, ProhibitedNamesAreListedOnce) {
  const PropertyCase& c = GetParam();
  AcceptSession();
  // The test version is split back into parts with product 1: 10113 gives major 10113/100%100 = 1
  // and minor 13. -1 sends no connect info at all.
  if (c.sdkVersion != -1) Feed({ConnectInfo(1, c.sdkVersion / 100 % 100, c.sdkVersion % 100)});
  std::vector<TelemetryEvent> events;
  // Each property name is written 8 bytes into the payload.
  for (const std::string& name : c.accessed) events.push_back(Text(EventType::PropertyAccess, 8, name));
  EXPECT_EQ(FeedOut(events), c.out);
  EXPECT_EQ(validator_->facts.ProhibitedProperties(), c.prohibited);
}

const char* const kIpdUnknown =
    "Cannot determine if using the property IPD is allowed. Information about SDK version requested by the client "
    "was not received\n";

// The list keeps the first-seen order without duplicates, and names are compared case-sensitively.
// IPD is allowed below 10103 and prohibited from 10103 on. With no version known, IPD is listed
// and the uncertainty is printed.
INSTANTIATE_TEST_SUITE_P(
    Events, PropertyAccessTest,
    ::testing::Values(PropertyCase{"AllowedNeverListed", 10113, {"User", "EyeHeight", "DebugHudStereoGuideColor4f"}, {}, ""},
                      PropertyCase{"ProhibitedListedOnceInOrder", 10113, {"Secret", "Other", "Secret"}, {"Secret", "Other"}, ""},
                      PropertyCase{"CaseMatters", 10113, {"user"}, {"user"}, ""},
                      PropertyCase{"IpdAllowedBefore10103", 10102, {"IPD"}, {}, ""},
                      PropertyCase{"IpdProhibitedFrom10103", 10103, {"IPD"}, {"IPD"}, ""},
                      PropertyCase{"IpdWithUnknownVersion", -1, {"IPD"}, {"IPD"}, kIpdUnknown}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventHandlingTest, PropertyAccessOfAnotherProcessIsIgnored) {
  AcceptSession();
  Feed({Text(EventType::PropertyAccess, 8, "Secret", kOther)});
  EXPECT_TRUE(validator_->facts.ProhibitedProperties().empty());
}

TEST_F(EventHandlingTest, ZeroOrNegativeCountDoesNothing) {
  // A count of zero or below must not read the array at all, so null is acceptable here.
  validator_->OnEvents(nullptr, 0);
  validator_->OnEvents(nullptr, -3);
  EXPECT_EQ(validator_->facts.errorCount.load(), 0);
}

// Losses of the event stream: nobody dispatches here, so a ring that fills loses every record
// beyond what it holds, and exactly that many are reported, once. What is lost after the test's
// event thread stopped (during the application's quit nobody reads) is not the test's.
TEST_F(EventHandlingTest, EventsTheStreamLostWithinATestAreReportedOnceAtItsEnd) {
  // A listener on the service's port lets the client connect, and the accepted socket plays the
  // service. The baseline taken after connecting is the point from which losses count.
  Platform::TcpListener listener;
  ASSERT_EQ(listener.Listen(Platform::kIpv4Loopback, kServerPort), Platform::NetError::kNone);
  validator_->eventStream = std::make_unique<EventStreamClient>(kCertifierConsumerWait);
  ASSERT_TRUE(validator_->eventStream->Connect());
  Platform::TcpSocket service;
  ASSERT_EQ(listener.WaitAcceptable(5000), Platform::PollStatus::kReady);
  ASSERT_EQ(listener.Accept(service), Platform::NetError::kNone);
  validator_->NoteLostEventsBaseline();

  constexpr uint64_t kSent = 3000;
  std::vector<TelemetryEvent> records;
  // Times differ by a microsecond per record. 3000 records go out in packets of 64: 46 full ones
  // and a last one of 56.
  for (uint64_t i = 0; i < kSent; ++i) records.push_back(Record(EventType::VSync, 1.0 + 1e-6 * static_cast<double>(i)));
  std::vector<unsigned char> bytes;
  for (size_t at = 0; at < records.size(); at += 64) {
    AppendPacket(std::span(records).subspan(at, std::min<size_t>(64, records.size() - at)), bytes);
  }
  ASSERT_TRUE(service.SendAll(bytes.data(), bytes.size()));
  TestSupport::WaitUntil([&] { return validator_->eventStream->Counters().pushed >= kSent; });
  ASSERT_EQ(validator_->eventStream->Counters().pushed, kSent);
  // The end of the test's window: losses counted here are the test's. The 3000 records that follow
  // are lost outside it and must not be reported.
  validator_->CountLostEvents();  // the event thread has stopped

  // The quit: the ring is full and nobody reads, so all of these are lost too.
  ASSERT_TRUE(service.SendAll(bytes.data(), bytes.size()));
  TestSupport::WaitUntil([&] { return validator_->eventStream->Counters().pushed >= 2 * kSent; });
  ASSERT_EQ(validator_->eventStream->Counters().pushed, 2 * kSent);

  testing::internal::CaptureStdout();
  validator_->ReportLostEvents();
  // The ring keeps kRingCapacity − 1 records, so the window's loss is 3000 minus that. The loss
  // after CountLostEvents adds nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "WARNING: " + std::to_string(kSent - (kRingCapacity - 1)) + " events were lost\n");
  testing::internal::CaptureStdout();
  validator_->ReportLostEvents();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "reported once";
}

}  // namespace
