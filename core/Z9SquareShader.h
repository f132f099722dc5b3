// A four-vertex quad with corners at -1 and 1, drawn by its owner through its own shader.
#pragma once

#include <d3d9.h>

#include <cstdint>

class Z9SquareShader {
public:
    Z9SquareShader() = default;
    virtual ~Z9SquareShader() = default;
    Z9SquareShader(const Z9SquareShader&) = delete;
    Z9SquareShader& operator=(const Z9SquareShader&) = delete;

    virtual HRESULT RestoreDeviceObjects();
    virtual int InvalidateDeviceObjects();
    // Sets the quad on stream 0; a quad without a buffer stops the program.
    int32_t Bind();

    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
};
