/*
 * Splits Certifier's console text into lines and answers questions about them: whether patterned
 * lines stand in it, how often a line occurs, in what order lines come, and what follows a prefix.
 * Every query first splits with Lines, so matching is always against whole lines, never
 * substrings. LineMatches is the only pattern matcher and serves HasLines and HasLinesInOrder.
 * CountLine, SummaryOf and SectionOf compare lines exactly, and NumberAfter parses what ValueAfter
 * returns.
 */
#include "tests/certifier_e2e/console_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace CertifierE2E {
namespace {

bool StartsATest(const std::string& line) { return line.rfind("Starting ", 0) == 0; }

}  // namespace

// Empty text gives no lines, and "a\n\nb" gives "a", "", "b"; carriage returns stay in the line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool LineMatches(const std::string& line, const std::string& pattern) {
  static const std::string kNumber = "{n}";
  size_t at = 0;    // in line
  size_t from = 0;  // in pattern
  for (;;) {
    const size_t number = pattern.find(kNumber, from);
    const std::string piece = pattern.substr(from, number == std::string::npos ? std::string::npos : number - from);
    if (line.compare(at, piece.size(), piece) != 0) return false;
    at += piece.size();
    if (number == std::string::npos) return at == line.size();
    // A "{n}" takes one optional minus sign, then digits greedily with no backtracking, so the
    // pattern "{n}5" never matches "15".
    if (at < line.size() && line[at] == '-') ++at;
    const size_t digits = at;
    while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) ++at;
    // A "{n}" with no digit after the optional sign fails the whole match.
    if (at == digits) return false;
    from = number + kNumber.size();
  }
}

bool HasLines(const std::string& text, const std::string& block) {
  const std::vector<std::string> all = Lines(text);
  const std::vector<std::string> wanted = Lines(block);
  // An empty block would make std::search match at the start, so it is refused instead.
  if (wanted.empty()) return false;
  return std::search(all.begin(), all.end(), wanted.begin(), wanted.end(), LineMatches) != all.end();
}

size_t CountLine(const std::string& text, const std::string& line) {
  const std::vector<std::string> all = Lines(text);
  return static_cast<size_t>(std::count(all.begin(), all.end(), line));
}

bool HasLinesInOrder(const std::string& text, const std::vector<std::string>& expected, std::string& missing) {
  const std::vector<std::string> all = Lines(text);
  auto from = all.begin();
  for (const std::string& line : expected) {
    const auto found = std::find_if(from, all.end(), [&](const std::string& l) { return LineMatches(l, line); });
    if (found == all.end()) {
      missing = line;
      return false;
    }
    // Searching resumes after the matched line, so two equal patterns need two separate lines.
    from = found + 1;
  }
  return true;
}

std::optional<std::vector<std::string>> SummaryOf(const std::string& out) {
  const std::vector<std::string> all = Lines(out);
  // Searching from the end picks the last "Summary:" heading; base() then points just past it, so
  // a heading on the final line yields an empty vector.
  const auto heading = std::find(all.rbegin(), all.rend(), "Summary:");
  if (heading == all.rend()) return std::nullopt;
  return std::vector<std::string>(heading.base(), all.end());
}

std::string SectionOf(const std::string& out, const std::string& test) {
  const std::vector<std::string> all = Lines(out);
  auto begin = std::find(all.begin(), all.end(), "Starting " + test);
  if (begin == all.end()) return {};
  std::string section = *begin + "\n";
  // Each copied line gets its own "\n", so the section always ends with one.
  for (auto line = begin + 1; line != all.end() && !StartsATest(*line) && *line != "Summary:"; ++line) {
    section += *line + "\n";
  }
  return section;
}

std::optional<std::string> ValueAfter(const std::string& text, const std::string& prefix) {
  for (const std::string& line : Lines(text)) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return std::nullopt;
}

double NumberAfter(const std::string& text, const std::string& prefix, const std::string& suffix) {
  const std::optional<std::string> value = ValueAfter(text, prefix);
  if (!value || value->empty()) return -1;
  char* end = nullptr;
  const double number = std::strtod(value->c_str(), &end);
  // strtod skips leading whitespace, and the rest must equal the suffix exactly: with suffix "
  // seconds", "5.2 seconds" gives 5.2 and "5.2 s" gives -1.
  return end != value->c_str() && std::string(end) == suffix ? number : -1;
}

std::string Lower(std::string text) {
  // Going through unsigned char keeps bytes above 127 valid arguments for tolower.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace CertifierE2E
