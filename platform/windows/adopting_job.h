#pragma once

// The job object that stands for "this program adopts its descendants' orphans" on Windows: every
// process the program starts goes into it, and what they start stays in it, whoever's parent ends.
// Shared by process.cpp (which puts each new child in) and process_tree.cpp (which makes it and ends
// what is in it).

#include "platform/windows/win32.h"

namespace Platform::Win32 {

// The job, or null before AdoptOrphans succeeded.
HANDLE AdoptingJob();

}  // namespace Platform::Win32
