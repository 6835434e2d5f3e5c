// The temporary folder, the environment override and the file contents: each leaves nothing behind
// and says when it fails.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/file_contents.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace TestSupport {
namespace {

std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

TEST(TempDirTest, IsAFreshFolderRemovedWithEverythingInIt) {
  std::string path;
  {
    // The given text becomes the start of the folder's name, with a unique part after it, as
    // checked below.
    TempDir folder("vlm-kit-");
    ASSERT_TRUE(folder.Valid());
    path = folder.Path();
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(std::filesystem::path(path).filename().string().starts_with("vlm-kit-"));
    EXPECT_TRUE(std::filesystem::is_empty(path));
    // operator/ yields the string path under the folder, the relative part appended after a slash.
    EXPECT_EQ(folder / "a/b", path + "/a/b");
    // Writing makes the intermediate folder a, so the removal on destruction has to reach into
    // subfolders.
    ASSERT_TRUE(WriteFile(folder / "a/b", "x"));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ScopedEnvTest, EveryVariableIsPutBackAsItWas) {
  ScopedEnv outer("VLM_KIT_SET", "before");
  ScopedEnv gone("VLM_KIT_UNSET", std::nullopt);
  {
    ScopedEnv inner(EnvironmentChanges{{"VLM_KIT_SET", std::nullopt}, {"VLM_KIT_UNSET", "now"}});
    // Sets VLM_KIT_SET a second time in inner after the map removed it; inner then restores no
    // value first and "before" last.
    inner.Set("VLM_KIT_SET", "twice");
    EXPECT_EQ(Variable("VLM_KIT_SET"), "twice");
    EXPECT_EQ(Variable("VLM_KIT_UNSET"), "now");
  }
  EXPECT_EQ(Variable("VLM_KIT_SET"), "before");
  EXPECT_EQ(Variable("VLM_KIT_UNSET"), std::nullopt);
}

TEST(FileContentsTest, WhatIsWrittenIsReadBackByteForByte) {
  TempDir folder;
  // Thirteen bytes including a carriage return and a NUL, which a text-mode or C-string path would
  // change.
  const std::string content("line\r\n\0binary", 13);
  ASSERT_TRUE(WriteFile(folder / "deep/er/file", content));
  EXPECT_EQ(ReadFile(folder / "deep/er/file"), content);
  ASSERT_TRUE(WriteFile(folder / "deep/er/file", "short"));
  EXPECT_EQ(ReadFile(folder / "deep/er/file"), "short") << "replaced, not overwritten in place";
}

TEST(FileContentsTest, AFileThatIsNotThereFailsTheTestUnlessItMayBeMissing) {
  TempDir folder;
  std::string read = "untouched";
  // EXPECT_NONFATAL_FAILURE turns the expected ADD_FAILURE into a passing check, while the
  // assignment inside still runs.
  EXPECT_NONFATAL_FAILURE(read = ReadFile(folder / "missing"), "cannot read");
  EXPECT_EQ(read, "");
  EXPECT_EQ(ReadFileOrEmpty(folder / "missing"), "");
  bool written = true;
  ASSERT_TRUE(WriteFile(folder / "plain", ""));
  // plain is a regular file, so no folder can be made under it and the write fails.
  EXPECT_NONFATAL_FAILURE(written = WriteFile(folder / "plain/under-a-file", "x"), "cannot write");
  EXPECT_FALSE(written);
}

}  // namespace
}  // namespace TestSupport
