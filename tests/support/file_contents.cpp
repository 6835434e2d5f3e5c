/*
 * Reads and writes whole files in binary mode, so "\r\n" and NUL bytes pass unchanged; both
 * readers share one helper that yields nullopt when the file cannot be opened, and differ only in
 * whether that adds a gtest failure.
 */
#include "tests/support/file_contents.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace TestSupport {
namespace {

std::optional<std::string> Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::optional<std::string> content = Read(path);
  if (!content) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return *content;
}

std::string ReadFileOrEmpty(const std::string& path) { return Read(path).value_or(std::string()); }

bool WriteFile(const std::string& path, std::string_view content) {
  std::error_code ignored;  // a folder that cannot be made shows as the file that cannot be opened
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing before the check lets a failed flush of buffered bytes count as a write failure too.
  out.close();
  if (!out) {
    ADD_FAILURE() << "cannot write " << path;
    return false;
  }
  return true;
}

}  // namespace TestSupport
