#include "platform/ipc/endpoint_socket.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/clock.h"
#include "platform/windows/win32.h"

namespace Platform {

namespace {

constexpr std::wstring_view kPrefix = L"\\\\.\\pipe\\VelmorIPC";
// A pipe name is at most 256 characters.
constexpr size_t kMaxPipeName = 256;
constexpr DWORD kBufferSize = 64 * 1024;
// How long a Send may wait for the peer to make room, as the Linux side waits for writability.
constexpr DWORD kSendTimeoutMs = 10000;

std::wstring PipeName(std::string_view endpointName) { return std::wstring(kPrefix) + Win32::Widen(endpointName); }

// A new instance of the pipe: message mode both ways, overlapped so that every wait has a limit,
// local clients only. The first instance also claims the name.
NativeHandle CreateInstance(const std::wstring& name, bool first) {
  const DWORD openMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  const DWORD pipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS;
  return Win32::FromHandle(
      CreateNamedPipeW(name.c_str(), openMode, pipeMode, PIPE_UNLIMITED_INSTANCES, kBufferSize, kBufferSize, 0, nullptr));
}

// Runs one overlapped transfer to its end: true with `done` bytes when it completed within
// timeoutMs (< 0: forever); on time-out the transfer is cancelled and `timedOut` set. `error`
// gets the failure's code.
bool Complete(HANDLE pipe, OVERLAPPED& ov, BOOL started, int timeoutMs, DWORD& done, bool& timedOut, DWORD& error) {
  timedOut = false;
  error = ERROR_SUCCESS;
  if (!started) {
    error = GetLastError();
    if (error != ERROR_IO_PENDING) return false;
    const DWORD waited = WaitForSingleObject(ov.hEvent, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (waited != WAIT_OBJECT_0) {
      CancelIoEx(pipe, &ov);
      timedOut = waited == WAIT_TIMEOUT;
    }
  }
  // Waits for a cancelled transfer to end too: the OVERLAPPED and buffer must outlive it.
  if (GetOverlappedResult(pipe, &ov, &done, TRUE)) return !timedOut;
  error = GetLastError();
  if (error == ERROR_OPERATION_ABORTED && !timedOut) timedOut = true;
  return false;
}

// Opens the peer process for duplicating handles into it.
UniqueFd OpenPeer(uint32_t pid) {
  if (pid == 0) return UniqueFd();
  return UniqueFd(Win32::FromHandle(OpenProcess(PROCESS_DUP_HANDLE, FALSE, pid)));
}

const wchar_t* TypeName(EndpointSocket::HandleKind kind) {
  switch (kind) {
    case EndpointSocket::HandleKind::Event:
      return L"Event";
    case EndpointSocket::HandleKind::SharedMemory:
      return L"Section";
  }
  return L"";
}

}  // namespace

// The listener's pipe instance with its pending connect. The OVERLAPPED stays at one address
// while the system may write to it.
struct PipeListener {
  std::wstring name;
  // Holds the name for this listener: creating the first instance alone does not refuse a second
  // listener everywhere (Wine lets it through), a named object does.
  UniqueFd claim;
  UniqueFd event;  // manual-reset; signalled when a client connected to `pipe`
  UniqueFd pipe;
  OVERLAPPED ov{};
  bool connected = false;  // the client came before the connect was started

  ~PipeListener() { Cancel(); }

  void Cancel() {
    if (!pipe.Valid() || connected) return;
    CancelIoEx(Win32::ToHandle(pipe.Get()), &ov);
    DWORD ignored;
    GetOverlappedResult(Win32::ToHandle(pipe.Get()), &ov, &ignored, TRUE);
  }

