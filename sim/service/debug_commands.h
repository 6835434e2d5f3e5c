#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Sim {

class RuntimeModel;

// The service's debug commands, as "RunDbgCmd" runs them: one line of text in, a reply text and a
// status out (0: the command ran). The commands and their help live in one table.
//
//   DebugCommands commands(model);
//   commands.Run("fsx.Mode Sim45")  -> {"Sim45", 0}
//   commands.Run("warp 9")          -> {"Unknown command: warp", kUnknownCommand}
class DebugCommands {
 public:
  static constexpr int64_t kOk = 0;
  static constexpr int64_t kUnknownCommand = 1;
  static constexpr int64_t kBadArguments = 2;
  static constexpr int64_t kNotInDebugMode = 3;

  struct Reply {
    std::string text;
    int64_t status = kOk;
  };

  explicit DebugCommands(RuntimeModel& model) : model_(model) {}

  // Runs one command line; the words are separated by blanks, tabs or line ends.
  Reply Run(std::string_view line) const;

 private:
  RuntimeModel& model_;
};

}  // namespace Sim
