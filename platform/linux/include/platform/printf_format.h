#pragma once

// Marks a function that takes a printf format and its arguments, so the compiler checks calls
// against the C library's printf: glibc's here.
#define VLM_PRINTF_FORMAT(formatIndex, firstArgument) __attribute__((format(printf, formatIndex, firstArgument)))
