// The runtime loader on Windows, built once per flavour: it finds LibVLMRT64_1.dll, checks its
// Authenticode signature (the test chains' roots added to the trusted roots first) and binds it.
// Knobshell refuses a runtime whose check fails; Certifier loads it all the same.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "libvlm/src/vlm_capishim.h"
#include "libvlm/src/vlm_export_table.h"
#include "platform/dynamic_library.h"
#include "tests/support/scoped_env.h"
#include "tests/windows/windows_test_support.h"
// After windows.h, which it needs.
#include <wincrypt.h>

namespace {

#if defined(LOADER_FLAVOUR_CERTIFIER)
constexpr bool kEnforcesSignature = false;
#elif defined(LOADER_FLAVOUR_KNOBSHELL)
constexpr bool kEnforcesSignature = true;
#else
#error "define LOADER_FLAVOUR_CERTIFIER or LOADER_FLAVOUR_KNOBSHELL"
#endif

using TestSupport::ScopedEnv;

// A runtime made for these suites (see CMakeLists.txt), beside the suite's program.
std::string Runtime(const std::string& name) {
  return (WindowsTest::ProgramFolder() / "loader-runtimes" / name).string();
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The file the loaded module that holds `address` was mapped from.
std::filesystem::path ModuleFileOf(const void* address) { return Platform::ModulePathOf(address); }

// Every test starts Unloaded, with the environment's runtime folder and the search path cleared of
// any runtime, and leaves the process Unloaded.
class WindowsLoaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* root : {"root.der", "wrong-leaf-root.der", "four-levels-root.der"}) {
      const std::string der = ReadAll(Runtime(root));
      ASSERT_FALSE(der.empty()) << root;
      ASSERT_TRUE(CertAddEncodedCertificateToSystemStoreA("Root", reinterpret_cast<const BYTE*>(der.data()),
                                                          static_cast<DWORD>(der.size())))
          << root;
    }
  }
  void TearDown() override { vlm_Shutdown(); }

  // Puts one of the runtimes into the test's folder as LibVLMRT64_1.dll; returns its path.
  std::string Install(const std::string& name) {
    const std::string target = folder_.File("LibVLMRT64_1.dll");
    std::filesystem::copy_file(Runtime(name), target, std::filesystem::copy_options::overwrite_existing);
    return target;
  }
  std::string Folder() const { return std::filesystem::path(folder_.File("x")).parent_path().string(); }

  WindowsTest::TempFolder folder_;
  ScopedEnv noFolder_{"LIBVLM_DLL_DIR", std::nullopt};
};

TEST_F(WindowsLoaderTest, TheLibraryIsLibVLMRT64WithItsMajorVersionAndDll) {
  EXPECT_EQ(VLM::Loader::RuntimeLibraryFileName(1), "LibVLMRT64_1.dll");
  EXPECT_EQ(VLM::Loader::RuntimeLibraryFileName(2), "LibVLMRT64_2.dll");
}

TEST_F(WindowsLoaderTest, TheEnvironmentFolderGetsOneBackslash) {
  EXPECT_EQ(VLM::Loader::EnvironmentCandidate("C:\\Velmor\\rt"), "C:\\Velmor\\rt\\");
  EXPECT_EQ(VLM::Loader::EnvironmentCandidate("C:\\Velmor\\rt\\"), "C:\\Velmor\\rt\\");
  EXPECT_EQ(VLM::Loader::EnvironmentCandidate(std::string(258, 'a').c_str()), std::string(258, 'a') + "\\");
  EXPECT_EQ(VLM::Loader::EnvironmentCandidate(std::string(259, 'a').c_str()), "");
}

TEST_F(WindowsLoaderTest, TheSourceTreeFolderIsTheWindowsBuildsFolder) {
  struct Case {
    const char* sourceFile;
    const char* modulePath;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\Work\\SDK\\libvlm\\src\\vlm_capishim.cpp", "c:\\work\\sdk\\bin\\Certifier.exe",
       "C:\\Work\\SDK\\LibVLM\\Lib\\Windows\\x64\\Release\\VS2015\\"},
      {"C:\\Work\\SDK\\LibVLM\\src\\vlm_capishim.cpp", "C:\\Program Files\\Certifier.exe", ""},
      {"C:\\Work\\SDK\\libvlm\\src\\vlm_capishim.cpp", "Certifier.exe", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modulePath);
    EXPECT_EQ(VLM::Loader::SourceTreeCandidate(c.sourceFile, c.modulePath), c.expected);
  }
}

