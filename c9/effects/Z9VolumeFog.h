// Fog whose density follows how far the eye ray runs inside closed volumes: the members' back
// faces and front faces are drawn, their eye depths encoded into colour and summed, into two
// screen-sized targets; the composite turns the difference (the thickness) into colour and alpha
// through a ramp and lays it over the scene.
//
// The fog keeps its own screen-sized targets (three colour targets, target 0 with a depth
// surface) and the pair of steps that switch the device to them and back.
//
// Call order: members join once with AddFogVolume (scene assembly, the sea, the light shafts).
// InitDeviceObjects creates the codec once (a world object) and the quad, and takes the target
// size from the back buffer; RestoreDeviceObjects makes the ramp texture, the targets and the
// saved back-buffer references; InvalidateDeviceObjects releases all of those; a reset keeps the
// member list. PreRender draws the depth passes (outside the world's scene) and puts the device's
// render target 0, depth surface and viewport back; Render draws the composite.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <vector>

#include "C4Collection.h"
#include "C4VertexObject.h"

class Z9CodecTexture;
class Z9SquareShader;

class Z9VolumeFog : public C4VertexObject {
   public:
    static constexpr int kMaxMembers = 100;
    static constexpr int kTargetCount = 3;
    static constexpr float kNear = 0.1f;

    Z9VolumeFog();

    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    int DeleteDeviceObjects() override;
    // Frees the quad when the device objects were never deleted, then the base's.
    int FinalCleanup() override;
    void Update(float now, float prev) override;
    int PreRender() override;
    int Render() override;
    // Draws one member's faces (as the pass's cull mode leaves them) into the bound target.
    void RenderMember(C3Object* member) override;

    // Appends a member unless the fog already holds kMaxMembers ("VIRU Max Fog Objects\n").
    void AddFogVolume(C4VertexObject* member);

    // Target 0 (with the depth surface when useDepth is set), and back to the saved pair.
    [[nodiscard]] HRESULT SetTargets();
    [[nodiscard]] HRESULT RestoreTargets();

    Z9CodecTexture* codec = nullptr;
    Z9SquareShader* square = nullptr;
    D3DXVECTOR4 decodeVector{0, 0, 0, 1};
    IDirect3DTexture9* rampTexture = nullptr;
    int32_t exponent = 6;
    float range = 600.0f;
    float density = 1.0f;
    int32_t useRampImage = 0;
    int32_t alphaBlend = 1;

    IDirect3DSurface9* savedColorSurface = nullptr;
    IDirect3DSurface9* savedDepthSurface = nullptr;
    IDirect3DSurface9* depthSurface = nullptr;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    C4Collection members{10, 10};
    IDirect3DTexture9* targetTextures[kTargetCount] = {};
    IDirect3DSurface9* targetSurfaces[kTargetCount] = {};
    uint32_t targetCount = kTargetCount;
    int32_t useDepth = 1;

    // What the targets hold, so that work that would change nothing is left out: target 0 keeps
    // its clear until it is released; a pass target holds member depths (dirty) or zeros.
    bool sceneDepthCleared = false;
    bool passTargetDirty[2] = {true, true};
    bool passCleared = false;
    int32_t passDraws = 0;

    // A pixel rectangle of the targets, right and bottom exclusive; empty when right <= left.
    struct ScreenRect {
        int32_t left = 0, top = 0, right = 0, bottom = 0;
        [[nodiscard]] bool Empty() const { return right <= left || bottom <= top; }
        void Join(const ScreenRect& other);
    };
    // Where each pass target may hold something other than 0 (all of it after a restore): the
    // area a clear has to cover, and outside of which the composite adds nothing.
    ScreenRect passDirtyRect[2];
    // The rectangle a member's faces can cover on the targets: its box projected, or the whole
    // target when a corner lies behind the eye or the member's vertices are not known.
    [[nodiscard]] ScreenRect MemberScreenRect(C4VertexObject* member) const;

    // Set by tests and benchmarks: every pass clears and draws over its whole target, and the
    // composite covers the whole screen with the scene's alpha and depth tests, as without the
    // limits to the members' rectangles.
    static inline bool plainPath = false;

   private:
    void VolumePass(int pass);
    void DrawMember(C4VertexObject* member);
    void SetPointFilter(DWORD filter, int samplers);
    [[nodiscard]] ScreenRect WholeTarget() const;
    // Members that draw this pass, gathered through their Render before the target is cleared.
    std::vector<C4VertexObject*> passMembers;
    bool gathering = false;
};

// The scene fog (the water volume under the sea), set by the scene assembly.
extern Z9VolumeFog* CurrentSceneFog;
