// The runtime model's clients and the helpers every part of it uses.

#include "sim/service/runtime_model.h"

#include "libvlm/include/VLM_CAPI.h"
#include "telemetry/event_records.h"

namespace Sim {

using VLM::Telemetry::EventType;

namespace {
// RuntimeError texts are cut to what the record holds anyway.
constexpr size_t kMaxReportedText = 200;
}  // namespace

// publishedLocation_ starts at the framework's first location, so AfterFrameworkChange reports
// only real changes. publishedFocus_ starts at 0.
RuntimeModel::RuntimeModel(EventSink& sink, const ModelOptions& options, Clock clock)
    : sink_(sink), options_(options), clock_(std::move(clock)), home_(options.skipHealthAndSafety) {
  publishedLocation_ = home_.Location();
}

// Every record goes through here. Callers hold lock_, which also guards the sessions_ count read
// here.
void RuntimeModel::Emit(const VLM::Telemetry::TelemetryEvent& record) {
  if (sessions_.EventOutputClients() > 0) sink_.Publish(record);
}

void RuntimeModel::EmitFrequent(uint64_t pid, const VLM::Telemetry::TelemetryEvent& record) {
  // With the default 0, or any negative value, no per-frame record passes. With 4242, only records
  // for pid 4242 pass.
  const int64_t frequentPid = properties_.GetInt("FrequentTelEventPid", 0);
  if (frequentPid > 0 && static_cast<uint64_t>(frequentPid) == pid) Emit(record);
}

// The error record carries the caller's pid, and the same code and text are returned.
CallResult RuntimeModel::Fail(uint64_t pid, int64_t code, std::string text) {
  Emit(Records::RuntimeError(pid, static_cast<int32_t>(code), false, text, Now()));
  return {code, std::move(text)};
}

// failure is written only when the client is missing; on success it is left as it was.
ClientRecord* RuntimeModel::Connected(const Caller& caller, CallResult& failure) {
  ClientRecord* client = sessions_.Find(caller.client);
  if (client == nullptr) {
    failure = Fail(caller.pid, vlmError_ServiceConnection, "The client has not connected: call vlm_Initialize first");
  }
  return client;
}

ClientRecord* RuntimeModel::SessionOf(const Caller& caller, int64_t sessionId, CallResult& failure) {
  ClientRecord* client = Connected(caller, failure);
  if (client == nullptr) return nullptr;
  // For example, a client whose session is 3 and which asks about session 4 gets InvalidSession,
  // as does a client with no session at all.
  if (!client->session || client->session->id != sessionId) {
    failure = Fail(caller.pid, vlmError_InvalidSession, "Invalid session " + std::to_string(sessionId));
    return nullptr;
  }
  return client;
}

CallResult RuntimeModel::Connect(const Caller& caller, int32_t product, int32_t major, int32_t minor,
                                 uint32_t flags) {
  std::lock_guard<std::mutex> lock(lock_);
  ClientRecord* client = sessions_.Find(caller.client);
  const bool isNew = client == nullptr;
  if (isNew) client = &sessions_.Add(caller.client, caller.pid);
  client->product = product;
  client->major = major;
  client->minor = minor;
  client->flags = flags;
  // Initialising again on the same link is allowed (a tool restarts its debug session often).
  if (isNew) Emit(Records::ProcessEvent(EventType::AppConnect, caller.pid, Now()));
  return {};
}

CallResult RuntimeModel::ReportClientInfo(const Caller& caller, uint32_t compilerVersion, uint32_t,
                                          bool underDebugger) {
  std::lock_guard<std::mutex> lock(lock_);
  CallResult failure;
  ClientRecord* client = Connected(caller, failure);
  if (client == nullptr) return failure;
  if (client->clientInfoPublished) return {};  // once per link, however often the loader starts
  client->clientInfoPublished = true;
  Emit(Records::ClientConnectInfo(caller.pid, compilerVersion, underDebugger, client->product, client->major,
                                  client->minor, Now()));
  return {};
}

CallResult RuntimeModel::SetEventOutput(const Caller& caller, bool enable) {
  std::lock_guard<std::mutex> lock(lock_);
  CallResult failure;
  ClientRecord* client = Connected(caller, failure);
  if (client == nullptr) return failure;
  client->eventOutput = enable;
  return {};
}

CallResult RuntimeModel::IdentifyClient(const Caller& caller, std::string_view name, std::string_view version,
                                        std::string_view pluginName, std::string_view pluginVersion) {
  std::lock_guard<std::mutex> lock(lock_);
  CallResult failure;
  if (Connected(caller, failure) == nullptr) return failure;
  Emit(Records::EngineIdentification(caller.pid, name, version, pluginName, pluginVersion, Now()));
  return {};
}

CallResult RuntimeModel::ReportError(const Caller& caller, int64_t code, std::string_view text) {
  std::lock_guard<std::mutex> lock(lock_);
  CallResult failure;
  if (Connected(caller, failure) == nullptr) return failure;
  // The record holds an int32, so for example -5 is accepted while 0, 7 or INT32_MIN - 1 are
  // refused.
  if (code >= 0 || code < INT32_MIN) {
    return Fail(caller.pid, vlmError_InvalidParameter, "An error report needs a negative result code");
  }
  // The text is cut to kMaxReportedText characters.
  Emit(Records::RuntimeError(caller.pid, static_cast<int32_t>(code), false, text.substr(0, kMaxReportedText), Now()));
  return {};
}

void RuntimeModel::ClientGone(ClientId id) {
  std::lock_guard<std::mutex> lock(lock_);
  ClientRecord* client = sessions_.Find(id);
  if (client == nullptr) return;
  // Reported while the client still counts, so a tool that watched its own link still sees it end.
  if (client->session) EndSession(*client);
  // The client is removed only after this record, so its own event output can still let the record
  // through.
  Emit(Records::ProcessEvent(EventType::AppDisconnect, client->pid, Now()));
  sessions_.Remove(id);
  // Runs after the removal, so focus or location changes caused by ApplicationEnded are published.
  AfterFrameworkChange();
}

void RuntimeModel::EndSession(ClientRecord& client) {
  // silentSessionEnd skips only the record; the session is still reset and the framework is still
  // told.
  if (!options_.silentSessionEnd) Emit(Records::ProcessEvent(EventType::SessionDestroyed, client.pid, Now()));
  client.session.reset();
  home_.ApplicationEnded(client.pid);
}

void RuntimeModel::AfterFrameworkChange() {
  const uint64_t focus = home_.FocusPid();
  // The values are compared with the last published ones, so calling this without a change emits
  // nothing.
  if (focus != publishedFocus_) {
    publishedFocus_ = focus;
    Emit(Records::AppCompositorFocus(focus, Now()));
  }
  if (home_.Location() != publishedLocation_) {
    publishedLocation_ = home_.Location();
    // The listener runs while lock_ is held.
    if (locationListener_) locationListener_(publishedLocation_);
  }
}

}  // namespace Sim