  // Starts waiting for the next client on `pipe`.
  bool Start() {
    ov = OVERLAPPED{};
    ov.hEvent = Win32::ToHandle(event.Get());
    ResetEvent(ov.hEvent);
    connected = false;
    if (ConnectNamedPipe(Win32::ToHandle(pipe.Get()), &ov)) {
      connected = true;
    } else {
      const DWORD error = GetLastError();
      if (error == ERROR_PIPE_CONNECTED) {
        connected = true;
      } else if (error != ERROR_IO_PENDING) {
        return false;
      }
    }
    if (connected) SetEvent(ov.hEvent);
    return true;
  }
};

bool EndpointSocket::Listen(std::string_view endpointName, EndpointSocket& out) {
  auto listener = std::make_shared<PipeListener>();
  listener->name = PipeName(endpointName);
  if (listener->name.size() > kMaxPipeName || endpointName.find('\\') != std::string_view::npos) return false;
  const std::wstring claimName = L"Local\\VelmorIPC.listener." + Win32::Widen(endpointName);
  SetLastError(ERROR_SUCCESS);
  listener->claim.Reset(Win32::FromHandle(CreateEventW(nullptr, TRUE, FALSE, claimName.c_str())));
  if (!listener->claim.Valid() || GetLastError() == ERROR_ALREADY_EXISTS) return false;
  listener->event.Reset(Win32::FromHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
  if (!listener->event.Valid()) return false;
  // The first instance fails when another listener holds the name.
  listener->pipe.Reset(CreateInstance(listener->name, true));
  if (!listener->pipe.Valid() || !listener->Start()) return false;
  UniqueFd signal(Win32::DuplicateInProcess(listener->event.Get()));
  if (!signal.Valid()) return false;
  out.listener_ = std::move(listener);
  out.fd_ = std::move(signal);
  out.serverEnd_ = false;
  return true;
}

EndpointSocket::ConnectStatus EndpointSocket::Connect(std::string_view endpointName, int busyWaitMs,
                                                      EndpointSocket& out) {
  const std::wstring name = PipeName(endpointName);
  if (name.size() > kMaxPipeName) return ConnectStatus::NotFound;
  const long long deadline = MonotonicMilliseconds() + busyWaitMs;
  for (;;) {
    // Identification only: the server may learn who we are but not act as us.
    HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) {
      UniqueFd owned(Win32::FromHandle(pipe));
      DWORD mode = PIPE_READMODE_MESSAGE;
      if (!SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr)) return ConnectStatus::Failed;
      out.listener_.reset();
      out.fd_ = std::move(owned);
      out.serverEnd_ = false;
      return ConnectStatus::Connected;
    }
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return ConnectStatus::NotFound;  // nobody listens: normal when the peer is down
      case ERROR_ACCESS_DENIED:
        return ConnectStatus::AccessDenied;
      case ERROR_PIPE_BUSY:
        break;  // every instance is taken until the server accepts: the "queue full" case
      default:
        return ConnectStatus::Failed;
    }
    const long long left = deadline - MonotonicMilliseconds();
    if (left <= 0) return ConnectStatus::NotFound;
    WaitNamedPipeW(name.c_str(), static_cast<DWORD>(std::min<long long>(left, 50)));
  }
}

bool EndpointSocket::Pair(EndpointSocket& a, EndpointSocket& b) {
  // A name of this process's own that nobody else connects to.
  static std::atomic<unsigned> counter{0};
  const std::string name =
      ".pair." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(counter.fetch_add(1));
  EndpointSocket listener;
  if (!Listen(name, listener)) return false;
  if (Connect(name, 1000, a) != ConnectStatus::Connected) return false;
  const NativeHandle pending = listener.Fd();
  if (WaitForSingleObject(Win32::ToHandle(pending), 10000) != WAIT_OBJECT_0) return false;
  return listener.Accept(b);
}

bool EndpointSocket::Accept(EndpointSocket& out) const {
  PipeListener* listener = listener_.get();
  if (listener == nullptr) return false;
  if (!listener->connected) {
    DWORD ignored;
    if (!GetOverlappedResult(Win32::ToHandle(listener->pipe.Get()), &listener->ov, &ignored, FALSE)) {
      // Still waiting, or a client that came and went: then the instance is reused.
      if (GetLastError() == ERROR_IO_INCOMPLETE) return false;
      DisconnectNamedPipe(Win32::ToHandle(listener->pipe.Get()));
      listener->Start();
      return false;
    }
  }
  listener->connected = true;  // the instance is the client's now: nothing left to cancel on it
  UniqueFd next(CreateInstance(listener->name, false));
  out.listener_.reset();
  out.fd_ = std::move(listener->pipe);
  out.serverEnd_ = true;
  listener->pipe = std::move(next);
  // Without a next instance the listener stays quiet: clients find the pipe busy, not a
  // connection to nowhere.
  if (!listener->pipe.Valid() || !listener->Start()) ResetEvent(Win32::ToHandle(listener->event.Get()));
  return true;
}

bool EndpointSocket::PeerCredentials(Credentials& out) const {
  if (listener_ != nullptr || !fd_.Valid()) return false;
  ULONG pid = 0;
  const HANDLE pipe = Win32::ToHandle(fd_.Get());
  if (!(serverEnd_ ? GetNamedPipeClientProcessId(pipe, &pid) : GetNamedPipeServerProcessId(pipe, &pid)) || pid == 0) {
    return false;
  }
  DWORD session = 0;
  if (!ProcessIdToSessionId(pid, &session)) return false;
  out.pid = pid;
  out.uid = session;
  return true;
}

