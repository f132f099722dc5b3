// Direct3DCreate9 and the adapter object: enumeration works with no window and no GL context.
#include "d3d9_direct3d.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "d3d9_device.h"
#include "d3d9_formats.h"

namespace btd3d {
namespace {

// Headless runs have no real displays: this fixed list stands in for their modes.
constexpr D3DDISPLAYMODE kSyntheticModes[] = {
    {640, 480, 60, D3DFMT_X8R8G8B8},  {800, 600, 60, D3DFMT_X8R8G8B8},   {1024, 768, 60, D3DFMT_X8R8G8B8},
    {1280, 720, 60, D3DFMT_X8R8G8B8}, {1280, 1024, 60, D3DFMT_X8R8G8B8}, {1920, 1080, 60, D3DFMT_X8R8G8B8},
};
// Also the answer in GetAdapterDisplayMode when SDL cannot report a desktop mode, so it is not
// limited to headless runs.
constexpr D3DDISPLAYMODE kSyntheticDesktop = {1024, 768, 60, D3DFMT_X8R8G8B8};

// Folds SDL's many pixel layouts into the few display formats Direct3D 9 knows. The 24-bit and
// 32-bit layouts differ only in byte order or padding, so they all become X8R8G8B8, and so does
// any format not listed. Modes() filters on this result, which means a display with an unusual
// layout is still enumerated, as a 32-bit one.
D3DFORMAT FromSdl(Uint32 format) {
    switch (format) {
    case SDL_PIXELFORMAT_RGB888:
    case SDL_PIXELFORMAT_ARGB8888:
    case SDL_PIXELFORMAT_RGBX8888:
    case SDL_PIXELFORMAT_BGR888:
    case SDL_PIXELFORMAT_RGB24: return D3DFMT_X8R8G8B8;
    case SDL_PIXELFORMAT_RGB565: return D3DFMT_R5G6B5;
    case SDL_PIXELFORMAT_RGB555: return D3DFMT_X1R5G5B5;
    case SDL_PIXELFORMAT_ARGB2101010: return D3DFMT_A2R10G10B10;
    default: return D3DFMT_X8R8G8B8;
    }
}

// The GL renderer's name, found once per process on a short-lived context; "OpenGL" when none.
const std::string& RendererName() {
    // The lambda runs on the first call only, and C++ makes that initialisation thread-safe. The
    // result is then fixed: if no backend could be created the first time, "OpenGL" stays the name
    // for the rest of the process.
    static const std::string name = [] {
        // The temporary context must not leave a device's context displaced.
        SDL_Window* window = SDL_GL_GetCurrentWindow();
        SDL_GLContext context = SDL_GL_GetCurrentContext();
        std::string error;
        auto backend = btgl::Backend::Create(error);
        std::string renderer = backend ? backend->Renderer() : std::string("OpenGL");
        // The name is already held in its own string, so the backend can go. It is destroyed
        // before the earlier context is made current again, so whatever its teardown does to the
        // current context is overridden by the restore.
        backend.reset();
        if (context) SDL_GL_MakeCurrent(window, context);
        return renderer;
    }();
    return name;
}

}  // namespace

// Fills the caps for one adapter; the ordinals are the only fields that differ between adapters.
// The struct starts zeroed, so a field or bit not named here reads as unsupported. Applications
// choose code paths from these values, so adding a bit is a promise that the device must be able
// to keep.
D3DCAPS9 HalCaps(UINT adapter) {
    D3DCAPS9 c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.AdapterOrdinal = adapter;
    c.Caps = 0;
    c.Caps2 = D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_CANCALIBRATEGAMMA | D3DCAPS2_DYNAMICTEXTURES;
    c.Caps3 = D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD | D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    c.CursorCaps = D3DCURSORCAPS_COLOR;
    c.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_EXECUTEVIDEOMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                D3DDEVCAPS_TLVERTEXVIDEOMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_TEXTUREVIDEOMEMORY |
                D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION |
                D3DDEVCAPS_PUREDEVICE;
    c.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                          D3DPMISCCAPS_COLORWRITEENABLE | D3DPMISCCAPS_BLENDOP;
    c.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_SCISSORTEST | D3DPRASTERCAPS_FOGVERTEX |
                   D3DPRASTERCAPS_DEPTHBIAS | D3DPRASTERCAPS_SLOPESCALEDEPTHBIAS;
    c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;  // all eight comparisons
    c.SrcBlendCaps = c.DestBlendCaps = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR |
                                       D3DPBLENDCAPS_INVSRCCOLOR | D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA |
                                       D3DPBLENDCAPS_DESTALPHA | D3DPBLENDCAPS_INVDESTALPHA |
                                       D3DPBLENDCAPS_DESTCOLOR | D3DPBLENDCAPS_INVDESTCOLOR |
                                       D3DPBLENDCAPS_SRCALPHASAT | D3DPBLENDCAPS_BLENDFACTOR;
    c.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_CUBEMAP |
                    D3DPTEXTURECAPS_VOLUMEMAP | D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_MIPCUBEMAP |
                    D3DPTEXTURECAPS_MIPVOLUMEMAP | D3DPTEXTURECAPS_PROJECTED;
    c.TextureFilterCaps = c.CubeTextureFilterCaps = c.VolumeTextureFilterCaps =
        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
        D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    c.TextureAddressCaps = c.VolumeTextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR |
                                                        D3DPTADDRESSCAPS_CLAMP | D3DPTADDRESSCAPS_BORDER |
                                                        D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    c.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxVolumeExtent = 256;
    c.MaxTextureRepeat = 8192;
    c.MaxTextureAspectRatio = 4096;
    // A limit of 1 means no anisotropic filtering, which agrees with the filter caps above: they
    // list point and linear only.
    c.MaxAnisotropy = 1;
    c.MaxVertexW = 1e10f;
    // Left and top are the negative edges of the guard band, right and bottom the positive ones,
    // giving a symmetric range of 8192 around the origin.
    c.GuardBandLeft = c.GuardBandTop = -8192.0f;
    c.GuardBandRight = c.GuardBandBottom = 8192.0f;
    c.StencilCaps = 0;
    // The low 16 bits of FVFCaps are a number, not flags: how many texture coordinate sets a
    // vertex may carry. The 8 matches the outputs vT0 to vT7 of the generated fixed-function
    // vertex shader.
    c.FVFCaps = 8 | D3DFVFCAPS_DONOTSTRIPELEMENTS;
    // Op() in the fixed-function generator can also write other operations, such as MODULATE4X and
    // SUBTRACT, that are not advertised here. An operation added to this list needs a case both
    // there and in FixedFunctionAlpha.
    c.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                      D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_ADD;
    // Equals the length of the stage array that the fixed-function generator takes, so the two
    // have to change together.
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    c.VertexProcessingCaps = 0;
    c.MaxActiveLights = 0;
    c.MaxUserClipPlanes = 0;
    c.MaxVertexBlendMatrices = 0;
    c.MaxVertexBlendMatrixIndex = 0;
    c.MaxPointSize = kMaxPointSize;
    c.MaxPrimitiveCount = 0xFFFFF;
    // A limit no higher than 0xFFFF tells applications that 32-bit index buffers are not
    // supported.
    c.MaxVertexIndex = 0xFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(2, 0);
    c.MaxVertexShaderConst = 256;
    c.PixelShaderVersion = D3DPS_VERSION(2, 0);
    c.PixelShader1xMaxValue = 8.0f;
    c.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET;
    // Every adapter forms a group of its own: it is its own master, at position 0 in a group of
    // one.
    c.MasterAdapterOrdinal = adapter;
    c.AdapterOrdinalInGroup = 0;
    c.NumberOfAdaptersInGroup = 1;
    c.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT2N | D3DDTCAPS_SHORT4N |
                  D3DDTCAPS_USHORT2N | D3DDTCAPS_USHORT4N | D3DDTCAPS_FLOAT16_2 | D3DDTCAPS_FLOAT16_4;
    c.NumSimultaneousRTs = 1;
    c.StretchRectFilterCaps = 0;
    // The order is Caps, DynamicFlowControlDepth, NumTemps, StaticFlowControlDepth, and the pixel
    // version adds NumInstructionSlots. The values offer no dynamic flow control and only the
    // minimum number of temporaries, so plain 2.0 shaders and no 2.x extras.
    c.VS20Caps = {0, 0, D3DVS20_MIN_NUMTEMPS, 1};
    c.PS20Caps = {0, 0, D3DPS20_MIN_NUMTEMPS, 0, D3DPS20_MIN_NUMINSTRUCTIONSLOTS};
    c.VertexTextureFilterCaps = 0;
    c.MaxVShaderInstructionsExecuted = 65535;
    c.MaxPShaderInstructionsExecuted = 96;
    return c;
}

// Decides once, for the life of the object, whether to use the synthetic modes. The variable only
// has to exist, so a value of "0" also turns headless on. SDL reports no driver name until its
// video subsystem is up, so Direct3DCreate9 starts that first.
Direct3D::Direct3D() {
    const char* driver = SDL_GetCurrentVideoDriver();
    headless_ = std::getenv("BRINETIDE_HEADLESS") != nullptr ||
                (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0));
}

