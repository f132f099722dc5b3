// The surfer's shadow map and captures in the saver's frame: whole frames from a camera placed
// near him above the water with the three passes on against frames with them off (Reflect and
// Refract off, the shadow map detached), in interleaved rounds; and the full-screen pass of this
// device for reading the difference in passes.
//
//   capture_bench [--size WxH] [--frames N] [--only reflect|refract|shadow]
//
// --only reflect keeps the shadow map too: the reflection overlay draws the shadow. The passes on
// are timed twice: cut to the rectangles the surfer can cover in each face, and on whole faces
// (the plain path the cut is checked against).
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
#include "C7ShadowMap.h"
#include "C7Surfer.h"
#include "C8SurferCam.h"
#include "C8MenuData.h"
#include "CParameter.h"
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
    D3DXVECTOR3 target{0, 0.3f, 0.5f};
};

void SetSetting(const char* registryName, uint32_t value) {
    MenuNode* root = CreateSettingsTree();
    for (uint32_t i = 0; i < root->count; ++i) {
        MenuItem* item = root->items[i];
        if (item->row->registryName && std::strcmp(item->row->registryName, registryName) == 0) item->value = value;
        for (uint32_t j = 0; item->subNode && j < item->subNode->count; ++j) {
            MenuItem* sub = item->subNode->items[j];
            if (sub->row->registryName && std::strcmp(sub->row->registryName, registryName) == 0) sub->value = value;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "8", 0);
    scenerun::Options options;
    int frames = 300;
    const char* only = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%ux%u", &options.width, &options.height) != 2) return 2;
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(2, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: capture_bench [--size WxH] [--frames N] [--only reflect|refract|shadow]\n");
            return 2;
        }
    }
    scenerun::SceneRun run;
    std::string error;
    if (!run.Start(options, error) || !run.AdvanceTo(2.0)) {
        std::fprintf(stderr, "capture_bench: %s\n", error.c_str());
        return 1;
    }
    C7Surfer* surfer = Surfers[0];
    C7ShadowMap* shadow = surfer ? surfer->shadowMap : nullptr;
    if (!surfer || !shadow) {
        std::fprintf(stderr, "capture_bench: no surfer with a shadow map\n");
        return 1;
    }
    C3Camera* sceneCamera = CurrentCamera;
    PlacedCamera camera;
    camera.InitDeviceObjects();
    camera.RestoreDeviceObjects();
    camera.position = D3DXVECTOR3(1.6f, 1.3f, -2.4f);
    camera.Update(0, 0);
    CurrentCamera = &camera;
    std::vector<C8SurferCam*> captures;
    for (int32_t i = 0; i < CurrentApp->world->children.count; ++i)
        if (auto* cam = dynamic_cast<C8SurferCam*>(CurrentApp->world->children.items[i]))
            if (cam->capturedObject == surfer) captures.push_back(cam);
    constexpr int kRounds = 10;
    // Modes: 0 the passes off, 1 on as cut, 2 on over whole faces.
    std::vector<double> wall[3];
    double cpu[3] = {};
    const int perRound = std::max(1, frames / kRounds);
    for (int round = 0; round < kRounds; ++round)
        for (int mode = 0; mode < 3; ++mode) {
            const bool on = mode != 0;
            for (C8SurferCam* cam : captures) cam->boundedPasses = mode != 2;
            // --only reflect|refract|shadow times that pass alone.
            const bool reflect = on && (!only || std::strcmp(only, "reflect") == 0);
            const bool refract = on && (!only || std::strcmp(only, "refract") == 0);
            const bool shadowed = on && (!only || std::strcmp(only, "shadow") == 0 || std::strcmp(only, "reflect") == 0);
            SetSetting("Reflect", uint32_t(reflect));
            SetSetting("Refract", uint32_t(refract));
            shadow->SetShadowedObject(shadowed ? surfer : nullptr);
            surfer->shadowMap = shadowed ? shadow : nullptr;
            if (!run.Frame() || !run.Frame()) return 1;  // the change settles (one frame of lag)
            const double c0 = ProcessCpuMs();
            for (int f = 0; f < perRound; ++f) {
                const auto t0 = Clock::now();
                if (!run.Frame()) return 1;
                wall[mode].push_back(Ms(Clock::now() - t0));
            }
            cpu[mode] += ProcessCpuMs() - c0;
        }
    CurrentCamera = sceneCamera;
    const double n = double(perRound * kRounds);
    std::printf("captures %ux%u, %d frames each\n", options.width, options.height, perRound * kRounds);
    std::printf("  frame without the passes: median %.3f ms, CPU %.3f ms\n", Median(wall[0]), cpu[0] / n);
    std::printf("  frame with them:          median %.3f ms, CPU %.3f ms\n", Median(wall[1]), cpu[1] / n);
    std::printf("  their share:              %.3f ms, CPU %.3f ms\n", Median(wall[1]) - Median(wall[0]),
                (cpu[1] - cpu[0]) / n);
    std::printf("  with them on whole faces: median %.3f ms, CPU %.3f ms\n", Median(wall[2]), cpu[2] / n);
    std::printf("  their share so:           %.3f ms, CPU %.3f ms\n", Median(wall[2]) - Median(wall[0]),
                (cpu[2] - cpu[0]) / n);
    run.Stop();
    return 0;
}
