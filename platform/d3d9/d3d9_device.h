// The Direct3D 9 device: state tracking, validation and API semantics over the GL back end.
//
// State is grouped by lifetime: `state_` is what the application set (reset by Reset), the caches
// (programs, layouts) live as long as the device, and `frame_` is per-frame bookkeeping.
#pragma once

#include <d3d9.h>

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "d3d9_object.h"
#include "d3d9_resources.h"
#include "d3d9_trace.h"
#include "gl_backend.h"
#include "shader/shader.h"

// Declares a device that stores what the application sets and turns it into GL work when a draw
// needs it. The setters' values sit in DeviceState; the dirty flags, change stamps and register
// ranges in Device tell the draw path which derived pieces (raster state, program, vertex layout,
// uniforms) are out of date. Programs and layouts are cached under keys made of object ids and
// packed state, so going back to an earlier combination is a lookup and not a rebuild. Shaders,
// declarations and state blocks are child objects that share the device's reference count through
// ChildAddRef and ChildRelease.
struct SDL_Window;

namespace btd3d {

class Direct3D;

class VertexDeclaration final : public Object<IDirect3DVertexDeclaration9> {
public:
    VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements, uint32_t initialRefs = 1);
    ~VertexDeclaration() override;
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
    // The draw path walks this whole vector, so the marker has to stay out: D3DDECL_END has usage
    // 0 and usage index 0, which would read as a second position, and stream 255, which is no
    // valid shift for the stream mask.
    std::vector<D3DVERTEXELEMENT9> elements;  // without the end marker
    // Stands for the declaration in LayoutKey, where 0 means that none is set, so a real id must
    // not be 0.
    uint32_t id;

protected:
    bool Matches(REFIID riid) const override { return riid == IID_IDirect3DVertexDeclaration9; }
};

// Serves both shader kinds through the two aliases below. Some fields matter to one kind: the draw
// path reads `glsl` and `inputs` for vertex shaders and `alphaMemo` for pixel shaders.
template <class Iface>
class ShaderObject final : public Object<Iface> {
public:
    ShaderObject(Device* device, std::vector<uint32_t> tokens, shader::Program program);
    ~ShaderObject() override;
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    HRESULT GetFunction(void* data, UINT* size) override;
    std::vector<uint32_t> tokens;
    shader::Program program;
    // Pixel shaders have no single text to keep here: WritePixelGlsl also takes the ShaderKey, so
    // their GLSL varies with fog, alpha function and sampler types.
    std::string glsl;  // vertex shaders only: generated once
    // CurrentLayout pairs these with declaration elements by usage and usage index, and takes the
    // input's register number as the attribute location.
    std::vector<shader::VertexInput> inputs;
    // Stands for the shader in ProgramKey and LayoutKey, where 0 means the fixed function, so a
    // real id must not be 0.
    uint32_t id;
    // Pixel shaders: the inputs of the last alpha range worked out, and that range.
    struct AlphaMemo {
        // False until AlphaTestCannotReject has filled the memo once. The two masks below depend
        // on the program alone, so they are not worked out again after that.
        bool valid = false;
        uint16_t sampled = 0;   // stages the program samples
        // Bit i stands for register i, so 32 bits cover the whole pixel constant file. A change to
        // a register outside this mask leaves the memo usable.
        uint32_t reads = 0;     // constant registers it reads from the file
        // Registers outside `reads` are neither copied here nor compared, so their entries say
        // nothing about the current file.
        std::array<std::array<float, 4>, 32> constants{};  // the registers the program reads
        // Compared as a whole array. That works because unsampled stages hold the same default
        // range here as in freshly made PixelInputs.
        std::array<shader::Range4, 16> samples{};           // the stages it samples
        std::array<shader::Range4, 2> colors{};
        // The alpha range that follows from the inputs above. The compare function and the
        // reference value are not among them, so changing either one reuses this range.
        shader::Range alpha;
    } alphaMemo;

protected:
    bool Matches(REFIID riid) const override;
};
using VertexShader = ShaderObject<IDirect3DVertexShader9>;
using PixelShader = ShaderObject<IDirect3DPixelShader9>;

