// The saver's whole frame through the shell's frame path (FrameMove, Render, Present) on the
// headless device: milliseconds per frame and the draws and GL calls of one frame. With --passes,
// the reference it is read against: frames of a clear and K textured full-screen quads on the
// same device kind, whose slope over K is the cost of one full-screen pass.
//
//   scene_bench [--size WxH] [--frames N] [--warmup N] [--time SECONDS] [--seed N] [--camera TYPE] [--gamma]
//               [--eye X,Y,Z --look X,Y,Z] [--all-palms] [--split] [--passes] [--sprays] [--plain-fog]
// --camera stores the CameraMode setting (0-12) as the snapshot tool does. --all-palms draws every
// palm subset, the figure the palms' subset culling is read against.
// With --sprays, the same frame with the wave-spray pool full against the frame with it empty.
// With --split, the frame split by object: each object's steps finished on their own and timed.
#include <windows.h>
#include <d3d9.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "C3Camera.h"
#include "C3World.h"
#include "MeshSubsetCuller.h"
#include "C8AnimSprays.h"
#include "C8Camera.h"
#include "C8MenuData.h"
#include "C8Sprays.h"
#include "CParameter.h"
#include "SceneGlobals.h"
#include "Z9VolumeFog.h"
#include "Z9WaveFace.h"
#include "d3d9/d3d9_test_hooks.h"
#include "bench_clock.h"
#include "camera_pose.h"
#include "scene_run.h"

namespace {

using benchclock::Clock;
using benchpose::ParseVector;
using benchpose::PlaceCamera;
using benchclock::Ms;
using benchclock::ProcessCpuMs;

struct Args {
    scenerun::Options options;
    int frames = 600;
    int warmup = 120;
    double time = 5.0;  // past the time keeper's quiet start, so its line is drawn
    bool passes = false;
    bool sprays = false;
    bool gamma = false;  // a ramp that is not the identity, as the sky's gamma will set
    bool placed = false;  // --eye and --look given
    bool allPalms = false;
    bool split = false;
    D3DXVECTOR3 eye{0, 0, 0}, look{0, 0, 0};
};

// Clears the palms' subset flags after their own update, so every subset is drawn.
class AllPalms final : public C3Object {
public:
    AllPalms() { SetName("AllPalms"); }
    void Update(float, float) override { std::fill(std::begin(PalmSubsets.culled), std::end(PalmSubsets.culled), 0); }
};

// Inserts the object right after the world's child named `after`; false when there is none.
bool InsertAfter(C3World* world, const char* after, C3Object* object) {
    int32_t at = -1;
    for (int32_t i = 0; world && i < world->children.count; ++i)
        if (std::strcmp(world->children.items[i]->name, after) == 0) at = i;
    if (at < 0) {
        delete object;
        return false;
    }
    world->AddChild(object);  // the world frees it with the others
    C3Object** items = world->children.items;
    std::rotate(items + at + 1, items + world->children.count - 1, items + world->children.count);
    for (int32_t i = at + 1; i < world->children.count; ++i) items[i]->childIndex = i;
    return true;
}


struct Stats {
    double median = 0, p10 = 0, p90 = 0, mean = 0;
};

Stats Summarise(std::vector<double> ms) {
    Stats s;
    if (ms.empty()) return s;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size() - 1) + 0.5))]; };
    s.median = at(0.5);
    s.p10 = at(0.1);
    s.p90 = at(0.9);
    for (double v : ms) s.mean += v;
    s.mean /= double(ms.size());
    return s;
}

