// The device's life: creation, reference counts, loss and Reset, targets, Clear, Present, read-back.
#include "d3d9_device.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "d3d9_direct3d.h"
#include "d3d9_test_hooks.h"
#include "win32/win32_sdl.h"

namespace btd3d {

// Only stores what creation supplied and takes over the back end; the back buffer and depth
// surface do not exist until Init has succeeded.
Device::Device(Direct3D* d3d, std::unique_ptr<btgl::Backend> backend, UINT adapter, HWND focus, DWORD flags)
    : d3d_(d3d), backend_(std::move(backend)), adapter_(adapter), focus_(focus), flags_(flags) {
    // Keeps the Direct3D object alive as long as the device; the destructor gives this reference
    // back as its last step.
    d3d_->AddRef();
    const char* driver = SDL_GetCurrentVideoDriver();
    // SDL's "offscreen" and "dummy" drivers have no real input focus, so HasFocus must not believe
    // their window flags: a full-screen device would look unfocused. A null driver name counts as
    // a real one.
    focusReal_ = !(driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0));
    // The identity ramp: multiplying by 257 copies the 8-bit index into both bytes of the 16-bit
    // entry, so 0 stays 0, 128 becomes 0x8080 and 255 becomes 0xFFFF.
    for (int i = 0; i < 256; ++i) gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = WORD(i * 257);
}

// Teardown runs from the users of the back end to the back end itself: bindings, declarations,
// programs, layouts and implicit surfaces first, then the back end, then the reference on the
// Direct3D object. Keep that order when adding a member that owns GL objects.
Device::~Device() {
    // Unbinding may delete objects the application already released; the back end must still live.
    delete recording_;  // a block never ended holds no reference
    recording_ = nullptr;
    ClearState();
    for (auto& [fvf, decl] : fvfDeclarations_) decl->Unbind();
    // An entry can sit in the map with gl at 0; there is no program to destroy for it.
    for (auto& [key, entry] : programs_)
        if (entry.gl) backend_->DestroyProgram(entry.gl);
    for (auto& [key, layout] : layouts_) backend_->DestroyLayout(layout);
    backBuffer_.reset();
    autoDepth_.reset();
    backend_.reset();
    d3d_->Release();
}

// Shared by creation and Reset. It completes the parameters in pp_, makes the implicit surfaces,
// and only then sets the default state and the window. A failure can come after pp_ has been
// overwritten, which is why Reset keeps a copy of the old parameters.
HRESULT Device::Init(D3DPRESENT_PARAMETERS* pp) {
    if (!pp || pp->BackBufferCount > 1 || pp->SwapEffect < D3DSWAPEFFECT_DISCARD || pp->SwapEffect > D3DSWAPEFFECT_COPY)
        return D3DERR_INVALIDCALL;
    // The defaults are filled into the member copy. The caller's structure is written back only
    // once the surfaces exist, so a failed call leaves it as it was passed.
    pp_ = *pp;
    // A count of 0 means one back buffer; counts above 1 were refused above.
    if (pp_.BackBufferCount == 0) pp_.BackBufferCount = 1;
    // An unknown format lets a windowed device choose for itself; in full screen the format must
    // be named.
    if (pp_.BackBufferFormat == D3DFMT_UNKNOWN) {
        if (!pp_.Windowed) return D3DERR_INVALIDCALL;
        pp_.BackBufferFormat = D3DFMT_X8R8G8B8;
    }
    if (pp_.BackBufferWidth == 0 || pp_.BackBufferHeight == 0) {
        // Windowed with no size: the window's client area.
        int w = 640, h = 480;
        // PresentationWindow reads pp_.hDeviceWindow, so pp_ has to be assigned before this.
        // Without a window 640x480 stays. Only a dimension that is 0 is replaced: 800x0 with a
        // 1024x768 window gives 800x768. The lower bound of 1 avoids an empty back buffer.
        if (SDL_Window* window = PresentationWindow(nullptr)) SDL_GetWindowSize(window, &w, &h);
        if (!pp_.BackBufferWidth) pp_.BackBufferWidth = UINT(std::max(w, 1));
        if (!pp_.BackBufferHeight) pp_.BackBufferHeight = UINT(std::max(h, 1));
    }
    HRESULT hr = MakeImplicitSurfaces();
    if (FAILED(hr)) return hr;
    *pp = pp_;
    // Has to follow MakeImplicitSurfaces, because it binds the new back buffer and depth surface
    // as the current targets.
    SetDefaults();
    ApplyFullScreen();
    return D3D_OK;
}

// The display mode is never changed: a full-screen device's window covers its display instead and
// Present scales the back buffer onto it.
void Device::ApplyFullScreen() {
    // The device window goes before the focus window, the same choice as in PresentationWindow.
    // The call is made for windowed devices too, with false, so that a Reset out of full screen
    // also takes the window out of covering the display.
    HWND hwnd = pp_.hDeviceWindow ? pp_.hDeviceWindow : focus_;
    if (hwnd) btplat::SetWindowCoversDisplay(hwnd, !pp_.Windowed);
}