// One recorded Set* call of a state block.
struct StateOp {
    enum class Kind : uint8_t { Render, Stage, Sampler, Texture, VertexShader, PixelShader, Declaration };
    Kind kind;
    uint32_t index;  // stage or sampler
    uint32_t type;   // state type
    DWORD value;
    // The type is erased, so `kind` is the only record of which interface this must be cast back
    // to.
    void* object;    // texture, shader or declaration interface
    Lifetime* keeper; // what keeps `object` alive while the block holds it
};

class StateBlock final : public Object<IDirect3DStateBlock9> {
public:
    explicit StateBlock(Device* device);
    ~StateBlock() override;
    HRESULT GetDevice(IDirect3DDevice9** out) override;
    HRESULT Capture() override;
    HRESULT Apply() override;
    void Record(const StateOp& op);
    std::vector<StateOp> ops;

protected:
    bool Matches(REFIID riid) const override { return riid == IID_IDirect3DStateBlock9; }
};

// Everything the application sets; Reset returns it to the defaults.
struct DeviceState {
    // Indexed by the D3DRENDERSTATETYPE value itself. Float states such as the depth biases and
    // the fog start, end and density are kept as their bit patterns and must be read with memcpy,
    // not with a conversion.
    std::array<DWORD, 256> render{};
    // Indexed by sampler, then by D3DSAMPLERSTATETYPE. The types run from 1 to 13, so slot 0 is
    // spare and saves subtracting one.
    std::array<std::array<DWORD, 14>, 16> sampler{};
    // Indexed by stage, then by D3DTEXTURESTAGESTATETYPE, whose highest value is 32.
    std::array<std::array<DWORD, 33>, 8> stage{};
    // Indexed by D3DTRANSFORMSTATETYPE. View and projection have small numbers, while the world
    // matrices start at 256, which is the entry the fixed-function path uses as WORLD.
    std::array<D3DMATRIX, 512> transforms{};
    // Three parallel arrays describe a binding: the keeper holds the lifetime, `textures` is what
    // drawing reads, and `textureIfaces` is the interface pointer BoundTexture hands out. They
    // have to change together, or a draw could use images whose keeper has gone.
    std::array<Binding<Lifetime>, 16> textureKeepers;
    std::array<ImageStore*, 16> textures{};
    std::array<IDirect3DBaseTexture9*, 16> textureIfaces{};
    // A stream may stay empty as long as the current declaration does not read it; if it does,
    // PrepareDraw drops the draw.
    struct Stream {
        Binding<VertexBuffer> buffer;
        UINT offset = 0, stride = 0;
    };
    std::array<Stream, 16> streams;
    Binding<IndexBuffer> indices;
    Binding<VertexDeclaration> declaration;
    Binding<VertexShader> vertexShader;
    Binding<PixelShader> pixelShader;
    DWORD fvf = 0;
    // The raw pointers below own nothing, so a keeper has to be changed along with its pointer.
    Binding<Lifetime> renderTargetKeeper, depthKeeper;
    // PrepareDraw dereferences this without asking, so a target must be in place before a draw
    // gets that far. `depth` may be null, which means drawing without a depth surface.
    Surface* renderTarget = nullptr;
    Surface* depth = nullptr;
    D3DVIEWPORT9 viewport{};
    RECT scissor{};  // the whole target after every SetRenderTarget
    std::array<std::array<float, 4>, 256> vsConst{};
    std::array<std::array<float, 4>, 32> psConst{};
    // A register whose stamp is above a program's `vsSeen` is out of date in that program. With
    // `vsSeen` 5 and stamps 6 and 7 on registers 10 and 12, that program is sent registers 10 to
    // 12.
    std::array<uint64_t, 256> vsStamp{};  // when each register last changed
    std::array<uint64_t, 32> psStamp{};
    // The newest stamp of each file. One comparison with a program's `vsSeen` or `psSeen` then
    // shows whether anything is missing, before any register is looked at, so these must never lag
    // behind the stamps.
    uint64_t vsChanged = 0, psChanged = 0;
};

