// The frame-rate statistics and the menu hint.
#include "C8TimeKeeper.h"

#include <cstdio>

#include "C7TexturePanel.h"
#include "C8MenuData.h"
#include "SceneGlobals.h"


char FrameRateLine[128];

namespace {
constexpr float kQuietStart = 3.0f;    // the first seconds show nothing
constexpr float kWindow = 60.0f;       // statistics restart after this long
constexpr float kHintPeriod = 15.0f;
constexpr float kHighestCounted = 400.0f;  // faster single frames raise no maximum
}  // namespace

C8TimeKeeper::C8TimeKeeper() {
    SetName("C8TimeKeeper");
    flags |= alwaysVisible | useSteadyClock;
}

void C8TimeKeeper::Update(float now, float prev) {
    if (windowStart < 0) windowStart = now;
    if (now < kQuietStart) return;

    frameCount += 1;
    const float elapsed = now - windowStart;
    const float average = frameCount / elapsed;
    const float rate = 1.0f / (now - prev);
    if (rate < kHighestCounted && rate > maxRate) maxRate = rate;
    if (rate < minRate) minRate = rate;
    std::snprintf(FrameRateLine, sizeof FrameRateLine, "%.1fFPS (%.1f-%.1f-%.1f)%.0fSec", rate, minRate, average,
                  maxRate, elapsed);
    if (elapsed > kWindow) {
        // The line just made still shows the old window.
        windowStart += kWindow;
        frameCount = 0;
        minRate = 10000.0f;
        maxRate = -1.0f;
    }
    const bool shown = GetSetting(SettingId::DispInfo) != 0;
    if (shown && TextLines[29]) TextLines[29]->SetText(1.0f, "%s", FrameRateLine);
    if (lastHint + kHintPeriod < now) {
        if (shown && TextLines[30]) TextLines[30]->SetText(-0.7f, "'M' Key to Setup MENU...");
        lastHint = now;
    }
    C3Object::Update(now, prev);
}
