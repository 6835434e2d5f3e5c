// Where the signature decides (Knobshell's flavour), only the bytes that were verified may ever be
// mapped, whatever happens to the file meanwhile.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "libvlm/src/vlm_capishim.h"
#include "tests/libvlm/loader_test_support.h"
#include "tests/support/file_contents.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using TestSupport::ReadFile;
using TestSupport::ScopedEnv;
using TestSupport::TempDir;

// Rewrites a file in place, over and over, with one content and then the other, until stopped.
class InPlaceFlipper {
 public:
  // The file is opened write-only without truncation. The thread starts in the constructor body,
  // after fd_, the contents and the atomics are initialised, because Run reads them at once.
  InPlaceFlipper(const std::string& path, std::string first, std::string second)
      : fd_(open(path.c_str(), O_WRONLY | O_CLOEXEC)), contents_{std::move(first), std::move(second)} {
    thread_ = std::thread([this] { Run(); });
  }
  // Stopping and joining come before close, so the flipper never writes to a closed descriptor.
  ~InPlaceFlipper() {
    stop_.store(true);
    thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  long Flips() const { return flips_.load(); }

 private:
  void Run() {
    // `i ^= 1` alternates between the two contents. The loop ends when it is told to stop or when
    // a write or truncate fails.
    for (std::size_t i = 0; !stop_.load() && fd_ >= 0; i ^= 1) {
      const std::string& content = contents_[i];
      // Writing at offset 0 and then truncating to the new length means the file briefly mixes the
      // new head with the old tail whenever the shorter content replaces the longer one. Those
      // mixed states are also things the loader may meet.
      if (pwrite(fd_, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size())) break;
      if (ftruncate(fd_, static_cast<off_t>(content.size())) != 0) break;
      flips_.fetch_add(1);
    }
  }

  const int fd_;
  const std::string contents_[2];
  std::atomic<bool> stop_{false};  // written by the test, read by the flipper
  std::atomic<long> flips_{0};     // written by the flipper, read by the test
  std::thread thread_;
};

TEST(VerifiedBytesTest, AFileRewrittenInPlaceWhileLoadingNeverRunsUnsignedCode) {
  TempDir folder;
  const std::string chain = folder.Path() + "/chain";
  ScopedEnv certFile("SSL_CERT_FILE", LoaderTest::MakeSigningChain("good", chain));
  const std::string library = LoaderTest::CopyFixtureRuntime("full", folder.Path());
  LoaderTest::SignLibrary(chain, library);
  const std::string marker = folder.Path() + "/unsigned-code-ran";
  // If the writes-marker runtime's code runs, it creates this file. That file's appearance is the
  // test's signal that unsigned bytes were executed.
  ScopedEnv markerFile("FIXTURE_MARKER_FILE", marker);
  ScopedEnv dllDir("LIBVLM_DLL_DIR", folder.Path());
  ScopedEnv noLdPath("LD_LIBRARY_PATH", std::nullopt);

  const std::string signedBytes = ReadFile(library);
  const std::string unsignedBytes = ReadFile(LoaderTest::FixtureRuntimeFolder("writes-marker") + "/LibVLMRT64_1.so");
  ASSERT_FALSE(signedBytes.empty());
  ASSERT_FALSE(unsignedBytes.empty());
  // This baseline confirms the setup works before any concurrent writing starts.
  ASSERT_EQ(vlm_Initialize(nullptr), 0) << "the signed library loads while nobody writes it";
  vlm_Shutdown();

  int loaded = 0;
  {
    InPlaceFlipper flipper(library, unsignedBytes, signedBytes);
    ASSERT_TRUE(flipper.Ok());
    // Each load must either map the signed library or refuse with LibSignCheck, and the marker
    // must never appear.
    for (int i = 0; i < 250; ++i) {
      const vlmResult result = vlm_Initialize(nullptr);
      if (result == 0) {
        ++loaded;
        EXPECT_STREQ(vlm_GetVersionString(), "fixture:full");
        vlm_Shutdown();
      } else {
        EXPECT_EQ(result, vlmError_LibSignCheck);
      }
      ASSERT_FALSE(std::filesystem::exists(marker)) << "unsigned code ran at load " << i;
    }
    // More flips than load attempts shows the file kept changing across the loop, not just at its
    // start.
    EXPECT_GT(flipper.Flips(), 250) << "the file changed under the loader throughout";
  }
  // The number of loads that succeeded depends on timing, so it is recorded rather than checked.
  RecordProperty("loadsWhileFlipping", loaded);

  // This runs after the flipper has been destroyed. Writing the signed bytes back with truncation
  // leaves the file exactly as it was signed.
  std::ofstream(library, std::ios::binary | std::ios::trunc) << signedBytes;
  ASSERT_EQ(vlm_Initialize(nullptr), 0) << "the signed bytes load again";
  EXPECT_STREQ(vlm_GetVersionString(), "fixture:full");
  vlm_Shutdown();
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