class Device final : public IDirect3DDevice9 {
public:
    Device(Direct3D* d3d, std::unique_ptr<btgl::Backend> backend, UINT adapter, HWND focus, DWORD flags);
    ~Device();
    // Builds the back buffer and the automatic depth surface; fails on bad parameters.
    HRESULT Init(D3DPRESENT_PARAMETERS* pp);

    // Reference counts of device children, see d3d9_object.h.
    void ChildAddRef() { ++refs_; }
    // Goes through the public Release, because a child's release may be the one that brings the
    // shared count to zero. Adding a reference has no such case and can simply increment.
    void ChildRelease() { Release(); }
    // Takes a signed step, so one method serves both directions. The count stays right only if an
    // object takes back exactly what it added.
    void ResettableAlive(int delta) { resettableAlive_ += delta; }
    btgl::Backend& Gl() { return *backend_; }
    // True for both Lost and NotReset. Draw calls then still return D3D_OK but send nothing to the
    // back end.
    bool Lost() const { return lost_ != LossState::None; }
    // Increments before returning, so the first id is 1 and 0 stays free to mean "none" in the
    // cache keys.
    uint32_t NextId() { return ++nextId_; }
    void Forget(VertexDeclaration* decl);
    void Forget(IUnknown* shader, uint32_t id);
    void ForgetImages(ImageStore* images);
    StateBlock* Recording() const { return recording_; }
    // The index is not checked, so callers must pass a stage from 0 to 15.
    IDirect3DBaseTexture9* BoundTexture(DWORD stage) const { return state_.textureIfaces[stage]; }
    void ApplyOp(const StateOp& op);
    Trace& Tracer() { return trace_; }

