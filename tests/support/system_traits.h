#pragma once

// What a test may need to know about the system it runs on, where the facility under test
// behaves as that system does (the build sets VLM_TEST_ON_WINDOWS for the kit).

namespace TestSupport {

inline constexpr bool kWindows = VLM_TEST_ON_WINDOWS != 0;
// Files have POSIX permission bits (0600 and the like).
inline constexpr bool kFileModes = !kWindows;

}  // namespace TestSupport