// Replaces the back buffer and the automatic depth surface according to pp_. On Reset the old ones
// are destroyed here, so ClearState must have dropped the raw pointers to them first. On failure
// the back buffer may already be the new one while the depth surface is missing; the device must
// not be used until a later Init succeeds.
HRESULT Device::MakeImplicitSurfaces() {
    const FormatInfo* bb = FindFormat(pp_.BackBufferFormat);
    if (!bb || !(bb->uses & kUseBackBuffer)) return D3DERR_INVALIDCALL;
    // The unique_ptr owns this surface for the device. The new surface is constructed before the
    // assignment destroys the previous one.
    backBuffer_ = std::make_unique<Surface>(this, *bb, pp_.BackBufferWidth, pp_.BackBufferHeight,
                                            DWORD(D3DUSAGE_RENDERTARGET), D3DPOOL_DEFAULT, pp_.MultiSampleType, 0);
    backBuffer_->SetOwnedByDevice();
    if (!backBuffer_->images->Create()) return D3DERR_OUTOFVIDEOMEMORY;
    // Dropped before the test, so a Reset that turns EnableAutoDepthStencil off leaves no depth
    // surface and SetDefaults binds null.
    autoDepth_.reset();
    if (pp_.EnableAutoDepthStencil) {
        const FormatInfo* ds = FindFormat(pp_.AutoDepthStencilFormat);
        if (!ds || !(ds->uses & kUseDepth)) return D3DERR_INVALIDCALL;
        // Takes the size and multisample type of the back buffer, as the two are bound together by
        // default.
        autoDepth_ = std::make_unique<Surface>(this, *ds, pp_.BackBufferWidth, pp_.BackBufferHeight,
                                               DWORD(D3DUSAGE_DEPTHSTENCIL), D3DPOOL_DEFAULT, pp_.MultiSampleType, 0);
        autoDepth_->SetOwnedByDevice();
        if (!autoDepth_->images->Create()) return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}

// Answers for IUnknown and IDirect3DDevice9 with the same pointer and a new reference, which the
// caller must release. For other interfaces the out pointer is set to null.
HRESULT Device::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice9) {
        *out = static_cast<IDirect3DDevice9*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG Device::AddRef() { return ++refs_; }

ULONG Device::Release() {
    // The count is copied to a local because refs_ no longer exists once the object has deleted
    // itself.
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
}

// ---- loss ----

SDL_Window* Device::PresentationWindow(HWND override) {
    // The order of choice is the window given to Present, then the device window, then the focus
    // window. The result is null when none of them is set.
    HWND hwnd = override ? override : (pp_.hDeviceWindow ? pp_.hDeviceWindow : focus_);
    return hwnd ? btplat::SdlWindowFromHwnd(hwnd) : nullptr;
}

// A focusOverride_ of 0 or 1 forces the answer and a negative value asks SDL. A device without a
// window, or on a driver without real focus, counts as focused, so it is not lost for lack of
// focus.
bool Device::HasFocus() {
    if (focusOverride_ >= 0) return focusOverride_ == 1;
    SDL_Window* window = PresentationWindow(nullptr);
    return !window || !focusReal_ || (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS);
}

// Moves the loss state by polling, from TestCooperativeLevel, Reset and Present, rather than by
// window events. None becomes Lost when a full-screen device loses the focus, and Lost becomes
// NotReset when the focus is back. The way from NotReset to None is a successful Reset, not this
// method.
void Device::UpdateLoss() {
    bool focused = HasFocus();
    // hadFocus_ keeps a device from being lost before its window first gets the focus. Polls that
    // see unfocused, focused, unfocused give None, None, Lost; without the flag the first would
    // already give Lost. Windowed devices are not lost this way.
    if (lost_ == LossState::None && !pp_.Windowed && !focused && hadFocus_) lost_ = LossState::Lost;
    hadFocus_ = hadFocus_ || focused;
    // A device marked lost just above cannot pass this test in the same call, since that step
    // needed the focus to be missing.
    if (lost_ == LossState::Lost && focused) lost_ = LossState::NotReset;
}

// Tells the two unusable states apart: D3DERR_DEVICELOST means wait for the focus,
// D3DERR_DEVICENOTRESET means that Reset may now be tried. Present answers D3DERR_DEVICELOST for
// both, so an application has to ask here.
HRESULT Device::TestCooperativeLevel() {
    UpdateLoss();
    HRESULT hr = lost_ == LossState::None ? D3D_OK
                 : lost_ == LossState::Lost ? D3DERR_DEVICELOST
                                            : D3DERR_DEVICENOTRESET;
    BT_RETURN(hr, "TestCooperativeLevel");
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* pp) {
    if (!pp) BT_RETURN(D3DERR_INVALIDCALL, "Reset", pp);
    UpdateLoss();
    // While the focus is away Reset is refused without touching anything. The poll just before
    // lets a Reset work as soon as the focus has returned, even if TestCooperativeLevel was not
    // called in between.
    if (lost_ == LossState::Lost) BT_RETURN(D3DERR_DEVICELOST, "Reset", pp);
    // Every DEFAULT-pool resource, state block and extra back-buffer reference must be gone; a
    // refused Reset leaves the device waiting for one that succeeds.
    if (resettableAlive_ > 0 || recording_) {
        lost_ = LossState::NotReset;
        BT_RETURN(D3DERR_INVALIDCALL, "Reset", pp);
    }
    // Init overwrites pp_ before it can know whether it will succeed. On failure only the
    // parameters are put back; the bindings stay cleared, since SetDefaults was not reached.
    D3DPRESENT_PARAMETERS old = pp_;
    // The state holds raw pointers to the back buffer and depth surface, which Init is about to
    // replace, so they are unbound first.
    ClearState();
    // A scene left open ends with the Reset; otherwise the next BeginScene would be refused.
    inScene_ = false;
    HRESULT hr = Init(pp);
    if (FAILED(hr)) {
        pp_ = old;
        lost_ = LossState::NotReset;  // stays unusable until a Reset succeeds
        BT_RETURN(hr, "Reset", pp);
    }
    lost_ = LossState::None;
    BT_RETURN(D3D_OK, "Reset", pp);
}

// ---- defaults ----

namespace {

constexpr float kOne = 1.0f;
// Float render states are stored in a DWORD as their bit pattern, not converted to an integer:
// 1.0f is stored as 0x3F800000, not as 1. Copying the bytes avoids reading a float through a DWORD
// pointer.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

// One row of the table below. A state without a row gets 0, because SetDefaults fills the whole
// array with 0 before it applies the rows.
struct RenderDefault {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// Documented defaults of every render state that is not 0 (ZENABLE depends on the automatic depth surface).
// POINTSIZE_MAX may not exceed the caps' MaxPointSize, so it starts there rather than at the nominal 64.
const RenderDefault kRenderDefaults[] = {
    {D3DRS_FILLMODE, D3DFILL_SOLID}, {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}, {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_LASTPIXEL, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_FOGEND, FloatBits(kOne)}, {D3DRS_FOGDENSITY, FloatBits(kOne)}, {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP}, {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS}, {D3DRS_STENCILMASK, 0xFFFFFFFF}, {D3DRS_STENCILWRITEMASK, 0xFFFFFFFF},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF}, {D3DRS_CLIPPING, TRUE}, {D3DRS_LIGHTING, TRUE}, {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE}, {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2}, {D3DRS_POINTSIZE, FloatBits(kOne)},
    {D3DRS_POINTSIZE_MIN, FloatBits(kOne)}, {D3DRS_POINTSCALE_A, FloatBits(kOne)},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE}, {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFF},
    {D3DRS_POINTSIZE_MAX, FloatBits(kMaxPointSize)}, {D3DRS_COLORWRITEENABLE, 0xF}, {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONDEGREE, D3DDEGREE_CUBIC}, {D3DRS_NORMALDEGREE, D3DDEGREE_LINEAR},
    {D3DRS_MINTESSELLATIONLEVEL, FloatBits(kOne)}, {D3DRS_MAXTESSELLATIONLEVEL, FloatBits(kOne)},
    {D3DRS_ADAPTIVETESS_Z, FloatBits(kOne)}, {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP}, {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS}, {D3DRS_COLORWRITEENABLE1, 0xF}, {D3DRS_COLORWRITEENABLE2, 0xF},
    {D3DRS_COLORWRITEENABLE3, 0xF}, {D3DRS_BLENDFACTOR, 0xFFFFFFFF}, {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO}, {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

}  // namespace

// Drops the device's bindings and marks what the back end was told as out of date. It leaves
// render, sampler, stage and transform values alone, which are SetDefaults' part. Reset and the
// destructor both rely on it to let go of surfaces before they are destroyed.
void Device::ClearState() {
    // The keepers hold the references; the pointer arrays beside them hold none and would dangle
    // if they were not cleared together with them.
    for (auto& k : state_.textureKeepers) k.Reset(nullptr);
    state_.textures.fill(nullptr);
    state_.textureIfaces.fill(nullptr);
    for (auto& s : state_.streams) {
        s.buffer.Reset(nullptr);
        s.offset = s.stride = 0;
    }
    state_.indices.Reset(nullptr);
    state_.declaration.Reset(nullptr);
    state_.vertexShader.Reset(nullptr);
    state_.pixelShader.Reset(nullptr);
    state_.fvf = 0;
    state_.renderTargetKeeper.Reset(nullptr);
    state_.depthKeeper.Reset(nullptr);
    // These raw pointers go with the two keepers above. Until a target is bound again there is
    // none to draw to or clear.
    state_.renderTarget = state_.depth = nullptr;
    // Zeroed register files count as changes, so every program uploads them again.
    for (auto& c : state_.vsConst) c.fill(0.0f);
    for (auto& c : state_.psConst) c.fill(0.0f);
    // One step of the counter stamps the whole register file: if vsChanged was 41, it and the
    // stamp of each register become 42. The pixel shader file below works the same way with its
    // own counter.
    state_.vsStamp.fill(++state_.vsChanged);
    state_.psStamp.fill(++state_.psChanged);
    // Forgets the current program and which programs last received the constants, so nothing is
    // taken as already uploaded.
    program_ = vsUploaded_ = psUploaded_ = nullptr;
    textureMask_ = 0xFFFF;
    programDirty_ = layoutDirty_ = rasterDirty_ = true;
}

// Writes the state of a fresh device, for Init only after the implicit surfaces are there. Arrays
// are filled with 0 first and then only the values that differ are set, so the order of the two
// steps matters. Textures, streams and shaders are not touched; ClearState empties those.
void Device::SetDefaults() {
    state_.render.fill(0);
    for (const RenderDefault& d : kRenderDefaults) state_.render[d.state] = d.value;
    // Depth testing starts on only when the device made its own depth surface, so this default
    // cannot be a row of the constant table.
    state_.render[D3DRS_ZENABLE] = pp_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    for (auto& s : state_.sampler) {
        s.fill(0);
        s[D3DSAMP_ADDRESSU] = s[D3DSAMP_ADDRESSV] = s[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        s[D3DSAMP_MAGFILTER] = s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        s[D3DSAMP_MAXANISOTROPY] = 1;
    }
    for (DWORD i = 0; i < 8; ++i) {
        auto& t = state_.stage[i];
        t.fill(0);
        // Only stage 0 starts active, multiplying the texture with the current colour and taking
        // alpha from the texture. Stages 1 to 7 start disabled.
        t[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        t[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        t[D3DTSS_COLORARG1] = t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        t[D3DTSS_COLORARG2] = t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        t[D3DTSS_COLORARG0] = t[D3DTSS_ALPHAARG0] = t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        // Stage i reads texture coordinate set i, so this value differs per stage, unlike the
        // arguments above.
        t[D3DTSS_TEXCOORDINDEX] = i;
    }
    // The braces zero all 16 elements, so setting the diagonal is enough for an identity matrix.
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    state_.transforms.fill(identity);
    // Also sets the viewport and the scissor rectangle to the whole back buffer; neither is reset
    // elsewhere in this method.
    SetRenderTargetSurface(backBuffer_.get());
    // Without an automatic depth surface this passes null, which leaves no depth surface bound.
    SetDepthSurface(autoDepth_.get());
    rasterDirty_ = programDirty_ = layoutDirty_ = true;
    // All 16 bits are set because the state of the samplers has just been rewritten and must be
    // applied anew.
    samplerDirty_ = 0xFFFF;
}

// ---- queries ----

UINT Device::GetAvailableTextureMem() {
    // 256u << 20 is 268435456 bytes. It lies below 2^31, so it passes through the signed HRESULT
    // below unchanged; a figure of 2 GiB or more would turn negative there.
    UINT mem = 256u << 20;  // a fixed figure: GL does not tell
    BT_RETURN(HRESULT(mem), "GetAvailableTextureMem");
}

// There is nothing to evict by hand here, so the call only reports success.
HRESULT Device::EvictManagedResources() { BT_RETURN(D3D_OK, "EvictManagedResources"); }

HRESULT Device::GetDirect3D(IDirect3D9** out) {
    if (!out) BT_RETURN(D3DERR_INVALIDCALL, "GetDirect3D", out);
    *out = d3d_;
    // The caller gets its own reference and must release it.
    d3d_->AddRef();
    BT_RETURN(D3D_OK, "GetDirect3D", out);
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) BT_RETURN(D3DERR_INVALIDCALL, "GetDeviceCaps", caps);
    *caps = HalCaps(adapter_);
    BT_RETURN(D3D_OK, "GetDeviceCaps", caps);
}

// A windowed device reports the mode of the adapter. A full-screen one reports the mode it asked
// for, taken from pp_, because the display's real mode was not changed and would not match the
// back buffer.
HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
    if (swapChain != 0 || !mode) BT_RETURN(D3DERR_INVALIDCALL, "GetDisplayMode", swapChain, mode);
    if (pp_.Windowed) BT_RETURN(d3d_->GetAdapterDisplayMode(adapter_, mode), "GetDisplayMode", swapChain, mode);
    *mode = {pp_.BackBufferWidth, pp_.BackBufferHeight, pp_.FullScreen_RefreshRateInHz, pp_.BackBufferFormat};
    BT_RETURN(D3D_OK, "GetDisplayMode", swapChain, mode);
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) {
    if (!params) BT_RETURN(D3DERR_INVALIDCALL, "GetCreationParameters", params);
    *params = {adapter_, D3DDEVTYPE_HAL, focus_, flags_};
    BT_RETURN(D3D_OK, "GetCreationParameters", params);
}

HRESULT Device::SetCursorProperties(UINT x, UINT y, IDirect3DSurface9* bitmap) {
    BT_RETURN(D3DERR_INVALIDCALL, "SetCursorProperties", x, y, bitmap);
}

void Device::SetCursorPosition(int x, int y, DWORD flags) {
    // The system's cursor is the Win32 one; nothing to move here.
    if (trace_.On()) trace_.Void("SetCursorPosition", x, y, flags);
}

// The return value is the previous visibility. This device does not show a cursor of its own, so
// the answer is FALSE whatever was asked before.
BOOL Device::ShowCursor(BOOL show) {
    if (trace_.On()) trace_.Void("ShowCursor", show);
    return FALSE;
}

// The implicit swap chain is the only one, so further ones are refused.
HRESULT Device::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pp, IDirect3DSwapChain9** out) {
    BT_RETURN(D3DERR_INVALIDCALL, "CreateAdditionalSwapChain", pp, out);
}
// Refused even for index 0, although other methods accept 0 as the number of the implicit chain:
// no swap chain object is handed out. GetNumberOfSwapChains still counts that chain.
HRESULT Device::GetSwapChain(UINT i, IDirect3DSwapChain9** out) { BT_RETURN(D3DERR_INVALIDCALL, "GetSwapChain", i, out); }
UINT Device::GetNumberOfSwapChains() { return 1; }

HRESULT Device::GetRasterStatus(UINT swapChain, D3DRASTER_STATUS* status) {
    if (swapChain != 0 || !status) BT_RETURN(D3DERR_INVALIDCALL, "GetRasterStatus", swapChain, status);
    *status = {FALSE, 0};
    BT_RETURN(D3D_OK, "GetRasterStatus", swapChain, status);
}

HRESULT Device::SetDialogBoxMode(BOOL enable) { BT_RETURN(D3DERR_INVALIDCALL, "SetDialogBoxMode", enable); }

void Device::SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) {
    // Applied in Present's blit, so it never touches the user's display.
    if (swapChain == 0 && ramp) gamma_ = *ramp;
    if (trace_.On()) trace_.Void("SetGammaRamp", swapChain, flags, ramp);
}

void Device::GetGammaRamp(UINT swapChain, D3DGAMMARAMP* ramp) {
    if (swapChain == 0 && ramp) *ramp = gamma_;
    if (trace_.On()) trace_.Void("GetGammaRamp", swapChain, ramp);
}

// ---- present ----

HRESULT Device::Present(const RECT* src, const RECT* dst, HWND window, const RGNDATA* dirty) {
    // Present is one of the places where loss is noticed, so the poll comes before the back buffer
    // is touched. Both unusable states stop it, and nothing reaches the window then.
    UpdateLoss();
    if (lost_ != LossState::None) BT_RETURN(D3DERR_DEVICELOST, "Present", src, dst, window, dirty);
    // Only D3DPRESENT_INTERVAL_IMMEDIATE turns waiting off. The default interval and the longer
    // ones all become 1.
    int interval = (pp_.PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE) ? 0 : 1;
    // The whole back buffer is presented; the rectangles and the dirty region go no further than
    // the trace. The address of red[0] stands for the entire ramp, as red, green and blue lie one
    // after another, 256 words each. The last argument is true for the DISCARD swap effect, where
    // the application may not count on the contents after Present.
    backend_->Present(backBuffer_->images->Gl(), backBuffer_->images->recipe.format, pp_.BackBufferWidth,
                      pp_.BackBufferHeight, &gamma_.red[0], PresentationWindow(window), interval,
                      autoDepth_ ? autoDepth_->images->Gl() : 0,
                      autoDepth_ ? autoDepth_->images->recipe.format : btgl::TexelFormat::Depth24S8,
                      pp_.SwapEffect == D3DSWAPEFFECT_DISCARD);
    BT_RETURN(D3D_OK, "Present", src, dst, window, dirty);
}

// Reads the front image, thus what was presented, not what is being drawn. The size comes from the
// back buffer and is returned through the two references.
std::vector<uint8_t> Device::PresentedImage(UINT& width, UINT& height) {
    width = pp_.BackBufferWidth;
    height = pp_.BackBufferHeight;
    // Four bytes a pixel, so 640x480 needs 1228800 bytes. The cast makes the whole product a
    // size_t instead of a 32-bit one.
    std::vector<uint8_t> out(size_t(width) * height * 4);
    backend_->ReadFrontImage(width, height, out.data());
    return out;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) {
    if (!out || swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO)
        BT_RETURN(D3DERR_INVALIDCALL, "GetBackBuffer", swapChain, index, type, out);
    *out = backBuffer_.get();
    // The application must release this reference before Reset, which refuses to run while extra
    // references to the back buffer are held.
    backBuffer_->AddRef();
    BT_RETURN(D3D_OK, "GetBackBuffer", swapChain, index, type, out);
}

// ---- targets ----

void Device::SetRenderTargetSurface(Surface* s) {
    // Common path of SetDefaults and SetRenderTarget. The raw pointer is what Clear works with;
    // the keeper holds the reference that lets the surface outlive the application's own Release
    // while it is bound.
    state_.renderTarget = s;
    state_.renderTargetKeeper.Reset(s ? s->Keeper() : nullptr);
    if (s) {
        // The size is that of the bound level, not of the whole texture: level 2 of a 256x128
        // texture gives a 64x32 viewport. A viewport or scissor rectangle set earlier is lost, so
        // an application has to set them after the target.
        state_.viewport = {0, 0, s->images->Width(s->level), s->images->Height(s->level), 0.0f, 1.0f};
        state_.scissor = {0, 0, LONG(s->images->Width(s->level)), LONG(s->images->Height(s->level))};
    }
    rasterDirty_ = true;
}

// Takes null to unbind. Unlike a change of render target it leaves the viewport and the scissor
// rectangle alone.
void Device::SetDepthSurface(Surface* s) {
    state_.depth = s;
    state_.depthKeeper.Reset(s ? s->Keeper() : nullptr);
    rasterDirty_ = true;
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* target) {
    auto* s = static_cast<Surface*>(target);
    // There is one render target, index 0, and it cannot be unbound, so null is refused. The null
    // test has to stand before the usage test, which reads through the pointer.
    if (index != 0 || !s || !(s->images->usage & D3DUSAGE_RENDERTARGET))
        BT_RETURN(D3DERR_INVALIDCALL, "SetRenderTarget", index, target);
    SetRenderTargetSurface(s);  // also resets the viewport to the whole target
    BT_RETURN(D3D_OK, "SetRenderTarget", index, target);
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** out) {
    if (!out || index != 0) BT_RETURN(D3DERR_INVALIDCALL, "GetRenderTarget", index, out);
    *out = state_.renderTarget;
    // Right after ClearState no target is bound. The caller then finds null in its pointer along
    // with the error.
    if (!*out) BT_RETURN(D3DERR_NOTFOUND, "GetRenderTarget", index, out);
    state_.renderTarget->AddRef();
    BT_RETURN(D3D_OK, "GetRenderTarget", index, out);
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* depth) {
    auto* s = static_cast<Surface*>(depth);
    // Null is valid here, in contrast to SetRenderTarget, and means drawing without a depth
    // surface. A real surface must have been made for depth use.
    if (s && !(s->images->usage & D3DUSAGE_DEPTHSTENCIL)) BT_RETURN(D3DERR_INVALIDCALL, "SetDepthStencilSurface", depth);
    SetDepthSurface(s);
    BT_RETURN(D3D_OK, "SetDepthStencilSurface", depth);
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** out) {
    if (!out) BT_RETURN(D3DERR_INVALIDCALL, "GetDepthStencilSurface", out);
    *out = state_.depth;
    // The out pointer has already been set to null at this point, so a caller that ignores the
    // error does not keep a stale value.
    if (!state_.depth) BT_RETURN(D3DERR_NOTFOUND, "GetDepthStencilSurface", out);
    state_.depth->AddRef();
    BT_RETURN(D3D_OK, "GetDepthStencilSurface", out);
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* vp) {
    if (!vp) BT_RETURN(D3DERR_INVALIDCALL, "SetViewport", vp);
    // A viewport reaching past the target is accepted and drawing is clipped to the target; one that
    // starts outside it has no pixel within the target.
    Surface* rt = state_.renderTarget;
    // Only the corner is compared. On a 640x480 target X = 639 is accepted and X = 640 refused,
    // while X = 600 with a width of 100 is accepted and stored uncut.
    if (rt && (vp->X >= rt->images->Width(rt->level) || vp->Y >= rt->images->Height(rt->level)))
        BT_RETURN(D3DERR_INVALIDCALL, "SetViewport", vp);
    state_.viewport = *vp;
    BT_RETURN(D3D_OK, "SetViewport", vp->X, vp->Y, vp->Width, vp->Height, vp->MinZ, vp->MaxZ);
}

HRESULT Device::GetViewport(D3DVIEWPORT9* vp) {
    if (!vp) BT_RETURN(D3DERR_INVALIDCALL, "GetViewport", vp);
    *vp = state_.viewport;
    BT_RETURN(D3D_OK, "GetViewport", vp);
}

// ---- scenes, clear ----

HRESULT Device::BeginScene() {
    // Scenes do not nest. The flag only checks the pairing of the two calls, and Reset clears it.
    if (inScene_) BT_RETURN(D3DERR_INVALIDCALL, "BeginScene");
    inScene_ = true;
    BT_RETURN(D3D_OK, "BeginScene");
}

HRESULT Device::EndScene() {
    if (!inScene_) BT_RETURN(D3DERR_INVALIDCALL, "EndScene");
    inScene_ = false;
    BT_RETURN(D3D_OK, "EndScene");
}

// Checks the request, points the back end at the bound surfaces, then cuts the area to viewport,
// target and scissor rectangle before clearing it, either whole or once per given rectangle.
HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
    bool depthFlags = flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    // Refused are a depth or stencil clear without a depth surface, a stencil clear on a format
    // other than D24S8, a rectangle count without rectangles, and a call that names nothing to
    // clear. A single bad flag refuses the whole call, so the colour is not cleared either.
    if ((depthFlags && !state_.depth) ||
        ((flags & D3DCLEAR_STENCIL) && state_.depth && state_.depth->images->format->format != D3DFMT_D24S8) ||
        (count && !rects) || !(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        BT_RETURN(D3DERR_INVALIDCALL, "Clear", count, rects, flags, color, z, stencil);
    // A lost device accepts the call and does nothing. This must come before the surfaces are
    // used, because after a failed Reset no render target is bound.
    if (Lost()) BT_RETURN(D3D_OK, "Clear", count, rects, flags, color, z, stencil);
    Surface* rt = state_.renderTarget;
    Surface* ds = state_.depth;
    // The target is set here and not left to drawing, since a clear can be the first thing done
    // after a target was changed. Face and level pick the one image of a texture that is bound.
    backend_->SetTarget({rt->images->Gl(), uint8_t(rt->face), uint8_t(rt->level)}, ds ? ds->images->Gl() : 0,
                        ds && ds->images->format->format != D3DFMT_D16);
    const D3DVIEWPORT9& v = state_.viewport;
    backend_->SetViewport({int32_t(v.X), int32_t(v.Y), int32_t(v.Width), int32_t(v.Height), v.MinZ, v.MaxZ});
    // D3DCOLOR is packed as ARGB while the back end takes RGBA: 0x80FF0000 becomes {1, 0, 0,
    // 0.502}. Alpha needs no mask, as the shift leaves only 8 bits.
    float rgba[4] = {((color >> 16) & 255) / 255.0f, ((color >> 8) & 255) / 255.0f, (color & 255) / 255.0f,
                     (color >> 24) / 255.0f};
    // Takes edges and turns them into origin and size. Empty or inverted areas, which the cutting
    // below yields when rectangles do not overlap, are skipped here. Depth is clamped to 0..1 and
    // the stencil value keeps its low 8 bits, so 0x1FF clears to 0xFF.
    auto clear = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        if (x1 <= x0 || y1 <= y0) return;
        backend_->Clear({x0, y0, x1 - x0, y1 - y0, 0.0f, 1.0f}, flags & D3DCLEAR_TARGET, rgba,
                        flags & D3DCLEAR_ZBUFFER, std::clamp(z, 0.0f, 1.0f), flags & D3DCLEAR_STENCIL, uint8_t(stencil));
    };
    // The viewport cut to the target (it may reach past it).
    int32_t vx0 = int32_t(v.X), vy0 = int32_t(v.Y);
    // A viewport at X = 600 with a width of 100 on a target 640 wide ends at 640, so 40 columns
    // are cleared.
    int32_t vx1 = std::min(vx0 + int32_t(v.Width), int32_t(rt->images->Width(rt->level)));
    int32_t vy1 = std::min(vy0 + int32_t(v.Height), int32_t(rt->images->Height(rt->level)));
    // The scissor test cuts clears too.
    if (state_.render[D3DRS_SCISSORTESTENABLE]) {
        // Intersected by taking the larger left and top and the smaller right and bottom. With the
        // columns 600 to 640 from above, a scissor rectangle from 610 to 700 leaves 610 to 640.
        const RECT& sc = state_.scissor;
        vx0 = std::max(vx0, int32_t(sc.left)), vy0 = std::max(vy0, int32_t(sc.top));
        vx1 = std::min(vx1, int32_t(sc.right)), vy1 = std::min(vy1, int32_t(sc.bottom));
    }
    // Without rectangles the whole remaining area is cleared. With them, each is cut in the same
    // way: for an area of columns 610 to 640, one from 0 to 620 clears 610 to 620.
    if (count == 0) clear(vx0, vy0, vx1, vy1);
    // Each rectangle is cut to the viewport.
    for (DWORD i = 0; i < count; ++i)
        clear(std::max(vx0, rects[i].x1), std::max(vy0, rects[i].y1), std::min(vx1, rects[i].x2),
              std::min(vy1, rects[i].y2));
    BT_RETURN(D3D_OK, "Clear", count, rects, flags, color, z, stencil);
}

// ---- resource creation ----

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** out,
                                   HANDLE* shared) {
    // Shared handles, empty buffers and the SCRATCH pool are refused. Unlike the texture methods
    // there is no separate Create step here that could fail with D3DERR_OUTOFVIDEOMEMORY.
    if (!out || length == 0 || shared || pool == D3DPOOL_SCRATCH)
        BT_RETURN(D3DERR_INVALIDCALL, "CreateVertexBuffer", length, usage, fvf, pool, out, shared);
    *out = new VertexBuffer(this, length, usage, fvf, pool);
    // On success the new object is logged, while the refusals log the address that was to receive
    // it. The other creation methods keep to the same pattern.
    BT_RETURN(D3D_OK, "CreateVertexBuffer", length, usage, fvf, pool, *out, shared);
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** out,
                                  HANDLE* shared) {
    // 16-bit indices only: the system uses no others.
    if (!out || length == 0 || shared || format != D3DFMT_INDEX16 || pool == D3DPOOL_SCRATCH)
        BT_RETURN(D3DERR_INVALIDCALL, "CreateIndexBuffer", length, usage, format, pool, out, shared);
    *out = new IndexBuffer(this, length, usage, format, pool);
    BT_RETURN(D3D_OK, "CreateIndexBuffer", length, usage, format, pool, *out, shared);
}

