/*
 * Reads a capture's JSON with rapidjson's SAX reader and turns each element of the top-level
 * "Events" array into a CaptureEvent, passed to an EventSink in file order. CaptureHandler is a
 * state machine over the document's levels: it stores known members in per-field slots and skips
 * unknown values whole. It picks each event's kind either from "Name" or from a member named after
 * the kind, then checks that kind's required members. BoundedStream and MarkingHandler cap the
 * bytes a single token may take, and parsing is iterative with a nesting limit. On failure, the
 * failing byte offset is turned into a line and column by reading the text again from its start.
 */
#include "capture-report/capture_reader.h"

#include <rapidjson/error/en.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace CaptureReport {

namespace {

// The members the report reads. Keys of other names are skipped.
enum class Field : uint8_t {
  Name,
  Time,
  VSyncTime,
  FrameIndex,
  ProcessId,  // "ProcessID" in the application events, "ProcessId" in LostFrame
  AppFrameIndex,
  AppBeginRenderingTime,
  AppEndRenderingTime,
  AppGpuRenderDuration,
  CompositorFrameIndex,
  DistortionGpuDuration,
  ActualCpuCompositionBeginSec,
  ActualCpuCompositionEndSec,
  Compositor,
  KindTime,  // the member named after the event, holding its time
  Unknown,
};
// Counts the fields before Unknown. The slot arrays hold one more entry, so a stored Unknown field
// would still have a slot.
constexpr size_t kFieldCount = static_cast<size_t>(Field::Unknown);

// kind matters only for KindTime entries; the other entries carry VSync just to fill the member.
struct KeyEntry {
  std::string_view key;
  Field field;
  EventKind kind;  // for Field::KindTime
};

// Both "ProcessID" and "ProcessId" map to the same ProcessId slot. Lookup takes the first matching
// key, and NameOf gives a field's first key, so ProcessId is reported as "ProcessID".
constexpr KeyEntry kKeys[] = {
    {"Name", Field::Name, EventKind::VSync},
    {"Time", Field::Time, EventKind::VSync},
    {"VSyncTime", Field::VSyncTime, EventKind::VSync},
    {"FrameIndex", Field::FrameIndex, EventKind::VSync},
    {"ProcessID", Field::ProcessId, EventKind::VSync},
    {"ProcessId", Field::ProcessId, EventKind::VSync},
    {"AppFrameIndex", Field::AppFrameIndex, EventKind::VSync},
    {"AppBeginRenderingTime", Field::AppBeginRenderingTime, EventKind::VSync},
    {"AppEndRenderingTime", Field::AppEndRenderingTime, EventKind::VSync},
    {"AppGpuRenderDuration", Field::AppGpuRenderDuration, EventKind::VSync},
    {"CompositorFrameIndex", Field::CompositorFrameIndex, EventKind::VSync},
    {"DistortionGpuDuration", Field::DistortionGpuDuration, EventKind::VSync},
    {"ActualCpuCompositionBeginSec", Field::ActualCpuCompositionBeginSec, EventKind::VSync},
    {"ActualCpuCompositionEndSec", Field::ActualCpuCompositionEndSec, EventKind::VSync},
    {"Compositor", Field::Compositor, EventKind::VSync},
    {"AppCompositorFocus", Field::KindTime, EventKind::AppCompositorFocus},
    {"AppConnect", Field::KindTime, EventKind::AppConnect},
    {"AppDisconnect", Field::KindTime, EventKind::AppDisconnect},
    {"LatencyTiming", Field::KindTime, EventKind::LatencyTiming},
    {"EndFrameAppTiming", Field::KindTime, EventKind::EndFrameAppTiming},
    {"LostFrame", Field::KindTime, EventKind::LostFrame},
    {"ClientConnectInfo", Field::KindTime, EventKind::ClientConnectInfo},
};

// The shapes: how an event is recognised and the members it needs.
struct Shape {
  EventKind kind;
  const char* name;
  bool named;  // recognised by "Name"; else by the member named after it
  // A member listed in needs must appear, or the event fails. Members that are not listed read as
  // 0 when they are absent.
  std::initializer_list<Field> needs;
};

// ShapeOf indexes this array by EventKind, so the entries must stay in the enum's order. Named
// shapes are matched by their "Name" string; the others by their KindTime key in kKeys.
const Shape kShapes[] = {
    {EventKind::VSync, "VSync", true, {Field::Time, Field::VSyncTime, Field::FrameIndex}},
    {EventKind::AppCompositorFocus, "AppCompositorFocus", false, {Field::ProcessId}},
    {EventKind::AppConnect, "AppConnect", false, {Field::ProcessId}},
    {EventKind::AppDisconnect, "AppDisconnect", false, {Field::ProcessId}},
    {EventKind::LatencyTiming, "LatencyTiming", false, {}},
    {EventKind::EndFrameAppTiming,
     "EndFrameAppTiming",
     false,
     {Field::AppFrameIndex, Field::AppBeginRenderingTime, Field::AppEndRenderingTime,
      Field::AppGpuRenderDuration}},
    {EventKind::BeginCompositorFrame,
     "BeginCompositorFrame",
     true,
     {Field::Time, Field::CompositorFrameIndex}},
    {EventKind::EndCompositorFrame,
     "EndCompositorFrame",
     true,
     {Field::Time, Field::DistortionGpuDuration}},
    {EventKind::LostFrame, "LostFrame", false, {Field::Compositor, Field::ProcessId}},
    {EventKind::AtwFrameStats,
     "AtwFrameStats",
     true,
     {Field::Time, Field::ActualCpuCompositionBeginSec, Field::ActualCpuCompositionEndSec}},
    // The writer gives the client's versions and no process id.
    {EventKind::ClientConnectInfo, "ClientConnectInfo", false, {}},
};

// Relies on every EventKind having its entry at its own position in kShapes.
const Shape& ShapeOf(EventKind kind) { return kShapes[static_cast<size_t>(kind)]; }

// A capture nests four levels deep. The parser keeps an entry per open level, so without a bound a
// file of nothing but '[' would take memory in proportion to its size.
constexpr unsigned kMaxDepth = 64;

// Seconds on the runtime's clock stay far below this; a larger magnitude is a damaged file.
constexpr double kLargestTime = 1e12;

// Linear search over kKeys. `kind` is written only when a key matches.
Field Lookup(std::string_view key, EventKind& kind) {
  for (const KeyEntry& entry : kKeys) {
    if (entry.key == key) {
      kind = entry.kind;
      return entry.field;
    }
  }
  return Field::Unknown;
}

// The SAX handler: a small state machine over the document's levels.
class CaptureHandler {
 public:
  explicit CaptureHandler(EventSink& sink) : sink_(sink) {}