bool ParseArgs(int argc, char** argv, Args& a) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--size") == 0 && hasValue) {
            unsigned w = 0, h = 0;
            if (std::sscanf(argv[++i], "%ux%u", &w, &h) != 2 || !w || !h) return false;
            a.options.width = w;
            a.options.height = h;
        } else if (std::strcmp(arg, "--frames") == 0 && hasValue) {
            a.frames = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(arg, "--warmup") == 0 && hasValue) {
            a.warmup = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(arg, "--time") == 0 && hasValue) {
            a.time = std::atof(argv[++i]);
        } else if (std::strcmp(arg, "--seed") == 0 && hasValue) {
            a.options.seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
        } else if (std::strcmp(arg, "--camera") == 0 && hasValue) {
            char* end = nullptr;
            const long type = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end || type < 0 || type > 12) return false;
            a.options.camera = int(type);
        } else if (std::strcmp(arg, "--eye") == 0 && hasValue) {
            if (!ParseVector(argv[++i], a.eye)) return false;
            a.placed = true;
        } else if (std::strcmp(arg, "--look") == 0 && hasValue) {
            if (!ParseVector(argv[++i], a.look)) return false;
            a.placed = true;
        } else if (std::strcmp(arg, "--gamma") == 0) {
            a.gamma = true;
        } else if (std::strcmp(arg, "--passes") == 0) {
            a.passes = true;
        } else if (std::strcmp(arg, "--all-palms") == 0) {
            a.allPalms = true;
        } else if (std::strcmp(arg, "--sprays") == 0) {
            a.sprays = true;
        } else if (std::strcmp(arg, "--split") == 0) {
            a.split = true;
        } else if (std::strcmp(arg, "--plain-fog") == 0) {
            // The volume fogs without their limits to the members' rectangles, to compare with.
            Z9VolumeFog::plainPath = true;
        } else {
            return false;
        }
    }
    return true;
}

void PrintCounts(const btd3d::test::GlCallCounts& before, const btd3d::test::GlCallCounts& after, int frames) {
    const double n = frames;
    const double issued = double(after.issued - before.issued) / n;
    const double draws = double(after.draws - before.draws) / n;
    std::printf("per frame: %.1f draws, %.1f GL calls (%.1f state changes and other non-draw calls), "
                "%.1f redundant calls filtered\n",
                draws, issued, issued - draws, double(after.filtered - before.filtered) / n);
}

int RunSplit(scenerun::SceneRun& run, const Args& a);

int RunScene(const Args& a) {
    scenerun::SceneRun run;
    std::string error;
    if (!run.Start(a.options, error)) {
        std::fprintf(stderr, "scene_bench: %s\n", error.c_str());
        return 1;
    }
    if (a.placed && !PlaceCamera(run.App()->world, a.eye, a.look)) {
        std::fprintf(stderr, "scene_bench: the scene has no camera to place\n");
        return 1;
    }
    if (a.allPalms && !InsertAfter(run.App()->world, "Z9Yasi", new AllPalms)) {
        std::fprintf(stderr, "scene_bench: the scene has no palms\n");
        return 1;
    }
    if (!run.AdvanceTo(a.time)) {
        std::fprintf(stderr, "scene_bench: the frame loop stopped\n");
        return 1;
    }
    if (a.gamma) {
        D3DGAMMARAMP ramp;
        for (int i = 0; i < 256; ++i) ramp.red[i] = ramp.green[i] = ramp.blue[i] = WORD(std::min(65535, i * 300));
        run.Device()->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &ramp);
    }
    for (int i = 0; i < a.warmup; ++i)
        if (!run.Frame()) return 1;
    if (a.split) return RunSplit(run, a);
    std::vector<double> ms;
    ms.reserve(size_t(a.frames));
    const auto before = btd3d::test::GlCounts(run.Device());
    const double cpuStart = ProcessCpuMs();
    for (int i = 0; i < a.frames; ++i) {
        const auto start = Clock::now();
        if (!run.Frame()) return 1;
        ms.push_back(Ms(Clock::now() - start));
    }
    const double cpu = (ProcessCpuMs() - cpuStart) / a.frames;
    const auto after = btd3d::test::GlCounts(run.Device());
    const Stats s = Summarise(ms);
    const int camera = int(GetSetting(SettingId::CameraMode));
    if (a.placed)
        std::printf("camera at (%g, %g, %g) looking at (%g, %g, %g)\n", a.eye.x, a.eye.y, a.eye.z, a.look.x, a.look.y,
                    a.look.z);
    std::printf("saver frame %ux%u%s, camera %d %s, %d frames from scene time %.2f: median %.3f ms (p10 %.3f, p90 %.3f, mean %.3f), "
                "%.1f frames per second\n",
                a.options.width, a.options.height, a.gamma ? " with a gamma ramp" : "", camera,
                CameraTypeCaption(camera), a.frames, a.time, s.median, s.p10, s.p90, s.mean, 1000.0 / s.median);
    std::printf("CPU time of all threads: %.3f ms a frame (LP_NUM_THREADS=%s)\n", cpu, std::getenv("LP_NUM_THREADS"));
    PrintCounts(before, after, a.frames);
    return 0;
}

