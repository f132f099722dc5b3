// The draw path: derived GL state (raster, program, layout, uniforms, textures) applied lazily at draw time.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "d3d9_device.h"
#include "d3d9_fixed_function.h"
#include "d3d9_test_hooks.h"

namespace btd3d {
namespace {

// Turns the stored Direct3D state into back-end calls at the moment of a draw. DrawPrimitive and
// DrawIndexedPrimitive check their arguments and then call PrepareDraw, which brings target,
// viewport, raster state, program, uniforms, textures and vertex input up to date, in that order,
// and says whether to draw at all. The alpha-test decision has to come before the program lookup
// because it is part of the program's key. CurrentProgram and CurrentLayout return cached objects
// or build them from the shaders, the fixed-function state and the declaration. The small
// converters at the top map Direct3D values to the back end's own enums.
btgl::Compare ToCompare(DWORD f) {
    return (f >= D3DCMP_NEVER && f <= D3DCMP_ALWAYS) ? btgl::Compare(f - 1) : btgl::Compare::Always;
}

// ApplyRaster converts both factors even while blending is off, so the message below can appear
// for a factor that has no effect at the time.
btgl::BlendFactor ToBlend(DWORD b) {
    using F = btgl::BlendFactor;
    switch (b) {
    case D3DBLEND_ZERO: return F::Zero;
    case D3DBLEND_ONE: return F::One;
    case D3DBLEND_SRCCOLOR: return F::SrcColor;
    case D3DBLEND_INVSRCCOLOR: return F::InvSrcColor;
    case D3DBLEND_SRCALPHA: return F::SrcAlpha;
    case D3DBLEND_INVSRCALPHA: return F::InvSrcAlpha;
    case D3DBLEND_DESTALPHA: return F::DstAlpha;
    case D3DBLEND_INVDESTALPHA: return F::InvDstAlpha;
    case D3DBLEND_DESTCOLOR: return F::DstColor;
    case D3DBLEND_INVDESTCOLOR: return F::InvDstColor;
    case D3DBLEND_SRCALPHASAT: return F::SrcAlphaSat;
    case D3DBLEND_BLENDFACTOR: return F::Constant;
    case D3DBLEND_INVBLENDFACTOR: return F::InvConstant;
    default:
        std::fprintf(stderr, "Direct3D: blend factor %u is not implemented; using ONE\n", b);
        return F::One;
    }
}

// Relies on btgl::BlendOp listing the operations in Direct3D's order but from 0: ADD goes from 1
// to 0 and MAX from 5 to 4. Values outside that range become Add.
btgl::BlendOp ToBlendOp(DWORD op) {
    return (op >= D3DBLENDOP_ADD && op <= D3DBLENDOP_MAX) ? btgl::BlendOp(op - 1) : btgl::BlendOp::Add;
}

// The same shift by one as above: WRAP goes from 1 to 0 and MIRRORONCE from 5 to 4, so
// btgl::Address must keep Direct3D's order.
btgl::Address ToAddress(DWORD a) {
    return (a >= D3DTADDRESS_WRAP && a <= D3DTADDRESS_MIRRORONCE) ? btgl::Address(a - 1) : btgl::Address::Wrap;
}

// Anisotropic and the other filters numbered above LINEAR fall back to linear, while NONE counts
// as point.
btgl::Filter ToFilter(DWORD f) { return f >= D3DTEXF_LINEAR ? btgl::Filter::Linear : btgl::Filter::Point; }

btgl::MipFilter ToMip(DWORD f) {
    return f == D3DTEXF_NONE ? btgl::MipFilter::None : f == D3DTEXF_POINT ? btgl::MipFilter::Point : btgl::MipFilter::Linear;
}

shader::SamplerType ToSamplerType(btgl::TexKind kind) {
    switch (kind) {
    case btgl::TexKind::Cube: return shader::SamplerType::Cube;
    case btgl::TexKind::Volume: return shader::SamplerType::Volume;
    default: return shader::SamplerType::Tex2D;
    }
}

// Declaration types as vertex attributes; nullopt-like false for the types GL cannot take as they are.
bool ToAttrib(BYTE type, btgl::AttribType& out) {
    using A = btgl::AttribType;
    // On false `out` is left unset, so the caller has to drop the element, as CurrentLayout does.
    switch (type) {
    case D3DDECLTYPE_FLOAT1: out = A::Float1; return true;
    case D3DDECLTYPE_FLOAT2: out = A::Float2; return true;
    case D3DDECLTYPE_FLOAT3: out = A::Float3; return true;
    case D3DDECLTYPE_FLOAT4: out = A::Float4; return true;
    // A D3DCOLOR is the integer 0xAARRGGBB, which lies in little-endian memory as B, G, R, A;
    // hence the BGRA type here and not a plain RGBA one.
    case D3DDECLTYPE_D3DCOLOR: out = A::Bgra8Norm; return true;
    case D3DDECLTYPE_UBYTE4: out = A::Ubyte4; return true;
    case D3DDECLTYPE_SHORT2: out = A::Short2; return true;
    case D3DDECLTYPE_SHORT4: out = A::Short4; return true;
    case D3DDECLTYPE_UBYTE4N: out = A::Ubyte4N; return true;
    case D3DDECLTYPE_SHORT2N: out = A::Short2N; return true;
    case D3DDECLTYPE_SHORT4N: out = A::Short4N; return true;
    case D3DDECLTYPE_USHORT2N: out = A::UShort2N; return true;
    case D3DDECLTYPE_USHORT4N: out = A::UShort4N; return true;
    case D3DDECLTYPE_FLOAT16_2: out = A::Half2; return true;
    case D3DDECLTYPE_FLOAT16_4: out = A::Half4; return true;
    default:
        std::fprintf(stderr, "Direct3D: declaration type %u is not implemented\n", type);
        return false;
    }
}

// The fixed-function location of a declaration element; -1 for elements it ignores.
int FfLocation(const D3DVERTEXELEMENT9& e) {
    // Elements with a usage index out of range, such as a third colour, get -1 like unknown
    // usages, and callers leave them out.
    switch (e.Usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT: return e.UsageIndex == 0 ? kFfPosition : -1;
    case D3DDECLUSAGE_COLOR: return e.UsageIndex < 2 ? kFfColor0 + e.UsageIndex : -1;
    case D3DDECLUSAGE_TEXCOORD: return e.UsageIndex < 8 ? kFfTexCoord0 + e.UsageIndex : -1;
    default: return -1;
    }
}

// Direct3D multiplies row vectors, so the product applies `a` first and then `b`. `out` must be a
// different matrix from both inputs, since it is written while they are still being read.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX& out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float v = 0;
            for (int k = 0; k < 4; ++k) v += a.m[r][k] * b.m[k][c];
            out.m[r][c] = v;
        }
}

