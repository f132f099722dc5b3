// The sky sprites' cut fill in the saver's frame: whole frames of the scene with the clouds', the
// sun's and the flare's quads cut to their images (and the flare's sprites of alpha 0 left out) against the
// whole quads, in interleaved rounds of one process, so both halves see the same load.
//
//   sprite_bench [--size WxH] [--frames N] [--camera TYPE] [--eye X,Y,Z --look X,Y,Z]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "C3Camera.h"
#include "C3Flare.h"
#include "C3World.h"
#include "C8Cloud.h"
#include "C8Sun.h"
#include "CParameter.h"
#include "bench_clock.h"
#include "camera_pose.h"
#include "scene_run.h"

namespace {

using benchclock::Clock;
using benchpose::ParseVector;
using benchpose::PlaceCamera;
using benchclock::Median;
using benchclock::Ms;
using benchclock::ProcessCpuMs;

void SetCut(bool on) { C8Cloud::cutFill = C3Flare::cutFill = C8Sun::cutFill = on; }

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "8", 0);
    scenerun::Options options;
    int frames = 300;
    bool placed = false;
    D3DXVECTOR3 eye{0, 0, 0}, look{0, 0, 0};
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--size") == 0 && hasValue) {
            if (std::sscanf(argv[++i], "%ux%u", &options.width, &options.height) != 2) return 2;
        } else if (std::strcmp(argv[i], "--frames") == 0 && hasValue) {
            frames = std::max(10, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--camera") == 0 && hasValue) {
            options.camera = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--eye") == 0 && hasValue) {
            if (!ParseVector(argv[++i], eye)) return 2;
            placed = true;
        } else if (std::strcmp(argv[i], "--look") == 0 && hasValue) {
            if (!ParseVector(argv[++i], look)) return 2;
            placed = true;
        } else {
            std::fprintf(stderr,
                         "usage: sprite_bench [--size WxH] [--frames N] [--camera TYPE] [--eye X,Y,Z --look X,Y,Z]\n");
            return 2;
        }
    }
    scenerun::SceneRun run;
    std::string error;
    if (!run.Start(options, error)) {
        std::fprintf(stderr, "sprite_bench: %s\n", error.c_str());
        return 1;
    }
    if (placed && !PlaceCamera(run.App()->world, eye, look)) {
        std::fprintf(stderr, "sprite_bench: the scene has no camera to place\n");
        return 1;
    }
    if (!run.AdvanceTo(5.0)) return 1;

    constexpr int kRounds = 10;
    constexpr const char* kNames[2] = {"whole quads", "cut"};
    std::vector<double> wall[2];
    double cpu[2] = {};
    const int perRound = std::max(1, frames / kRounds);
    for (int round = 0; round < kRounds; ++round)
        for (int mode = 0; mode < 2; ++mode) {
            SetCut(mode == 1);
            if (!run.Frame()) return 1;  // the change settles (the clouds rewrite their quads)
            const double c0 = ProcessCpuMs();
            for (int f = 0; f < perRound; ++f) {
                const auto t0 = Clock::now();
                if (!run.Frame()) return 1;
                wall[mode].push_back(Ms(Clock::now() - t0));
            }
            cpu[mode] += ProcessCpuMs() - c0;
        }
    SetCut(true);
    const double n = double(perRound * kRounds);
    std::printf("sprites %ux%u, camera %s, %d frames each\n", options.width, options.height,
                placed ? "placed" : (options.camera >= 0 ? std::to_string(options.camera).c_str() : "default"),
                perRound * kRounds);
    for (int mode = 0; mode < 2; ++mode)
        std::printf("  %-12s median %.3f ms, CPU %.3f ms\n", kNames[mode], Median(wall[mode]), cpu[mode] / n);
    std::printf("  saved        median %.3f ms, CPU %.3f ms\n", Median(wall[0]) - Median(wall[1]),
                (cpu[0] - cpu[1]) / n);
    run.Stop();
    return 0;
}
