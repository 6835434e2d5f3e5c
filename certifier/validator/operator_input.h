#pragma once

// Whether an operator can still answer a prompt: standard input (the operator's keys) has not
// reached its end. A terminal never has; a pipe has once its writers are gone and a file once it
// is read. Keys that arrived before the end stay pending for the prompts that read them.

namespace TrcValidator {

bool OperatorInputEnded();

// The options that let a run go without the operator's prompts.
inline constexpr const char* kAvoidEnterPrompt = "--load_time_ms";
inline constexpr const char* kAvoidCablePrompt = "--use_breaker with a breaker box";

}  // namespace TrcValidator
