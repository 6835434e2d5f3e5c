/*
 * Test doubles that stand in for the runtime's knob store and for the service channel. Each
 * records its calls as text such as "SetInt(name, 5)" and answers from maps and queues the test
 * fills beforehand. Setters store a value only when the preset answer for that name is 1, so a
 * later getter shows whether a write took effect. Runtime shutdowns and channel disconnects can
 * also be appended to one shared journal, so the test can check their order.
 */
#include "tests/knobshell/knobshell_doubles.h"

#include <algorithm>
#include <cstdio>

namespace KnobshellTest {

namespace {

std::string Number(double value) {
  char text[32];
  // "%g" keeps six significant digits and drops trailing zeros, so 0.5 prints as "0.5" and 1000000
  // as "1e+06". Such text fits easily in 32 bytes.
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Call(const char* function, const char* name, const std::string& value) {
  return std::string(function) + "(" + name + ", " + value + ")";
}

std::string FloatList(const float* values, uint32_t count) {
  std::string text = "[";
  for (uint32_t index = 0; index < count; ++index) {
    // The separator is added before every value except the first, so {1, 2.5} becomes "[1, 2.5]".
    text += (index ? ", " : "") + Number(values[index]);
  }
  return text + "]";
}

}  // namespace

char RecordingRuntime::Answer(const std::string& name) {
  auto found = setterReturns.find(name);
  // Names with no preset answer are accepted with 1, so setters succeed unless the test says
  // otherwise.
  return found == setterReturns.end() ? 1 : found->second;
}

int32_t RecordingRuntime::GetInt(const char* name, int32_t defaultValue) {
  // Getters log the default they were handed, so a test can check which fallback the caller used.
  calls.push_back(Call("GetInt", name, std::to_string(defaultValue)));
  auto found = ints.find(name);
  return found == ints.end() ? defaultValue : found->second;
}

char RecordingRuntime::SetInt(const char* name, int32_t value) {
  calls.push_back(Call("SetInt", name, std::to_string(value)));
  const char answer = Answer(name);
  if (answer == 1) {
    ints[name] = value;
  }
  return answer;
}

char RecordingRuntime::GetBool(const char* name, char defaultValue) {
  // std::to_string takes the char as a number, so a true flag is logged as "1", not as a
  // character.
  calls.push_back(Call("GetBool", name, std::to_string(defaultValue)));
  auto found = bools.find(name);
  return found == bools.end() ? defaultValue : found->second;
}

char RecordingRuntime::SetBool(const char* name, char value) {
  calls.push_back(Call("SetBool", name, std::to_string(value)));
  const char answer = Answer(name);
  if (answer == 1) {
    bools[name] = value;
  }
  return answer;
}

float RecordingRuntime::GetFloat(const char* name, float defaultValue) {
  calls.push_back(Call("GetFloat", name, Number(defaultValue)));
  auto found = floats.find(name);
  return found == floats.end() ? defaultValue : found->second;
}

char RecordingRuntime::SetFloat(const char* name, float value) {
  calls.push_back(Call("SetFloat", name, Number(value)));
  const char answer = Answer(name);
  if (answer == 1) {
    floats[name] = value;
  }
  return answer;
}

uint32_t RecordingRuntime::GetFloatArray(const char* name, float* values, uint32_t capacity) {
  calls.push_back(Call("GetFloatArray", name, std::to_string(capacity)));
  auto found = floatArrays.find(name);
  if (found == floatArrays.end()) {
    return 0;
  }
  // Copies at most capacity values but returns the full stored length, so the caller can detect a
  // cut-off. With 5 stored values and capacity 3, three are copied and 5 is returned. An unknown
  // name copies nothing and returns 0.
  const auto count = static_cast<uint32_t>(std::min<std::size_t>(capacity, found->second.size()));
  std::copy_n(found->second.begin(), count, values);
  return static_cast<uint32_t>(found->second.size());
}

char RecordingRuntime::SetFloatArray(const char* name, const float* values, uint32_t count) {
  calls.push_back(Call("SetFloatArray", name, FloatList(values, count)));
  const char answer = Answer(name);
  if (answer == 1) {
    floatArrays[name].assign(values, values + count);
  }
  return answer;
}

char RecordingRuntime::SetString(const char* name, const char* value) {
  calls.push_back(Call("SetString", name, value));
  const char answer = Answer(name);
  if (answer == 1) {
    strings[name] = value;
  }
  return answer;
}

int32_t RecordingRuntime::StartDebugSession() {
  ++sessionStarts;
  // Queued results are used in order, one per call, and the result is 0 once the queue runs out.
  if (sessionResults.empty()) {
    return 0;
  }
  const int32_t result = sessionResults.front();
  sessionResults.pop_front();
  return result;
}

void RecordingRuntime::Shutdown() {
  ++shutdowns;
  if (journal != nullptr) {
    journal->push_back("runtime.Shutdown");
  }
}

std::vector<std::string> RecordingRuntime::CallsStartingWith(const std::string& prefix) const {
  std::vector<std::string> matching;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(matching),
               [&prefix](const std::string& call) { return call.starts_with(prefix); });
  return matching;
}

std::size_t RecordingRuntime::CountCalls(const std::string& call) const {
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

int32_t FakeServerChannel::ConnectService(std::chrono::milliseconds answerLimit) {
  ++connectAttempts;
  answerLimits.push_back(answerLimit);
  // With the queue empty the connection succeeds. Any nonzero queued value prints the not-found
  // message through output, if one is set, and returns 1.
  const int32_t result = connectResults.empty() ? 0 : connectResults.front();
  if (!connectResults.empty()) {
    connectResults.pop_front();
  }
  if (result != 0) {
    if (output != nullptr) {
      output->Print("Unable to connect to service: %s\n", "NotFound: Server endpoint not found");
    }
    return 1;
  }
  // A silent connect still returns 0 but leaves the link down, so later RunDbgCmd calls fail as if
  // the service had vanished.
  const bool silent = !silentConnects.empty() && silentConnects.front();
  if (!silentConnects.empty()) {
    silentConnects.pop_front();
  }
  connected = !silent;
  return 0;
}

bool FakeServerChannel::Disconnect() {
  ++disconnects;
  if (journal != nullptr) {
    journal->push_back("server.Disconnect");
  }
  // Returns whether a link was up, so a second Disconnect returns false but is still counted and
  // journaled.
  const bool was = connected;
  connected = false;
  return was;
}

void FakeServerChannel::RunDbgCmd(const std::string& command, int32_t& status,
                                  std::string& reply) {
  // Without a link the command is not recorded, and the caller gets status 5 with an empty reply.
  if (!connected) {
    status = 5;
    reply.clear();
    return;
  }
  commands.push_back(command);
  auto found = answers.find(command);
  // An unknown command gets a default Answer. If closeLinkAfter is set, the reply is still
  // delivered and only the next command finds the link down.
  const Answer answer = found == answers.end() ? Answer{} : found->second;
  status = answer.status;
  reply = answer.reply;
  if (answer.closeLinkAfter) {
    connected = false;
  }
}

// Drops the exact "fsx.Mode" entries, so that a test can compare only the commands that remain.
std::vector<std::string> FakeServerChannel::UserCommands() const {
  std::vector<std::string> sent;
  std::copy_if(commands.begin(), commands.end(), std::back_inserter(sent),
               [](const std::string& command) { return command != "fsx.Mode"; });
  return sent;
}

}  // namespace KnobshellTest