// Balances the SDL_InitSubSystem call in Direct3DCreate9. SDL counts these calls, so video keeps
// running while another user still holds it.
Direct3D::~Direct3D() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

HRESULT Direct3D::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3D9) {
        *out = static_cast<IDirect3D9*>(this);
        // The caller receives a reference of its own and must release it, as COM requires.
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    // The out pointer has been cleared, so a caller that ignores the result finds null and not a
    // stale value.
    return E_NOINTERFACE;
}

// The count is copied to a local because refs_ no longer exists after the delete.
ULONG Direct3D::Release() {
    ULONG r = --refs_;
    if (r == 0) delete this;
    return r;
}

// SDL returns a negative number on failure. That and zero both become 1, so adapter 0 passes
// Valid() in every case and the calls that follow can fall back to defaults.
UINT Direct3D::GetAdapterCount() {
    if (headless_) return 1;
    int n = SDL_GetNumVideoDisplays();
    return n > 0 ? UINT(n) : 1;
}

// The first call in a process may be slow, because RendererName() creates a temporary context
// then. The identifier is cleared first, so fields not set below are zero. The flags argument is
// ignored.
HRESULT Direct3D::GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) {
    if (!id || !Valid(adapter)) return D3DERR_INVALIDCALL;
    *id = {};
    // SDL returns null when it has no name for the display; the next line then uses "Display".
    const char* display = headless_ ? "Headless display" : SDL_GetDisplayName(int(adapter));
    std::string description = std::string(display ? display : "Display") + " - " + RendererName();
    std::snprintf(id->Description, sizeof id->Description, "%s", description.c_str());
    std::snprintf(id->Driver, sizeof id->Driver, "brinetide-opengl");
    // Windows numbers displays from one, so adapter 0 is reported as DISPLAY1.
    std::snprintf(id->DeviceName, sizeof id->DeviceName, "\\\\.\\DISPLAY%u", adapter + 1);
    // Adding the index gives each adapter a different identifier, so applications that store it
    // can tell displays apart: adapter 1 gets 0xB7135001.
    id->DeviceIdentifier.Data1 = 0xB7135000u + adapter;
    id->WHQLLevel = 1;
    return D3D_OK;
}

