/*
 * Gives the Linux loader layout: '/' separators, ".so" extension, source-tree folder.
 */
#include "libvlm/src/vlm_runtime_layout.h"

namespace VLM::Loader {

const RuntimeLayout kRuntimeLayout{'/', "/", ".so", "/LibVLM/Lib/Linux/x64/Release/gcc/",
                                  "Support/velmor-runtime/"};

}  // namespace VLM::Loader
