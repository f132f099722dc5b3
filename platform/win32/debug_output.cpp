// OutputDebugStringA (stderr with BRINETIDE_DEBUG_OUTPUT set) and Sleep, each behind a replaceable hook for tests.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "win32_hooks.h"

namespace {
// Process state, written only by the hook setters.
std::function<void(const char*)>& DebugSink() {
    static std::function<void(const char*)> sink;
    return sink;
}
std::function<void(DWORD)>& SleepHook() {
    static std::function<void(DWORD)> hook;
    return hook;
}
}  // namespace

namespace btplat {
void SetDebugOutputSink(std::function<void(const char*)> sink) { DebugSink() = std::move(sink); }
void SetSleepHook(std::function<void(DWORD)> hook) { SleepHook() = std::move(hook); }
}  // namespace btplat

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    if (auto& sink = DebugSink()) {
        sink(text);
        return;
    }
    // On Windows this text reaches a debugger only; here a developer asks for it on stderr.
    const char* wanted = std::getenv("BRINETIDE_DEBUG_OUTPUT");
    if (!wanted || !*wanted || std::strcmp(wanted, "0") == 0) return;
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void Sleep(DWORD milliseconds) {
    if (auto& hook = SleepHook()) {
        hook(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
