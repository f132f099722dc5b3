// The wave-set timing: a set runs until its last birth, the next starts an interval later.
#include "WaveSetGenerator.h"

#include <windows.h>

#include "C8MenuData.h"
#include "Log.h"
#include "Z9WaveFace.h"
#include "Z9WaveForm.h"

void WaveSetGenerator::Update(float now, float, Z9WaveFace* sea) {
    if (inSet) {
        if (StartNextWave(now, sea) == 1) {
            inSet = 0;
            setEnd = now;
        }
    } else if (setEnd + static_cast<float>(GetSetting(SettingId::WaveSetInterval)) < now) {
        // The frame that opens a set tries no birth yet.
        inSet = 1;
    }
}

int WaveSetGenerator::StartNextWave(float now, Z9WaveFace* sea) {
    const float r = static_cast<float>(rand()) / 32767.0f;
    if (lastBirth + 10.0f * (1.0f + r) >= now) return 0;
    int slot = -1;
    for (int i = 0; i < Z9WaveFace::kWaveCount; ++i)
        if (sea->waves[i] && !sea->waves[i]->active) {
            slot = i;
            break;
        }
    if (slot < 0) return 0;
    LogLine("Born Wave #%d\n", slot);
    Z9WaveForm* wave = sea->waves[slot];
    wave->StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
    wave->rideSide = static_cast<float>(rand()) / 32767.0f > 0.5f ? 1 : 0;
    lastBirth = now;
    birthsInSet += 1;
    if (birthsInSet < static_cast<int32_t>(GetSetting(SettingId::WaveSetCount))) return 0;
    birthsInSet = 0;
    return 1;
}
