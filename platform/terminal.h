#pragma once

#include <string_view>

namespace Platform {

// Whether standard input is an interactive terminal (a console or a pseudo-terminal someone types
// into) rather than a pipe, a file or nothing at all.
bool StandardInputIsTerminal();

// Whether standard output goes to a terminal someone reads, rather than into a pipe or a file.
bool StandardOutputIsTerminal();

// Whether standard error goes to a terminal someone reads.
bool StandardErrorIsTerminal();

// The width of the terminal standard error goes to, in columns; 0 when it cannot be told.
int StandardErrorColumns();

// Writes all of `text` to standard error with no buffering in between, going on after
// interruptions; gives up silently when the terminal takes nothing more.
void WriteToStandardError(std::string_view text);

}  // namespace Platform
