// The frame-rate line: measures the frame rate on the steady clock and writes the statistics
// line and, every 15 seconds, the menu hint, while the display information is on.
#pragma once

#include "C3Object.h"

class C8TimeKeeper : public C3Object {
public:
    C8TimeKeeper();
    void Update(float now, float prev) override;

    float windowStart = -1.0f;  // start of the 60-second measuring window
    float frameCount = 0;
    float minRate = 10000.0f;  // lowest single-frame rate in the window
    float maxRate = -1.0f;     // highest single-frame rate below 400 in the window
    float lastHint = -1.0f;
};

// The last statistics line, "rateFPS (min-average-max)elapsedSec".
extern char FrameRateLine[128];
