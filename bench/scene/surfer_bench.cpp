// The surfer's share of the saver's frame: the animation step alone (70 track samples and the
// frame matrices, on the CPU), and whole frames of the scene with him shown against frames with
// him hidden, from a camera placed 4 m in front of him, in interleaved rounds.
//
//   surfer_bench [--size WxH] [--frames N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "C3Camera.h"
#include "C7Surfer.h"
#include "SceneGlobals.h"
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
    D3DXVECTOR3 target{0, 0.9f, 0};
};

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "8", 0);
    scenerun::Options options;
    int frames = 300;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%ux%u", &options.width, &options.height) != 2) return 2;
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(2, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: surfer_bench [--size WxH] [--frames N]\n");
            return 2;
        }
    }
    scenerun::SceneRun run;
    std::string error;
    if (!run.Start(options, error) || !run.AdvanceTo(2.0)) {
        std::fprintf(stderr, "surfer_bench: %s\n", error.c_str());
        return 1;
    }
    C7Surfer* surfer = Surfers[0];
    if (!surfer || !surfer->currentModel) {
        std::fprintf(stderr, "surfer_bench: no surfer\n");
        return 1;
    }

    // The animation step alone.
    std::vector<double> animate;
    for (int i = 0; i < frames; ++i) {
        const auto t0 = Clock::now();
        surfer->AdvanceAnimation(2.0f + float(i) / 60.0f);
        surfer->framemove();
        animate.push_back(Ms(Clock::now() - t0));
    }

    // Whole frames from the placed camera, the surfer shown and hidden in turn by rounds.
    C3Camera* sceneCamera = CurrentCamera;
    PlacedCamera camera;
    camera.InitDeviceObjects();
    camera.RestoreDeviceObjects();
    camera.position = D3DXVECTOR3(2.5f, 1.4f, -3.5f);
    camera.Update(0, 0);
    CurrentCamera = &camera;
    constexpr int kRounds = 10;
    std::vector<double> wall[2];
    double cpu[2] = {};
    const int perRound = std::max(1, frames / kRounds);
    for (int round = 0; round < kRounds; ++round)
        for (int shown = 0; shown < 2; ++shown) {
            surfer->flags = shown ? (surfer->flags & ~C3Object::hidden) : (surfer->flags | C3Object::hidden);
            if (!run.Frame()) return 1;  // the first frame of a round settles the change
            const double c0 = ProcessCpuMs();
            for (int f = 0; f < perRound; ++f) {
                const auto t0 = Clock::now();
                if (!run.Frame()) return 1;
                wall[shown].push_back(Ms(Clock::now() - t0));
            }
            cpu[shown] += ProcessCpuMs() - c0;
        }
    CurrentCamera = sceneCamera;
    const double n = double(perRound * kRounds);
    std::printf("surfer %ux%u, %d frames each\n", options.width, options.height, perRound * kRounds);
    std::printf("  animation step (70 tracks and the frame matrices): median %.3f ms\n", Median(animate));
    std::printf("  frame without him: median %.3f ms, CPU %.3f ms\n", Median(wall[0]), cpu[0] / n);
    std::printf("  frame with him:    median %.3f ms, CPU %.3f ms\n", Median(wall[1]), cpu[1] / n);
    std::printf("  his share:         %.3f ms, CPU %.3f ms\n", Median(wall[1]) - Median(wall[0]),
                (cpu[1] - cpu[0]) / n);
    run.Stop();
    return 0;
}
