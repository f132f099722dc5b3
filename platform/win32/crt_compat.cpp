// The C runtime functions of the system's origin: 15-bit rand, _strlwr, cut-to-fit formatting,
// _strdate/_strtime.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <ctime>

namespace {
// One state for every caller in the process, as the original runtime has.
uint32_t randState = 1;
}  // namespace

extern "C" int BtCrtRand(void) {
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 0x7FFFu);
}

extern "C" void BtCrtSrand(unsigned int seed) { randState = seed; }

char* _strlwr(char* text) {
    for (char* p = text; p && *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 'A' && c <= 'Z') *p = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

int _vsnprintf(char* buf, size_t size, const char* format, va_list args) {
    if (!buf || size == 0) return -1;
    int n = std::vsnprintf(buf, size, format, args);
    if (n < 0) {
        buf[0] = '\0';
        return -1;
    }
    if (static_cast<size_t>(n) >= size) return -1;
    return n;
}

int _snprintf(char* buf, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = _vsnprintf(buf, size, format, args);
    va_end(args);
    return n;
}

namespace {
char* FormatNow(char* buf, const char* format) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(buf, 9, format, &local);
    return buf;
}
}  // namespace

char* _strdate(char* buf) { return FormatNow(buf, "%m/%d/%y"); }
char* _strtime(char* buf) { return FormatNow(buf, "%H:%M:%S"); }
