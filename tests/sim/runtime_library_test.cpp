// The runtime client library against a running vlm-service: this test program is an application
// built on the loader (as the sample application is); a second program (test_client) plays the
// other processes.

#include <gtest/gtest.h>

#include <cmath>
#include <future>

#include "libvlm/src/vlm_capishim.h"
#include "libvlm/src/vlm_export_table.h"
#include "platform/dynamic_library.h"
#include "platform/ipc/peer_watch.h"
#include "telemetry/event_payloads.h"
#include "tests/sim/test_client_run.h"
#include "tests/support/debug_client.h"
#include "tests/support/sim_runtime_test.h"

namespace {

using namespace SimTest;
using namespace TestSupport;
using namespace VLM::Telemetry;
using namespace std::chrono_literals;

// Each test starts its own service. This process is the application through the loader, `pid` is
// its process id, and CreateSession fills `session`, `luid` and `chain`.
class RuntimeLibraryTest : public SimRuntimeTest {
 protected:
  // Starts the service, initialises the runtime through the loader, switches event output on and
  // connects the recorder.
  void StartAndInitialize(const std::vector<std::string>& switches = {"--no-compositor-events"}) {
    // After this, `recorder` is connected and real-time event output is on, which every event
    // check below relies on.
    ASSERT_NO_FATAL_FAILURE(StartRuntime(switches, Events::Recorded));
  }
  void MakeFrequent(uint64_t process) {
    // Only the process named in FrequentTelEventPid has its per-frame events published. The pid is
    // narrowed to int to fit vlm_SetInt.
    ASSERT_TRUE(vlm_SetInt(nullptr, "FrequentTelEventPid", static_cast<int>(process)));
  }
  void CreateSession() {
    // Create also fills `luid`, which the LUID checks read afterwards.
    ASSERT_EQ(vlm_Create(&session, &luid), 0) << LastErrorText();
    vlmTextureSwapChainDesc desc{};
    desc.Width = desc.Height = 512;
    desc.ArraySize = desc.MipLevels = desc.SampleCount = 1;
    // A 512x512 chain with one array layer, one mip level and one sample, enough for the frame
    // submissions here.
    ASSERT_EQ(vlm_CreateTextureSwapChainGL(session, &desc, &chain), 0) << LastErrorText();
  }
  // One frame the way an application makes it; the eye layer's render poses follow the eye offsets.
  vlmResult Frame(long long index, uint32_t quadFlags = vlmLayerFlag_HeadLocked) {
    const vlmHmdDesc hmd = vlm_GetHmdDesc(session);
    vlmLayerEyeFov eyes{};
    eyes.Header.Type = vlmLayerType_EyeFov;
    for (int eye = 0; eye < 2; ++eye) {
      const vlmEyeRenderDesc render = vlm_GetRenderDesc(session, static_cast<vlmEyeType>(eye), hmd.DefaultEyeFov[eye]);
      // With the default IPD of 0.064, the two eye poses are offset by -0.032 and 0.032.
      eyes.RenderPose[eye] = render.HmdToEyePose;
    }
    eyes.ColorTexture[0] = chain;
    eyes.SensorSampleTime = vlm_GetTimeInSeconds();
    vlmLayerHeader quad{vlmLayerType_Quad, quadFlags};
    // The chain is committed before submitting. A failed commit returns its code and nothing is
    // submitted.
    if (vlmResult rc = vlm_CommitTextureSwapChain(session, chain); rc != 0) return rc;
    // The middle slot is null; the service counts only the two real layers.
    const vlmLayerHeader* layers[] = {&eyes.Header, nullptr, &quad};
    return vlm_SubmitFrame(session, index, nullptr, layers, 3);
  }
  // Reads the calling thread's last error, which the thread test shows is kept per thread.
  static int32_t LastErrorCode() {
    vlmErrorInfo error{};
    vlm_GetLastErrorInfo(&error);
    return error.Result;
  }

