#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "ipc/message_buffer.h"

namespace IPC {

class RingReader;
class RingTransport;

// One call in flight on one channel; what a proxy holds between begin and the decoded results.
//
//   OutgoingCall call;
//   if (client.BeginCall(1, call) == 0) { call.Message().WriteKey(key); ...; rc = call.End(); }
//   rc == 0: decode the results from call.Message(), then rc = call.Finish();
//
// From a successful begin until Finish() or destruction the call holds its channel's call lock
// and keeps the transport alive, so calls on one channel run one at a time. Strings of 16 KiB or
// more written into Message() are copied into the ring only by End(): keep them alive and
// unchanged until End() returns.
class OutgoingCall {
 public:
  OutgoingCall() = default;
  ~OutgoingCall() { Release(); }
  OutgoingCall(const OutgoingCall&) = delete;
  OutgoingCall& operator=(const OutgoingCall&) = delete;

  // Used by CallTarget implementations (results are CallError codes): kCallDisconnected when the
  // transport is not connected, kCallInvalidParameters for a channel outside 0..count-1,
  // kCallDisconnected when no space could be had, kCallTimedOut when none came before the
  // deadline; kCallSuccess with the message begun (kind "call"). Replies already waiting on the channel answer no
  // call of ours (calls on a channel run one at a time): they are dropped and counted.
  uint8_t Begin(std::shared_ptr<RingTransport> transport, int32_t channel);
  // Sends the message and waits for the reply: kCallSignatureMismatch when encoding failed,
  // kCallDisconnected when the link ends first, kCallTimedOut when the deadline passes first,
  // kCallInternalError for a reply of an unknown kind, the callee's code for a failure reply;
  // kCallSuccess with Message() reading the results. A corrupt ring, and a deadline
  // passed, end the link: what the peer will still write is unknown.
  uint8_t End();
  // After the results were decoded: kCallSignatureMismatch unless the reply was consumed exactly
  // (or decoding failed).
  // Releases the reply and the channel either way.
  uint8_t Finish();
  // Releases the reply and the channel (also done by the destructor).
  void Release();

  MessageBuffer& Message() { return message_; }
  // Encode the request with type tags (set before begin). Replies are always untyped.
  void SetTyped(bool typed) { typed_ = typed; }
  // Send as a call without reply (set before begin): End() returns once the message is published.
  void SetWithoutReply(bool withoutReply) { withoutReply_ = withoutReply; }
  // Bounds the whole call, from Begin to the reply, to `timeoutMs` (set before begin; < 0, the
  // default, waits as long as the link lasts).
  void SetTimeout(int32_t timeoutMs) { timeoutMs_ = timeoutMs; }

 private:
  // Reads and counts what the peer put in the reply ring before this call; false when the ring
  // is corrupt or holds an unfinished message.
  static bool DropUnsolicitedReplies(RingTransport& transport, RingReader& replies);

  std::shared_ptr<RingTransport> transport_;
  int32_t channel_ = -1;
  std::unique_lock<std::mutex> lock_;
  MessageBuffer message_;
  bool readingReply_ = false;
  bool typed_ = false;
  bool withoutReply_ = false;
  int32_t timeoutMs_ = -1;
  long long deadlineMs_ = -1;  // on the monotonic millisecond clock; < 0 for none
};

}  // namespace IPC
