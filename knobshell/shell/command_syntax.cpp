/*
 * Describes a command's positional arguments and checks typed words against them. The factory
 * functions fill one ParameterSyntax per kind, and Takes bundles them with no precondition.
 * CheckArguments asks the precondition first, then runs CheckOne on each argument present, left to
 * right, and returns the first refusal as message text. Integers must parse as a whole word, fit
 * int32_t, then fit any range; numbers must parse whole as finite floats; booleans and choices
 * must equal one of their words; paths and text pass as given. OfferedWords serves Tab from the
 * same words lists.
 */
#include "knobshell/shell/command_syntax.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Knobshell {

namespace {

std::string Quoted(const std::string& word) { return "\"" + word + "\""; }

// "a", "a or b", "a, b or c".
std::string Alternatives(const std::vector<ParameterSyntax::Word>& words) {
  std::string text;
  for (std::size_t index = 0; index < words.size(); ++index) {
    if (index > 0) {
      // With three words, index 1 adds ", " and index 2, the last, adds " or ", giving "a, b or
      // c"; an empty list gives an empty string.
      text += index + 1 == words.size() ? " or " : ", ";
    }
    text += words[index].word;
  }
  return text;
}

std::optional<long long> WholeInteger(const std::string& word) {
  if (word.empty()) {
    return std::nullopt;
  }
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(word.c_str(), &end, 10);
  // Stopping short of the word's end refuses "3abc", ERANGE refuses anything past long long, and a
  // leading space, which strtoll would skip, is refused. A sign is accepted, so "+5" and "-5"
  // parse.
  if (end != word.c_str() + word.size() || errno == ERANGE || word[0] == ' ') {
    return std::nullopt;
  }
  return value;
}

bool WholeFiniteNumber(const std::string& word) {
  if (word.empty()) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const float value = std::strtof(word.c_str(), &end);
  // "nan" and "inf" parse fully but fail isfinite; "1e50" overflows a float and sets ERANGE.
  return end == word.c_str() + word.size() && errno != ERANGE && std::isfinite(value);
}

std::optional<std::string> CheckOne(const ParameterSyntax& parameter, const std::string& word) {
  switch (parameter.kind) {
    case ParameterSyntax::Kind::Integer: {
      const std::optional<long long> value = WholeInteger(word);
      // With a range of 0..15 and label mode, anything unparsed or outside int32_t, such as "x" or
      // "99999999999", gets "expected a whole number from 0 to 15 for mode, got ...".
      if (!value || *value < std::numeric_limits<int32_t>::min() ||
          *value > std::numeric_limits<int32_t>::max()) {
        std::string allowed = "a whole number";
        if (parameter.range) {
          allowed += " from " + std::to_string(parameter.range->first) + " to " +
                     std::to_string(parameter.range->second);
        }
        return "expected " + allowed + " for " + parameter.label + ", got " + Quoted(word);
      }
      // Example with range 0..15 and label mode: "20" parses but gives "mode 20 is out of range
      // 0..15".
      if (parameter.range && (*value < parameter.range->first || *value > parameter.range->second)) {
        return parameter.label + " " + word + " is out of range " +
               std::to_string(parameter.range->first) + ".." +
               std::to_string(parameter.range->second);
      }
      return std::nullopt;
    }
    case ParameterSyntax::Kind::Number:
      if (!WholeFiniteNumber(word)) {
        return "expected a number for " + parameter.label + ", got " + Quoted(word);
      }
      return std::nullopt;
    case ParameterSyntax::Kind::Boolean:
    // Boolean shares the Choice match against its words, which BooleanParameter sets to true and
    // false, so "1" is refused with "expected true or false, got "1"".
    case ParameterSyntax::Kind::Choice:
      for (const ParameterSyntax::Word& allowed : parameter.words) {
        if (allowed.word == word) {
          return std::nullopt;
        }
      }
      return "expected " + Alternatives(parameter.words) + ", got " + Quoted(word);
    case ParameterSyntax::Kind::Path:
    case ParameterSyntax::Kind::Text:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

ParameterSyntax IntegerParameter(std::string label) {
  return {ParameterSyntax::Kind::Integer, std::move(label), std::nullopt, {}};
}

// meanings become words, which for an Integer only Tab reads; CheckOne's Integer case looks at
// range alone.
ParameterSyntax IntegerParameter(std::string label, int32_t min, int32_t max,
                                 std::vector<ParameterSyntax::Word> meanings) {
  return {ParameterSyntax::Kind::Integer, std::move(label), std::make_pair(min, max),
          std::move(meanings)};
}

ParameterSyntax NumberParameter(std::string label) {
  return {ParameterSyntax::Kind::Number, std::move(label), std::nullopt, {}};
}

ParameterSyntax BooleanParameter(std::string label) {
  return {ParameterSyntax::Kind::Boolean, std::move(label), std::nullopt,
          {{"true", ""}, {"false", ""}}};
}

ParameterSyntax ChoiceParameter(std::string label, std::vector<ParameterSyntax::Word> words) {
  return {ParameterSyntax::Kind::Choice, std::move(label), std::nullopt, std::move(words)};
}

ParameterSyntax PathParameter(std::string label) {
  return {ParameterSyntax::Kind::Path, std::move(label), std::nullopt, {}};
}

ParameterSyntax TextParameter(std::string label) {
  return {ParameterSyntax::Kind::Text, std::move(label), std::nullopt, {}};
}

CommandSyntax Takes(std::initializer_list<ParameterSyntax> parameters) {
  return CommandSyntax{std::vector<ParameterSyntax>(parameters), {}};
}

std::optional<std::string> CheckArguments(const CommandSyntax& syntax,
                                          const std::vector<std::string>& arguments) {
  // An empty function object, as Takes leaves it, is skipped; a non-empty answer refuses before
  // any argument is parsed.
  if (syntax.precondition) {
    std::string why = syntax.precondition();
    if (!why.empty()) {
      return why;
    }
  }
  // Stops at the shorter list: extra arguments go unchecked and missing ones are left for the
  // shell to report.
  for (std::size_t index = 0; index < syntax.parameters.size() && index < arguments.size();
       ++index) {
    if (std::optional<std::string> why = CheckOne(syntax.parameters[index], arguments[index])) {
      return why;
    }
  }
  return std::nullopt;
}

std::vector<ParameterSyntax::Word> OfferedWords(const ParameterSyntax& parameter,
                                                const std::string& prefix) {
  std::vector<ParameterSyntax::Word> offered;
  for (const ParameterSyntax::Word& word : parameter.words) {
    // An empty prefix offers every word; kinds with no words (Number, Path, Text) offer none.
    if (word.word.starts_with(prefix)) {
      offered.push_back(word);
    }
  }
  return offered;
}

}  // namespace Knobshell
