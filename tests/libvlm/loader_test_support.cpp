#include "tests/libvlm/loader_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/child_process.h"

namespace LoaderTest {

std::string FixtureRuntimeFolder(const std::string& variant) { return std::string(FIXTURE_RUNTIME_ROOT) + "/" + variant; }

std::string CopyFixtureRuntime(const std::string& variant, const std::string& folder) {
  const std::string target = folder + "/LibVLMRT64_1.so";
  std::filesystem::copy_file(FixtureRuntimeFolder(variant) + "/LibVLMRT64_1.so", target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

namespace {

// Runs one of the project's scripts to its end; a failure fails the test and shows what it said.
void RunScript(const std::string& script, const std::vector<std::string>& arguments) {
  TestSupport::ProcessOptions options;
  options.timeoutMs = 600000;  // openssl's key generation on a busy machine
  const TestSupport::ProcessResult run =
      TestSupport::RunProcess(std::string(VLM_SCRIPTS_DIR) + "/" + script, arguments, options);
  EXPECT_EQ(run.exitStatus, 0) << script << " failed:\n" << run.out << run.err;
}

}  // namespace

std::string MakeSigningChain(const std::string& variant, const std::string& folder) {
  RunScript("make-signing-chain", {folder, variant});
  return folder + "/trust.pem";
}

void SignLibrary(const std::string& chainFolder, const std::string& library) {
  RunScript("sign-library", {chainFolder, library});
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
