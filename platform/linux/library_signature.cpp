/*
 * Checks a library file against a detached CMS signature stored beside it under the same name with
 * ".p7s" appended. Only when that check passes does it hand the bytes to SealedCopy.
 * CheckLibraryFile reads both files with size limits. CheckDetachedSignature parses the DER
 * signature and requires exactly one signer. It verifies the content, then verifies the signer's
 * chain against the system's default trust paths, with the signature's embedded certificates as
 * helpers. The verified chain is reported per certificate, and OpenSSL objects are held by
 * unique_ptr wrappers that call their matching free function.
 */
#include "platform/library_signature.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <memory>

#include "platform/file.h"
#include "platform/sealed_memory_file.h"

namespace Platform {
namespace {

template <typename T, void (*Free)(T*)>
struct OpenSslDeleter {
  void operator()(T* p) const { Free(p); }
};
template <typename T, void (*Free)(T*)>
using OpenSslPtr = std::unique_ptr<T, OpenSslDeleter<T, Free>>;

using BioPtr = OpenSslPtr<BIO, BIO_free_all>;
using CmsPtr = OpenSslPtr<CMS_ContentInfo, CMS_ContentInfo_free>;
using StorePtr = OpenSslPtr<X509_STORE, X509_STORE_free>;
using StoreCtxPtr = OpenSslPtr<X509_STORE_CTX, X509_STORE_CTX_free>;
using X509Ptr = OpenSslPtr<X509, X509_free>;

struct X509StackDeleter {
  void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};
using X509StackPtr = std::unique_ptr<STACK_OF(X509), X509StackDeleter>;

std::string CommonName(const X509_NAME* name) {
  if (name == nullptr) return {};
  // Only the first common-name entry is used. A name without one gives an empty string.
  const int index = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  if (index < 0) return {};
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  unsigned char* utf8 = nullptr;
  // OpenSSL allocates the UTF-8 copy, which is freed once it has been copied into the string.
  const int length = ASN1_STRING_to_UTF8(&utf8, value);
  if (length < 0) return {};
  std::string result(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  return result;
}

// A self-signed certificate counts as trusted only when the store itself holds it.
bool IsSelfSignedUntrusted(X509_STORE_CTX* ctx, X509* cert) {
  // With 0 as the second argument, the signature itself is not checked, only whether issuer and
  // subject match.
  if (X509_self_signed(cert, 0) != 1) return false;
  X509* found = nullptr;
  // The lookup goes through the trust store. A miss means the self-signed certificate came from
  // elsewhere, such as the signature's embedded certificates.
  if (X509_STORE_CTX_get1_issuer(&found, ctx, cert) != 1 || found == nullptr) return true;
  // Only an identical certificate counts. One with the same subject but different content is still
  // untrusted.
  const bool same = X509_cmp(found, cert) == 0;
  X509_free(found);
  return !same;
}

// Reads a whole regular file, opened without blocking, up to `maxBytes`.
bool ReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
  const UniqueFd file = OpenRegularFile(path);
  return file && ReadWholeFile(file.Get(), maxBytes, bytes);
}

}  // namespace

LibrarySignature CheckDetachedSignature(std::string_view content, std::string_view signature) {
  LibrarySignature result;
  // BIO_new_mem_buf takes an int length, so larger inputs are refused before the cast.
  if (content.size() > static_cast<std::size_t>(INT_MAX) || signature.size() > static_cast<std::size_t>(INT_MAX)) {
    return result;
  }

  BioPtr signatureBio(BIO_new_mem_buf(signature.data(), static_cast<int>(signature.size())));
  if (!signatureBio) return result;
  CmsPtr cms(d2i_CMS_bio(signatureBio.get(), nullptr));
  if (!cms) return result;

  STACK_OF(CMS_SignerInfo)* signerInfos = CMS_get0_SignerInfos(cms.get());
  // A signature with zero signers or with several leaves verified false, and signerCount reports
  // how many there were.
  result.signerCount = signerInfos ? sk_CMS_SignerInfo_num(signerInfos) : 0;
  if (result.signerCount != 1) return result;

  BioPtr contentBio(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
  if (!contentBio) return result;

  StorePtr store(X509_STORE_new());
  if (!store || X509_STORE_set_default_paths(store.get()) != 1) return result;

  // The content check first; the signer's chain is verified below with our own purpose and kept.
  if (CMS_verify(cms.get(), nullptr, store.get(), contentBio.get(), nullptr,
                 CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1) {
    return result;
  }

  X509StackPtr signers(CMS_get0_signers(cms.get()));  // get0: the stack is ours, the certs are not
  if (!signers || sk_X509_num(signers.get()) != 1) return result;
  X509* leaf = sk_X509_value(signers.get(), 0);
  // Only the stack is freed. leaf still belongs to cms, which lives until the function returns.
  sk_X509_free(signers.release());

  // The embedded certificates are only untrusted intermediates: the chain has to end in a
  // certificate from the store.
  X509StackPtr embedded(CMS_get1_certs(cms.get()));
  StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf, embedded.get()) != 1) return result;
  X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_ANY);
  if (X509_verify_cert(ctx.get()) != 1) return result;

  // get1_chain returns a new stack holding its own references, which X509StackPtr frees. It runs
  // from the leaf up to the trust anchor.
  X509StackPtr chain(X509_STORE_CTX_get1_chain(ctx.get()));
  if (!chain) return result;
  for (int i = 0; i < sk_X509_num(chain.get()); ++i) {
    X509* cert = sk_X509_value(chain.get(), i);
    ChainCertificate entry;
    entry.subjectCommonName = CommonName(X509_get_subject_name(cert));
    entry.issuerCommonName = CommonName(X509_get_issuer_name(cert));
    entry.selfSignedUntrusted = IsSelfSignedUntrusted(ctx.get(), cert);
    result.chain.push_back(std::move(entry));
  }
  result.verified = true;
  return result;
}

CheckedLibrary CheckLibraryFile(const std::string& path) {
  CheckedLibrary checked;
  std::string library;
  std::string signature;
  // A missing, non-regular or oversized library or signature returns checked untouched.
  if (!ReadRegularFile(path, kMostLibraryBytes, library) ||
      !ReadRegularFile(path + ".p7s", kMostSignatureBytes, signature)) {
    return checked;
  }
  checked.signature = CheckDetachedSignature(library, signature);
  if (checked.signature.verified) {
    // Without a '/', find_last_of gives npos and npos + 1 wraps to 0, so the whole path becomes
    // the name. "/opt/x/libfoo.so" gives "libfoo.so".
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // The copy is made from the same bytes that were verified, not by reading the path again.
    checked.loadable = SealedCopy(library, name.c_str());
  }
  return checked;
}

}  // namespace Platform
