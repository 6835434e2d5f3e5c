#include "platform/library_signature.h"

#include "platform/windows/win32.h"
// After windows.h, which they need.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

namespace Platform {
namespace {

// The trust provider's and the certificate store's entry points, taken from the system folder's
// wintrust.dll and crypt32.dll at the first check; the libraries stay loaded for the process.
struct TrustFunctions {
  decltype(&::WinVerifyTrust) verifyTrust = nullptr;
  decltype(&::WTHelperProvDataFromStateData) providerData = nullptr;
  decltype(&::WTHelperGetProvSignerFromChain) signerFromChain = nullptr;
  decltype(&::CertGetNameStringW) nameString = nullptr;

  bool Loaded() const { return verifyTrust && providerData && signerFromChain && nameString; }
};

template <typename Function>
void Bind(HMODULE library, const char* name, Function& function) {
  if (library != nullptr) function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

const TrustFunctions& Trust() {
  static const TrustFunctions functions = [] {
    TrustFunctions loaded;
    const HMODULE wintrust = LoadLibraryExW(L"wintrust.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const HMODULE crypt32 = LoadLibraryExW(L"crypt32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    Bind(wintrust, "WinVerifyTrust", loaded.verifyTrust);
    Bind(wintrust, "WTHelperProvDataFromStateData", loaded.providerData);
    Bind(wintrust, "WTHelperGetProvSignerFromChain", loaded.signerFromChain);
    Bind(crypt32, "CertGetNameStringW", loaded.nameString);
    return loaded;
  }();
  return functions;
}

// The common name of the certificate's subject, or of its issuer.
std::string CommonName(const TrustFunctions& trust, PCCERT_CONTEXT certificate, bool issuer) {
  const DWORD flags = issuer ? CERT_NAME_ISSUER_FLAG : 0;
  void* const attribute = const_cast<char*>(szOID_COMMON_NAME);
  const DWORD length = trust.nameString(certificate, CERT_NAME_ATTR_TYPE, flags, attribute, nullptr, 0);
  if (length <= 1) return {};
  std::wstring name(length, L'\0');
  trust.nameString(certificate, CERT_NAME_ATTR_TYPE, flags, attribute, name.data(), length);
  name.resize(length - 1);  // the count includes the terminator
  return Win32::Narrow(name);
}

// Verifies the file's Authenticode signature and, when it verifies, reads the signer's chain from
// the provider's state, which is released before returning.
LibrarySignature Verify(const TrustFunctions& trust, const std::wstring& path, HANDLE file) {
  LibrarySignature result;
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = path.c_str();
  fileInfo.hFile = file;  // the open file is what is checked, not whatever the path names by now
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // No revocation check: a library on a machine without a network must load all the same.
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = trust.verifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (status == ERROR_SUCCESS) {
    CRYPT_PROVIDER_DATA* provider = trust.providerData(data.hWVTStateData);
    CRYPT_PROVIDER_SGNR* signer = provider != nullptr ? trust.signerFromChain(provider, 0, FALSE, 0) : nullptr;
    // A chain that does not reach a trusted root through valid signatures is never accepted, even
    // where a trust provider reports success without one (Wine's does, for a partial chain or an
    // untrusted self-signed signer). Time validity is the provider's to judge: a timestamped
    // signature outlives its certificates.
    constexpr DWORD kChainFaults = CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT |
                                   CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_CYCLIC;
    const bool chainSound = signer != nullptr && signer->pChainContext != nullptr &&
                            (signer->pChainContext->TrustStatus.dwErrorStatus & kChainFaults) == 0;
    if (chainSound) {
      result.verified = true;
      result.signerCount = static_cast<int>(provider->csSigners);
      for (DWORD i = 0; i < signer->csCertChain; ++i) {
        const CRYPT_PROVIDER_CERT& link = signer->pasCertChain[i];
        ChainCertificate certificate;
        certificate.subjectCommonName = CommonName(trust, link.pCert, false);
        certificate.issuerCommonName = CommonName(trust, link.pCert, true);
        certificate.selfSignedUntrusted = link.fSelfSigned && !link.fTrustedRoot;
        result.chain.push_back(std::move(certificate));
      }
    }
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  trust.verifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return result;
}

}  // namespace

CheckedLibrary CheckLibraryFile(const std::string& path) {
  CheckedLibrary checked;
  const std::wstring widePath = Win32::Widen(path);
  // Read sharing only: nobody can write, rename or delete the file while the handle is held, from
  // before the check until the caller has loaded it.
  UniqueFd file(Win32::FromHandle(
      CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file) return checked;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(Win32::ToHandle(file.Get())) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(Win32::ToHandle(file.Get()), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return checked;
  }
  const TrustFunctions& trust = Trust();
  if (!trust.Loaded()) return checked;
  checked.signature = Verify(trust, widePath, Win32::ToHandle(file.Get()));
  if (checked.signature.verified) checked.loadable = std::move(file);
  return checked;
}

}  // namespace Platform
