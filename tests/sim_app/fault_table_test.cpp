/*
 * Checks FaultTable and its lookups. There must be one entry per Fault value, in enum order, so
 * that InfoOf can index by value. Names must be unique lower-case words joined by single hyphens,
 * each with help text longer than 20 characters. FindFault must match whole names only, and the
 * table fixes which faults take milliseconds, optional milliseconds or a property name.
 */
#include "sim/app/fault_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace SampleApp;

TEST(FaultTableTest, EveryFaultHasOneEntryInEnumOrder) {
  ASSERT_EQ(FaultTable().size(), kFaultCount);
  for (std::size_t i = 0; i < kFaultCount; ++i) {
    EXPECT_EQ(static_cast<std::size_t>(FaultTable()[i].fault), i) << FaultTable()[i].name;
    // InfoOf must return the table entry itself, compared by address, and not a copy.
    EXPECT_EQ(&InfoOf(static_cast<Fault>(i)), &FaultTable()[i]);
  }
}

TEST(FaultTableTest, NamesAreDistinctLowerCaseWordsJoinedByHyphens) {
  std::set<std::string> seen;
  for (const FaultInfo& info : FaultTable()) {
    const std::string name = info.name;
    EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
    ASSERT_FALSE(name.empty());
    EXPECT_NE(name.front(), '-') << name;
    EXPECT_NE(name.back(), '-') << name;
    EXPECT_EQ(name.find("--"), std::string::npos) << name;
    for (char c : name) EXPECT_TRUE((c >= 'a' && c <= 'z') || c == '-') << name;
    EXPECT_GT(std::string(info.help).size(), 20u) << name;
  }
}

TEST(FaultTableTest, FindFaultMatchesWholeNamesExactly) {
  for (const FaultInfo& info : FaultTable()) {
    const FaultInfo* found = FindFault(info.name);
    ASSERT_NE(found, nullptr) << info.name;
    EXPECT_EQ(found->fault, info.fault);
  }
  // Empty text, prefixes, extra characters, other case, leading spaces and a name given with its
  // value must all miss.
  for (const char* miss : {"", "one", "one-eye-", "One-Eye", " one-eye", "crash-after=5"}) {
    EXPECT_EQ(FindFault(miss), nullptr) << '"' << miss << '"';
  }
}

TEST(FaultTableTest, TheTimedFaultsTakeMillisecondsAndReadPropertyTakesAName) {
  for (const FaultInfo& info : FaultTable()) {
    FaultArgument expected = FaultArgument::None;
    if (info.fault == Fault::LateFirstFrame || info.fault == Fault::CrashAfter || info.fault == Fault::ExitAfter) {
      expected = FaultArgument::Milliseconds;
    }
    if (info.fault == Fault::HeadLockedFirstFrame) expected = FaultArgument::OptionalMilliseconds;
    if (info.fault == Fault::ReadProperty) expected = FaultArgument::PropertyName;
    EXPECT_EQ(info.argument, expected) << info.name;
  }
}

}  // namespace