  const char* Error() const { return error_; }
  uint64_t EventCount() const { return eventCount_; }
  bool SawEvents() const { return sawEvents_; }

  bool Null() { return Scalar("null"); }
  // Only Compositor accepts a boolean, stored as 1 or 0 in both slots. A boolean for any other
  // known member fails through Scalar, while one for an unknown member is skipped.
  bool Bool(bool value) {
    if (state_ == State::EventMember && field_ == Field::Compositor) {
      Store(value ? 1.0 : 0.0, value ? 1 : 0, true);
      return Done();
    }
    return Scalar("a boolean");
  }
  // Each integer callback passes the value as a double and, when it is not negative, as a uint64
  // as well. isUnsigned tells Number whether the second copy is valid, so -3 arrives as (-3.0, 0,
  // false).
  bool Int(int value) { return Number(value, value >= 0 ? static_cast<uint64_t>(value) : 0, value >= 0); }
  bool Uint(unsigned value) { return Number(value, value, true); }
  bool Int64(int64_t value) {
    return Number(static_cast<double>(value), value >= 0 ? static_cast<uint64_t>(value) : 0, value >= 0);
  }
  bool Uint64(uint64_t value) { return Number(static_cast<double>(value), value, true); }
  // A double is never treated as unsigned, so an index written as 5.0 is refused.
  bool Double(double value) { return Number(value, 0, false); }
  // Only called when numbers are parsed as strings, which kParseFlags does not request; it refuses
  // if ever reached.
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return Fail("unexpected number"); }
  // A "Name" string selects a named shape, and any unrecognised name fails the parse at once.
  // Strings anywhere else go through Scalar.
  bool String(const char* text, rapidjson::SizeType length, bool) {
    if (state_ == State::EventMember && field_ == Field::Name) {
      const std::string_view name(text, length);
      for (const Shape& shape : kShapes) {
        if (shape.named && name == shape.name) {
          named_ = true;
          namedKind_ = shape.kind;
          return Done();
        }
      }
      return Fail("an event of unknown name");
    }
    return Scalar("a string");
  }
  // depth_ is raised before the state is looked at, so the limit also holds inside skipped values.
  // The root object moves to Top, and an object in the Events array starts an event. Objects under
  // other top-level members or under unknown event members are skipped whole.
  bool StartObject() {
    if (++depth_ > kMaxDepth) {
      return Fail("nested deeper than 64 levels");
    }
    switch (state_) {
      case State::Start:
        state_ = State::Top;
        return true;
      case State::EventsArray:
        BeginEvent();
        return true;
      case State::TopMember:
        if (topMember_ == TopMember::Events) {
          return Fail("\"Events\" is not an array");
        }
        return Descend();
      case State::Skip:
        return Descend();
      case State::EventMember:
        if (field_ == Field::Unknown) {
          return Descend();
        }
        return FailMember("is an object, not a number");
      case State::Top:
      case State::InEvent:
      case State::End:
        break;
    }
    return Fail("unexpected object");
  }
  bool StartArray() {
    if (++depth_ > kMaxDepth) {
      return Fail("nested deeper than 64 levels");
    }
    switch (state_) {
      case State::Start:
        return Fail("the file holds an array, not a capture object with \"Events\"");
      case State::TopMember:
        // Only the first "Events" member reaches this point, because Key refuses a second one.
        if (topMember_ == TopMember::Events) {
          state_ = State::EventsArray;
          return true;
        }
        return Descend();
      case State::Skip:
        return Descend();
      case State::EventsArray:
        return Fail("an event is an array, not an object");
      case State::EventMember:
        if (field_ == Field::Unknown) {
          return Descend();
        }
        return FailMember("is an array, not a number");
      case State::Top:
      case State::InEvent:
      case State::End:
        break;
    }
    return Fail("unexpected array");
  }
  // At the top level only "Events" matters. Inside an event, the key is looked up, and a key named
  // after a kind records that kind; a second such key in the same event fails. Keys inside skipped
  // values are ignored.
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    const std::string_view key(text, length);
    if (state_ == State::Top) {
      if (key == "Events") {
        if (sawEvents_) {
          return Fail("a second \"Events\" member");
        }
        sawEvents_ = true;
        topMember_ = TopMember::Events;
      } else {
        topMember_ = TopMember::Other;
      }
      state_ = State::TopMember;
      return true;
    }
    if (state_ == State::InEvent) {
      EventKind kind = EventKind::VSync;
      field_ = Lookup(key, kind);
      if (field_ == Field::KindTime) {
        if (keyedSeen_) {
          return Fail("an event with the members of two shapes");
        }
        keyedSeen_ = true;
        keyedKind_ = kind;
      }
      // Kept for error messages about this member's value.
      memberName_.assign(key);
      state_ = State::EventMember;
      return true;
    }
    return true;  // inside a skipped value
  }
  // Closing an event validates it and hands it on. Closing the root object moves the state to End.
  bool EndObject(rapidjson::SizeType) {
    --depth_;
    switch (state_) {
      case State::InEvent:
        state_ = State::EventsArray;
        return FinishEvent();
      case State::Top:
        state_ = State::End;
        return true;
      case State::Skip:
        return Ascend();
      default:
        return Fail("unexpected end of object");
    }
  }
  // Closing the Events array returns to reading the root object's members.
  bool EndArray(rapidjson::SizeType) {
    --depth_;
    if (state_ == State::EventsArray) {
      state_ = State::Top;
      return true;
    }
    if (state_ == State::Skip) {
      return Ascend();
    }
    return Fail("unexpected end of array");
  }

 private:
  enum class State { Start, Top, TopMember, EventsArray, InEvent, EventMember, Skip, End };
  enum class TopMember { Events, Other };

  // `message` must outlive the parse, which string literals do.
  bool Fail(const char* message) {
    error_ = message;
    return false;
  }
  // A built message lives in message_, so error_ can keep pointing at it until another failure
  // replaces it.
  bool FailMember(const char* what) {
    message_ = "member \"" + memberName_ + "\" of an event " + what;
    error_ = message_.c_str();
    return false;
  }

  // A value at a level whose member or element has just been consumed.
  bool Done() {
    if (state_ == State::EventMember) {
      state_ = State::InEvent;
    } else if (state_ == State::TopMember) {
      state_ = State::Top;
    }
    return true;
  }

  // Non-Events top-level members and unknown event members accept any scalar. A scalar of the
  // wrong type for a known member names that member in the error, e.g. member "Time" of an event
  // is a string.
  bool Scalar(const char* what) {
    switch (state_) {
      case State::Start:
        return Fail("the file holds a single value, not a capture object with \"Events\"");
      case State::TopMember:
        if (topMember_ == TopMember::Events) {
          return Fail("\"Events\" is not an array");
        }
        return Done();
      case State::EventsArray:
        return Fail("an event is not an object");
      case State::EventMember:
        if (field_ == Field::Unknown) {
          return Done();
        }
        message_ = "member \"" + memberName_ + "\" of an event is " + what;
        error_ = message_.c_str();
        return false;
      case State::Skip:
        return true;
      default:
        return Fail("unexpected value");
    }
  }

  // The range check covers times and durations only. Indices may exceed 1e12 but must be
  // non-negative integers, and Name and Compositor take no numbers at all. So "Time": 2e12 fails
  // as out of range, "FrameIndex": 2e12 is stored, and "FrameIndex": -1 is refused as not
  // unsigned.
  bool Number(double value, uint64_t unsignedValue, bool isUnsigned) {
    if (state_ != State::EventMember) {
      return Scalar("a number");
    }
    if (field_ == Field::Unknown) {
      return Done();
    }
    if (field_ == Field::Name || field_ == Field::Compositor) {
      return Scalar("a number");
    }
    if (!std::isfinite(value) || std::fabs(value) > kLargestTime) {
      if (!IsIndex(field_)) {
        return FailMember("is out of range");
      }
    }
    if (IsIndex(field_) && !isUnsigned) {
      return FailMember("is not an unsigned integer");
    }
    Store(value, unsignedValue, isUnsigned);
    return Done();
  }

  static bool IsIndex(Field field) {
    return field == Field::FrameIndex || field == Field::ProcessId ||
           field == Field::AppFrameIndex || field == Field::CompositorFrameIndex;
  }

  // Both slots are written for every field, and Real or Unsigned later reads whichever one the
  // event needs. A repeated member overwrites the earlier value.
  void Store(double value, uint64_t unsignedValue, bool) {
    const size_t slot = static_cast<size_t>(field_);
    real_[slot] = value;
    unsigned_[slot] = unsignedValue;
    present_[slot] = true;
  }

  // Entering a skipped container records where to return: to Top for a top-level member, otherwise
  // to InEvent. Nested containers only raise skipDepth_, so Ascend restores the state only when
  // the outermost skipped container closes.
  bool Descend() {
    if (state_ != State::Skip) {
      returnTo_ = state_ == State::TopMember ? State::Top : State::InEvent;
      state_ = State::Skip;
      skipDepth_ = 0;
    }
    ++skipDepth_;
    return true;
  }
  bool Ascend() {
    if (--skipDepth_ == 0) {
      state_ = returnTo_;
    }
    return true;
  }

  // Clears the per-event flags, so one event's members never carry over to the next. Old values
  // stay in real_ and unsigned_ but are hidden by present_.
  void BeginEvent() {
    state_ = State::InEvent;
    present_.fill(false);
    named_ = false;
    keyedSeen_ = false;
  }

  // An event needs exactly one of a recognised "Name" and a member named after its kind; having
  // both or neither fails. Its time comes from "Time" for named shapes and from the kind-named
  // member otherwise. Members that are absent read as 0.
  bool FinishEvent() {
    if (named_ == keyedSeen_) {
      return Fail(named_ ? "an event with the members of two shapes"
                         : "an event of no known shape (neither \"Name\" nor a member named after "
                           "its type)");
    }
    const EventKind kind = named_ ? namedKind_ : keyedKind_;
    const Shape& shape = ShapeOf(kind);
    for (Field needed : shape.needs) {
      if (!present_[static_cast<size_t>(needed)]) {
        message_ = std::string(shape.name) + " event without its member \"" +
                   std::string(NameOf(needed)) + "\"";
        error_ = message_.c_str();
        return false;
      }
    }
    CaptureEvent event;
    event.kind = kind;
    event.time = Real(named_ ? Field::Time : Field::KindTime);
    event.vsyncTime = Real(Field::VSyncTime);
    event.frameIndex = Unsigned(Field::FrameIndex);
    event.processId = Unsigned(Field::ProcessId);
    event.appFrameIndex = Unsigned(Field::AppFrameIndex);
    event.appBeginRenderingTime = Real(Field::AppBeginRenderingTime);
    event.appEndRenderingTime = Real(Field::AppEndRenderingTime);
    event.appGpuRenderDuration = Real(Field::AppGpuRenderDuration);
    event.compositorFrameIndex = Unsigned(Field::CompositorFrameIndex);
    event.distortionGpuDuration = Real(Field::DistortionGpuDuration);
    event.compositionCpuBegin = Real(Field::ActualCpuCompositionBeginSec);
    event.compositionCpuEnd = Real(Field::ActualCpuCompositionEndSec);
    event.compositor = Unsigned(Field::Compositor) != 0;
    // Counts every event handed to the sink, including one the sink refuses.
    ++eventCount_;
    const char* refused = nullptr;
    // The sink may leave `refused` null, in which case a general message is used.
    if (!sink_.OnEvent(event, refused)) {
      return Fail(refused != nullptr ? refused : "an event the report cannot take");
    }
    return true;
  }

  // Returns the first key listed for the field, or "?" when the field has none.
  static std::string_view NameOf(Field field) {
    for (const KeyEntry& entry : kKeys) {
      if (entry.field == field) {
        return entry.key;
      }
    }
    return "?";
  }

  double Real(Field field) const {
    return present_[static_cast<size_t>(field)] ? real_[static_cast<size_t>(field)] : 0.0;
  }
  uint64_t Unsigned(Field field) const {
    return present_[static_cast<size_t>(field)] ? unsigned_[static_cast<size_t>(field)] : 0;
  }

  EventSink& sink_;
  State state_ = State::Start;
  State returnTo_ = State::Top;
  TopMember topMember_ = TopMember::Other;
  // Containers still open inside the value being skipped.
  uint64_t skipDepth_ = 0;
  unsigned depth_ = 0;  // arrays and objects open
  bool sawEvents_ = false;
  uint64_t eventCount_ = 0;

  // The event being read.
  Field field_ = Field::Unknown;
  std::string memberName_;  // a copy: the reader reuses its buffer for the value
  bool named_ = false;
  EventKind namedKind_ = EventKind::VSync;
  bool keyedSeen_ = false;
  EventKind keyedKind_ = EventKind::VSync;
  // Slots indexed by Field. present_ decides whether a slot's values are read for the current
  // event.
  std::array<bool, kFieldCount + 1> present_{};
  std::array<double, kFieldCount + 1> real_{};
  std::array<uint64_t, kFieldCount + 1> unsigned_{};

  // Points at a string literal or at message_, and stays null until a failure.
  const char* error_ = nullptr;
  std::string message_;
};

