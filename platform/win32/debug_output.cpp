// OutputDebugStringA (stderr with BRINETIDE_DEBUG_OUTPUT set) and Sleep, each behind a replaceable hook for tests.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "win32_hooks.h"
#include "win32_state.h"

namespace {
// Process state, written only by the hook setters.
// Never destroyed: output may come from exit handlers that run after static destructors.
std::function<void(const char*)>& DebugSink() {
    static auto* sink = new std::function<void(const char*)>;
    return *sink;
}
std::function<void(DWORD)>& SleepHook() {
    static auto* hook = new std::function<void(DWORD)>;
    return *hook;
}
}  // namespace

namespace btplat {
void SetDebugOutputSink(std::function<void(const char*)> sink) { DebugSink() = std::move(sink); }
void SetSleepHook(std::function<void(DWORD)> hook) { SleepHook() = std::move(hook); }
}  // namespace btplat

namespace {
// On Windows debugger output reaches a debugger only; here a developer asks for it on stderr.
bool DebugOutputOnStderr() {
    const char* wanted = std::getenv("BRINETIDE_DEBUG_OUTPUT");
    return wanted && *wanted && std::strcmp(wanted, "0") != 0;
}
void ToStderr(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}
}  // namespace

void btplat::ReportProblem(const char* text) {
    if (DebugSink() || !DebugOutputOnStderr()) ToStderr(text);
    OutputDebugStringA(text);
}

void OutputDebugStringA(LPCSTR text) {
    if (!text) return;
    if (auto& sink = DebugSink()) {
        sink(text);
        return;
    }
    if (DebugOutputOnStderr()) ToStderr(text);
}

void Sleep(DWORD milliseconds) {
    if (auto& hook = SleepHook()) {
        hook(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
