#pragma once

namespace Platform {

// Whether standard input is an interactive terminal (a console or a pseudo-terminal someone types
// into) rather than a pipe, a file or nothing at all.
bool StandardInputIsTerminal();

// Whether standard output goes to a terminal someone reads, rather than into a pipe or a file.
bool StandardOutputIsTerminal();

}  // namespace Platform
