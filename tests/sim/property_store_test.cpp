/*
 * Tests PropertyStore, the service's table of named, typed values. A fresh store already holds the
 * listed tool and profile properties, each with a fixed kind. Set and Get take a name and a kind
 * and report a Status. Wrong kinds, bad names and bad values are refused, and the stored value
 * stays as it was. The typed getters (GetFloat, GetInt, GetBool) return the caller's default when
 * the kind differs. New names are added until the store is full; after that, existing names can
 * still change.
 */
#include "sim/service/property_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Sim {
namespace {

using Protocol::PropertyKind;
using Status = PropertyStore::Status;

// A default property that must exist, and the kind it must have.
struct DefaultCase {
  const char* name;
  PropertyKind kind;
};

class PropertyDefaultsTest : public ::testing::TestWithParam<DefaultCase> {};

// Reads from a fresh store with no Set first, so only the built-in defaults can make this pass.
TEST_P(PropertyDefaultsTest, ExistsFromTheStartWithItsKind) {
  PropertyStore store;
  PropertyValue value;
  EXPECT_EQ(store.Get(GetParam().name, GetParam().kind, value), Status::Ok) << GetParam().name;
  EXPECT_EQ(value.kind, GetParam().kind);
}

// Every property Certifier and Knobshell read or write, and the profile applications may read.
INSTANTIATE_TEST_SUITE_P(
    ToolProperties, PropertyDefaultsTest,
    ::testing::Values(DefaultCase{"FrequentTelEventPid", PropertyKind::Int},
                      DefaultCase{"FakeIADEnabled", PropertyKind::Bool}, DefaultCase{"FakeIAD", PropertyKind::Float},
                      DefaultCase{"server:PerfHudModeAll", PropertyKind::Int},
                      DefaultCase{"DebugHudStereoGuideSize2f", PropertyKind::FloatArray},
                      DefaultCase{"DebugHudStereoGuidePosition3f", PropertyKind::FloatArray},
                      DefaultCase{"DebugHudStereoGuideYawPitchRoll3f", PropertyKind::FloatArray},
                      DefaultCase{"DebugHudStereoGuideColor4f", PropertyKind::FloatArray},
                      DefaultCase{"DebugHudStereoMode", PropertyKind::Int},
                      DefaultCase{"DebugHudStereoGuideInfoEnable", PropertyKind::Bool},
                      DefaultCase{"LayerHudMode", PropertyKind::Int}, DefaultCase{"LayerHudCurrentLayer", PropertyKind::Int},
                      DefaultCase{"LayerHudShowAll", PropertyKind::Bool},
                      DefaultCase{"server:DebugHMDType", PropertyKind::Int},
                      DefaultCase{"server:PixelsPerDisplayPixelOverride", PropertyKind::Float},
                      DefaultCase{"server:CompositorSaveFrameMode", PropertyKind::Int},
                      DefaultCase{"server:AdaptiveCompositorKickoff", PropertyKind::Bool},
                      DefaultCase{"server:EnableAdaptiveGpuPerfScale", PropertyKind::Bool},
                      DefaultCase{"server:RecordingEnabled", PropertyKind::Bool},
                      DefaultCase{"server:RecordingFileName", PropertyKind::String},
                      DefaultCase{"server:ReplayEnabled", PropertyKind::Bool},
                      DefaultCase{"server:ReplayInit", PropertyKind::String},
                      DefaultCase{"server:LayerModifier", PropertyKind::FloatArray},
                      DefaultCase{"User", PropertyKind::String}, DefaultCase{"Name", PropertyKind::String},
                      DefaultCase{"Gender", PropertyKind::String}, DefaultCase{"PlayerHeight", PropertyKind::Float},
                      DefaultCase{"EyeHeight", PropertyKind::Float},
                      DefaultCase{"NeckEyeDistance", PropertyKind::FloatArray},
                      DefaultCase{"EyeToNoseDist", PropertyKind::FloatArray}, DefaultCase{"IPD", PropertyKind::Float}));

TEST(PropertyStoreTest, SetThenGetRoundTripsEveryKind) {
  PropertyStore store;
  // One value of each kind. The names are built from KindName, so each kind gets a new property of
  // its own.
  const PropertyValue values[] = {PropertyValue::Int(-7), PropertyValue::Bool(true), PropertyValue::Float(0.07f),
                                  PropertyValue::Floats({1, 2, 3}), PropertyValue::String("rec.bin")};
  for (const PropertyValue& value : values) {
    const std::string name = std::string("Test") + PropertyStore::KindName(value.kind);
    ASSERT_EQ(store.Set(name, value), Status::Ok);
    PropertyValue read;
    ASSERT_EQ(store.Get(name, value.kind, read), Status::Ok);
    // All four value fields are compared, so each kind must land in its own field and leave the
    // others at their defaults.
    EXPECT_EQ(read.integer, value.integer);
    EXPECT_EQ(read.real, value.real);
    EXPECT_EQ(read.floats, value.floats);
    EXPECT_EQ(read.text, value.text);
  }
}

TEST(PropertyStoreTest, AKindMismatchIsRefusedAndLeavesTheValue) {
  PropertyStore store;
  // FakeIAD is a float, so an Int write and an Int read are both refused. Its default of 0.064
  // survives. GetInt returns the caller's 99 because the kind differs.
  EXPECT_EQ(store.Set("FakeIAD", PropertyValue::Int(1)), Status::WrongKind);
  PropertyValue value;
  EXPECT_EQ(store.Get("FakeIAD", PropertyKind::Int, value), Status::WrongKind);
  EXPECT_FLOAT_EQ(store.GetFloat("FakeIAD", 0), 0.064f);
  EXPECT_EQ(store.GetInt("FakeIAD", 99), 99);
}

TEST(PropertyStoreTest, InvalidNamesAndValuesAreRefused) {
  PropertyStore store;
  // Refused cases: an empty name; a name one past kMaxPropertyName; a NaN or infinite float; an
  // int of 2^40; text one past kMaxPropertyText; text with an embedded NUL; and 65 floats. FakeIAD
  // still reads its default afterwards.
  EXPECT_EQ(store.Set("", PropertyValue::Int(1)), Status::Invalid);
  EXPECT_EQ(store.Set(std::string(Protocol::kMaxPropertyName + 1, 'n'), PropertyValue::Int(1)), Status::Invalid);
  EXPECT_EQ(store.Set("FakeIAD", PropertyValue::Float(std::numeric_limits<float>::quiet_NaN())), Status::Invalid);
  EXPECT_EQ(store.Set("FakeIAD", PropertyValue::Float(INFINITY)), Status::Invalid);
  EXPECT_EQ(store.Set("FrequentTelEventPid", PropertyValue::Int(int64_t{1} << 40)), Status::Invalid);
  EXPECT_EQ(store.Set("Name", PropertyValue::String(std::string(Protocol::kMaxPropertyText + 1, 'x'))), Status::Invalid);
  EXPECT_EQ(store.Set("Name", PropertyValue::String(std::string("a\0b", 3))), Status::Invalid);
  EXPECT_EQ(store.Set("server:LayerModifier", PropertyValue::Floats(std::vector<float>(65, 1.0f))), Status::Invalid);
  EXPECT_FLOAT_EQ(store.GetFloat("FakeIAD", 0), 0.064f);
}

TEST(PropertyStoreTest, UnknownNamesAreCreatedUntilTheStoreIsFull) {
  PropertyStore store;
  PropertyValue value;
  // An unknown name reads as Absent rather than as a value of the asked kind.
  EXPECT_EQ(store.Get("Brand.New", PropertyKind::Int, value), Status::Absent);
  size_t added = 0;
  while (store.Set("p" + std::to_string(added), PropertyValue::Int(1)) == Status::Ok) ++added;
  EXPECT_LT(added, PropertyStore::kMaxProperties);
  EXPECT_EQ(store.Set("p" + std::to_string(added), PropertyValue::Int(1)), Status::Full);
  // An existing property can still change when the store is full.
  EXPECT_EQ(store.Set("FakeIADEnabled", PropertyValue::Bool(true)), Status::Ok);
  EXPECT_TRUE(store.GetBool("FakeIADEnabled", false));
}

}  // namespace
}  // namespace Sim
