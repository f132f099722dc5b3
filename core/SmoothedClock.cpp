// Smoothing of the scene and steady clocks.
#include "SmoothedClock.h"

float SmoothedClock::Advance(float elapsed) {
    for (int i = 9; i > 0; --i) history[i] = history[i - 1];
    history[0] = history[1] + elapsed * rate;
    // Nine of the ten values, scaled by a tenth: the clock reads about nine tenths of the time.
    float sum = 0;
    for (int i = 0; i < 9; ++i) sum += history[i];
    float mean = 0.1f * sum;
    float d = 0.1f * (history[0] - history[9]);
    now = mean + 5.5f * d;
    prev = mean + 4.5f * d;
    if (now < prev) now = prev + 0.001f;
    return now;
}
