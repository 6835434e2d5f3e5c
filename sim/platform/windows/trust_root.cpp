// vlm-trust-root.exe ROOT.der: adds a test signing chain's root to the Wine prefix's (or the
// machine's) trusted roots, so that the simulated runtime library signed by that chain passes the
// loader's Authenticode check. The registry alone cannot do this: the store keeps its own form.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vlm-trust-root ROOT.der\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string root((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file && !file.eof()) {
    std::fprintf(stderr, "vlm-trust-root: cannot read %s\n", argv[1]);
    return 1;
  }
  if (root.empty() || !CertAddEncodedCertificateToSystemStoreA("Root", reinterpret_cast<const BYTE*>(root.data()),
                                                               static_cast<DWORD>(root.size()))) {
    std::fprintf(stderr, "vlm-trust-root: %s was not added to the trusted roots (error %lu)\n", argv[1],
                 GetLastError());
    return 1;
  }
  return 0;
}
