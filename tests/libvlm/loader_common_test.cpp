// The loader's behaviour against stand-in runtime libraries, built into one test program per
// flavour (the loader's state is process-wide, and each flavour is its own set of vlm_ symbols).

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "libvlm/src/vlm_capishim.h"
#include "tests/libvlm/loader_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

using TestSupport::ScopedEnv;
using TestSupport::TempDir;

namespace {

#if defined(LOADER_FLAVOUR_CERTIFIER)
// These constants describe the certifier flavour. kTopByte is what the loader writes into the top
// byte of the flags the runtime receives. kEnforcesSignature is false, so unsigned or badly signed
// runtimes still load. kLastRegistered is the head of the entry-point list.
constexpr uint32_t kTopByte = 0x03000000;
constexpr const char* kClientInfo = "190024210,1,1,13,0,0";
constexpr bool kEnforcesSignature = false;
constexpr bool kBindsTrackingCaps = true;
constexpr const char* kLastRegistered = "vlmi_SendInputDeviceEvent";
#elif defined(LOADER_FLAVOUR_KNOBSHELL)
// These constants describe the Knobshell flavour. The top byte is cleared, signatures decide
// whether a runtime loads, and the tracking-caps exports are not required.
constexpr uint32_t kTopByte = 0x00000000;
constexpr const char* kClientInfo = "190024215,1,1,13,0,361842";
constexpr bool kEnforcesSignature = true;
constexpr bool kBindsTrackingCaps = false;
constexpr const char* kLastRegistered = "vlmi_CreateCaptureBufferD3D11";
#else
#error "define LOADER_FLAVOUR_CERTIFIER or LOADER_FLAVOUR_KNOBSHELL"
#endif

// Asks the runtime, with a null session, for a string that the fixture runtime reports.
// "<unbound>" is passed as the default, and a null result is turned into "<null>", so a missing
// key and an unbound forwarder can be told apart from real values.
std::string RuntimeString(const char* name) {
  const char* value = vlm_GetString(nullptr, name, "<unbound>");
  return value ? value : "<null>";
}

// Every test starts Unloaded and leaves the process Unloaded, with its environment restored.
class RuntimeLoaderTest : public ::testing::Test {
 protected:
  // Shutting down after every test returns the process-wide loader to Unloaded. This is harmless
  // when nothing was loaded (see ShutdownWhileUnloadedDoesNothing).
  void TearDown() override { vlm_Shutdown(); }

  // A signed copy of a stand-in runtime in a folder of its own, trusted through SSL_CERT_FILE.
  // Knobshell refuses unsigned runtimes, so tests that are not about signatures use this.
  void UseSignedRuntime(const std::string& variant) {
    // The chain lives in a subfolder, and the library is copied into folder_ itself. SignLibrary
    // writes the .p7s file beside the library, which is where the loader looks for it.
    const std::string chain = folder_.Path() + "/chain";
    const std::string trust = LoaderTest::MakeSigningChain("good", chain);
    const std::string library = LoaderTest::CopyFixtureRuntime(variant, folder_.Path());
    LoaderTest::SignLibrary(chain, library);
    // The environment variables are held in optionals so a test can point them elsewhere later
    // with another emplace. The old value is restored first, and the last value is restored when
    // the fixture is destroyed.
    certFile_.emplace("SSL_CERT_FILE", trust);
    dllDir_.emplace("LIBVLM_DLL_DIR", folder_.Path());
  }

