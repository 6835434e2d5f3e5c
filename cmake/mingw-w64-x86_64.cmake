# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread model, so std::thread and
# std::mutex work):
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# libgcc, libstdc++ and winpthread are linked statically: every .exe and .dll runs on its own, with
# nothing beside it but the system's DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vlm_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_vlm_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_vlm_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_vlm_mingw}-windres)

# Libraries and headers come from the Windows sysroot only; programs (the build's tools) from the
# host.
set(CMAKE_FIND_ROOT_PATH /usr/${_vlm_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The C library's printf family as C99 and the Linux build have it (%zu, %lld, two-digit exponents
# in %g), rather than the system's older one: the programs' texts are the same bytes on both.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
