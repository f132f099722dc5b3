// The OpenGL back end of the Direct3D layer: plain structs in, cached GL calls out. It never sees
// Direct3D types; the front end translates its state into these records at draw time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct SDL_Window;

namespace btgl {

using Handle = uint32_t;  // a GL object name, 0 = none

// Storage of a texture. 8-bit colour formats are uploaded and read as B, G, R, A bytes.
enum class TexelFormat : uint8_t { Bgra8, Rgb10A2, R16F, R32F, Rgba16F, Depth24S8, Depth16 };
// What sampling returns for channels the format lacks.
enum class Swizzle : uint8_t { Rgba, RgbOne, RedOneOneOne };
enum class TexKind : uint8_t { Tex2D, Cube, Volume };

struct TextureRecipe {
    TexKind kind = TexKind::Tex2D;
    TexelFormat format = TexelFormat::Bgra8;
    Swizzle swizzle = Swizzle::Rgba;
    uint32_t width = 1, height = 1, depth = 1, levels = 1;
};

// Bytes of one texel of a storage format, as uploaded and read back.
uint32_t TexelBytes(TexelFormat format);

enum class Compare : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
// Faces culled, by their winding on screen with y pointing down.
enum class CullFaces : uint8_t { None, Clockwise, CounterClockwise };
enum class BlendFactor : uint8_t {
    Zero, One, SrcColor, InvSrcColor, SrcAlpha, InvSrcAlpha, DstAlpha, InvDstAlpha,
    DstColor, InvDstColor, SrcAlphaSat, Constant, InvConstant
};
enum class BlendOp : uint8_t { Add, Subtract, RevSubtract, Min, Max };

struct RasterState {
    bool depthTest = true;
    bool depthWrite = true;
    Compare depthFunc = Compare::LessEqual;
    CullFaces cull = CullFaces::CounterClockwise;
    bool wireframe = false;
    bool blend = false;
    BlendFactor srcBlend = BlendFactor::One;
    BlendFactor dstBlend = BlendFactor::Zero;
    BlendOp blendOp = BlendOp::Add;
    uint8_t colorMask = 0xF;  // bit 0 red .. bit 3 alpha
    float depthBias = 0.0f;   // added to the depth, whose range is [0, 1]
    float slopeBias = 0.0f;
    TexelFormat depthFormat = TexelFormat::Depth24S8;  // of the depth surface: the bias's GL units depend on it
    uint32_t blendColor = 0xFFFFFFFF;  // 0xAARRGGBB
    // Draws and clears are cut to this rectangle (top-left origin) while the test is on.
    bool scissor = false;
    int32_t scissorX = 0, scissorY = 0, scissorWidth = 0, scissorHeight = 0;
    bool operator==(const RasterState&) const = default;
};

enum class Filter : uint8_t { Point, Linear };
enum class MipFilter : uint8_t { None, Point, Linear };
enum class Address : uint8_t { Wrap, Mirror, Clamp, Border, MirrorOnce };

struct SamplerState {
    Filter minFilter = Filter::Point;
    Filter magFilter = Filter::Point;
    MipFilter mipFilter = MipFilter::None;
    Address u = Address::Wrap, v = Address::Wrap, w = Address::Wrap;
    uint32_t borderColor = 0;  // 0xAARRGGBB
    bool operator==(const SamplerState&) const = default;
};

struct Viewport {
    int32_t x = 0, y = 0, width = 1, height = 1;  // top-left origin
    float minZ = 0.0f, maxZ = 1.0f;
    bool operator==(const Viewport&) const = default;
};

enum class AttribType : uint8_t { Float1, Float2, Float3, Float4, Bgra8Norm, Ubyte4, Short2, Short4, Ubyte4N,
                                  Short2N, Short4N, UShort2N, UShort4N, Half2, Half4 };
struct VertexAttrib {
    uint8_t location;
    uint8_t stream;
    AttribType type;
    uint16_t offset;
};

enum class Primitive : uint8_t { Points, Lines, LineStrip, Triangles, TriangleStrip, TriangleFan };

// Uniforms the device sets on every program; a program that lacks one ignores it.
// FfFogDepth: the view-space z of a model position as a dot product; FfFog: start, end, density.
enum class Uniform : uint8_t { VsConst, PsConst, PosFixup, FogColor, AlphaRef, TFactor, FfTransform, FfFogDepth, FfFog,
                               Count };

// A colour target: a texture, the cube face (or 0) and the mip level.
struct ColorTarget {
    Handle texture = 0;
    uint8_t face = 0;
    uint8_t level = 0;
    bool operator==(const ColorTarget&) const = default;
};

// Real GL calls made versus calls the state cache filtered out; read by tests and the benchmark.
struct CallCounts {
    uint64_t issued = 0;
    uint64_t filtered = 0;
    uint64_t draws = 0;
    uint64_t programsLinked = 0;
};

class Backend {
public:
    // Makes a hidden SDL window and an OpenGL 4.5 core context on it; null with a message on failure.
    static std::unique_ptr<Backend> Create(std::string& error);
    virtual ~Backend() = default;