  const uint64_t pid = Platform::CurrentProcessId();
  vlmSession session = nullptr;
  vlmGraphicsLuid luid{};
  vlmTextureSwapChain chain = nullptr;
};

// The library loaded directly, to look at what the loader hides (its own errors, its symbols).
struct DirectLibrary {
  // Loads the installed library file directly, without the loader. The handle is null if loading
  // fails, which each test checks.
  DirectLibrary() : handle(Platform::LoadLibraryFile(InstalledLibrary())) {}
  ~DirectLibrary() { Platform::FreeLibrary(handle); }
  template <typename Fn>
  Fn Find(const char* name) const {
    // Returns null for a name the library does not export; the casts let tests call exports with
    // their real types.
    return reinterpret_cast<Fn>(Platform::FindSymbol(handle, name));
  }
  Platform::LibraryHandle handle;
};

TEST_F(RuntimeLibraryTest, InitializeFailsWithACodeAndATextWhenTheServiceIsNotRunning) {
  // The loader fails first. The library is then called on its own to read the error text that the
  // loader does not pass on.
  EXPECT_EQ(vlm_Initialize(nullptr), vlmError_ServiceConnection);
  DirectLibrary library;
  ASSERT_NE(library.handle, nullptr);
  auto initialize = library.Find<decltype(&vlm_Initialize)>("vlm_Initialize");
  auto lastError = library.Find<decltype(&vlm_GetLastErrorInfo)>("vlm_GetLastErrorInfo");
  ASSERT_EQ(initialize(nullptr), vlmError_ServiceConnection);
  vlmErrorInfo error{};
  lastError(&error);
  EXPECT_EQ(error.Result, vlmError_ServiceConnection);
  EXPECT_NE(std::string(error.ErrorString).find("Is vlm-service running?"), std::string::npos) << error.ErrorString;
}

TEST_F(RuntimeLibraryTest, TheLibraryExportsTheLoadersListAndKeepsItsOwnCodeHidden) {
  DirectLibrary library;
  ASSERT_NE(library.handle, nullptr);
  // Every name the loader expects must be exported.
  for (std::string_view name : VLM::Loader::kExportNames) {
    EXPECT_NE(library.Find<void*>(std::string(name).c_str()), nullptr) << name;
  }
  EXPECT_NE(library.Find<void*>("vlm_ReportClientInfo"), nullptr);
  // Its static copy of the IPC library is not visible to the program that loads it.
  EXPECT_EQ(library.Find<void*>("_ZN3IPC6Client7ConnectERKNS_13ConnectParamsE"), nullptr);
  EXPECT_EQ(library.Find<void*>("EnableRealtimeEventOutput"), nullptr);
}

// vlm_Lookup binds only the one internal entry point. Any other name returns vlmError_LibSymbols,
// and a null name returns vlmError_InvalidParameter.
TEST_F(RuntimeLibraryTest, LookupBindsRealtimeEventOutputAndAnswers3002ForTheRest) {
  DirectLibrary library;
  auto lookup = library.Find<decltype(&vlm_Lookup)>("vlm_Lookup");
  ASSERT_NE(lookup, nullptr);
  void* slot = nullptr;
  EXPECT_EQ(lookup("vlmi_EnableRealtimeEventOutput", &slot), 0);
  EXPECT_NE(slot, nullptr);
  // A marker value that must be unchanged after a refused lookup, proving the slot is not written
  // on failure.
  void* untouched = &slot;
  EXPECT_EQ(lookup("vlmi_GetFocus", &untouched), vlmError_LibSymbols);
  EXPECT_EQ(untouched, &slot);
  EXPECT_EQ(lookup(nullptr, &slot), vlmError_InvalidParameter);
}

TEST_F(RuntimeLibraryTest, AProgramOnTheLoaderSeesItsOwnSessionAndFrames) {
  // Makes this process the frequent one so its per-frame events are published, then runs one full
  // frame and destroys the session.
  StartAndInitialize();
  MakeFrequent(pid);
  CreateSession();
  EXPECT_EQ(luid.HighPart, 0);
  EXPECT_EQ(luid.LowPart, 0x20000u);  // card1, 0000:02:00.0, of the stand-in adapters
  vlmSessionStatus status{};
  ASSERT_EQ(vlm_GetSessionStatus(session, &status), 0);
  EXPECT_TRUE(status.HmdPresent);
  EXPECT_FALSE(status.DisplayLost);
  ASSERT_EQ(Frame(1), 0) << LastErrorText();
  vlm_Destroy(session);
  session = nullptr;

  // Waiting for the destroy record first means every earlier record of this session has arrived
  // before they are counted.
  ASSERT_TRUE(recorder->WaitFor(EventType::SessionDestroyed, pid));
  EXPECT_EQ(recorder->Count(EventType::SessionCreated, pid), 1u);
  EXPECT_EQ(recorder->Count(EventType::SessionStatusReturned, pid), 1u);
  EXPECT_EQ(recorder->Count(EventType::SwapChainCommitted, pid), 1u);
  EXPECT_EQ(recorder->Count(EventType::FrameSubmitted, pid), 1u);
  // The app timing record is counted under process 0, not under the application's pid.
  EXPECT_EQ(recorder->Count(EventType::EndFrameAppTiming, 0), 1u);
  const auto layers = recorder->WaitFor(EventType::SubmittedLayers, pid);
  ASSERT_TRUE(layers);
  const SubmittedLayersEvent layerView(*layers);
  ASSERT_EQ(layerView.LayerCount(), 2);  // the empty slot of the list is not a layer
  EXPECT_EQ(layerView.LayerFlags(0), uint8_t{0});
  EXPECT_EQ(layerView.LayerFlags(1), uint8_t{vlmLayerFlag_HeadLocked});
  const auto pose = recorder->WaitFor(EventType::LayerRenderPose, pid);
  ASSERT_TRUE(pose);
  // The layer render pose value follows the IPD: 0.064 here, and 0.070 once FakeIAD is set in the
  // later test.
  EXPECT_NEAR(LayerRenderPoseEvent(*pose).PoseValue(), 0.064f, 1e-6);
  const auto events = recorder->Events();
  std::vector<float> offsets;
  for (const TelemetryEvent& e : events) {
    if (IsEvent(e, EventType::RenderDescriptionQueried, pid)) offsets.push_back(RenderDescriptionQueriedEvent(e).EyeOffsetX());
  }
  ASSERT_EQ(offsets.size(), 2u);
  // The left eye comes first: half the 0.064 IPD each way, -0.032 then 0.032.
  EXPECT_FLOAT_EQ(offsets[0], -0.032f);
  EXPECT_FLOAT_EQ(offsets[1], 0.032f);
}

TEST_F(RuntimeLibraryTest, TheHeadsetLuidFollowsTheStandInAdapters) {
  // One adapter: the headset shares card0 (0000:01:00.0) with the monitor.
  ASSERT_TRUE(service.Start({"--adapters=one", "--no-compositor-events"}));
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  ASSERT_EQ(vlm_Create(&session, &luid), 0);
  EXPECT_EQ(luid.HighPart, 0);
  EXPECT_EQ(luid.LowPart, 0x10000u);
}

TEST_F(RuntimeLibraryTest, PerFrameEventsFollowFrequentTelEventPid) {
  StartAndInitialize();
  // Naming another process withholds this process's per-frame events. The first frame's timing
  // record is waited for, and the stream is settled, so that zero counts are only taken after the
  // frame's records have arrived.
  MakeFrequent(1);  // another process
  CreateSession();
  ASSERT_EQ(Frame(1), 0) << LastErrorText();
  ASSERT_TRUE(recorder->WaitFor(EventType::EndFrameAppTiming, 0));
  recorder->Settle();
  for (EventType type : {EventType::FrameSubmitted, EventType::SubmittedLayers, EventType::LayerRenderPose,
                         EventType::RenderDescriptionQueried, EventType::SwapChainCommitted}) {
    EXPECT_EQ(recorder->Count(type, pid), 0u) << static_cast<int>(type);
  }
  // Making this process frequent again brings every per-frame event type back for the next frame.
  MakeFrequent(pid);
  ASSERT_EQ(Frame(2), 0) << LastErrorText();
  ASSERT_TRUE(recorder->WaitFor(EventType::FrameSubmitted, pid));
  for (EventType type : {EventType::SubmittedLayers, EventType::LayerRenderPose, EventType::RenderDescriptionQueried,
                         EventType::SwapChainCommitted}) {
    EXPECT_TRUE(recorder->WaitFor(type, pid)) << static_cast<int>(type);
  }
}

TEST_F(RuntimeLibraryTest, TheFakeIadMovesTheEyeOffsetsAndTheRenderPose) {
  StartAndInitialize();
  MakeFrequent(pid);
  CreateSession();
  const vlmFovPort fov = vlm_GetHmdDesc(session).DefaultEyeFov[0];
  // The right eye starts at +0.032, half of the default 0.064.
  EXPECT_FLOAT_EQ(vlm_GetRenderDesc(session, vlmEye_Right, fov).HmdToEyePose.Position.x, 0.032f);
  ASSERT_TRUE(vlm_SetBool(nullptr, "FakeIADEnabled", vlmTrue));
  ASSERT_TRUE(vlm_SetFloat(nullptr, "FakeIAD", 0.070f));
  // With FakeIAD 0.070 enabled, the left eye sits at -0.070 / 2 = -0.035. Disabling it below
  // brings back -0.032 without resetting FakeIAD.
  EXPECT_FLOAT_EQ(vlm_GetRenderDesc(session, vlmEye_Left, fov).HmdToEyePose.Position.x, -0.035f);
  ASSERT_EQ(Frame(1), 0);
  const auto pose = recorder->WaitFor(EventType::LayerRenderPose, pid);
  ASSERT_TRUE(pose);
  EXPECT_NEAR(LayerRenderPoseEvent(*pose).PoseValue(), 0.070f, 1e-6);
  ASSERT_TRUE(vlm_SetBool(nullptr, "FakeIADEnabled", vlmFalse));
  EXPECT_FLOAT_EQ(vlm_GetRenderDesc(session, vlmEye_Left, fov).HmdToEyePose.Position.x, -0.032f);
}

TEST_F(RuntimeLibraryTest, PropertiesRoundTripEveryKind) {
  StartAndInitialize();
  EXPECT_EQ(vlm_GetInt(nullptr, "LayerHudMode", 99), 0);
  ASSERT_TRUE(vlm_SetInt(nullptr, "LayerHudMode", 3));
  EXPECT_EQ(vlm_GetInt(nullptr, "LayerHudMode", 99), 3);
  ASSERT_TRUE(vlm_SetBool(nullptr, "LayerHudShowAll", vlmTrue));
  EXPECT_EQ(vlm_GetBool(nullptr, "LayerHudShowAll", vlmFalse), vlmTrue);
  ASSERT_TRUE(vlm_SetFloat(nullptr, "server:PixelsPerDisplayPixelOverride", 1.5f));
  EXPECT_FLOAT_EQ(vlm_GetFloat(nullptr, "server:PixelsPerDisplayPixelOverride", 0), 1.5f);
  const float color[] = {0.1f, 0.2f, 0.3f, 0.4f};
  ASSERT_TRUE(vlm_SetFloatArray(nullptr, "DebugHudStereoGuideColor4f", color, 4));
  float read[8] = {};
  // A float array read returns how many values were copied: all 4 into room for 8, and only 2 when
  // the room is 2.
  EXPECT_EQ(vlm_GetFloatArray(nullptr, "DebugHudStereoGuideColor4f", read, 8), 4u);
  EXPECT_FLOAT_EQ(read[3], 0.4f);
  EXPECT_EQ(vlm_GetFloatArray(nullptr, "DebugHudStereoGuideColor4f", read, 2), 2u);  // cut to the capacity
  ASSERT_TRUE(vlm_SetString(nullptr, "server:RecordingFileName", "/tmp/rec.bin"));
  EXPECT_STREQ(vlm_GetString(nullptr, "server:RecordingFileName", "none"), "/tmp/rec.bin");
  EXPECT_STREQ(vlm_GetString(nullptr, "NoSuchProperty", "none"), "none");
  // A property read as the wrong kind gives the caller's default, here 42, not an error value.
  EXPECT_EQ(vlm_GetInt(nullptr, "FakeIAD", 42), 42);  // another kind reads as the default
}

TEST_F(RuntimeLibraryTest, AWrongKindIsRefusedWithAnErrorTheStreamShowsToo) {
  StartAndInitialize();
  // The setter returns vlmFalse, and the reason is available in three places: the error code, the
  // error text and a RuntimeError record.
  EXPECT_EQ(vlm_SetInt(nullptr, "FakeIADEnabled", 1), vlmFalse);
  EXPECT_EQ(LastErrorCode(), vlmError_InvalidParameter);
  EXPECT_NE(LastErrorText().find("is a bool, not a int"), std::string::npos) << LastErrorText();
  const auto error = recorder->WaitFor(EventType::RuntimeError, pid);
  ASSERT_TRUE(error);
  EXPECT_EQ(RuntimeErrorEvent(*error).ResultCode(), vlmError_InvalidParameter);
}

TEST_F(RuntimeLibraryTest, OnlyAnApplicationsOwnAccessToAPropertyIsReported) {
  StartAndInitialize();
  CreateSession();
  // Two reads of IPD, one with no session and one with the session, yield only one IPD record. The
  // Name write adds the second record.
  EXPECT_FLOAT_EQ(vlm_GetFloat(nullptr, "IPD", 0), 0.064f);
  EXPECT_FLOAT_EQ(vlm_GetFloat(session, "IPD", 0), 0.064f);
  ASSERT_TRUE(vlm_SetString(session, "Name", "Tester"));
  ASSERT_TRUE(recorder->WaitFor([&](const TelemetryEvent& e) {
    return IsEvent(e, EventType::PropertyAccess, pid) && PropertyAccessEvent(e).PropertyName() == "Name";
  }));
  std::vector<std::string> names;
  for (const TelemetryEvent& e : recorder->Events()) {
    if (IsEvent(e, EventType::PropertyAccess, pid)) names.emplace_back(PropertyAccessEvent(e).PropertyName());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"IPD", "Name"}));
}

