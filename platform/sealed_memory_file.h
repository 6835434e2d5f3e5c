#pragma once

#include <string_view>

#include "platform/unique_fd.h"

namespace Platform {

// A memory-backed file (memfd) holding a copy of `bytes`, sealed so that nobody (this process
// included) can write, grow or shrink it any more, nor lift the seals: whatever maps it later maps
// exactly these bytes. `name` only shows in /proc listings. An invalid descriptor on failure, with
// errno set.
UniqueFd SealedCopy(std::string_view bytes, const char* name);

}  // namespace Platform
