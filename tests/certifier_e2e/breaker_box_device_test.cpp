// Breaker boxes that do not answer as they should, on the serial ports Certifier probes at start:
// a box it cannot use is passed over (the next port is tried), and when none is usable the run
// goes on with the operator. The simulated service presents each box on a pseudo-terminal.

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

}  // namespace
}  // namespace CertifierE2E