namespace {
// Levels 0 = the whole chain down to 1x1.
UINT FullChain(UINT w, UINT h, UINT d) {
    // Starts at 1 for the base level and halves each side, rounding down but not below 1, until
    // all are 1. A 256x64 texture has 9 levels, the last ones being 4x1, 2x1 and 1x1; 5x3 has 3:
    // 5x3, 2x1, 1x1. Callers refuse zero sizes beforehand.
    UINT n = 1;
    while (w > 1 || h > 1 || d > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        d = std::max(1u, d / 2);
        ++n;
    }
    return n;
}

// Usage and pool rules common to the texture kinds; null when the format cannot serve.
const FormatInfo* TextureFormat(D3DFORMAT format, DWORD usage, D3DPOOL pool, uint8_t kindUse) {
    // kindUse is the use bit of the calling method's texture kind, so a format can serve for plain
    // textures and still be refused for volumes or cubes.
    const FormatInfo* f = FindFormat(format);
    if (!f || !(f->uses & kindUse)) return nullptr;
    // Textures cannot be depth surfaces; those come from CreateDepthStencilSurface.
    if (usage & D3DUSAGE_DEPTHSTENCIL) return nullptr;
    // A render target texture needs a format that can be drawn to and must lie in the DEFAULT
    // pool.
    if ((usage & D3DUSAGE_RENDERTARGET) && (!(f->uses & kUseRenderTarget) || pool != D3DPOOL_DEFAULT)) return nullptr;
    return f;
}
}  // namespace

