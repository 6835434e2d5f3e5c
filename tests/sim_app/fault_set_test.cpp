/*
 * Checks ParseFaults, which reads a comma-separated list of fault switches into a FaultSet,
 * together with the set's queries. Accepted lists are compared through the text FaultSet::Describe
 * writes. That text lists switches in table order rather than input order and prints numbers
 * without leading zeros. A refused list must return false and put an error naming the bad item
 * into the error string. It must also leave the set exactly as it was before the call. Further
 * tests cover every switch at once, the values kept per switch, the round trip through Describe
 * and the property-name length limit.
 */
#include "sim/app/fault_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace SampleApp;

// A switch list naming every fault, with a value where one is needed.
std::string EveryFault() {
  // Walks FaultTable in its own order, so the result is also what Describe writes for the full
  // set, which the all-at-once test relies on.
  std::string text;
  for (const FaultInfo& info : FaultTable()) {
    if (!text.empty()) text += ',';
    text += info.name;
    // Each timed switch gets 100 plus the list's length so far, so no two values match and a value
    // stored under the wrong switch would show. For example, a first entry whose name is 16
    // characters long gets "=116".
    if (info.argument == FaultArgument::Milliseconds || info.argument == FaultArgument::OptionalMilliseconds) {
      text += "=" + std::to_string(100 + text.size());
    }
    // The valid cases accept IPD as a property name, and the all-at-once test reads it back
    // through PropertyName.
    if (info.argument == FaultArgument::PropertyName) text += "=IPD";
  }
  return text;
}

// One accepted list and the description it must produce; an empty description also means the set
// must report Empty.
struct ValidCase {
  const char* text;
  const char* described;  // the set, as FaultSet::Describe writes it
};

class ValidFaultListTest : public testing::TestWithParam<ValidCase> {};

TEST_P(ValidFaultListTest, ParsesToTheNamedSwitches) {
  FaultSet faults;
  std::string error;
  // ASSERT stops the case on a failed parse and prints the parser's error, so Describe is never
  // compared against a set that was not filled.
  ASSERT_TRUE(ParseFaults(GetParam().text, faults, error)) << error;
  EXPECT_EQ(faults.Describe(), GetParam().described);
  // Ties Empty to Describe: the set is empty exactly when its description is.
  EXPECT_EQ(faults.Empty(), std::string(GetParam().described).empty());
}

// Blank and whitespace-only lists give an empty set, and spaces and tabs around names and around
// '=' are dropped. Output order follows the table, not the input. 0 and 2147483647 are accepted as
// bounds, leading zeros vanish, and property names may contain ':'.
INSTANTIATE_TEST_SUITE_P(
    Lists, ValidFaultListTest,
    testing::Values(ValidCase{"", ""}, ValidCase{"  \t ", ""}, ValidCase{"no-frames", "no-frames"},
                    ValidCase{"one-eye,old-sdk", "old-sdk,one-eye"},
                    ValidCase{" one-eye ,\told-sdk ", "old-sdk,one-eye"},
                    ValidCase{"late-first-frame=6000", "late-first-frame=6000"},
                    ValidCase{"late-first-frame=0", "late-first-frame=0"},
                    ValidCase{"crash-after = 250", "crash-after=250"},
                    ValidCase{"exit-after=2147483647", "exit-after=2147483647"},
                    ValidCase{"exit-after=0007", "exit-after=7"}, ValidCase{"read-property=IPD", "read-property=IPD"},
                    ValidCase{"read-property=server:DebugHMDType", "read-property=server:DebugHMDType"},
                    ValidCase{"second-session-process,read-property=FakeIAD,crash-after=5",
                              "read-property=FakeIAD,crash-after=5,second-session-process"}));

TEST(FaultSetTest, EveryFaultCanBeSwitchedOnAtOnce) {
  FaultSet faults;
  std::string error;
  ASSERT_TRUE(ParseFaults(EveryFault(), faults, error)) << error;
  // Has must be true for each table entry, and a failure names the entry.
  for (const FaultInfo& info : FaultTable()) EXPECT_TRUE(faults.Has(info.fault)) << info.name;
  EXPECT_EQ(faults.Describe(), EveryFault());
  EXPECT_EQ(faults.PropertyName(), "IPD");
}

// Milliseconds returns 0 for a switch that was not given, and PropertyName is empty when
// read-property is absent.
TEST(FaultSetTest, ValuesBelongToTheirOwnSwitch) {
  FaultSet faults;
  std::string error;
  ASSERT_TRUE(ParseFaults("crash-after=300,late-first-frame=4500", faults, error)) << error;
  EXPECT_EQ(faults.Milliseconds(Fault::CrashAfter), 300);
  EXPECT_EQ(faults.Milliseconds(Fault::LateFirstFrame), 4500);
  EXPECT_EQ(faults.Milliseconds(Fault::ExitAfter), 0);
  EXPECT_FALSE(faults.Has(Fault::ExitAfter));
  EXPECT_EQ(faults.PropertyName(), "");
}

// Parsing a Describe result must give a set equal, by operator==, to the one it came from.
TEST(FaultSetTest, DescribeParsesBackToTheSameSet) {
  FaultSet faults;
  std::string error;
  ASSERT_TRUE(ParseFaults("read-property=Gender,exit-after=12,one-eye,no-commits", faults, error)) << error;
  FaultSet again;
  ASSERT_TRUE(ParseFaults(faults.Describe(), again, error)) << error;
  EXPECT_EQ(again, faults);
}

struct InvalidCase {
  const char* text;
  const char* errorPart;  // what the error must name
};