    virtual std::string Renderer() = 0;

    virtual Handle CreateTexture(const TextureRecipe& recipe) = 0;
    virtual void DestroyTexture(Handle texture) = 0;
    // One whole level (a face of a cube; every slice of a volume), rows packed tightly, top row first.
    virtual void UploadTexture(Handle texture, const TextureRecipe& recipe, uint32_t face, uint32_t level,
                               const void* texels) = 0;
    virtual void ReadTexture(Handle texture, const TextureRecipe& recipe, uint32_t face, uint32_t level,
                             void* out) = 0;

    virtual Handle CreateBuffer(uint32_t size, bool dynamic) = 0;
    virtual void DestroyBuffer(Handle buffer) = 0;
    virtual void UploadBuffer(Handle buffer, uint32_t offset, uint32_t size, const void* data, bool discard,
                              uint32_t wholeSize) = 0;

    // Compiles and links; 0 and the GL log on failure.
    virtual Handle CreateProgram(const std::string& vertexGlsl, const std::string& pixelGlsl, std::string& log) = 0;
    virtual void DestroyProgram(Handle program) = 0;
    virtual void SetUniform(Handle program, Uniform which, uint32_t first, uint32_t count, const float* values) = 0;

    virtual Handle CreateLayout(std::span<const VertexAttrib> attribs) = 0;
    virtual void DestroyLayout(Handle layout) = 0;

    // Frame state, each call filtered by the state cache.
    virtual void SetTarget(const ColorTarget& color, Handle depth, bool depthHasStencil) = 0;
    virtual void SetViewport(const Viewport& viewport) = 0;
    virtual void SetRaster(const RasterState& raster, bool haveDepth) = 0;
    virtual void UseProgram(Handle program) = 0;
    virtual void BindTexture(uint32_t unit, TexKind kind, Handle texture) = 0;
    virtual void SetSampler(uint32_t unit, const SamplerState& sampler) = 0;
    virtual void BindLayout(Handle layout) = 0;
    virtual void BindVertexBuffer(uint32_t stream, Handle buffer, uint32_t offset, uint32_t stride) = 0;
    virtual void BindIndexBuffer(Handle buffer) = 0;

    // Clears a rectangle (top-left origin) of the current target.
    virtual void Clear(const Viewport& rect, bool color, const float rgba[4], bool depth, float z, bool stencil,
                       uint8_t s) = 0;
    virtual void Draw(Primitive primitive, uint32_t first, uint32_t count) = 0;
    virtual void DrawIndexed(Primitive primitive, uint32_t firstIndex, uint32_t count, int32_t baseVertex) = 0;

    // Applies the gamma ramp (red, green, blue, 256 each) to the back buffer into the front image and
    // shows it on the window (scaled, flipped) when there is one. One pass for each output: the ramp
    // pass is skipped for an identity ramp on a GL window, whose front image is then a copy.
    // Where the window matches the back buffer (size, identity ramp, 8-bit colour, a 24-bit depth
    // surface or none), the back buffer then becomes the window's own framebuffer and the depth
    // surface its depth buffer: the next frames draw there and Present only swaps. Any other use
    // (a ramp, another size, the depth surface with another target, another depth surface with the
    // back buffer) copies the window back into the two and returns to the passes above. A
    // double-buffered window takes the back buffer only when `discard` (its content may go at each
    // present).
    virtual void Present(Handle backBuffer, TexelFormat backFormat, uint32_t width, uint32_t height,
                         const uint16_t* ramp, SDL_Window* window, int swapInterval, Handle autoDepth,
                         TexelFormat autoDepthFormat, bool discard) = 0;
    // True while the back buffer is the presentation window's framebuffer (for tests).
    virtual bool BackBufferIsWindow() const = 0;
    // The last presented image, B, G, R, A (A 255) bytes, top row first; false (out untouched) when
    // nothing of that size was presented last.
    virtual bool ReadFrontImage(uint32_t width, uint32_t height, void* out) = 0;
    // What a GL window's framebuffer holds, B, G, R, A bytes, top row first; empty when it cannot be
    // read. Defined after a Present only where swapping keeps the image (the headless driver's).
    virtual std::vector<uint8_t> ReadWindow(SDL_Window* window, uint32_t& width, uint32_t& height) = 0;

    virtual CallCounts Counts() const = 0;
    // Waits until every GL command issued so far has run (measuring only).
    virtual void Finish() = 0;
};

}  // namespace btgl
