// vlm-service.exe and its signed runtime library under Windows: the knobshell program's sessions
// against the service, with the transcripts its Linux suite expects, and the loader binding the
// installed runtime (LIBVLM_DLL_DIR, the library's Authenticode signature), whose calls reach the
// service; the home framework's endpoint; the breaker box on its serial port (a null-modem cable between COM3 and COM4 that
// serial_cable.sh lays). One service for the whole suite, since every program start under Wine costs; the
// cases that change the service's state leave it as they found it.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "ipc/call_deserializer.h"
#include "ipc/call_proxy.h"
#include "ipc/client.h"
#include "ipc/client_listener.h"
#include "ipc/connect_params.h"
#include "libvlm/include/VLM_CAPI.h"
#include "platform/dynamic_library.h"
#include "platform/registry.h"
#include "platform/serial_port.h"
#include "tests/knobshell_sim/knobshell_transcripts.h"
#include "tests/support/peer_process.h"
#include "tests/support/scoped_env.h"
#include "tests/windows/program_run.h"
#include "tests/windows/windows_test_support.h"
// After windows.h, which it needs.
#include <wincrypt.h>

namespace {

using KnobshellSim::Session;
using WindowsTest::ProgramRun;
using WindowsTest::RunProgram;

// The installed runtime the build laid out, as Wine names the build machine's folders.
const std::filesystem::path kInstalled = SIM_INSTALLED_DIR;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

class SimRuntimeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The test chain's root among the trusted ones, as an installation of the real chain needs none.
    const std::string root = ReadAll(kInstalled / "signing" / "root.der");
    ASSERT_FALSE(root.empty()) << "no root.der in " << kInstalled.string();
    ASSERT_TRUE(CertAddEncodedCertificateToSystemStoreA("Root", reinterpret_cast<const BYTE*>(root.data()),
                                                        static_cast<DWORD>(root.size())));
    // The loader's folder for the runtime library, for this process and the programs it starts, as
    // the runtime's installer sets it.
    runtimeFolder_ = std::make_unique<TestSupport::ScopedEnv>(
        "LIBVLM_DLL_DIR", (kInstalled / "Velmor/Support/velmor-runtime/").make_preferred().string());
    service_ = std::make_unique<TestSupport::PeerProcess>();
    // A breaker box on COM4, the device end of the cable whose other end programs open as COM3.
    ASSERT_TRUE(service_->Start("vlm-service.exe", {"--breaker-box=4"})) << "vlm-service.exe did not get ready";
  }
  static void TearDownTestSuite() {
    service_.reset();
    runtimeFolder_.reset();
  }

  void SetUp() override { ASSERT_TRUE(service_ && service_->Pid() != 0) << "no service"; }

  // Runs knobshell.exe with `commands` as its command file.
  ProgramRun RunShell(bool serverCommandsDisabled, const std::string& commands) {
    const std::string file = folder_.File("commands.txt");
    std::ofstream(file, std::ios::binary) << commands;
    std::vector<std::string> arguments{"-f", file};
    if (serverCommandsDisabled) arguments.insert(arguments.begin(), "-d");
    return RunProgram("knobshell.exe", arguments);
  }

  static std::unique_ptr<TestSupport::ScopedEnv> runtimeFolder_;
  static std::unique_ptr<TestSupport::PeerProcess> service_;
  WindowsTest::TempFolder folder_;
};

std::unique_ptr<TestSupport::ScopedEnv> SimRuntimeTest::runtimeFolder_;
std::unique_ptr<TestSupport::PeerProcess> SimRuntimeTest::service_;

class SessionTranscriptTest : public SimRuntimeTest, public ::testing::WithParamInterface<const Session*> {};

TEST_P(SessionTranscriptTest, IsTheOneTheLinuxSuiteExpects) {
  const Session& session = *GetParam();
  const ProgramRun r = RunShell(session.serverCommandsDisabled, session.commands);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 0u) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, session.transcript);
}

INSTANTIATE_TEST_SUITE_P(Sessions, SessionTranscriptTest,
                         ::testing::Values(&KnobshellSim::kDisabledHelpSession, &KnobshellSim::kServerLinesSession),
                         [](const auto& info) { return std::string(info.param->name); });

TEST_F(SimRuntimeTest, ACommandFileCapturesTheCompositorsEvents) {
  const std::string capture = folder_.File("capture.json");
  const ProgramRun r = RunShell(true, KnobshellSim::CaptureCommands(capture));
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0u) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with(KnobshellSim::kCaptureStart)) << r.out;
  EXPECT_TRUE(r.out.ends_with(KnobshellSim::kCaptureEnd)) << r.out;

  rapidjson::Document document;
  const std::string text = ReadAll(capture);
  document.Parse(text.data(), text.size());
  ASSERT_FALSE(document.HasParseError()) << text.substr(0, 2000);
  ASSERT_TRUE(document.IsObject() && document.HasMember("Events") && document["Events"].IsArray());
  size_t vsyncs = 0;
  for (const auto& event : document["Events"].GetArray()) {
    if (event.IsObject() && event.HasMember("Name") && event["Name"].IsString() &&
        std::string(event["Name"].GetString()) == "VSync") {
      ++vsyncs;
    }
  }
  EXPECT_GT(vsyncs, 0u) << "the compositor's events reached the capture over the event stream";
}

// Sends a command line to the breaker box and collects its reply until it is `expected` or has
// grown past it, or 5 s have passed.
std::string Exchange(Platform::SerialPort& port, const std::string& command, const std::string& expected) {
  const std::string line = command + "\n";
  if (!port.WriteAll(line.data(), line.size()).Ok()) return "(write failed)";
  std::string reply;
  const auto deadline = Platform::SerialPort::Clock::now() + std::chrono::seconds(5);
  while (reply.size() < expected.size()) {
    const Platform::SerialRead read = port.ReadByte(deadline);
    if (read.status != Platform::SerialReadStatus::Byte) break;
    reply += static_cast<char>(read.byte);
  }
  return reply;
}