// ---- the frame split by object ----

// Times every object's update, pre-render and render step of a frame, and the frame's clear. A step
// that issued GL work is finished before its clocks stop, so the rasteriser threads' CPU time for it
// lands on it; the device is idle at every step's start (the previous step finished its own).
class StepTimer final : public C3WorldStepObserver {
public:
    struct Cost {
        double cpu = 0, wall = 0;
    };
    struct Row {
        Cost step[4];  // by C3WorldStepObserver::Step
        int objects = 0;
        double Cpu() const { return step[0].cpu + step[1].cpu + step[2].cpu + step[3].cpu; }
        double Wall() const { return step[0].wall + step[1].wall + step[2].wall + step[3].wall; }
    };

    explicit StepTimer(IDirect3DDevice9* device) : device_(device) {}

    void Begin(C3Object*, Step) override {
        Idle();
        calls_ = btd3d::test::GlCounts(device_).issued;
        cpu_ = ProcessCpuMs();
        wall_ = Clock::now();
    }
    void End(C3Object* object, Step step) override {
        Idle();
        Cost& c = costs_[{object, int(step)}];
        c.cpu += ProcessCpuMs() - cpu_;
        c.wall += Ms(Clock::now() - wall_);
    }
    // Work issued outside the steps (the shell's present) is finished before the next step starts.
    void Idle() {
        const uint64_t calls = btd3d::test::GlCounts(device_).issued;
        if (calls != calls_) btd3d::test::WaitIdle(device_);
        calls_ = btd3d::test::GlCounts(device_).issued;
    }

    // Rows by object name (objects of one class add up), dearest first.
    std::vector<std::pair<std::string, Row>> Rows(int frames) const {
        std::map<std::string, Row> byName;
        std::map<std::string, std::vector<const C3Object*>> seen;
        for (const auto& [key, cost] : costs_) {
            const std::string name = key.first ? key.first->name : "(the frame's clear)";
            Row& row = byName[name];
            row.step[key.second].cpu += cost.cpu / frames;
            row.step[key.second].wall += cost.wall / frames;
            auto& objects = seen[name];
            if (std::find(objects.begin(), objects.end(), key.first) == objects.end()) objects.push_back(key.first);
            row.objects = int(objects.size());
        }
        std::vector<std::pair<std::string, Row>> rows(byName.begin(), byName.end());
        std::sort(rows.begin(), rows.end(), [](const auto& x, const auto& y) { return x.second.Cpu() > y.second.Cpu(); });
        return rows;
    }

private:
    IDirect3DDevice9* device_;
    uint64_t calls_ = 0;
    double cpu_ = 0;
    Clock::time_point wall_;
    std::map<std::pair<const C3Object*, int>, Cost> costs_;
};

