// Generates the fixed-function texture stages and vertex transform as GLSL text.
#include "d3d9_fixed_function.h"

#include <d3d9types.h>

#include <cstdio>

namespace btd3d {
namespace {

// One texture stage in readable form, as Unpack() takes it from the 64-bit value that PackStage()
// builds. texCoord names the coordinate set to sample with, which need not be the stage's own
// number.
struct Stage {
    uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2, texCoord;
    bool hasTexture;
};

// The shifts and widths must mirror PackStage exactly: 5 bits for an operation, 6 for an argument,
// 3 for the coordinate set and 1 for the texture flag, 38 bits in all.
Stage Unpack(uint64_t s) {
    return {uint32_t(s & 31), uint32_t((s >> 5) & 63), uint32_t((s >> 11) & 63), uint32_t((s >> 17) & 31),
            uint32_t((s >> 22) & 63), uint32_t((s >> 28) & 63), uint32_t((s >> 34) & 7), ((s >> 37) & 1) != 0};
}

// The mask drops the complement and alpha-replicate modifiers, so a complemented texture argument
// still counts as a texture read.
bool UsesTexture(uint32_t arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

// Returns a GLSL vec4 expression that is a name, a call or a bracketed term, so Op() can put it
// between operators without more brackets. Replication comes before the complement: a texture
// argument with both modifiers at stage 0 gives (vec4(1.0) - t0.aaaa).
std::string Arg(uint32_t arg, int stage) {
    std::string base;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "vD0"; break;
    case D3DTA_CURRENT: base = "cur"; break;
    case D3DTA_TEXTURE: base = "t" + std::to_string(stage); break;
    case D3DTA_TFACTOR: base = "bt_tfactor"; break;
    case D3DTA_SPECULAR: base = "vD1"; break;
    default:
        std::fprintf(stderr, "Direct3D: texture argument %u is not implemented; using 0\n", arg & D3DTA_SELECTMASK);
        base = "vec4(0.0)";
        break;
    }
    if (arg & D3DTA_ALPHAREPLICATE) base = base + ".aaaa";
    if (arg & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
    return base;
}

// Returns a bare expression, so the caller must bracket it before taking .rgb or .a. Unknown
// operations become MODULATE, and FixedFunctionAlpha has to make the same choice.
std::string Op(uint32_t op, const std::string& a1, const std::string& a2, int stage) {
    std::string t = "t" + std::to_string(stage);
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 + " * " + a2;
    case D3DTOP_MODULATE2X: return "2.0 * " + a1 + " * " + a2;
    case D3DTOP_MODULATE4X: return "4.0 * " + a1 + " * " + a2;
    case D3DTOP_ADD: return a1 + " + " + a2;
    case D3DTOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "2.0 * (" + a1 + " + " + a2 + " - 0.5)";
    case D3DTOP_SUBTRACT: return a1 + " - " + a2;
    case D3DTOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // The second argument comes first because GLSL's mix returns its first operand at weight 0. At
    // weight 1 the result is a1, as Direct3D defines the blend operations.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + a2 + ", " + a1 + ", vD0.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + a2 + ", " + a1 + ", bt_tfactor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + a2 + ", " + a1 + ", cur.a)";
    default:
        std::fprintf(stderr, "Direct3D: texture operation %u is not implemented; using MODULATE\n", op);
        return a1 + " * " + a2;
    }
}

// Indexed by the D3DCMPFUNC value. Each entry is the condition for discarding, so it is the
// negated test: with LESS, alpha 128 against reference 128 fails the test and the pixel goes. The
// names a and r are the locals that the pixel shader declares just before.
const char* kAlphaTests[] = {
    "",                 // 0: unused
    "true",             // NEVER: always discard
    "!(a < r)",         // LESS
    "!(a == r)",        // EQUAL
    "!(a <= r)",        // LESSEQUAL
    "!(a > r)",         // GREATER
    "!(a != r)",        // NOTEQUAL
    "!(a >= r)",        // GREATEREQUAL
    "false",            // ALWAYS
};

}  // namespace

// Packs a stage into one integer, masking each field so that a large value cannot spill into its
// neighbour. For MODULATE (4) with texture (2) and current (1), the colour part is 4 + (2 << 5) +
// (1 << 11) = 2116.
uint64_t PackStage(uint32_t colorOp, uint32_t colorArg1, uint32_t colorArg2, uint32_t alphaOp, uint32_t alphaArg1,
                   uint32_t alphaArg2, uint32_t texCoordIndex, bool hasTexture) {
    return uint64_t(colorOp & 31) | uint64_t(colorArg1 & 63) << 5 | uint64_t(colorArg2 & 63) << 11 |
           uint64_t(alphaOp & 31) << 17 | uint64_t(alphaArg1 & 63) << 22 | uint64_t(alphaArg2 & 63) << 28 |
           uint64_t(texCoordIndex & 7) << 34 | uint64_t(hasTexture) << 37;
}

// Walks the stages in order, each one reading and replacing cur. Declarations collect in s and
// statements in body, because a sampler is found only while the body is being written but must be
// declared before main.
std::string FixedFunctionPixelGlsl(const std::array<uint64_t, 8>& stages, const shader::ShaderKey& key) {
    std::string s = "#version 450 core\nin vec4 vD0;\nin vec4 vD1;\n";
    for (int i = 0; i < 8; ++i) s += "in vec4 vT" + std::to_string(i) + ";\n";
    s += "in float vFog;\nuniform vec4 bt_tfactor;\nuniform vec4 bt_fogColor;\nuniform float bt_alphaRef;\n";
    s += "layout(location = 0) out vec4 bt_FragColor;\n";
    std::string body = "    vec4 cur = vD0;\n";
    for (int i = 0; i < 8; ++i) {
        Stage st = Unpack(stages[i]);
        // The first disabled stage ends the chain, even if later ones are set up. An all-zero
        // stage has operation 0 and ends it too.
        if (st.colorOp == D3DTOP_DISABLE || st.colorOp == 0) break;
        const bool colorTex = UsesTexture(st.colorArg1) || UsesTexture(st.colorArg2) ||
                              st.colorOp == D3DTOP_BLENDTEXTUREALPHA;
        // A disabled alpha operation does not read its arguments, so a texture named there must
        // not count.
        const bool alphaTex = st.alphaOp != D3DTOP_DISABLE &&
                              (UsesTexture(st.alphaArg1) || UsesTexture(st.alphaArg2) ||
                               st.alphaOp == D3DTOP_BLENDTEXTUREALPHA);
        std::string n = std::to_string(i);
        // The sampler and its variable exist only when the stage both reads a texture and has one.
        // The expressions below avoid the name t plus the stage number in the other case.
        if ((colorTex || alphaTex) && st.hasTexture) {
            const char* type = "sampler2D";
            const char* coord = ".xy";
            // Cube and volume lookups take three coordinates, while any other sampler type is
            // treated as 2D. Stage 1 using set 0 with a 2D texture gives: vec4 t1 = texture(bt_s1,
            // vT0.xy).
            if (key.samplers[i] == shader::SamplerType::Cube) type = "samplerCube", coord = ".xyz";
            if (key.samplers[i] == shader::SamplerType::Volume) type = "sampler3D", coord = ".xyz";
            s += "layout(binding = " + n + ") uniform " + type + " bt_s" + n + ";\n";
            body += "    vec4 t" + n + " = texture(bt_s" + n + ", vT" + std::to_string(st.texCoord) + coord + ");\n";
        }
        // An operation that reads the texture of a stage with none passes the current value on
        // (at stage 0 that is the diffuse colour), so untextured draws keep their vertex colour.
        std::string color = colorTex && !st.hasTexture
                                ? std::string("cur")
                                : Op(st.colorOp, Arg(st.colorArg1, i), Arg(st.colorArg2, i), i);
        // With alpha disabled, the alpha of the previous stage carries through. Colour and alpha
        // both see cur as it was before this stage, because one assignment writes them together.
        std::string alpha = st.alphaOp == D3DTOP_DISABLE || (alphaTex && !st.hasTexture)
                                ? std::string("cur")
                                : Op(st.alphaOp, Arg(st.alphaArg1, i), Arg(st.alphaArg2, i), i);
        // Each stage's result is clamped to [0, 1], as the stage registers of the hardware are.
        body += "    cur = clamp(vec4((" + color + ").rgb, (" + alpha + ").a), 0.0, 1.0);\n";
    }
    body += "    bt_FragColor = cur;\n";
    // A factor of 1 keeps the pixel and 0 gives pure fog colour. Only rgb is mixed, so fog does
    // not affect the alpha test that follows.
    if (key.fogEnable) body += "    bt_FragColor.rgb = mix(bt_fogColor.rgb, bt_FragColor.rgb, clamp(vFog, 0.0, 1.0));\n";
    // ALWAYS needs no code, and the range check keeps the table index valid for any other value.
    if (key.alphaFunc != D3DCMP_ALWAYS && key.alphaFunc >= 1 && key.alphaFunc <= 8) {
        // Compared as 8-bit values, as the reference is.
        body += "    float a = floor(clamp(bt_FragColor.a, 0.0, 1.0) * 255.0 + 0.5);\n";
        // Adding 0.5 before floor rounds to the nearest step, so an alpha of 0.5 becomes 128.
        // Rounding both sides makes the equality tests dependable.
        body += "    float r = floor(bt_alphaRef * 255.0 + 0.5);\n";
        body += std::string("    if (") + kAlphaTests[key.alphaFunc] + ") discard;\n";
    }
    return s + "void main() {\n" + body + "}\n";
}

// Follows the alpha path of FixedFunctionPixelGlsl with ranges instead of values, giving bounds on
// the alpha before any alpha test. Every change to the stage rules or operations there has to be
// repeated here, or the bounds no longer describe the shader.
shader::Range FixedFunctionAlpha(const std::array<uint64_t, 8>& stages, const shader::PixelInputs& in, uint32_t tfactor) {
    using shader::Range;
    // Alpha is the top byte of the packed factor: 0x80FFFFFF gives 128 / 255, about 0.502.
    const Range factor = Range::Exact(float(tfactor >> 24) / 255.0f);
    const Range one = Range::Exact(1);
    const Range diffuse = shader::RangeWiden(in.colors[0][3]), specular = shader::RangeWiden(in.colors[1][3]);
    Range cur = diffuse;
    for (int i = 0; i < 8; ++i) {
        Stage st = Unpack(stages[i]);
        if (st.colorOp == D3DTOP_DISABLE || st.colorOp == 0) break;
        const bool alphaTex = st.alphaOp != D3DTOP_DISABLE &&
                              (UsesTexture(st.alphaArg1) || UsesTexture(st.alphaArg2) ||
                               st.alphaOp == D3DTOP_BLENDTEXTUREALPHA);
        if (st.alphaOp == D3DTOP_DISABLE || (alphaTex && !st.hasTexture)) {
            // The shader clamps at the end of a pass-through stage as well, which matters at stage
            // 0, where the diffuse range may reach outside [0, 1].
            cur = shader::RangeClamp(cur, 0, 1);
            continue;
        }
        const Range tex = in.samples[i][3];
        // The alpha-replicate modifier needs no case, since replicating alpha leaves the alpha
        // component as it was.
        auto arg = [&](uint32_t a) {
            Range r;
            switch (a & D3DTA_SELECTMASK) {
            case D3DTA_DIFFUSE: r = diffuse; break;
            case D3DTA_CURRENT: r = cur; break;
            case D3DTA_TEXTURE: r = tex; break;
            case D3DTA_TFACTOR: r = factor; break;
            case D3DTA_SPECULAR: r = specular; break;
            default: r = Range::Exact(0); break;
            }
            // Computes 1 - r as 1 + (-r). Negating a range swaps its ends: [0.2, 0.6] becomes
            // [-0.6, -0.2], and adding 1 gives about [0.4, 0.8].
            if (a & D3DTA_COMPLEMENT) r = shader::RangeAdd(one, {-r.hi, -r.lo, r.nan});
            return r;
        };
        const Range a1 = arg(st.alphaArg1), a2 = arg(st.alphaArg2);
        auto scaled = [](const Range& r, double k) { return shader::RangeMul(r, Range::Exact(k)); };
        Range r;
        switch (st.alphaOp) {
        case D3DTOP_SELECTARG1: r = a1; break;
        case D3DTOP_SELECTARG2: r = a2; break;
        case D3DTOP_MODULATE2X: r = scaled(shader::RangeMul(a1, a2), 2); break;
        case D3DTOP_MODULATE4X: r = scaled(shader::RangeMul(a1, a2), 4); break;
        case D3DTOP_ADD: r = shader::RangeAdd(a1, a2); break;
        case D3DTOP_ADDSIGNED: r = shader::RangeAdd(shader::RangeAdd(a1, a2), Range::Exact(-0.5)); break;
        case D3DTOP_ADDSIGNED2X: r = scaled(shader::RangeAdd(shader::RangeAdd(a1, a2), Range::Exact(-0.5)), 2); break;
        case D3DTOP_SUBTRACT: r = shader::RangeAdd(a1, {-a2.hi, -a2.lo, a2.nan}); break;
        case D3DTOP_ADDSMOOTH: {
            Range p = shader::RangeMul(a1, a2);
            // The sum and the product are treated as unrelated, so the range can be wider than the
            // true one but still contains it. Two inputs of [0, 1] give about [-1, 2] here, which
            // the clamp below cuts back to [0, 1].
            r = shader::RangeAdd(shader::RangeAdd(a1, a2), {-p.hi, -p.lo, p.nan});
            break;
        }
        case D3DTOP_BLENDDIFFUSEALPHA: r = shader::RangeMix(a2, a1, diffuse); break;
        case D3DTOP_BLENDTEXTUREALPHA: r = shader::RangeMix(a2, a1, tex); break;
        case D3DTOP_BLENDFACTORALPHA: r = shader::RangeMix(a2, a1, factor); break;
        case D3DTOP_BLENDCURRENTALPHA: r = shader::RangeMix(a2, a1, cur); break;
        default: r = shader::RangeMul(a1, a2); break;  // MODULATE, and what the code makes of other ops
        }
        cur = shader::RangeClamp(r, 0, 1);
    }
    return cur;
}

// Writes the vertex shader for one set of inputs. All attributes are declared whatever the bits
// say; the bits only choose whether colours are read or defaulted, and how fog is computed.
std::string FixedFunctionVertexGlsl(uint64_t inputs) {
    std::string s = "#version 450 core\n";
    for (int i = 0; i < kFfTexCoord0 + 8; ++i)
        s += "layout(location = " + std::to_string(i) + ") in vec4 v" + std::to_string(i) + ";\n";
    s += "uniform mat4 bt_wvp;\nuniform vec4 bt_posFixup;\nuniform vec4 bt_ffFogDepth;\nuniform vec4 bt_ffFog;\n";
    s += "out vec4 vD0;\nout vec4 vD1;\n";
    for (int i = 0; i < 8; ++i) s += "out vec4 vT" + std::to_string(i) + ";\n";
    s += "out float vFog;\nvoid main() {\n";
    // The w of the input position is replaced by 1, so only x, y and z of the attribute count.
    s += "    vec4 p = bt_wvp * vec4(v0.xyz, 1.0);\n";
    // A vertex without a diffuse colour is white, which leaves a texture unchanged under MODULATE.
    // A missing specular colour is zero, so adding it changes nothing.
    s += (inputs & (1u << kFfColor0)) ? "    vD0 = clamp(v1, 0.0, 1.0);\n" : "    vD0 = vec4(1.0);\n";
    s += (inputs & (1u << kFfColor1)) ? "    vD1 = clamp(v2, 0.0, 1.0);\n" : "    vD1 = vec4(0.0);\n";
    for (int i = 0; i < 8; ++i)
        s += "    vT" + std::to_string(i) + " = v" + std::to_string(kFfTexCoord0 + i) + ";\n";
    // Vertex fog from the camera-space depth |z| (no range fog: the caps do not offer it). With
    // start == end the linear ramp is a step at end, the limit of the formula; with no formula
    // the factor is the specular alpha (1 without one).
    s += "    float d = abs(dot(vec4(v0.xyz, 1.0), bt_ffFogDepth));\n";
    // Two bits hold the fog mode. In bt_ffFog, x is the start, y the end and z the density: with
    // start 10, end 50 and depth 20, the linear factor is (50 - 20) / (50 - 10) = 0.75.
    switch ((inputs >> kFfFogModeShift) & 3) {
    case D3DFOG_LINEAR:
        s += "    vFog = bt_ffFog.y == bt_ffFog.x ? (d < bt_ffFog.y ? 1.0 : 0.0)\n"
             "                                    : (bt_ffFog.y - d) / (bt_ffFog.y - bt_ffFog.x);\n";
        break;
    case D3DFOG_EXP: s += "    vFog = exp(-d * bt_ffFog.z);\n"; break;
    case D3DFOG_EXP2: s += "    vFog = exp(-(d * bt_ffFog.z) * (d * bt_ffFog.z));\n"; break;
    default: s += (inputs & (1u << kFfColor1)) ? "    vFog = vD1.a;\n" : "    vFog = 1.0;\n"; break;
    }
    // The offset is multiplied by w because the hardware later divides by w. After that division
    // the shift is exactly bt_posFixup.xy at every depth.
    s += "    vFog = clamp(vFog, 0.0, 1.0);\n    gl_Position = p;\n    gl_Position.xy += bt_posFixup.xy * p.w;\n}\n";
    return s;
}

}  // namespace btd3d