// Line and column of byte `offset` of the text `bytes` yields, counted from 1.
template <typename NextChunk>
void Locate(uint64_t offset, NextChunk&& next, ReadError& error) {
  error.line = 1;
  error.column = 1;
  uint64_t seen = 0;
  const char* chunk = nullptr;
  size_t size = 0;
  while (seen < offset && next(chunk, size) && size > 0) {
    for (size_t i = 0; i < size && seen < offset; ++i, ++seen) {
      if (chunk[i] == '\n') {
        ++error.line;
        error.column = 1;
      } else {
        ++error.column;
      }
    }
  }
}

// Iterative parsing: a deeply nested file cannot exhaust the stack.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;

// The parser keeps a string or key whole until its closing quote, so one that never closes would
// take memory in proportion to the file. A capture's are names; past this many bytes between two
// values the handler sees, the stream ends early and the reader says why.
constexpr size_t kMaxTokenBytes = size_t{1} << 20;

// Wraps a rapidjson input stream so that Take hands out at most kMaxTokenBytes characters between
// two Mark calls. Past that it returns NUL and stays exceeded, so Peek returns NUL too, the parse
// fails, and Parse reports the length. The Put members complete the stream interface and do
// nothing.
template <typename Stream>
class BoundedStream {
 public:
  using Ch = typename Stream::Ch;
  explicit BoundedStream(Stream& stream) : stream_(stream) {}

