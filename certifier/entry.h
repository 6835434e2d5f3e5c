#pragma once

namespace TrcValidator {

class Validator;

// Certifier's program entry: reads the command line, sets the output switches and the record's
// settings, runs the catalogue and returns the process exit status (0 the run completed, whatever
// the verdicts; 1 the runtime could not be brought up or torn down). TCLAP ends the process itself
// for --help, --version (status 0) and command-line errors (status 1).
int RunCertifier(Validator& validator, int argc, char** argv);

}  // namespace TrcValidator