TEST_F(RuntimeLibraryTest, ClearingTheRecenterFlagAndRecenteringAreReported) {
  StartAndInitialize();
  CreateSession();
  // Clearing the flag and recentering each publish RecenterFlagCleared. Waiting for two and then
  // settling checks that there are exactly two.
  vlm_ClearShouldRecenterFlag(session);
  ASSERT_EQ(vlm_RecenterTrackingOrigin(session), 0);
  EXPECT_TRUE(recorder->WaitForCount(EventType::RecenterFlagCleared, pid, 2));
  recorder->Settle();
  EXPECT_EQ(recorder->Count(EventType::RecenterFlagCleared, pid), 2u);
}

TEST_F(RuntimeLibraryTest, UnsupportedCallsFailClearlyAndShowOnTheStream) {
  StartAndInitialize();
  CreateSession();
  vlmPerfStats stats{};
  EXPECT_EQ(vlm_GetPerfStats(session, &stats), vlmError_Unsupported);
  // The last error text is the numeric code, a space, then the message; the RuntimeError record
  // carries the message without the code.
  EXPECT_EQ(LastErrorText(), std::to_string(vlmError_Unsupported) +
                                 " vlm_GetPerfStats is not supported by the simulated runtime");
  const auto error = recorder->WaitFor(EventType::RuntimeError, pid);
  ASSERT_TRUE(error);
  EXPECT_EQ(RuntimeErrorEvent(*error).ResultCode(), vlmError_Unsupported);
  EXPECT_EQ(RuntimeErrorEvent(*error).Message(), "vlm_GetPerfStats is not supported by the simulated runtime");
}

