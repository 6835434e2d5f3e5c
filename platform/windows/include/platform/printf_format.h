#pragma once

// Marks a function that takes a printf format and its arguments, so the compiler checks calls
// against the C library's printf: mingw-w64's C99 one (the build's __USE_MINGW_ANSI_STDIO), which
// takes %zu and %lld as glibc does, not the system's older one that "printf" names here.
#define VLM_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(gnu_printf, formatIndex, firstArgument)))
