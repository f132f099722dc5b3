// The C runtime of the system's origin where glibc differs: its 15-bit rand, and a few
// functions glibc lacks. Included through windows.h.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <stdlib.h>

// One generator shared by every caller: x = x * 214013 + 2531011, result (x >> 16) & 0x7FFF,
// seed 1 until srand is called.
extern "C" int BtCrtRand(void);
extern "C" void BtCrtSrand(unsigned int seed);
// Standard headers included after this one name std::rand; let them see the same generator.
namespace std {
using ::BtCrtRand;
using ::BtCrtSrand;
}  // namespace std

#undef RAND_MAX
#define RAND_MAX 0x7FFF
#define rand BtCrtRand
#define srand BtCrtSrand

// Lower-cases ASCII letters in place; returns its argument.
char* _strlwr(char* text);
// Formats into buf; always terminates and cuts to fit. Returns the length written, or -1 when cut.
int _vsnprintf(char* buf, size_t size, const char* format, va_list args);
int _snprintf(char* buf, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Local date "MM/DD/YY" and time "HH:MM:SS" into a buffer of at least 9 bytes.
char* _strdate(char* buf);
char* _strtime(char* buf);
