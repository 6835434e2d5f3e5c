// The library signature check on Windows: Authenticode signatures made with osslsigncode by test
// chains (make_signed_libraries.sh), the good and wrong-leaf chains' roots added to the trusted
// roots first.
#include "platform/library_signature.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "tests/windows/windows_test_support.h"
// After windows.h, which it needs.
#include <wincrypt.h>

namespace {

// The signed test files and their roots sit in a "signed" folder beside the test program.
std::string SignedFile(const char* name) { return (WindowsTest::ProgramFolder() / "signed" / name).string(); }

class LibrarySignatureTest : public ::testing::Test {
 protected:
  // The chains' trust anchors, into this run's own Wine prefix (or the test machine's store).
  static void SetUpTestSuite() {
    // Both roots go into the "Root" system store before any test runs, so chains ending in either
    // of them can verify.
    for (const char* root : {"root.der", "wrong-leaf-root.der"}) {
      std::ifstream file(SignedFile(root), std::ios::binary);
      // Reads the whole DER file. An empty vector means it was missing or unreadable, and the
      // suite stops there.
      const std::vector<unsigned char> der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      ASSERT_FALSE(der.empty()) << root;
      ASSERT_TRUE(CertAddEncodedCertificateToSystemStoreA("Root", der.data(), static_cast<DWORD>(der.size()))) << root;
    }
  }
};

TEST_F(LibrarySignatureTest, AGoodSignatureGivesTheSignersChainLeafFirstAndALoadableFile) {
  // The result carries the signature details and, separately, a held file descriptor that the
  // library is then loaded from, rather than loading it by path.
  Platform::CheckedLibrary checked = Platform::CheckLibraryFile(SignedFile("good.dll"));
  ASSERT_TRUE(checked.signature.verified);
  EXPECT_EQ(checked.signature.signerCount, 1);
  // The chain runs leaf, intermediate, root, and the root is its own issuer. selfSignedUntrusted
  // stays false for all three because the root was added to the trusted roots.
  ASSERT_EQ(checked.signature.chain.size(), 3u);
  const std::pair<const char*, const char*> names[] = {{"Velmor VR, LLC", "Velmor Code Signing CA"},
                                                       {"Velmor Code Signing CA", "Velmor Root CA"},
                                                       {"Velmor Root CA", "Velmor Root CA"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(checked.signature.chain[i].subjectCommonName, names[i].first);
    EXPECT_EQ(checked.signature.chain[i].issuerCommonName, names[i].second);
    EXPECT_FALSE(checked.signature.chain[i].selfSignedUntrusted);
  }

  ASSERT_TRUE(checked.loadable.Valid());
  const Platform::LibraryHandle library = Platform::LoadLibraryFromDescriptor(checked.loadable.Get());
  ASSERT_NE(library, nullptr);
  using Answer = int (*)();
  // The exported function must return 42, showing that the library loaded from the checked
  // descriptor is the test library.
  const auto answer = reinterpret_cast<Answer>(Platform::FindSymbol(library, "vlm_test_library_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  Platform::FreeLibrary(library);
}

TEST_F(LibrarySignatureTest, TheCheckedFileCannotBeChangedWhileItIsHeld) {
  const Platform::CheckedLibrary checked = Platform::CheckLibraryFile(SignedFile("good.dll"));
  ASSERT_TRUE(checked.loadable.Valid());
  // While `checked` holds the file, both opening it for writing, even with read and write sharing
  // offered, and deleting it must fail.
  const HANDLE writer = CreateFileA(SignedFile("good.dll").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(DeleteFileA(SignedFile("good.dll").c_str()));
}

TEST_F(LibrarySignatureTest, AWrongLeafNameIsVerifiedButShowsInTheChain) {
  const Platform::CheckedLibrary checked = Platform::CheckLibraryFile(SignedFile("wrong-leaf.dll"));
  ASSERT_TRUE(checked.signature.verified);
  ASSERT_EQ(checked.signature.chain.size(), 3u);
  // The leaf's name differs from the good chain's leaf by a comma, yet verification succeeds. The
  // name is reported in chain[0] for the caller to judge.
  EXPECT_EQ(checked.signature.chain[0].subjectCommonName, "Velmor VR LLC");
}

TEST_F(LibrarySignatureTest, UnsignedTamperedAndUntrustedFilesAreRefusedWithNothingToLoad) {
  // A missing file ends like a bad signature: not verified, an empty chain and no descriptor to
  // load from.
  const char* refused[] = {"unsigned.dll", "tampered.dll", "untrusted.dll", "missing.dll"};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    const Platform::CheckedLibrary checked = Platform::CheckLibraryFile(SignedFile(name));
    EXPECT_FALSE(checked.signature.verified);
    EXPECT_TRUE(checked.signature.chain.empty());
    EXPECT_FALSE(checked.loadable.Valid());
  }
}

}  // namespace
