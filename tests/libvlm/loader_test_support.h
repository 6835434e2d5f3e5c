#pragma once

// Helpers for tests that load the stand-in runtime libraries: where each variant is, and signing
// chains made with the openssl command.

#include <string>

namespace LoaderTest {

// The folder holding the stand-in runtime of a variant ("full", "no-device-poses", ...).
std::string FixtureRuntimeFolder(const std::string& variant);

// Copies a variant's LibVLMRT64_1.so into `folder`; returns the copy's path.
std::string CopyFixtureRuntime(const std::string& variant, const std::string& folder);

// Makes a signing chain of a variant ("good", "four-levels", "wrong-leaf", "untrusted") in
// `folder`; returns the path of its trust anchor (for SSL_CERT_FILE).
std::string MakeSigningChain(const std::string& variant, const std::string& folder);

// Signs `library` with the chain in `chainFolder` (writes <library>.p7s).
void SignLibrary(const std::string& chainFolder, const std::string& library);

// Flips one byte of a file (its last).
void TamperWithFile(const std::string& path);

}  // namespace LoaderTest