    // Test hooks (d3d9/d3d9_test_hooks.h).
    void ForceLoss() { lost_ = LossState::Lost; }
    // Sets 1 or 0 and never goes back to -1, so after the first call SDL's own answer stays
    // overridden.
    void SetFocusOverride(bool hasFocus) { focusOverride_ = hasFocus ? 1 : 0; }
    btgl::CallCounts GlCounts() const { return backend_->Counts(); }
    void WaitIdle() { backend_->Finish(); }
    // Draws made with the alpha test on, and those of them whose program left it out.
    uint64_t AlphaTestedDraws() const { return alphaTested_; }
    uint64_t AlphaLeftOutDraws() const { return alphaLeftOutDraws_; }
    // ApplyRaster bakes the switch into `raster_`, hence the dirty flag. The alpha-test cut reads
    // the switch again on each alpha-tested draw and needs no flag.
    void SetStateCuts(bool on) { stateCuts_ = on, rasterDirty_ = true; }
    std::vector<uint8_t> PresentedImage(UINT& width, UINT& height);
    bool BackBufferIsWindow() const { return backend_->BackBufferIsWindow(); }
    std::vector<uint8_t> WindowImage(UINT& width, UINT& height) {
        return backend_->ReadWindow(PresentationWindow(nullptr), width, height);
    }

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IDirect3DDevice9
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT EvictManagedResources() override;
    HRESULT GetDirect3D(IDirect3D9** out) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) override;
    HRESULT SetCursorProperties(UINT x, UINT y, IDirect3DSurface9* bitmap) override;
    void SetCursorPosition(int x, int y, DWORD flags) override;
    BOOL ShowCursor(BOOL show) override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9**) override;
    HRESULT GetSwapChain(UINT, IDirect3DSwapChain9**) override;
    UINT GetNumberOfSwapChains() override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override;
    HRESULT Present(const RECT* src, const RECT* dst, HWND window, const RGNDATA* dirty) override;
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override;
    HRESULT GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* status) override;
    HRESULT SetDialogBoxMode(BOOL enable) override;
    void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override;
    void GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) override;
    HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** out, HANDLE* shared) override;
    HRESULT CreateVolumeTexture(UINT w, UINT h, UINT d, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DVolumeTexture9** out, HANDLE* shared) override;
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** out, HANDLE* shared) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                               HANDLE* shared) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** out,
                              HANDLE* shared) override;
    HRESULT CreateRenderTarget(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality, BOOL lockable,
                               IDirect3DSurface9** out, HANDLE* shared) override;
    HRESULT CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality,
                                      BOOL discard, IDirect3DSurface9** out, HANDLE* shared) override;
    HRESULT UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dest) override;
    HRESULT GetFrontBufferData(UINT, IDirect3DSurface9*) override;
    HRESULT StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE) override;
    HRESULT ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) override;
    HRESULT CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** out,
                                        HANDLE* shared) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* target) override;
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** out) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* depth) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** out) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override;
    HRESULT SetViewport(const D3DVIEWPORT9* vp) override;
    HRESULT GetViewport(D3DVIEWPORT9* vp) override;
    HRESULT SetMaterial(const D3DMATERIAL9*) override;
    HRESULT GetMaterial(D3DMATERIAL9*) override;
    HRESULT SetLight(DWORD, const D3DLIGHT9*) override;
    HRESULT GetLight(DWORD, D3DLIGHT9*) override;
    HRESULT LightEnable(DWORD, BOOL) override;
    HRESULT GetLightEnable(DWORD, BOOL*) override;
    HRESULT SetClipPlane(DWORD, const float*) override;
    HRESULT GetClipPlane(DWORD, float*) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9**) override;
    HRESULT BeginStateBlock() override;
    HRESULT EndStateBlock(IDirect3DStateBlock9** out) override;
    HRESULT SetClipStatus(const D3DCLIPSTATUS9*) override;
    HRESULT GetClipStatus(D3DCLIPSTATUS9*) override;
    HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** out) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT ValidateDevice(DWORD* passes) override;
    HRESULT SetPaletteEntries(UINT, const PALETTEENTRY*) override;
    HRESULT GetPaletteEntries(UINT, PALETTEENTRY*) override;
    HRESULT SetCurrentTexturePalette(UINT) override;
    HRESULT GetCurrentTexturePalette(UINT*) override;
    HRESULT SetScissorRect(const RECT*) override;
    HRESULT GetScissorRect(RECT*) override;
    HRESULT SetSoftwareVertexProcessing(BOOL) override;
    BOOL GetSoftwareVertexProcessing() override;
    HRESULT SetNPatchMode(float) override;
    float GetNPatchMode() override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT count) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*, UINT) override;
    HRESULT ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9*, IDirect3DVertexDeclaration9*, DWORD) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* decl) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** out) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT GetFVF(DWORD* fvf) override;
    HRESULT CreateVertexShader(const DWORD* function, IDirect3DVertexShader9** out) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* vs) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** out) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetVertexShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT SetVertexShaderConstantI(UINT, const int*, UINT) override;
    HRESULT GetVertexShaderConstantI(UINT, int*, UINT) override;
    HRESULT SetVertexShaderConstantB(UINT, const BOOL*, UINT) override;
    HRESULT GetVertexShaderConstantB(UINT, BOOL*, UINT) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* vb, UINT offset, UINT stride) override;
    HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** out, UINT* offset, UINT* stride) override;
    HRESULT SetStreamSourceFreq(UINT, UINT) override;
    HRESULT GetStreamSourceFreq(UINT, UINT*) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* ib) override;
    HRESULT GetIndices(IDirect3DIndexBuffer9** out) override;
    HRESULT CreatePixelShader(const DWORD* function, IDirect3DPixelShader9** out) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* ps) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** out) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT GetPixelShaderConstantF(UINT start, float* data, UINT count) override;
    HRESULT SetPixelShaderConstantI(UINT, const int*, UINT) override;
    HRESULT GetPixelShaderConstantI(UINT, int*, UINT) override;
    HRESULT SetPixelShaderConstantB(UINT, const BOOL*, UINT) override;
    HRESULT GetPixelShaderConstantB(UINT, BOOL*, UINT) override;
    HRESULT DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*) override;
    HRESULT DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*) override;
    HRESULT DeletePatch(UINT) override;
    HRESULT CreateQuery(D3DQUERYTYPE, IDirect3DQuery9**) override;