TEST_F(SimRuntimeTest, TheBreakerBoxAnswersOnItsPortAndSwitchesTheCable) {
  Platform::SerialPort port;
  ASSERT_TRUE(port.Open("COM3").Ok());
  ASSERT_TRUE(port.ApplyLineSettings().Ok());
  EXPECT_EQ(Exchange(port, "FWVER?", "FWVER?\nVersion 1.0\n"), "FWVER?\nVersion 1.0\n");
  EXPECT_EQ(Exchange(port, "HDMI=0", "HDMI=0\nOK\n"), "HDMI=0\nOK\n");
  const ProgramRun unplugged = RunShell(false, "server:display.status\nexit\n");
  EXPECT_EQ(unplugged.out, "=> unplugged\n=> " + KnobshellSim::kLinkClosed);
  EXPECT_EQ(Exchange(port, "HDMI=1", "HDMI=1\nOK\n"), "HDMI=1\nOK\n");
  const ProgramRun plugged = RunShell(false, "server:display.status\nexit\n");
  EXPECT_NE(plugged.out, unplugged.out);
}

// A client of the home framework's endpoint: sends "toHub" requests, keeps the "toClient" texts.
class HubLink : public IPC::ClientListener {
 public:
  ~HubLink() override {
    if (client_) client_->Disconnect();
  }
  bool Connect() {
    client_ = std::make_shared<IPC::Client>(this);
    client_->RegisterFunction(IPC::MakeMemberDeserializer("toClient", this, &HubLink::OnMessage));
    IPC::ConnectParams params;
    params.endpointName = "HUB_IPC";
    return client_->Connect(params) == 0;
  }
  // The text of the first message that comes back for `request` (empty after 5 s).
  std::string Ask(const std::string& request) {
    IPC::CallProxy toHub(client_, "toHub");
    int64_t first = -1, second = -1;
    if (toHub.Invoke(1, std::tie(first, second), request) != 0) return {};
    std::unique_lock<std::mutex> lock(lock_);
    arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return !messages_.empty(); });
    if (messages_.empty()) return {};
    std::string message = messages_.front();
    messages_.erase(messages_.begin());
    return message;
  }
  void LinkClosed(IPC::Client*) override {}

 private:
  void OnMessage(std::string text) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      messages_.push_back(std::move(text));
    }
    arrived_.notify_all();
  }

  std::shared_ptr<IPC::Client> client_;
  std::mutex lock_;
  std::condition_variable arrived_;
  std::vector<std::string> messages_;  // guarded by lock_
};

// The framework's answers, byte for byte as on Linux (tests/sim/hub_messages_test.cpp has the rest).
TEST_F(SimRuntimeTest, TheHomeFrameworkAnswersOverItsEndpoint) {
  HubLink hub;
  ASSERT_TRUE(hub.Connect());
  EXPECT_EQ(hub.Ask(R"({"requestData":"","requestName":"/life_cycle/teleport","sequenceId":"7"})"),
            R"({"messageType":"RESPONSE","payload":{"message":"unknown request: /life_cycle/teleport"},)"
            R"("payloadType":"ERROR","sequenceId":"7"})");
  rapidjson::Document location;
  const std::string text = hub.Ask(R"({"requestData":"","requestName":"/life_cycle/get_actual_location","sequenceId":"8"})");
  location.Parse(text.data(), text.size());
  ASSERT_TRUE(!location.HasParseError() && location.IsObject()) << text;
  EXPECT_STREQ(location["payloadType"].GetString(), "LIFE_CYCLE_LOCATION_UPDATE") << text;
  EXPECT_TRUE(location["payload"].IsObject() && location["payload"].HasMember("location")) << text;
}

TEST_F(SimRuntimeTest, TheLoaderBindsTheSignedInstalledLibraryAndItsCallsReachTheService) {
  // Initialize connects to the service: it fails with a connection error when none listens.
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  const std::filesystem::path loaded = Platform::ModulePathOf(vlm_GetVersionString());
  EXPECT_TRUE(std::filesystem::equivalent(loaded, kInstalled / "Velmor/Support/velmor-runtime/LibVLMRT64_1.dll"))
      << loaded.string();
  // Where the registry's "Base" (test_windows_sim_runtime_registration writes it) says the runtime
  // library lives, compared as a check of the application's modules compares it: the whole path,
  // in lower case.
  const Platform::RegistryValue base =
      Platform::ReadMachineString("Software\\Wow6432Node\\Velmor VR, LLC\\Velmor\\", "Base", 520);
  ASSERT_TRUE(base.Ok());
  EXPECT_EQ(Lower(loaded.string()), Lower(base.value + "Support\\velmor-runtime\\libvlmrt64_1.dll"));
  vlmSession session = nullptr;
  vlmGraphicsLuid luid{};
  ASSERT_EQ(vlm_Create(&session, &luid), 0);
  // A property the service keeps: set through one call, read back through another.
  ASSERT_TRUE(vlm_SetInt(nullptr, "server:PerfHudModeAll", 3));
  EXPECT_EQ(vlm_GetInt(nullptr, "server:PerfHudModeAll", -1), 3);
  ASSERT_TRUE(vlm_SetInt(nullptr, "server:PerfHudModeAll", 0));
  vlmSessionStatus status{};
  EXPECT_EQ(vlm_GetSessionStatus(session, &status), 0);
  vlm_Destroy(session);
  vlm_Shutdown();
}

}  // namespace
