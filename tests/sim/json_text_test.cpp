#include "platform/json_text.h"

#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include <string>

namespace Sim {
namespace {

// The framework's clients were written against JsonCpp's compact output: the same text, byte for
// byte, for what the service puts in its messages.
std::string JsonCppQuoted(const std::string& text) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, Json::Value(text));
}

class JsonTextTest : public ::testing::TestWithParam<std::string> {};

TEST_P(JsonTextTest, QuotesAsTheFrameworksClientsReadIt) {
  std::string quoted;
  Platform::AppendJsonString(quoted, GetParam());
  EXPECT_EQ(quoted, JsonCppQuoted(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonTextTest,
    ::testing::Values(std::string(""), std::string("HSW"), std::string("say \"hi\" \\ / ok"),
                      std::string("\b\f\n\r\t"), std::string("\x01\x1f\x7f", 3), std::string("a\0b", 3),
                      std::string("caf\xc3\xa9"),                  // two bytes
                      std::string("\xe2\x82\xac 5"),               // three bytes
                      std::string("\xf0\x9f\x98\x80"),             // four bytes: a surrogate pair
                      std::string("\xc3"), std::string("\xe2\x82"),  // cut short
                      std::string("\xc0\xaf"),                     // over-long
                      std::string("\xed\xa0\x80"),                 // a surrogate on its own
                      std::string("\xf8\x80\x80\x80\x80"), std::string("\x80 stray"),
                      std::string("unknown request: /life_cycle/\xe2\x82")));

}  // namespace
}  // namespace Sim
