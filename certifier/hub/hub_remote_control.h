#pragma once

// Requests to the runtime's home-application framework ("HUB"): JSON text out through the remote
// call "toHub", the framework's JSON messages back through the incoming call "toClient". Requests
// are serialised by one send lock; each waits up to the response limit for its own "RESPONSE". The framework
// answers every request once, in order, so responses are matched to requests by count on the
// current link: a late answer to a request that timed out is taken as that one's, never as the
// answer of the request waiting now. Received messages a lookup can take are kept (within the
// store's bounds) until a lookup takes them or ClearMessages, which in verbose mode also says how
// many of them the bounds pushed out unread.
//
// Threads: requests come from the main thread and the event thread; OnMessage and LinkClosed run
// on the IPC library's threads and never take the send lock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "certifier/hub/hub_message_store.h"
#include "ipc/call_proxy.h"
#include "ipc/client.h"
#include "ipc/client_listener.h"

namespace TrcValidator {

// How long a request waits for the framework's response, and the pause before a reconnection.
// The Validator's come from its timing record (CertifierTiming); tests shorten them.
struct HubOptions {
  uint32_t responseTimeoutMs = 0;
  uint32_t reconnectDelayMs = 0;
};

class HubRemoteControl : public IPC::ClientListener {
 public:
  using Options = HubOptions;

  // Connects at once; a framework that is not there yet is reached by the next request.
  explicit HubRemoteControl(Options options);
  ~HubRemoteControl() override;
  HubRemoteControl(const HubRemoteControl&) = delete;
  HubRemoteControl& operator=(const HubRemoteControl&) = delete;

  void Connect();
  bool SendMessage(const std::string& json);
  // `requestData` is JSON text (see RequestData).
  bool SendRequest(const std::string& requestName, const std::string& requestData);

  bool RequestLocation(const std::string& location);
  bool RequestAppShouldRecenter(uint64_t pid);
  bool PromptResponse();
  bool SetProximitySensor(bool wearing);
  // True only when a location message was found: `location` is then its location; a failed
  // request empties it; a request answered without a location message leaves it unchanged.
  bool GetActualLocation(std::string& location);
  // Likewise for the process that renders on top: a failed request sets 0.
  bool GetTopAppRenderPid(uint64_t& pid);

  void ClearMessages();
  bool IsConnected() const { return connected_.load(std::memory_order_acquire); }

  // The handler of the incoming call "toClient".
  void OnMessage(std::string text);
  // IPC::ClientListener
  void LinkClosed(IPC::Client* client) override;

  // The compact request text, without a trailing line feed (as sent), byte for byte what JsonCpp's
  // compact writer wrote for it: {"requestData":<data>,"requestName":"<name>","sequenceId":"0"}.
  static std::string RequestText(const std::string& requestName, const std::string& requestData);
  // The data of a request with one member, `{"<key>":<value>}`, the value a string, a number or a
  // truth value; requests without data send an empty string (kNoRequestData).
  static std::string RequestData(const std::string& key, const std::string& value);
  static std::string RequestData(const std::string& key, uint64_t value);
  static std::string RequestData(const std::string& key, bool value);
  static constexpr const char* kNoRequestData = "\"\"";
  // What a request that failed with the IPC result `code` says after "Failed to send message: ":
  // the IPC library's text, or "Unknown error" for a code it has none for. A call that timed out
  // is not reported with it: its own ERROR line names the response limit.
  static std::string CallErrorReason(uint8_t code);

 private:
  void ResponseArrived();
  void LinkDropped();

  const Options options_;
  std::shared_ptr<IPC::Client> client_;  // replaced by Connect, under the send lock
  // The client whose link state counts: a replaced client's late link-closed notice is ignored.
  std::atomic<IPC::Client*> currentClient_{nullptr};
  IPC::CallProxy toHub_;
  // Set by a successful Connect (send lock held), cleared by LinkClosed on an IPC thread.
  std::atomic<bool> connected_{false};
  std::mutex sendLock_;

  HubMessageStore messages_;

  // Response matching on the current link, guarded by responseLock_: requests sent and responses
  // received (never more than sent: an unasked response is dropped), and whether the link dropped
  // since the waiting request was sent. A request clears the drop and waits for its own number.
  std::mutex responseLock_;
  std::condition_variable responseChanged_;
  uint64_t requestsSent_ = 0;
  uint64_t responsesReceived_ = 0;
  bool linkDropped_ = false;
};

}  // namespace TrcValidator