TEST_F(WindowsLoaderTest, ASignedRuntimeLoadsFromItsOwnFileAndItsExportsResolve) {
  const std::string library = Install("good.dll");
  for (const std::string& folder : {Folder(), Folder() + "\\"}) {
    SCOPED_TRACE(folder);
    ScopedEnv dir("LIBVLM_DLL_DIR", folder);
    ASSERT_EQ(vlm_Initialize(nullptr), 0);
    EXPECT_STREQ(vlm_GetVersionString(), "fixture:full");
    for (std::size_t i = 0; i < VLM::Loader::kExportCount; ++i) {
      EXPECT_EQ(VLM::Loader::g_runtimeFunctions.entries[i] != nullptr, VLM::Loader::ExportIsBound(i))
          << VLM::Loader::kExportNames[i];
    }

    void* status = nullptr;
    ASSERT_EQ(vlm_Lookup("vlmi_GetDisplaySystemStatus", &status), 0);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(reinterpret_cast<vlmResult (*)(vlmSession, void*)>(status)(nullptr, nullptr), 7);
    // The module is the installed file itself, not a copy of its bytes elsewhere.
    EXPECT_TRUE(std::filesystem::equivalent(ModuleFileOf(status), library)) << ModuleFileOf(status);

    vlm_Shutdown();
    EXPECT_STREQ(vlm_GetVersionString(), "") << "unloaded again";
  }
}

TEST_F(WindowsLoaderTest, ARuntimeWhoseSignatureFailsIsRefusedWhereTheSignatureDecides) {
  // Tampered: one byte of its code changed after signing (a library Certifier must not run).
  const std::vector<std::string> failing = kEnforcesSignature
      ? std::vector<std::string>{"unsigned.dll", "tampered.dll", "wrong-leaf.dll", "untrusted.dll", "four-levels.dll"}
      : std::vector<std::string>{"unsigned.dll", "wrong-leaf.dll", "untrusted.dll", "four-levels.dll"};
  ScopedEnv dir("LIBVLM_DLL_DIR", Folder());
  for (const std::string& name : failing) {
    SCOPED_TRACE(name);
    Install(name);
    if (kEnforcesSignature) {
      EXPECT_EQ(vlm_Initialize(nullptr), vlmError_LibSignCheck);
      EXPECT_STREQ(vlm_GetVersionString(), "") << "nothing loaded";
    } else {
      EXPECT_EQ(vlm_Initialize(nullptr), 0);
      EXPECT_STREQ(vlm_GetVersionString(), "fixture:full");
    }
    vlm_Shutdown();
  }
}

TEST_F(WindowsLoaderTest, AMissingRuntimeGivesTheLoadFailure) {
  // Neither the program's folder, the working folder nor the system's search path holds one.
  EXPECT_EQ(vlm_Initialize(nullptr), vlmError_LibLoad);
  EXPECT_EQ(vlm_Lookup("vlmi_GetDisplaySystemStatus", nullptr), vlmError_NotInitialized);

  // An environment folder without the library: where the check decides, the file that cannot be
  // opened for it is the check's failure.
  ScopedEnv dir("LIBVLM_DLL_DIR", Folder());
  EXPECT_EQ(vlm_Initialize(nullptr), kEnforcesSignature ? vlmError_LibSignCheck : vlmError_LibLoad);
  EXPECT_STREQ(vlm_GetVersionString(), "");
}

TEST_F(WindowsLoaderTest, ACandidateWhoseFullPathIsLongerThan259CharactersIsRefused) {
  // A relative folder that fits, in a working folder that makes its full path too long; the check
  // comes before any look at the file, so the folder need not exist.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(Folder());
  {
    ScopedEnv dir("LIBVLM_DLL_DIR", std::string(230, 'd'));
    EXPECT_EQ(vlm_Initialize(nullptr), vlmError_LibPath);
  }
  std::filesystem::current_path(previous);
  EXPECT_STREQ(vlm_GetVersionString(), "");
}

