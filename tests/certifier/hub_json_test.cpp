// The home framework's JSON as Certifier writes and reads it, held against JsonCpp, which wrote and
// read it before: the requests keep their bytes, and every message reads as it did.

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "certifier/hub/hub_message_store.h"
#include "certifier/hub/hub_remote_control.h"
#include "tests/certifier/hub_json_oracle.h"

namespace {

using TrcValidator::HubRemoteControl;
using CertifierTest::OracleReading;
using CertifierTest::StoreReading;

// FastWriter writes compact JSON, and omitEndingLineFeed drops the newline it would otherwise
// append, so its output can be compared byte for byte with Certifier's text.
std::string FastWritten(const Json::Value& value) {
  Json::FastWriter writer;
  writer.omitEndingLineFeed();
  return writer.write(value);
}

// The keys are set out of order on purpose: JsonCpp keeps object members sorted, so it writes
// requestData, requestName, sequenceId regardless. The sequence id is the string "0", not a
// number.
std::string RequestOracle(const std::string& name, const Json::Value& data) {
  Json::Value request(Json::objectValue);
  request["requestData"] = data;
  request["requestName"] = name;
  request["sequenceId"] = "0";
  return FastWritten(request);
}

// Texts with everything a string can hold: escapes, control characters, UTF-8 of every length,
// and bytes that are not UTF-8 (truncated, overlong, surrogates, stray continuations, F8..FF).
const std::vector<std::string>& OddTexts() {
  // Built once and shared by every test that uses it. The NUL entry gives its length explicitly so
  // the embedded NUL and the bytes after it are kept.
  static const std::vector<std::string> texts = {
      "", "UM", "a\"b\\c/d", "\b\f\n\r\t", std::string("nul\0inside", 10), "\x01\x1f\x7f",
      "caf\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xef\xbf\xbf", "\xf4\x8f\xbf\xbf",
      "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xc0\x80", "\xe0\x80\x80", "\xf0\x80\x80\x80",
      "\xed\xa0\x80", "\xed\xbf\xbf", "\x80", "\xbf\x41", "\xc3\x22", "\xe2\x5c\x41", "\xf7\xbf\xbf\xbf",
      "\xf8\x88\x80\x80\x80", "\xff", "\xfe\xff", "</script>", "line\u2028sep",
  };
  return texts;
}

TEST(HubRequestText, StringDataIsWrittenByteForByteAsJsonCppWroteIt) {
  // Each odd text goes in as the location value, and the whole request Certifier builds from
  // RequestData must equal what JsonCpp wrote for the same data.
  for (const std::string& text : OddTexts()) {
    Json::Value data(Json::objectValue);
    data["location"] = text;
    EXPECT_EQ(HubRemoteControl::RequestText("/life_cycle/request_location",
                                            HubRemoteControl::RequestData("location", text)),
              RequestOracle("/life_cycle/request_location", data))
        << ::testing::PrintToString(text);
  }
}

// Every string of one and two bytes, and three- and four-byte ones over each lead byte past ASCII
// with the followers that matter to a decoder (ASCII, quote, backslash, continuations, leads).
TEST(HubRequestText, EveryShortByteSequenceIsQuotedAsJsonCppQuotedIt) {
  std::vector<std::string> texts;
  // Setting `second` to -1 stands for no second byte, so each first byte yields one one-byte
  // string and 256 two-byte ones: 256 × 257 = 65,792 strings.
  for (int first = 0; first < 256; ++first) {
    for (int second = -1; second < 256; ++second) {
      std::string text(1, static_cast<char>(first));
      if (second >= 0) text += static_cast<char>(second);
      texts.push_back(text);
    }
  }
  const unsigned char followers[] = {0x00, 0x22, 0x41, 0x5c, 0x7f, 0x80, 0x9f, 0xa0, 0xbf, 0xc2, 0xf0, 0xff};
  // For each of the 128 lead bytes from 0x80 up there are 12 × 12 three-byte strings and 12 × 12 ×
  // 12 four-byte ones: 128 × 1,872 = 239,616 more.
  for (int lead = 0x80; lead < 256; ++lead) {
    for (const unsigned char a : followers) {
      for (const unsigned char b : followers) {
        texts.push_back({static_cast<char>(lead), static_cast<char>(a), static_cast<char>(b)});
        for (const unsigned char c : followers) {
          texts.push_back({static_cast<char>(lead), static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
        }
      }
    }
  }
  for (const std::string& text : texts) {
    Json::Value data(Json::objectValue);
    // The text serves as both key and value, so the quoting of keys is checked as well as values.
    data[text] = text;
    // ASSERT stops at the first mismatch, so a broken quoter reports one case instead of hundreds
    // of thousands.
    ASSERT_EQ(HubRemoteControl::RequestData(text, text), FastWritten(data)) << ::testing::PrintToString(text);
  }
}

TEST(HubRequestText, NumberAndTruthDataIsWrittenAsJsonCppWroteIt) {
  // The pids cover zero, one, 2^32 + 5 (past 32 bits), one past the largest int64, and the largest
  // uint64. Json::UInt64 makes JsonCpp write them as unsigned.
  for (const uint64_t pid : {uint64_t{0}, uint64_t{1}, uint64_t{4294967301ull},
                             uint64_t{std::numeric_limits<int64_t>::max()} + 1,
                             std::numeric_limits<uint64_t>::max()}) {
    Json::Value data(Json::objectValue);
    data["pid"] = Json::UInt64(pid);
    EXPECT_EQ(HubRemoteControl::RequestText("/life_cycle/request_app_should_recenter",
                                            HubRemoteControl::RequestData("pid", pid)),
              RequestOracle("/life_cycle/request_app_should_recenter", data));
  }
  for (const bool wearing : {false, true}) {
    Json::Value data(Json::objectValue);
    data["wearing_hmd"] = wearing;
    EXPECT_EQ(HubRemoteControl::RequestData("wearing_hmd", wearing), FastWritten(data));
  }
  // A request with no data is held against JsonCpp writing requestData as the empty string.
  EXPECT_EQ(HubRemoteControl::RequestText("/life_cycle/get_actual_location", HubRemoteControl::kNoRequestData),
            RequestOracle("/life_cycle/get_actual_location", Json::Value("")));
}

// Wraps `inner` in `depth` brackets each side; for example, Nested(3, "1") gives "[[[1]]]".
std::string Nested(int depth, const std::string& inner) {
  return std::string(static_cast<size_t>(depth), '[') + inner + std::string(static_cast<size_t>(depth), ']');
}

// The value is pasted in raw, so it can be malformed JSON, a duplicate key or a different type.
std::string Location(const std::string& value) {
  return R"({"payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payload":{"location":)" + value + "}}";
}

std::string Pid(const std::string& value) { return R"({"payloadType":"PLAIN_PID","payload":{"pid":)" + value + "}}"; }

std::vector<std::string> OddMessages() {
  // The nesting group sits on either side of the depth limit of 100 that OracleReading sets,
  // counting the enclosing objects in the wrapped cases.
  std::vector<std::string> messages = {
      // shapes
      R"({"messageType":"RESPONSE"})", R"({"messageType":"response"})", R"(["RESPONSE"])", R"("RESPONSE")",
      R"({"messageType":["RESPONSE"]})", R"({"messageType":"RESPONSE","messageType":"EVENT"})",
      R"({"messageType":"EVENT","messageType":"RESPONSE"})", R"({"messageType":"RESPONSE\u0000"})",
      R"({"messageType":"RESP\u004fNSE"})", R"({"message\u0054ype":"RESPONSE"})", "{}", "[]", "null", "0",
      "", " ", "{", "}", "{not json", R"({"a":1,})", R"([1,2,])", R"({"a":1,,})", R"({,})", "[,]",
      R"({"a" 1})", R"({"a":1 "b":2})", R"({'a':1})", R"({a:1})", "tru", "true", "nul", "NaN", "Infinity",
      // comments, whitespace, byte order mark, text after the message
      "// c\n{\"messageType\":\"RESPONSE\"}", "/* c */{\"messageType\":\"RESPONSE\"/* c */}",
      "{\"messageType\"://c\r\"RESPONSE\"}", "{\"messageType\":\"RESPONSE\"}//", "{\"messageType\":\"RESPONSE\"}/*",
      "/* unterminated {\"messageType\":\"RESPONSE\"}", "/ {}", "{\"a\":1/*\0*/}", std::string("{\"a\":1}\0x", 9),
      "\xef\xbb\xbf{\"messageType\":\"RESPONSE\"}", "\xef\xbb{}", "{}{", "{} trailing", "{}]", "\t\r\n {}\n",
      "{\"messageType\":\"RESPONSE\"}\x01", std::string("\0{}", 3), "\x01{}",
      // strings: escapes, raw control characters, unicode
      Location(R"("a\"b\\c\/d\b\f\n\r\t")"), Location(R"("\u00e9\u20ac\ud83d\ude00")"), Location(R"("\u0000")"),
      Location("\"raw\ttab\nline\x01\x1f\""), Location(std::string("\"raw\0nul\"", 9)), Location("\"\x7f\xc3\xa9\""),
      Location("\"\xff\xfe\x80\""), Location(R"("\q")"), Location(R"("\u12")"), Location(R"("\uzzzz")"),
      Location("\"\\\t\""), Location(R"("\ud83d")"), Location(R"("\ud83dx")"), Location(R"("\ud83d\n")"),
      Location(R"("unterminated)"), Location(R"("a" "b")"), Location("1"), Location("null"), Location("[\"x\"]"),
      Location(R"({"location":"x"})"), Location(R"("first","location":"second")"),
      Location(R"("first","location":2)"), Location(R"("a","pid":5)"),
      R"({"payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payload":{"location":"a"},"payload":{"other":1}})",
      R"({"payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payload":{"location":"a"},"payload":[{"location":"b"}]})",
      R"({"payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payload":{"location":"a"},"payload":"x"})",
      R"({"payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payload":{"inner":{"location":"deep"}}})",
      R"({"payload":{"location":"before"},"payloadType":"LIFE_CYCLE_LOCATION_UPDATE"})",
      R"({"payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payloadType":7,"payload":{"location":"a"}})",
      R"({"messageType":"RESPONSE","payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payload":{"location":"r"}})",
      R"([{"payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payload":{"location":"a"}}])",
      // numbers
      Pid("1"), Pid("0"), Pid("-1"), Pid("-0"), Pid("2147483647"), Pid("2147483648"), Pid("-2147483648"),
      Pid("4294967297"), Pid("18446744073709551615"), Pid("18446744073709551616"), Pid("-9223372036854775808"),
      Pid("-9223372036854775809"), Pid("99999999999999999999999"), Pid("5.0"), Pid("5.5"), Pid("5e0"), Pid("0.5e1"),
      Pid("5E+0"), Pid("50e-1"), Pid("2147483647.0"), Pid("2147483647.4"), Pid("2147483647.0000000001"),
      Pid("2147483648.0"), Pid("1e9"), Pid("1e10"), Pid("1e308"), Pid("1e-300"), Pid("1e-320"), Pid("1e-400"),
      Pid("-5.0"), Pid("0.0"), Pid("\"5\""), Pid("true"), Pid("null"), Pid("[5]"), Pid("5,\"pid\":6"),
      Pid("6,\"pid\":\"x\""), Pid("+5"), Pid(".5"), Pid("5."), Pid("05"), Pid("-"), Pid("5e"), Pid("0x10"),
      Pid("1e400"), Pid("-1e400"), Pid("+"), Pid("+-5"), Pid("--5"), Pid("-5"), Pid("-05"), Pid("00"), Pid("-00"),
      Pid("1.e1"), Pid("5.e"), Pid("1.5e"), Pid("1e+"), Pid("-.5"), Pid("-e5"), Pid("e5"), Pid("5.0.0"), Pid("5e5e5"),
      Pid("-Infinity"), Pid("+Infinity"), Pid("-I"), Pid(std::string(400, '9')), Pid("0." + std::string(400, '0') + "5"),
      Pid("0.1e309"), Pid("10e307"), Pid("1.8e308"), Pid("4.9e-324"), Pid("2.5e-324"), Pid("1e-400"),
      Pid("0000000000000000000000005"), Pid("-0000000000000000000002147483648"), Pid("999999999999999999"),
      Pid("+2147483647"), Pid("+2147483648"), Pid("2147483647."), Pid("2147483648."), Pid("05.5e1"), "-", "+", "05",
      "-I", "5.", R"({"a":1 /*c*/ "b":2})", R"({"a":1 //c
"b":2})", "[1 /*c*/ 2]", "[/*c*/]", "[1,/*c*/]", R"({/*c*/})",
      R"({"a":1 /*c*/ x "b":2})", R"({"a":1 /*c*/ "junk" "b":2})", R"({"a":1 /*c*/ 5 "b":2})", R"({"a":1 /*c*/ ] "b":2})",
      R"({"a":1 /*c*/ , "b":2})", R"({"a":1 /*c*/ })", "{\"a\":1 //c\n}", R"({"a":1 /*c*/ /*d*/ true "b":2})",
      R"({"a":1 /*c*/ tru "b":2})", R"({"a":1 /*c*/ "open)", R"({"a":1 /*c*/ [ "b":2})", R"({"a":1 /*c*/ : "b":2})",
      R"([1 /*c*/ , 2])", R"([1, /*c*/ 2])", R"([/*c*/ 1])", R"([1 /*c*/ 2])", R"([1 /*c*/ ])",
      R"({"payloadType":"PLAIN_PID","payload":{"pid":7 /*c*/ "x" "pid":8}})",
      R"({"payloadType":"PLAIN_PID","payload":{"pid":7 /*c*/ "pid":8}})", "5 [/*c*/]", "{\"a\":1/*c*//c\n\"b\":2}", "{\"a\":1/*c*//", "\"s\" {\"a\"/*c*/:1}", R"({"a":1,/*c*/})", R"({"a"/*c*/:/*c*/1})",
      // nesting around the limit
      Nested(99, "1"), Nested(100, ""), Nested(100, "1"), Nested(101, ""), Nested(5000, ""),
      "{\"a\":" + Nested(98, "{}") + "}", "{\"a\":" + Nested(99, "{}") + "}", "{\"a\":" + Nested(99, "") + "}",
      R"({"payloadType":"PLAIN_PID","payload":{"pid":7,"x":)" + Nested(97, "1") + "}}",
      R"({"payloadType":"PLAIN_PID","payload":{"pid":7,"x":)" + Nested(98, "1") + "}}",
      R"({"payloadType":"PLAIN_PID","payload":{"pid":7,"x":)" + Nested(98, "") + "}}",
  };
  // Each odd text goes in twice: once as JsonCpp escapes it, and once pasted raw between quotes,
  // so raw control bytes and invalid UTF-8 reach both readers.
  for (const std::string& text : OddTexts()) {
    messages.push_back(Location(FastWritten(Json::Value(text))));
    messages.push_back(Location("\"" + text + "\""));
  }
  return messages;
}

// Messages of the right shape with a few tokens inserted, removed or replaced at random (a fixed
// seed): the readers must agree on every one, whatever it has become.
TEST(HubMessageReading, MutatedMessagesReadAsJsonCppReadThem) {
  const std::vector<std::string> tokens = {
      "{", "}", "[", "]", ",", ":", " ", "\n", "/*c*/", "//c\n", "//c\r", "/*", "\"payloadType\"", "\"payload\"",
      "\"PLAIN_PID\"", "\"LIFE_CYCLE_LOCATION_UPDATE\"", "\"pid\"", "\"location\"", "\"messageType\"",
      "\"RESPONSE\"", "\"a\\tb\"", "\"raw\ttab\"", "\"\\ud800\"", "\"\\q\"", "7", "-7", "05", "-", "+3", "5.",
      "7.0", "1e400", "1e-400", "2147483648", "true", "tru", "null", "x", "\xef\xbb\xbf", std::string(1, '\0'), "\""};
  // Two well-formed starting points: a response carrying pid 7, and a location update whose extra
  // member holds an array and an empty object.
  const std::vector<std::vector<std::string>> bases = {
      {"{", "\"messageType\"", ":", "\"RESPONSE\"", ",", "\"payloadType\"", ":", "\"PLAIN_PID\"", ",",
       "\"payload\"", ":", "{", "\"pid\"", ":", "7", "}", "}"},
      {"{", "\"payloadType\"", ":", "\"LIFE_CYCLE_LOCATION_UPDATE\"", ",", "\"payload\"", ":", "{",
       "\"location\"", ":", "\"a\\tb\"", ",", "\"x\"", ":", "[", "1", ",", "{", "}", "]", "}", "}"},
  };
  // The fixed seed makes all 20,000 rounds the same on every run, so a failing text comes back
  // each time.
  std::mt19937 random(20251214);
  for (int round = 0; round < 20000; ++round) {
    std::vector<std::string> message = bases[random() % bases.size()];
    // Each round makes one to three edits.
    for (int change = 1 + static_cast<int>(random() % 3); change > 0; --change) {
      // `at` runs from 0 to the size inclusive: inserting at the size appends, while erasing or
      // replacing there does nothing.
      const size_t at = random() % (message.size() + 1);
      const std::string& token = tokens[random() % tokens.size()];
      switch (random() % 3) {
        case 0: message.insert(message.begin() + static_cast<std::ptrdiff_t>(at), token); break;
        case 1: if (at < message.size()) message.erase(message.begin() + static_cast<std::ptrdiff_t>(at)); break;
        default: if (at < message.size()) message[at] = token; break;
      }
    }
    std::string text;
    // Tokens are joined with no separator, so neighbours can merge into new tokens, such as "7"
    // followed by "05" reading as "705".
    for (const std::string& token : message) text += token;
    ASSERT_EQ(StoreReading(text), OracleReading(text)) << ::testing::PrintToString(text);
  }
}

TEST(HubMessageReading, EveryMessageReadsAsJsonCppReadIt) {
  for (const std::string& text : OddMessages()) {
    // EXPECT rather than ASSERT, so every message the readers disagree on is reported, not only
    // the first.
    EXPECT_EQ(StoreReading(text), OracleReading(text)) << ::testing::PrintToString(text);
  }
}

}  // namespace
