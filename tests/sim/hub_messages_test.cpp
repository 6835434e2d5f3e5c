/*
 * Tests HandleHubRequest, which turns the text of one hub request into the text of its reply,
 * directly against a RuntimeModel with no service or socket in between. The fixture connects a
 * caller and creates its session in the constructor, so each test starts with the model at HSW and
 * with that caller on top. Request parses each reply back into JSON for the checks. A
 * parameterised suite feeds malformed requests and checks how each error message begins; the
 * remaining tests cover echoing the sequence id, lenient parsing, refusing deep nesting and the
 * location-update event text.
 */
#include "sim/service/hub_messages.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include "sim/service/runtime_model.h"
#include "tests/sim/recording_sink.h"

namespace Sim {
namespace {

// The pid lookup below answers 20 for this caller, and recenter requests name pid 20 to reach its
// session.
constexpr Caller kApp{2, 20};

// A parse failure is ignored and leaves a null value, so a malformed reply shows up as failed
// member checks in the test.
Json::Value Parse(const std::string& text) {
  Json::Value value;
  Json::Reader().parse(text, value);
  return value;
}

class HubMessagesTest : public ::testing::Test {
 protected:
  // Creating the session here gives every test one session owned by kApp; its id is kept for the
  // status reads.
  HubMessagesTest() {
    model.Connect(kApp, 1, 1, 13, 0);
    int64_t id = 0;
    RuntimeModel::Luid luid;
    model.CreateSession(kApp, id, luid);
    session = id;
  }
  Json::Value Request(const std::string& text) { return Parse(HandleHubRequest(model, text)); }

