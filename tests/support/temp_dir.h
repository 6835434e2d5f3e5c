#pragma once

// A fresh folder for a test under the temporary folder ($TMPDIR or /tmp), removed with everything
// in it on destruction.
//
//   TestSupport::TempDir work;
//   WriteFile(work / "commands.txt", "help\n");

#include <string>
#include <string_view>

namespace TestSupport {

class TempDir {
 public:
  // The folder's name starts with `prefix`; a folder that cannot be made fails the test.
  explicit TempDir(std::string_view prefix = "vlm-test-");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool Valid() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // The path of `relative` inside the folder.
  std::string operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

 private:
  std::string path_;
};

}  // namespace TestSupport