  TempDir folder_;
  std::optional<ScopedEnv> certFile_;
  std::optional<ScopedEnv> dllDir_;
  // LD_LIBRARY_PATH is unset, so the library search can only find a runtime through the folder a
  // test names.
  ScopedEnv noLdPath_{"LD_LIBRARY_PATH", std::nullopt};
};

TEST_F(RuntimeLoaderTest, AbsentRuntimeGivesLoadFailureAndUnboundForwarders) {
  ScopedEnv dir("LIBVLM_DLL_DIR", std::nullopt);

  EXPECT_EQ(vlm_Initialize(nullptr), vlmError_LibLoad);

  vlmSession session = nullptr;
  vlmGraphicsLuid luid{};
  EXPECT_EQ(vlm_Create(&session, &luid), vlmError_NotInitialized);
  void* slot = nullptr;
  EXPECT_EQ(vlm_Lookup("vlmi_EnableRealtimeEventOutput", &slot), vlmError_NotInitialized);
  EXPECT_EQ(vlm_GetInt(nullptr, "Anything", 7), 0) << "unbound getters answer zero, not the default";
  EXPECT_EQ(vlm_GetBool(nullptr, "Anything", vlmTrue), vlmFalse);
  EXPECT_EQ(vlm_GetFloat(nullptr, "Anything", 2.5f), 0.0f);
  EXPECT_EQ(vlm_SetInt(nullptr, "Anything", 1), vlmFalse);
  EXPECT_EQ(vlm_SetFloatArray(nullptr, "Anything", nullptr, 0), vlmFalse);
  vlm_Destroy(nullptr);  // does nothing

  vlmErrorInfo info;
  // Filling the struct with 0xAB first proves that vlm_GetLastErrorInfo writes the result and
  // zeroes every byte of ErrorString, rather than leaving them untouched.
  std::memset(&info, 0xAB, sizeof info);
  vlm_GetLastErrorInfo(&info);
  EXPECT_EQ(info.Result, vlmError_NotInitialized);
  for (char c : info.ErrorString) ASSERT_EQ(c, 0);
}

TEST_F(RuntimeLoaderTest, EnvironmentFolderWithoutTheLibraryFailsItsCheck) {
  // The missing file cannot be opened for its signature check: where the check decides, that is
  // the check's failure; elsewhere the load simply finds nothing.
  TempDir empty;
  ScopedEnv dir("LIBVLM_DLL_DIR", empty.Path());
  EXPECT_EQ(vlm_Initialize(nullptr), kEnforcesSignature ? vlmError_LibSignCheck : vlmError_LibLoad);
}

TEST_F(RuntimeLoaderTest, EnvironmentFolderWithOrWithoutTrailingSlashIsUsed) {
  UseSignedRuntime("full");
  // The runtime is loaded once from the bare folder and once with a trailing slash. Each pass
  // shuts down, so the next vlm_Initialize loads the library again instead of reusing it.
  for (const std::string& value : {folder_.Path(), folder_.Path() + "/"}) {
    ScopedEnv dir("LIBVLM_DLL_DIR", value);
    ASSERT_EQ(vlm_Initialize(nullptr), 0) << value;
    EXPECT_STREQ(vlm_GetVersionString(), "fixture:full");
    vlm_Shutdown();
    EXPECT_STREQ(vlm_GetVersionString(), "") << "unloaded again";
  }
}

TEST_F(RuntimeLoaderTest, OverlongEnvironmentValueIsIgnoredForTheSearchPath) {
  UseSignedRuntime("full");
  // A 259-character value is one over the limit that EnvironmentCandidate accepts. The loader
  // skips it and still finds the library through LD_LIBRARY_PATH, rather than failing.
  ScopedEnv dir("LIBVLM_DLL_DIR", std::string(259, 'x'));
  ScopedEnv ldPath("LD_LIBRARY_PATH", folder_.Path());
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  EXPECT_STREQ(vlm_GetVersionString(), "fixture:full");
}

TEST_F(RuntimeLoaderTest, FullPathLongerThan259CharactersIsRefused) {
  // A short relative candidate whose absolute form is too long.
  std::string deep = folder_.Path();
  while (deep.size() < 250) deep += "/dddddddddddddddddddd";
  std::filesystem::create_directories(deep);
  LoaderTest::CopyFixtureRuntime("full", deep);
  const std::string previous = std::filesystem::current_path();
  ASSERT_EQ(chdir(deep.c_str()), 0);
  {
    ScopedEnv dir("LIBVLM_DLL_DIR", ".");
    EXPECT_EQ(vlm_Initialize(nullptr), vlmError_LibPath);
  }
  ASSERT_EQ(chdir(previous.c_str()), 0);
  EXPECT_STREQ(vlm_GetVersionString(), "");
}

TEST_F(RuntimeLoaderTest, MissingRequiredExportUnloadsTheLibrary) {
  // This variant lacks an export the loader requires. After the failure, the version string is
  // empty and the forwarders report NotInitialized, which shows the library was unloaded.
  UseSignedRuntime("no-device-poses");
  EXPECT_EQ(vlm_Initialize(nullptr), vlmError_LibMissingExport);
  EXPECT_STREQ(vlm_GetVersionString(), "");
  vlmSession session = nullptr;
  EXPECT_EQ(vlm_Create(&session, nullptr), vlmError_NotInitialized);
}

TEST_F(RuntimeLoaderTest, TrackingCapsExportsAreRequiredOnlyWhereTheyAreBound) {
  UseSignedRuntime("no-tracking-caps");
  EXPECT_EQ(vlm_Initialize(nullptr), kBindsTrackingCaps ? vlmError_LibMissingExport : 0);
}

TEST_F(RuntimeLoaderTest, RuntimeInitialiseFailureIsReturnedAndUnloads) {
  UseSignedRuntime("init-returns-1");
  // The runtime's own non-zero result, 1 here, is returned unchanged, and the library is unloaded.
  EXPECT_EQ(vlm_Initialize(nullptr), 1);
  EXPECT_STREQ(vlm_GetVersionString(), "");
  EXPECT_EQ(vlm_SetBool(nullptr, "Anything", vlmTrue), vlmFalse);
}

TEST_F(RuntimeLoaderTest, BrokenSdkIdentifierRefusesToStart) {
  UseSignedRuntime("full");
  // Flips one bit of byte 5, then restores it before any expectation is checked, so that a failing
  // check cannot leave the identifier broken for the next initialise or for later tests.
  VLM::Loader::SdkIdentifier[5] ^= 0x01;
  const vlmResult result = vlm_Initialize(nullptr);
  VLM::Loader::SdkIdentifier[5] ^= 0x01;
  EXPECT_EQ(result, vlmError_InitializeFailed);
  EXPECT_STREQ(vlm_GetVersionString(), "");
  EXPECT_EQ(vlm_Initialize(nullptr), 0) << "intact again";
}

// `flags` and `minor` are what the caller passes in. `expectedFlags` and `expectedMinor` are what
// the runtime should receive, with kTopByte ORed into the flags separately. `nullParams` passes no
// struct at all.
struct InitFlagsCase {
  const char* name;
  bool nullParams;
  uint32_t flags;
  uint32_t minor;
  uint32_t expectedFlags;
  uint32_t expectedMinor;
};

class InitFlagsTest : public RuntimeLoaderTest, public ::testing::WithParamInterface<InitFlagsCase> {};

TEST_P(InitFlagsTest, RuntimeReceivesRewrittenParameters) {
  const InitFlagsCase& c = GetParam();
  UseSignedRuntime("full");
  vlmInitParams params{};
  params.Flags = c.flags;
  params.RequestedMinorVersion = c.minor;
  // The 24 bytes after the first 8 get the distinct values 0xC0 through 0xD7, so the fixture's hex
  // dump shows whether the loader passes them through unchanged.
  unsigned char* rest = reinterpret_cast<unsigned char*>(&params) + 8;
  for (int i = 0; i < 24; ++i) rest[i] = static_cast<unsigned char>(0xC0 + i);

  ASSERT_EQ(vlm_Initialize(c.nullParams ? nullptr : &params), 0);
  EXPECT_EQ(RuntimeString("fixture.initFlags"), std::to_string(c.expectedFlags | kTopByte));
  EXPECT_EQ(RuntimeString("fixture.initMinor"), std::to_string(c.expectedMinor));
  if (!c.nullParams) {
    EXPECT_EQ(RuntimeString("fixture.initRest"), "c0c1c2c3c4c5c6c7c8c9cacbcccdcecfd0d1d2d3d4d5d6d7")
        << "the other 24 bytes pass through";
  }
}

// These cases are traced as follows. With null params, the runtime gets flags 0x4 and minor 13.
// Flags 0x14 already has 0x4 set, so minor 5 is kept. Flags 0x10 lacks 0x4, so it becomes 0x14 and
// the minor becomes 13. In 0xAB000014, the top byte 0xAB is dropped and replaced by kTopByte,
// while minor 2 is kept.
INSTANTIATE_TEST_SUITE_P(
    Loader, InitFlagsTest,
    ::testing::Values(InitFlagsCase{"NullParams", true, 0, 0, 0x4, 13},
                      InitFlagsCase{"VersionFlagSetKeepsMinor", false, 0x14, 5, 0x14, 5},
                      InitFlagsCase{"VersionFlagClearRequests13", false, 0x10, 5, 0x14, 13},
                      InitFlagsCase{"TopByteReplaced", false, 0xAB000014, 2, 0x14, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RuntimeLoaderTest, ClientInfoIsReportedWithTheProgramsValues) {
  UseSignedRuntime("full");
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  EXPECT_EQ(RuntimeString("fixture.clientInfo"), kClientInfo);
}

TEST_F(RuntimeLoaderTest, SecondInitialiseReusesTheLoadedLibrary) {
  UseSignedRuntime("full");
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  // The second call reuses the loaded library but still calls the runtime's initialise again,
  // which is why the fixture counts two calls.
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  EXPECT_EQ(RuntimeString("fixture.initCalls"), "2");
}

TEST_F(RuntimeLoaderTest, ShutdownWhileUnloadedDoesNothing) {
  vlm_Shutdown();
  vlm_Shutdown();
  EXPECT_STREQ(vlm_GetVersionString(), "");
}

// The list is singly linked with the most recent registration at its head. The walk must therefore
// start at kLastRegistered, end at the first one registered, and visit 41 nodes in all.
TEST_F(RuntimeLoaderTest, InternalEntryPointListRunsInReverseRegistrationOrder) {
  int count = 0;
  const VLM::Loader::InternalEntryPoint* last = nullptr;
  for (auto* node = VLM::Loader::InternalEntryPoints(); node != nullptr; node = node->next) {
    if (count == 0) {
      EXPECT_STREQ(node->name, kLastRegistered);
    }
    last = node;
    ++count;
  }
  EXPECT_EQ(count, 41);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->name, "vlmi_GetDisplaySystemStatus");
}

// This is a linear search by exact name. It returns nullptr when no entry point has that name.
const VLM::Loader::InternalEntryPoint* FindEntryPoint(const char* name) {
  for (auto* node = VLM::Loader::InternalEntryPoints(); node != nullptr; node = node->next) {
    if (std::strcmp(node->name, name) == 0) return node;
  }
  return nullptr;
}

vlmResult CallOpaque(const char* name) {
  const auto* node = FindEntryPoint(name);
  // Calls through the slot as an opaque two-argument function, with both arguments null. If the
  // name is not registered, it returns -999, a value no tested result uses.
  return node ? (*reinterpret_cast<vlmi_OpaqueFn*>(node->slot))(nullptr, nullptr) : -999;
}

TEST_F(RuntimeLoaderTest, BindingKeepsStubsForNamesTheRuntimeDoesNotKnow) {
  // Before binding, each slot holds a stub that answers vlmError_LibSymbols.
  EXPECT_EQ(vlmi_EnableRealtimeEventOutput(1), vlmError_LibSymbols) << "stub before binding";
  UseSignedRuntime("full");
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  // Binding replaces a slot only for the names the runtime can supply. The full runtime lacks
  // vlmi_GetFocus, yet binding still returns 0 because of that gap.
  ASSERT_EQ(BindInternalEntryPoints(), 0);

  EXPECT_EQ(vlmi_EnableRealtimeEventOutput(1), 0);
  EXPECT_EQ(RuntimeString("fixture.eventOutput"), "1:1");
  EXPECT_EQ(CallOpaque("vlmi_GetDisplaySystemStatus"), 7) << "bound by the runtime";
  EXPECT_EQ(CallOpaque("vlmi_GetFocus"), vlmError_LibSymbols) << "unknown: the stub stays";
}

TEST_F(RuntimeLoaderTest, BindingStopsAtTheFirstRealFailure) {
  UseSignedRuntime("lookup-fails");
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  // With this variant, a lookup fails and binding returns -1, leaving the entries not yet reached
  // on their stubs.
  EXPECT_EQ(BindInternalEntryPoints(), -1);
  // vlmi_GetDisplaySystemStatus was registered first, so it comes after vlmi_GetFocus in the walk.
  EXPECT_EQ(CallOpaque("vlmi_GetDisplaySystemStatus"), vlmError_LibSymbols);
}

// Whether a function pointer lies in this program (a stub) rather than in a runtime library,
// loaded or not.
bool PointsIntoThisProgram(void* function) {
  Dl_info own{};
  Dl_info info{};
  // Two addresses are in the same loaded object when dladdr gives the same base address for both.
  // The result is false if dladdr cannot resolve either address.
  return dladdr(reinterpret_cast<void*>(&PointsIntoThisProgram), &own) != 0 && dladdr(function, &info) != 0 &&
         info.dli_fbase == own.dli_fbase;
}

// Collects, in list order, the names of the slots that point outside this program, meaning those
// bound into a runtime.
std::vector<std::string> SlotsOutsideThisProgram() {
  std::vector<std::string> names;
  for (auto* node = VLM::Loader::InternalEntryPoints(); node != nullptr; node = node->next) {
    if (!PointsIntoThisProgram(*node->slot)) names.push_back(node->name);
  }
  return names;
}

TEST_F(RuntimeLoaderTest, UnloadingPutsEveryInternalEntryPointBackToItsStub) {
  UseSignedRuntime("full");
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  ASSERT_EQ(BindInternalEntryPoints(), 0);
  // With the full runtime, only these three slots are bound. They are listed in walk order: most
  // recent registration first.
  EXPECT_EQ(SlotsOutsideThisProgram(),
            (std::vector<std::string>{"vlmi_RealtimeEventMarker", "vlmi_EnableRealtimeEventOutput",
                                      "vlmi_GetDisplaySystemStatus"}))
      << "bound into the runtime";
  vlm_Shutdown();
  ASSERT_EQ(SlotsOutsideThisProgram(), std::vector<std::string>{}) << "no slot may point into an unloaded library";
  EXPECT_EQ(vlmi_EnableRealtimeEventOutput(1), vlmError_LibSymbols);

  // A replacement whose binding stops before vlmi_GetDisplaySystemStatus leaves that stub alone.
  TempDir other;
  const std::string chain = other.Path() + "/chain";
  // Emplacing again restores and then replaces SSL_CERT_FILE and LIBVLM_DLL_DIR, so the next load
  // uses this second runtime.
  certFile_.emplace("SSL_CERT_FILE", LoaderTest::MakeSigningChain("good", chain));
  LoaderTest::SignLibrary(chain, LoaderTest::CopyFixtureRuntime("lookup-fails", other.Path()));
  dllDir_.emplace("LIBVLM_DLL_DIR", other.Path());
  ASSERT_EQ(vlm_Initialize(nullptr), 0);
  EXPECT_EQ(BindInternalEntryPoints(), -1);
  // This slot must point to its stub, not to the copy of this function in the runtime unloaded
  // earlier.
  ASSERT_TRUE(PointsIntoThisProgram(*FindEntryPoint("vlmi_GetDisplaySystemStatus")->slot));
  EXPECT_EQ(CallOpaque("vlmi_GetDisplaySystemStatus"), vlmError_LibSymbols);
}

TEST_F(RuntimeLoaderTest, BindingWhileUnloadedFailsWithTheForwardersResult) {
  // With nothing loaded, binding returns the NotInitialized result that the lookup forwarder
  // gives.
  EXPECT_EQ(BindInternalEntryPoints(), vlmError_NotInitialized);
}

struct SignatureCase {
  const char* name;
  // `chain` names the signing-chain variant, and `passes` says whether the load succeeds where the
  // signature decides.
  const char* chain;  // nullptr: no signature at all
  bool tamper;        // a byte of the library changed after signing
  bool passes;
};

class SignatureTest : public RuntimeLoaderTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(SignatureTest, SignatureDecidesWhereItIsEnforced) {
  const SignatureCase& c = GetParam();
  // The runtime is copied directly rather than through UseSignedRuntime, because each case picks
  // its own chain or no signature at all.
  const std::string library = LoaderTest::CopyFixtureRuntime("full", folder_.Path());
  if (c.chain != nullptr) {
    const std::string chain = folder_.Path() + "/chain";
    certFile_.emplace("SSL_CERT_FILE", LoaderTest::MakeSigningChain(c.chain, chain));
    LoaderTest::SignLibrary(chain, library);
  } else {
    TempDir anchorOnly;
    // The unsigned case still gets a trust anchor from a good chain, made in a separate folder, so
    // that the only thing missing is the .p7s beside the library.
    certFile_.emplace("SSL_CERT_FILE", LoaderTest::MakeSigningChain("good", anchorOnly.Path()));
  }
  if (c.tamper) LoaderTest::TamperWithFile(library);
  ScopedEnv dir("LIBVLM_DLL_DIR", folder_.Path());

  const vlmResult result = vlm_Initialize(nullptr);
  // Where signatures are not enforced, every case loads, even tampered or unsigned ones.
  if (c.passes || !kEnforcesSignature) {
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(vlm_GetVersionString(), "fixture:full");
  } else {
    EXPECT_EQ(result, vlmError_LibSignCheck);
    EXPECT_STREQ(vlm_GetVersionString(), "");
  }
}

// Files that are not what they should be, in the folder LIBVLM_DLL_DIR names. None may hold the
// loader up: it opens without blocking and reads regular files only, and no more than it must.
enum class Oddity { LibraryIsFifo, SignatureIsFifo, LibraryTooLarge, SignatureTooLarge };

struct OddFileCase {
  const char* name;
  Oddity oddity;
  vlmResult enforced;    // where the signature decides
  vlmResult unenforced;  // where it does not
};

class OddFileTest : public RuntimeLoaderTest, public ::testing::WithParamInterface<OddFileCase> {};

TEST_P(OddFileTest, GivesAnErrorWithoutWaiting) {
  const OddFileCase& c = GetParam();
  UseSignedRuntime("full");
  // This is the file name the loader looks for. Its signature is the same path with ".p7s"
  // appended.
  const std::string library = folder_.Path() + "/LibVLMRT64_1.so";
  const std::string target = (c.oddity == Oddity::LibraryIsFifo || c.oddity == Oddity::LibraryTooLarge)
                                 ? library
                                 : library + ".p7s";
  // The signed file is removed so that its path can be taken by a FIFO or by an oversized file.
  ASSERT_EQ(unlink(target.c_str()), 0);
  if (c.oddity == Oddity::LibraryIsFifo || c.oddity == Oddity::SignatureIsFifo) {
    ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
  } else {
    // Sparse: one byte beyond the bound costs no disk.
    const std::size_t size = (c.oddity == Oddity::LibraryTooLarge ? VLM::Loader::kMostLibraryBytes
                                                                   : VLM::Loader::kMostSignatureBytes) + 1;
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
  }

  // Initialize runs on its own thread, so a loader that blocks makes the test fail after 20
  // seconds instead of hanging it.
  std::future<vlmResult> result = std::async(std::launch::async, [] { return vlm_Initialize(nullptr); });
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // A reader stuck opening the FIFO is let go by a writer's open, so the test can end.
    const int writer = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
    ADD_FAILURE() << "the loader blocked on " << target;
  }
  // get() waits for the result, which can only arrive once the FIFO has been unblocked, if it
  // needed to be.
  EXPECT_EQ(result.get(), kEnforcesSignature ? c.enforced : c.unenforced);
}

// Where signatures are not enforced, an odd library fails the load, while an odd signature file is
// not read and the load succeeds with 0. Where they are enforced, every oddity gives
// vlmError_LibSignCheck.
INSTANTIATE_TEST_SUITE_P(
    Loader, OddFileTest,
    ::testing::Values(OddFileCase{"LibraryIsFifo", Oddity::LibraryIsFifo, vlmError_LibSignCheck, vlmError_LibLoad},
                      OddFileCase{"SignatureIsFifo", Oddity::SignatureIsFifo, vlmError_LibSignCheck, 0},
                      OddFileCase{"LibraryTooLarge", Oddity::LibraryTooLarge, vlmError_LibSignCheck,
                                  vlmError_LibLoad},
                      OddFileCase{"SignatureTooLarge", Oddity::SignatureTooLarge, vlmError_LibSignCheck, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The lookup rule for links: the signature is looked for beside the path as the loader forms it
// (LIBVLM_DLL_DIR + file name), and it is checked over the bytes that path opens, links followed.
enum class Layout {
  FolderIsALink,              // LIBVLM_DLL_DIR links to a folder holding the library and signature
  LibraryLinkSignedBesideIt,  // the library is a link; the signature lies beside the link
  SignatureOnlyBesideTarget,  // the library is a link; the signature lies beside its target only
};

// `accepted` applies only where the signature decides. In the certifier flavour, every layout
// loads.
struct LinkCase {
  const char* name;
  Layout layout;
  bool accepted;  // where the signature decides
};

class LinkLayoutTest : public RuntimeLoaderTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkLayoutTest, SignatureIsLookedForBesideThePathAsGiven) {
  const LinkCase& c = GetParam();
  const std::string store = folder_.Path() + "/store";
  const std::string linked = folder_.Path() + "/linked";
  std::filesystem::create_directories(store);
  const std::string chain = folder_.Path() + "/chain";
  // The library and its signature are first made side by side in `store`. The switch then builds
  // `linked`, which is the folder the loader is pointed at.
  certFile_.emplace("SSL_CERT_FILE", LoaderTest::MakeSigningChain("good", chain));
  const std::string library = LoaderTest::CopyFixtureRuntime("full", store);
  LoaderTest::SignLibrary(chain, library);
  const std::string signature = library + ".p7s";
  switch (c.layout) {
    case Layout::FolderIsALink:
      std::filesystem::create_directory_symlink(store, linked);
      break;
    case Layout::LibraryLinkSignedBesideIt:
      std::filesystem::create_directories(linked);
      std::filesystem::create_symlink(library, linked + "/LibVLMRT64_1.so");
      // Moving the signature leaves `store` with the library alone, so only the .p7s beside the
      // link can be found.
      std::filesystem::rename(signature, linked + "/LibVLMRT64_1.so.p7s");
      break;
    case Layout::SignatureOnlyBesideTarget:
      std::filesystem::create_directories(linked);
      std::filesystem::create_symlink(library, linked + "/LibVLMRT64_1.so");
      // The signature stays beside the target in `store`. Nothing lies beside the link, so the
      // enforcing flavour refuses the library.
      break;
  }
  dllDir_.emplace("LIBVLM_DLL_DIR", linked);

  const vlmResult result = vlm_Initialize(nullptr);
  if (c.accepted || !kEnforcesSignature) {
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(vlm_GetVersionString(), "fixture:full");
  } else {
    EXPECT_EQ(result, vlmError_LibSignCheck);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loader, LinkLayoutTest,
    ::testing::Values(LinkCase{"FolderIsALink", Layout::FolderIsALink, true},
                      LinkCase{"LibraryLinkSignedBesideIt", Layout::LibraryLinkSignedBesideIt, true},
                      LinkCase{"SignatureOnlyBesideTarget", Layout::SignatureOnlyBesideTarget, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RuntimeLoaderTest, LinkedLibraryIsCheckedOverTheBytesItLeadsTo) {
  // The signature beside the link is good for the library the link was made to, not for another.
  const std::string chain = folder_.Path() + "/chain";
  certFile_.emplace("SSL_CERT_FILE", LoaderTest::MakeSigningChain("good", chain));
  const std::string store = folder_.Path() + "/store";
  const std::string linked = folder_.Path() + "/linked";
  std::filesystem::create_directories(store);
  std::filesystem::create_directories(linked);
  const std::string library = LoaderTest::CopyFixtureRuntime("full", store);
  LoaderTest::SignLibrary(chain, library);
  // The signature is moved beside the link before the target is altered. The library the link now
  // reaches no longer matches the bytes that were signed.
  std::filesystem::rename(library + ".p7s", linked + "/LibVLMRT64_1.so.p7s");
  std::filesystem::create_symlink(library, linked + "/LibVLMRT64_1.so");
  LoaderTest::TamperWithFile(library);
  dllDir_.emplace("LIBVLM_DLL_DIR", linked);
  EXPECT_EQ(vlm_Initialize(nullptr), kEnforcesSignature ? vlmError_LibSignCheck : 0);
}

// Only "good" without tampering passes. The other chain variants come from the make-signing-chain
// script, and the unsigned case uses none.
INSTANTIATE_TEST_SUITE_P(Loader, SignatureTest,
                         ::testing::Values(SignatureCase{"GoodChain", "good", false, true},
                                           SignatureCase{"Unsigned", nullptr, false, false},
                                           SignatureCase{"FourthCertificate", "four-levels", false, false},
                                           SignatureCase{"WrongLeafName", "wrong-leaf", false, false},
                                           SignatureCase{"UntrustedRoot", "untrusted", false, false},
                                           SignatureCase{"TamperedAfterSigning", "good", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
