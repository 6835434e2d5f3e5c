/*
 * Converts command words into ints, floats, booleans and a three-way choice, and reports failures
 * with messages in the style of std::stoi and std::stof.
 */
#include "knobshell/shell/argument_conversion.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace Knobshell {

bool ConvertInt(const std::string& word, int32_t& value, std::string& message) {
  const char* begin = word.c_str();
  char* end = nullptr;
  // errno is cleared first because strtol only sets it on overflow, and a stale ERANGE would
  // reject a valid number.
  errno = 0;
  const long converted = std::strtol(begin, &end, 10);
  // Only a word with no leading number fails here. Trailing text is ignored, so "12abc" gives 12.
  if (end == begin) {
    message = "invalid stoi argument";
    return false;
  }
  // long may be 64 bits, so this range check also catches 3000000000, which fits in a long but not
  // in an int32_t.
  if (errno == ERANGE || converted < std::numeric_limits<int32_t>::min() ||
      converted > std::numeric_limits<int32_t>::max()) {
    message = "stoi argument out of range";
    return false;
  }
  value = static_cast<int32_t>(converted);
  return true;
}

bool ConvertFloat(const std::string& word, float& value, std::string& message) {
  const char* begin = word.c_str();
  char* end = nullptr;
  errno = 0;
  const float converted = std::strtof(begin, &end);
  if (end == begin) {
    message = "invalid stof argument";
    return false;
  }
  if (errno == ERANGE) {  // overflow, and also underflow to a denormal or zero
    message = "stof argument out of range";
    return false;
  }
  value = converted;
  return true;
}

bool ConvertBool(const std::string& word) { return word == "true"; }

// Returns 1 for a match with `one` and 2 for a match with `two`, otherwise 0. `one` is checked
// first.
int32_t ConvertThreeWay(const std::string& word, const char* one, const char* two) {
  if (word == one) {
    return 1;
  }
  if (word == two) {
    return 2;
  }
  return 0;
}

}  // namespace Knobshell
