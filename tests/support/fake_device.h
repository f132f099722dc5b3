// A device that does nothing but record the calls the engine's draw passes make; for the
// tests of code above the API line.
#pragma once

#include <d3d9.h>

#include <string>
#include <vector>

// Stands in for a Direct3D 9 device so that code can run its draw passes with no adapter or
// window. Clear, BeginScene and EndScene append their names to one list in call order, and Clear
// also keeps its latest flags, colour and depth for a test to compare. Nearly all the other
// methods report success without reading their arguments, keeping state or filling output
// parameters. A caller must therefore initialise whatever it passes in for a result, and a test
// can steer only the outcome of BeginScene.
class FakeDevice : public IDirect3DDevice9 {
public:
    // The output pointer is left as it was, so callers have to go by the result code.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return ++refs; }
    // Counts only and never deletes, so the object belongs to the test and may live on the stack
    // or in a fixture. A balanced user brings refs back to its starting value of 1.
    ULONG Release() override { return --refs; }

    // The rectangles and the stencil value are dropped, so a test cannot tell a partial clear from
    // a full one. A second Clear overwrites the values of the first, while calls keeps both
    // entries.
    HRESULT Clear(DWORD, const D3DRECT*, DWORD flags, D3DCOLOR color, float z, DWORD) override {
        calls.push_back("Clear");
        lastClearFlags = flags;
        lastClearColor = color;
        lastClearZ = z;
        return D3D_OK;
    }
    HRESULT BeginScene() override {
        // Logged before the result is returned, so a BeginScene that is told to fail still shows
        // up in calls.
        calls.push_back("BeginScene");
        return beginSceneResult;
    }
    // Pairing with BeginScene is not enforced. A test that cares, for instance that no EndScene
    // follows a failed BeginScene, has to check the list itself.
    HRESULT EndScene() override {
        calls.push_back("EndScene");
        return D3D_OK;
    }
    // 268435456 bytes, that is 256 MB, so code that asks for free texture memory sees a plausible
    // figure and not zero.
    UINT GetAvailableTextureMem() override { return 0x10000000; }

    // Grows for the life of the device. A test that looks at one pass out of several should clear
    // it in between.
    std::vector<std::string> calls;
    // Zero is also a legal argument to Clear, so whether a clear happened is read from calls and
    // not from these three values.
    DWORD lastClearFlags = 0;
    D3DCOLOR lastClearColor = 0;
    float lastClearZ = 0;
    // Set it to a failing code before the pass runs to send the caller down its error path; it
    // stays in force until it is changed again.
    HRESULT beginSceneResult = D3D_OK;
    // Starts at 1, as a device from CreateDevice does, standing for the reference of its creator.
    ULONG refs = 1;

