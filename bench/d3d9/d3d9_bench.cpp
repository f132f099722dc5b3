// Replays a frame-like stream (draws with state-block applies, constant updates, texture and stream
// changes) through the Direct3D layer and as hand-written GL; the CPU-time ratio is the layer's cost.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <d3d9.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "d3d9/d3d9_test_hooks.h"
#include "shader/shader.h"

namespace {

// A frame of 300 draws applies a state block at each tenth draw, 30 times in all. Texture and
// buffer indices are the draw number modulo 8 and 4, so neighbouring draws differ in both.
constexpr int kDraws = 300;
constexpr int kTextures = 8;
constexpr int kBuffers = 4;

// Both shaders read a constant that the loop updates: c4 shifts the texture coordinate here and c0
// scales the colour in the pixel shader. The position has three floats and its missing w reads as
// 1, so it is already in clip space.
constexpr const char* kVs = "vs_2_0\ndcl_position v0\ndcl_texcoord v1\nmov oPos, v0\nadd oT0, v1, c4\n";
constexpr const char* kPs = "ps_2_0\ndcl t0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0, r0, c0\nmov oC0, r0\n";

struct Vertex {
    float x, y, z, u, v;
};
// A small triangle pair: the benchmark measures the CPU side, not rasterisation.
const Vertex kQuad[6] = {{-0.1f, 0.1f, 0.5f, 0, 0}, {0.1f, 0.1f, 0.5f, 1, 0}, {-0.1f, -0.1f, 0.5f, 0, 1},
                         {-0.1f, -0.1f, 0.5f, 0, 1}, {0.1f, 0.1f, 0.5f, 1, 0}, {0.1f, -0.1f, 0.5f, 1, 1}};

// Values already set are kept, because the last argument is 0. Both benchmarks call this before
// they touch the video system, so either can run alone or first.
void Environment() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("BRINETIDE_HEADLESS", "1", 0);
}

