// The slow-motion shot.
#include "C8ThrashShot.h"

#include <algorithm>
#include <iterator>

#include "C3World.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "SceneCameraLink.h"

// Runs one slow-motion shot at a time: Start saves the scene clock's rate and the camera before
// changing them, and Stop puts both back. Update acts on the requests, then clears them, so a
// start asked for during a shot is dropped.
C8ThrashShot* CurrentThrashShot = nullptr;

float SlowRateFor(uint32_t thrashSpeed) {
    // An index of 7 is cut to 4, the last entry, and gives 0.03.
    return SlowRateTable[std::min<uint32_t>(thrashSpeed, std::size(SlowRateTable) - 1)];
}

namespace {
SmoothedClock* SceneClock() {
    return CurrentApp && CurrentApp->world ? &CurrentApp->world->sceneClock : nullptr;
}
}  // namespace

C8ThrashShot::C8ThrashShot() {
    SetName("C8ThrashShot");
    flags |= alwaysVisible;
}

void C8ThrashShot::Update(float now, float prev) {
    C3Object::Update(now, prev);
    // With a duration of 4 and a slowRate of 0.25, the shot ends after 1 second of scene time.
    if (running) {
        // The duration counts at the slowed rate: about ThrashDuration seconds of real time.
        if (stopRequest || startTime + float(GetSetting(SettingId::ThrashDuration)) * slowRate < now) Stop();
    } else if (!stopRequest && startRequest) {
        Start(now);
    }
    startRequest = 0;
    stopRequest = 0;
}

void C8ThrashShot::Start(float now) {
    running = 1;
    startTime = now;
    SmoothedClock* clock = SceneClock();
    savedRate = clock ? clock->rate : 1.0f;
    slowRate = SlowRateFor(GetSetting(SettingId::ThrashSpeed));
    if (clock) clock->rate = slowRate;
    savedCamera = SceneCameraType();
    if (GetSetting(SettingId::ThrashCamera) != 0) SetSceneCameraType(kOrbitCamera);
}

void C8ThrashShot::Stop() {
    if (SmoothedClock* clock = SceneClock()) clock->rate = savedRate;
    running = 0;
    SetSceneCameraType(savedCamera);
}
