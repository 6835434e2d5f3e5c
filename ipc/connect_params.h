#pragma once

#include <string>
#include <vector>

namespace IPC {

// How Client::Connect reaches a server.
struct ConnectParams {
  // Appended to "VelmorIPC" to form the endpoint address ("HUB_IPC", "VodariZede48213").
  std::string endpointName;
  // Skip the same-user check. On Windows this also granted other users SYNCHRONIZE on our
  // process; a Linux peer watches us through a pidfd, which needs no grant, so nothing else happens.
  bool crossUser = false;
  // Only tested for emptiness: a non-empty list skips the same-user check.
  std::vector<std::string> extra;
  // Offer our own rings when the server's process can be watched (the normal case). Off makes the
  // server create them; tests use it to exercise that path.
  bool offerRings = true;
};

}  // namespace IPC