// Builds the list afresh on every call. GetAdapterModeCount and EnumAdapterModes both go through
// here, so an index below the count is valid as long as the displays do not change in between. A
// bad adapter or a format with no modes gives an empty list, not an error.
std::vector<D3DDISPLAYMODE> Direct3D::Modes(UINT adapter, D3DFORMAT format) {
    std::vector<D3DDISPLAYMODE> modes;
    if (!Valid(adapter)) return modes;
    if (headless_) {
        // Headless: 32-bit and 16-bit modes from the fixed list, none of the other formats.
        if (format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5)
            for (D3DDISPLAYMODE m : kSyntheticModes) {
                // The loop variable is a copy, so the constant table keeps its own format. A
                // request for R5G6B5 gets the same six sizes, each marked as 16-bit.
                m.Format = format;
                modes.push_back(m);
            }
        return modes;
    }
    // A negative count on failure means the loop does not run and the list stays empty.
    int n = SDL_GetNumDisplayModes(int(adapter));
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode sm;
        if (SDL_GetDisplayMode(int(adapter), i, &sm) != 0 || FromSdl(sm.format) != format) continue;
        D3DDISPLAYMODE m{UINT(sm.w), UINT(sm.h), UINT(sm.refresh_rate), format};
        // Several SDL formats map to one Direct3D format, so 1920x1080 at 60 Hz can come up once
        // as RGB888 and once as ARGB8888. Only the first is kept. The format is not compared
        // because every entry in the list has the requested one.
        bool seen = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& o) {
            return o.Width == m.Width && o.Height == m.Height && o.RefreshRate == m.RefreshRate;
        });
        if (!seen) modes.push_back(m);
    }
    return modes;
}

