#pragma once

// How this system names and places the runtime library: the one part of the loader's location rules
// that differs between systems. Each system has a source of its own (linux/, windows/), chosen by the
// build.

namespace VLM::Loader {

struct RuntimeLayout {
  // Appended to a candidate folder that does not already end in it.
  char separator;
  // Every character that separates a path's parts.
  const char* separators;
  // The library file's extension, dot included, after "LibVLMRT64_<major>".
  const char* libraryExtension;
  // The folder beside a developer's source tree, relative to the source root, each part preceded by
  // the separator and the whole ending in it.
  const char* sourceTreeFolder;
  // An installed runtime's library folder, relative to the installation's base folder (the
  // registry's "Base" value), each part followed by the separator.
  const char* installedFolder;
};

extern const RuntimeLayout kRuntimeLayout;

}  // namespace VLM::Loader
