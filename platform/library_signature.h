#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace Platform {

// One certificate of a verified signer chain, leaf first.
struct ChainCertificate {
  std::string subjectCommonName;
  std::string issuerCommonName;
  // Self-signed, but not one of the trust store's own certificates.
  bool selfSignedUntrusted = false;
};

// What the signature check of a library file found.
struct LibrarySignature {
  // The detached signature verifies over the file's bytes, and its signer's chain verifies
  // against the default trust store (SSL_CERT_FILE / SSL_CERT_DIR honoured), for any purpose.
  bool verified = false;
  int signerCount = 0;
  std::vector<ChainCertificate> chain;  // filled only when verified
};

// Linux: checks the detached CMS (PKCS#7, DER) signature `signature` over `content`. Both are bytes the
// caller has already read, so what was checked is what the caller keeps (and later maps).
// Never fails loudly: a missing or malformed signature, a mismatch or an untrusted chain all give
// verified == false.
LibrarySignature CheckDetachedSignature(std::string_view content, std::string_view signature);

// The most bytes the check reads of a library and of its detached signature (Linux); a larger file
// is refused rather than read.
inline constexpr std::size_t kMostLibraryBytes = std::size_t{256} << 20;
inline constexpr std::size_t kMostSignatureBytes = std::size_t{1} << 20;

// A library file's signature check, with what to load once the caller has accepted the chain.
struct CheckedLibrary {
  LibrarySignature signature;
  // Exactly the bytes that were checked, for LoadLibraryFromDescriptor; set only when the
  // signature verified. Linux: a sealed memory file holding the bytes read. Windows: the file
  // itself, held open from before the check with writing and deletion shared with nobody, so the
  // loader maps what was checked as long as the caller keeps it open.
  UniqueFd loadable;
};

// The signature check of the library at `path`.
// Linux: reads the library and its detached signature "<path>.p7s" once each (regular files only,
// opened without blocking, bounded by the sizes above) and checks the signature over the bytes
// read (CheckDetachedSignature).
// Windows: the file's own Authenticode signature, checked by WinVerifyTrust (generic verify v2,
// no revocation check) with wintrust and crypt32 loaded at run time; the chain is the signer's as
// the trust provider built it, leaf first.
CheckedLibrary CheckLibraryFile(const std::string& path);

}  // namespace Platform