UINT Direct3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) { return UINT(Modes(adapter, format).size()); }

HRESULT Direct3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) {
    if (!out) return D3DERR_INVALIDCALL;
    std::vector<D3DDISPLAYMODE> modes = Modes(adapter, format);
    // The index is unsigned, so this one test also covers an empty list, where even mode 0 is
    // refused.
    if (mode >= modes.size()) return D3DERR_INVALIDCALL;
    *out = modes[mode];
    return D3D_OK;
}

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    if (!mode || !Valid(adapter)) return D3DERR_INVALIDCALL;
    SDL_DisplayMode sm;
    // The headless test comes first, so SDL is not asked at all then. In both cases that enter
    // this branch sm holds nothing usable and is not read.
    if (headless_ || SDL_GetDesktopDisplayMode(int(adapter), &sm) != 0) {
        *mode = kSyntheticDesktop;
        return D3D_OK;
    }
    *mode = {UINT(sm.w), UINT(sm.h), UINT(sm.refresh_rate), FromSdl(sm.format)};
    return D3D_OK;
}

// A bad adapter is an invalid call, while an unsupported combination is merely not available;
// applications probe with many combinations and expect the second answer.
HRESULT Direct3D::CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT bbFormat,
                                  BOOL windowed) {
    if (!Valid(adapter)) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    const FormatInfo* a = FindFormat(adapterFormat);
    if (!a || !(a->uses & kUseDisplay)) return D3DERR_NOTAVAILABLE;
    // In a window, an unknown back buffer format means "use the display's format". It has to be
    // accepted before the lookup below, which would otherwise decide the answer.
    if (windowed && bbFormat == D3DFMT_UNKNOWN) return D3D_OK;
    const FormatInfo* b = FindFormat(bbFormat);
    if (!b || !(b->uses & kUseBackBuffer)) return D3DERR_NOTAVAILABLE;
    // A windowed back buffer need not match the display, so any display format goes with any back
    // buffer format. Full screen is stricter: X8R8G8B8 pairs only with itself or A8R8G8B8.
    if (windowed) return D3D_OK;
    // Full screen: the back buffer is the display format or its variant with alpha.
    bool same = bbFormat == adapterFormat || (adapterFormat == D3DFMT_X8R8G8B8 && bbFormat == D3DFMT_A8R8G8B8) ||
                (adapterFormat == D3DFMT_X1R5G5B5 && bbFormat == D3DFMT_A1R5G5B5);
    return same ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Gathers the abilities the request needs as bits in need, then accepts the format only if its
// table entry has all of them. A render target texture, for example, needs both kUseRenderTarget
// and kUseTexture.
HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                    D3DRESOURCETYPE rtype, D3DFORMAT format) {
    if (!Valid(adapter)) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    const FormatInfo* a = FindFormat(adapterFormat);
    const FormatInfo* f = FindFormat(format);
    if (!a || !(a->uses & kUseDisplay) || !f) return D3DERR_NOTAVAILABLE;
    uint8_t need = 0;
    if (usage & D3DUSAGE_DEPTHSTENCIL) need |= kUseDepth;
    if (usage & D3DUSAGE_RENDERTARGET) need |= kUseRenderTarget;
    if (usage & D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING) need |= kUsePostBlend;
    switch (rtype) {
    case D3DRTYPE_SURFACE:
        // A plain surface adds no bit of its own, so with usage 0 the final test would pass for
        // any known format. This check demands that the format can at least be a texture or a
        // render target.
        if (!(usage & (D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_RENDERTARGET)) && !(f->uses & (kUseTexture | kUseRenderTarget)))
            return D3DERR_NOTAVAILABLE;
        break;
    case D3DRTYPE_TEXTURE: need |= kUseTexture; break;
    case D3DRTYPE_CUBETEXTURE: need |= kUseCube; break;
    case D3DRTYPE_VOLUMETEXTURE: need |= kUseVolume; break;
    case D3DRTYPE_VERTEXBUFFER:
    // Buffers hold no texels, so any known format is accepted and the bits gathered from usage are
    // not looked at.
    case D3DRTYPE_INDEXBUFFER: return D3D_OK;
    default: return D3DERR_NOTAVAILABLE;
    }
    if ((need & kUseDepth) && rtype != D3DRTYPE_SURFACE) return D3DERR_NOTAVAILABLE;  // no depth textures
    return (f->uses & need) == need ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL,
                                             D3DMULTISAMPLE_TYPE ms, DWORD* quality) {
    if (!Valid(adapter)) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || !FindFormat(format)) return D3DERR_NOTAVAILABLE;
    if (ms != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;  // no multisampling in this layer
    // This is the number of quality levels, not the highest one: 1 means that only level 0 may be
    // requested. On the failure paths the caller's variable is left alone.
    if (quality) *quality = 1;
    return D3D_OK;
}

