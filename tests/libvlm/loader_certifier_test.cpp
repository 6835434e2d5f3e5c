// The loader's path and chain rules, as plain functions.

#include <gtest/gtest.h>

#include "libvlm/src/vlm_capishim.h"

namespace {

using VLM::Loader::EnvironmentCandidate;
using VLM::Loader::SourceTreeCandidate;

// One parameter set for SourceTreeCandidate: `name` becomes the test's name, `sourceFile` is the
// shim's source path, `modulePath` is the running program's path, and `expected` is the folder it
// should return, or empty where no candidate applies.
struct SourceTreeCase {
  std::string name;
  std::string sourceFile;
  std::string modulePath;
  std::string expected;
};

class SourceTreeCandidateTest : public ::testing::TestWithParam<SourceTreeCase> {};

TEST_P(SourceTreeCandidateTest, FindsTheFolderBesideTheSourceTree) {
  const SourceTreeCase& c = GetParam();
  // Each case has one of two outcomes: the fixed "LibVLM/Lib/Linux/x64/Release/gcc/" tail joined
  // to the root that holds the source's libvlm folder, or an empty string.
  EXPECT_EQ(SourceTreeCandidate(c.sourceFile, c.modulePath), c.expected);
}

// In the first case, the source lies under /work/Main/libvlm and the program lies under
// /work/Main, so the result is /work/Main/LibVLM/Lib/Linux/x64/Release/gcc/. In the second case,
// /work/sdk matches /Work/SDK without regard to case, but the returned root keeps the source
// path's spelling. The last case makes the module's folder more than 300 characters long, which
// gives an empty result.
INSTANTIATE_TEST_SUITE_P(
    Loader, SourceTreeCandidateTest,
    ::testing::Values(
        SourceTreeCase{"ProgramInsideTheTree", "/work/Main/libvlm/src/vlm_capishim.cpp",
                       "/work/Main/build/certifier/certifier", "/work/Main/LibVLM/Lib/Linux/x64/Release/gcc/"},
        SourceTreeCase{"RootMatchedCaseInsensitivelyButKeepsItsCase", "/Work/SDK/LibVLM/src/vlm_capishim.cpp",
                       "/work/sdk/bin/certifier", "/Work/SDK/LibVLM/Lib/Linux/x64/Release/gcc/"},
        SourceTreeCase{"ProgramOutsideTheTree", "/work/main/libvlm/src/vlm_capishim.cpp", "/usr/bin/certifier", ""},
        SourceTreeCase{"SourceNotUnderLibvlm", "/work/main/loader/vlm_capishim.cpp", "/work/main/build/certifier",
                       ""},
        SourceTreeCase{"ModuleWithoutFolder", "/work/main/libvlm/src/vlm_capishim.cpp", "certifier", ""},
        SourceTreeCase{"ModuleFolderTooLong", "/w/libvlm/src/x.cpp", "/w/" + std::string(300, 'a') + "/c", ""}),
    [](const auto& info) { return info.param.name; });

// A null or empty value gives nothing. A trailing slash is added only when missing. The value may
// be up to 258 characters, so the result, slash included, is at most 259 characters long.
TEST(EnvironmentCandidateTest, AcceptsOneTo258Characters) {
  EXPECT_EQ(EnvironmentCandidate(nullptr), "");
  EXPECT_EQ(EnvironmentCandidate(""), "");
  EXPECT_EQ(EnvironmentCandidate("/opt/rt"), "/opt/rt/");
  EXPECT_EQ(EnvironmentCandidate("/opt/rt/"), "/opt/rt/");
  EXPECT_EQ(EnvironmentCandidate(std::string(258, 'a').c_str()), std::string(258, 'a') + "/");
  EXPECT_EQ(EnvironmentCandidate(std::string(259, 'a').c_str()), "");
}

// Builds a verified signature from a single signer, with a three-level chain: leaf, then
// intermediate, then a root that names itself as issuer. None of the entries has the
// selfSignedUntrusted flag set, so each test below changes one thing from a passing baseline.
Platform::LibrarySignature GoodSignature() {
  Platform::LibrarySignature s;
  s.verified = true;
  s.signerCount = 1;
  s.chain = {{"Velmor VR, LLC", "Velmor Code Signing CA", false},
             {"Velmor Code Signing CA", "Velmor Root CA", false},
             {"Velmor Root CA", "Velmor Root CA", false}};
  return s;
}

// Pairs of subject and issuer common names, in chain order from the leaf to the root.
// MatchSignerChain compares them against the signature's chain.
constexpr VLM::Loader::ExpectedChain kExpected{{{"Velmor VR, LLC", "Velmor Code Signing CA"},
                                                {"Velmor Code Signing CA", "Velmor Root CA"},
                                                {"Velmor Root CA", "Velmor Root CA"}}};

// The codes are: 0 for a match; -1 for an unverified signature, a signer count other than 1, or a
// chain length that differs from the expected one; -2 for an entry flagged self-signed and
// untrusted; -3 for a name mismatch.
TEST(MatchSignerChainTest, GivesEachOutcome) {
  EXPECT_EQ(VLM::Loader::MatchSignerChain(kExpected, GoodSignature()), 0);

  auto unverified = GoodSignature();
  unverified.verified = false;
  EXPECT_EQ(VLM::Loader::MatchSignerChain(kExpected, unverified), -1);

  auto twoSigners = GoodSignature();
  twoSigners.signerCount = 2;
  EXPECT_EQ(VLM::Loader::MatchSignerChain(kExpected, twoSigners), -1);

  auto shortChain = GoodSignature();
  shortChain.chain.pop_back();
  EXPECT_EQ(VLM::Loader::MatchSignerChain(kExpected, shortChain), -1);

  auto longChain = GoodSignature();
  // This chain has four entries where three are expected, so the length rule gives -1 before any
  // names are compared.
  longChain.chain.insert(longChain.chain.begin() + 1, {"Velmor Code Signing CA", "Velmor Code Signing CA", false});
  EXPECT_EQ(VLM::Loader::MatchSignerChain(kExpected, longChain), -1);

  auto selfSignedUntrusted = GoodSignature();
  selfSignedUntrusted.chain[2].selfSignedUntrusted = true;
  EXPECT_EQ(VLM::Loader::MatchSignerChain(kExpected, selfSignedUntrusted), -2);

  auto wrongCase = GoodSignature();
  wrongCase.chain[0].subjectCommonName = "velmor VR, LLC";
  // Names are compared exactly: a change in case alone, or a trailing space in the next case,
  // gives -3.
  EXPECT_EQ(VLM::Loader::MatchSignerChain(kExpected, wrongCase), -3);

  auto wrongIssuer = GoodSignature();
  wrongIssuer.chain[1].issuerCommonName = "Velmor Root CA ";
  EXPECT_EQ(VLM::Loader::MatchSignerChain(kExpected, wrongIssuer), -3);
}

}  // namespace
