#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// Checks the detached CMS (PKCS#7, DER) signature `signature` over `content`. Both are bytes the
// caller has already read, so what was checked is what the caller keeps (and later maps).
// Never fails loudly: a missing or malformed signature, a mismatch or an untrusted chain all give
// verified == false.
LibrarySignature CheckDetachedSignature(std::string_view content, std::string_view signature);

}  // namespace Platform
