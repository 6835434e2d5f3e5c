#include "certifier/hub/hub_message_reader.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

namespace TrcValidator {
namespace {

// Comments, trailing commas and text after the message as JsonCpp allowed them; numbers as their
// text, to be valued as JsonCpp valued them; iterative, so nesting costs no stack.
constexpr unsigned kParseFlags = rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag |
                                 rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseNumbersAsStringsFlag;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the number JsonCpp's reader took at `at` (a sign or a digit there): an optional
// sign, digits, a point with digits, an exponent with a sign and digits, each part possibly empty.
size_t LenientNumberLength(std::string_view text, size_t at) {
  size_t end = at + 1;
  const auto digits = [&] {
    while (end < text.size() && IsDigit(text[end])) ++end;
  };
  digits();
  if (end < text.size() && text[end] == '.') {
    ++end;
    digits();
  }
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    ++end;
    if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
    digits();
  }
  return end - at;
}

// The number JsonCpp took for `number` ("05", "5.", "+5" and "-" too) as strict JSON of the same
// worth to a reader of whole numbers; none when JsonCpp refused it. Its integers are read digit by
// digit (a sign alone is 0), everything else by a C++ stream.
std::optional<std::string> StrictNumber(std::string_view number) {
  const std::string_view digits = number.substr(number.substr(0, 1) == "-" ? 1 : 0);
  if (digits.find_first_not_of("0123456789") == std::string_view::npos && digits.size() <= 18) {
    int64_t value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return std::to_string(digits.size() == number.size() ? value : -value);
  }
  std::istringstream stream{std::string(number)};
  stream.imbue(std::locale::classic());
  double value = 0;
  if (!(stream >> value)) return std::nullopt;  // not a number, or past the range of a double
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

// `text` as the strict reader reads it the way JsonCpp's lenient reader read the original, or none
// when JsonCpp refused what the strict reader would take. Below the grammar: the byte order mark
// goes, raw control characters in strings become \u escapes, numbers become strict ones, a line
// comment also ends at a carriage return, and a NUL in a comment (which would end the strict
// reader's input) becomes a space. In the grammar, JsonCpp allowed comments in fewer places: not
// between a member's name and its colon, not where an array could end (after "[" or a comma), and
// in an object a comment after a value makes the next token, whatever it is, stand for the comma.
class StrictText {
 public:
  explicit StrictText(std::string_view text) : text_(text) {}

  std::optional<std::string> Make() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    out_.reserve(text_.size());
    // What follows the first value is left out: JsonCpp never looked at it.
    while (at_ < text_.size() && !rootDone_) {
      const char c = text_[at_];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        out_ += c;
        ++at_;
        continue;
      }
      if (c == '/' && (Next() == '/' || Next() == '*')) {
        if (!Comment()) return std::nullopt;
        continue;
      }
      if (separatorPending_) {
        separatorPending_ = false;
        if (c != ',' && c != '}') {
          at_ += TokenLength();
          out_ += ',';
          last_ = Last::Comma;
          continue;
        }
      }
      if (c == ']' && arrayCommentPending_) return std::nullopt;
      arrayCommentPending_ = false;
      if (!Token()) return std::nullopt;
    }
    return std::move(out_);
  }

 private:
  enum class Last { None, Open, Comma, Colon, Key, Value };

  char Next() const { return at_ + 1 < text_.size() ? text_[at_ + 1] : '\0'; }
  char Top() const { return open_.empty() ? '\0' : open_.back(); }

  bool Token() {
    const char c = text_[at_];
    // Only a separator or an end may follow a value, only the colon a member's name (and no
    // rewritten number may run into what came before).
    if (last_ == Last::Value && c != ',' && c != ']' && c != '}') return false;
    if (last_ == Last::Key && c != ':') return false;
    if (c == '"') {
      String();
    } else if (c == '[' || c == '{') {
      open_.push_back(c);
      out_ += c;
      ++at_;
      last_ = Last::Open;
    } else if (c == ']' || c == '}') {
      if (!open_.empty()) open_.pop_back();
      out_ += c;
      ++at_;
      ValueDone();
    } else if (c == ',' || c == ':') {
      out_ += c;
      ++at_;
      last_ = c == ',' ? Last::Comma : Last::Colon;
    } else if (IsDigit(c) || c == '-' || c == '+') {
      if ((c == '-' || c == '+') && Next() == 'I') return false;  // an infinity, which JsonCpp refused
      const std::string_view number = text_.substr(at_, LenientNumberLength(text_, at_));
      const std::optional<std::string> strict = StrictNumber(number);
      if (!strict) return false;
      out_ += *strict;
      at_ += number.size();
      ValueDone();
    } else {
      const size_t length = LiteralLength();
      if (length == 0) return false;  // no token starts here
      out_ += text_.substr(at_, length);
      at_ += length;
      ValueDone();
    }
    return true;
  }

  size_t LiteralLength() const {
    for (const std::string_view literal : {"true", "false", "null"}) {
      if (text_.substr(at_, literal.size()) == literal) return literal.size();
    }
    return 0;
  }

  void ValueDone() {
    last_ = Last::Value;
    if (open_.empty()) rootDone_ = true;
  }

  void String() {
    const bool key = Top() == '{' && (last_ == Last::Open || last_ == Last::Comma);
    out_ += '"';
    for (++at_; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (c == '\\' && at_ + 1 < text_.size()) {
        out_ += c;
        out_ += text_[++at_];
      } else if (static_cast<unsigned char>(c) < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        out_ += "\\u00";
        out_ += kHex[(c >> 4) & 0xF];
        out_ += kHex[c & 0xF];
      } else {
        out_ += c;
        if (c == '"') {
          ++at_;
          break;
        }
      }
    }
    if (key) {
      last_ = Last::Key;
    } else {
      ValueDone();
    }
  }

