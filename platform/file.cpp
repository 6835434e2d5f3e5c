#include "platform/file.h"

#include <fcntl.h>

namespace Platform {

UniqueFd OpenForReading(const std::string& path) { return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); }

}  // namespace Platform