HRESULT Device::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** out, HANDLE* shared) {
    const FormatInfo* f = TextureFormat(format, usage, pool, kUseTexture);
    // The format was looked up before the other arguments were checked, so a null result is tested
    // here, before f is dereferenced below.
    if (!out || !w || !h || shared || !f) BT_RETURN(D3DERR_INVALIDCALL, "CreateTexture", w, h, levels, usage, format, pool, out);
    UINT full = FullChain(w, h, 1);
    // A level count of 0 or one beyond the full chain becomes the full chain. For 64x64, which has
    // 7 levels, 0 and 10 both give 7 and 3 stays 3.
    auto* t = new Texture(this, *f, w, h, levels == 0 || levels > full ? full : levels, usage, pool);
    if (!t->images.Create()) {
        // The object is reference counted, so it is given up by Release and not by delete. The
        // caller's pointer is not written on this path.
        t->Release();
        BT_RETURN(D3DERR_OUTOFVIDEOMEMORY, "CreateTexture", w, h, levels, usage, format, pool, out);
    }
    *out = t;
    BT_RETURN(D3D_OK, "CreateTexture", w, h, levels, usage, format, pool, *out);
}

HRESULT Device::CreateVolumeTexture(UINT w, UINT h, UINT d, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DVolumeTexture9** out, HANDLE* shared) {
    const FormatInfo* f = TextureFormat(format, usage, pool, kUseVolume);
    // Volume textures cannot be render targets, a rule added here because TextureFormat allows
    // that usage for formats that can be drawn to.
    if (!out || !w || !h || !d || shared || !f || (usage & D3DUSAGE_RENDERTARGET))
        BT_RETURN(D3DERR_INVALIDCALL, "CreateVolumeTexture", w, h, d, levels, usage, format, pool, out);
    // Depth counts towards the chain: 4x4x32 has 6 levels, although its 4x4 slices alone would
    // need 3.
    UINT full = FullChain(w, h, d);
    auto* t = new VolumeTexture(this, *f, w, h, d, levels == 0 || levels > full ? full : levels, usage, pool);
    if (!t->images.Create()) {
        t->Release();
        BT_RETURN(D3DERR_OUTOFVIDEOMEMORY, "CreateVolumeTexture", w, h, d, levels, usage, format, pool, out);
    }
    *out = t;
    BT_RETURN(D3D_OK, "CreateVolumeTexture", w, h, d, levels, usage, format, pool, *out);
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DCubeTexture9** out, HANDLE* shared) {
    const FormatInfo* f = TextureFormat(format, usage, pool, kUseCube);
    if (!out || !edge || shared || !f) BT_RETURN(D3DERR_INVALIDCALL, "CreateCubeTexture", edge, levels, usage, format, pool, out);
    // The faces are square, so the edge serves as both width and height, and the count holds for
    // each face.
    UINT full = FullChain(edge, edge, 1);
    auto* t = new CubeTexture(this, *f, edge, levels == 0 || levels > full ? full : levels, usage, pool);
    if (!t->images.Create()) {
        t->Release();
        BT_RETURN(D3DERR_OUTOFVIDEOMEMORY, "CreateCubeTexture", edge, levels, usage, format, pool, out);
    }
    *out = t;
    BT_RETURN(D3D_OK, "CreateCubeTexture", edge, levels, usage, format, pool, *out);
}

