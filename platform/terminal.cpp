/*
 * Asks isatty about standard input and output; any error counts as no terminal.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace Platform {

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace Platform
