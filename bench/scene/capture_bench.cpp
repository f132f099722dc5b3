// The surfer's shadow map and captures in the saver's frame: whole frames from a camera placed
// near him above the water with the three passes on against frames with them off (Reflect and
// Refract off, the shadow map detached), in interleaved rounds; and the full-screen pass of this
// device for reading the difference in passes.
//
//   capture_bench [--size WxH] [--frames N] [--only reflect|refract|shadow]
//   capture_bench --alone [--frames N] [--eye X,Y,Z]
//
// --alone times the two captures' own steps (patch, depth passes, cube faces) and the shadow map
// without the rest of the frame, each step waited for by reading a cube face back, cut against
// whole faces in interleaved rounds.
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

// The captures' and the shadow map's steps alone, each waited for; cut and whole faces in turn.
int Alone(scenerun::SceneRun& run, const std::vector<C8SurferCam*>& captures, C7ShadowMap* shadow, int frames) {
    IDirect3DDevice9* device = CurrentApp->device;
    if (captures.empty()) return 1;
    SetSetting("Reflect", 1);
    SetSetting("Refract", 1);
    if (!run.Frame() || !run.Frame()) return 1;
    if (C7Surfer* su = dynamic_cast<C7Surfer*>(captures[0]->capturedObject); su && su->currentModel)
        std::printf("surfer at %.2f %.2f %.2f, sphere radius %.3f scale %.3f, capture points %.2f %.2f %.2f\n",
                    su->position.x, su->position.y, su->position.z, su->currentModel->sphereRadius, su->scale,
                    captures[0]->position.x, captures[0]->position.y, captures[0]->position.z);
    for (C8SurferCam* cam : captures) {
        std::printf("%s faces, pixels he can cover:", cam->isRefraction ? "refraction" : "reflection");
        for (int face = 0; face < 6; ++face) {
            RECT r{};
            if (cam->FaceCanShow(face) && cam->FaceRect(face, 2, &r))
                std::printf(" %d: %ldx%ld", face, long(r.right - r.left), long(r.bottom - r.top));
        }
        std::printf("\n");
    }
    IDirect3DSurface9* readBack = nullptr;
    if (FAILED(device->CreateOffscreenPlainSurface(C8CubeCapture::kCubeSize, C8CubeCapture::kCubeSize,
                                                   D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack, nullptr)))
        return 1;
    auto wait = [&] {
        IDirect3DSurface9* face = nullptr;
        if (SUCCEEDED(captures.back()->cubeTexture->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 0, &face))) {
            device->GetRenderTargetData(face, readBack);
            face->Release();
        }
    };
    constexpr int kRounds = 10;
    const int perRound = std::max(1, frames / kRounds);
    // Modes: 0 the read-back alone, 1 cut, 2 whole faces, 3 the shadow map alone.
    std::vector<double> wall[4];
    double cpu[4] = {};
    float now = 2.0f;
    for (int round = 0; round < kRounds; ++round)
        for (int mode = 0; mode < 4; ++mode) {
            for (C8SurferCam* cam : captures) cam->boundedPasses = mode != 2;
            for (int f = -2; f < perRound; ++f) {  // two to settle the faces' state
                const double c0 = ProcessCpuMs();
                const auto t0 = Clock::now();
                if (mode == 1 || mode == 2)
                    for (C8SurferCam* cam : captures) cam->Update(now, now - 1.0f / 60);
                if (mode == 3) shadow->PreRender();
                wait();
                if (f >= 0) {
                    wall[mode].push_back(Ms(Clock::now() - t0));
                    cpu[mode] += ProcessCpuMs() - c0;
                }
            }
        }
    readBack->Release();
    for (C8SurferCam* cam : captures) cam->boundedPasses = true;
    const double n = double(perRound * kRounds);
    std::printf("captures alone, %d steps each (the read-back subtracted)\n", perRound * kRounds);
    const char* names[] = {"read-back", "cut to his rectangles", "whole faces", "shadow map"};
    for (int mode = 1; mode < 4; ++mode)
        std::printf("  %-22s median %.3f ms, CPU %.3f ms\n", names[mode], Median(wall[mode]) - Median(wall[0]),
                    (cpu[mode] - cpu[0]) / n);
    std::printf("  (read-back itself: median %.3f ms, CPU %.3f ms)\n", Median(wall[0]), cpu[0] / n);
    run.Stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "8", 0);
    scenerun::Options options;
    int frames = 300;
    const char* only = nullptr;
    bool alone = false;
    D3DXVECTOR3 eye(1.6f, 1.3f, -2.4f);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--alone") == 0) {
            alone = true;
            continue;
        }
        if (std::strcmp(argv[i], "--eye") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%f,%f,%f", &eye.x, &eye.y, &eye.z) != 3) return 2;
            continue;
        }
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%ux%u", &options.width, &options.height) != 2) return 2;
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(2, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: capture_bench [--size WxH] [--frames N] [--only reflect|refract|shadow] [--alone] [--eye X,Y,Z]\n");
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
    camera.position = eye;
    camera.Update(0, 0);
    CurrentCamera = &camera;
    std::vector<C8SurferCam*> captures;
    for (int32_t i = 0; i < CurrentApp->world->children.count; ++i)
        if (auto* cam = dynamic_cast<C8SurferCam*>(CurrentApp->world->children.items[i]))
            if (cam->capturedObject == surfer) captures.push_back(cam);
    if (alone) return Alone(run, captures, shadow, frames);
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