  Ch Peek() const { return exceeded_ ? '\0' : stream_.Peek(); }
  Ch Take() {
    if (left_ == 0) {
      exceeded_ = true;
      return '\0';
    }
    --left_;
    return stream_.Take();
  }
  // Reports the inner stream's position, so error offsets count bytes of the real input.
  size_t Tell() const { return stream_.Tell(); }
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  size_t PutEnd(Ch*) { return 0; }

  void Mark() { left_ = kMaxTokenBytes; }
  bool Exceeded() const { return exceeded_; }

 private:
  Stream& stream_;
  size_t left_ = kMaxTokenBytes;  // bytes the current token may still take
  bool exceeded_ = false;
};

// The capture handler, marking the stream at every value so the bound counts one token at a time.
template <typename Stream>
class MarkingHandler : public CaptureHandler {
 public:
  MarkingHandler(EventSink& sink, BoundedStream<Stream>& stream) : CaptureHandler(sink), stream_(stream) {}

  // The comma operator marks first and then forwards the call. Every parser event resets the
  // budget, so the limit covers the bytes between two consecutive events, whitespace included.
  bool Null() { return stream_.Mark(), CaptureHandler::Null(); }
  bool Bool(bool value) { return stream_.Mark(), CaptureHandler::Bool(value); }
  bool Int(int value) { return stream_.Mark(), CaptureHandler::Int(value); }
  bool Uint(unsigned value) { return stream_.Mark(), CaptureHandler::Uint(value); }
  bool Int64(int64_t value) { return stream_.Mark(), CaptureHandler::Int64(value); }
  bool Uint64(uint64_t value) { return stream_.Mark(), CaptureHandler::Uint64(value); }
  bool Double(double value) { return stream_.Mark(), CaptureHandler::Double(value); }
  bool String(const char* text, rapidjson::SizeType length, bool copy) {
    return stream_.Mark(), CaptureHandler::String(text, length, copy);
  }
  bool StartObject() { return stream_.Mark(), CaptureHandler::StartObject(); }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) {
    return stream_.Mark(), CaptureHandler::Key(text, length, copy);
  }
  bool EndObject(rapidjson::SizeType count) { return stream_.Mark(), CaptureHandler::EndObject(count); }
  bool StartArray() { return stream_.Mark(), CaptureHandler::StartArray(); }
  bool EndArray(rapidjson::SizeType count) { return stream_.Mark(), CaptureHandler::EndArray(count); }

 private:
  BoundedStream<Stream>& stream_;
};

