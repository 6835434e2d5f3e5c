/*
 * Checks EnumDisplayAdapter and LuidFromUevent against a fake sysfs tree, which the VLM_SYSFS_ROOT
 * variable points at for the lifetime of each test. Adapters are the class/drm entries named card
 * plus a number, counted in numeric order. Each adapter's LUID comes from the PCI_SLOT_NAME line
 * of its device's uevent file. Failures are told apart as NotFound, NotPci, Malformed and
 * Unreadable, and an Unreadable failure carries the errno that caused it.
 */
#include "platform/display_adapters.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/platform/platform_test_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using Platform::AdapterError;
using Platform::AdapterLuid;
using Platform::DisplayAdapter;
using Platform::EnumDisplayAdapter;
using TestSupport::ScopedEnv;
using TestSupport::TempDir;
using TestSupport::WriteFile;

// Only PCI_SLOT_NAME changes between calls. The other lines mimic a real uevent, so the parser has
// to pick the slot line out from among them.
std::string Uevent(std::string_view slot) {
  return "DRIVER=amdgpu\nPCI_CLASS=30000\nPCI_ID=1002:73BF\nPCI_SUBSYS_ID=1002:0E3A\nPCI_SLOT_NAME=" +
         std::string(slot) + "\nMODALIAS=pci:v00001002d000073BFsv00001002sd00000E3Abc03sc00i00\n";
}

