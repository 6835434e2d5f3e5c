#pragma once

#include <cstdint>
#include <string>

namespace Knobshell {

// The number words of the command language. A number is the whole leading number of the word,
// base 10, after any leading white space; trailing text is ignored, so "12abc" is 12 and "2.5x"
// is 2.5. A word that holds no leading number, or whose number does not fit, is refused: the
// function returns false, leaves `value` alone and sets `message` to what the user is shown
// ("invalid stoi argument", "stoi argument out of range", "invalid stof argument",
// "stof argument out of range"), and the command counts as Failed.
bool ConvertInt(const std::string& word, int32_t& value, std::string& message);
bool ConvertFloat(const std::string& word, float& value, std::string& message);

// A boolean word is true exactly when it is "true"; any other word, "True" included, is false.
bool ConvertBool(const std::string& word);

// A three-way word: 1 for `one`, 2 for `two`, 0 (the runtime's default) for anything else,
// compared case-sensitively.
int32_t ConvertThreeWay(const std::string& word, const char* one, const char* two);

}  // namespace Knobshell