TEST_F(RuntimeLibraryTest, TheLastErrorBelongsToTheThreadThatMadeIt) {
  StartAndInitialize();
  CreateSession();
  vlmPerfStats stats{};
  ASSERT_EQ(vlm_GetPerfStats(session, &stats), vlmError_Unsupported);
  int32_t otherThreadsCode = 1;
  // A new thread starts with last error 0, and its own failed Create leaves the main thread's
  // vlmError_Unsupported untouched.
  std::thread other([&] {
    otherThreadsCode = LastErrorCode();  // nothing failed on this thread yet
    EXPECT_EQ(vlm_Create(nullptr, nullptr), vlmError_InvalidParameter);
  });
  other.join();
  EXPECT_EQ(otherThreadsCode, 0);
  EXPECT_EQ(LastErrorCode(), vlmError_Unsupported);  // untouched by the other thread's failure
}

TEST_F(RuntimeLibraryTest, MadeUpHandlesAreRefused) {
  StartAndInitialize();
  CreateSession();
  int notASession = 0;
  // The address of a local int stands in for a handle the library never issued.
  const auto bogus = reinterpret_cast<vlmSession>(&notASession);
  EXPECT_EQ(vlm_SubmitFrame(bogus, 1, nullptr, nullptr, 0), vlmError_InvalidSession);
  // A swap chain handle this session did not create is refused with InvalidParameter.
  EXPECT_EQ(vlm_CommitTextureSwapChain(session, reinterpret_cast<vlmTextureSwapChain>(&notASession)),
            vlmError_InvalidParameter);
  vlmLayerEyeFov layer{};
  // An eye layer with no swap chain of this session makes the submission fail with
  // InvalidParameter.
  layer.Header.Type = vlmLayerType_EyeFov;  // no swap chain of this session
  const vlmLayerHeader* layers[] = {&layer.Header};
  EXPECT_EQ(vlm_SubmitFrame(session, 1, nullptr, layers, 1), vlmError_InvalidParameter);
  EXPECT_EQ(vlm_SubmitFrame(session, 1, nullptr, layers, 17), vlmError_InvalidParameter);
}

