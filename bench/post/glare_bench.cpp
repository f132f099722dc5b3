// The glare's and the glitter's screen-sized steps on their own, through the Direct3D layer with
// the scene objects' own shader texts: the glare's blur (as one draw a direction, and as the
// blended groups of four taps it replaced), its composite, the glitter's star composite, and a
// plain full-screen textured pass to read them against. Each step's cost is its margin: frames
// with it made three times against frames with it made once, in interleaved rounds.
//
//   glare_bench [--size WxH] [--frames N]
#include <windows.h>
#include <d3d9.h>
#include <d3dx9.h>

#include <Assets.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "VSServer.h"

namespace {

// Time used by all threads of the process together, in milliseconds. Eight threads busy for 1 ms
// count as 8, so this figure can be larger than the wall time.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Twenty bytes, with u at byte 12. The vertex declaration in Start and the stream strides depend
// on this layout.
struct QuadVertex {
    float x, y, z, u, v;
};

// The blur as it was drawn before: four taps a draw, seven draws a direction added by the blending.
constexpr const char* kGroupVs =
    "vs_1_1\ndcl_position v0\ndcl_texcoord0 v1\ndef c4, 1.0, 0.0, 0.0, 0.0\nmov oPos.xyz, v0\nmov oPos.w, c4.x\n"
    "add oT0.xy, v1, c0\nadd oT1.xy, v1, c1\nadd oT2.xy, v1, c2\nadd oT3.xy, v1, c3\nmov oFog, c4.x\n";
// The taps do not take their weights in register order: t0 uses c2, t1 uses c3, t2 uses c1 and t3
// uses c0. BlurPass's kWeightRegister repeats this order and must change along with the text.
constexpr const char* kGroupPs =
    "ps_2_0\ndcl t0.xy\ndcl t1.xy\ndcl t2.xy\ndcl t3.xy\ndcl_2d s0\ndcl_2d s1\ndcl_2d s2\ndcl_2d s3\n"
    "texld r0, t0, s0\ntexld r1, t1, s1\ntexld r2, t2, s2\ntexld r3, t3, s3\nmul r0, r0, c2\nmad r0, r1, c3, r0\n"
    "mad r0, r2, c1, r0\nmad r0, r3, c0, r0\nmov oC0, r0\n";

// Owns the device and what the steps draw with. Start must return true before Frame is called,
// since Frame uses the device, targets and shaders without testing them for null.
class Bench {
   public:
    bool Start(UINT width, UINT height) {
        w_ = width;
        h_ = height;
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = w_;
        pp.BackBufferHeight = h_;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24X8;
        if (!d3d_ || d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_) !=
                         D3D_OK)
            return false;
        // The device's own surfaces are kept so that drawing can return to them after a blur pass
        // has switched to a texture.
        dev_->GetRenderTarget(0, &backBuffer_);
        dev_->GetDepthStencilSurface(&backDepth_);
        // The glare's three half-size targets and the glitter's full-size one.
        for (int i = 0; i < 4; ++i) {
            // Texture 0 is the blur's source, 1 takes its horizontal pass and 2 its vertical pass,
            // which the composites then read. Texture 3 is the star composite's full-size source.
            const UINT tw = i < 3 ? w_ / 2 : w_, th = i < 3 ? h_ / 2 : h_;
            if (dev_->CreateTexture(tw, th, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &tex_[i],
                                    nullptr) != D3D_OK)
                return false;
            tex_[i]->GetSurfaceLevel(0, &surf_[i]);
            // Bright squares on black, as the glare's members and the glints leave them.
            dev_->SetRenderTarget(0, surf_[i]);
            dev_->SetDepthStencilSurface(nullptr);
            dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            // Forty squares of 6x6 pixels run down the diagonal. In a 640x360 target they are 16
            // pixels apart across and 9 down, so square 1 covers (16, 9) to (22, 15).
            for (LONG k = 0; k < 40; ++k) {
                const D3DRECT r{LONG(k * tw / 40), LONG(k * th / 40), LONG(k * tw / 40 + 6), LONG(k * th / 40 + 6)};
                dev_->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
            }
        }
        for (int i = 0; i < 2; ++i) {
            // Quad 0 is built for the half-size targets and quad 1 for the full size. Clip space
            // is two units wide, so 1 / width is half a pixel: at 1280 across, quad 0 has px = 1 /
            // 640.
            const float px = 1.0f / float(i ? w_ : w_ / 2), py = 1.0f / float(i ? h_ : h_ / 2);
            const QuadVertex q[4] = {
                {-1, 1 + py, 0, 0, 0}, {-1, -1, 0, 0, 1}, {1 - px, 1 + py, 0, 1, 0}, {1 - px, -1, 0, 1, 1}};
            void* p = nullptr;
            if (dev_->CreateVertexBuffer(sizeof q, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_DEFAULT,
                                         &quad_[i], nullptr) != D3D_OK ||
                quad_[i]->Lock(0, 0, &p, 0) != D3D_OK)
                return false;
            std::memcpy(p, q, sizeof q);
            quad_[i]->Unlock();
        }
        {
            // The full quad's top 86% (the lit rows of the default camera's glare), same coordinates.
            const float px = 1.0f / float(w_ / 2), py = 1.0f / float(h_ / 2), cut = 1 + py - 0.86f * (2 + py);
            // The quad is 2 + py high and starts at 1 + py, so the cut lies 86% of that height
            // down: about -0.72 for 720 rows. The coordinate stops at 0.86 as well, so the covered
            // pixels sample where the full quad would.
            const float vCut = 0.86f;
            const QuadVertex q[4] = {{-1, 1 + py, 0, 0, 0}, {-1, cut, 0, 0, vCut}, {1 - px, 1 + py, 0, 1, 0},
                                     {1 - px, cut, 0, 1, vCut}};
            void* p = nullptr;
            if (dev_->CreateVertexBuffer(sizeof q, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_DEFAULT, &rows_,
                                         nullptr) != D3D_OK ||
                rows_->Lock(0, 0, &p, 0) != D3D_OK)
                return false;
            std::memcpy(p, q, sizeof q);
            rows_->Unlock();
        }
        const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
        dev_->CreateVertexDeclaration(elements, &decl_);
        quadVs_ = Vs(GlareQuadVertexShaderAsset.stream, GlareQuadVertexShaderAssetSize);
        copyPs_ = Ps(GlareCopyPixelShaderAsset.stream, GlareCopyPixelShaderAssetSize);
        blurPs_ = Ps(GlareBlurPixelShaderAsset.stream, GlareBlurPixelShaderAssetSize);
        starPs_ = Ps(WaveSpotStarShaderAsset.stream, WaveSpotStarShaderAssetSize);
        groupVs_ = Text<IDirect3DVertexShader9>(kGroupVs);
        groupPs_ = Text<IDirect3DPixelShader9>(kGroupPs);
        // The kernel at the default GlareIntensity 10.
        for (int i = 0; i < 28; ++i) {
            // Two bell curves are added, a wide one and a narrow one, over distances scaled so
            // that the outermost taps have d = 1. The centre, i = 13, gets 0.45 * 0.17 = 0.0765
            // and the ends, 0 and 26, about 0.023. The 28th weight is zero: it pads 27 taps to
            // seven full groups of four.
            const float offset = float(i) - 13.0f, d = offset * offset / 169.0f;
            weights_[i] = i < 27 ? 0.45f * (0.06f * std::exp(-0.18f * d) + 0.11f * std::exp(-4.5f * d)) : 0.0f;
        }
        // The helpers return null when a shader cannot be built, and all of those failures are
        // caught together here.
        return quadVs_ && copyPs_ && blurPs_ && starPs_ && groupVs_ && groupPs_ && decl_;
    }

