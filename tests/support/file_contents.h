#pragma once

// A file's whole contents, read or written byte for byte.
//
//   ASSERT_TRUE(WriteFile(work / "state/history", "help\n"));
//   EXPECT_EQ(ReadFile(work / "state/history"), "help\n");

#include <string>
#include <string_view>

namespace TestSupport {

// The contents of the file at `path`; "" and a test failure when it cannot be read.
std::string ReadFile(const std::string& path);

// The same, but a file that is not there (yet) reads as "" without a failure: for a file another
// process is still to write.
std::string ReadFileOrEmpty(const std::string& path);

// Writes `content` to `path`, replacing the file and making the folders on the way; false and a
// test failure when it cannot be written.
bool WriteFile(const std::string& path, std::string_view content);

}  // namespace TestSupport