bool EndpointSocket::HandOver(std::span<const NativeHandle> handles, std::vector<uint64_t>& names) const {
  names.clear();
  if (handles.size() > kMaxDescriptors) return false;
  if (handles.empty()) return true;
  Credentials peer;
  if (!PeerCredentials(peer)) return false;
  UniqueFd process = OpenPeer(peer.pid);
  if (!process.Valid()) return false;
  const HANDLE target = Win32::ToHandle(process.Get());
  for (const NativeHandle handle : handles) {
    HANDLE duplicate = nullptr;
    if (!IsHandle(handle) || !DuplicateHandle(GetCurrentProcess(), Win32::ToHandle(handle), target, &duplicate, 0,
                                              FALSE, DUPLICATE_SAME_ACCESS)) {
      // Takes back what went already, so the peer is left with nothing of a failed hand-over.
      for (const uint64_t name : names) {
        DuplicateHandle(target, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(name)), nullptr, nullptr, 0, FALSE,
                        DUPLICATE_CLOSE_SOURCE);
      }
      names.clear();
      return false;
    }
    names.push_back(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(duplicate)));
  }
  return true;
}

bool EndpointSocket::Send(const void* data, size_t length, std::span<const NativeHandle> fds) const {
  if (fds.size() > kMaxDescriptors || length > kBufferSize || listener_ != nullptr) return false;
  const HANDLE pipe = Win32::ToHandle(fd_.Get());
  UniqueFd event(Win32::FromHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
  if (!event.Valid()) return false;
  OVERLAPPED ov{};
  ov.hEvent = Win32::ToHandle(event.Get());
  DWORD written = 0;
  bool timedOut;
  DWORD error;
  const BOOL started = WriteFile(pipe, data, static_cast<DWORD>(length), &written, &ov);
  if (!Complete(pipe, ov, started, static_cast<int>(kSendTimeoutMs), written, timedOut, error)) return false;
  return written == length;
}

EndpointSocket::ReceiveStatus EndpointSocket::Receive(void* buffer, size_t capacity, size_t& length, int timeoutMs,
                                                      std::vector<UniqueFd>*) const {
  length = 0;
  if (listener_ != nullptr || !fd_.Valid()) return ReceiveStatus::Failed;
  const HANDLE pipe = Win32::ToHandle(fd_.Get());
  UniqueFd event(Win32::FromHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
  if (!event.Valid()) return ReceiveStatus::Failed;
  OVERLAPPED ov{};
  ov.hEvent = Win32::ToHandle(event.Get());
  DWORD read = 0;
  bool timedOut;
  DWORD error;
  const DWORD want = static_cast<DWORD>(std::min<size_t>(capacity, MAXDWORD));
  const BOOL started = ReadFile(pipe, buffer, want, &read, &ov);
  if (Complete(pipe, ov, started, timeoutMs, read, timedOut, error)) {
    length = read;
    return ReceiveStatus::Received;
  }
  if (timedOut) return ReceiveStatus::TimedOut;
  switch (error) {
    case ERROR_MORE_DATA: {
      // The rest of the packet is read and dropped, as a datagram socket drops it.
      char rest[4096];
      for (;;) {
        ov = OVERLAPPED{};
        ov.hEvent = Win32::ToHandle(event.Get());
        ResetEvent(ov.hEvent);
        const BOOL more = ReadFile(pipe, rest, sizeof rest, &read, &ov);
        if (Complete(pipe, ov, more, 1000, read, timedOut, error)) break;
        if (error != ERROR_MORE_DATA) return ReceiveStatus::Failed;
      }
      return ReceiveStatus::Truncated;
    }
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED:
      return ReceiveStatus::Received;  // the peer has gone: an orderly end, as on a socket
    default:
      return ReceiveStatus::Failed;
  }
}

UniqueFd EndpointSocket::TakeOver(uint64_t name, HandleKind kind, std::vector<UniqueFd>& received) {
  if (name == 0 || name > static_cast<uint64_t>(INTPTR_MAX)) return UniqueFd();
  const NativeHandle value = static_cast<NativeHandle>(name);
  // A value named twice in one packet would be closed twice.
  for (const UniqueFd& taken : received) {
    if (taken.Get() == value) return UniqueFd();
  }
  if (received.size() >= kMaxDescriptors) return UniqueFd();
  // Whatever the value names is not used unless it is an object of the kind expected.
  if (Win32::ObjectTypeName(Win32::ToHandle(value)) != TypeName(kind)) return UniqueFd();
  // The caller gets a handle of its own; `received` keeps (and closes) the value the peer gave,
  // which also marks it taken.
  UniqueFd own(Win32::DuplicateInProcess(value));
  if (!own.Valid()) return UniqueFd();
  received.emplace_back(value);
  return own;
}

}  // namespace Platform
