# The Windows cross-build (cmake/mingw-w64-x86_64.cmake): what it builds, its dependencies and how
# its suites run.
#
# Folders ported so far; the others are left out of a Windows build until their Windows side exists.
set(VLM_WINDOWS_DIRS
  platform
  platform/net
)

# Debian ships no Windows build of JsonCpp, tinyxml2, libedit, OpenSSL or Google Benchmark; nothing
# ported so far needs them.
