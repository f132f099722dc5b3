// The engine fixture over a real headless device seen through a recording device: the caches'
// device calls are kept as text lines in order, the resources they make are real ones.
#pragma once

#include <d3d9.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TextureCache.h"
#include "scratch_dir.h"
#include "engine_fixture.h"
#include "saver_fakes.h"

// Writes a text line for each device call it overrides, then hands the call to a real headless
// device, so a test can check both the order of calls and the resources that come out. The fixture
// puts this recorder in app->device before it builds the world, and the tests read the lines
// through Calls. Taking down runs the other way: the world goes first, while its device still
// exists, then the device and the Direct3D object. The texture cache belongs to the whole process,
// so it is emptied at both ends of a test.
class RecordingDevice : public FakeDevice {
public:
    // Filled by CreateDevice in SetUp and released in TearDown. Tests call it directly when an
    // object must come into being without a trace line.
    IDirect3DDevice9* real = nullptr;
    std::vector<std::string> trace;
    // A failing value is returned by CreateVertexBuffer before the real device is reached. The
    // attempt still leaves its trace line.
    HRESULT createVertexBufferResult = D3D_OK;

    // The format is argument 2 for the attribute because the hidden this pointer is argument 1.
    // Text beyond 199 characters is cut off by vsnprintf, which still ends the line properly.
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[200];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        trace.push_back(line);
    }
    // The lines of the trace that begin with a prefix.
    std::vector<std::string> Calls(const std::string& prefix) const {
        // Matches only at the start of a line: "SetPixelShader" also finds "SetPixelShader null",
        // while "CreateTexture" does not find "CreateCubeTexture". The result is a copy, so it
        // stays valid when the trace is cleared.
        std::vector<std::string> out;
        for (const auto& t : trace)
            if (t.rfind(prefix, 0) == 0) out.push_back(t);
        return out;
    }

    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool, IDirect3DTexture9** t,
                          HANDLE* s) override {
        // Noted before the real call, so a creation that fails is in the trace too. Levels and
        // format are left out; a test that needs them asks the texture itself.
        Note("CreateTexture %ux%u", w, h);
        return real->CreateTexture(w, h, levels, usage, f, pool, t, s);
    }
    HRESULT CreateCubeTexture(UINT e, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool, IDirect3DCubeTexture9** t,
                              HANDLE* s) override {
        Note("CreateCubeTexture %u", e);
        return real->CreateCubeTexture(e, levels, usage, f, pool, t, s);
    }
    HRESULT CreateVertexBuffer(UINT bytes, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** vb,
                               HANDLE* s) override {
        Note("CreateVertexBuffer %u", bytes);
        if (FAILED(createVertexBufferResult)) return createVertexBufferResult;
        return real->CreateVertexBuffer(bytes, usage, fvf, pool, vb, s);
    }
    HRESULT CreateIndexBuffer(UINT bytes, DWORD usage, D3DFORMAT f, D3DPOOL pool, IDirect3DIndexBuffer9** ib,
                              HANDLE* s) override {
        Note("CreateIndexBuffer %u", bytes);
        return real->CreateIndexBuffer(bytes, usage, f, pool, ib, s);
    }
    HRESULT CreateVertexShader(const DWORD* tokens, IDirect3DVertexShader9** vs) override {
        Note("CreateVertexShader");
        return real->CreateVertexShader(tokens, vs);
    }
    HRESULT CreatePixelShader(const DWORD* tokens, IDirect3DPixelShader9** ps) override {
        Note("CreatePixelShader");
        return real->CreatePixelShader(tokens, ps);
    }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* e, IDirect3DVertexDeclaration9** d) override {
        Note("CreateVertexDeclaration");
        return real->CreateVertexDeclaration(e, d);
    }
    HRESULT BeginStateBlock() override {
        // Until EndStateBlock the device records state calls instead of applying them. They still
        // pass through here, so a block's contents stand between these two trace lines.
        Note("BeginStateBlock");
        return real->BeginStateBlock();
    }
    HRESULT EndStateBlock(IDirect3DStateBlock9** b) override {
        Note("EndStateBlock");
        return real->EndStateBlock(b);
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
        Note("RS %d %u", int(s), v);
        return real->SetRenderState(s, v);
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD v) override {
        Note("TSS %u %d %u", stage, int(s), v);
        return real->SetTextureStageState(stage, s, v);
    }
    HRESULT SetStreamSource(UINT n, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride) override {
        // The buffer's address is left out because it changes from run to run. The numbers are
        // stream, offset and stride, as in "SetStreamSource 0 0 32".
        Note("SetStreamSource %u %u %u", n, offset, stride);
        return real->SetStreamSource(n, vb, offset, stride);
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* ib) override {
        Note("SetIndices");
        return real->SetIndices(ib);
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* d) override {
        Note("SetVertexDeclaration");
        return real->SetVertexDeclaration(d);
    }
    HRESULT SetVertexShader(IDirect3DVertexShader9* vs) override {
        Note("SetVertexShader");
        return real->SetVertexShader(vs);
    }
    HRESULT SetPixelShader(IDirect3DPixelShader9* ps) override {
        // Null gets a line of its own, since it switches pixel shading off and does not select a
        // shader.
        Note(ps ? "SetPixelShader" : "SetPixelShader null");
        return real->SetPixelShader(ps);
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* t) override {
        Note("SetTexture %u", stage);
        return real->SetTexture(stage, t);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT vertices, UINT start,
                                 UINT primitives) override {
        Note("DrawIndexedPrimitive %d %d %u %u %u %u", int(type), base, minIndex, vertices, start, primitives);
        return real->DrawIndexedPrimitive(type, base, minIndex, vertices, start, primitives);
    }
};

class CacheTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        EmptyTextureCache();
        root = bttest::UseScratchDriveC("bt_cache_");
        app->DebugLogLevel = 1;
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        // A failed assertion leaves SetUp at once, yet TearDown still runs; that is why TearDown
        // tests the world, the device and d3d for null.
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24X8;
        // The device goes straight into recorder.real, so its own creation leaves no trace line.
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &recorder.real),
                  D3D_OK);
        app->device = &recorder;
        app->world = new C3World;
        fakes::SetPixelShaderSupport(true);
    }
    void TearDown() override {
        if (app->world) {
            // These steps must come before the device's release below, because the world's objects
            // belong to that device.
            app->world->InvalidateDeviceObjects();
            app->world->DeleteDeviceObjects();
            app->world->FinalCleanup();
            delete app->world;
            app->world = nullptr;
        }
        if (recorder.real) recorder.real->Release();
        if (d3d) d3d->Release();
        EmptyTextureCache();
        unsetenv("BRINETIDE_DRIVE_C");
        std::filesystem::remove_all(root);
        EngineTest::TearDown();
    }
    // The process-wide texture cache as at start: its textures belonged to a device that is gone.
    static void EmptyTextureCache() {
        for (int32_t i = 0; i < textureCache.count; ++i) {
            // The pointer is dropped without a Release. An empty key marks the entry as free, and
            // entries at or past count are not touched.
            textureCache.textures[i] = nullptr;
            textureCache.keys[i][0] = '\0';
        }
        textureCache.count = 0;
    }
    std::string LogFile() {
        // Binary mode keeps "\r\n" as written, which one test searches for. A file that does not
        // exist gives an empty string, so every count on it is zero.
        std::ifstream in(root / "log" / "Z9log.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static size_t Occurrences(const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    // Held by value, so it is still there when TearDown deletes the world that calls it.
    RecordingDevice recorder;
    IDirect3D9* d3d = nullptr;
    std::filesystem::path root;
};