HRESULT Device::CreateRenderTarget(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality,
                                   BOOL lockable, IDirect3DSurface9** out, HANDLE* shared) {
    const FormatInfo* f = FindFormat(format);
    // Multisampling is refused for surfaces made here. The quality and lockable arguments do not
    // influence the surface; they are only passed to the trace.
    if (!out || !w || !h || shared || !f || !(f->uses & kUseRenderTarget) || ms != D3DMULTISAMPLE_NONE)
        BT_RETURN(D3DERR_INVALIDCALL, "CreateRenderTarget", w, h, format, ms, quality, lockable, out);
    auto* s = new Surface(this, *f, w, h, DWORD(D3DUSAGE_RENDERTARGET), D3DPOOL_DEFAULT, ms, 1);
    if (!s->images->Create()) {
        s->Release();
        BT_RETURN(D3DERR_OUTOFVIDEOMEMORY, "CreateRenderTarget", w, h, format, ms, quality, lockable, out);
    }
    *out = s;
    BT_RETURN(D3D_OK, "CreateRenderTarget", w, h, format, ms, quality, lockable, *out);
}

HRESULT Device::CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, DWORD quality,
                                          BOOL discard, IDirect3DSurface9** out, HANDLE* shared) {
    const FormatInfo* f = FindFormat(format);
    // The same rules as for render targets, with a depth format instead. The discard argument is
    // only logged.
    if (!out || !w || !h || shared || !f || !(f->uses & kUseDepth) || ms != D3DMULTISAMPLE_NONE)
        BT_RETURN(D3DERR_INVALIDCALL, "CreateDepthStencilSurface", w, h, format, ms, quality, discard, out);
    auto* s = new Surface(this, *f, w, h, DWORD(D3DUSAGE_DEPTHSTENCIL), D3DPOOL_DEFAULT, ms, 1);
    if (!s->images->Create()) {
        s->Release();
        BT_RETURN(D3DERR_OUTOFVIDEOMEMORY, "CreateDepthStencilSurface", w, h, format, ms, quality, discard, out);
    }
    *out = s;
    BT_RETURN(D3D_OK, "CreateDepthStencilSurface", w, h, format, ms, quality, discard, *out);
}

