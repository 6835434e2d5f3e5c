// The service's simulated breaker boxes, reached as serial ports the way Certifier reaches them.

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "platform/serial_port.h"
#include "telemetry/event_payloads.h"
#include "tests/sim/test_client_run.h"
#include "tests/support/debug_client.h"
#include "tests/support/event_recorder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sim_runtime.h"

namespace {

using namespace SimTest;
using namespace TestSupport;
using namespace VLM::Telemetry;
using namespace std::chrono_literals;

// Each test starts the service with its own switches and reaches a box through one serial port.
// The port is declared last, so it is destroyed first: it closes before the environment override
// and then the service go away.
class BreakerBoxTest : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& switches) {
    ASSERT_TRUE(service.Start(switches));
    // Sets VLM_COM_DIR to the service's COM folder, so it must come before OpenPort. ScopedEnv
    // undoes the setting when the fixture ends.
    comDir.Set("VLM_COM_DIR", service.ComDir());
  }
  // Opens COMn as Certifier does: raw line settings, reads that wait for each byte.
  void OpenPort(const std::string& name) {
    ASSERT_TRUE(port.Open(name).Ok());
    ASSERT_TRUE(port.ApplyLineSettings().Ok());
    ASSERT_TRUE(port.ApplyTimeouts().Ok());
  }
  // Sends a command line and collects what comes back until nothing more comes for a while.
  std::string Exchange(const std::string& command, std::chrono::milliseconds quiet = 300ms) {
    // The box answers nothing until a line feed ends the command.
    const std::string line = command + "\n";
    EXPECT_TRUE(port.WriteAll(line.data(), line.size()).Ok());
    std::string received;
    for (;;) {
      const Platform::SerialRead read = port.ReadByte(Platform::SerialPort::Clock::now() + quiet);
      // Each read waits at most `quiet` for the next byte, and a timeout or any other status ends
      // the reply. A silent box therefore yields an empty string after 300 ms.
      if (read.status != Platform::SerialReadStatus::Byte) return received;
      received.push_back(static_cast<char>(read.byte));
    }
  }

  SimRuntime service;
  ScopedEnv comDir;
  Platform::SerialPort port;
};

TEST_F(BreakerBoxTest, AnswersItsFirmwareAndSwitchesTheCable) {
  Start({"--breaker-box=3"});
  OpenPort("COM3");
  EXPECT_EQ(Exchange("FWVER?"), "FWVER?\nVersion 1.0\n");
  DebugClient debug;
  ASSERT_TRUE(debug.Connect());
  // Debug commands are refused until debug mode is on, so the cable state can be read only after
  // SetDbgMode returns 0.
  ASSERT_EQ(debug.SetDbgMode(), 0);
  int64_t status = -1;
  EXPECT_EQ(Exchange("HDMI=0"), "HDMI=0\nOK\n");
  EXPECT_EQ(debug.Run("display.status", status), "unplugged");
  EXPECT_EQ(Exchange("HDMI=1"), "HDMI=1\nOK\n");
  // Right after plugging in, the display is no longer unplugged but not yet ready.
  EXPECT_NE(debug.Run("display.status", status), "unplugged");
  std::this_thread::sleep_for(500ms);  // longer than the display takes to get ready
  EXPECT_EQ(debug.Run("display.status", status), "ready");
}

struct FaultCase {
  const char* name;
  const char* fault;
  std::string answer;  // to "FWVER?"
};

// Each fault case starts its own service with box 1 set to that fault. `fault` is the text after
// the colon in --breaker-box=1:.
class BreakerBoxFaultTest : public BreakerBoxTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BreakerBoxFaultTest, MisbehavesAsAsked) {
  Start({std::string("--breaker-box=1:") + GetParam().fault});
  OpenPort("COM1");
  EXPECT_EQ(Exchange("FWVER?"), GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BreakerBoxFaultTest,
    ::testing::Values(FaultCase{"Sound", "ok", "FWVER?\nVersion 1.0\n"},
                      FaultCase{"OtherFirmware", "other-firmware", "FWVER?\nVersion 0.9\n"},
                      FaultCase{"Silent", "silent", ""}, FaultCase{"SingleLine", "single-line", "FWVER?\n"},
                      FaultCase{"CarriageReturn", "crlf", "FWVER?\r\nVersion 1.0\r\n"},
                      FaultCase{"LongLine", "long-line", "FWVER?\nVersion 1.0" + std::string(289, '.') + "\n"},
                      FaultCase{"SwitchSilent", "switch-silent", "FWVER?\nVersion 1.0\n"},
                      FaultCase{"PlugInIgnored", "plug-in-ignored", "FWVER?\nVersion 1.0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BreakerBoxTest, SeveralBoxesSitOnTheirOwnPortsAndTheLinksGoWithTheService) {
  Start({"--breaker-box=1:other-firmware", "--breaker-box=4"});
  OpenPort("COM4");
  EXPECT_EQ(Exchange("FWVER?"), "FWVER?\nVersion 1.0\n");
  // There is one fixture port, so it is closed before the next box is opened.
  port.Close();
  OpenPort("COM1");
  EXPECT_EQ(Exchange("FWVER?"), "FWVER?\nVersion 0.9\n");
  port.Close();
  // Each box is a symbolic link named after its port in the service's run folder. symlink_status
  // checks the link itself, so a link left dangling after Stop would still fail the check.
  const std::string link = service.RunDir() + "/com/COM4";
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(service.Stop());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST_F(BreakerBoxTest, TheCableSwitchReachesTheEventStream) {
  Start({"--breaker-box=2"});
  // Another process switches event output on and keeps it on while the box is used.
  auto watcher = std::async(std::launch::async, [] { return RunTestClient({"init", "watch-events", "sleep=4000"}); });
  // The recorder subscribes only after the watcher has been launched, and vsync is awaited before
  // any switch, so no status event is missed.
  EventRecorder recorder;
  ASSERT_TRUE(recorder.Connect());
  // The compositor's vsync shows that output is on and the recorder subscribed.
  ASSERT_TRUE(recorder.WaitFor(EventType::VSync, 0, 10s));
  OpenPort("COM2");
  EXPECT_EQ(Exchange("HDMI=0"), "HDMI=0\nOK\n");
  EXPECT_EQ(Exchange("HDMI=1"), "HDMI=1\nOK\n");
  // Waits until two status events have arrived. Only DisplayConnectionStatus records are then
  // kept, in arrival order.
  ASSERT_TRUE(recorder.WaitForCount(EventType::DisplayConnectionStatus, 0, 2));
  std::vector<int32_t> statuses;
  for (const TelemetryEvent& e : recorder.Events()) {
    if (e.Is(EventType::DisplayConnectionStatus)) statuses.push_back(DisplayConnectionStatusEvent(e).Status());
  }
  // HDMI=0 then HDMI=1 must give exactly two status events, in that order and with these values.
  // Events of other types in the stream are ignored.
  EXPECT_EQ(statuses, (std::vector<int32_t>{2, 4}));
  // The watcher process must also have exited normally.
  EXPECT_EQ(watcher.get().exitStatus, 0);
}

}  // namespace