  bool Comment() {
    if (last_ == Last::Key) return false;
    if (Top() == '[' && (last_ == Last::Open || last_ == Last::Comma)) arrayCommentPending_ = true;
    if (Top() == '{' && last_ == Last::Value) separatorPending_ = true;
    const bool line = Next() == '/';
    out_ += text_.substr(at_, 2);
    for (at_ += 2; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (line && (c == '\n' || c == '\r')) {
        out_ += '\n';
        ++at_;
        break;
      }
      if (!line && c == '*' && Next() == '/') {
        out_ += "*/";
        at_ += 2;
        break;
      }
      out_ += c == '\0' ? ' ' : c;
    }
    return true;
  }

  // The length of the token JsonCpp's reader takes at `at_`.
  size_t TokenLength() const {
    const char c = text_[at_];
    if (c == '"') {
      size_t end = at_ + 1;
      while (end < text_.size() && text_[end] != '"') end += text_[end] == '\\' ? 2 : 1;
      return std::min(end + 1, text_.size()) - at_;
    }
    if (IsDigit(c) || c == '-' || c == '+') return LenientNumberLength(text_, at_);
    if (c == '/') return std::min<size_t>(2, text_.size() - at_);  // a comment that is none
    return std::max<size_t>(LiteralLength(), 1);
  }

  const std::string_view text_;
  size_t at_ = 0;
  std::string out_;
  std::string open_;  // the containers open, innermost last
  Last last_ = Last::None;
  bool rootDone_ = false;
  bool arrayCommentPending_ = false;  // a comment where the array could end
  bool separatorPending_ = false;     // a comment after a value in an object
};

// The 32-bit whole number a number's text stands for, as JsonCpp's isInt() and asInt() saw it:
// its integers and its reals that are whole numbers within range.
std::optional<int32_t> WholeNumber(std::string_view text) {
  double value = 0;
  const std::from_chars_result end = std::from_chars(text.data(), text.data() + text.size(), value);
  if (end.ec != std::errc() || end.ptr != text.data() + text.size()) return std::nullopt;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  double whole = 0;
  if (std::modf(value, &whole) != 0.0) return std::nullopt;
  return static_cast<int32_t>(whole);
}

// Follows the message's top two levels: the root object's members, and the members of its
// "payload" object. A member named again replaces what its earlier value set.
class MessageHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, MessageHandler> {
 public:
  explicit MessageHandler(HubMessage& message) : message_(message) {}

  bool Default() { return Scalar(std::nullopt, std::nullopt); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    return Scalar(std::nullopt, WholeNumber(std::string_view(text, length)));
  }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    return Scalar(std::string(text, length), std::nullopt);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    if (depth_ == 1) rootKey_.assign(text, length);
    if (depth_ == 2 && inPayload_) payloadKey_.assign(text, length);
    return true;
  }
  bool StartObject() {
    if (!Enter()) return false;
    if (depth_ == 1) rootIsObject_ = true;
    if (depth_ == 2 && rootIsObject_ && rootKey_ == "payload") {
      ResetPayload();
      message_.payloadIsObject = inPayload_ = true;
    }
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    if (depth_ == 2) inPayload_ = false;
    --depth_;
    return true;
  }
  bool StartArray() {
    if (!Enter()) return false;
    if (depth_ == 2 && rootIsObject_ && rootKey_ == "payload") ResetPayload();
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    return true;
  }

 private:
  // A container opens one level deeper: refused past the limit.
  bool Enter() {
    if (depth_ + 1 > kMaxHubMessageDepth) return false;
    ++depth_;
    if (depth_ == 3 && inPayload_) Member(std::nullopt, std::nullopt);  // neither a string nor a number
    if (depth_ == 2 && rootIsObject_) RootMember(std::nullopt);
    return true;
  }
  // A scalar at the current level.
  bool Scalar(const std::optional<std::string>& text, std::optional<int32_t> whole) {
    if (depth_ + 1 > kMaxHubMessageDepth) return false;
    if (depth_ == 1 && rootIsObject_) {
      RootMember(text);
      if (rootKey_ == "payload") ResetPayload();
    }
    if (depth_ == 2 && inPayload_) Member(text, whole);
    return true;
  }
  void RootMember(const std::optional<std::string>& text) {
    if (rootKey_ == "messageType") message_.messageType = text;
    if (rootKey_ == "payloadType") message_.payloadType = text;
  }
  void Member(const std::optional<std::string>& text, std::optional<int32_t> whole) {
    if (payloadKey_ == "location") message_.location = text;
    if (payloadKey_ == "pid") message_.pid = whole;
  }
  void ResetPayload() {
    message_.payloadIsObject = false;
    message_.location.reset();
    message_.pid.reset();
  }

  HubMessage& message_;
  size_t depth_ = 0;  // the containers open
  bool rootIsObject_ = false;
  bool inPayload_ = false;  // inside the root's "payload" object
  std::string rootKey_;
  std::string payloadKey_;
};

}  // namespace

bool ReadHubMessage(std::string_view text, HubMessage& message) {
  message = HubMessage();
  const std::optional<std::string> strict = StrictText(text).Make();
  if (!strict) return false;
  rapidjson::MemoryStream stream(strict->data(), strict->size());
  MessageHandler handler(message);
  rapidjson::Reader reader;
  return !reader.Parse<kParseFlags>(stream, handler).IsError();
}

}  // namespace TrcValidator