// The order of the checks picks one message. An exceeded bound comes first, then the handler's own
// reason when it stopped the parse, then an empty file. Next comes input that ran out, seen as a
// NUL next character, except for a root that is not singular. Anything else is reported as not
// JSON.
template <typename Stream>
bool Parse(Stream& input, EventSink& sink, ReadError& error, uint64_t& errorOffset) {
  BoundedStream<Stream> stream(input);
  MarkingHandler<Stream> handler(sink, stream);
  rapidjson::Reader reader;
  const rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, handler);
  if (result.IsError()) {
    errorOffset = result.Offset();
    if (stream.Exceeded()) {
      error.message = "a string or other token longer than 1 MiB";
    } else if (result.Code() == rapidjson::kParseErrorTermination && handler.Error() != nullptr) {
      error.message = handler.Error();
    } else if (result.Code() == rapidjson::kParseErrorDocumentEmpty) {
      error.message = "the file is empty, not a capture";
    } else if (stream.Peek() == '\0' && result.Code() != rapidjson::kParseErrorDocumentRootNotSingular) {
      error.message = std::string("the file ends early: ") + rapidjson::GetParseError_En(result.Code());
    } else {
      error.message = std::string("not JSON: ") + rapidjson::GetParseError_En(result.Code());
    }
    return false;
  }
  if (!handler.SawEvents()) {
    error.message = "no \"Events\" member: not a capture";
    errorOffset = 0;
    return false;
  }
  if (handler.EventCount() == 0) {
    error.message = "the capture holds no events";
    errorOffset = 0;
    return false;
  }
  return true;
}

