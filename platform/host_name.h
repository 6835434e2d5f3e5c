#pragma once

#include <string>

namespace Platform {

// This machine's name, for a report; "localhost" when it has none.
std::string HostName();

}  // namespace Platform