int RunSplit(scenerun::SceneRun& run, const Args& a) {
    StepTimer timer(run.Device());
    C3World::stepObserver = &timer;
    const double cpuStart = ProcessCpuMs();
    const auto start = Clock::now();
    for (int i = 0; i < a.frames; ++i)
        if (!run.Frame()) {
            C3World::stepObserver = nullptr;
            return 1;
        }
    timer.Idle();
    const double frameCpu = (ProcessCpuMs() - cpuStart) / a.frames;
    const double frameWall = Ms(Clock::now() - start) / a.frames;
    C3World::stepObserver = nullptr;
    double sumCpu = 0, sumWall = 0;
    std::printf("the frame split by object, %d frames, each step finished on its own (ms a frame, CPU of all "
                "threads; wall in brackets):\n",
                a.frames);
    std::printf("  %-24s %7s %16s %16s %16s %16s\n", "object", "objects", "all steps", "render", "pre-render",
                "update");
    for (const auto& [name, row] : timer.Rows(a.frames)) {
        sumCpu += row.Cpu();
        sumWall += row.Wall();
        if (row.Cpu() < 0.05 && row.Wall() < 0.05) continue;
        const auto& r = row.step[C3WorldStepObserver::render];
        const auto& c = row.step[C3WorldStepObserver::clear];
        const auto& p = row.step[C3WorldStepObserver::preRender];
        const auto& u = row.step[C3WorldStepObserver::update];
        std::printf("  %-24s %7d %8.2f (%5.2f) %8.2f (%5.2f) %8.2f (%5.2f) %8.2f (%5.2f)\n", name.c_str(), row.objects,
                    row.Cpu(), row.Wall(), r.cpu + c.cpu, r.wall + c.wall, p.cpu, p.wall, u.cpu, u.wall);
    }
    std::printf("  %-24s %7s %8.2f (%5.2f)\n", "(the rest: present, shell)", "", frameCpu - sumCpu, frameWall - sumWall);
    std::printf("  %-24s %7s %8.2f (%5.2f)\n", "(the whole frame)", "", frameCpu, frameWall);
    return 0;
}

// ---- the sprays at a full pool ----

// Fills the wave-spray pool: 3000 particles a second old, in the view of the stand-in camera
// (below the sea at (0, -2, 0), looking up), so that every one is drawn.
void FillSprayPool(C8Sprays* pool, float now) {
    srand(5);
    auto r = [] { return float(rand()) / 32767.0f; };
    for (SprayParticle* p : pool->particles) {
        if (!p) continue;
        const float y = 3 + 10 * r();
        const float spread = 0.4f * (y + 2);
        p->Spawn(D3DXVECTOR3(spread * (2 * r() - 1), y, spread * (2 * r() - 1)), D3DXVECTOR3(0, 0, 0), now - 1, 1000);
    }
}

void EmptySprayPool(C8Sprays* pool) {
    for (SprayParticle* p : pool->particles)
        if (p) p->alive = 0;
}

