// The shell's one process-wide clock: application time, elapsed time per frame, and a stop
// with single steps of a tenth of a second.
#pragma once

enum class TimerCommand : int {
    Reset = 0,
    Start = 1,
    Stop = 2,
    Advance = 3,          // moves a stopped timer on by 0.1 s
    AbsoluteTime = 4,
    ApplicationTime = 5,  // since the last reset, without the stopped intervals
    ElapsedTime = 6,      // since the previous elapsed query
};

// Seconds for the three time queries, 0 for the other commands, -1 for an unknown command. A
// stopped timer reads its stop time, except for Start and AbsoluteTime.
float ShellTimer(TimerCommand command);