HRESULT Device::CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** out,
                                            HANDLE* shared) {
    const FormatInfo* f = FindFormat(format);
    // Depth formats and the MANAGED pool are refused. The surface gets no usage flags, so it
    // cannot be bound as a render target; one in SYSTEMMEM can receive GetRenderTargetData.
    if (!out || !w || !h || shared || !f || (f->uses & kUseDepth) || pool == D3DPOOL_MANAGED)
        BT_RETURN(D3DERR_INVALIDCALL, "CreateOffscreenPlainSurface", w, h, format, pool, out);
    auto* s = new Surface(this, *f, w, h, 0, pool, D3DMULTISAMPLE_NONE, 1);
    if (!s->images->Create()) {
        s->Release();
        BT_RETURN(D3DERR_OUTOFVIDEOMEMORY, "CreateOffscreenPlainSurface", w, h, format, pool, out);
    }
    *out = s;
    BT_RETURN(D3D_OK, "CreateOffscreenPlainSurface", w, h, format, pool, *out);
}

// Copies a render target into system memory in three steps: read the texels back, lock the
// destination, convert into its format row by pitch. It reads the bound face and level of the
// source and writes level 0 of the destination.
HRESULT Device::GetRenderTargetData(IDirect3DSurface9* target, IDirect3DSurface9* dest) {
    auto* src = static_cast<Surface*>(target);
    auto* dst = static_cast<Surface*>(dest);
    if (!src || !dst || !(src->images->usage & D3DUSAGE_RENDERTARGET) || dst->images->pool != D3DPOOL_SYSTEMMEM)
        BT_RETURN(D3DERR_INVALIDCALL, "GetRenderTargetData", target, dest);
    UINT w = src->images->Width(src->level), h = src->images->Height(src->level);
    // There is no scaling, so the sizes must match exactly. For a texture level the size of that
    // level counts, not the size of the texture.
    if (dst->images->Width(0) != w || dst->images->Height(0) != h)
        BT_RETURN(D3DERR_INVALIDCALL, "GetRenderTargetData", target, dest);
    std::vector<uint8_t> texels = src->images->ReadBack(src->face, src->level);
    D3DLOCKED_RECT lr;
    if (FAILED(dst->LockRect(&lr, nullptr, 0))) BT_RETURN(D3DERR_INVALIDCALL, "GetRenderTargetData", target, dest);
    // The destination's pitch is passed along because its rows may be longer than their texels.
    // The result is kept until after the unlock, so a conversion that fails does not leave the
    // destination locked.
    bool ok = FromTexels(*src->images->format, texels.data(), w, h, *dst->images->format,
                         static_cast<uint8_t*>(lr.pBits), UINT(lr.Pitch));
    (void)dst->UnlockRect();
    BT_RETURN(ok ? D3D_OK : D3DERR_INVALIDCALL, "GetRenderTargetData", target, dest);
}

