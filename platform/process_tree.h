#pragma once

// What an application under test starts and leaves behind. Once this program adopts orphans, every
// descendant whose parent ends becomes this program's child instead of being handed to the
// system, so nothing the application started can slip out of reach; ending the application's tree
// is then ending every child this program still has. On Linux this is a child subreaper; on
// Windows a job object that every child this program starts is put into.

#include <cstddef>

namespace Platform {

// Makes this program the adopter of its descendants' orphans. False (errno set) when the system
// refuses. Only a program whose children are all launched applications calls it (Certifier's
// entry), never a library or a test that has children of its own.
bool AdoptOrphans();

// Ends at once and reaps every child this program has, and every child they leave behind, until
// none is left or `limitMs` has passed. Does nothing unless AdoptOrphans succeeded. The number of
// processes ended.
size_t EndAllChildren(int limitMs);

}  // namespace Platform