TEST_F(RuntimeLibraryTest, AnotherProcessIsReportedWithItsVersionEngineFramesAndEnd) {
  StartAndInitialize();
  // The client requests minor version 5, identifies its engine and plugin, makes itself frequent
  // so its three frames are published, and then destroys its session and shuts down.
  const ClientRun client = RunTestClient({"init-minor=5", "identify=Forge,5.1,VelmorPlugin,1.0", "create",
                                          "frequent-self", "frames=3", "destroy", "shutdown"});
  ASSERT_EQ(client.exitStatus, 0) << client.out << client.err;
  ASSERT_NE(client.pid, 0u);
  // The disconnect record comes last, so the counts after it see everything the client produced.
  ASSERT_TRUE(recorder->WaitFor(EventType::AppDisconnect, client.pid));
  EXPECT_EQ(recorder->Count(EventType::AppConnect, client.pid), 1u);
  const auto info = recorder->WaitFor(EventType::ClientConnectInfo, client.pid);
  ASSERT_TRUE(info);
  const ClientConnectInfoEvent infoView(*info);
  EXPECT_EQ(infoView.RequestedProduct(), 1);
  EXPECT_EQ(infoView.RequestedMajor(), 1);
  EXPECT_EQ(infoView.RequestedMinor(), 5);
  EXPECT_EQ(infoView.CompilerVersion(), 190024210u);
  const auto engine = recorder->WaitFor(EventType::EngineIdentification, client.pid);
  ASSERT_TRUE(engine);
  EXPECT_EQ(EngineIdentificationEvent(*engine).EngineName(), "Forge");
  EXPECT_EQ(EngineIdentificationEvent(*engine).EnginePluginVersion(), "1.0");
  EXPECT_EQ(recorder->Count(EventType::SessionCreated, client.pid), 1u);
  EXPECT_EQ(recorder->Count(EventType::FrameSubmitted, client.pid), 3u);
  EXPECT_EQ(recorder->Count(EventType::SessionDestroyed, client.pid), 1u);
  // The first luid the client prints must be 0:131072, i.e. 0x20000, the same adapter that this
  // process gets.
  EXPECT_EQ(client.out.find("luid=0:131072"), client.out.find("luid="));
}

