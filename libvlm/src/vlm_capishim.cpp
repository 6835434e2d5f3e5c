// The runtime loader: finds the runtime client library, checks its signature, loads it and binds
// the export table, then initialises the runtime.
//
// Process-wide state without locks: vlm_Initialize and vlm_Shutdown run while no other thread
// uses the runtime (each program's start-up and shutdown).

#include "libvlm/src/vlm_capishim.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "libvlm/src/vlm_export_table.h"
#include "libvlm/src/vlm_loader_options.h"
#include "libvlm/src/vlm_runtime_layout.h"
#include "platform/dynamic_library.h"
#include "platform/file.h"

namespace VLM::Loader {

RuntimeFunctionTable g_runtimeFunctions;

unsigned char SdkIdentifier[35] = {
    0x9E, 0xB2, 0x0B, 0x1A, 0xB7, 0x97, 0x09, 0x20, 0xE0, 0xFB, 0x83, 0xED, 0xF8, 0x33, 0x5A, 0xEB, 0x80, 0x4D,
    0x8E, 0x92, 0x20, 0x69, 0x13, 0x56, 0xB4, 0xBB, 0xC4, 0x85, 0xA7, 0x9E, 0xA4, 0xFE,
    VLM_MAJOR_VERSION, VLM_MINOR_VERSION, VLM_PATCH_VERSION};

namespace {

Platform::LibraryHandle g_library = nullptr;

constexpr unsigned char kSdkIdentifierCheck = 0xCB;

constexpr ExpectedChain kExpectedChains[] = {
    {{{"Velmor VR, LLC", "Velmor Code Signing CA"},
      {"Velmor Code Signing CA", "Velmor Root CA"},
      {"Velmor Root CA", "Velmor Root CA"}}},
};

constexpr int kRequestedMinorVersion = VLM_MINOR_VERSION;

bool SdkIdentifierIsIntact() {
  unsigned char check = 0;
  for (int i = 0; i < 32; ++i) check ^= SdkIdentifier[i];
  return check == kSdkIdentifierCheck;
}

std::string ToLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The folder part of `path`, its last separator (any of `separators`) kept; empty when it has none.
std::string FolderOf(const std::string& path, const char* separators) {
  const size_t lastSeparator = path.find_last_of(separators);
  return lastSeparator == std::string::npos ? std::string() : path.substr(0, lastSeparator + 1);
}

void ClearFunctionTable() { g_runtimeFunctions.entries.fill(nullptr); }

void UnloadLibrary() {
  ClearFunctionTable();
  ResetInternalEntryPoints();
  Platform::FreeLibrary(g_library);
  g_library = nullptr;
}

// Loads the library at `path` after its signature check; null on failure. `result` becomes 0, or
// -3022 (path too long or unresolvable) or -3021 (signature refused where it is enforced).
Platform::LibraryHandle LoadVerifiedLibrary(const std::string& path, int32_t& result) {
  result = 0;
  const std::optional<std::string> fullPath = Platform::FullPathName(path);
  if (!fullPath || fullPath->size() > static_cast<size_t>(kPathCapacity - 1)) {
    result = vlmError_LibPath;
    return nullptr;
  }
  // The library is the file `path` opens, links followed; on Linux its signature is "<path>.p7s",
  // beside the path as formed here (not beside a link's target), and it is checked over the bytes
  // opened.
  if (kEnforceSignature) {
    // Only the bytes that were verified are mapped: what the check hands back (a sealed copy, or
    // the file itself held open so that nobody can write, rename or delete it) stays open until
    // the library is loaded from it.
    Platform::UniqueFd verified = CheckLibrarySignature(path);
    if (!verified) {
      result = vlmError_LibSignCheck;
      return nullptr;
    }
    return Platform::LoadLibraryFromDescriptor(verified.Get());
  }
  // Where the signature decides nothing, the file is loaded through a descriptor of the regular
  // file just opened (never by name, which could be a FIFO by then), so that the program's module
  // list still names the runtime's real file.
  Platform::UniqueFd file = Platform::OpenRegularFile(path);
  if (!file) return nullptr;
  return Platform::LoadLibraryFromDescriptor(file.Get());
}

// Tries the candidate folders in order; the first library that loads wins.
Platform::LibraryHandle LocateRuntimeLibrary(int majorVersion, std::string& path, int32_t& result) {
  result = vlmError_LibLoad;
  path.clear();
  std::string firstCandidate = EnvironmentCandidate(std::getenv("LIBVLM_DLL_DIR"));
  if (kSourceTreeLookup && firstCandidate.empty()) {
    firstCandidate = SourceTreeCandidate(__FILE__, Platform::ModulePathOf(reinterpret_cast<const void*>(&vlm_Initialize)));
  }

  const std::string fileName = RuntimeLibraryFileName(majorVersion);
  int32_t lastAttempt = 0;
  for (const std::string& folder : {firstCandidate, std::string()}) {
    if (folder.empty()) {
      const std::string programFolder =
          FolderOf(Platform::ModulePathOf(reinterpret_cast<const void*>(&vlm_Initialize)), kRuntimeLayout.separators);
      const std::optional<std::string> found = Platform::SearchLibraryPath(fileName, programFolder);
      if (!found || found->size() >= static_cast<size_t>(kPathCapacity)) continue;
      path = *found;
    } else {
      path = folder + fileName;
      if (path.size() >= static_cast<size_t>(kPathCapacity)) continue;
    }
    Platform::LibraryHandle library = LoadVerifiedLibrary(path, lastAttempt);
    if (library != nullptr) {
      result = 0;
      return library;
    }
  }
  if (lastAttempt == vlmError_LibPath || lastAttempt == vlmError_LibSignCheck) result = lastAttempt;
  return nullptr;
}

int32_t BindRuntimeExports(int majorVersion) {
  if (g_library != nullptr) return 0;  // a second initialisation re-uses the loaded library
  std::string path;
  int32_t result = 0;
  g_library = LocateRuntimeLibrary(majorVersion, path, result);
  if (g_library == nullptr) return result;

  ClearFunctionTable();
  for (std::size_t i = 0; i < kExportCount; ++i) {
    if (!ExportIsBound(i)) continue;
    void* function = Platform::FindSymbol(g_library, std::string(kExportNames[i]).c_str());
    if (function == nullptr) {
      UnloadLibrary();
      return vlmError_LibMissingExport;
    }
    g_runtimeFunctions.entries[i] = function;
  }
  return 0;
}

}  // namespace

bool ExportIsBound(std::size_t index) {
  if (index >= kExportCount) return false;
  return kBindsTrackingCapsExports || index < kFirstTrackingCapsExport || index > kLastTrackingCapsExport;
}

std::string RuntimeLibraryFileName(int majorVersion) {
  return "LibVLMRT64_" + std::to_string(majorVersion) + kRuntimeLayout.libraryExtension;
}

std::string EnvironmentCandidate(const char* value) {
  if (value == nullptr) return {};
  const size_t length = std::strlen(value);
  if (length < 1 || length > 258) return {};
  std::string folder(value, length);
  if (folder.back() != kRuntimeLayout.separator) folder += kRuntimeLayout.separator;
  return folder;
}

std::string SourceTreeCandidate(const std::string& sourceFile, const std::string& modulePath) {
  const size_t marker = ToLower(sourceFile).find("libvlm");
  if (marker == std::string::npos || marker == 0 || !IsSeparator(sourceFile[marker - 1])) return {};
  const std::string sourceRoot = sourceFile.substr(0, marker - 1);

  const std::string moduleFolder = FolderOf(modulePath, "/\\");  // either counts, whatever the system
  if (moduleFolder.empty() || moduleFolder.size() > static_cast<size_t>(kPathCapacity - 1)) return {};
  if (ToLower(moduleFolder).compare(0, sourceRoot.size(), ToLower(sourceRoot)) != 0) return {};

  std::string candidate = sourceRoot + kRuntimeLayout.sourceTreeFolder;
  if (candidate.size() >= static_cast<size_t>(kPathCapacity)) return {};
  return candidate;
}

int MatchSignerChain(const ExpectedChain& expected, const Platform::LibrarySignature& signature) {
  if (!signature.verified || signature.signerCount != 1 || signature.chain.size() != 3) return -1;
  for (size_t i = 0; i < 3; ++i) {
    const Platform::ChainCertificate& certificate = signature.chain[i];
    if (certificate.selfSignedUntrusted) return -2;
    if (certificate.subjectCommonName != expected.certificates[i].subject ||
        certificate.issuerCommonName != expected.certificates[i].issuer) {
      return -3;
    }
  }
  return 0;
}

Platform::UniqueFd CheckLibrarySignature(const std::string& path) {
  if (path.empty()) return {};
  Platform::CheckedLibrary checked = Platform::CheckLibraryFile(path);
  if (!checked.loadable) return {};
  for (const ExpectedChain& chain : kExpectedChains) {
    if (MatchSignerChain(chain, checked.signature) == 0) return std::move(checked.loadable);
  }
  return {};
}

}  // namespace VLM::Loader

