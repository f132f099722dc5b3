// The timing pieces every scene benchmark shares: wall time of a step, the CPU time of all the
// process's threads (llvmpipe's rasteriser threads included), and the median of a run.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace benchclock {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace benchclock
