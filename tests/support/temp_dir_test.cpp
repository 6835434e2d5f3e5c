/*
 * Checks that a TempDir is a new, empty, prefixed folder and that it is removed along with
 * whatever was written into it.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/file_contents.h"

namespace TestSupport {
namespace {

TEST(TempDirTest, IsAFreshFolderRemovedWithEverythingInIt) {
  std::string path;
  {
    TempDir folder("vlm-kit-");
    ASSERT_TRUE(folder.Valid());
    path = folder.Path();
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_TRUE(std::filesystem::path(path).filename().string().starts_with("vlm-kit-"));
    EXPECT_TRUE(std::filesystem::is_empty(path));
    EXPECT_EQ(folder / "a/b", path + "/a/b");
    ASSERT_TRUE(WriteFile(folder / "a/b", "x"));
  }
  // Checked outside the block, after the destructor's remove_all has taken the folder and the file
  // written into it.
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace TestSupport
