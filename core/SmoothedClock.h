// The world's clock filter: a running clock advanced by elapsed time times rate, whose last ten
// values are smoothed into the current and previous time.
#pragma once

struct SmoothedClock {
    // Returns the new `now`; at a steady frame time e it advances by 0.9 * e * rate per frame.
    float Advance(float elapsed);
    float GetNow() const { return now; }
    float GetPrev() const { return prev; }

    float history[10] = {};
    float now = 0;
    float prev = 0;
    float rate = 1.0f;
};
