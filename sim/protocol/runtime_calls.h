#pragma once

// The calls between the runtime client library (LibVLMRT64_1.so) and vlm-service on the IPC
// endpoint "VLM_RUNTIME". Both sides include this file; nothing else speaks this protocol.
//
// Every call travels on kRuntimeChannel with the IPC library's untyped encodings (bool, 64-bit
// integers, strings). Every reply begins with (int64 result, string error text): result 0 is
// success, a negative value is a runtime result (VLM_CAPI.h) and the text says why; call-specific
// results follow. A failure the service answers with is already on the event stream (RuntimeError);
// the library reports the failures it finds itself with ReportError. The caller's process is the peer of the IPC link, so no call names a process.
//
// | call                | request                                                  | reply after (result, text)          |
// |---------------------|----------------------------------------------------------|-------------------------------------|
// | Connect             | product, major, minor (the SDK version asked for), flags | –                                   |
// | ReportClientInfo    | compiler version, build number, bool under debugger      | –                                   |
// | EnableEventOutput   | bool enable                                              | –                                   |
// | CreateSession       | –                                                        | session id, LUID low, LUID high     |
// | DestroySession      | session id                                               | –                                   |
// | GetSessionStatus    | session id                                               | status flags (SessionStatusBits)    |
// | ClearShouldRecenter | session id, bool recentered (true: the origin was reset) | –                                   |
// | GetRenderDesc       | session id, eye (0 left, 1 right)                        | eye offset x (FloatBits)            |
// | SubmitFrame         | session id, frame index, layer list (EncodeLayerList),   | –                                   |
// |                     | bool has pose, pose value (FloatBits), sensor time       |                                     |
// |                     | (DoubleBits)                                             |                                     |
// | CommitSwapChain     | session id                                               | –                                   |
// | IdentifyClient      | engine name, engine version, plugin name, plugin version | –                                   |
// | GetProperty         | session id (0: none), name, PropertyKind                 | number, text (see PropertyKind);    |
// |                     |                                                          | result 1: no such property (or of   |
// |                     |                                                          | another kind), the default applies  |
// | SetProperty         | session id (0: none), name, PropertyKind, number, text   | –                                   |
// | ReportError         | result code, text (a failure the library found itself)   | –                                   |

#include <cstdint>
#include <string_view>

namespace Sim::Protocol {

inline constexpr std::string_view kRuntimeEndpoint = "VLM_RUNTIME";
inline constexpr int32_t kRuntimeChannel = 0;

inline constexpr std::string_view kConnect = "Connect";
inline constexpr std::string_view kReportClientInfo = "ReportClientInfo";
inline constexpr std::string_view kEnableEventOutput = "EnableEventOutput";
inline constexpr std::string_view kCreateSession = "CreateSession";
inline constexpr std::string_view kDestroySession = "DestroySession";
inline constexpr std::string_view kGetSessionStatus = "GetSessionStatus";
inline constexpr std::string_view kClearShouldRecenter = "ClearShouldRecenter";
inline constexpr std::string_view kGetRenderDesc = "GetRenderDesc";
inline constexpr std::string_view kSubmitFrame = "SubmitFrame";
inline constexpr std::string_view kCommitSwapChain = "CommitSwapChain";
inline constexpr std::string_view kIdentifyClient = "IdentifyClient";
inline constexpr std::string_view kGetProperty = "GetProperty";
inline constexpr std::string_view kSetProperty = "SetProperty";
inline constexpr std::string_view kReportError = "ReportError";

// The six flags of a session's status, one bit each, in the order the application sees them.
enum SessionStatusBits : int64_t {
  kStatusVisible = 1 << 0,
  kStatusHmdPresent = 1 << 1,
  kStatusHmdMounted = 1 << 2,
  kStatusDisplayLost = 1 << 3,
  kStatusShouldQuit = 1 << 4,
  kStatusShouldRecenter = 1 << 5,
};

// How a property's value travels: int and bool in `number`, float as FloatBits in `number`, a float
// array as EncodeFloatArray in `text`, a string in `text`.
enum class PropertyKind : int64_t { Int = 1, Bool = 2, Float = 3, FloatArray = 4, String = 5 };

// Properties hold at most this many floats and this many bytes of text; longer values are refused.
inline constexpr uint32_t kMaxFloatArrayCount = 64;
inline constexpr size_t kMaxPropertyText = 1024;
inline constexpr size_t kMaxPropertyName = 128;

// A frame carries at most this many layers.
inline constexpr uint32_t kMaxLayerCount = 16;

}  // namespace Sim::Protocol
