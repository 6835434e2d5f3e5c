#pragma once

#include <string>
#include <string_view>

namespace Sim::JsonText {

// `text` as a JSON string, written the way the home framework's clients have always read it:
// quotes, backslashes and control characters escaped (\b \f \n \r \t, others \u00xx), and every
// character beyond ASCII as \uxxxx (a surrogate pair above U+FFFF), hex digits in lower case. A
// byte sequence that is not UTF-8 becomes U+FFFD, so the text is ASCII whatever it was given.
std::string Quoted(std::string_view text);

}  // namespace Sim::JsonText
