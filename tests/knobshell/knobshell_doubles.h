#pragma once

// Test doubles for the shell's collaborators: a runtime property store that records every call,
// a scripted service channel and a captured output.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "knobshell/runtime/runtime_properties.h"
#include "knobshell/service/server_command_channel.h"
#include "knobshell/shell/shell_output.h"

namespace KnobshellTest {

class CapturedOutput final : public Knobshell::ShellOutput {
 public:
  void Write(std::string_view text) override { text_.append(text); }
  const std::string& Text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  std::string text_;
};

// Keeps the properties like the runtime does (a setter that answers 1 stores the value, getters
// answer what is stored or their default) and records every call as text, for example
// "SetFloatArray(server:LayerModifier, [3, 0, 0, 1, 0])".
class RecordingRuntime final : public Knobshell::RuntimeProperties {
 public:
  int32_t GetInt(const char* name, int32_t defaultValue) override;
  char SetInt(const char* name, int32_t value) override;
  char GetBool(const char* name, char defaultValue) override;
  char SetBool(const char* name, char value) override;
  float GetFloat(const char* name, float defaultValue) override;
  char SetFloat(const char* name, float value) override;
  uint32_t GetFloatArray(const char* name, float* values, uint32_t capacity) override;
  char SetFloatArray(const char* name, const float* values, uint32_t count) override;
  char SetString(const char* name, const char* value) override;
  int32_t StartDebugSession() override;
  void Shutdown() override;

  // The recorded calls whose text starts with `prefix` ("Set" gives the setters).
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
  std::size_t CountCalls(const std::string& call) const;

  std::vector<std::string> calls;
  std::map<std::string, int32_t> ints;
  std::map<std::string, char> bools;
  std::map<std::string, float> floats;
  std::map<std::string, std::vector<float>> floatArrays;
  std::map<std::string, std::string> strings;
  std::map<std::string, char> setterReturns;  // per property; 1 when absent
  std::deque<int32_t> sessionResults;         // StartDebugSession answers these, then 0
  int sessionStarts = 0;
  int shutdowns = 0;
  std::vector<std::string>* journal = nullptr;  // shared with the channel to see the order

 private:
  char Answer(const std::string& name);
};

// A debug-command endpoint whose answers the test sets. Failing connects print what the real
// client prints.
class FakeServerChannel final : public Knobshell::ServerCommandChannel {
 public:
  struct Answer {
    int32_t status = 0;
    std::string reply;
    bool closeLinkAfter = false;  // the service drops the link once it has answered
  };

  using Knobshell::ServerCommandChannel::ConnectService;
  int32_t ConnectService(std::chrono::milliseconds answerLimit) override;
  bool IsConnected() override { return connected; }
  bool Disconnect() override;
  void RunDbgCmd(const std::string& command, int32_t& status, std::string& reply) override;

  // The commands sent, without the per-prompt frame-synthesis query.
  std::vector<std::string> UserCommands() const;

  Knobshell::ShellOutput* output = nullptr;
  std::deque<int32_t> connectResults;  // ConnectService answers these, then 0
  // Per ConnectService, then false: true is a service that takes the link but leaves the switch
  // into debug mode unanswered, which ends the link (ConnectService answers 0, the link is down).
  std::deque<bool> silentConnects;
  bool connected = false;
  int connectAttempts = 0;
  std::vector<std::chrono::milliseconds> answerLimits;  // one per ConnectService
  int disconnects = 0;
  std::vector<std::string> commands;
  std::map<std::string, Answer> answers;  // by command text; others get status 0 and ""
  std::vector<std::string>* journal = nullptr;
};

}  // namespace KnobshellTest
