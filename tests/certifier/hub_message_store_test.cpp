// The home framework's messages as Certifier keeps and looks them up.

#include "certifier/hub/hub_message_store.h"

#include <gtest/gtest.h>

namespace {

using TrcValidator::HubMessageStore;

// Only the exact uppercase "RESPONSE" messageType comes back as Response. A lowercase value, a
// message with no messageType, a JSON array and text that does not parse do not. None of the five
// carries a pid or location payload, so Size stays zero even for the one classified as a response.
TEST(HubMessageStoreTest, ClassifiesWhatArrives) {
  HubMessageStore store;
  EXPECT_EQ(store.Append(R"({"messageType":"RESPONSE"})"), HubMessageStore::Parsed::Response);
  EXPECT_EQ(store.Append(R"({"messageType":"response"})"), HubMessageStore::Parsed::Other);
  EXPECT_EQ(store.Append(R"({"payloadType":"PLAIN_PID"})"), HubMessageStore::Parsed::Other);
  EXPECT_EQ(store.Append(R"([1,2])"), HubMessageStore::Parsed::Other);
  EXPECT_EQ(store.Append("{not json"), HubMessageStore::Parsed::Malformed);
  EXPECT_EQ(store.Size(), 0u) << "no lookup can take any of them";
  EXPECT_EQ(store.TakePushedOutCount(), 0u) << "ordinary traffic no lookup wants is not counted";
}

// A framework that floods us with messages costs no memory beyond the bounds, and the newest
// messages are the ones kept.
TEST(HubMessageStoreTest, FloodStaysWithinTheBoundsAndKeepsTheNewest) {
  HubMessageStore store;
  const std::string filler(16 * 1024, 'x');
  // 5000 rounds, each appending one noise message and one location message of about 16 KiB each,
  // put roughly 160,000 KiB through the store. Checking both bounds after every pair shows they
  // hold throughout the flood, not only at the end.
  for (int i = 0; i < 5000; ++i) {
    store.Append(R"({"payloadType":"NOISE","payload":{"text":")" + filler + R"("}})");
    store.Append(R"({"payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payload":{"location":")" + std::to_string(i) +
                 R"(","filler":")" + filler + R"("}})");
    ASSERT_LE(store.Size(), HubMessageStore::kMaxMessages);
    ASSERT_LE(store.Bytes(), HubMessageStore::kMaxBytes);
  }
  EXPECT_GT(store.Size(), 0u);
  // The count equals 5000 minus what is left, so each location message that was pushed out was
  // counted exactly once. The 5000 noise messages added nothing.
  EXPECT_EQ(store.TakePushedOutCount(), 5000u - store.Size()) << "only the location messages pushed out count";
  // Taking the count resets it, so a second take right away reads zero.
  EXPECT_EQ(store.TakePushedOutCount(), 0u);
  std::string location;
  // Location "4999" is the last one appended. Taking it also removes every older location message,
  // which is why Size and Bytes then read zero.
  ASSERT_TRUE(store.TakeLocation(location));
  EXPECT_EQ(location, "4999");
  EXPECT_EQ(store.Size(), 0u);
  EXPECT_EQ(store.Bytes(), 0u);
  // The padding alone is kMaxBytes long, so the message cannot fit. The EXPECT_FALSE over !=
  // asserts that it is still classified as Response, and its PLAIN_PID payload makes it one a
  // lookup could take.
  EXPECT_FALSE(store.Append(std::string(R"({"messageType":"RESPONSE","payloadType":"PLAIN_PID","payload":{"pid":5,)") +
                            R"("x":")" + std::string(HubMessageStore::kMaxBytes, 'y') + R"("}})") !=
               HubMessageStore::Parsed::Response);
  EXPECT_EQ(store.Size(), 0u) << "a message larger than the whole store is dropped";
  EXPECT_EQ(store.TakePushedOutCount(), 1u) << "and counted: a lookup could have taken it";
}

TEST(HubMessageStoreTest, DeeplyNestedInputIsMalformedNotACrash) {
  HubMessageStore store;
  // Both inputs must come back Malformed rather than exhaust the stack. The second one balances
  // its 5000 brackets, so a nesting that deep counts as malformed even though its brackets close.
  EXPECT_EQ(store.Append(std::string(100000, '[')), HubMessageStore::Parsed::Malformed);
  EXPECT_EQ(store.Append(std::string(5000, '[') + std::string(5000, ']')), HubMessageStore::Parsed::Malformed);
  EXPECT_EQ(store.Size(), 0u);
}

// The newest match is the one still true; the older ones of its type are superseded and go too.
TEST(HubMessageStoreTest, LookupsTakeTheNewestMatchAndDropTheOlderOnes) {
  HubMessageStore store;
  store.Append(R"({"payloadType":"PLAIN_PID","payload":{"pid":5}})");
  store.Append(R"({"payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payload":{"location":"HSW"}})");
  store.Append(R"({"payloadType":"PLAIN_PID","payload":{"pid":7}})");
  // A PLAIN_PID message with an empty payload holds no pid to take.
  store.Append(R"({"payloadType":"PLAIN_PID","payload":{}})");
  uint64_t pid = 0;
  // Pid 7 is the newest valid one. Taking it also drops pid 5 as superseded, so the next TakePid
  // finds nothing.
  ASSERT_TRUE(store.TakePid(pid));
  EXPECT_EQ(pid, 7u);
  EXPECT_FALSE(store.TakePid(pid));
  EXPECT_EQ(pid, 7u) << "no match leaves the value alone";
  EXPECT_EQ(store.Size(), 1u) << "the location stays; the message without a pid was never kept";
  std::string location;
  EXPECT_TRUE(store.TakeLocation(location));
  EXPECT_EQ(location, "HSW");
}

TEST(HubMessageStoreTest, PidOutside32BitsIsNoMatch) {
  HubMessageStore store;
  // 4294967296 is one past the largest 32-bit unsigned value, and 12.5 is not an integer. Neither
  // may be taken as a pid.
  store.Append(R"({"payloadType":"PLAIN_PID","payload":{"pid":4294967296}})");
  store.Append(R"({"payloadType":"PLAIN_PID","payload":{"pid":12.5}})");
  // Starting at 3 shows that a failed lookup leaves the out value untouched.
  uint64_t pid = 3;
  EXPECT_FALSE(store.TakePid(pid));
  EXPECT_EQ(pid, 3u);
}

// A pid that names no process would make a close request reach a process group or every process.
TEST(HubMessageStoreTest, PidThatNamesNoProcessIsNoMatch) {
  HubMessageStore store;
  // Each value is zero or negative, so none may be taken as a pid.
  for (const char* pid : {"-1", "0", "-5", "-2147483648"}) {
    store.Append(std::string(R"({"payloadType":"PLAIN_PID","payload":{"pid":)") + pid + "}}");
  }
  uint64_t pid = 3;
  EXPECT_FALSE(store.TakePid(pid));
  EXPECT_EQ(pid, 3u);
}

TEST(HubMessageStoreTest, LocationNeedsAStringInAnObjectPayload) {
  HubMessageStore store;
  // The first message has a string payload instead of an object, and the second has a null
  // location. Only the third can answer, with "APP".
  store.Append(R"({"payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payload":"UM"})");
  store.Append(R"({"payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payload":{"location":null}})");
  store.Append(R"({"payloadType":"LIFE_CYCLE_LOCATION_UPDATE","payload":{"location":"APP"}})");
  std::string location;
  ASSERT_TRUE(store.TakeLocation(location));
  EXPECT_EQ(location, "APP");
  store.Clear();
  EXPECT_EQ(store.Size(), 0u);
}

}  // namespace