private:
    enum class LossState : uint8_t { None, Lost, NotReset };
    // Holds what the generated program text depends on. A setting that changes the GLSL must be
    // part of this key, or CurrentProgram would return a program made for another setting. Values
    // sent as uniforms, such as the fog colour or the alpha reference, stay out, or each new value
    // would create another program.
    struct ProgramKey {
        uint32_t vs, ps;
        // CurrentProgram fills this only without a pixel shader, and `inputs` only without a
        // vertex shader. Otherwise they stay zero, so fixed-function state that a shader ignores
        // does not create duplicate entries.
        std::array<uint64_t, 8> stages;  // fixed-function stage set (no pixel shader)
        uint64_t inputs;                 // fixed-function vertex inputs (no vertex shader)
        shader::ShaderKey key;
        // Being defaulted, this takes in any field added later. The hash does not, but a field
        // missing there costs collisions and not wrong matches.
        bool operator==(const ProgramKey&) const = default;
    };
    struct ProgramKeyHash {
        size_t operator()(const ProgramKey& k) const;
    };
    // A program together with a copy of the uniform values last sent to it. GL keeps uniforms per
    // program, so these copies must be per program too; a shared copy would skip uploads that
    // another program still needs.
    struct ProgramEntry {
        btgl::Handle gl = 0;
        uint64_t vsSeen = 0, psSeen = 0;  // constant stamps already uploaded
        // Zero cannot equal a real shift, which is for example 1/640 across a viewport 640 wide,
        // so the first draw sends it.
        float fixup[4] = {0, 0, 0, 0};
        // Colour channels lie between 0 and 1, so -1 never matches and the first draw uploads. The
        // texture factor and alpha reference below start at -1 for the same reason.
        float fog[4] = {-1, -1, -1, -1};
        float tfactor[4] = {-1, -1, -1, -1};
        float alphaRef = -1.0f;
        float wvp[16] = {};
        float fogDepth[4] = {}, ffFog[4] = {};  // fixed-function vertex fog
        // PrepareDraw looks at the bits from kFfFogModeShift upwards to see whether this program
        // needs the vertex fog uniforms.
        uint64_t inputs = 0;                     // the fixed-function inputs it was made for
        // Failed programs stay in the cache with this set, so later draws with the same key are
        // skipped without another compile.
        bool failed = false;
    };
    // The shader is part of the key because it decides the attribute locations: the same
    // declaration maps to the shader's input registers with one, and to the fixed-function
    // locations without.
    struct LayoutKey {
        uint32_t declaration, vs;  // ids; an FVF code has a declaration of its own
        bool operator==(const LayoutKey&) const = default;
    };
    struct LayoutKeyHash {
        // Multiplying first keeps swapped ids apart: declaration 2 with shader 5 gives 2000006 ^ 5
        // = 2000003, while 5 with 2 gives 5000015 ^ 2 = 5000013. A plain XOR would give 7 for
        // both.
        size_t operator()(const LayoutKey& k) const { return size_t(k.declaration) * 1000003u ^ k.vs; }
    };

    void SetDefaults();
    void ClearState();  // drops every binding; SetDefaults refills the values
    void ApplyRenderState(DWORD state, DWORD value);
    void ApplyStageState(DWORD stage, DWORD type, DWORD value);
    void ApplySamplerState(DWORD sampler, DWORD type, DWORD value);
    void ApplyTexture(DWORD stage, IDirect3DBaseTexture9* texture);
    void ApplyVertexShader(VertexShader* vs);
    void ApplyPixelShader(PixelShader* ps);
    void ApplyDeclaration(VertexDeclaration* decl);
    [[nodiscard]] HRESULT MakeImplicitSurfaces();
    void ApplyFullScreen();
    void UpdateLoss();
    bool HasFocus();
    SDL_Window* PresentationWindow(HWND override);
    void SetRenderTargetSurface(Surface* s);
    void SetDepthSurface(Surface* s);
    [[nodiscard]] bool PrepareDraw();
    ProgramEntry* CurrentProgram();
    btgl::Handle CurrentLayout();
    void ApplyRaster();
    std::array<uint64_t, 8> FixedFunctionStages() const;
    uint64_t FixedFunctionInputs() const;
    shader::ShaderKey CurrentShaderKey() const;
    bool AlphaTestCannotReject();
    shader::Range4 SampleRange(uint32_t stage);
    std::array<shader::Range4, 2> ColorRanges() const;

    ULONG refs_ = 1;
    Direct3D* d3d_;
    // Declared ahead of the surfaces and `state_`. Members are destroyed in reverse order, so
    // those go while the back end still exists.
    std::unique_ptr<btgl::Backend> backend_;
    UINT adapter_;
    HWND focus_;
    DWORD flags_;
    D3DPRESENT_PARAMETERS pp_{};
    D3DGAMMARAMP gamma_{};
    LossState lost_ = LossState::None;
    int resettableAlive_ = 0;
    int focusOverride_ = -1;  // tests: 1 focused, 0 not, -1 ask SDL
    bool focusReal_ = true;   // false on SDL drivers that never give focus (offscreen, dummy)
    bool hadFocus_ = false;   // a window that never had focus (still starting up) cannot lose it
    uint32_t nextId_ = 0;
    bool inScene_ = false;
    StateBlock* recording_ = nullptr;
    Trace trace_;

    std::unique_ptr<Surface> backBuffer_, autoDepth_;
    DeviceState state_;

    // Derived state, rebuilt lazily at draw time.
    bool rasterDirty_ = true, programDirty_ = true, layoutDirty_ = true;
    // One bit per sampler. It starts with all 16 set, so the first prepared draw sends every
    // sampler state.
    uint32_t samplerDirty_ = 0xFFFF;
    ProgramEntry* program_ = nullptr;
    // CurrentShaderKey reads this, so it has to be settled before the program is looked up, and a
    // change of it must set `programDirty_`.
    bool alphaLeftOut_ = false;  // the draw's alpha test cannot reject: its program goes without
    uint64_t alphaTested_ = 0, alphaLeftOutDraws_ = 0;
    bool stateCuts_ = true;  // tests and benches: off keeps every state as set
    btgl::RasterState raster_{};
    // Set by CurrentLayout on each call, even when the layout itself comes from the cache, so it
    // always belongs to the same declaration as `layout_`.
    uint32_t streamMask_ = 0;  // streams the current declaration reads
    // A unit whose texture was removed must be visited once more to unbind it. PrepareDraw then
    // rebuilds the mask from the units that are still bound.
    uint32_t textureMask_ = 0;  // units bound now or changed since the last draw
    // Registers changed since the last upload, and the program that upload went to.
    UINT vsLo_ = 256, vsHi_ = 0, psLo_ = 32, psHi_ = 0;
    // The range `vsLo_` to `vsHi_` counts changes since the upload to this program and is
    // meaningless for any other, which must go by the stamps instead. A low end above the high end
    // means an empty range. The pixel side works the same way.
    ProgramEntry* vsUploaded_ = nullptr;
    ProgramEntry* psUploaded_ = nullptr;
    btgl::Handle layout_ = 0;
    // `program_`, `vsUploaded_` and `psUploaded_` point into this map. Inserting never moves an
    // unordered_map's elements, so they survive growth, but erasing an entry must also clear the
    // pointers to it.
    std::unordered_map<ProgramKey, ProgramEntry, ProgramKeyHash> programs_;
    std::unordered_map<LayoutKey, btgl::Handle, LayoutKeyHash> layouts_;
    std::unordered_map<uint32_t, VertexDeclaration*> fvfDeclarations_;
};

}  // namespace btd3d
