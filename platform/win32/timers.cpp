// The performance counter, timeGetTime and GetTickCount, all on CLOCK_MONOTONIC.
#include <windows.h>

#include <ctime>

#include "win32_hooks.h"

namespace {
// Built on first use, so a hook can be set even during static initialisation; empty means the
// clock is read.
std::function<int64_t()>& CounterHook() {
    static std::function<int64_t()> hook;
    return hook;
}

int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
}  // namespace

void btplat::SetPerformanceCounterHook(std::function<int64_t()> hook) { CounterHook() = std::move(hook); }

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    // One tick is one nanosecond, the unit MonotonicNanoseconds returns, so the two must change
    // together.
    frequency->QuadPart = 1000000000;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return FALSE;
    counter->QuadPart = CounterHook() ? CounterHook()() : MonotonicNanoseconds();
    return TRUE;
}

DWORD timeGetTime(void) {
    // Keeps the low 32 bits, wrapping to 0 after 4294967295 ms (about 49.7 days); the counter hook
    // has no effect here.
    return static_cast<DWORD>(static_cast<uint64_t>(MonotonicNanoseconds() / 1000000));
}

DWORD GetTickCount(void) { return timeGetTime(); }
