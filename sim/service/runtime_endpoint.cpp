/*
 * Connects the IPC server to the RuntimeModel. RegisterCalls binds each protocol call to a lambda
 * that resolves the caller, forwards the decoded arguments to the model and returns a tuple
 * starting with the result code and text. The caller is found from the IPC session running on the
 * current thread, matched against links_: a list of weak session pointers that ConnectCurrent adds
 * to and ClientDisconnected removes from, each with a ClientId taken from nextId_. Both of these
 * methods hold lock_ while they call into the model. Arguments that cannot be decoded go through
 * Refuse.
 */
#include "sim/service/runtime_endpoint.h"

#include <algorithm>
#include <string>
#include <tuple>

#include "ipc/call_deserializer.h"
#include "ipc/server/server_session.h"
#include "libvlm/include/VLM_CAPI.h"
#include "sim/protocol/runtime_calls.h"

namespace Sim {
namespace {

using Protocol::PropertyKind;
using Status = std::tuple<int64_t, std::string>;

// The reply for calls that return no outputs: just the code and the text.
Status Reply(const CallResult& r) { return {r.code, r.text}; }

// Compares owners, not pointer values: both compare equal when neither orders before the other.
// This holds for the same control block even after the weak pointer has expired, and it needs no
// lock().
bool SameLink(const std::weak_ptr<IPC::ServerSession>& a, const std::shared_ptr<IPC::ServerSession>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// Accepts any value from Int's value to String's value, inclusive; anything else is nullopt, and
// the call is refused.
std::optional<PropertyKind> KindOf(int64_t value) {
  if (value < static_cast<int64_t>(PropertyKind::Int) || value > static_cast<int64_t>(PropertyKind::String)) {
    return std::nullopt;
  }
  return static_cast<PropertyKind>(value);
}


}  // namespace

RuntimeEndpoint::RuntimeEndpoint(RuntimeModel& model) : model_(model), server_(this) { RegisterCalls(); }

// Stops listening before the members the lambdas use, such as links_ and lock_, are destroyed.
RuntimeEndpoint::~RuntimeEndpoint() { Stop(); }

bool RuntimeEndpoint::Start(const IPC::ServerOptions& options) {
  return server_.Listen(Protocol::kRuntimeEndpoint, options);
}

void RuntimeEndpoint::Stop() { server_.Stop(); }

// With no IPC session on this thread the caller is {0, 0}. A link that never connected gives
// client 0 with its real pid, so the model refuses the call while its error record still carries
// that pid.
Caller RuntimeEndpoint::CurrentCaller() {
  std::shared_ptr<IPC::ServerSession> session = IPC::ServerSession::Current();
  if (!session) return {};
  std::lock_guard<std::mutex> lock(lock_);
  for (const Link& link : links_) {
    if (SameLink(link.session, session)) return {link.id, link.pid};
  }
  return {0, session->ProcessId()};
}

CallResult RuntimeEndpoint::ConnectCurrent(int64_t product, int64_t major, int64_t minor, int64_t flags) {
  std::shared_ptr<IPC::ServerSession> session = IPC::ServerSession::Current();
  if (!session) return {vlmError_ServiceConnection, "No client link"};
  std::lock_guard<std::mutex> lock(lock_);
  // A link that has already ended is not taken on: its end may have been handled already.
  if (!session->IsConnected()) return {vlmError_ServiceConnection, "The client's link has ended"};
  // A repeated Connect on the same link finds the existing entry, so the model sees the same
  // client id and only updates that client's fields.
  auto it = std::find_if(links_.begin(), links_.end(), [&](const Link& l) { return SameLink(l.session, session); });
  // Ids start at 1 and only grow, which leaves 0 free to mean "not connected".
  if (it == links_.end()) it = links_.insert(links_.end(), Link{session, nextId_++, session->ProcessId()});
  // The 64-bit arguments are narrowed to the model's 32-bit fields.
  return model_.Connect({it->id, it->pid}, static_cast<int32_t>(product), static_cast<int32_t>(major),
                        static_cast<int32_t>(minor), static_cast<uint32_t>(flags));
}

CallResult RuntimeEndpoint::Refuse(int64_t code, std::string text) {
  // Reported like every other failure of a client's call.
  model_.ReportError(CurrentCaller(), code, text);
  // The model's own result is dropped: the caller always gets the refusal, even when it has never
  // connected.
  return {code, std::move(text)};
}

// Only a pid arrives here, so every link of that process whose session has expired or is no longer
// connected is removed. Another live link from the same process stays.
void RuntimeEndpoint::ClientDisconnected(uint32_t processId) {
  std::lock_guard<std::mutex> lock(lock_);
  for (auto it = links_.begin(); it != links_.end();) {
    std::shared_ptr<IPC::ServerSession> session = it->session.lock();
    if (it->pid == processId && (!session || !session->IsConnected())) {
      // This runs while lock_ is held, so ConnectCurrent cannot add a client for this link while
      // its end is being handled.
      model_.ClientGone(it->id);
      it = links_.erase(it);
    } else {
      ++it;
    }
  }
}

// Each lambda's parameter list gives the call's arguments in order. Each returned tuple starts
// with the result code and text, followed by any outputs.
void RuntimeEndpoint::RegisterCalls() {
  using namespace Protocol;
  server_.RegisterFunction(IPC::MakeDeserializer(kConnect, [this](int64_t product, int64_t major, int64_t minor,
                                                                  int64_t flags) {
    return Reply(ConnectCurrent(product, major, minor, flags));
  }));
  server_.RegisterFunction(IPC::MakeDeserializer(kReportClientInfo, [this](int64_t compiler, int64_t build,
                                                                           bool debugger) {
    return Reply(model_.ReportClientInfo(CurrentCaller(), static_cast<uint32_t>(compiler),
                                         static_cast<uint32_t>(build), debugger));
  }));
  server_.RegisterFunction(IPC::MakeDeserializer(kEnableEventOutput, [this](bool enable) {
    return Reply(model_.SetEventOutput(CurrentCaller(), enable));
  }));
  server_.RegisterFunction(IPC::MakeDeserializer(kCreateSession, [this]() {
    int64_t id = 0;
    RuntimeModel::Luid luid;
    const CallResult r = model_.CreateSession(CurrentCaller(), id, luid);
    // The Luid's two halves go back as separate integers, widened to int64_t.
    return std::tuple<int64_t, std::string, int64_t, int64_t, int64_t>{r.code, r.text, id, luid.low, luid.high};
  }));
  server_.RegisterFunction(IPC::MakeDeserializer(kDestroySession, [this](int64_t session) {
    return Reply(model_.DestroySession(CurrentCaller(), session));
  }));
  server_.RegisterFunction(IPC::MakeDeserializer(kGetSessionStatus, [this](int64_t session) {
    int64_t bits = 0;
    const CallResult r = model_.GetSessionStatus(CurrentCaller(), session, bits);
    return std::tuple<int64_t, std::string, int64_t>{r.code, r.text, bits};
  }));
  server_.RegisterFunction(IPC::MakeDeserializer(kClearShouldRecenter, [this](int64_t session, bool recentered) {
    return Reply(model_.ClearShouldRecenter(CurrentCaller(), session, recentered));
  }));
  server_.RegisterFunction(IPC::MakeDeserializer(kGetRenderDesc, [this](int64_t session, int64_t eye) {
    float offset = 0;
    const CallResult r = model_.GetRenderDesc(CurrentCaller(), session, eye, offset);
    // A float output travels as its bit pattern in an int64; SubmitFrame's pose (a float) and
    // sensor time (a double) arrive the same way.
    return std::tuple<int64_t, std::string, int64_t>{r.code, r.text, FloatBits(offset)};
  }));
  server_.RegisterFunction(IPC::MakeDeserializer(kSubmitFrame, [this](int64_t session, int64_t frameIndex,
                                                                      std::string layerText, bool hasPose,
                                                                      int64_t poseBits, int64_t sensorBits) {
    std::vector<LayerSummary> layers;
    // A bad layer list is refused here and never reaches the model's SubmitFrame.
    if (!DecodeLayerList(layerText, layers)) {
      return Reply(Refuse(vlmError_InvalidParameter, "Malformed layer list (at most 16 layers)"));
    }
    // When hasPose is false, poseBits is ignored.
    const std::optional<float> pose = hasPose ? std::optional<float>(BitsToFloat(poseBits)) : std::nullopt;
    return Reply(model_.SubmitFrame(CurrentCaller(), session, frameIndex, layers, pose, BitsToDouble(sensorBits)));
  }));
  server_.RegisterFunction(IPC::MakeDeserializer(kCommitSwapChain, [this](int64_t session) {
    return Reply(model_.CommitSwapChain(CurrentCaller(), session));
  }));
  server_.RegisterFunction(IPC::MakeDeserializer(kIdentifyClient, [this](std::string name, std::string version,
                                                                         std::string plugin, std::string pluginVersion) {
    return Reply(model_.IdentifyClient(CurrentCaller(), name, version, plugin, pluginVersion));
  }));
  server_.RegisterFunction(IPC::MakeDeserializer(kGetProperty, [this](int64_t session, std::string name,
                                                                      int64_t kindValue) {
    using Result = std::tuple<int64_t, std::string, int64_t, std::string>;
    const std::optional<PropertyKind> kind = KindOf(kindValue);
    if (!kind) {
      const CallResult r = Refuse(vlmError_InvalidParameter, "Unknown property kind");
      return Result{r.code, r.text, 0, {}};
    }
    PropertyValue value;
    bool found = false;
    const CallResult r = model_.GetProperty(CurrentCaller(), session, name, *kind, value, found);
    if (!r.Ok()) return Result{r.code, r.text, 0, {}};
    // Not found: result 1, so the library hands back the caller's default.
    if (!found) return Result{1, {}, 0, {}};
    // Numbers go in the third slot (float kinds as bits); strings and encoded float arrays go in
    // the fourth.
    switch (*kind) {
      case PropertyKind::Float: return Result{0, {}, FloatBits(value.real), {}};
      case PropertyKind::FloatArray: return Result{0, {}, 0, EncodeFloatArray(value.floats)};
      case PropertyKind::String: return Result{0, {}, 0, value.text};
      case PropertyKind::Int:
      case PropertyKind::Bool: break;
    }
    // Int and Bool share this path: a bool comes back as its stored 0 or 1.
    return Result{0, {}, value.integer, {}};
  }));
  server_.RegisterFunction(IPC::MakeDeserializer(kSetProperty, [this](int64_t session, std::string name,
                                                                      int64_t kindValue, int64_t number,
                                                                      std::string text) {
    const std::optional<PropertyKind> kind = KindOf(kindValue);
    if (!kind) return Reply(Refuse(vlmError_InvalidParameter, "Unknown property kind"));
    PropertyValue value;
    value.kind = *kind;
    switch (*kind) {
      case PropertyKind::Int:
      // Int and Bool both take number unchanged; no range check is made here.
      case PropertyKind::Bool: value.integer = number; break;
      case PropertyKind::Float: value.real = BitsToFloat(number); break;
      case PropertyKind::FloatArray:
        if (!DecodeFloatArray(text, value.floats)) {
          return Reply(Refuse(vlmError_InvalidParameter, "Malformed float array (at most 64 floats)"));
        }
        break;
      // The text can be moved because the lambda owns its parameter.
      case PropertyKind::String: value.text = std::move(text); break;
    }
    return Reply(model_.SetProperty(CurrentCaller(), session, name, value));
  }));
  server_.RegisterFunction(IPC::MakeDeserializer(kReportError, [this](int64_t code, std::string text) {
    // The model refuses codes that are not negative.
    return Reply(model_.ReportError(CurrentCaller(), code, text));
  }));
}

}  // namespace Sim