// Any render target format goes with any depth format; there is no rule that their bit depths must
// match.
HRESULT Direct3D::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                         D3DFORMAT targetFormat, D3DFORMAT depthFormat) {
    if (!Valid(adapter)) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    const FormatInfo* a = FindFormat(adapterFormat);
    const FormatInfo* t = FindFormat(targetFormat);
    const FormatInfo* d = FindFormat(depthFormat);
    if (!a || !t || !d || !(t->uses & kUseRenderTarget) || !(d->uses & kUseDepth)) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Direct3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (!caps || !Valid(adapter)) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    *caps = HalCaps(adapter);
    return D3D_OK;
}

// The handle is only the index plus one, not a monitor the system knows, so it can be compared but
// not passed to window system calls. The one keeps adapter 0 from looking like the null returned
// for a bad adapter.
HMONITOR Direct3D::GetAdapterMonitor(UINT adapter) {
    return Valid(adapter) ? reinterpret_cast<HMONITOR>(uintptr_t(adapter) + 1) : nullptr;
}

// Checks the arguments, creates the GL backend, wraps it in a Device and initialises that. The out
// pointer is cleared first and set only after Init succeeds, so each failure after the null check
// leaves it null.
HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags, D3DPRESENT_PARAMETERS* pp,
                               IDirect3DDevice9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!pp || !Valid(adapter)) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    constexpr DWORD kVertexProcessing = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                        D3DCREATE_MIXED_VERTEXPROCESSING;
    DWORD vp = flags & kVertexProcessing;
    // Exactly one of the three flags must be set. None leaves vp at 0, and two together, such as
    // software with hardware, equal no single flag, so both cases are refused.
    if (vp != D3DCREATE_SOFTWARE_VERTEXPROCESSING && vp != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        vp != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    std::string error;
    auto backend = btgl::Backend::Create(error);
    if (!backend) {
        std::fprintf(stderr, "Direct3D: no OpenGL 4.5 context: %s\n", error.c_str());
        return D3DERR_NOTAVAILABLE;
    }
    // The backend is moved into the device, so the local pointer must not be used after this line.
    auto* device = new Device(this, std::move(backend), adapter, focus, flags);
    HRESULT hr = device->Init(pp);
    if (FAILED(hr)) {
        // A device that failed to initialise is given up through Release, as a COM object is, and
        // the caller gets the reason Init reported.
        device->Release();
        return hr;
    }
    *out = device;
    return D3D_OK;
}

}  // namespace btd3d

// A null result is the only sign of failure, for a wrong SDK version or for video that would not
// start. On success the caller owns the one reference the object starts with.
IDirect3D9* WINAPI Direct3DCreate9(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    // Must come before the constructor, which asks SDL for the active video driver. The destructor
    // makes the matching quit call.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    return new btd3d::Direct3D();
}