  SimTest::RecordingSink sink;
  // The model publishes into `sink`; its third argument is a function that always returns 5.0.
  RuntimeModel model{sink, ModelOptions{}, [] { return 5.0; }};
  int64_t session = 0;
};

TEST_F(HubMessagesTest, LookupsAnswerWithTheirPayloads) {
  const Json::Value location = Request(
      R"({"requestData":"","requestName":"/life_cycle/get_actual_location","sequenceId":"0"})");
  EXPECT_EQ(location["messageType"], "RESPONSE");
  EXPECT_EQ(location["payloadType"], "LIFE_CYCLE_LOCATION_UPDATE");
  EXPECT_EQ(location["payload"]["location"], "HSW");
  const Json::Value pid = Request(
      R"({"requestData":"","requestName":"/life_cycle/get_top_app_render_pid","sequenceId":"0"})");
  EXPECT_EQ(pid["payloadType"], "PLAIN_PID");
  // The pid must be sent as a JSON integer, not as a string or a real.
  ASSERT_TRUE(pid["payload"]["pid"].isInt());
  EXPECT_EQ(pid["payload"]["pid"].asInt(), 20);
}

TEST_F(HubMessagesTest, RequestsChangeTheFramework) {
  // Answering the prompt with 1 moves the model from HSW to APP. The later requests set the
  // mounted and recenter bits read back below.
  EXPECT_EQ(Request(R"({"requestData":{"response":1},"requestName":"/life_cycle/prompt_response","sequenceId":"0"})")
                ["payloadType"],
            "NONE");
  EXPECT_EQ(model.Location(), "APP");
  Request(R"({"requestData":{"location":"UM"},"requestName":"/life_cycle/request_location","sequenceId":"0"})");
  EXPECT_EQ(model.Location(), "UM");
  Request(R"({"requestData":{"wearing_hmd":true},"requestName":"/life_cycle/proximity_sensor","sequenceId":"0"})");
  Request(R"({"requestData":{"pid":20},"requestName":"/life_cycle/request_app_should_recenter","sequenceId":"0"})");
  int64_t bits = 0;
  ASSERT_TRUE(model.GetSessionStatus(kApp, session, bits).Ok());
  EXPECT_NE(bits & Protocol::kStatusHmdMounted, 0);
  EXPECT_NE(bits & Protocol::kStatusShouldRecenter, 0);
}

struct BadRequest {
  const char* text;
  const char* message;  // the start of the answer's message
};

// Combines the fixture with the parameter, so each bad request runs against a model that already
// has a session.
class HubBadRequestTest : public HubMessagesTest, public ::testing::WithParamInterface<BadRequest> {};

TEST_P(HubBadRequestTest, IsStillAnsweredWithAResponseSayingWhy) {
  const Json::Value response = Request(GetParam().text);
  EXPECT_EQ(response["messageType"], "RESPONSE");
  EXPECT_EQ(response["payloadType"], "ERROR");
  // rfind(prefix, 0) == 0 means the message begins with the expected text; the full message is
  // printed if it does not.
  EXPECT_EQ(response["payload"]["message"].asString().rfind(GetParam().message, 0), 0u)
      << response["payload"]["message"].asString();
}

// Covers text that is not an object, a name that is not a string, an unknown name, members missing
// or of the wrong JSON type, a negative pid, a pid with no session, and an empty location. The
// string "1" is refused here, while 1.0 is accepted in the lenient test.
INSTANTIATE_TEST_SUITE_P(
    Requests, HubBadRequestTest,
    ::testing::Values(
        BadRequest{"not json", "the request is not a JSON object"},
        BadRequest{"[1,2]", "the request is not a JSON object"},
        BadRequest{R"({"requestName":5})", "the request has no text"},
        BadRequest{R"({"requestName":"/life_cycle/teleport","requestData":""})", "unknown request"},
        BadRequest{R"({"requestName":"/life_cycle/request_location","requestData":{"location":7}})",
                   "request_location needs"},
        BadRequest{R"({"requestName":"/life_cycle/request_location","requestData":""})", "request_location needs"},
        BadRequest{R"({"requestName":"/life_cycle/prompt_response","requestData":{"response":"1"}})",
                   "prompt_response needs"},
        BadRequest{R"({"requestName":"/life_cycle/request_app_should_recenter","requestData":{"pid":-4}})",
                   "request_app_should_recenter needs"},
        BadRequest{R"({"requestName":"/life_cycle/request_app_should_recenter","requestData":{"pid":999}})",
                   "no session for pid 999"},
        BadRequest{R"({"requestName":"/life_cycle/proximity_sensor","requestData":{"wearing_hmd":1}})",
                   "proximity_sensor needs"},
        BadRequest{R"({"requestName":"/life_cycle/request_location","requestData":{"location":""}})",
                   "empty location"}));

TEST_F(HubMessagesTest, TheSequenceIdIsEchoed) {
  EXPECT_EQ(Request(R"({"requestData":"","requestName":"/life_cycle/get_actual_location","sequenceId":"17"})")
                ["sequenceId"],
            "17");
  // A request without a sequenceId is answered with "0".
  EXPECT_EQ(Request("{}")["sequenceId"], "0");
}

// What the framework's clients have always been able to send: a byte-order mark first, comments,
// a trailing comma, a whole number written as a real, and text after the object.
TEST_F(HubMessagesTest, LenientRequestsAreAnswered) {
  // Three texts: a UTF-8 byte-order mark first; line and block comments with a trailing comma; and
  // text after the closing brace. Each must still be answered with sequence id 4.
  for (const char* text : {"\xEF\xBB\xBF{\"requestName\":\"/life_cycle/get_actual_location\",\"sequenceId\":\"4\"}",
                           "// asked\n{\"requestName\":/* which */\"/life_cycle/get_actual_location\",\"sequenceId\":\"4\",}",
                           "{\"requestName\":\"/life_cycle/get_actual_location\",\"sequenceId\":\"4\"} and more"}) {
    const Json::Value response = Request(text);
    EXPECT_EQ(response["payloadType"], "LIFE_CYCLE_LOCATION_UPDATE") << text;
    EXPECT_EQ(response["sequenceId"], "4") << text;
  }
  // The response 1.0 is taken as the whole number 1, and the move to APP checks that it took
  // effect.
  EXPECT_EQ(Request(R"({"requestData":{"response":1.0},"requestName":"/life_cycle/prompt_response"})")["payloadType"],
            "NONE");
  EXPECT_EQ(model.Location(), "APP");
}

TEST_F(HubMessagesTest, DeeplyNestedTextIsRefusedNotFollowed) {
  // 100000 opening brackets then 100000 closing ones. The reply must still be an ERROR response.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(Request(deep)["payloadType"], "ERROR");
}

TEST(HubUpdateMessageTest, IsAnEventWithTheLocation) {
  // Builds the same EVENT text that the endpoint sends first when location updates are pushed.
  const Json::Value message = Parse(LocationUpdateMessage("UM"));
  EXPECT_EQ(message["messageType"], "EVENT");
  EXPECT_EQ(message["payloadType"], "LIFE_CYCLE_LOCATION_UPDATE");
  EXPECT_EQ(message["payload"]["location"], "UM");
}

}  // namespace
}  // namespace Sim