    // The values index kNames and the sums in main, so both lists keep one order. Reference has to
    // stay first, because main takes index 0 as the pass that the other steps are measured in, and
    // kSteps last, because it is the count.
    enum Step {
        Reference,
        BlurOneDraw,
        BlurAlphaTested,
        BlurRows,
        BlurGroups,
        Composite,
        CompositeDepthTested,
        Star,
        kSteps
    };
    static constexpr const char* kNames[kSteps] = {"full-screen textured pass (reference)",
                                                   "glare blur, one draw a direction",
                                                   "  the same, alpha test on (the scene's)",
                                                   "  the same, the top 86% of the rows only",
                                                   "glare blur, 7 blended draws a direction",
                                                   "glare composite",
                                                   "  the same, depth test on (LESSEQUAL)",
                                                   "glitter star composite"};

    // One frame: the back buffer cleared, `reps` times the step, one plain pass, a present.
    void Frame(Step step, int reps) {
        Target(backBuffer_, backDepth_);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0);
        dev_->BeginScene();
        // Each frame sets the shared states afresh, so a step does not depend on what the previous
        // one left behind.
        Common();
        for (int r = 0; r < reps; ++r) {
            switch (step) {
                case Reference: Overlay(nullptr, tex_[2], 0, FALSE); break;
                case BlurOneDraw:
                case BlurAlphaTested:
                case BlurRows:
                case BlurGroups:
                    // The alpha test is on for one variant only. It is switched off after the
                    // blur, so that the closing pass and the other steps run without it.
                    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, step == BlurAlphaTested);
                    // The horizontal pass must come first, since the vertical one reads its
                    // result. Taps are two texels apart in the half-size texture, 2 / 640 =
                    // 0.003125 at 1280 across, so the outermost lie 26 texels from the centre.
                    // Texture 0 is only read, so repeats do equal work.
                    BlurPass(step, tex_[0], 1, 2.0f / float(w_ / 2), 0);
                    BlurPass(step, tex_[1], 2, 0, 2.0f / float(h_ / 2));
                    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
                    // The blur leaves a half-size texture bound with no depth surface. Without
                    // this line the closing pass would draw into that texture while sampling it.
                    Target(backBuffer_, backDepth_);
                    break;
                case Composite: Overlay(copyPs_, tex_[2], 0, TRUE); break;
                case CompositeDepthTested:
                    // The quad lies at depth 0 and the buffer was cleared to 1, so all its pixels
                    // pass, and depth writes stay off. The step therefore shows the cost of the
                    // test alone.
                    dev_->SetRenderState(D3DRS_ZENABLE, TRUE);
                    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
                    Overlay(copyPs_, tex_[2], 0, TRUE);
                    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
                    break;
                case Star: StarComposite(); break;
                case kSteps: break;
            }
        }
        // This pass is drawn once whatever reps is, so its cost, like that of the clear and the
        // present, cancels out when main subtracts the two frame kinds.
        Overlay(nullptr, tex_[2], 0, FALSE);
        dev_->EndScene();
        dev_->Present(nullptr, nullptr, nullptr, nullptr);
    }

   private:
    // The tokens go into tokens_, which is shared with Ps and overwritten by the next expansion,
    // so the shader is created from them at once. On failure the result is null.
    IDirect3DVertexShader9* Vs(const void* stream, uint32_t size) {
        IDirect3DVertexShader9* s = nullptr;
        if (SUCCEEDED(ExpandAssembleShader(stream, size, tokens_))) dev_->CreateVertexShader(tokens_, &s);
        return s;
    }
    IDirect3DPixelShader9* Ps(const void* stream, uint32_t size) {
        IDirect3DPixelShader9* s = nullptr;
        if (SUCCEEDED(ExpandAssembleShader(stream, size, tokens_))) dev_->CreatePixelShader(tokens_, &s);
        return s;
    }
    // The shader type picks the create call at compile time. The code buffer is released only
    // after the device has taken the tokens from it, and a text that does not assemble gives null.
    template <typename Shader>
    Shader* Text(const char* text) {
        LPD3DXBUFFER code = nullptr;
        Shader* s = nullptr;
        if (FAILED(D3DXAssembleShader(text, UINT(std::strlen(text)), nullptr, nullptr, 0, &code, nullptr))) return s;
        const auto* t = static_cast<const DWORD*>(code->GetBufferPointer());
        if constexpr (std::is_same_v<Shader, IDirect3DVertexShader9>) dev_->CreateVertexShader(t, &s);
        else dev_->CreatePixelShader(t, &s);
        code->Release();
        return s;
    }
    // SetRenderTarget also resets the viewport to the whole of the new target, so callers that
    // switch between half and full size need not set it.
    void Target(IDirect3DSurface9* colour, IDirect3DSurface9* depth) {
        dev_->SetRenderTarget(0, colour);
        dev_->SetDepthStencilSurface(depth);
    }
    void Common() {
        dev_->SetVertexDeclaration(decl_);
        dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        dev_->SetRenderState(D3DRS_ALPHAREF, 1);
        dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetRenderState(D3DRS_FOGENABLE, FALSE);
        // One and one add the source to what is there. The factors matter only while blending is
        // enabled, and the functions that draw set that switch themselves.
        dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        // The stage states serve the draws without a pixel shader: they pass the texture's colour
        // and alpha through unchanged.
        dev_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev_->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        // Four samplers are set because the grouped blur reads s0 to s3. Clamping makes taps
        // beyond an edge repeat the edge texel instead of wrapping round to the opposite side.
        for (DWORD s = 0; s < 4; ++s) {
            dev_->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            dev_->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            dev_->SetSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
            dev_->SetSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        }
    }
    // A full-screen quad over the back buffer from texture, through ps (none: the texture stage).
    void Overlay(IDirect3DPixelShader9* ps, IDirect3DTexture9* texture, int quad, BOOL blend) {
        dev_->SetVertexShader(quadVs_);
        dev_->SetPixelShader(ps);
        dev_->SetTexture(0, texture);
        dev_->SetStreamSource(0, quad_[quad], 0, sizeof(QuadVertex));
        // Set on each call, because a grouped blur leaves blending enabled.
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
        dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    }
    void BlurPass(Step step, IDirect3DTexture9* source, int into, float ux, float uy) {
        Target(surf_[into], nullptr);
        // The clear matters where a draw leaves pixels out: the rows below the 86% cut and pixels
        // rejected by the alpha test stay at zero instead of keeping an older blur.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        dev_->SetStreamSource(0, quad_[0], 0, sizeof(QuadVertex));
        dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        if (step != BlurGroups) {
            // Each tap fills one register, with the offset in x and y and the weight in w. Tap 13
            // has offset zero, and the pass direction is set by whichever of ux and uy is not
            // zero.
            float taps[28][4] = {};
            for (int i = 0; i < 28; ++i) {
                taps[i][0] = (float(i) - 13.0f) * ux;
                taps[i][1] = (float(i) - 13.0f) * uy;
                taps[i][3] = weights_[i];
            }
            dev_->SetTexture(0, source);
            dev_->SetVertexShader(quadVs_);
            dev_->SetPixelShader(blurPs_);
            dev_->SetPixelShaderConstantF(0, &taps[0][0], 28);
            dev_->SetStreamSource(0, step == BlurRows ? rows_ : quad_[0], 0, sizeof(QuadVertex));
            dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
            return;
        }
        // Entry k is the register from which kGroupPs takes the weight of tap k.
        constexpr UINT kWeightRegister[4] = {2, 3, 1, 0};
        // The group shader reads its four taps through four samplers, so the same source is bound
        // to each.
        for (DWORD s = 0; s < 4; ++s) dev_->SetTexture(s, source);
        dev_->SetVertexShader(groupVs_);
        dev_->SetPixelShader(groupPs_);
        for (int g = 0; g < 28; g += 4) {
            // The first group is written without blending and the six after it are added. The
            // target holds 8 bits a channel, so the sum is rounded after each draw and can differ
            // slightly from the one-draw blur.
            if (g == 4) dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            for (int k = 0; k < 4; ++k) {
                const float wt = weights_[g + k];
                const float w4[4] = {wt, wt, wt, wt};
                // With g = 12 and k = 1 this is tap 13, the centre: the offset is zero and its
                // weight goes to pixel register c3. Offsets go to vertex registers c0 to c3 in
                // plain order.
                const float offset[4] = {(float(g + k) - 13.0f) * ux, (float(g + k) - 13.0f) * uy, 0, 0};
                dev_->SetPixelShaderConstantF(kWeightRegister[k], w4, 1);
                dev_->SetVertexShaderConstantF(UINT(k), offset, 1);
            }
            dev_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        }
    }
    void StarComposite() {
        const float dx = 2.0f / float(w_), dy = 2.0f / float(h_);
        float c[21][4] = {};
        for (int k = 1; k <= 5; ++k) {
            const float x = float(k) * dx, y = float(k) * dy;
            const float arms[4][2] = {{x, y}, {-x, -y}, {-x, y}, {x, -y}};
            for (int a = 0; a < 4; ++a) {
                // Each of the four diagonal arms fills five registers: arm 0 takes 1 to 5, arm 1
                // takes 6 to 10, and arm 3 ends at 5 + 15 = 20. Register 0 stays zero. Points are
                // two texels apart, so k = 5 lies ten texels out along both axes.
                c[k + 5 * a][0] = arms[a][0];
                c[k + 5 * a][1] = arms[a][1];
                c[k + 5 * a][3] = 0.1f;
            }
        }
        dev_->SetPixelShaderConstantF(0, &c[0][0], 21);
        Overlay(starPs_, tex_[3], 1, TRUE);
    }

    UINT w_ = 0, h_ = 0;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
    IDirect3DSurface9 *backBuffer_ = nullptr, *backDepth_ = nullptr;
    IDirect3DTexture9* tex_[4] = {};
    IDirect3DSurface9* surf_[4] = {};
    IDirect3DVertexBuffer9* quad_[2] = {};
    IDirect3DVertexBuffer9* rows_ = nullptr;
    IDirect3DVertexDeclaration9* decl_ = nullptr;
    IDirect3DVertexShader9 *quadVs_ = nullptr, *groupVs_ = nullptr;
    IDirect3DPixelShader9 *copyPs_ = nullptr, *blurPs_ = nullptr, *starPs_ = nullptr, *groupPs_ = nullptr;
    float weights_[28] = {};
    // Scratch space for one expanded shader at a time. It is part of the object, which main makes
    // static and so keeps off the stack.
    DWORD tokens_[kShaderTokenBytes / 4] = {};
};

}  // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("BRINETIDE_HEADLESS", "1", 0);
    setenv("LP_NUM_THREADS", "8", 0);
    UINT width = 1280, height = 720;
    int frames = 200;
    // An unknown option or one without its value prints the usage and returns 2; a malformed size
    // returns 2 as well. Frame counts below 10 are raised to 10.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
            if (std::sscanf(argv[++i], "%ux%u", &width, &height) != 2) return 2;
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(10, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: glare_bench [--size WxH] [--frames N]\n");
            return 2;
        }
    }
    static Bench bench;
    if (!bench.Start(width, height)) {
        std::fprintf(stderr, "glare_bench: no device or shaders\n");
        return 1;
    }
    constexpr int kRounds = 5;
    // The division drops a remainder: 200 frames give 40 a round, while 12 give 2 a round and so
    // 10 in all. The printed count is the real one.
    const int perRound = std::max(1, frames / kRounds);
    // The second index is the kind of frame: 0 with the step made once, 1 with it made three
    // times. Both arrays add up over the rounds.
    double cpu[Bench::kSteps][2] = {}, wall[Bench::kSteps][2] = {};
    // The rounds are the outer loop, so a slow drift of the machine falls on all steps and both
    // kinds of frame, not on whichever came last.
    for (int round = 0; round < kRounds; ++round)
        for (int s = 0; s < Bench::kSteps; ++s)
            for (int r = 0; r < 2; ++r) {
                const auto step = Bench::Step(s);
                // Three untimed frames absorb the change from the previous step or repeat count.
                for (int i = 0; i < 3; ++i) bench.Frame(step, r ? 3 : 1);
                const double c0 = ProcessCpuMs();
                const auto t0 = std::chrono::steady_clock::now();
                for (int i = 0; i < perRound; ++i) bench.Frame(step, r ? 3 : 1);
                cpu[s][r] += ProcessCpuMs() - c0;
                wall[s][r] += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            }
    // With the defaults this is 5 * 40 * 2 = 400. If the triple frames took 1000 ms in sum and the
    // single ones 600, one step costs 1 ms.
    const double n = double(kRounds * perRound) * 2;  // the margin of two more steps a frame
    std::printf("glare steps %ux%u (half-size glare targets), %d frames each, the margin of one step:\n", width,
                height, kRounds * perRound);
    // The reference's margin is the unit of the last column. As a difference of two measurements
    // it can come out as zero or less, and the column then shows 0.
    const double pass = (cpu[0][1] - cpu[0][0]) / n;
    for (int s = 0; s < Bench::kSteps; ++s) {
        const double c = (cpu[s][1] - cpu[s][0]) / n;
        std::printf("  %-42s CPU %7.2f ms, wall %6.2f ms, %5.1f passes\n", Bench::kNames[s], c,
                    (wall[s][1] - wall[s][0]) / n, pass > 0 ? c / pass : 0.0);
    }
    // std::_Exit does not flush the standard streams, so results still in the buffer would be lost
    // without this call.
    std::fflush(stdout);
    // The process ends here: the device and the window go with it.
    std::_Exit(0);
}
