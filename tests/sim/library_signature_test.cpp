// The signed runtime library against the loader's signature check, in Knobshell's flavour, which
// refuses a library whose signature fails.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "libvlm/src/vlm_capishim.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sim_runtime_test.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace TestSupport;

class LibrarySignatureTest : public SimRuntimeTest {
 protected:
  // A copy of the installed library and its signature with one byte of the library changed.
  std::string TamperedCopy() {
    const std::string copy = folder.Path() + "/LibVLMRT64_1.so";
    std::filesystem::copy_file(InstalledLibrary(), copy);
    std::filesystem::copy_file(InstalledLibrary() + ".p7s", copy + ".p7s");
    std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(4096);
    char byte = 0;
    file.read(&byte, 1);
    byte = static_cast<char>(byte ^ 0x01);
    file.seekp(4096);
    file.write(&byte, 1);
    return copy;
  }

  TempDir folder;
};

TEST_F(LibrarySignatureTest, TheCheckAcceptsTheSignedLibrary) {
  EXPECT_TRUE(VLM::Loader::CheckLibrarySignature(InstalledLibrary()).Valid());
}

TEST_F(LibrarySignatureTest, TheCheckRefusesTheLibraryOnceAByteIsChanged) {
  const std::string copy = TamperedCopy();
  EXPECT_FALSE(VLM::Loader::CheckLibrarySignature(copy).Valid());
  ScopedEnv directory("LIBVLM_DLL_DIR", folder.Path());
  EXPECT_EQ(vlm_Initialize(nullptr), vlmError_LibSignCheck);
}

TEST_F(LibrarySignatureTest, TheSignedLibraryLoadsAndInitialisesWithTheServiceRunning) {
  ASSERT_TRUE(service.Start({"--no-compositor-events"}));
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  EXPECT_EQ(BindInternalEntryPoints(), 0);
  EXPECT_EQ(vlmi_EnableRealtimeEventOutput(1), 0);
}

}  // namespace
