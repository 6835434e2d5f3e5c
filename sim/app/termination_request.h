#pragma once

// SIGTERM is how Certifier asks the application to close (it stands in for the close message to
// the application's windows); SIGINT is the same request typed at a console. The handler only
// raises a flag; the frame loop sees it within one frame and ends the session itself.

namespace SampleApp {

// Installs the handlers. With `ignoreSigterm` SIGTERM is ignored instead (SIGINT still ends the
// program, for whoever runs it by hand). False when the system refused a handler.
bool WatchTerminationRequests(bool ignoreSigterm);

bool TerminationRequested();

}  // namespace SampleApp