TEST_F(RuntimeLibraryTest, AKilledClientLosesItsSessionAndIsReportedGone) {
  StartAndInitialize();
  const ClientRun client = RunTestClient({"init", "create", "frames=2", "kill"});
  // 128 + 9 is the shell-style status of a process ended by signal 9; the client's "kill" step
  // ends it without a clean shutdown.
  EXPECT_EQ(client.exitStatus, 128 + 9) << client.out << client.err;
  ASSERT_NE(client.pid, 0u);
  const auto gone = recorder->WaitFor(EventType::AppDisconnect, client.pid);
  ASSERT_TRUE(gone);
  const auto destroyed = recorder->WaitFor(EventType::SessionDestroyed, client.pid);
  ASSERT_TRUE(destroyed);
  // The session is destroyed no later than the disconnect is reported.
  EXPECT_LE(destroyed->time, gone->time);
}

TEST_F(RuntimeLibraryTest, AnUnpluggedDisplayFailsFramesWithDisplayLostUntilItIsBack) {
  StartAndInitialize();
  CreateSession();
  DebugClient debug;
  ASSERT_TRUE(debug.Connect());
  // The debug client must enter its debug mode before it can run the display command.
  ASSERT_EQ(debug.SetDbgMode(), 0);
  int64_t status = -1;
  // Each command is matched by its reply text. Display status records with the values 2 and then 4
  // mark the unplug and the plug-in.
  ASSERT_EQ(debug.Run("display.hdmi 0", status), "HDMI cable unplugged");
  ASSERT_TRUE(recorder->WaitFor([](const TelemetryEvent& e) {
    return e.Is(EventType::DisplayConnectionStatus) && DisplayConnectionStatusEvent(e).Status() == 2;
  }));
  vlmSessionStatus sessionStatus{};
  ASSERT_EQ(vlm_GetSessionStatus(session, &sessionStatus), 0);
  // While the display is unplugged, the session shows DisplayLost and is not visible. Frames fail
  // with vlmError_DisplayLost, and a RuntimeError record is published.
  EXPECT_TRUE(sessionStatus.DisplayLost);
  EXPECT_FALSE(sessionStatus.IsVisible);
  EXPECT_EQ(Frame(1), vlmError_DisplayLost);
  EXPECT_EQ(LastErrorCode(), vlmError_DisplayLost);
  ASSERT_TRUE(recorder->WaitFor([&](const TelemetryEvent& e) {
    return IsEvent(e, EventType::RuntimeError, pid) && RuntimeErrorEvent(e).ResultCode() == -6000;
  }));
  ASSERT_EQ(debug.Run("display.hdmi 1", status), "HDMI cable plugged in");
  ASSERT_TRUE(recorder->WaitFor([](const TelemetryEvent& e) {
    return e.Is(EventType::DisplayConnectionStatus) && DisplayConnectionStatusEvent(e).Status() == 4;
  }));
  // Once the cable is back, frames submit normally again, with no new session.
  EXPECT_EQ(Frame(2), 0) << LastErrorText();
}