// ---- calls the system never makes ----

HRESULT Device::UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*) { BT_RETURN(D3DERR_INVALIDCALL, "UpdateSurface"); }
// From here to SetScissorRect the methods refuse with D3DERR_INVALIDCALL rather than pretend to
// have worked. The getters among them leave their out parameters unwritten, so a caller must look
// at the result first.
HRESULT Device::UpdateTexture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) { BT_RETURN(D3DERR_INVALIDCALL, "UpdateTexture"); }
HRESULT Device::GetFrontBufferData(UINT, IDirect3DSurface9*) { BT_RETURN(D3DERR_INVALIDCALL, "GetFrontBufferData"); }
HRESULT Device::StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE) { BT_RETURN(D3DERR_INVALIDCALL, "StretchRect"); }
HRESULT Device::ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) { BT_RETURN(D3DERR_INVALIDCALL, "ColorFill"); }
HRESULT Device::MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) { BT_RETURN(D3DERR_INVALIDCALL, "MultiplyTransform"); }
HRESULT Device::SetMaterial(const D3DMATERIAL9*) { BT_RETURN(D3DERR_INVALIDCALL, "SetMaterial"); }
HRESULT Device::GetMaterial(D3DMATERIAL9*) { BT_RETURN(D3DERR_INVALIDCALL, "GetMaterial"); }
HRESULT Device::SetLight(DWORD, const D3DLIGHT9*) { BT_RETURN(D3DERR_INVALIDCALL, "SetLight"); }
HRESULT Device::GetLight(DWORD, D3DLIGHT9*) { BT_RETURN(D3DERR_INVALIDCALL, "GetLight"); }
HRESULT Device::LightEnable(DWORD, BOOL) { BT_RETURN(D3DERR_INVALIDCALL, "LightEnable"); }
HRESULT Device::GetLightEnable(DWORD, BOOL*) { BT_RETURN(D3DERR_INVALIDCALL, "GetLightEnable"); }
HRESULT Device::SetClipPlane(DWORD, const float*) { BT_RETURN(D3DERR_INVALIDCALL, "SetClipPlane"); }
HRESULT Device::GetClipPlane(DWORD, float*) { BT_RETURN(D3DERR_INVALIDCALL, "GetClipPlane"); }
HRESULT Device::CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9**) { BT_RETURN(D3DERR_INVALIDCALL, "CreateStateBlock"); }
HRESULT Device::SetClipStatus(const D3DCLIPSTATUS9*) { BT_RETURN(D3DERR_INVALIDCALL, "SetClipStatus"); }
HRESULT Device::GetClipStatus(D3DCLIPSTATUS9*) { BT_RETURN(D3DERR_INVALIDCALL, "GetClipStatus"); }
HRESULT Device::SetPaletteEntries(UINT, const PALETTEENTRY*) { BT_RETURN(D3DERR_INVALIDCALL, "SetPaletteEntries"); }
HRESULT Device::GetPaletteEntries(UINT, PALETTEENTRY*) { BT_RETURN(D3DERR_INVALIDCALL, "GetPaletteEntries"); }
HRESULT Device::SetCurrentTexturePalette(UINT) { BT_RETURN(D3DERR_INVALIDCALL, "SetCurrentTexturePalette"); }
HRESULT Device::GetCurrentTexturePalette(UINT*) { BT_RETURN(D3DERR_INVALIDCALL, "GetCurrentTexturePalette"); }
HRESULT Device::SetScissorRect(const RECT* rect) {
    // Negative origins and inverted rectangles are refused. An empty one, with right equal to
    // left, is accepted and then lets Clear touch nothing while the scissor test is on.
    if (!rect || rect->left < 0 || rect->top < 0 || rect->right < rect->left || rect->bottom < rect->top)
        BT_RETURN(D3DERR_INVALIDCALL, "SetScissorRect", rect);
    // Stored as given, even if it reaches past the target; Clear intersects it with the viewport
    // and target. Binding a render target later replaces it.
    state_.scissor = *rect;
    rasterDirty_ = true;
    BT_RETURN(D3D_OK, "SetScissorRect", rect->left, rect->top, rect->right, rect->bottom);
}