using namespace VLM::Loader;

extern "C" VLM_EXPORT vlmResult vlm_Initialize(const vlmInitParams* params) {
  if (!SdkIdentifierIsIntact()) return vlmError_InitializeFailed;

  vlmInitParams local{};
  if (params == nullptr) {
    local.Flags = vlmInit_RequestVersion;
    local.RequestedMinorVersion = kRequestedMinorVersion;
  } else {
    std::memcpy(&local, params, sizeof local);
    if ((local.Flags & vlmInit_RequestVersion) == 0) {
      local.Flags |= vlmInit_RequestVersion;
      local.RequestedMinorVersion = kRequestedMinorVersion;
    }
  }
  local.Flags = (local.Flags & 0x00FFFFFFu) | (kInitFlagsTopByte << 24);

  const int32_t bound = BindRuntimeExports(VLM_MAJOR_VERSION);
  if (bound != 0) return bound;

  const auto initialize = BoundExport<decltype(&vlm_Initialize)>(ExportIndex("vlm_Initialize"));
  const vlmResult result = initialize(&local);
  if (result != 0) UnloadLibrary();  // positive results count as failure too

  if (g_library != nullptr) {
    if (auto report = reinterpret_cast<decltype(&vlm_ReportClientInfo)>(
            Platform::FindSymbol(g_library, "vlm_ReportClientInfo"))) {
      report(kClientInfo.compilerVersion, kClientInfo.productVersion, kClientInfo.majorVersion,
             kClientInfo.minorVersion, kClientInfo.patchVersion, kClientInfo.buildNumber);
    }
  }
  return result;
}

extern "C" VLM_EXPORT void vlm_Shutdown(void) {
  const auto shutdown = BoundExport<decltype(&vlm_Shutdown)>(ExportIndex("vlm_Shutdown"));
  if (shutdown == nullptr) return;
  shutdown();
  UnloadLibrary();
}
