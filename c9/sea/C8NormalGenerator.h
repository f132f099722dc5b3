// A normal map made from the blend's height texture with central differences, at a bump amount
// of its own; the sea, the glitter, the sand and the surfer's captures own one each.
#pragma once

#include "C4BlendTexture.h"

class C8NormalGenerator : public C4BlendTexture {
   public:
    explicit C8NormalGenerator(float strength);

    void Update(float now, float prev) override;
    // The bump amount of this frame: from strength, or from one of the two surfer settings.
    float BumpAmount() const;

    float strength;
    // 0: strength; 1: SurferReflectionBumpy; 2: SurferRefractionBumpy.
    int32_t mode = 0;
    // The height texture's slot (the blend texture's GetTextureSlot); set by the owner.
    IDirect3DTexture9** source = nullptr;

   private:
    void NormalPass();
};
