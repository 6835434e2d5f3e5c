// Breaker boxes that do not answer as they should, on the serial ports Certifier probes at start:
// a box it cannot use is passed over (the next port is tried), and when none is usable the run
// goes on with the operator. A box that passes the probe and then fails to switch the cable fails
// the display-lost test in bounded time. The simulated service presents each box on a
// pseudo-terminal.

#include <gtest/gtest.h>

#include <chrono>

#include "tests/certifier_e2e/certifier_run.h"
#include "tests/certifier_e2e/console_text.h"

namespace CertifierE2E {
namespace {

const std::string kNotFound = "Could not find breakerbox attached to any COM port";
const std::string kNotSetUp = "ERROR: Unable to set up breaker box, will not use breaker box for tests.";
const std::string kNoReply = "No reply from COM port within 3 seconds";

struct UnusableBox {
  const char* name;
  const char* box;             // the service's --breaker-box switch
  std::string probeOutput;     // what the probe prints before it gives up
  bool waitsForExchangeLimit;  // the probe waits out the exchange limit
};

void PrintTo(const UnusableBox& c, std::ostream* out) { *out << c.name << " (" << c.box << ")"; }

class CertifierUnusableBreakerBoxTest : public ::testing::TestWithParam<UnusableBox> {};

// The run itself is the adapter test on a one-adapter machine, which ends before it starts the
// application, so the whole output is fixed.
TEST_P(CertifierUnusableBreakerBoxTest, ProbeGivesUpAndTheRunGoesOnWithoutTheBox) {
  const UnusableBox& c = GetParam();
  RuntimeSetup setup;
  setup.serviceSwitches = {c.box};
  setup.adapters = "one";
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(setup));

  const auto start = std::chrono::steady_clock::now();
  const TestSupport::ProcessResult run = RunCertifier(runtime, OnlyTests({"TestMismatchedAdapters"}));
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(run.exitStatus, 0) << Transcript(run);
  EXPECT_EQ(run.out, c.probeOutput + kNotFound + "\nStarting TestMismatchedAdapters\n" + kOneAdapterNotice + "\n\n");
  EXPECT_EQ(run.err, kNotSetUp + "\n");
  if (c.waitsForExchangeLimit) {
    // One exchange with the box was cut off at its limit: the run took that long, and not forever.
    EXPECT_GE(elapsed, std::chrono::seconds(3));
    EXPECT_LT(elapsed, std::chrono::seconds(30));
  }
}

INSTANTIATE_TEST_SUITE_P(Certifier, CertifierUnusableBreakerBoxTest,
                         ::testing::Values(
                             // The reply line keeps its carriage return, so "Version 1.0\r" is another version.
                             UnusableBox{"CarriageReturnBeforeLineFeed", "--breaker-box=1:crlf", "", false},
                             UnusableBox{"OtherFirmwareAlone", "--breaker-box=1:other-firmware", "", false},
                             // The echo line comes, the reply never does.
                             UnusableBox{"EchoLineOnly", "--breaker-box=1:single-line", kNoReply + "\n", true},
                             UnusableBox{"NoAnswerAtAll", "--breaker-box=1:silent", kNoReply + "\n", true},
                             // A 300-character reply is cut to what the reply buffer holds and read up to its line
                             // feed; the cut text is no version either.
                             UnusableBox{"OverLongReply", "--breaker-box=1:long-line", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A box of another firmware on COM1 is passed over; the good box on COM2 then switches the cable
// for the display-lost test, and no operator is asked.
TEST(CertifierPassedOverBreakerBox, BoxOnTheNextPortIsUsed) {
  RuntimeSetup setup;
  setup.serviceSwitches = {"--breaker-box=1:other-firmware", "--breaker-box=2"};
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(setup));
  const TestSupport::ProcessResult run = RunCertifier(runtime, OnlyTests({"TestResponseToDisplayLost"}));
  const std::string transcript = Transcript(run);

  EXPECT_EQ(run.exitStatus, 0) << transcript;
  EXPECT_EQ(run.err, "") << transcript;
  EXPECT_EQ(run.out.find("Could not find breakerbox"), std::string::npos) << transcript;
  EXPECT_EQ(run.out.find("Please unplug"), std::string::npos) << transcript;
  EXPECT_EQ(run.out.find("Please plug"), std::string::npos) << transcript;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"Starting TestResponseToDisplayLost", "INFO: HDMI cable unplugged recorded.",
                               "INFO: HDMI cable attached and ready to use.", "Test PASSED"},
                              missing))
      << "missing \"" << missing << "\"\n"
      << transcript;
  EXPECT_EQ(SummaryOf(run.out), std::vector<std::string>{"TestResponseToDisplayLost: Passed"}) << transcript;
}