TEST_F(RuntimeLibraryTest, NothingIsPublishedUntilRealtimeOutputIsOn) {
  // Started without --no-compositor-events, so the compositor runs; even so, nothing may reach the
  // recorder before output is switched on.
  ASSERT_TRUE(service.Start());
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  ASSERT_EQ(BindInternalEntryPoints(), 0);
  recorder = std::make_unique<EventRecorder>();
  ASSERT_TRUE(recorder->Connect());
  std::this_thread::sleep_for(1s);  // the compositor runs at 90 Hz all the while
  EXPECT_TRUE(recorder->Events().empty());
  ASSERT_EQ(vlmi_EnableRealtimeEventOutput(1), 0);
  EXPECT_TRUE(recorder->WaitFor(EventType::VSync, 0));
  // After output is switched off and the stream settles, the count must stay the same for 500 ms.
  ASSERT_EQ(vlmi_EnableRealtimeEventOutput(0), 0);
  recorder->Settle();
  const size_t count = recorder->Events().size();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(recorder->Events().size(), count);
}

TEST_F(RuntimeLibraryTest, TheCompositorPublishesItsFrameRecordsAtTheDisplayRate) {
  StartAndInitialize({});
  recorder->Clear();
  std::this_thread::sleep_for(1s);
  recorder->Settle();
  // One second at the display's 90 Hz; the bounds 45 and 180 are half and double that, which
  // leaves room for a loaded machine.
  const size_t vsyncs = recorder->Count(EventType::VSync, 0);
  EXPECT_GT(vsyncs, 45u);
  EXPECT_LT(vsyncs, 180u);
  for (EventType type : {EventType::BeginCompositorFrame, EventType::EndCompositorFrame, EventType::AtwFrameStats}) {
    EXPECT_GT(recorder->Count(type, 0), 0u) << static_cast<int>(type);
  }
  // No application is rendering, so the compositor has no application frames to lose.
  EXPECT_EQ(recorder->Count(EventType::LostFrame, 0), 0u);  // no application renders
}

