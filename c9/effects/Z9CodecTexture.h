// Lookup textures that write a depth in 0..1 into colour, a bits a channel, so that depths drawn
// additively into a target sum up and decode linearly.
//
// A depth d is the sum of `codecXY` sampled at (d * enc.x, d * enc.y) and `codecX` at
// (d * enc.z, any), point filtered with wrapping addresses: red holds the top a bits, green the
// next a, blue the next a, each as a byte 0..2^a-1. dot(colour.rgb, decodeVector.xyz) gives the
// depth back scaled by 256/255, because a channel's byte b reads as b / 255 and the decode weights
// are powers of two; every fog decodes both of its sums the same way, so the factor only scales
// its thickness by 256/255. A depth of 1 or more wraps.
//
// Device steps: RestoreDeviceObjects creates and fills the three managed textures (a creation
// that fails leaves its texture null), InvalidateDeviceObjects releases them.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>

#include "C3Object.h"

class Z9CodecTexture : public C3Object {
   public:
    static constexpr int32_t kRampWidth = 256;
    // Above 8 bits a channel could not hold its values; such a codec makes no textures.
    static constexpr int32_t kMaxExponent = 8;

    explicit Z9CodecTexture(int32_t exponent);

    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;

    // The field of a texture: 0 codecX, 1 codecXY, 2 codecRamp; null for any other index.
    IDirect3DTexture9** GetTexture(int32_t index);

    // The vectors for an exponent, shared with the fogs that carry their own copies.
    static D3DXVECTOR4 DecodeVectorFor(int32_t exponent);
    static D3DXVECTOR4 EncodeVectorFor(int32_t exponent);

    IDirect3DTexture9* codecXY = nullptr;
    IDirect3DTexture9* codecX = nullptr;
    IDirect3DTexture9* codecRamp = nullptr;
    int32_t exponent = 0;
    D3DXVECTOR4 decodeVector;
    D3DXVECTOR4 encodeVector;
};

// The codec of the surfer captures (exponent 7), set by the scene assembly.
extern Z9CodecTexture* CurrentCodecTexture;