// A box that answers the firmware query and then fails at the cable: the display-lost test fails
// with the line that says what went wrong, the run goes on, and no operator is asked.
struct FailingSwitch {
  const char* name;
  const char* fault;                  // the box's fault
  std::vector<std::string> outLines;  // in this order, from the test's start
  std::string err;                    // the whole standard error
  bool waitsForCableLimit;            // a cable wait ran out its 30 s
};

void PrintTo(const FailingSwitch& c, std::ostream* out) { *out << c.name << " (" << c.fault << ")"; }

class CertifierFailingBreakerBoxTest : public ::testing::TestWithParam<FailingSwitch> {};

TEST_P(CertifierFailingBreakerBoxTest, DisplayLostTestFailsInBoundedTime) {
  const FailingSwitch& c = GetParam();
  RuntimeSetup setup;
  setup.serviceSwitches = {std::string("--breaker-box=3:") + c.fault};
  SimulatedRuntime runtime;
  ASSERT_TRUE(runtime.Start(setup));

  const auto start = std::chrono::steady_clock::now();
  const TestSupport::ProcessResult run = RunCertifier(runtime, OnlyTests({"TestResponseToDisplayLost"}));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const std::string transcript = Transcript(run);

  EXPECT_EQ(run.exitStatus, 0) << transcript;
  EXPECT_EQ(run.err, c.err) << transcript;
  std::vector<std::string> expected = {"Starting TestResponseToDisplayLost"};
  expected.insert(expected.end(), c.outLines.begin(), c.outLines.end());
  expected.push_back("Test FAILED");
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, expected, missing)) << "missing \"" << missing << "\"\n" << transcript;
  EXPECT_EQ(run.out.find("Please"), std::string::npos) << "no operator prompt\n" << transcript;
  EXPECT_EQ(run.out.find("INFO: Number of frames submitted after recovering"), std::string::npos) << transcript;
  EXPECT_EQ(SummaryOf(run.out), std::vector<std::string>{"TestResponseToDisplayLost: Failed"}) << transcript;
  if (c.waitsForCableLimit) {
    EXPECT_GE(elapsed, std::chrono::seconds(30)) << transcript;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Certifier, CertifierFailingBreakerBoxTest,
    ::testing::Values(
        // The unplug command goes unanswered: the exchange limit ends it, and nothing waits for a cable.
        FailingSwitch{"UnplugUnanswered", "switch-silent", {kNoReply},
                      "INTERNAL ERROR: Could not disconnect HDMI using breaker box\n", false},
        // Unplugged and watched for ten seconds; the plug-in command then goes unanswered.
        FailingSwitch{"PlugInUnanswered",
                      "plug-in-silent",
                      {"INFO: HDMI cable unplugged recorded.", "INFO: Num display lost errors {n}", kNoReply},
                      "INTERNAL ERROR: Could not connect HDMI using breaker box\n",
                      false},
        // "OK" without switching: the display never reports the cable gone.
        FailingSwitch{"UnplugNeverHappens", "switch-ignored", {},
                      "ERROR: The display did not report the HDMI cable unplugged within 30 seconds.\n", true},
        FailingSwitch{"PlugInNeverHappens",
                      "plug-in-ignored",
                      {"INFO: HDMI cable unplugged recorded.", "INFO: Num display lost errors {n}"},
                      "ERROR: The display did not report the HDMI cable plugged back in within 30 seconds.\n",
                      true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace CertifierE2E
