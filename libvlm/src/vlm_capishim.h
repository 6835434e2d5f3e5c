#pragma once

// The runtime loader's inner workings: the registration of the internal entry points and the
// loader's steps, which the tests exercise one by one. The programs include the public headers
// (VLM_CAPI.h, VLM_InternalEntryPoints.h), not this one.

#include <cstddef>
#include <cstdint>
#include <string>

#include "libvlm/include/VLM_CAPI.h"
#include "libvlm/include/VLM_CAPI_Internal.h"
#include "libvlm/include/VLM_InternalEntryPoints.h"
#include "platform/library_signature.h"
#include "platform/unique_fd.h"

namespace VLM::Loader {

// A registration node: one per internal entry point, pushed onto the front of one process-wide
// list at start-up, so the list runs in the reverse order of registration.
struct InternalEntryPoint {
  void** slot;
  const char* name;
  const InternalEntryPoint* next;
  void* stub;  // what the slot holds while nothing is bound to it
};
const InternalEntryPoint* InternalEntryPoints();

// Puts every internal entry point back to its stub. The loader calls it whenever it unloads a
// runtime, so that no slot is left pointing into an unmapped library (a later runtime that lacks a
// function, or a call after shutdown, then meets the stub).
void ResetInternalEntryPoints();

// Marks a build of this SDK: 32 bytes whose exclusive-or is 0xCB, then the SDK version (major,
// minor, patch). vlm_Initialize refuses to start (-3000) when the check byte does not hold.
extern unsigned char SdkIdentifier[35];

inline constexpr int kPathCapacity = 260;  // characters, terminator included

// The library file name for a major version: "LibVLMRT64_<major>" and the system's extension
// (".so", ".dll").
std::string RuntimeLibraryFileName(int majorVersion);

// The candidate folder beside a developer's source tree: the source root followed by the system's
// folder for it ("/LibVLM/Lib/Linux/x64/Release/gcc/", "\\LibVLM\\Lib\\Windows\\x64\\Release\\VS2015\\")
// when `modulePath` (the program) lies inside the source root that `sourceFile` (the loader's own
// source path) names; otherwise empty. Both "/" and "\\" separate parts of either path. The root is
// found case-insensitively, but keeps its case, since Linux paths are case-sensitive.
std::string SourceTreeCandidate(const std::string& sourceFile, const std::string& modulePath);

// The candidate folder from LIBVLM_DLL_DIR (1 to 258 characters, the system's separator, "/" or
// "\\", appended unless it ends in it), or empty.
std::string EnvironmentCandidate(const char* value);

// One expected signer chain: (subject, issuer) common names, leaf first.
struct ExpectedCertificate {
  const char* subject;
  const char* issuer;
};
struct ExpectedChain {
  ExpectedCertificate certificates[3];
};

// 0 when the chain matches `expected`; -1 no signer or not exactly three certificates; -2 a
// self-signed certificate outside the trust store; -3 a name that differs.
int MatchSignerChain(const ExpectedChain& expected, const Platform::LibrarySignature& signature);

// The most bytes the loader reads of a runtime library and of its signature; a larger file is
// refused rather than read.
inline constexpr std::size_t kMostLibraryBytes = Platform::kMostLibraryBytes;
inline constexpr std::size_t kMostSignatureBytes = Platform::kMostSignatureBytes;

// Checks the library's signature (Platform::CheckLibraryFile: on Linux the detached "<path>.p7s"
// over the bytes read once, on Windows the file's own Authenticode signature) and its signer's
// chain against the expected ones. On success, what holds exactly the bytes checked, to load from
// (Linux: a sealed copy; Windows: the file, held open with writing and deletion shared with
// nobody); an invalid handle otherwise.
Platform::UniqueFd CheckLibrarySignature(const std::string& path);

}  // namespace VLM::Loader
