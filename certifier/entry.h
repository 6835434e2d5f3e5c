#pragma once

namespace TrcValidator {

class Validator;

// Certifier's program entry: reads the command line, sets the output switches and the record's
// settings, runs the catalogue and returns the process exit status (0 the run completed, whatever
// the verdicts, or 2 then with --exit_nonzero_on_failure when a selected test failed; 1 the runtime
// could not be brought up or torn down, or the log or report file cannot be opened). TCLAP ends the
// process itself for --help, --version (status 0) and command-line errors (status 1).
int RunCertifier(Validator& validator, int argc, char** argv);

}  // namespace TrcValidator