    // Everything else succeeds and does nothing.
    HRESULT TestCooperativeLevel() override { return D3D_OK; }
    HRESULT EvictManagedResources() override { return D3D_OK; }
    // Succeeds without handing out an interface, so a caller that starts from a null pointer still
    // holds null and must not release or call through it.
    HRESULT GetDirect3D(IDirect3D9**) override { return D3D_OK; }
    // The caps structure keeps the caller's contents; zeroed before the call, it reads as a device
    // with no capabilities.
    HRESULT GetDeviceCaps(D3DCAPS9*) override { return D3D_OK; }
    HRESULT GetDisplayMode(UINT, D3DDISPLAYMODE*) override { return D3D_OK; }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS*) override { return D3D_OK; }
    HRESULT SetCursorProperties(UINT, UINT, IDirect3DSurface9*) override { return D3D_OK; }
    void SetCursorPosition(int, int, DWORD) override {}
    BOOL ShowCursor(BOOL) override { return 0; }
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9**) override { return D3D_OK; }
    HRESULT GetSwapChain(UINT, IDirect3DSwapChain9**) override { return D3D_OK; }
    // Zero chains, although GetSwapChain succeeds for any index; a loop bounded by this count does
    // not run.
    UINT GetNumberOfSwapChains() override { return 0; }
    // Succeeds at once, as TestCooperativeLevel does, so the lost-device path is not taken with
    // this class.
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return D3D_OK; }
    // Not logged, so calls ends with the scene calls even when the caller presents the frame.
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return D3D_OK; }
    HRESULT GetBackBuffer(UINT, UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface9**) override { return D3D_OK; }
    HRESULT GetRasterStatus(UINT, D3DRASTER_STATUS*) override { return D3D_OK; }
    HRESULT SetDialogBoxMode(BOOL) override { return D3D_OK; }
    void SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP*) override {}
    void GetGammaRamp(UINT, D3DGAMMARAMP*) override {}
    // No texture is made and the output pointer is not written. The same holds for the other
    // Create methods, so code under test has to cope with success and a null resource.
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*) override { return D3D_OK; }
    HRESULT CreateVolumeTexture(UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DVolumeTexture9**, HANDLE*) override { return D3D_OK; }
    HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9**, HANDLE*) override { return D3D_OK; }
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**, HANDLE*) override { return D3D_OK; }
    HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**, HANDLE*) override { return D3D_OK; }
    HRESULT CreateRenderTarget(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*) override { return D3D_OK; }
    HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**, HANDLE*) override { return D3D_OK; }
    HRESULT UpdateSurface(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*) override { return D3D_OK; }
    HRESULT UpdateTexture(IDirect3DBaseTexture9*, IDirect3DBaseTexture9*) override { return D3D_OK; }
    HRESULT GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override { return D3D_OK; }
    HRESULT GetFrontBufferData(UINT, IDirect3DSurface9*) override { return D3D_OK; }
    HRESULT StretchRect(IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE) override { return D3D_OK; }
    HRESULT ColorFill(IDirect3DSurface9*, const RECT*, D3DCOLOR) override { return D3D_OK; }
    HRESULT CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**, HANDLE*) override { return D3D_OK; }
    HRESULT SetRenderTarget(DWORD, IDirect3DSurface9*) override { return D3D_OK; }
    // The usual save, change and restore of a render target gets no surface here; the saved
    // pointer keeps its initial value, and setting it back is harmless.
    HRESULT GetRenderTarget(DWORD, IDirect3DSurface9**) override { return D3D_OK; }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9*) override { return D3D_OK; }
    HRESULT GetDepthStencilSurface(IDirect3DSurface9**) override { return D3D_OK; }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return D3D_OK; }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return D3D_OK; }
    HRESULT SetViewport(const D3DVIEWPORT9*) override { return D3D_OK; }
    // No viewport is remembered, so a value set just before is not read back.
    HRESULT GetViewport(D3DVIEWPORT9*) override { return D3D_OK; }
    HRESULT SetMaterial(const D3DMATERIAL9*) override { return D3D_OK; }
    HRESULT GetMaterial(D3DMATERIAL9*) override { return D3D_OK; }
    HRESULT SetLight(DWORD, const D3DLIGHT9*) override { return D3D_OK; }
    HRESULT GetLight(DWORD, D3DLIGHT9*) override { return D3D_OK; }
    HRESULT LightEnable(DWORD, BOOL) override { return D3D_OK; }
    HRESULT GetLightEnable(DWORD, BOOL*) override { return D3D_OK; }
    HRESULT SetClipPlane(DWORD, const float*) override { return D3D_OK; }
    HRESULT GetClipPlane(DWORD, float*) override { return D3D_OK; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return D3D_OK; }
    // States are not stored either: after SetRenderState the caller's variable still has its old
    // value. Code that saves a state and restores it later should start from a defined one.
    HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9**) override { return D3D_OK; }
    HRESULT BeginStateBlock() override { return D3D_OK; }
    // Recording yields no block, so the pointer must be checked before Apply or Capture is called
    // on it.
    HRESULT EndStateBlock(IDirect3DStateBlock9**) override { return D3D_OK; }
    HRESULT SetClipStatus(const D3DCLIPSTATUS9*) override { return D3D_OK; }
    HRESULT GetClipStatus(D3DCLIPSTATUS9*) override { return D3D_OK; }
    HRESULT GetTexture(DWORD, IDirect3DBaseTexture9**) override { return D3D_OK; }
    // The texture's reference count is not touched, whereas a real device holds a reference while
    // the texture is bound. A test of resource lifetimes cannot rely on this binding.
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override { return D3D_OK; }
    HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return D3D_OK; }
    HRESULT GetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD*) override { return D3D_OK; }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return D3D_OK; }
    // The pass count is left unwritten behind the success code.
    HRESULT ValidateDevice(DWORD*) override { return D3D_OK; }
    HRESULT SetPaletteEntries(UINT, const PALETTEENTRY*) override { return D3D_OK; }
    HRESULT GetPaletteEntries(UINT, PALETTEENTRY*) override { return D3D_OK; }
    HRESULT SetCurrentTexturePalette(UINT) override { return D3D_OK; }
    HRESULT GetCurrentTexturePalette(UINT*) override { return D3D_OK; }
    HRESULT SetScissorRect(const RECT*) override { return D3D_OK; }
    HRESULT GetScissorRect(RECT*) override { return D3D_OK; }
    HRESULT SetSoftwareVertexProcessing(BOOL) override { return D3D_OK; }
    BOOL GetSoftwareVertexProcessing() override { return 0; }
    HRESULT SetNPatchMode(float) override { return D3D_OK; }
    float GetNPatchMode() override { return 0; }
    // Draws are accepted but not logged, here and in the three variants below. To count draws or
    // check their order, push a name onto calls as Clear does.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return D3D_OK; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) override { return D3D_OK; }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return D3D_OK; }
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*, UINT) override { return D3D_OK; }
    HRESULT ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9*, IDirect3DVertexDeclaration9*, DWORD) override { return D3D_OK; }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9*, IDirect3DVertexDeclaration9**) override { return D3D_OK; }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9*) override { return D3D_OK; }
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9**) override { return D3D_OK; }
    HRESULT SetFVF(DWORD) override { return D3D_OK; }
    HRESULT GetFVF(DWORD*) override { return D3D_OK; }
    HRESULT CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) override { return D3D_OK; }
    HRESULT SetVertexShader(IDirect3DVertexShader9*) override { return D3D_OK; }
    HRESULT GetVertexShader(IDirect3DVertexShader9**) override { return D3D_OK; }
    HRESULT SetVertexShaderConstantF(UINT, const float*, UINT) override { return D3D_OK; }
    HRESULT GetVertexShaderConstantF(UINT, float*, UINT) override { return D3D_OK; }
    HRESULT SetVertexShaderConstantI(UINT, const int*, UINT) override { return D3D_OK; }
    HRESULT GetVertexShaderConstantI(UINT, int*, UINT) override { return D3D_OK; }
    HRESULT SetVertexShaderConstantB(UINT, const BOOL*, UINT) override { return D3D_OK; }
    HRESULT GetVertexShaderConstantB(UINT, BOOL*, UINT) override { return D3D_OK; }
    // Strides, offsets and buffers are accepted unchecked, so a mismatch with the vertex
    // declaration does not show up in a draw.
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override { return D3D_OK; }
    HRESULT GetStreamSource(UINT, IDirect3DVertexBuffer9**, UINT*, UINT*) override { return D3D_OK; }
    HRESULT SetStreamSourceFreq(UINT, UINT) override { return D3D_OK; }
    HRESULT GetStreamSourceFreq(UINT, UINT*) override { return D3D_OK; }
    HRESULT SetIndices(IDirect3DIndexBuffer9*) override { return D3D_OK; }
    HRESULT GetIndices(IDirect3DIndexBuffer9**) override { return D3D_OK; }
    HRESULT CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) override { return D3D_OK; }
    HRESULT SetPixelShader(IDirect3DPixelShader9*) override { return D3D_OK; }
    HRESULT GetPixelShader(IDirect3DPixelShader9**) override { return D3D_OK; }
    HRESULT SetPixelShaderConstantF(UINT, const float*, UINT) override { return D3D_OK; }
    HRESULT GetPixelShaderConstantF(UINT, float*, UINT) override { return D3D_OK; }
    HRESULT SetPixelShaderConstantI(UINT, const int*, UINT) override { return D3D_OK; }
    HRESULT GetPixelShaderConstantI(UINT, int*, UINT) override { return D3D_OK; }
    HRESULT SetPixelShaderConstantB(UINT, const BOOL*, UINT) override { return D3D_OK; }
    HRESULT GetPixelShaderConstantB(UINT, BOOL*, UINT) override { return D3D_OK; }
    HRESULT DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*) override { return D3D_OK; }
    HRESULT DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*) override { return D3D_OK; }
    HRESULT DeletePatch(UINT) override { return D3D_OK; }
    // A null output pointer is the usual way to ask whether a query type is supported, and here
    // the answer is yes for every type, though no query object is ever made.
    HRESULT CreateQuery(D3DQUERYTYPE, IDirect3DQuery9**) override { return D3D_OK; }
};
