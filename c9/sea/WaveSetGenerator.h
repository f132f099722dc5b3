// Starts the sea's waves in sets: WaveSetCount waves a little more than ten seconds apart, then a
// pause of WaveSetInterval seconds. Owned by the sea surface from its InitDeviceObjects to its
// DeleteDeviceObjects.
#pragma once

#include <cstdint>

class Z9WaveFace;

class WaveSetGenerator {
   public:
    virtual ~WaveSetGenerator() = default;
    virtual void Update(float now, float prev, Z9WaveFace* sea);
    // Starts the next wave of the set when its time has come and a slot is free; 1 when the set
    // is complete.
    int StartNextWave(float now, Z9WaveFace* sea);

    float lastBirth = -100.0f;
    float setEnd = -100.0f;
    int32_t inSet = 0;
    int32_t birthsInSet = 0;
};
