// The rainbow's share of the saver's frame: whole frames of the scene from a camera placed with
// the sun behind it, 9 units from the rainbow, with the rainbow held at its show's peak, idle
// (drawn with alpha 0, as every frame outside a show) and left out, in interleaved rounds.
//
//   rainbow_bench [--size WxH] [--frames N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "C3Camera.h"
#include "C3World.h"
#include "CParameter.h"
#include "Z9Rainbow.h"
#include "bench_clock.h"
#include "scene_run.h"

namespace {

using benchclock::Clock;
using benchclock::Median;
using benchclock::Ms;
using benchclock::ProcessCpuMs;

class PlacedCamera : public C3Camera {
   public:
    D3DXVECTOR3* GetTarget(D3DXVECTOR3* out) override {
        *out = target;
        return out;
    }
    D3DXVECTOR3 target{0, 0, 0};
};

enum Mode { kLeftOut, kIdle, kShown, kModes };
constexpr const char* kModeNames[kModes] = {"left out", "idle (alpha 0)", "at its peak"};

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "8", 0);
    scenerun::Options options;
    int frames = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%ux%u", &options.width, &options.height) != 2) return 2;
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(3, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: rainbow_bench [--size WxH] [--frames N]\n");
            return 2;
        }
    }
    scenerun::SceneRun run;
    std::string error;
    if (!run.Start(options, error) || !run.AdvanceTo(5.0)) {
        std::fprintf(stderr, "rainbow_bench: %s\n", error.c_str());
        return 1;
    }
    Z9Rainbow* rainbow = CurrentRainbow;
    if (!rainbow) {
        std::fprintf(stderr, "rainbow_bench: no rainbow\n");
        return 1;
    }

    // Above the line-up, seen level from the sun's side (the surfer still paddles: no trigger).
    const D3DXVECTOR3 at(0, 3, 0);
    const D3DXVECTOR4& l = run.App()->world->sunDirection;
    D3DXVECTOR3 toSun(-l.x, 0, -l.z);
    D3DXVec3Normalize(&toSun, &toSun);
    C3Camera* sceneCamera = CurrentCamera;
    PlacedCamera camera;
    camera.InitDeviceObjects();
    camera.RestoreDeviceObjects();
    camera.position = at + 9.0f * toSun + D3DXVECTOR3(0, 0.5f, 0);
    camera.target = at;
    camera.Update(0, 0);
    const uint32_t keptFlags = rainbow->flags;
    const auto Set = [&](int mode) {
        rainbow->position = at;
        rainbow->start = mode == kShown ? run.SceneTime() - 1.0f : -10.0f;
        rainbow->flags =
            mode == kLeftOut ? ((keptFlags & ~C3Object::alwaysVisible) | C3Object::hidden) : keptFlags;
    };

    constexpr int kRounds = 10;
    std::vector<double> wall[kModes];
    double cpu[kModes] = {};
    float peak = 0;
    const int perRound = std::max(1, frames / kRounds);
    for (int round = 0; round < kRounds; ++round)
        for (int mode = 0; mode < kModes; ++mode) {
            CurrentCamera = &camera;
            Set(mode);
            if (!run.Frame()) return 1;  // the first frame of a round settles the change
            const double c0 = ProcessCpuMs();
            for (int f = 0; f < perRound; ++f) {
                Set(mode);
                CurrentCamera = &camera;
                const auto t0 = Clock::now();
                if (!run.Frame()) return 1;
                wall[mode].push_back(Ms(Clock::now() - t0));
                if (mode == kShown) peak = std::max(peak, rainbow->alpha);
            }
            cpu[mode] += ProcessCpuMs() - c0;
        }
    CurrentCamera = sceneCamera;
    rainbow->flags = keptFlags;
    const double n = double(perRound * kRounds);
    std::printf("rainbow %ux%u, %d frames each, alpha at the peak %.2f\n", options.width, options.height,
                perRound * kRounds, peak);
    for (int mode = 0; mode < kModes; ++mode)
        std::printf("  frame, rainbow %-15s median %.3f ms, CPU %.3f ms\n", kModeNames[mode],
                    Median(wall[mode]), cpu[mode] / n);
    for (int mode : {kIdle, kShown})
        std::printf("  its share %-15s %.3f ms, CPU %.3f ms\n", kModeNames[mode],
                    Median(wall[mode]) - Median(wall[kLeftOut]), (cpu[mode] - cpu[kLeftOut]) / n);
    run.Stop();
    return 0;
}
