/*
 * Checks the breaker box's line protocol. A BreakerBoxProtocol is built with one BreakerFault and
 * fed raw bytes. Each Feed returns the bytes the box would send back and, when a switch took
 * effect, the new HDMI state. Every answered line begins with an echo of the command. Two further
 * tests feed bytes across several calls: one shows that an unfinished line is kept until its line
 * feed, the other that an overlong line is refused and the next line still works.
 */
#include "sim/service/breaker_box_protocol.h"

#include <gtest/gtest.h>

namespace Sim {
namespace {

// One table row. `output` is the exact reply, and `hdmi` is nullopt when no switch took effect,
// even if the box answered OK.
struct ProtocolCase {
  const char* name;
  BreakerFault fault;
  std::string input;
  std::string output;
  std::optional<bool> hdmi;
};

class BreakerBoxProtocolTest : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(BreakerBoxProtocolTest, AnswersAndSwitches) {
  BreakerBoxProtocol sut(GetParam().fault);
  // Each case uses a fresh protocol and a single Feed call. Several commands in one input are
  // answered in order, and only the last switch shows: HDMI=0 then HDMI=1 reports true.
  const BreakerBoxProtocol::Output output = sut.Feed(GetParam().input);
  EXPECT_EQ(output.bytes, GetParam().output);
  EXPECT_EQ(output.hdmi, GetParam().hdmi);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BreakerBoxProtocolTest,
    ::testing::Values(
        ProtocolCase{"Firmware", BreakerFault::None, "FWVER?\n", "FWVER?\nVersion 1.0\n", std::nullopt},
        ProtocolCase{"Unplug", BreakerFault::None, "HDMI=0\n", "HDMI=0\nOK\n", false},
        ProtocolCase{"Plug", BreakerFault::None, "HDMI=1\n", "HDMI=1\nOK\n", true},
        ProtocolCase{"Unknown", BreakerFault::None, "RESET\n", "RESET\nERR unknown command\n", std::nullopt},
        ProtocolCase{"CarriageReturnAndNulsIgnored", BreakerFault::None, std::string("FW\0VER?\r\n", 9),
                     "FWVER?\nVersion 1.0\n", std::nullopt},
        ProtocolCase{"NoLineFeedNoAnswer", BreakerFault::None, "FWVER?", "", std::nullopt},
        ProtocolCase{"TwoCommandsLastSwitchCounts", BreakerFault::None, "HDMI=0\nHDMI=1\n", "HDMI=0\nOK\nHDMI=1\nOK\n",
                     true},
        ProtocolCase{"OtherFirmware", BreakerFault::OtherFirmware, "FWVER?\n", "FWVER?\nVersion 0.9\n", std::nullopt},
        ProtocolCase{"SilentNeitherAnswersNorSwitches", BreakerFault::Silent, "FWVER?\nHDMI=0\n", "", std::nullopt},
        ProtocolCase{"SingleLineSendsTheEchoOnly", BreakerFault::SingleLine, "HDMI=0\n", "HDMI=0\n", false},
        ProtocolCase{"CarriageReturnFault", BreakerFault::CarriageReturn, "FWVER?\n", "FWVER?\r\nVersion 1.0\r\n",
                     std::nullopt},
        ProtocolCase{"LongLine", BreakerFault::LongLine, "FWVER?\n", "FWVER?\nVersion 1.0" + std::string(289, '.') + "\n",
                     std::nullopt},
        // Faults that leave the firmware check sound and spoil the switching.
        ProtocolCase{"SwitchSilentAnswersTheFirmwareQuery", BreakerFault::SwitchSilent, "FWVER?\n",
                     "FWVER?\nVersion 1.0\n", std::nullopt},
        ProtocolCase{"SwitchSilentNeitherAnswersNorSwitches", BreakerFault::SwitchSilent, "HDMI=0\nHDMI=1\n", "",
                     std::nullopt},
        ProtocolCase{"SwitchIgnoredSaysOkAndSwitchesNothing", BreakerFault::SwitchIgnored, "HDMI=0\nHDMI=1\n",
                     "HDMI=0\nOK\nHDMI=1\nOK\n", std::nullopt},
        ProtocolCase{"PlugInSilentStillUnplugs", BreakerFault::PlugInSilent, "HDMI=0\nHDMI=1\n", "HDMI=0\nOK\n",
                     false},
        ProtocolCase{"PlugInIgnoredStillUnplugs", BreakerFault::PlugInIgnored, "HDMI=0\nHDMI=1\n",
                     "HDMI=0\nOK\nHDMI=1\nOK\n", false}),
    [](const auto& info) { return std::string(info.param.name); });

// "HD" and "MI=" produce nothing. "0\nFW" answers the completed HDMI=0 and keeps "FW", which joins
// "VER?\n" to form one firmware query.
TEST(BreakerBoxProtocolSplitTest, BytesMayArriveInAnyPieces) {
  BreakerBoxProtocol sut(BreakerFault::None);
  EXPECT_TRUE(sut.Feed("HD").bytes.empty());
  EXPECT_TRUE(sut.Feed("MI=").bytes.empty());
  const BreakerBoxProtocol::Output output = sut.Feed("0\nFW");
  EXPECT_EQ(output.bytes, "HDMI=0\nOK\n");
  EXPECT_EQ(output.hdmi, false);
  EXPECT_EQ(sut.Feed("VER?\n").bytes, "FWVER?\nVersion 1.0\n");
}

// A million bytes without a line feed give no reply. When the line finally ends, the echo holds
// only the first kMaxCommand bytes, so the rest, including the trailing HDMI=0, was discarded and
// switches nothing.
TEST(BreakerBoxProtocolSplitTest, AnOverlongLineIsRefusedWithoutBeingKept) {
  BreakerBoxProtocol sut(BreakerFault::None);
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(sut.Feed(std::string(1000, 'x')).bytes.empty());
  const BreakerBoxProtocol::Output output = sut.Feed("HDMI=0\n");
  EXPECT_EQ(output.bytes, std::string(BreakerBoxProtocol::kMaxCommand, 'x') + "\nERR line too long\n");
  EXPECT_FALSE(output.hdmi.has_value());
  // The next line is a command again.
  EXPECT_EQ(sut.Feed("FWVER?\n").bytes, "FWVER?\nVersion 1.0\n");
}

}  // namespace
}  // namespace Sim
