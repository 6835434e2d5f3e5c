/*
 * Tests ReadMachineString, which reads a named value from a registry key stored as files: a root
 * folder (from VLM_REGISTRY_ROOT), then HKEY_LOCAL_MACHINE, then each backslash-separated key part
 * as a folder, with the value as a file inside. The RegistryTest fixture gives every test a fresh
 * temporary root and points the variable at it for the test's lifetime. The parameterised suites
 * then cover how file content becomes the value and when it fits the caller's capacity, which key
 * spellings resolve alike, what counts as absent, which names are refused, and files that cannot
 * be read. RegistryRoot's fallback is checked last.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/platform/platform_test_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using Platform::ReadMachineString;
using Platform::RegistryStatus;
using TestSupport::ScopedEnv;
using TestSupport::TempDir;
using TestSupport::WriteFile;

// The key the tests read, with a trailing backslash; kBaseFolder is the same key written as
// folders under the root, so what PutBase writes is what a read of this key finds.
constexpr const char* kBaseKey = "Software\\Wow6432Node\\Velmor VR, LLC\\Velmor\\";
constexpr const char* kBaseFolder = "HKEY_LOCAL_MACHINE/Software/Wow6432Node/Velmor VR, LLC/Velmor";
// The capacity counts a terminator, so 259 bytes fit and 260 are TooLong, as the LongestThatFits
// and OneTooLong cases show.
constexpr std::size_t kCallerCapacity = 260;

class RegistryTest : public ::testing::Test {
 protected:
  // Stops the test before it runs if the temporary folder could not be made, since every path
  // below is built on it.
  void SetUp() override { ASSERT_TRUE(root.Valid()); }

  // Writes the key's "Base" value file. The key's folders do not exist in a fresh root, so the
  // write must make them.
  void PutBase(std::string_view content) {
    // An ASSERT failure inside this helper returns from the helper only; the calling test goes on
    // and its own checks then fail.
    ASSERT_TRUE(WriteFile(root / (std::string(kBaseFolder) + "/Base"), content));
  }

  TempDir root;
  // Declared after root, so the folder exists before the override names it, and destroyed first,
  // so the override lifts before the folder goes.
  ScopedEnv env{"VLM_REGISTRY_ROOT", root.Path()};
};

// One content case: the file's bytes, the capacity passed to the reader, and the status and value
// expected back. name becomes the test's name.
struct ContentCase {
  const char* name;
  std::string content;
  std::size_t capacity;
  RegistryStatus status;
  std::string value;
};

class RegistryContentTest : public RegistryTest, public ::testing::WithParamInterface<ContentCase> {};

// Every case expects systemError 0: TooLong and NotAString describe the content, not a failing
// system call.
TEST_P(RegistryContentTest, ReadsTheBaseValueOfTheRuntimeKey) {
  const ContentCase& c = GetParam();
  PutBase(c.content);
  const Platform::RegistryValue result = ReadMachineString(kBaseKey, "Base", c.capacity);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.value, c.value);
  EXPECT_EQ(result.systemError, 0);
}

// Only one final line feed is dropped, and before the length check: "/opt/velmor/\n\n" gives
// "/opt/velmor/\n", "\r\n" keeps the "\r", and 259 'a' plus "\n" still fits 260. With capacity 3,
// "abc" leaves no room for a terminator; capacity 0 refuses even the empty value. A NUL byte
// inside makes NotAString.
INSTANTIATE_TEST_SUITE_P(
    Contents, RegistryContentTest,
    ::testing::Values(
        ContentCase{"PlainValue", "/opt/velmor/", kCallerCapacity, RegistryStatus::Ok, "/opt/velmor/"},
        ContentCase{"OneLineFeedDropped", "/opt/velmor/\n", kCallerCapacity, RegistryStatus::Ok, "/opt/velmor/"},
        ContentCase{"OnlyOneLineFeedDropped", "/opt/velmor/\n\n", kCallerCapacity, RegistryStatus::Ok,
                    "/opt/velmor/\n"},
        ContentCase{"CarriageReturnKept", "/opt/velmor/\r\n", kCallerCapacity, RegistryStatus::Ok, "/opt/velmor/\r"},
        ContentCase{"LeadingAndInnerBlanksKept", " /opt/my velmor/ ", kCallerCapacity, RegistryStatus::Ok,
                    " /opt/my velmor/ "},
        ContentCase{"EmptyValue", "", kCallerCapacity, RegistryStatus::Ok, ""},
        ContentCase{"OnlyALineFeed", "\n", kCallerCapacity, RegistryStatus::Ok, ""},
        ContentCase{"LongestThatFits", std::string(259, 'a'), kCallerCapacity, RegistryStatus::Ok,
                    std::string(259, 'a')},
        ContentCase{"LongestThatFitsWithLineFeed", std::string(259, 'a') + "\n", kCallerCapacity, RegistryStatus::Ok,
                    std::string(259, 'a')},
        ContentCase{"OneTooLong", std::string(260, 'a'), kCallerCapacity, RegistryStatus::TooLong, ""},
        ContentCase{"OneTooLongWithLineFeed", std::string(260, 'a') + "\n", kCallerCapacity, RegistryStatus::TooLong,
                    ""},
        ContentCase{"FarTooLong", std::string(100000, 'a'), kCallerCapacity, RegistryStatus::TooLong, ""},
        ContentCase{"SmallCapacityFits", "abc", 4, RegistryStatus::Ok, "abc"},
        ContentCase{"SmallCapacityNoRoomForTerminator", "abc", 3, RegistryStatus::TooLong, ""},
        ContentCase{"ZeroCapacity", "", 0, RegistryStatus::TooLong, ""},
        ContentCase{"NulByteIsNoString", std::string("/opt\0/x", 7), kCallerCapacity, RegistryStatus::NotAString,
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A spelling of the same key; each must reach the same value file.
struct KeyCase {
  const char* name;
  const char* key;
};

class RegistryKeySpellingTest : public RegistryTest, public ::testing::WithParamInterface<KeyCase> {};

// Trailing, missing and leading backslashes must all resolve to the one key folder.
TEST_P(RegistryKeySpellingTest, FindsTheSameValueFile) {
  PutBase("/opt/velmor/\n");
  const Platform::RegistryValue result = ReadMachineString(GetParam().key, "Base", kCallerCapacity);
  ASSERT_EQ(result.status, RegistryStatus::Ok);
  EXPECT_EQ(result.value, "/opt/velmor/");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RegistryKeySpellingTest,
    ::testing::Values(KeyCase{"TrailingBackslash", "Software\\Wow6432Node\\Velmor VR, LLC\\Velmor\\"},
                      KeyCase{"NoTrailingBackslash", "Software\\Wow6432Node\\Velmor VR, LLC\\Velmor"},
                      KeyCase{"LeadingBackslash", "\\Software\\Wow6432Node\\Velmor VR, LLC\\Velmor"}),
    [](const auto& info) { return std::string(info.param.name); });

// A key and value name that must come back Absent.
struct AbsentCase {
  const char* name;
  const char* key;
  const char* value;
};

class RegistryAbsentTest : public RegistryTest, public ::testing::WithParamInterface<AbsentCase> {};

// Absent with systemError 0 sets these cases apart from Unreadable, where a system call failed.
TEST_P(RegistryAbsentTest, ReportsAbsentNotUnreadable) {
  PutBase("/opt/velmor/\n");
  // A "Sub" folder in the key, so ValueNameIsASubkey finds a folder where a value file is asked
  // for.
  ASSERT_EQ(::mkdir((root / (std::string(kBaseFolder) + "/Sub")).c_str(), 0755), 0);
  const Platform::RegistryValue result = ReadMachineString(GetParam().key, GetParam().value, kCallerCapacity);
  EXPECT_EQ(result.status, RegistryStatus::Absent);
  EXPECT_EQ(result.systemError, 0);
  EXPECT_TRUE(result.value.empty());
}

// KeyPathRunsThroughAValue names "Base" as a key part, but Base is a file, so no folder lies under
// it and the read is Absent.
INSTANTIATE_TEST_SUITE_P(
    Missing, RegistryAbsentTest,
    ::testing::Values(AbsentCase{"ValueMissingInExistingKey", kBaseKey, "Other"},
                      AbsentCase{"KeyMissing", "Software\\Nobody\\", "Base"},
                      AbsentCase{"KeyPathRunsThroughAValue", "Software\\Wow6432Node\\Velmor VR, LLC\\Velmor\\Base\\",
                                 "Base"},
                      AbsentCase{"ValueNameIsASubkey", kBaseKey, "Sub"}),
    [](const auto& info) { return std::string(info.param.name); });

// A root folder that does not exist is also Absent, not an error.
TEST(RegistryRootTest, NoRootFolderMeansAbsent) {
  TempDir scratch;
  ScopedEnv env("VLM_REGISTRY_ROOT", scratch / "does-not-exist");
  EXPECT_EQ(ReadMachineString(kBaseKey, "Base", kCallerCapacity).status, RegistryStatus::Absent);
}

struct InvalidCase {
  const char* name;
  const char* key;
  const char* value;
};

class RegistryInvalidNameTest : public RegistryTest, public ::testing::WithParamInterface<InvalidCase> {};

// Every case must be refused as InvalidName before any file is opened.
TEST_P(RegistryInvalidNameTest, NeverLeavesTheRoot) {
  // A value outside the root that a careless join would reach.
  ASSERT_TRUE(WriteFile(root / "HKEY_LOCAL_MACHINE/../Base", "outside\n"));
  // With a slash allowed, SlashInValue (empty key, value "Software/Base") would land on this file;
  // the test expects InvalidName all the same.
  ASSERT_TRUE(WriteFile(root / "HKEY_LOCAL_MACHINE/Software/Base", "inside\n"));
  const Platform::RegistryValue result = ReadMachineString(GetParam().key, GetParam().value, kCallerCapacity);
  EXPECT_EQ(result.status, RegistryStatus::InvalidName);
  EXPECT_TRUE(result.value.empty());
}

// Refused: ".." or "." as a part, a slash in a key or value, a doubled backslash (an empty part),
// and an empty value name.
INSTANTIATE_TEST_SUITE_P(Names, RegistryInvalidNameTest,
                         ::testing::Values(InvalidCase{"ParentKey", "..", "Base"},
                                           InvalidCase{"ParentInsideKey", "Software\\..\\..", "Base"},
                                           InvalidCase{"DotKey", "Software\\.", "Base"},
                                           InvalidCase{"SlashInKey", "Software/..", "Base"},
                                           InvalidCase{"DoubledBackslash", "Software\\\\Velmor", "Base"},
                                           InvalidCase{"ParentValue", "Software", ".."},
                                           InvalidCase{"SlashInValue", "", "Software/Base"},
                                           InvalidCase{"EmptyValueName", "Software", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty key names the hive folder itself, so a value file directly under HKEY_LOCAL_MACHINE is
// read.
TEST_F(RegistryTest, ValueDirectlyUnderTheHive) {
  ASSERT_TRUE(WriteFile(root / "HKEY_LOCAL_MACHINE/Top", "t\n"));
  const Platform::RegistryValue result = ReadMachineString("", "Top", kCallerCapacity);
  ASSERT_EQ(result.status, RegistryStatus::Ok);
  EXPECT_EQ(result.value, "t");
}

// A FIFO named like the value. Opening one for reading waits for a writer, so the reader must
// report Unreadable with a nonzero error rather than hang. Writing "Other" first creates the key
// folder mkfifo needs.
TEST_F(RegistryTest, FifoIsUnreadableAndDoesNotHang) {
  const std::string folder = root / kBaseFolder;
  ASSERT_TRUE(WriteFile(folder + "/Other", ""));
  ASSERT_EQ(::mkfifo((folder + "/Base").c_str(), 0644), 0);
  const Platform::RegistryValue result = ReadMachineString(kBaseKey, "Base", kCallerCapacity);
  EXPECT_EQ(result.status, RegistryStatus::Unreadable);
  EXPECT_NE(result.systemError, 0);
}

// A link that points to itself: following it fails with ELOOP, which comes back as the
// systemError.
TEST_F(RegistryTest, SymlinkLoopIsUnreadableWithItsSystemError) {
  const std::string folder = root / kBaseFolder;
  ASSERT_TRUE(WriteFile(folder + "/Other", ""));
  ASSERT_EQ(::symlink((folder + "/Base").c_str(), (folder + "/Base").c_str()), 0);
  const Platform::RegistryValue result = ReadMachineString(kBaseKey, "Base", kCallerCapacity);
  EXPECT_EQ(result.status, RegistryStatus::Unreadable);
  EXPECT_EQ(result.systemError, ELOOP);
}

// A root ending in "/" joins to a doubled slash, which still reaches the file. This override
// covers the fixture's for the rest of the test.
TEST_F(RegistryTest, RootWithTrailingSlashWorks) {
  PutBase("/opt/velmor/\n");
  ScopedEnv slashed("VLM_REGISTRY_ROOT", root.Path() + "/");
  EXPECT_EQ(ReadMachineString(kBaseKey, "Base", kCallerCapacity).value, "/opt/velmor/");
}

// RegistryRoot falls back to the same default folder when the variable is unset (nullopt) and when
// it is empty; any other value is used as it stands.
TEST(RegistryRootTest, DefaultRootWhenUnsetOrEmpty) {
  {
    ScopedEnv unset("VLM_REGISTRY_ROOT", std::nullopt);
    EXPECT_EQ(Platform::RegistryRoot(), "/etc/velmor/registry");
  }
  {
    ScopedEnv empty("VLM_REGISTRY_ROOT", std::string());
    EXPECT_EQ(Platform::RegistryRoot(), "/etc/velmor/registry");
  }
  ScopedEnv set("VLM_REGISTRY_ROOT", std::string("/srv/reg"));
  EXPECT_EQ(Platform::RegistryRoot(), "/srv/reg");
}

}  // namespace