class InvalidFaultListTest : public testing::TestWithParam<InvalidCase> {};

TEST_P(InvalidFaultListTest, IsRefusedWithAnErrorNamingTheItemAndLeavesTheSetAlone) {
  FaultSet faults;
  // The set starts with one plain and one timed switch, so a parse that cleared the set or applied
  // items before failing would make it differ from before.
  faults.Enable(Fault::OldSdk);
  faults.EnableMilliseconds(Fault::CrashAfter, 42);
  const FaultSet before = faults;
  std::string error;
  EXPECT_FALSE(ParseFaults(GetParam().text, faults, error));
  // The error is only searched for errorPart, so each case fixes just the part of the message it
  // cares about.
  EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << "error: " << error;
  EXPECT_EQ(faults, before);
}

// Names match exactly: case matters, an underscore is not a hyphen, and ';' is no separator, so
// the whole item is reported as the unknown name.
INSTANTIATE_TEST_SUITE_P(UnknownNames, InvalidFaultListTest,
                         testing::Values(InvalidCase{"bogus", "unknown fault \"bogus\""},
                                         InvalidCase{"one-eye,bogus", "unknown fault \"bogus\""},
                                         InvalidCase{"One-Eye", "unknown fault \"One-Eye\""},
                                         InvalidCase{"one_eye", "unknown fault \"one_eye\""},
                                         InvalidCase{"no-frames;one-eye", "unknown fault \"no-frames;one-eye\""}));

// Values must be plain decimal digits up to 2147483647; signs, points, hex, inner spaces, trailing
// letters and numbers too big even for 64 bits are refused. Timed switches need '=' and digits,
// and head-locked-first-frame refuses an empty '='. Switches without a value refuse even an empty
// '='. Property names refuse empty text, spaces and other bytes the parser does not allow.
INSTANTIATE_TEST_SUITE_P(
    BadValues, InvalidFaultListTest,
    testing::Values(InvalidCase{"late-first-frame", "needs a value: late-first-frame=MS"},
                    InvalidCase{"read-property", "needs a value: read-property=PROPERTY"},
                    InvalidCase{"late-first-frame=", "bad value \"\" for fault \"late-first-frame\""},
                    InvalidCase{"head-locked-first-frame=", "bad value \"\" for fault \"head-locked-first-frame\""},
                    InvalidCase{"head-locked-first-frame=-1", "bad value \"-1\""},
                    InvalidCase{"crash-after=-5", "bad value \"-5\" for fault \"crash-after\""},
                    InvalidCase{"crash-after=+5", "bad value \"+5\""},
                    InvalidCase{"exit-after=1.5", "bad value \"1.5\""},
                    InvalidCase{"exit-after=12abc", "bad value \"12abc\""},
                    InvalidCase{"exit-after=1 2", "bad value \"1 2\""},
                    InvalidCase{"exit-after=0x10", "bad value \"0x10\""},
                    InvalidCase{"exit-after=2147483648", "bad value \"2147483648\""},
                    InvalidCase{"exit-after=99999999999999999999999", "bad value \"99999999999999999999999\""},
                    InvalidCase{"no-frames=1", "fault \"no-frames\" takes no value"},
                    InvalidCase{"one-eye=", "fault \"one-eye\" takes no value"},
                    InvalidCase{"read-property=", "bad value \"\" for fault \"read-property\""},
                    InvalidCase{"read-property=Player Height", "bad value \"Player Height\""},
                    InvalidCase{"read-property=IPD\x01", "bad value"},
                    InvalidCase{"read-property=Gr\xc3\xb6\xc3\x9f"
                                "e",
                                "bad value"}));

// Repeating a switch is refused even with the same value, after whitespace is trimmed, or with
// another item between the two.
INSTANTIATE_TEST_SUITE_P(
    Duplicates, InvalidFaultListTest,
    testing::Values(InvalidCase{"one-eye,one-eye", "fault \"one-eye\" is given more than once"},
                    InvalidCase{"crash-after=1,crash-after=1", "fault \"crash-after\" is given more than once"},
                    InvalidCase{"crash-after=1, crash-after=2", "fault \"crash-after\" is given more than once"},
                    InvalidCase{"read-property=IPD,old-sdk,read-property=Name",
                                "fault \"read-property\" is given more than once"}));

// A wholly blank list is an empty set, but an empty item inside a list is refused, as is a value
// with no name before it.
INSTANTIATE_TEST_SUITE_P(EmptyItems, InvalidFaultListTest,
                         testing::Values(InvalidCase{"one-eye,,old-sdk", "empty fault name"},
                                         InvalidCase{"one-eye,", "empty fault name"},
                                         InvalidCase{",one-eye", "empty fault name"},
                                         InvalidCase{"one-eye, ,old-sdk", "empty fault name"},
                                         InvalidCase{"=5", "empty fault name"}, InvalidCase{",", "empty fault name"}));

TEST(FaultSetTest, APropertyNameLongerThanTheLimitIsRefused) {
  FaultSet faults;
  std::string error;
  // A name of exactly kMaxPropertyNameLength characters passes; one character more is refused as a
  // bad value.
  EXPECT_TRUE(ParseFaults("read-property=" + std::string(kMaxPropertyNameLength, 'P'), faults, error)) << error;
  EXPECT_FALSE(ParseFaults("read-property=" + std::string(kMaxPropertyNameLength + 1, 'P'), faults, error));
  EXPECT_NE(error.find("bad value"), std::string::npos) << error;
}

}  // namespace