// Rounds of frames with the pool full and with it empty, one after the other.
int RunSprays(const Args& a) {
    scenerun::SceneRun run;
    std::string error;
    if (!run.Start(a.options, error) || !run.AdvanceTo(a.time)) {
        std::fprintf(stderr, "scene_bench: %s\n", error.empty() ? "the frame loop stopped" : error.c_str());
        return 1;
    }
    C8Sprays* pool = CurrentSea ? CurrentSea->waveSprays : nullptr;
    if (!pool) {
        std::fprintf(stderr, "scene_bench: the scene has no wave spray\n");
        return 1;
    }
    for (int i = 0; i < a.warmup; ++i)
        if (!run.Frame()) return 1;
    constexpr int kRounds = 5;
    const int perHalf = std::max(1, a.frames / (2 * kRounds));
    std::vector<double> ms[2];
    double cpu[2] = {0, 0};
    int drawn = 0;
    for (int round = 0; round < kRounds; ++round)
        for (int full = 1; full >= 0; --full) {
            if (full) FillSprayPool(pool, run.SceneTime());
            else EmptySprayPool(pool);
            if (!run.Frame()) return 1;  // the pool's squares are built in this frame's step
            if (full) drawn = std::max(drawn, int(pool->drawnCount));
            const double cpuStart = ProcessCpuMs();
            for (int i = 0; i < perHalf; ++i) {
                const auto start = Clock::now();
                if (!run.Frame()) return 1;
                ms[full].push_back(Ms(Clock::now() - start));
            }
            cpu[full] += ProcessCpuMs() - cpuStart;
        }
    const int n = kRounds * perHalf;
    const Stats f = Summarise(ms[1]), e = Summarise(ms[0]);
    std::printf("saver frame %ux%u from scene time %.2f, %d rounds of %d frames each way\n", a.options.width,
                a.options.height, a.time, kRounds, perHalf);
    std::printf("wave-spray pool full (%d squares drawn): median %.3f ms (p10 %.3f, p90 %.3f), CPU %.3f ms a frame\n",
                drawn, f.median, f.p10, f.p90, cpu[1] / n);
    std::printf("wave-spray pool empty: median %.3f ms (p10 %.3f, p90 %.3f), CPU %.3f ms a frame\n", e.median, e.p10,
                e.p90, cpu[0] / n);
    std::printf("cost of the full pool: %.3f ms wall, %.3f ms CPU a frame\n", f.median - e.median, (cpu[1] - cpu[0]) / n);
    return 0;
}

// ---- the full-screen pass reference ----

struct QuadVertex {
    float x, y, z, rhw, u, v;
};

// Frame times of a clear, `quads` textured full-screen quads and a present, appended to ms.
void QuadFrames(IDirect3DDevice9* dev, IDirect3DTexture9* texture, int quads, int frames, std::vector<double>& ms,
                double& cpuMs, btd3d::test::GlCallCounts* perFrame) {
    auto frame = [&] {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0);
        dev->BeginScene();
        dev->SetTexture(0, texture);
        for (int q = 0; q < quads; ++q) dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    };
    for (int i = 0; i < 10; ++i) frame();  // the program and the scene's first use
    const auto before = btd3d::test::GlCounts(dev);
    const double cpuStart = ProcessCpuMs();
    for (int i = 0; i < frames; ++i) {
        const auto start = Clock::now();
        frame();
        ms.push_back(Ms(Clock::now() - start));
    }
    cpuMs += ProcessCpuMs() - cpuStart;
    const auto after = btd3d::test::GlCounts(dev);
    const uint64_t n = uint64_t(frames);
    *perFrame = {(after.issued - before.issued) / n, (after.filtered - before.filtered) / n,
                 (after.draws - before.draws) / n, 0};
}