// Lets unique_ptr close the file on every return path.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

const char* KindName(EventKind kind) { return ShapeOf(kind).name; }

bool ReadCapture(const std::string& path, EventSink& sink, ReadError& error) {
  error = ReadError();
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error.message = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  // 64 KiB on the stack, shared by the parse and the later location pass, which run one after the
  // other.
  char buffer[65536];
  rapidjson::FileReadStream stream(file.get(), buffer, sizeof buffer);
  uint64_t offset = 0;
  if (Parse(stream, sink, error, offset)) {
    return true;
  }
  if (std::ferror(file.get())) {
    error.message = std::string("cannot read: ") + std::strerror(errno);
    return false;
  }
  std::rewind(file.get());
  Locate(offset,
         [&file, &buffer](const char*& chunk, size_t& size) {
           size = std::fread(buffer, 1, sizeof buffer, file.get());
           chunk = buffer;
           return size > 0;
         },
         error);
  return false;
}

// Works like ReadCapture over a block in memory. Locate receives the whole block as one chunk, and
// the lambda answers false to any further request.
bool ReadCaptureText(const char* data, size_t size, EventSink& sink, ReadError& error) {
  error = ReadError();
  rapidjson::MemoryStream stream(data, size);
  uint64_t offset = 0;
  if (Parse(stream, sink, error, offset)) {
    return true;
  }
  bool given = false;
  Locate(offset,
         [&](const char*& chunk, size_t& length) {
           if (given) {
             return false;
           }
           given = true;
           chunk = data;
           length = size;
           return true;
         },
         error);
  return false;
}

// Formats errors as path:line:column: message, or as path: message when no position was recorded.
std::string FormatReadError(const std::string& path, const ReadError& error) {
  if (error.line == 0) {
    return path + ": " + error.message;
  }
  return path + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": " +
         error.message;
}

}  // namespace CaptureReport
