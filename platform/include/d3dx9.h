// The D3DX9 utility library: math, shader assembly, texture loaders, meshes.
#pragma once

#include "d3dx9math.h"
#if __has_include("d3dx9core.h")
#include "d3dx9core.h"
#endif
#if __has_include("d3dx9shader.h")
#include "d3dx9shader.h"
#endif
#if __has_include("d3dx9tex.h")
#include "d3dx9tex.h"
#endif
#if __has_include("d3dx9mesh.h")
#include "d3dx9mesh.h"
#endif
