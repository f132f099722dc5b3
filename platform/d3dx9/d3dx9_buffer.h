// The ID3DXBuffer implementation, for the D3DX calls that return blobs.
#pragma once

#include <cstddef>

#include "d3dx9core.h"

namespace d3dx9 {
// A new buffer of size bytes (zeroed) with one reference, or nullptr when out of memory.
ID3DXBuffer* CreateBuffer(size_t size);
}  // namespace d3dx9
