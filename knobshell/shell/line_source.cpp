#include "knobshell/shell/line_source.h"

#include "knobshell/shell/command_input.h"
#include "knobshell/shell/shell_output.h"

namespace Knobshell {

LineSource::Read PromptedInput::ReadLine(std::string& line) {
  output_.Print("%s", kPrompt);
  if (input_.ReadLine(line)) {
    return Read::Line;
  }
  // Only a command file's read error ends the shell as an error; a console that cannot be read
  // any more (a hung-up terminal, a broken pipe) ends it as the end of its input always has.
  return input_.Failed() && input_.IsFile() ? Read::Failed : Read::End;
}

}  // namespace Knobshell