// Unpacks 0xAARRGGBB into r, g, b, a order: 0x80FF0000 gives 1, 0, 0 and about 0.502.
void ColorToFloats(D3DCOLOR c, float out[4]) {
    out[0] = ((c >> 16) & 255) / 255.0f;
    out[1] = ((c >> 8) & 255) / 255.0f;
    out[2] = (c & 255) / 255.0f;
    out[3] = (c >> 24) / 255.0f;
}

// The default also catches unknown types, but the draw calls have already refused those, because
// VertexCount returns 0 for them.
btgl::Primitive ToPrimitive(D3DPRIMITIVETYPE t) {
    switch (t) {
    case D3DPT_POINTLIST: return btgl::Primitive::Points;
    case D3DPT_LINELIST: return btgl::Primitive::Lines;
    case D3DPT_LINESTRIP: return btgl::Primitive::LineStrip;
    case D3DPT_TRIANGLELIST: return btgl::Primitive::Triangles;
    case D3DPT_TRIANGLESTRIP: return btgl::Primitive::TriangleStrip;
    default: return btgl::Primitive::TriangleFan;
    }
}

// Vertices (or indices) of `count` primitives; 0 for an unknown type.
UINT VertexCount(D3DPRIMITIVETYPE t, UINT count) {
    // Lists repeat their vertices and strips share them: four triangles need 12 vertices as a list
    // but 6 as a strip or fan.
    switch (t) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
    default: return 0;
    }
}

}  // namespace

size_t Device::ProgramKeyHash::operator()(const ProgramKey& k) const {
    size_t h = shader::ShaderKeyHash{}(k.key);
    h = h * 1000003u ^ k.vs;
    h = h * 1000003u ^ k.ps;
    h = h * 1000003u ^ size_t(k.inputs);
    // Folding the upper half down lets all 64 bits of a stage count even where size_t has 32.
    for (uint64_t s : k.stages) h = h * 1000003u ^ size_t(s ^ (s >> 32));
    return h;
}

