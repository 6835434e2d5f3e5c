/*
 * Reads one prompted line: prints the prompt, then reports a line, a read failure or the end of
 * input.
 */
#include "knobshell/line_source.h"

#include "knobshell/command_input.h"
#include "knobshell/shell_output.h"

namespace Knobshell {

LineSource::Read PromptedInput::ReadLine(std::string& line) {
  output_.Print("%s", kPrompt);
  if (input_.ReadLine(line)) {
    return Read::Line;
  }
  return input_.Failed() ? Read::Failed : Read::End;
}

}  // namespace Knobshell
