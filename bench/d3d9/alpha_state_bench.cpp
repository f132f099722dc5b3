// The cost of an alpha test that cannot reject: full-screen depth-tested passes of an opaque
// texture with the scene's alpha test (greater or equal, 1), the state cuts on and off in turn.
//
//   alpha_state_bench [--size WxH] [--frames N] [--rounds N]
#include <d3d9.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../scene/bench_clock.h"
#include "d3d9/d3d9_test_hooks.h"
#include "shader/shader.h"

namespace {

using namespace benchclock;

// The quads sit at depths 0.1 to 0.8, so eight passes stay in front of the 1.0 the depth buffer is
// cleared to. The draw call counts its triangles from this constant, 2 * 8 = 16, so the vertex
// loop and the draw change together.
constexpr int kPasses = 8;
constexpr const char* kPs = "ps_2_0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n";

struct Vertex {
    float x, y, z, u, v;
};

// Milliseconds a frame: wall is the median of the timed frames, so a few stalled frames hardly
// move it, while cpu is the total over the timed frames divided by their number.
struct Figures {
    double wall, cpu;
};

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a value that is already in the environment, so the caller can
    // choose another driver or thread count. These lines come before the device is created.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("BRINETIDE_HEADLESS", "1", 0);
    setenv("LP_NUM_THREADS", "8", 0);
    UINT w = 1280, h = 720;
    int frames = 60, rounds = 5;
    // Options are read in pairs: an unknown pair is skipped and a lone last argument is ignored.
    // Text that is no number gives 0 from atoi, which max raises to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size")) std::sscanf(argv[i + 1], "%ux%u", &w, &h);
        if (!std::strcmp(argv[i], "--frames")) frames = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24X8;
    // Presents do not wait for the display's refresh, which would otherwise hide the difference
    // between the two wall times.
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    IDirect3DDevice9* dev = nullptr;
    if (!d3d || d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) != D3D_OK) {
        std::fprintf(stderr, "alpha_state_bench: no device\n");
        return 1;
    }
    std::vector<uint32_t> tokens;
    std::string error;
    if (!shader::Assemble(kPs, tokens, error)) {
        std::fprintf(stderr, "alpha_state_bench: %s\n", error.c_str());
        return 1;
    }
    // CreatePixelShader takes DWORDs, which need not be the same type as uint32_t, so the tokens
    // are copied over element by element.
    std::vector<DWORD> words(tokens.begin(), tokens.end());
    IDirect3DPixelShader9* ps = nullptr;
    dev->CreatePixelShader(words.data(), &ps);
    // An A8R8G8B8 texture whose every alpha is 255, as the sand's is.
    IDirect3DTexture9* tex = nullptr;
    dev->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr);
    D3DLOCKED_RECT lr;
    tex->LockRect(0, &lr, nullptr, 0);
    // Pitch is in bytes and may exceed the 1024 bytes of a row, so rows step by Pitch / 4 texels.
    // The texel at x = 3, y = 5 becomes 0xFF030506.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            static_cast<uint32_t*>(lr.pBits)[y * lr.Pitch / 4 + x] = 0xFF000000u | uint32_t(x << 16 | y << 8 | (x ^ y));
    tex->UnlockRect(0);
    // Passes from the nearest to the farthest: with depth tested before shading, all but the first are hidden.
    std::vector<Vertex> quads;
    for (int k = 0; k < kPasses; ++k) {
        // No vertex shader or transform is set, so the identity matrices leave positions as clip
        // coordinates and -1 to 1 covers the screen.
        const float z = 0.1f + 0.1f * float(k);
        const Vertex q[6] = {{-1, 1, z, 0, 0}, {1, 1, z, 1, 0}, {-1, -1, z, 0, 1},
                             {-1, -1, z, 0, 1}, {1, 1, z, 1, 0}, {1, -1, z, 1, 1}};
        quads.insert(quads.end(), q, q + 6);
    }
    IDirect3DVertexBuffer9* vb = nullptr;
    dev->CreateVertexBuffer(UINT(quads.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_TEX1,
                            D3DPOOL_MANAGED, &vb, nullptr);
    void* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, quads.data(), quads.size() * sizeof(Vertex));
    vb->Unlock();
    dev->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
    dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
    dev->SetPixelShader(ps);
    dev->SetTexture(0, tex);
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    dev->SetRenderState(D3DRS_ALPHAREF, 1);

    // With depth back at 1.0, the pass at 0.1 is drawn and stored. The later ones, from 0.2 to
    // 0.8, fail the default less-or-equal test.
    auto frame = [&] {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2 * kPasses);
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    };
    auto run = [&](bool cuts) {
        // Five untimed frames follow the switch, so that work done once after a change stays out
        // of both figures.
        btd3d::test::SetStateCuts(dev, cuts);
        for (int i = 0; i < 5; ++i) frame();
        std::vector<double> wall;
        const double cpu0 = ProcessCpuMs();
        for (int i = 0; i < frames; ++i) {
            const auto t0 = Clock::now();
            frame();
            wall.push_back(Ms(Clock::now() - t0));
        }
        return Figures{Median(wall), (ProcessCpuMs() - cpu0) / frames};
    };
    std::printf("%ux%u, %d depth-tested full-screen passes a frame, front to back, LP_NUM_THREADS=%s\n", w, h,
                kPasses, std::getenv("LP_NUM_THREADS"));
    for (int r = 0; r < rounds; ++r) {
        // The two runs go in declaration order, kept and then cut. Taking both in each round
        // spreads slow drifts of the machine over both sides.
        const Figures kept = run(false), cut = run(true);
        std::printf("round %d: test kept %.2f ms wall, %.2f ms CPU; left out %.2f ms wall, %.2f ms CPU\n", r + 1,
                    kept.wall, kept.cpu, cut.wall, cut.cpu);
    }
    vb->Release();
    tex->Release();
    ps->Release();
    dev->Release();
    d3d->Release();
    return 0;
}