// Resources, shaders and state blocks are built before the timing loop, so only the replay of the
// frame is timed. The loop's binds, constants and state changes must stay in step with those in
// DirectGl, or the ratio of the two times loses its meaning.
void ThroughLayer(benchmark::State& state) {
    Environment();
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = pp.BackBufferHeight = 64;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24X8;
    IDirect3DDevice9* dev = nullptr;
    if (!d3d || d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) != D3D_OK) {
        // SkipWithError only marks the run as failed and does not leave the function, so the
        // return has to follow it.
        state.SkipWithError("no device");
        return;
    }
    std::vector<uint32_t> vsTokens, psTokens;
    std::string error;
    if (!shader::Assemble(kVs, vsTokens, error) || !shader::Assemble(kPs, psTokens, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    dev->CreateVertexShader(reinterpret_cast<const DWORD*>(vsTokens.data()), &vs);
    dev->CreatePixelShader(reinterpret_cast<const DWORD*>(psTokens.data()), &ps);
    // This describes Vertex: three floats at offset 0, then two at offset 12, in steps of 20
    // bytes. A change to the struct must be repeated here and in the attribute formats of
    // DirectGl.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    dev->CreateVertexDeclaration(elements, &decl);
    IDirect3DTexture9* textures[kTextures];
    for (auto& t : textures) {
        dev->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
        D3DLOCKED_RECT lr;
        t->LockRect(0, &lr, nullptr, 0);
        // The fill covers whole rows with any padding, hence 16 times the pitch. Each channel gets
        // 0x80, the same texels that DirectGl uploads.
        std::memset(lr.pBits, 0x80, 16 * lr.Pitch);
        t->UnlockRect(0);
    }
    IDirect3DVertexBuffer9* buffers[kBuffers];
    for (auto& b : buffers) {
        dev->CreateVertexBuffer(sizeof kQuad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &b, nullptr);
        void* p;
        b->Lock(0, 0, &p, 0);
        std::memcpy(p, kQuad, sizeof kQuad);
        b->Unlock();
    }
    IDirect3DStateBlock9* blocks[2];
    // Calls between BeginStateBlock and EndStateBlock are recorded, not applied. Block 0 is opaque
    // with depth writes on; block 1 blends by source alpha with depth writes off. They differ in
    // all four states, so switching between them changes each one.
    for (int i = 0; i < 2; ++i) {
        dev->BeginStateBlock();
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, i);
        dev->SetRenderState(D3DRS_SRCBLEND, i ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
        dev->SetRenderState(D3DRS_DESTBLEND, i ? D3DBLEND_INVSRCALPHA : D3DBLEND_ZERO);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, !i);
        dev->EndStateBlock(&blocks[i]);
    }
    dev->SetVertexShader(vs);
    dev->SetPixelShader(ps);
    dev->SetVertexDeclaration(decl);
    float c[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    uint64_t frames = 0;
    // The count starts after the setup, so the difference taken after the loop holds only the
    // calls made by the replayed frames.
    btd3d::test::GlCallCounts start = btd3d::test::GlCounts(dev);
    for (auto _ : state) {
        ++frames;
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        dev->BeginScene();
        for (int i = 0; i < kDraws; ++i) {
            // Draws 0 to 9 use block 0, draws 10 to 19 block 1, draws 20 to 29 block 0 again. The
            // last ten draws of a frame use block 1, so the next frame's first apply is also a
            // real change.
            if (i % 10 == 0) blocks[(i / 10) & 1]->Apply();
            // The value differs from that of the draw before (draw 150 gives 0.5, draw 151 about
            // 0.503), so no constant update repeats what is already set.
            c[0] = float(i) / kDraws;
            dev->SetVertexShaderConstantF(4, c, 1);
            dev->SetPixelShaderConstantF(0, c, 1);
            dev->SetTexture(0, textures[i % kTextures]);
            dev->SetStreamSource(0, buffers[i % kBuffers], 0, sizeof(Vertex));
            dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
        }
        dev->EndScene();
        // Waiting for the GL to finish puts the whole of a frame's work inside its own iteration.
        // DirectGl waits at the same point.
        glFinish();
    }
    btd3d::test::GlCallCounts end = btd3d::test::GlCounts(dev);
    // The conditional keeps the division valid if the loop body did not run.
    state.counters["gl_calls_per_frame"] = double(end.issued - start.issued) / double(frames ? frames : 1);
    for (auto* b : blocks) b->Release();
    for (auto* b : buffers) b->Release();
    for (auto* t : textures) t->Release();
    decl->Release();
    vs->Release();
    ps->Release();
    dev->Release();
    d3d->Release();
}

// A compile error is not reported here. It makes the link fail, and the caller tests the link
// status.
GLuint Compile(GLenum stage, const char* text) {
    GLuint s = glCreateShader(stage);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

// The same frame as hand-written GL 4.5: one program, the same binds, uniforms and state changes.
void DirectGl(benchmark::State& state) {
    Environment();
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    // SDL reads these attributes when it creates the window and context, so they must be set
    // first. The code below needs 4.5 for glClipControl and the calls that take object names
    // without binding them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    // The window's size does not matter: it only carries the context, and drawing goes to the
    // 64x64 framebuffer below.
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        state.SkipWithError("no GL context");
        return;
    }
    // The same GLSL the layer runs, so both sides do the same GL work.
    std::vector<uint32_t> vsTokens, psTokens;
    std::string error;
    shader::Program vsProgram, psProgram;
    // The chain stops at the first step that fails, so error holds the message of that step.
    if (!shader::Assemble(kVs, vsTokens, error) || !shader::Assemble(kPs, psTokens, error) ||
        !shader::Parse(vsTokens, vsProgram, error) || !shader::Parse(psTokens, psProgram, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::string vs = shader::WriteVertexGlsl(vsProgram);
    std::string fs = shader::WritePixelGlsl(psProgram, shader::ShaderKey{});
    GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, vs.c_str()));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, fs.c_str()));
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        state.SkipWithError("program did not link");
        return;
    }
    // The locations are those of the uniform arrays that stand for the constant registers. The
    // vertex shader's c4 is element 4 of its array, hence vsC + 4 in the loop, while the pixel
    // shader's c0 is the first element.
    GLint vsC = glGetUniformLocation(program, "vs_c"), psC = glGetUniformLocation(program, "ps_c");
    GLuint fbo, color, depth, vao, textures[kTextures], buffers[kBuffers];
    glCreateTextures(GL_TEXTURE_2D, 1, &color);
    // The targets have the 64x64 size of the layer's back buffer and also 24 bits of depth, so
    // both sides fill the same number of pixels.
    glTextureStorage2D(color, 1, GL_RGBA8, 64, 64);
    glCreateTextures(GL_TEXTURE_2D, 1, &depth);
    glTextureStorage2D(depth, 1, GL_DEPTH24_STENCIL8, 64, 64);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, color, 0);
    glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, depth, 0);
    glCreateTextures(GL_TEXTURE_2D, kTextures, textures);
    std::vector<uint8_t> texels(16 * 16 * 4, 0x80);
    for (GLuint t : textures) {
        glTextureStorage2D(t, 1, GL_RGBA8, 16, 16);
        glTextureSubImage2D(t, 0, 0, 0, 16, 16, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    }
    glCreateBuffers(kBuffers, buffers);
    for (GLuint b : buffers) glNamedBufferData(b, sizeof kQuad, kQuad, GL_STATIC_DRAW);
    glCreateVertexArrays(1, &vao);
    glEnableVertexArrayAttrib(vao, 0);
    glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 0, 0);
    glEnableVertexArrayAttrib(vao, 1);
    // The texture coordinate starts after three floats, at byte 12. Both attributes read from
    // binding 0, so one buffer bind in the loop switches position and coordinate together.
    glVertexArrayAttribFormat(vao, 1, 2, GL_FLOAT, GL_FALSE, 12);
    glVertexArrayAttribBinding(vao, 1, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    glViewport(0, 0, 64, 64);
    glUseProgram(program);
    glBindVertexArray(vao);
    // The layer's conventions and Direct3D's default states, so both rasterise the same.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    glEnable(GL_DEPTH_TEST);
    // Equal depths have to pass: the quads all lie at 0.5, and a strict less would reject those
    // drawn after the first one that stored its depth.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    float c[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float clearColor[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        glClearBufferfv(GL_COLOR, 0, clearColor);
        glClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 0);
        for (int i = 0; i < kDraws; ++i) {
            // The same switch as the layer's two blocks, written out: draws 0 to 9 opaque with
            // depth writes, draws 10 to 19 blended without them.
            if (i % 10 == 0) {
                bool blend = (i / 10) & 1;
                if (blend) glEnable(GL_BLEND); else glDisable(GL_BLEND);
                glBlendFunc(blend ? GL_SRC_ALPHA : GL_ONE, blend ? GL_ONE_MINUS_SRC_ALPHA : GL_ZERO);
                glDepthMask(!blend);
            }
            c[0] = float(i) / kDraws;
            glProgramUniform4fv(program, vsC + 4, 1, c);
            glProgramUniform4fv(program, psC, 1, c);
            glBindTextureUnit(0, textures[i % kTextures]);
            glVertexArrayVertexBuffer(vao, 0, buffers[i % kBuffers], 0, sizeof(Vertex));
            glDrawArrays(GL_TRIANGLES, 0, 6);
        }
        glFinish();
    }
    // The context goes before its window, and the program, textures and buffers go with the
    // context, so they are not deleted one by one.
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

BENCHMARK(ThroughLayer)->Unit(benchmark::kMicrosecond);
BENCHMARK(DirectGl)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
