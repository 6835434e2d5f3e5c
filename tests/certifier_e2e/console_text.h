#pragma once

// Reading Certifier's console output the way an operator does: as whole lines. A check names the
// lines it expects exactly; numbers that depend on timing are left to the caller's own parsing.

#include <optional>
#include <string>
#include <vector>

namespace CertifierE2E {

// The lines of `text`, split at line feeds; a final line feed ends the last line and adds none.
std::vector<std::string> Lines(const std::string& text);

// True when `line` equals `pattern`, where each "{n}" in the pattern stands for a whole number
// (an optional minus sign and one or more digits): "took {n}.{n} s" matches "took 1.250000 s".
bool LineMatches(const std::string& line, const std::string& pattern);

// True when `block` (one line pattern, or several joined by "\n") stands in `text` as whole,
// consecutive lines: "ERROR: x" matches the line "ERROR: x" but neither "ERROR: xy" nor
// "INFO: ERROR: x".
bool HasLines(const std::string& text, const std::string& block);

// How many lines of `text` equal `line`.
size_t CountLine(const std::string& text, const std::string& line);

// True when the lines of `expected` (line patterns, as above) appear in `text` in this order, each
// as a whole line, with any lines between them; `missing` gets the first one that was not found after its predecessor.
bool HasLinesInOrder(const std::string& text, const std::vector<std::string>& expected, std::string& missing);

// The lines after the summary's heading line "Summary:" up to the end of `out`; nothing when the
// heading is absent (a run whose every test ended before it was recorded).
std::optional<std::vector<std::string>> SummaryOf(const std::string& out);

// The part of `out` from the line "Starting <test>" up to the next line that starts a test, or to
// the summary; empty when the test never started.
std::string SectionOf(const std::string& out, const std::string& test);

// The first line of `text` that begins with `prefix`, without the prefix.
std::optional<std::string> ValueAfter(const std::string& text, const std::string& prefix);

// The number between `prefix` and `suffix` on the first line that begins with `prefix`; -1 when
// the line is missing or holds something else there.
double NumberAfter(const std::string& text, const std::string& prefix, const std::string& suffix = "");

std::string Lower(std::string text);

}  // namespace CertifierE2E
