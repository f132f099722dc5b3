// The shell's timer on the performance counter (timeGetTime where there is none).
#include "ShellTimer.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

namespace {

// Process-wide, written only by ShellTimer. Times are ticks of `frequency` per second.
struct TimerState {
    bool initialized = false;
    bool usesCounter = false;
    // Ticks of timeGetTime are milliseconds, so 1000 is right unless the performance counter
    // replaces it.
    int64_t frequency = 1000;
    int64_t base = 0;
    int64_t last = 0;
    int64_t stop = 0;
    bool stopped = true;
};
TimerState timer;

int64_t Now() {
    if (timer.usesCounter) {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        return counter.QuadPart;
    }
    return timeGetTime();
}

float Seconds(int64_t ticks) { return static_cast<float>(static_cast<double>(ticks) / static_cast<double>(timer.frequency)); }

}  // namespace

float ShellTimer(TimerCommand command) {
    if (!timer.initialized) {
        LARGE_INTEGER frequency;
        // Chosen once, on the first command of whatever kind, and before Now, which depends on the
        // choice.
        timer.usesCounter = QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0;
        if (timer.usesCounter) timer.frequency = frequency.QuadPart;
        timer.initialized = true;
    }
    const int64_t clock = Now();
    // While stopped, the queries see the frozen stop time, so application time holds still.
    const int64_t time = timer.stopped && command != TimerCommand::Start && command != TimerCommand::AbsoluteTime
                             ? timer.stop
                             : clock;
    switch (command) {
        case TimerCommand::Reset:
            timer.base = timer.last = time;
            timer.stop = 0;
            timer.stopped = false;
            return 0;
        case TimerCommand::Start:
            // Moves the base on by the length of the pause. With base 100, stop 500 and a start at
            // 900, base becomes 500, and application time resumes at 400 ticks, where it stopped.
            if (timer.stopped) timer.base += clock - timer.stop;
            // Keeps the pause out of the next elapsed time.
            timer.last = clock;
            timer.stop = 0;
            timer.stopped = false;
            return 0;
        case TimerCommand::Stop:
            // A second Stop must not move the stop time, or it would undo steps made by Advance.
            if (!timer.stopped) {
                timer.stop = timer.last = clock;
                timer.stopped = true;
            }
            return 0;
        // Since last stays put, the next elapsed query on a stopped timer returns the step.
        case TimerCommand::Advance: timer.stop += timer.frequency / 10; return 0;
        case TimerCommand::AbsoluteTime: return Seconds(clock);
        case TimerCommand::ApplicationTime: return Seconds(time - timer.base);
        case TimerCommand::ElapsedTime: {
            const int64_t previous = timer.last;
            timer.last = time;
            return Seconds(time - previous);
        }
        default: return -1.0f;
    }
}
