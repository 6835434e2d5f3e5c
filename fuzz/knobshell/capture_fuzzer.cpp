// Records as a faulty or hostile service might send them, through the telemetry capture: whatever
// the bytes, the capture file must be one JSON document holding one event object per record of a
// captured type and a "Stats" object equal to the statistics shown to the user.
//
// Each record comes from 89 input bytes, the last chunk padded with zeros so that short inputs
// already make records: the type (one byte; every type above 44 takes the same path), the time
// (8 bytes, any double) and payload bytes 0 to 79, which hold every field the capture reads.

#include <json/reader.h>
#include <json/value.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "telemetry/capture/capture_event_json.h"
#include "knobshell/capture/telemetry_capture.h"

namespace {

namespace T = VLM::Telemetry;

// The writer puts an infinity down as 1e+9999 (a lost frame in a capture without compositor
// frames, or an infinite time from the service), a number JSON allows but JsonCpp's own reader
// refuses as out of range; it is read here as the largest finite double.
bool Parse(std::string text, Json::Value& value) {
  const std::string infinity = "1e+9999";
  for (size_t at = text.find(infinity); at != std::string::npos; at = text.find(infinity, at)) {
    text.replace(at, infinity.size(), "1.7976931348623157e+308");
  }
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream content;
  content << file.rdbuf();
  return content.str();
}

// The scratch capture file, removed when the fuzzer ends.
struct ScratchFile {
  ~ScratchFile() { std::filesystem::remove(path); }
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("knobshell-capture-fuzz-" + std::to_string(getpid()) + ".json"))
                               .string();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  constexpr size_t kChunk = 1 + sizeof(double) + 80;
  std::vector<T::TelemetryEvent> records((size + kChunk - 1) / kChunk);
  for (size_t i = 0; i < records.size(); ++i) {
    uint8_t chunk[kChunk] = {};
    std::memcpy(chunk, data + i * kChunk, std::min(kChunk, size - i * kChunk));
    T::TelemetryEvent& record = records[i];
    record = T::TelemetryEvent{};
    record.type = chunk[0];
    std::memcpy(&record.time, chunk + 1, sizeof(double));
    std::memcpy(record.payload, chunk + 1 + sizeof(double), 80);
  }

  Knobshell::TelemetryCapture capture;
  if (!capture.Begin(path)) {
    std::abort();
  }
  Json::Value::ArrayIndex captured = 0;
  std::vector<const T::TelemetryEvent*> batch;
  for (size_t at = 0; at < records.size(); at += 64) {
    batch.clear();
    for (size_t i = at; i < records.size() && i < at + 64; ++i) {
      batch.push_back(&records[i]);
      T::CaptureObject ignored;
      captured += T::CaptureEventObject(records[i], ignored) ? 1 : 0;
    }
    capture.OnEvents(batch.data(), static_cast<int32_t>(batch.size()));
  }
  std::string statistics;
  if (!capture.End(statistics)) {
    std::abort();
  }

  Json::Value document, shown;
  if (!Parse(ReadFile(path), document) || !Parse(statistics, shown) || !document.isObject() ||
      document.size() != 2 || !document["Events"].isArray() ||
      document["Events"].size() != captured || document["Stats"] != shown ||
      shown.size() != 17) {
    std::abort();
  }
  return 0;
}