TEST_F(WindowsLoaderTest, ARuntimeFoundOnTheSearchPathLoads) {
  Install("good.dll");
  ScopedEnv path("PATH", Folder() + ";" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  EXPECT_STREQ(vlm_GetVersionString(), "fixture:full");
}

TEST_F(WindowsLoaderTest, ARuntimeWithoutARequiredExportIsFreedAgain) {
  if (kEnforcesSignature) GTEST_SKIP() << "the stand-in without vlm_GetDevicePoses is unsigned";
  const std::string library = Install("no-device-poses.dll");
  ScopedEnv dir("LIBVLM_DLL_DIR", Folder());
  EXPECT_EQ(vlm_Initialize(nullptr), vlmError_LibMissingExport);
  EXPECT_STREQ(vlm_GetVersionString(), "");
  EXPECT_EQ(GetModuleHandleA(library.c_str()), nullptr) << "freed";
}

// The verified bytes are the ones loaded: from the check until the load the file itself is held
// open with writing and deletion shared with nobody, so it can be neither written, renamed,
// deleted nor replaced in between; the library is then loaded from that very file.
TEST_F(WindowsLoaderTest, TheCheckedFileCannotBeReplacedBeforeItIsLoaded) {
  const std::string library = Install("good.dll");
  const std::string unsignedCopy = folder_.File("writes-marker.dll");
  std::filesystem::copy_file(Runtime("writes-marker.dll"), unsignedCopy);
  const std::string marker = folder_.File("unsigned-code-ran");
  ScopedEnv markerFile("FIXTURE_MARKER_FILE", marker);

  Platform::UniqueFd verified = VLM::Loader::CheckLibrarySignature(library);
  ASSERT_TRUE(verified.Valid());

  const std::wstring path = std::filesystem::path(library).wstring();
  const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  const DWORD writeError = GetLastError();
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(writeError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  const std::wstring aside = path + L".aside";
  EXPECT_FALSE(MoveFileExW(path.c_str(), aside.c_str(), 0)) << "renamed away";
  EXPECT_FALSE(MoveFileExW(std::filesystem::path(unsignedCopy).wstring().c_str(), path.c_str(),
                           MOVEFILE_REPLACE_EXISTING))
      << "replaced";
  EXPECT_FALSE(DeleteFileW(path.c_str()));

  const Platform::LibraryHandle loaded = Platform::LoadLibraryFromDescriptor(verified.Get());
  ASSERT_NE(loaded, nullptr);
  verified.Reset();
  const auto version = reinterpret_cast<const char* (*)()>(Platform::FindSymbol(loaded, "vlm_GetVersionString"));
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version(), "fixture:full");
  EXPECT_TRUE(std::filesystem::equivalent(ModuleFileOf(reinterpret_cast<const void*>(version)), library))
      << "loaded from the checked file itself";
  EXPECT_FALSE(std::filesystem::exists(marker));
  Platform::FreeLibrary(loaded);

  // Once released and unloaded, the same replacement goes through: the hold was what refused it.
  EXPECT_TRUE(MoveFileExW(std::filesystem::path(unsignedCopy).wstring().c_str(), path.c_str(),
                          MOVEFILE_REPLACE_EXISTING))
      << GetLastError();
  EXPECT_FALSE(VLM::Loader::CheckLibrarySignature(library).Valid()) << "the replacement is unsigned";
  EXPECT_FALSE(std::filesystem::exists(marker)) << "and was never mapped";
}

// Rewrites a file in place, over and over, with one content and then the other, until stopped;
// each rewrite opens the file anew, as anyone who wants to swap a library under the loader would.
class InPlaceFlipper {
 public:
  InPlaceFlipper(std::wstring path, std::string first, std::string second)
      : path_(std::move(path)), contents_{std::move(first), std::move(second)} {
    thread_ = std::thread([this] { Run(); });
  }
  ~InPlaceFlipper() {
    stop_.store(true);
    thread_.join();
  }
  long Flips() const { return flips_.load(); }

 private:
  void Run() {
    for (std::size_t i = 0; !stop_.load();) {
      const HANDLE file = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
      if (file == INVALID_HANDLE_VALUE) {  // held by the loader, or mapped: try again
        std::this_thread::yield();
        continue;
      }
      const std::string& content = contents_[i];
      DWORD written = 0;
      const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                      written == content.size() && SetEndOfFile(file);
      CloseHandle(file);
      if (ok) {
        flips_.fetch_add(1);
        i ^= 1;
      }
    }
  }

  const std::wstring path_;
  const std::string contents_[2];
  std::atomic<bool> stop_{false};  // written by the test, read by the flipper
  std::atomic<long> flips_{0};     // written by the flipper, read by the test
  std::thread thread_;
};

TEST_F(WindowsLoaderTest, AFileRewrittenInPlaceWhileLoadingNeverRunsUnsignedCode) {
  if (!kEnforcesSignature) GTEST_SKIP() << "Certifier loads unsigned runtimes by design";
  const std::string library = Install("good.dll");
  const std::string marker = folder_.File("unsigned-code-ran");
  ScopedEnv markerFile("FIXTURE_MARKER_FILE", marker);
  ScopedEnv dir("LIBVLM_DLL_DIR", Folder());
  const std::string signedBytes = ReadAll(library);
  const std::string unsignedBytes = ReadAll(Runtime("writes-marker.dll"));
  ASSERT_FALSE(signedBytes.empty());
  ASSERT_FALSE(unsignedBytes.empty());
  ASSERT_EQ(vlm_Initialize(nullptr), 0) << "the signed library loads while nobody writes it";
  vlm_Shutdown();

  int loaded = 0;
  int refused = 0;
  {
    InPlaceFlipper flipper(std::filesystem::path(library).wstring(), unsignedBytes, signedBytes);
    for (int i = 0; i < 100; ++i) {
      const vlmResult result = vlm_Initialize(nullptr);
      if (result == 0) {
        ++loaded;
        EXPECT_STREQ(vlm_GetVersionString(), "fixture:full");
        vlm_Shutdown();
      } else {
        ++refused;
        EXPECT_EQ(result, vlmError_LibSignCheck);
      }
      ASSERT_FALSE(std::filesystem::exists(marker)) << "unsigned code ran at load " << i;
    }
    EXPECT_GT(flipper.Flips(), 0) << "the file changed under the loader";
  }
  RecordProperty("loadsWhileFlipping", loaded);
  RecordProperty("refusalsWhileFlipping", refused);
}

}  // namespace
