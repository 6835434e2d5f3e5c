/*
 * Drives IPC::Protocol directly: functions are registered by name through deserializers, and
 * DispatchCall decodes a request, calls the function and encodes its results into a reply buffer.
 * Request builds the bytes a caller would send and reads the call-kind byte back, leaving the
 * buffer where DispatchCall starts, at the function key; Reply is an empty buffer that is ready
 * for writing. The expected return codes are 0 for a completed call, 2 when the arguments do not
 * match what the function takes, and 3 when no function has that name.
 */
#include "ipc/protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ipc/call_deserializer.h"

namespace {

using IPC::MessageBuffer;

// A request as the transport hands it over: the call kind already read.
struct Request {
  // Writes the kind byte 0, the key of name and the arguments, copies the bytes into this object's
  // own vector, then starts reading from that copy and reads the kind byte back.
  template <typename... Args>
  Request(bool typed, std::string_view name, const Args&... args) {
    MessageBuffer out;
    out.StartWrite(0, typed);
    out.WriteByte(0);
    out.WriteKey(IPC::FunctionKey(name));
    IPC::EncodeValues(out, args...);
    bytes.assign(out.Data(), out.Data() + out.Position());
    buffer.StartRead(bytes.data(), static_cast<int32_t>(bytes.size()));
    uint8_t kind;
    buffer.ReadByte(kind);
  }
  std::vector<uint8_t> bytes;
  MessageBuffer buffer;
};

// A buffer started for writing, for DispatchCall to put the results in.
struct Reply {
  Reply() { buffer.StartWrite(0, false); }
  MessageBuffer buffer;
};

class Receiver {
 public:
  void OnMessage(std::string text) { messages.push_back(std::move(text)); }
  std::vector<std::string> messages;
};

// A void member function bound to receiver gets the string, and the reply holds exactly two int64
// zeros and nothing more.
TEST(ProtocolTest, OneStringMemberFunctionRepliesTwoZeros) {
  IPC::Protocol protocol;
  Receiver receiver;
  protocol.RegisterFunction(IPC::MakeMemberDeserializer("toClient", &receiver, &Receiver::OnMessage));
  Request request(false, "toClient", std::string("{\"a\":1}"));
  Reply reply;
  ASSERT_EQ(protocol.DispatchCall(request.buffer, reply.buffer), 0);
  ASSERT_EQ(receiver.messages, std::vector<std::string>{"{\"a\":1}"});
  MessageBuffer in;
  in.StartRead(reply.buffer.Data(), reply.buffer.Position());
  int64_t a = -1, b = -1;
  ASSERT_TRUE(in.ReadInt64(a) && in.ReadInt64(b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(in.ConsumedExactly());
}

// Tuple elements go out in their order: the string "fsx.Mode" + "!" first, then 42 as int64.
TEST(ProtocolTest, TupleResultsAreEncodedInOrder) {
  IPC::Protocol protocol;
  protocol.RegisterFunction(IPC::MakeDeserializer(
      "RunDbgCmd", [](std::string command) { return std::tuple{command + "!", int64_t{42}}; }));
  Request request(false, "RunDbgCmd", std::string("fsx.Mode"));
  Reply reply;
  ASSERT_EQ(protocol.DispatchCall(request.buffer, reply.buffer), 0);
  MessageBuffer in;
  in.StartRead(reply.buffer.Data(), reply.buffer.Position());
  std::string text;
  int64_t status = 0;
  ASSERT_TRUE(in.ReadString(text) && in.ReadInt64(status));
  EXPECT_EQ(text, "fsx.Mode!");
  EXPECT_EQ(status, 42);
}

// Nothing is registered at all, so any name is answered with 3.
TEST(ProtocolTest, UnknownNameIsNotRegistered) {
  IPC::Protocol protocol;
  Request request(false, "nothing");
  Reply reply;
  EXPECT_EQ(protocol.DispatchCall(request.buffer, reply.buffer), 3);
}

// Three arguments, or one, against two parameters are both answered with 2, and calls staying 0
// shows the arguments are checked before the function runs.
TEST(ProtocolTest, ArgumentsMustBeConsumedExactly) {
  IPC::Protocol protocol;
  int calls = 0;
  protocol.RegisterFunction(IPC::MakeDeserializer("add", [&calls](int64_t a, int64_t b) {
    ++calls;
    return a + b;
  }));
  Request tooMany(false, "add", int64_t{1}, int64_t{2}, true);
  Request tooFew(false, "add", int64_t{1});
  Reply reply;
  EXPECT_EQ(protocol.DispatchCall(tooMany.buffer, reply.buffer), 2);
  EXPECT_EQ(protocol.DispatchCall(tooFew.buffer, reply.buffer), 2);
  EXPECT_EQ(calls, 0);
}

// With typed set each value carries a tag, so a bool sent for an int64 parameter is refused with 2
// while the int64 call succeeds.
TEST(ProtocolTest, TypedRequestsAreDecodedWithTagChecks) {
  IPC::Protocol protocol;
  protocol.RegisterFunction(IPC::MakeDeserializer("neg", [](int64_t a) { return -a; }));
  Request good(true, "neg", int64_t{5});
  Request wrongTag(true, "neg", true);  // a bool where an integer is expected
  Reply reply;
  EXPECT_EQ(protocol.DispatchCall(good.buffer, reply.buffer), 0);
  Reply other;
  EXPECT_EQ(protocol.DispatchCall(wrongTag.buffer, other.buffer), 2);
}

// The second registration of "v" wins, so the reply is 2; after UnregisterFunction succeeds the
// same call gets 3.
TEST(ProtocolTest, LaterRegistrationReplacesEarlierOne) {
  IPC::Protocol protocol;
  protocol.RegisterFunction(IPC::MakeDeserializer("v", [] { return int64_t{1}; }));
  protocol.RegisterFunction(IPC::MakeDeserializer("v", [] { return int64_t{2}; }));
  Request request(false, "v");
  Reply reply;
  ASSERT_EQ(protocol.DispatchCall(request.buffer, reply.buffer), 0);
  MessageBuffer in;
  in.StartRead(reply.buffer.Data(), reply.buffer.Position());
  int64_t v = 0;
  ASSERT_TRUE(in.ReadInt64(v));
  EXPECT_EQ(v, 2);
  EXPECT_TRUE(protocol.UnregisterFunction("v"));
  Request again(false, "v");
  EXPECT_EQ(protocol.DispatchCall(again.buffer, reply.buffer), 3);
}

// The test pins down that a 63-character name is stored and can be found by its key, while a call
// made under that name is answered with 2.
TEST(ProtocolTest, SixtyThreeCharacterKeyRegistersButCannotBeCalled) {
  IPC::Protocol protocol;
  const std::string name(63, 'k');
  protocol.RegisterFunction(IPC::MakeDeserializer(name, [] { return int64_t{1}; }));
  EXPECT_NE(protocol.FindFunction(IPC::FunctionKey(name)), nullptr);
  Request request(false, name);
  Reply reply;
  EXPECT_EQ(protocol.DispatchCall(request.buffer, reply.buffer), 2);
}

// After Clear the reply buffer takes no results, yet the function still runs with 9 and dispatch
// returns 0.
TEST(ProtocolTest, CallWithoutReplySkipsTheResults) {
  IPC::Protocol protocol;
  int seen = 0;
  protocol.RegisterFunction(IPC::MakeDeserializer("note", [&seen](int64_t v) { seen = static_cast<int>(v); }));
  Request request(false, "note", int64_t{9});
  MessageBuffer none;
  none.Clear();
  EXPECT_EQ(protocol.DispatchCall(request.buffer, none), 0);
  EXPECT_EQ(seen, 9);
}

}  // namespace
