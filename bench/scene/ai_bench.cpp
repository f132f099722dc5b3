// The surfer's AI step and the referee on their own, without drawing: the riding state on a
// wave of age 0 (the heaviest state: manoeuvre, steering, wave queries, rider matrices), the
// waiting paddle state with its separation, and the referee's update over ten wave slots.
//
//   ai_bench [--calls N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BasicAI.h"
#include "C4Collection.h"
#include "C7Surfer.h"
#include "C8Judge.h"
#include "C8MenuData.h"
#include "PaddleAI.h"
#include "SceneGlobals.h"
#include "TakeOffAI.h"
#include "Z9WaveFace.h"
#include "Z9WaveForm.h"

namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds a call, the median of rounds of `calls` calls each.
template <typename Step>
double TimeCalls(int calls, Step step) {
    std::vector<double> rounds;
    for (int round = 0; round < 9; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i) step();
        rounds.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls);
    }
    std::sort(rounds.begin(), rounds.end());
    return rounds[rounds.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int calls = 20000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--calls") == 0 && i + 1 < argc) {
            calls = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: ai_bench [--calls N]\n");
            return 2;
        }
    }
    CreateSettingsTree();
    Z9WaveForm wave;
    wave.StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
    wave.rideSide = 1;
    C7Surfer surfer(0);
    Surfers[0] = &surfer;
    SurferTotal = 1;

    // Riding: the wave held at age 0 so the ride never ends.
    TakeOffAI takeOff;
    takeOff.wave = &wave;
    takeOff.u = 5, takeOff.v = -0.6f, takeOff.heading = -0.8f, takeOff.speed = 2;
    BasicAI* rider = new BasicAI;
    rider->Init(&takeOff);
    surfer.aiState = rider;
    float now = 0;
    const double riding = TimeCalls(calls, [&] {
        wave.age = 0;
        const float prev = now;
        now += 1.0f / 60;
        if (SurferAI* next = rider->Update(now, prev, &surfer)) delete next;
    });

    // Waiting at the line-up, kept apart from one other surfer.
    PaddleAI* paddle = new PaddleAI;
    paddle->phase = PaddleAI::kWaiting;
    surfer.clipSequencer = new ClipSequencer;
    delete surfer.aiState;
    surfer.aiState = paddle;
    C7Surfer other(1);
    other.position = D3DXVECTOR3(1, 0, 0);
    C4Collection list(10, 10);
    list.Add(&surfer);
    list.Add(&other);
    surfer.judgeWaitingList = &list;
    const double waiting = TimeCalls(calls, [&] {
        const float prev = now;
        now += 1.0f / 60;
        paddle->Update(now, prev, &surfer);
        if (surfer.clipSequencer->CountClips() > 4) surfer.clipSequencer->DestroyClips();
    });
    surfer.judgeWaitingList = nullptr;

    // The referee over ten active waves too old to give, with the one surfer waiting.
    Z9WaveFace sea;
    Z9WaveForm waves[Z9WaveFace::kWaveCount];
    for (int i = 0; i < Z9WaveFace::kWaveCount; ++i) {
        waves[i].StartWave(D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 1));
        waves[i].age = 0;
        sea.waves[i] = &waves[i];
    }
    C8Judge judge;
    judge.sea = &sea;
    judge.InitDeviceObjects();
    const double referee = TimeCalls(calls, [&] {
        const float prev = now;
        now += 1.0f / 60;
        judge.Update(now, prev);
    });

    std::printf("riding state, one frame's Update:  %8.0f ns\n", riding);
    std::printf("waiting paddle state, one Update:  %8.0f ns\n", waiting);
    std::printf("referee, one Update (10 waves):    %8.0f ns\n", referee);

    judge.FinalCleanup();
    for (Z9WaveForm*& w : sea.waves) w = nullptr;
    surfer.FinalCleanup();
    Surfers[0] = nullptr;
    SurferTotal = 0;
    FreeSettingsTree();
    return 0;
}
