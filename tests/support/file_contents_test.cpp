/*
 * Tests a binary round trip through nested new folders, the replacement of a longer file by a
 * shorter one, and the failures reported for a missing file and for a path that cannot be written.
 */
#include "tests/support/file_contents.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace TestSupport {
namespace {

TEST(FileContentsTest, WhatIsWrittenIsReadBackByteForByte) {
  TempDir folder;
  // The explicit length 13 keeps the embedded NUL and the bytes after it in the string.
  const std::string content("line\r\n\0binary", 13);
  ASSERT_TRUE(WriteFile(folder / "deep/er/file", content));
  EXPECT_EQ(ReadFile(folder / "deep/er/file"), content);
  ASSERT_TRUE(WriteFile(folder / "deep/er/file", "short"));
  EXPECT_EQ(ReadFile(folder / "deep/er/file"), "short") << "replaced, not overwritten in place";
}

TEST(FileContentsTest, AFileThatIsNotThereFailsTheTestUnlessItMayBeMissing) {
  TempDir folder;
  std::string read = "untouched";
  EXPECT_NONFATAL_FAILURE(read = ReadFile(folder / "missing"), "cannot read");
  EXPECT_EQ(read, "");
  EXPECT_EQ(ReadFileOrEmpty(folder / "missing"), "");
  bool written = true;
  ASSERT_TRUE(WriteFile(folder / "plain", ""));
  // A path under a regular file can neither get its folders made nor be opened, so the write
  // fails.
  EXPECT_NONFATAL_FAILURE(written = WriteFile(folder / "plain/under-a-file", "x"), "cannot write");
  EXPECT_FALSE(written);
}

}  // namespace
}  // namespace TestSupport
