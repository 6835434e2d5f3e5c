/*
 * Gives the loader's location rules this system's runtime library naming and folders.
 */
#include "libvlm/src/vlm_runtime_layout.h"

namespace VLM::Loader {

// Folders gain a backslash, but either slash splits a path; the library is
// "LibVLMRT64_<major>.dll".
const RuntimeLayout kRuntimeLayout{'\\', "\\/", ".dll", "\\LibVLM\\Lib\\Windows\\x64\\Release\\VS2015\\",
                                  "Support\\velmor-runtime\\"};

}  // namespace VLM::Loader