std::array<uint64_t, 8> Device::FixedFunctionStages() const {
    std::array<uint64_t, 8> stages{};
    for (int i = 0; i < 8; ++i) {
        const auto& t = state_.stage[i];
        // The first disabled stage ends the cascade, so leftover settings in later stages stay
        // zero in the key and do not create further programs. AlphaTestCannotReject stops at the
        // first zero entry too.
        if (t[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        // Whether a texture is bound is packed in as well, so binding or unbinding one on an
        // active stage changes the program key.
        stages[i] = PackStage(t[D3DTSS_COLOROP], t[D3DTSS_COLORARG1], t[D3DTSS_COLORARG2], t[D3DTSS_ALPHAOP],
                              t[D3DTSS_ALPHAARG1], t[D3DTSS_ALPHAARG2], t[D3DTSS_TEXCOORDINDEX],
                              state_.textures[i] != nullptr);
    }
    return stages;
}

// The low bits mark which fixed-function locations the declaration fills and the bits from
// kFfFogModeShift up hold the vertex fog mode, so the locations must stay below that shift.
uint64_t Device::FixedFunctionInputs() const {
    uint64_t mask = 0;
    if (VertexDeclaration* d = state_.declaration.get())
        for (const D3DVERTEXELEMENT9& e : d->elements)
            if (int loc = FfLocation(e); loc >= 0) mask |= 1u << loc;
    // Vertex fog counts only while no table fog mode is set. The four D3DFOGMODE values are 0 to
    // 3, so two bits hold the mode.
    if (state_.render[D3DRS_FOGENABLE] && state_.render[D3DRS_FOGTABLEMODE] == D3DFOG_NONE)
        mask |= uint64_t(state_.render[D3DRS_FOGVERTEXMODE] & 3) << kFfFogModeShift;
    return mask;
}

shader::ShaderKey Device::CurrentShaderKey() const {
    shader::ShaderKey key;
    key.fogEnable = state_.render[D3DRS_FOGENABLE] && state_.render[D3DRS_FOGTABLEMODE] == D3DFOG_NONE;
    // A disabled test, an ALWAYS test and a test that was left out all give the same value here,
    // and so share one program.
    key.alphaFunc = uint8_t(state_.render[D3DRS_ALPHATESTENABLE] && !alphaLeftOut_ ? state_.render[D3DRS_ALPHAFUNC]
                                                                                  : DWORD(D3DCMP_ALWAYS));
    // ps_2_0 declares its samplers; older shaders and the fixed function take them from the bindings.
    PixelShader* ps = state_.pixelShader.get();
    // With ps_2_0 the sampler entries keep their defaults, so binding a different kind of texture
    // does not split that shader's cache entries.
    if (!ps || ps->program.major < 2)
        for (size_t i = 0; i < 16; ++i)
            if (state_.textures[i]) key.samplers[i] = ToSamplerType(state_.textures[i]->recipe.kind);
    return key;
}

// Gives the possible range of each channel of the two vertex colours, for working out the pixel
// alpha. The ranges must never be too narrow, or a needed alpha test would be dropped; too wide
// merely keeps a test that could have gone.
std::array<shader::Range4, 2> Device::ColorRanges() const {
    using shader::Range;
    std::array<shader::Range4, 2> c;
    const Range maybeNan{0, 1, true};  // clamp(x, 0, 1) of any value, a NaN included
    if (state_.vertexShader) {
        c[0].fill(maybeNan), c[1].fill(maybeNan);
        return c;
    }
    // The fixed-function vertex side: white and black without the colours, else the clamped element.
    c[0].fill(Range::Exact(1)), c[1].fill(Range::Exact(0));
    if (VertexDeclaration* d = state_.declaration.get())
        for (const D3DVERTEXELEMENT9& e : d->elements) {
            int loc = FfLocation(e);
            if (loc != kFfColor0 && loc != kFfColor1) continue;
            // Only the float types can carry a NaN in from the vertex data, so for the integer
            // types the clamped value is known to be a number between 0 and 1.
            const bool finite = e.Type != D3DDECLTYPE_FLOAT1 && e.Type != D3DDECLTYPE_FLOAT2 &&
                                e.Type != D3DDECLTYPE_FLOAT3 && e.Type != D3DDECLTYPE_FLOAT4 &&
                                e.Type != D3DDECLTYPE_FLOAT16_2 && e.Type != D3DDECLTYPE_FLOAT16_4;
            // The subtraction gives 0 or 1, which relies on the two colour locations being
            // adjacent. FfLocation counts on the same thing.
            c[loc - kFfColor0].fill(finite ? Range::Between(0, 1) : maybeNan);
        }
    return c;
}

// Gives the range each channel of a sample can take, as the pixel program sees it. Like
// ColorRanges it has to err on the wide side.
shader::Range4 Device::SampleRange(uint32_t stage) {
    using shader::Range;
    ImageStore* img = state_.textures[stage];
    // With no texture bound a sample counts as opaque black.
    if (!img) return {Range::Exact(0), Range::Exact(0), Range::Exact(0), Range::Exact(1)};
    shader::Range4 r;
    r.fill(Range::Unknown());
    switch (img->recipe.format) {
    case btgl::TexelFormat::Bgra8: {
        // Filtering blends texels, so a sample lies within the texels' least and greatest bytes.
        std::array<uint8_t, 4> lo, hi;
        // When the texels' extremes are not to be had, the fallback is the full range of a
        // normalised byte.
        if (img->ChannelBytes(lo, hi)) {
            static constexpr int kByte[4] = {2, 1, 0, 3};  // r, g, b, a in B, G, R, A texels
            // If the alpha bytes of the texels run from 128 to 255, the alpha range is about 0.502
            // to 1 before widening.
            for (int c = 0; c < 4; ++c)
                r[c] = shader::RangeWiden(Range::Between(lo[kByte[c]] / 255.0f, hi[kByte[c]] / 255.0f));
        } else {
            r.fill(Range::Between(0, 1));
        }
        break;
    }
    case btgl::TexelFormat::Rgb10A2: r.fill(Range::Between(0, 1)); break;
    default: break;  // float texels may hold anything
    }
    const auto& s = state_.sampler[stage];
    // Any one axis in border mode is enough. W is checked for 2D textures too, which can make the
    // range wider than needed but never too narrow.
    if (s[D3DSAMP_ADDRESSU] == D3DTADDRESS_BORDER || s[D3DSAMP_ADDRESSV] == D3DTADDRESS_BORDER ||
        s[D3DSAMP_ADDRESSW] == D3DTADDRESS_BORDER) {
        float border[4];
        ColorToFloats(s[D3DSAMP_BORDERCOLOR], border);
        // A union and not a replacement, because filtering at the edge mixes the border colour
        // with texels.
        for (int c = 0; c < 4; ++c) r[c] = shader::RangeUnion(r[c], Range::Exact(border[c]));
    }
    // Channels the format lacks read as 1 after filtering (the texture's swizzle).
    if (img->recipe.swizzle == btgl::Swizzle::RgbOne) r[3] = Range::Exact(1);
    // These overrides must follow the border step: the swizzle replaces the channels of the border
    // colour too, so a border alpha of 0 still reads as 1.
    if (img->recipe.swizzle == btgl::Swizzle::RedOneOneOne) r[1] = r[2] = r[3] = Range::Exact(1);
    return r;
}

// Finds the range of alpha this draw can produce and asks whether all of it passes the test. With
// GREATEREQUAL and a reference of 128, about 0.502, an alpha known to lie between 0.8 and 1 needs
// no test, while one between 0 and 1 does.
bool Device::AlphaTestCannotReject() {
    const uint8_t func = uint8_t(state_.render[D3DRS_ALPHAFUNC]);
    // Masked to eight bits just as PrepareDraw does for the AlphaRef uniform. The two must agree,
    // or the decision would be about a different test from the one the program runs.
    const uint8_t ref = uint8_t(state_.render[D3DRS_ALPHAREF] & 255);
    shader::PixelInputs in;
    in.colors = ColorRanges();
    PixelShader* ps = state_.pixelShader.get();
    if (!ps) {
        // Uses the same packed stages that CurrentProgram builds the pixel text from, so the range
        // describes the program that will run.
        const std::array<uint64_t, 8> stages = FixedFunctionStages();
        for (uint32_t i = 0; i < 8 && stages[i]; ++i)
            if (state_.textures[i]) in.samples[i] = SampleRange(i);
        return shader::AlphaTestPassesAll(func, ref, FixedFunctionAlpha(stages, in, state_.render[D3DRS_TEXTUREFACTOR]));
    }
    // A pixel shader's range is worked out again only when what it reads has changed.
    auto& memo = ps->alphaMemo;
    // Both masks follow from the program's code, which stays the same, so they are needed just
    // once.
    if (!memo.valid) memo.sampled = shader::SamplerMask(ps->program), memo.reads = shader::ConstantReads(ps->program);
    for (uint32_t i = 0; i < 16; ++i)
        if (memo.sampled & (1u << i)) in.samples[i] = SampleRange(i);
    bool same = memo.valid && memo.samples == in.samples && memo.colors == in.colors;
    // Walks the mask of registers read and stops at its last set bit: a mask of binary 101
    // compares registers 0 and 2. Comparing the 16 bytes and not the floats lets a register
    // holding a NaN still match itself.
    for (uint32_t i = 0, reads = memo.reads; same && reads; ++i, reads >>= 1)
        if ((reads & 1) && std::memcmp(memo.constants[i].data(), state_.psConst[i].data(), 16) != 0) same = false;
    if (!same) {
        in.constants = state_.psConst.data();
        // Passes the live constant file. The copies made below are what later draws are compared
        // with.
        memo.alpha = shader::PixelAlpha(ps->program, in);
        memo.samples = in.samples;
        memo.colors = in.colors;
        for (uint32_t i = 0; i < 32; ++i)
            if (memo.reads & (1u << i)) memo.constants[i] = state_.psConst[i];
        // Set after everything else is stored, since from now on the comparisons above trust the
        // contents.
        memo.valid = true;
    }
    return shader::AlphaTestPassesAll(func, ref, memo.alpha);
}

// The returned pointer goes into the map and stays valid when later programs are added, which is
// why PrepareDraw can keep it across draws.
Device::ProgramEntry* Device::CurrentProgram() {
    VertexShader* vs = state_.vertexShader.get();
    PixelShader* ps = state_.pixelShader.get();
    ProgramKey key{vs ? vs->id : 0, ps ? ps->id : 0, {}, 0, CurrentShaderKey()};
    if (!ps) key.stages = FixedFunctionStages();
    if (!vs) key.inputs = FixedFunctionInputs();
    auto it = programs_.find(key);
    if (it != programs_.end()) return &it->second;
    ProgramEntry entry;
    entry.inputs = key.inputs;
    // A vertex shader's text is ready made, while the fixed-function text is generated from the
    // same input mask that went into the key.
    std::string vsText = vs ? vs->glsl : FixedFunctionVertexGlsl(key.inputs);
    std::string psText = ps ? shader::WritePixelGlsl(ps->program, key.key) : FixedFunctionPixelGlsl(key.stages, key.key);
    std::string log;
    entry.gl = backend_->CreateProgram(vsText, psText, log);
    if (!entry.gl) {
        // The failed entry is cached like any other, so the message is printed once for this key
        // and not on every draw.
        entry.failed = true;
        std::fprintf(stderr, "Direct3D: GL program failed: %s\n", log.c_str());
    }
    return &programs_.emplace(key, entry).first->second;
}

btgl::Handle Device::CurrentLayout() {
    VertexDeclaration* decl = state_.declaration.get();
    VertexShader* vs = state_.vertexShader.get();
    LayoutKey key{decl ? decl->id : 0, vs ? vs->id : 0};
    // Worked out before the cache lookup, because the cache holds the layout handle alone. After
    // an early return with a stale mask PrepareDraw would bind the previous declaration's streams.
    streamMask_ = 0;
    if (decl)
        for (const D3DVERTEXELEMENT9& e : decl->elements) streamMask_ |= 1u << e.Stream;
    auto it = layouts_.find(key);
    if (it != layouts_.end()) return it->second;
    std::vector<btgl::VertexAttrib> attribs;
    // An element whose type cannot be converted is left out, and the rest of the layout is still
    // built.
    auto add = [&](const D3DVERTEXELEMENT9& e, int location) {
        btgl::AttribType type;
        if (ToAttrib(e.Type, type)) attribs.push_back({uint8_t(location), uint8_t(e.Stream), type, e.Offset});
    };
    if (decl) {
        if (vs) {
            // Each vs input register takes the element of its (usage, usage index).
            for (const shader::VertexInput& in : vs->inputs)
                for (const D3DVERTEXELEMENT9& e : decl->elements)
                    if (e.Usage == in.usage && e.UsageIndex == in.usageIndex) {
                        // The shader's register number becomes the location: if register 3 is
                        // declared as texture coordinate 0, that element goes to location 3. The
                        // first matching element wins, and an input without a match gets no
                        // attribute.
                        add(e, in.reg);
                        break;
                    }
        } else {
            for (const D3DVERTEXELEMENT9& e : decl->elements)
                if (int loc = FfLocation(e); loc >= 0) add(e, loc);
        }
    }
    btgl::Handle layout = backend_->CreateLayout(attribs);
    layouts_.emplace(key, layout);
    return layout;
}

// The result depends on the size and format of the target and on the depth surface as well as on
// render states, so a change to any of these has to set `rasterDirty_`.
void Device::ApplyRaster() {
    const auto& rs = state_.render;
    btgl::RasterState r;
    // Any value but FALSE turns the test on, so D3DZB_USEW behaves like D3DZB_TRUE.
    r.depthTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
    r.depthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
    r.depthFunc = ToCompare(rs[D3DRS_ZFUNC]);
    r.cull = rs[D3DRS_CULLMODE] == D3DCULL_CW    ? btgl::CullFaces::Clockwise
             : rs[D3DRS_CULLMODE] == D3DCULL_CCW ? btgl::CullFaces::CounterClockwise
                                                 : btgl::CullFaces::None;
    r.wireframe = rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME;
    r.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    r.srcBlend = ToBlend(rs[D3DRS_SRCBLEND]);
    r.dstBlend = ToBlend(rs[D3DRS_DESTBLEND]);
    r.blendOp = ToBlendOp(rs[D3DRS_BLENDOP]);
    r.colorMask = uint8_t(rs[D3DRS_COLORWRITEENABLE] & 0xF);
    // The DWORD holds the bits of a float. A conversion would turn 0x3F800000 into 1065353216 and
    // not 1.0.
    std::memcpy(&r.depthBias, &rs[D3DRS_DEPTHBIAS], 4);
    std::memcpy(&r.slopeBias, &rs[D3DRS_SLOPESCALEDEPTHBIAS], 4);
    if (state_.depth) r.depthFormat = state_.depth->images->format->texel;
    r.blendColor = rs[D3DRS_BLENDFACTOR];
    if (rs[D3DRS_SCISSORTESTENABLE] && state_.renderTarget) {
        // The rectangle cut to the target; an empty one draws nothing.
        Surface* rt = state_.renderTarget;
        const RECT& sc = state_.scissor;
        // On a target 640 wide, a rectangle from 100 to 900 is cut at 640 and becomes 540 wide.
        // One that starts at 700 would give -60, which the clamp below turns into 0.
        const LONG right = std::min(sc.right, LONG(rt->images->Width(rt->level)));
        const LONG bottom = std::min(sc.bottom, LONG(rt->images->Height(rt->level)));
        r.scissor = true;
        r.scissorX = int32_t(sc.left), r.scissorY = int32_t(sc.top);
        r.scissorWidth = int32_t(std::max(LONG(0), right - sc.left));
        r.scissorHeight = int32_t(std::max(LONG(0), bottom - sc.top));
    }
    // State that cannot change a pixel is switched off, which spares the rasteriser its work:
    // a depth test that passes everything and writes nothing, and blending that keeps the source.
    // (Into float targets blending stays: there a stored infinity times ZERO would be NaN.)
    if (!stateCuts_) {
        raster_ = r;
        return;
    }
    // The write flag matters here because GL writes no depth while the depth test is off, so a
    // pass-everything test that writes must stay on.
    if (r.depthTest && !r.depthWrite && r.depthFunc == btgl::Compare::Always) r.depthTest = false;
    const btgl::TexelFormat target = state_.renderTarget->images->recipe.format;
    // ONE and ZERO give source plus or minus nothing. Reverse subtract would negate the source,
    // and min and max ignore the factors, so for those blending has to stay on.
    if (r.blend && r.srcBlend == btgl::BlendFactor::One && r.dstBlend == btgl::BlendFactor::Zero &&
        (r.blendOp == btgl::BlendOp::Add || r.blendOp == btgl::BlendOp::Subtract) &&
        (target == btgl::TexelFormat::Bgra8 || target == btgl::TexelFormat::Rgb10A2))
        r.blend = false;
    raster_ = r;
}

// Brings the back end in line with the stored state and returns whether the draw can go ahead.
// False comes from a missing declaration, a failed program or a missing vertex buffer; the draw
// calls then draw nothing but still report success. What was sent before that point stays sent, so
// the flags already cleared remain correct.
bool Device::PrepareDraw() {
    if (!state_.declaration) return false;
    // Target and viewport: cheap, the back end filters repeats.
    Surface* rt = state_.renderTarget;
    Surface* ds = state_.depth;
    backend_->SetTarget({rt->images->Gl(), uint8_t(rt->face), uint8_t(rt->level)}, ds ? ds->images->Gl() : 0,
                        ds && ds->images->format->format != D3DFMT_D16);
    const D3DVIEWPORT9& v = state_.viewport;
    backend_->SetViewport({int32_t(v.X), int32_t(v.Y), int32_t(v.Width), int32_t(v.Height), v.MinZ, v.MaxZ});
    if (rasterDirty_) {
        ApplyRaster();
        backend_->SetRaster(raster_, ds != nullptr);
        rasterDirty_ = false;
    }
    // An alpha test that cannot reject any pixel of this draw is left out of its program: the
    // `discard` would keep the rasteriser from testing depth before shading.
    if (state_.render[D3DRS_ALPHATESTENABLE] && state_.render[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS) {
        const bool leave = stateCuts_ && AlphaTestCannotReject();
        // The program is looked up again only when the decision flips. This must run before the
        // `programDirty_` check below, or the draw would use a program with the wrong alpha test.
        if (leave != alphaLeftOut_) alphaLeftOut_ = leave, programDirty_ = true;
        ++alphaTested_;
        alphaLeftOutDraws_ += leave;
    }
    if (programDirty_) {
        program_ = CurrentProgram();
        programDirty_ = false;
    }
    if (program_->failed) return false;
    btgl::Handle p = program_->gl;
    backend_->UseProgram(p);

    // Constants: upload the registers changed since this program last saw the files. When the
    // program is the one that took the last upload, the range changed since is all it lacks.
    if (program_->vsSeen < state_.vsChanged) {
        UINT lo = vsLo_, hi = vsHi_;
        // Say program A was uploaded last, register 5 changes and B draws: B scans the stamps,
        // then takes over the range and empties it. When A draws again the range no longer
        // mentions register 5, but its stamp is above A's `vsSeen`, so the scan finds it.
        if (vsUploaded_ != program_) {
            lo = 256, hi = 0;
            // Rising order makes the last match the upper end. Unchanged registers in between are
            // sent too, which does no harm because the data comes from the current file.
            for (UINT i = 0; i < 256; ++i)
                if (state_.vsStamp[i] > program_->vsSeen) lo = std::min(lo, i), hi = i;
        }
        if (lo <= hi) backend_->SetUniform(p, btgl::Uniform::VsConst, lo, hi - lo + 1, state_.vsConst[lo].data());
        program_->vsSeen = state_.vsChanged;
        vsUploaded_ = program_;
        // Emptied because the range now counts from this upload. The low end starts above any
        // register, so the first change sets both ends.
        vsLo_ = 256, vsHi_ = 0;
    }
    if (program_->psSeen < state_.psChanged) {
        UINT lo = psLo_, hi = psHi_;
        if (psUploaded_ != program_) {
            lo = 32, hi = 0;
            for (UINT i = 0; i < 32; ++i)
                if (state_.psStamp[i] > program_->psSeen) lo = std::min(lo, i), hi = i;
        }
        if (lo <= hi) backend_->SetUniform(p, btgl::Uniform::PsConst, lo, hi - lo + 1, state_.psConst[lo].data());
        program_->psSeen = state_.psChanged;
        psUploaded_ = program_;
        psLo_ = 32, psHi_ = 0;
    }
    // Direct3D samples pixel centres at integer coordinates: shift by half a pixel (in clip units).
    // Vertically 1/64 less: GL, with the upper-left origin, leaves a centre that lies exactly on a top
    // edge outside, where Direct3D's top-left rule takes it; horizontally GL's rule already agrees.
    constexpr float kShiftX = 2.0f * 0.5f, kShiftY = 2.0f * (0.5f - 1.0f / 64.0f);
    // Clip space is 2 units across, so half a pixel of a 640 by 480 viewport is 1/640
    // horizontally. Vertically it is 0.96875/480, about 0.00202, and negative.
    float fixup[4] = {kShiftX / float(v.Width), -kShiftY / float(v.Height), 0.0f, 0.0f};
    if (std::memcmp(fixup, program_->fixup, sizeof fixup) != 0) {
        backend_->SetUniform(p, btgl::Uniform::PosFixup, 0, 1, fixup);
        std::memcpy(program_->fixup, fixup, sizeof fixup);
    }
    float fog[4], tf[4];
    ColorToFloats(state_.render[D3DRS_FOGCOLOR], fog);
    if (std::memcmp(fog, program_->fog, sizeof fog) != 0) {
        backend_->SetUniform(p, btgl::Uniform::FogColor, 0, 1, fog);
        std::memcpy(program_->fog, fog, sizeof fog);
    }
    ColorToFloats(state_.render[D3DRS_TEXTUREFACTOR], tf);
    if (std::memcmp(tf, program_->tfactor, sizeof tf) != 0) {
        backend_->SetUniform(p, btgl::Uniform::TFactor, 0, 1, tf);
        std::memcpy(program_->tfactor, tf, sizeof tf);
    }
    float ref = float(state_.render[D3DRS_ALPHAREF] & 255) / 255.0f;
    if (ref != program_->alphaRef) {
        backend_->SetUniform(p, btgl::Uniform::AlphaRef, 0, 1, &ref);
        program_->alphaRef = ref;
    }
    if (!state_.vertexShader) {
        D3DMATRIX wv, wvp;
        // The order is WORLD, VIEW, PROJECTION for row vectors. `wv` is kept apart because the fog
        // depth below needs it before projection.
        Multiply(state_.transforms[256], state_.transforms[D3DTS_VIEW], wv);
        Multiply(wv, state_.transforms[D3DTS_PROJECTION], wvp);
        if (std::memcmp(&wvp.m[0][0], program_->wvp, sizeof program_->wvp) != 0) {
            backend_->SetUniform(p, btgl::Uniform::FfTransform, 0, 1, &wvp.m[0][0]);
            std::memcpy(program_->wvp, &wvp.m[0][0], sizeof program_->wvp);
        }
        // Nonzero bits here are the vertex fog mode. Without it the program has no use for these
        // uniforms and the comparisons are skipped.
        if (program_->inputs >> kFfFogModeShift) {
            // Camera-space z is the third column of WORLD·VIEW applied to (x, y, z, 1).
            float depth[4] = {wv.m[0][2], wv.m[1][2], wv.m[2][2], wv.m[3][2]};
            float fog[4] = {0, 0, 0, 0};
            std::memcpy(&fog[0], &state_.render[D3DRS_FOGSTART], 4);
            std::memcpy(&fog[1], &state_.render[D3DRS_FOGEND], 4);
            std::memcpy(&fog[2], &state_.render[D3DRS_FOGDENSITY], 4);
            if (std::memcmp(depth, program_->fogDepth, sizeof depth) != 0) {
                backend_->SetUniform(p, btgl::Uniform::FfFogDepth, 0, 1, depth);
                std::memcpy(program_->fogDepth, depth, sizeof depth);
            }
            if (std::memcmp(fog, program_->ffFog, sizeof fog) != 0) {
                backend_->SetUniform(p, btgl::Uniform::FfFog, 0, 1, fog);
                std::memcpy(program_->ffFog, fog, sizeof fog);
            }
        }
    }

    // Textures and samplers: the units bound now, or changed or re-sampled since the last draw.
    uint32_t units = textureMask_ | samplerDirty_;
    textureMask_ = 0;
    for (uint32_t i = 0; units; ++i, units >>= 1) {
        if (!(units & 1)) continue;
        ImageStore* img = state_.textures[i];
        if (img) textureMask_ |= 1u << i;  // bound: its pending locks are checked every draw
        // An empty unit is bound to texture 0, so that a texture removed since the last draw does
        // not stay in place.
        backend_->BindTexture(i, img ? img->recipe.kind : btgl::TexKind::Tex2D, img ? img->Gl() : 0);
        if (samplerDirty_ & (1u << i)) {
            const auto& s = state_.sampler[i];
            btgl::SamplerState ss;
            ss.minFilter = ToFilter(s[D3DSAMP_MINFILTER]);
            ss.magFilter = ToFilter(s[D3DSAMP_MAGFILTER]);
            ss.mipFilter = ToMip(s[D3DSAMP_MIPFILTER]);
            ss.u = ToAddress(s[D3DSAMP_ADDRESSU]);
            ss.v = ToAddress(s[D3DSAMP_ADDRESSV]);
            ss.w = ToAddress(s[D3DSAMP_ADDRESSW]);
            ss.borderColor = s[D3DSAMP_BORDERCOLOR];
            backend_->SetSampler(i, ss);
        }
    }
    // Cleared after the loop, which still tests its bits for each unit.
    samplerDirty_ = 0;

    // Vertex input.
    if (layoutDirty_) {
        layout_ = CurrentLayout();
        layoutDirty_ = false;
    }
    backend_->BindLayout(layout_);
    for (uint32_t s = 0, mask = streamMask_; mask; ++s, mask >>= 1) {
        if (!(mask & 1)) continue;
        const DeviceState::Stream& st = state_.streams[s];
        // The layout may read this stream, so the draw is given up rather than run with whatever
        // buffer was bound before.
        if (!st.buffer) return false;
        backend_->BindVertexBuffer(s, st.buffer->store.Gl(), st.offset, st.stride);
    }
    return true;
}

// Bad arguments are refused before any state is touched. On a lost device, or when PrepareDraw
// says no, the call still returns D3D_OK and draws nothing.
HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) {
    UINT vertices = VertexCount(type, count);
    if (!vertices || !state_.declaration) BT_RETURN(D3DERR_INVALIDCALL, "DrawPrimitive", type, start, count);
    if (!Lost() && PrepareDraw()) backend_->Draw(ToPrimitive(type), start, vertices);
    BT_RETURN(D3D_OK, "DrawPrimitive", type, start, count);
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                     UINT startIndex, UINT count) {
    UINT indices = VertexCount(type, count);
    IndexBuffer* ib = state_.indices.get();
    // Indices count as two bytes each: four listed triangles from index 6 use 12 indices and need
    // (6 + 12) * 2 = 36 bytes. `minIndex` and `numVertices` are not checked and serve the trace
    // alone.
    if (!indices || !state_.declaration || !ib || (startIndex + indices) * 2 > ib->store.Length())
        BT_RETURN(D3DERR_INVALIDCALL, "DrawIndexedPrimitive", type, baseVertex, minIndex, numVertices, startIndex, count);
    if (!Lost() && PrepareDraw()) {
        backend_->BindIndexBuffer(ib->store.Gl());
        backend_->DrawIndexed(ToPrimitive(type), startIndex, indices, baseVertex);
    }
    BT_RETURN(D3D_OK, "DrawIndexedPrimitive", type, baseVertex, minIndex, numVertices, startIndex, count);
}

}  // namespace btd3d

namespace btd3d::test {

// The cast is not checked, so the interface passed in must be a Device of this implementation.
// SetStateCuts below relies on the same.
AlphaTestCounts AlphaTests(IDirect3DDevice9* device) {
    auto* d = static_cast<Device*>(device);
    return {d->AlphaTestedDraws(), d->AlphaLeftOutDraws()};
}
void SetStateCuts(IDirect3DDevice9* device, bool on) { static_cast<Device*>(device)->SetStateCuts(on); }

}  // namespace btd3d::test
