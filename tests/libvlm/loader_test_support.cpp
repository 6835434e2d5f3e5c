#include "tests/libvlm/loader_test_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

namespace LoaderTest {

std::string FixtureRuntimeFolder(const std::string& variant) { return std::string(FIXTURE_RUNTIME_ROOT) + "/" + variant; }

std::string CopyFixtureRuntime(const std::string& variant, const std::string& folder) {
  const std::string target = folder + "/LibVLMRT64_1.so";
  std::filesystem::copy_file(FixtureRuntimeFolder(variant) + "/LibVLMRT64_1.so", target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MakeSigningChain(const std::string& variant, const std::string& folder) {
  const std::string command =
      std::string(VLM_SCRIPTS_DIR) + "/make-signing-chain '" + folder + "' " + variant + " >/dev/null 2>&1";
  EXPECT_EQ(RunCommand(command), 0) << command;
  return folder + "/trust.pem";
}

void SignLibrary(const std::string& chainFolder, const std::string& library) {
  const std::string command =
      std::string(VLM_SCRIPTS_DIR) + "/sign-library '" + chainFolder + "' '" + library + "' >/dev/null 2>&1";
  EXPECT_EQ(RunCommand(command), 0) << command;
}

void TamperWithFile(const std::string& path) {
  // The last byte lies in the section headers, which loading never reads, so the library still
  // loads where signatures are not enforced.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(-1, std::ios::end);
  const std::streamoff last = file.tellg();
  char byte = 0;
  file.read(&byte, 1);
  byte = static_cast<char>(byte ^ 0x5A);
  file.seekp(last);
  file.write(&byte, 1);
}

}  // namespace LoaderTest
