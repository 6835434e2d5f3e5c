#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Knobshell {

// One positional argument as a command takes it: what the shell accepts from someone typing and
// what Tab offers. The command's handler still converts the word itself; this only describes it.
struct ParameterSyntax {
  enum class Kind { Integer, Number, Boolean, Choice, Path, Text };
  struct Word {
    std::string word;
    std::string meaning;  // shown beside the word when Tab lists them; may be empty
  };

  Kind kind = Kind::Text;
  std::string label;                                // names the value in messages: "mode"
  std::optional<std::pair<int32_t, int32_t>> range;  // Integer: the values allowed, inclusive
  std::vector<Word> words;  // Choice: the words allowed; Integer: the values worth offering
};

// What a command takes, and whether it can run at all just now.
struct CommandSyntax {
  std::vector<ParameterSyntax> parameters;
  // Empty, or says why the command cannot run in the shell's present state ("no layer selected
  // (select 0..15 first)"); asked before the arguments are looked at.
  std::function<std::string()> precondition;
};

ParameterSyntax IntegerParameter(std::string label);
ParameterSyntax IntegerParameter(std::string label, int32_t min, int32_t max,
                                 std::vector<ParameterSyntax::Word> meanings = {});
ParameterSyntax NumberParameter(std::string label);
ParameterSyntax BooleanParameter(std::string label);
ParameterSyntax ChoiceParameter(std::string label, std::vector<ParameterSyntax::Word> words);
ParameterSyntax PathParameter(std::string label);
ParameterSyntax TextParameter(std::string label);

CommandSyntax Takes(std::initializer_list<ParameterSyntax> parameters);

// Why `arguments` do not fit `syntax`, as the part of a refusal after "<command>: ", or nothing
// when they fit. Only the arguments present are checked: too few is the shell's own
// "Missing Arguments". Words are taken whole: "3abc" is no integer here, nor "nan" a number.
std::optional<std::string> CheckArguments(const CommandSyntax& syntax,
                                          const std::vector<std::string>& arguments);

// The words of `parameter` that start with `prefix`, for Tab; paths are not listed here.
std::vector<ParameterSyntax::Word> OfferedWords(const ParameterSyntax& parameter,
                                                const std::string& prefix);

}  // namespace Knobshell
