#pragma once

// A Windows command line that the C runtime's parser reads back as exactly the words it was made
// of (quotes and the backslashes before them escaped), for the test programs the suites start.

#include <string>

namespace TestSupport {

// Appends `argument` to `line` as one more word.
void AppendCommandLineWord(std::string& line, const std::string& argument);

}  // namespace TestSupport