int RunPasses(const Args& a) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("BRINETIDE_HEADLESS", "1", 0);
    const int w = int(a.options.width), h = int(a.options.height);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "scene_bench_passes";
    RegisterClassA(&wc);
    RECT outer{0, 0, w, h};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowA(wc.lpszClassName, "passes", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, wc.hInstance,
                                nullptr);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = UINT(w);
    pp.BackBufferHeight = UINT(h);
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.hDeviceWindow = window;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
    IDirect3DDevice9* dev = nullptr;
    if (!window || !d3d ||
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) != D3D_OK) {
        std::fprintf(stderr, "scene_bench: no device\n");
        return 1;
    }
    IDirect3DTexture9* texture = nullptr;
    dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    D3DLOCKED_RECT lr;
    texture->LockRect(0, &lr, nullptr, 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            static_cast<uint32_t*>(static_cast<void*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch))[x] =
                0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t(x ^ y);
    texture->UnlockRect(0);
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    dev->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    const float fw = float(w) - 0.5f, fh = float(h) - 0.5f;
    const QuadVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0}, {fw, -0.5f, 0.5f, 1, 1, 0},
                                {-0.5f, fh, 0.5f, 1, 0, 1}, {fw, fh, 0.5f, 1, 1, 1}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    void* mapped = nullptr;
    if (FAILED(dev->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, D3DFVF_XYZRHW | D3DFVF_TEX1, D3DPOOL_MANAGED,
                                       &buffer, nullptr)) ||
        FAILED(buffer->Lock(0, 0, &mapped, 0))) {
        std::fprintf(stderr, "scene_bench: no vertex buffer\n");
        return 1;
    }
    std::memcpy(mapped, quad, sizeof quad);
    buffer->Unlock();
    dev->SetStreamSource(0, buffer, 0, sizeof(QuadVertex));
    // Rounds interleave the quad counts, so a change in the machine's load spreads over all of them.
    constexpr int kQuads[] = {0, 1, 2, 4, 8, 16};
    constexpr int kRounds = 8;
    std::vector<double> samples[std::size(kQuads)];
    double cpu[std::size(kQuads)]{};
    btd3d::test::GlCallCounts per[std::size(kQuads)]{};
    const int perRound = std::max(1, a.frames / kRounds);
    for (int round = 0; round < kRounds; ++round)
        for (size_t k = 0; k < std::size(kQuads); ++k)
            QuadFrames(dev, texture, kQuads[k], perRound, samples[k], cpu[k], &per[k]);
    std::printf("full-screen pass reference %dx%d, %d frames each (clear, K textured full-screen quads, present):\n",
                w, h, a.frames);
    // Least squares over the medians (and the CPU times): the slope is one quad's cost.
    double sx = 0, sy = 0, sc = 0, sxx = 0, sxy = 0, sxc = 0;
    for (size_t k = 0; k < std::size(kQuads); ++k) {
        const double median = Summarise(samples[k]).median;
        const double cpuPerFrame = cpu[k] / double(perRound * kRounds);
        const double x = kQuads[k];
        sx += x, sy += median, sc += cpuPerFrame, sxx += x * x, sxy += x * median, sxc += x * cpuPerFrame;
        std::printf("  K=%2d: median %.3f ms, CPU %.3f ms; %llu GL calls, %llu draws a frame\n", kQuads[k], median,
                    cpuPerFrame, static_cast<unsigned long long>(per[k].issued),
                    static_cast<unsigned long long>(per[k].draws));
    }
    const double n = double(std::size(kQuads));
    const double d = n * sxx - sx * sx;
    std::printf("one full-screen textured pass: %.3f ms (CPU %.3f ms); clear and present alone: %.3f ms (CPU %.3f ms)\n",
                (n * sxy - sx * sy) / d, (n * sxc - sx * sc) / d, Summarise(samples[0]).median,
                cpu[0] / double(perRound * kRounds));
    // Which present path the figures are of: the window's own framebuffer (a swap) or a copy pass.
    std::printf("back buffer: %s\n", btd3d::test::BackBufferIsWindow(dev) ? "the window's framebuffer, present a swap"
                                                                        : "a texture, copied into the window");
    dev->SetStreamSource(0, nullptr, 0, 0);
    dev->SetTexture(0, nullptr);
    buffer->Release();
    texture->Release();
    dev->Release();
    d3d->Release();
    DestroyWindow(window);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // llvmpipe's rasteriser threads, unless the caller chose: figures compare only at one count.
    setenv("LP_NUM_THREADS", "8", 0);
    Args a;
    if (!ParseArgs(argc, argv, a)) {
        std::fprintf(stderr,
                     "usage: scene_bench [--size WxH] [--frames N] [--warmup N] [--time SECONDS] [--seed N] "
                     "[--camera TYPE] [--gamma] [--eye X,Y,Z --look X,Y,Z] [--all-palms] [--split] [--passes] [--sprays] "
                     "[--plain-fog]\n");
        return 2;
    }
    if (a.sprays) return RunSprays(a);
    return a.passes ? RunPasses(a) : RunScene(a);
}