HRESULT Device::GetScissorRect(RECT* rect) {
    if (!rect) BT_RETURN(D3DERR_INVALIDCALL, "GetScissorRect", rect);
    *rect = state_.scissor;
    BT_RETURN(D3D_OK, "GetScissorRect", rect);
}
HRESULT Device::SetSoftwareVertexProcessing(BOOL) { BT_RETURN(D3DERR_INVALIDCALL, "SetSoftwareVertexProcessing"); }
// Reports the flag given at creation, which cannot change afterwards because
// SetSoftwareVertexProcessing is refused.
BOOL Device::GetSoftwareVertexProcessing() { return (flags_ & D3DCREATE_SOFTWARE_VERTEXPROCESSING) != 0; }
HRESULT Device::SetNPatchMode(float) { BT_RETURN(D3DERR_INVALIDCALL, "SetNPatchMode"); }
// 0 means that N-patches are off, which agrees with SetNPatchMode being refused.
float Device::GetNPatchMode() { return 0.0f; }
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) { BT_RETURN(D3DERR_INVALIDCALL, "DrawPrimitiveUP"); }
HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*, UINT) { BT_RETURN(D3DERR_INVALIDCALL, "DrawIndexedPrimitiveUP"); }
HRESULT Device::ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9*, IDirect3DVertexDeclaration9*, DWORD) { BT_RETURN(D3DERR_INVALIDCALL, "ProcessVertices"); }
// Integer and boolean constants are refused for vertex and pixel shaders alike; the registers that
// ClearState resets are float ones.
HRESULT Device::SetVertexShaderConstantI(UINT, const int*, UINT) { BT_RETURN(D3DERR_INVALIDCALL, "SetVertexShaderConstantI"); }
HRESULT Device::GetVertexShaderConstantI(UINT, int*, UINT) { BT_RETURN(D3DERR_INVALIDCALL, "GetVertexShaderConstantI"); }
HRESULT Device::SetVertexShaderConstantB(UINT, const BOOL*, UINT) { BT_RETURN(D3DERR_INVALIDCALL, "SetVertexShaderConstantB"); }
HRESULT Device::GetVertexShaderConstantB(UINT, BOOL*, UINT) { BT_RETURN(D3DERR_INVALIDCALL, "GetVertexShaderConstantB"); }
HRESULT Device::SetStreamSourceFreq(UINT, UINT) { BT_RETURN(D3DERR_INVALIDCALL, "SetStreamSourceFreq"); }
HRESULT Device::GetStreamSourceFreq(UINT, UINT*) { BT_RETURN(D3DERR_INVALIDCALL, "GetStreamSourceFreq"); }
HRESULT Device::SetPixelShaderConstantI(UINT, const int*, UINT) { BT_RETURN(D3DERR_INVALIDCALL, "SetPixelShaderConstantI"); }
HRESULT Device::GetPixelShaderConstantI(UINT, int*, UINT) { BT_RETURN(D3DERR_INVALIDCALL, "GetPixelShaderConstantI"); }
HRESULT Device::SetPixelShaderConstantB(UINT, const BOOL*, UINT) { BT_RETURN(D3DERR_INVALIDCALL, "SetPixelShaderConstantB"); }
HRESULT Device::GetPixelShaderConstantB(UINT, BOOL*, UINT) { BT_RETURN(D3DERR_INVALIDCALL, "GetPixelShaderConstantB"); }
HRESULT Device::DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*) { BT_RETURN(D3DERR_INVALIDCALL, "DrawRectPatch"); }
HRESULT Device::DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*) { BT_RETURN(D3DERR_INVALIDCALL, "DrawTriPatch"); }
HRESULT Device::DeletePatch(UINT) { BT_RETURN(D3DERR_INVALIDCALL, "DeletePatch"); }
// Answers D3DERR_NOTAVAILABLE, unlike the stubs above: it is the result by which an application
// that probes for a query type learns that it is not supported.
HRESULT Device::CreateQuery(D3DQUERYTYPE, IDirect3DQuery9**) { BT_RETURN(D3DERR_NOTAVAILABLE, "CreateQuery"); }

}  // namespace btd3d

// ---- test hooks ----

namespace btd3d::test {

// The hooks cast the interface down without a check, so they may only be given a device made by
// this implementation.
void ForceDeviceLoss(IDirect3DDevice9* device) { static_cast<Device*>(device)->ForceLoss(); }
void SetFocusOverride(IDirect3DDevice9* device, bool hasFocus) { static_cast<Device*>(device)->SetFocusOverride(hasFocus); }
GlCallCounts GlCounts(IDirect3DDevice9* device) {
    // Copies the back end's counters into the hooks' own type. The values are matched by position,
    // so the fields of GlCallCounts must keep this order.
    btgl::CallCounts c = static_cast<Device*>(device)->GlCounts();
    return {c.issued, c.filtered, c.draws, c.programsLinked};
}
void WaitIdle(IDirect3DDevice9* device) { static_cast<Device*>(device)->WaitIdle(); }
bool BackBufferIsWindow(IDirect3DDevice9* device) { return static_cast<Device*>(device)->BackBufferIsWindow(); }

std::vector<uint8_t> PresentedImage(IDirect3DDevice9* device, UINT& width, UINT& height) {
    return static_cast<Device*>(device)->PresentedImage(width, height);
}
std::vector<uint8_t> WindowImage(IDirect3DDevice9* device, UINT& width, UINT& height) {
    return static_cast<Device*>(device)->WindowImage(width, height);
}

}  // namespace btd3d::test
