/*
 * Checks Platform::ReadMachineString against a key of this process's own under HKEY_LOCAL_MACHINE,
 * which SetUp fills with string, expandable, numeric and overlong values and TearDown removes
 * whole. One table of cases pairs a key suffix, value name and capacity with the status expected
 * and, for Ok, the text read back.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/windows/windows_test_support.h"

namespace {

// A key of this run's own under HKEY_LOCAL_MACHINE, with a string, an expandable string, a number
// and a long string; deleted with everything in it afterwards.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps runs at the same time from sharing one key.
    key_ = "Software\\VelmorPlatformTest" + std::to_string(GetCurrentProcessId());
    // Widening each char on its own only holds because key_ is plain ASCII.
    const std::wstring key(key_.begin(), key_.end());
    ASSERT_EQ(SetString(key, L"Base", REG_SZ, L"C:\\Velmor\\"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key + L"\\Sub", L"Name", REG_SZ, L"caf\u00e9"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, L"Long", REG_SZ, std::wstring(300, L'x')), ERROR_SUCCESS);
    // The expandable value is stored unexpanded, so setting the variable after it still changes
    // what a read returns.
    ASSERT_EQ(SetString(key, L"Expanded", REG_EXPAND_SZ, L"%VLM_REGISTRY_TEST%\\Support"), ERROR_SUCCESS);
    SetEnvironmentVariableW(L"VLM_REGISTRY_TEST", L"D:\\Velmor");
    const DWORD number = 7;
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"Number", REG_DWORD, &number, sizeof number),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    const std::wstring key(key_.begin(), key_.end());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    SetEnvironmentVariableW(L"VLM_REGISTRY_TEST", nullptr);
  }

  static LONG SetString(const std::wstring& key, const wchar_t* name, DWORD type, const std::wstring& value) {
    // The size is in bytes and counts the terminator: "C:\Velmor\" has 10 characters, so 11 × 2 =
    // 22 bytes.
    return RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), name, type, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }

  std::string key_;
};

struct Case {
  const char* what;
  std::string keySuffix;  // after the test's key
  const char* value;
  // Counts the UTF-8 result with its terminator: the 10-byte "C:\Velmor\" fits in 11 but is
  // TooLong in 10.
  size_t capacity;
  Platform::RegistryStatus status;
  const char* expected;  // with Ok
};

TEST_F(RegistryTest, ReadsStringValuesAndTellsWhyOthersCannotBeRead) {
  using Platform::RegistryStatus;
  const Case cases[] = {
      {"a string value", "", "Base", 260, RegistryStatus::Ok, "C:\\Velmor\\"},
      {"leading and trailing backslashes are ignored", "\\", "Base", 260, RegistryStatus::Ok, "C:\\Velmor\\"},
      {"an expandable string comes expanded", "", "Expanded", 260, RegistryStatus::Ok, "D:\\Velmor\\Support"},
      {"a subkey's value, in UTF-8", "\\Sub", "Name", 260, RegistryStatus::Ok, "caf\xc3\xa9"},
      {"exactly fits with its terminator", "", "Base", 11, RegistryStatus::Ok, "C:\\Velmor\\"},
      {"one byte short of its terminator", "", "Base", 10, RegistryStatus::TooLong, nullptr},
      {"longer than the caller's buffer", "", "Long", 260, RegistryStatus::TooLong, nullptr},
      {"no such value", "", "Missing", 260, RegistryStatus::Absent, nullptr},
      {"no such key", "\\Missing", "Base", 260, RegistryStatus::Absent, nullptr},
      {"a number is no string", "", "Number", 260, RegistryStatus::NotAString, nullptr},
      {"an empty value name", "", "", 260, RegistryStatus::InvalidName, nullptr},
      {"an empty key part", "\\\\Sub", "Name", 260, RegistryStatus::InvalidName, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The lone "\\" suffix wraps the key in a leading and a trailing backslash rather than
    // appending.
    const std::string key = (c.keySuffix == "\\" ? "\\" + key_ + "\\" : key_ + c.keySuffix);
    const Platform::RegistryValue read = Platform::ReadMachineString(key, c.value, c.capacity);
    // The system error is printed only to explain a failed status.
    EXPECT_EQ(read.status, c.status) << "system error " << read.systemError;
    // Cases that are not Ok carry no expected text.
    if (c.expected != nullptr) {
      EXPECT_EQ(read.value, c.expected);
    }
  }
}

}  // namespace