TEST_F(RuntimeLibraryTest, TheCompositorReportsTheMissedFramesOfTheApplicationInFront) {
  // --skip-hsw puts the client in front as soon as its session exists, so its stall counts against
  // it.
  StartAndInitialize({"--skip-hsw"});
  // Frames at the display's rate, then a 300 ms stall (about 27 vsyncs), then frames again.
  const ClientRun client = RunTestClient({"init", "create", "frames=20", "sleep=300", "frames=5", "shutdown"});
  ASSERT_EQ(client.exitStatus, 0) << client.err;
  ASSERT_TRUE(recorder->WaitFor(EventType::AppDisconnect, client.pid));
  recorder->Settle();
  // Each vsync the compositor handles while the application in front has sent nothing since the
  // one before is a re-projected frame and one lost frame of that application. How many vsyncs a
  // loaded machine lets the compositor handle during the stall is the scheduler's business, so
  // the lost frames are matched against the re-projected ones, not against the clock.
  size_t lost = 0, reprojected = 0;
  for (const TelemetryEvent& e : recorder->Events()) {
    if (e.Is(EventType::LostFrame)) {
      // Every lost frame belongs to the client, not to the compositor itself.
      EXPECT_FALSE(LostFrameEvent(e).Compositor());
      EXPECT_EQ(LostFrameEvent(e).ProcessId(), client.pid);
      ++lost;
    }
    if (e.Is(EventType::BeginCompositorFrame) && BeginCompositorFrameEvent(e).Atw()) ++reprojected;
  }
  EXPECT_GE(lost, 1u) << "the stall lost no frame";
  // Each re-projected compositor frame must match exactly one lost application frame.
  EXPECT_EQ(lost, reprojected);
}

TEST_F(RuntimeLibraryTest, TheDropSwitchShowsLostEventsOnTheStream) {
  // The compositor's records pass the subscriber's first 10, then 5 are dropped.
  StartAndInitialize({"--drop-events=10:5"});
  ASSERT_TRUE(recorder->WaitFor([](const TelemetryEvent& e) {
    return e.Is(EventType::RuntimeError) && RuntimeErrorEvent(e).ResultCode() == -90011;
  }));
  recorder->Settle();
  uint64_t lost = 0;
  for (const TelemetryEvent& e : recorder->Events()) {
    if (e.Is(EventType::RuntimeError) && RuntimeErrorEvent(e).ResultCode() == -90011) {
      EXPECT_TRUE(RuntimeErrorEvent(e).SkipReport());
      // The number of dropped records is read from each message after its first five characters;
      // the total over all such messages must be the 5 that the switch drops.
      lost += std::stoull(std::string(RuntimeErrorEvent(e).Message()).substr(5));
    }
  }
  EXPECT_EQ(lost, 5u);
}

TEST_F(RuntimeLibraryTest, ARefusedHandshakeMakesInitializeFail) {
  // The service refuses the handshake, and Initialize reports this as a service connection
  // failure.
  ASSERT_TRUE(service.Start({"--handshake-status=4", "--ipc-test-endpoints=VLM_RUNTIME"}));
  EXPECT_EQ(vlm_Initialize(nullptr), vlmError_ServiceConnection);
}

TEST_F(RuntimeLibraryTest, RingsOfferedByBothSidesMakeInitializeFail) {
  // The library offers its rings; a service that offers its own as well breaks the handshake.
  ASSERT_TRUE(service.Start({"--ring-offer=always", "--ipc-test-endpoints=VLM_RUNTIME"}));
  EXPECT_EQ(vlm_Initialize(nullptr), vlmError_ServiceConnection);
}

TEST_F(RuntimeLibraryTest, TheServiceEndsCleanlyOnSigterm) {
  StartAndInitialize();
  CreateSession();
  // Stop must succeed; the service log is printed if it does not.
  EXPECT_TRUE(service.Stop()) << service.Log();
  // The link is gone: calls say so instead of hanging.
  vlmSessionStatus status{};
  EXPECT_EQ(vlm_GetSessionStatus(session, &status), vlmError_ServiceConnection);
}

}  // namespace
