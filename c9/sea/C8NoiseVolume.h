// A 32x32x32 volume of random colours that breaks up the surfer's skin; it draws nothing.
#pragma once

#include "C4VertexObject.h"

class C8NoiseVolume : public C4VertexObject {
   public:
    C8NoiseVolume();

    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    int Render() override;

    int32_t volumeSize = 32;
    // Made at restore, released at invalidate; users read it at draw time.
    IDirect3DVolumeTexture9* volume = nullptr;
};

extern C8NoiseVolume* CurrentNoiseVolume;
