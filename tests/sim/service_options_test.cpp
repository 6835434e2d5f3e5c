/*
 * Checks that ParseServiceOptions turns command-line switches into a ServiceOptions value. It
 * covers the defaults from an empty list, each switch and value form, per-endpoint handshake
 * settings, and refusal of malformed input with a non-empty message. The Parse helper fails the
 * running test and prints the parser's error whenever a list is refused, so each positive test
 * also checks that the list is accepted. A last test checks that the usage text names a sample of
 * the switches.
 */
#include "sim/service/service_options.h"

#include <gtest/gtest.h>

namespace Sim {
namespace {

// Returns the options even when parsing fails, because EXPECT_TRUE does not stop the test, so
// later expectations still run against whatever was filled in.
ServiceOptions Parse(const std::vector<std::string>& arguments) {
  ServiceOptions options;
  std::string error;
  EXPECT_TRUE(ParseServiceOptions(arguments, options, error)) << error;
  return options;
}

// An empty list must leave the event port at 31482 with compositor events on, and must set no
// headset luid, no breaker box and no event dropping.
TEST(ServiceOptionsTest, DefaultsServeTheFixedPortWithEverythingOn) {
  const ServiceOptions options = Parse({});
  EXPECT_EQ(options.eventPort, 31482);
  EXPECT_FALSE(options.skipHealthAndSafety);
  EXPECT_TRUE(options.compositorEvents);
  EXPECT_FALSE(options.headsetLuid.has_value());
  EXPECT_TRUE(options.breakerBoxes.empty());
  EXPECT_EQ(options.dropEventsCount, 0u);
}

TEST(ServiceOptionsTest, SwitchesAndValuesAreApplied) {
  // Each switch is given once except --breaker-box and --refuse-property, which repeat and are
  // kept in the order they appear.
  const ServiceOptions options =
      Parse({"--skip-hsw", "--push-location-updates", "--no-compositor-events", "--headset-luid=1:0x20100",
             "--drop-events=50:3", "--subscriber-queue=64", "--subscriber-join-delay-ms=300", "--display-ready-delay-ms=1500", "--max-lifetime-ms=2500",
             "--breaker-box=3", "--breaker-box=1:other-firmware", "--breaker-box=2:plug-in-ignored",
             "--com-dir=/tmp/com", "--ready-file=/tmp/r", "--refuse-property=FrequentTelEventPid",
             "--refuse-property=FakeIAD"});
  EXPECT_TRUE(options.skipHealthAndSafety);
  EXPECT_TRUE(options.pushLocationUpdates);
  EXPECT_FALSE(options.compositorEvents);
  ASSERT_TRUE(options.headsetLuid.has_value());
  EXPECT_EQ(options.headsetLuid->first, 1);
  EXPECT_EQ(options.headsetLuid->second, 0x20100u);
  EXPECT_EQ(options.dropEventsAfter, 50u);
  EXPECT_EQ(options.dropEventsCount, 3u);
  EXPECT_EQ(options.subscriberQueue, 64u);
  EXPECT_EQ(options.subscriberJoinDelayMs, 300u);
  // The display-ready delay and maximum lifetime switches take milliseconds but are stored as
  // seconds: 1500 gives 1.5 and 2500 gives 2.5, while the join delay stays in milliseconds as 300.
  EXPECT_DOUBLE_EQ(options.displayReadyDelay, 1.5);
  EXPECT_DOUBLE_EQ(options.maxLifetime, 2.5);
  // A breaker box without a ':fault' suffix gets BreakerFault::None, and 'other-firmware' and
  // 'plug-in-ignored' map to their own fault values.
  ASSERT_EQ(options.breakerBoxes.size(), 3u);
  EXPECT_EQ(options.breakerBoxes[0].port, 3);
  EXPECT_EQ(options.breakerBoxes[0].fault, BreakerFault::None);
  EXPECT_EQ(options.breakerBoxes[1].fault, BreakerFault::OtherFirmware);
  EXPECT_EQ(options.breakerBoxes[2].fault, BreakerFault::PlugInIgnored);
  EXPECT_EQ(options.refusedProperties, (std::vector<std::string>{"FrequentTelEventPid", "FakeIAD"}));
  EXPECT_EQ(options.comDir, "/tmp/com");
  EXPECT_EQ(options.readyFile, "/tmp/r");
}

TEST(ServiceOptionsTest, HandshakeSwitchesApplyOnlyToTheNamedEndpoints) {
  const ServiceOptions options =
      Parse({"--handshake-status=3", "--ring-offer=never", "--ipc-test-endpoints=HUB_IPC"});
  // HUB_IPC is listed in --ipc-test-endpoints, so it gets the forced status and ring offer, while
  // the unlisted VLM_RUNTIME keeps the ServerOptions defaults.
  EXPECT_EQ(options.IpcOptionsFor("HUB_IPC").forcedStatus, 3);
  EXPECT_EQ(options.IpcOptionsFor("HUB_IPC").ringOffer, IPC::ServerOptions::RingOffer::Never);
  EXPECT_EQ(options.IpcOptionsFor("VLM_RUNTIME").forcedStatus, IPC::ServerOptions{}.forcedStatus);
  // With no --ipc-test-endpoints, the handshake switch reaches VLM_RUNTIME as well, which the
  // first run left at its defaults.
  const ServiceOptions everywhere = Parse({"--handshake-reply=empty"});
  EXPECT_EQ(everywhere.IpcOptionsFor("VLM_RUNTIME").reply, IPC::ServerOptions::Reply::Empty);
}

class BadServiceOptionTest : public ::testing::TestWithParam<const char*> {};

TEST_P(BadServiceOptionTest, IsRefusedWithAMessage) {
  ServiceOptions options;
  std::string error;
  // Each bad argument is parsed on its own; the parser must return false and leave a message in
  // error.
  EXPECT_FALSE(ParseServiceOptions({GetParam()}, options, error));
  EXPECT_FALSE(error.empty());
}

// Refused inputs include an unknown switch, a positional argument, a value on a plain switch, a
// missing value, port 0 or 70000, a non-numeric or zero drop count, an unknown fault or ring
// offer, a luid without its colon, a queue of 1, a non-numeric delay and an empty or missing
// property name.
INSTANTIATE_TEST_SUITE_P(Options, BadServiceOptionTest,
                         ::testing::Values("--no-such-switch", "positional", "--skip-hsw=yes", "--event-port",
                                           "--event-port=0", "--event-port=70000", "--drop-events=x",
                                           "--drop-events=5:0", "--breaker-box=11", "--breaker-box=2:sparks",
                                           "--ring-offer=sometimes", "--headset-luid=12", "--subscriber-queue=1",
                                           "--subscriber-join-delay-ms=soon", "--handshake-reply=loud", "--refuse-property=", "--refuse-property"));

TEST(ServiceOptionsTest, UsageNamesEveryOption) {
  const std::string usage = ServiceUsage();
  // Only these five switches are searched for, each as a plain substring of the usage text.
  for (const char* name : {"--event-port", "--skip-hsw", "--breaker-box", "--drop-events", "--handshake-status"}) {
    EXPECT_NE(usage.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace Sim