// A fake sysfs laid out like the real one: class/drm entries are links into devices/.
class FakeSysfs : public ::testing::Test {
 protected:
  // The drm version file is a class/drm entry that is not a card, so every enumeration has to step
  // over at least one non-card name.
  void SetUp() override {
    ASSERT_TRUE(root.Valid());
    ASSERT_EQ(::mkdir((root / "class").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((root / "class/drm").c_str(), 0755), 0);
    ASSERT_TRUE(WriteFile(root / "class/drm/version", "drm 1.1.0 20060810\n"));
  }

  // A card of the PCI device at `slot` with its uevent text, plus the connector and render node
  // entries that sit beside it.
  void AddCard(const std::string& card, std::string_view ueventText, bool withConnectors = true) {
    // The layout mirrors real sysfs: devices/.../cardN-device holds uevent, its drm/cardN folder
    // links back through "device", and class/drm/cardN links to that folder. Connector folders are
    // plain folders whose names begin with the card name.
    const std::string device = root / ("devices/pci0000:00/" + card + "-device");
    ASSERT_TRUE(WriteFile(device + "/uevent", ueventText));
    const std::string cardFolder = device + "/drm/" + card;
    ASSERT_TRUE(WriteFile(cardFolder + "/dev", "226:0\n"));
    ASSERT_EQ(::symlink(device.c_str(), (cardFolder + "/device").c_str()), 0);
    ASSERT_EQ(::symlink(cardFolder.c_str(), (root / ("class/drm/" + card)).c_str()), 0);
    if (withConnectors) {
      for (const char* connector : {"-HDMI-A-1", "-DP-1", "-eDP-1"}) {
        ASSERT_TRUE(WriteFile(root / ("class/drm/" + card + connector + "/status"), "connected\n"));
      }
    }
  }

  // root is declared before env, so the folder exists before its path is exported. env is
  // destroyed first, restoring the variable before the folder is removed.
  TempDir root;
  ScopedEnv env{"VLM_SYSFS_ROOT", root.Path()};
};

// Slot 0000:00:02.0 gives bus 0x00, device 0x02, function 0 as lowPart 0x000200 and domain 0 as
// highPart. Slot 0000:0b:00.0 gives 0x0b0000. The two LUIDs must differ so the headset's adapter
// can be found by LUID.
TEST_F(FakeSysfs, TwoCardsInOrderWithTheHeadsetOnTheSecond) {
  AddCard("card0", Uevent("0000:00:02.0"));  // the monitor's integrated adapter
  AddCard("card1", Uevent("0000:0b:00.0"));  // the headset's discrete adapter
  ASSERT_TRUE(WriteFile(root / "class/drm/renderD128/dev", "226:128\n"));
  ASSERT_TRUE(WriteFile(root / "class/drm/renderD129/dev", "226:129\n"));

  const DisplayAdapter first = EnumDisplayAdapter(0);
  const DisplayAdapter second = EnumDisplayAdapter(1);
  ASSERT_TRUE(first.Ok());
  ASSERT_TRUE(second.Ok());
  EXPECT_EQ(first.ResultCode(), 0);
  EXPECT_EQ(first.cardNumber, 0u);
  EXPECT_EQ(first.luid, (AdapterLuid{0x000200u, 0}));
  EXPECT_EQ(second.cardNumber, 1u);
  EXPECT_EQ(second.luid, (AdapterLuid{0x0b0000u, 0}));
  const AdapterLuid headset{0x0b0000u, 0};
  EXPECT_FALSE(first.luid == headset);

  // Connectors and render nodes are no adapters: there is no third one.
  const DisplayAdapter third = EnumDisplayAdapter(2);
  // Index 2 exists neither among the cards nor among the connector and renderD entries.
  EXPECT_EQ(third.error, AdapterError::NotFound);
  EXPECT_EQ(third.ResultCode(), -2005270526);
}

// Text order would be card1, card10, card2. Numeric order puts card2 at index 1 and card10 at
// index 2.
TEST_F(FakeSysfs, CardsInNumericNotTextOrder) {
  AddCard("card10", Uevent("0000:10:00.0"));
  AddCard("card2", Uevent("0000:02:00.0"));
  AddCard("card1", Uevent("0000:01:00.0"));
  const struct {
    unsigned card;
    uint32_t lowPart;
  } expected[] = {{1, 0x010000u}, {2, 0x020000u}, {10, 0x100000u}};
  for (uint32_t i = 0; i < 3; ++i) {
    const DisplayAdapter adapter = EnumDisplayAdapter(i);
    ASSERT_TRUE(adapter.Ok()) << i;
    EXPECT_EQ(adapter.cardNumber, expected[i].card);
    EXPECT_EQ(adapter.luid.lowPart, expected[i].lowPart);
  }
  EXPECT_EQ(EnumDisplayAdapter(3).error, AdapterError::NotFound);
}

// None of these names counts as a card: one has a connector suffix, one has another prefix, and
// cardX has no number after "card".
TEST_F(FakeSysfs, NoCardMeansNotFound) {
  ASSERT_TRUE(WriteFile(root / "class/drm/card0-HDMI-A-1/status", "connected\n"));
  ASSERT_TRUE(WriteFile(root / "class/drm/renderD128/dev", "226:128\n"));
  ASSERT_TRUE(WriteFile(root / "class/drm/cardX/dev", "226:9\n"));
  const DisplayAdapter adapter = EnumDisplayAdapter(0);
  EXPECT_EQ(adapter.error, AdapterError::NotFound);
  EXPECT_EQ(adapter.ResultCode(), -2005270526);
  EXPECT_EQ(adapter.ResultCode(), Platform::kAdapterNotFound);
}

// With no class/drm at all, the result is NotFound rather than Unreadable, unlike the case where
// class/drm is a file.
TEST(DisplayAdaptersTest, MachineWithoutDrmHasNoAdapters) {
  TempDir root;
  ScopedEnv env("VLM_SYSFS_ROOT", root.Path());
  EXPECT_EQ(EnumDisplayAdapter(0).ResultCode(), -2005270526);
}

// The index counts cards that are present, so card1 is index 0 when card0 is absent.
TEST_F(FakeSysfs, FirstCardPresentIsAdapterZeroWhenNumbersHaveGaps) {
  AddCard("card1", Uevent("0000:03:00.0"));
  const DisplayAdapter adapter = EnumDisplayAdapter(0);
  ASSERT_TRUE(adapter.Ok());
  EXPECT_EQ(adapter.cardNumber, 1u);
  EXPECT_EQ(adapter.luid, (AdapterLuid{0x030000u, 0}));
}

// The bad slot lacks its ".function" part. card1 keeps index 1, and its domain 0001 becomes
// highPart 1 while bus 0c, device 00, function 1 give 0x0c0001.
TEST_F(FakeSysfs, MalformedUeventFailsOnlyItsAdapter) {
  AddCard("card0", Uevent("0000:0b:00"));
  AddCard("card1", Uevent("0001:0c:00.1"));
  const DisplayAdapter broken = EnumDisplayAdapter(0);
  EXPECT_EQ(broken.error, AdapterError::Malformed);
  EXPECT_EQ(broken.ResultCode(), Platform::kAdapterFailure);
  EXPECT_EQ(broken.luid, AdapterLuid{});
  const DisplayAdapter good = EnumDisplayAdapter(1);
  ASSERT_TRUE(good.Ok());
  EXPECT_EQ(good.luid, (AdapterLuid{0x0c0001u, 1}));
}

// No PCI_SLOT_NAME line gives NotPci. NotPci and Malformed map to the same kAdapterFailure code.
TEST_F(FakeSysfs, DeviceWithoutPciAddressIsNotPci) {
  AddCard("card0", "DRIVER=simple-framebuffer\nOF_NAME=framebuffer\nMODALIAS=of:Nframebuffer\n");
  const DisplayAdapter adapter = EnumDisplayAdapter(0);
  EXPECT_EQ(adapter.error, AdapterError::NotPci);
  EXPECT_EQ(adapter.ResultCode(), Platform::kAdapterFailure);
}

// card0 is a plain folder without a device link, so reading its uevent fails with ENOENT. The card
// number is still taken from the entry name.
TEST_F(FakeSysfs, MissingUeventIsUnreadableWithItsSystemError) {
  ASSERT_TRUE(WriteFile(root / "class/drm/card0/dev", "226:0\n"));
  const DisplayAdapter adapter = EnumDisplayAdapter(0);
  EXPECT_EQ(adapter.error, AdapterError::Unreadable);
  EXPECT_EQ(adapter.systemError, ENOENT);
  EXPECT_EQ(adapter.cardNumber, 0u);
  EXPECT_EQ(adapter.ResultCode(), static_cast<int32_t>(0x80070002u));
}

TEST(DisplayAdaptersTest, DrmClassThatIsNoFolderIsUnreadable) {
  TempDir root;
  ScopedEnv env("VLM_SYSFS_ROOT", root.Path());
  ASSERT_TRUE(WriteFile(root / "class/drm", "not a folder"));
  const DisplayAdapter adapter = EnumDisplayAdapter(0);
  EXPECT_EQ(adapter.error, AdapterError::Unreadable);
  EXPECT_EQ(adapter.systemError, ENOTDIR);
}

// luid is compared only when error is None. name becomes the generated test name.
struct UeventCase {
  const char* name;
  std::string text;
  AdapterError error;
  AdapterLuid luid;
};

class LuidFromUeventTest : public ::testing::TestWithParam<UeventCase> {};

TEST_P(LuidFromUeventTest, ParsesThePciSlot) {
  const UeventCase& c = GetParam();
  // The sentinel shows that a failed parse leaves the caller's LUID untouched.
  AdapterLuid luid{0xdeadbeefu, 77};  // left alone on failure
  EXPECT_EQ(Platform::LuidFromUevent(c.text, luid), c.error);
  if (c.error == AdapterError::None) {
    EXPECT_EQ(luid, c.luid);
  } else {
    EXPECT_EQ(luid, (AdapterLuid{0xdeadbeefu, 77}));
  }
}

// The cases pin down the slot format: a domain of 4 to 8 hex digits (5 works, 3 and 9 do not),
// two-digit bus, device at most 0x1f, function at most 7, either letter case, and no sign, blank
// or trailing character. The key only counts at the start of a line. Domain ffffffff reads back as
// highPart -1.
INSTANTIATE_TEST_SUITE_P(
    Slots, LuidFromUeventTest,
    ::testing::Values(
        UeventCase{"Integrated", Uevent("0000:00:02.0"), AdapterError::None, {0x000200u, 0}},
        UeventCase{"AllFieldsUsed", Uevent("0003:e1:1f.7"), AdapterError::None, {0xe11f07u, 3}},
        UeventCase{"UpperCaseHex", Uevent("00AB:C1:0A.2"), AdapterError::None, {0xc10a02u, 0xab}},
        UeventCase{"WideDomain", Uevent("10000:01:00.0"), AdapterError::None, {0x010000u, 0x10000}},
        UeventCase{"HighestDomain", Uevent("ffffffff:ff:1f.7"), AdapterError::None, {0xff1f07u, -1}},
        UeventCase{"SlotOnly", "PCI_SLOT_NAME=0000:0b:00.0", AdapterError::None, {0x0b0000u, 0}},
        UeventCase{"NoSlotLine", "DRIVER=vkms\nMODALIAS=platform:vkms\n", AdapterError::NotPci, {}},
        UeventCase{"Empty", "", AdapterError::NotPci, {}},
        UeventCase{"SlotKeyOnlyAsSuffix", "XPCI_SLOT_NAME=0000:0b:00.0\n", AdapterError::NotPci, {}},
        UeventCase{"NoFunction", Uevent("0000:0b:00"), AdapterError::Malformed, {}},
        UeventCase{"EmptyValue", Uevent(""), AdapterError::Malformed, {}},
        UeventCase{"ShortDomain", Uevent("000:0b:00.0"), AdapterError::Malformed, {}},
        UeventCase{"DomainTooWide", Uevent("100000000:0b:00.0"), AdapterError::Malformed, {}},
        UeventCase{"ShortBus", Uevent("0000:b:00.0"), AdapterError::Malformed, {}},
        UeventCase{"DeviceOutOfRange", Uevent("0000:0b:20.0"), AdapterError::Malformed, {}},
        UeventCase{"FunctionOutOfRange", Uevent("0000:0b:00.8"), AdapterError::Malformed, {}},
        UeventCase{"NotHex", Uevent("0000:0g:00.0"), AdapterError::Malformed, {}},
        UeventCase{"TrailingBlank", Uevent("0000:0b:00.0 "), AdapterError::Malformed, {}},
        UeventCase{"TrailingGarbage", Uevent("0000:0b:00.0x"), AdapterError::Malformed, {}},
        UeventCase{"SignedField", Uevent("0000:+b:00.0"), AdapterError::Malformed, {}},
        UeventCase{"ExtraColon", Uevent("0000:0b:00:00.0"), AdapterError::Malformed, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
