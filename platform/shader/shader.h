// The shader path's public interface: assembly text to bytecode, bytecode to the IR, IR to GLSL.
//
// Call order for the device: Parse the bytecode once at CreateVertexShader/CreatePixelShader,
// keep the Program, then generate GLSL per ShaderKey when a GL program is built. Nothing here
// holds GL objects, so a device reset invalidates nothing of this header.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shader {

enum class SamplerType : uint8_t { Tex2D, Cube, Volume };

// Draw state that changes generated pixel code; part of the device's GL program cache key.
struct ShaderKey {
    bool fogEnable = false;  // D3DRS_FOGENABLE (table mode NONE): blend with vFog after the shader
    uint8_t alphaFunc = 8;   // D3DCMPFUNC of the alpha test; 8 (ALWAYS) when the test is off
    std::array<SamplerType, 16> samplers{};  // texture type per stage (ps_1_x declares none)
    bool operator==(const ShaderKey&) const = default;
};
struct ShaderKeyHash {
    size_t operator()(const ShaderKey& key) const;
};

enum class Stage : uint8_t { Vertex, Pixel };

// Register types with their token values; some values mean different files per stage.
enum class RegType : uint8_t {
    Temp = 0,
    Input = 1,
    Const = 2,
    AddrOrTexture = 3,  // a0 in vs, t# in ps
    RastOut = 4,        // oPos (0), oFog (1), oPts (2)
    AttrOut = 5,        // oD0, oD1
    TexCrdOut = 6,      // oT#
    ConstInt = 7,
    ColorOut = 8,
    DepthOut = 9,
    Sampler = 10,
    ConstBool = 14,
    Loop = 15,
};

enum class SrcMod : uint8_t {
    None = 0,
    Neg = 1,
    Bias = 2,
    BiasNeg = 3,
    Sign = 4,  // _bx2
    SignNeg = 5,
    Comp = 6,  // 1 - x
    X2 = 7,
    X2Neg = 8,
    Dz = 9,
    Dw = 10,
    Abs = 11,
    AbsNeg = 12,
    Not = 13,
};

// Opcodes with their token values (only those this path implements).
enum class Opcode : uint16_t {
    Nop = 0,
    Mov = 1,
    Add = 2,
    Sub = 3,
    Mad = 4,
    Mul = 5,
    Rcp = 6,
    Rsq = 7,
    Dp3 = 8,
    Dp4 = 9,
    Min = 10,
    Max = 11,
    Slt = 12,
    Sge = 13,
    Exp = 14,
    Log = 15,
    Lit = 16,
    Dst = 17,
    Lrp = 18,
    Frc = 19,
    M4x4 = 20,
    M4x3 = 21,
    M3x4 = 22,
    M3x3 = 23,
    M3x2 = 24,
    Dcl = 31,
    Pow = 32,
    Crs = 33,
    Abs = 35,
    Nrm = 36,
    SinCos = 37,
    Mova = 46,
    TexCoord = 64,
    TexKill = 65,
    Tex = 66,  // tex (ps_1_x) and texld (ps_1_4, ps_2_0)
    TexBem = 67,
    TexBemL = 68,
    TexM3x2Pad = 71,
    TexM3x2Tex = 72,
    TexM3x3Pad = 73,
    TexM3x3Tex = 74,
    TexM3x3Spec = 76,
    TexM3x3VSpec = 77,
    ExpP = 78,
    LogP = 79,
    Cnd = 80,
    Def = 81,
    TexDepth = 87,
    Cmp = 88,
    Dp2Add = 90,
    Phase = 0xFFFD,
    Comment = 0xFFFE,
    End = 0xFFFF,
};

struct DstOperand {
    RegType type = RegType::Temp;
    uint16_t index = 0;
    uint8_t writeMask = 0xF;  // bit 0 = x ... bit 3 = w
    bool saturate = false;
    bool partialPrecision = false;
    int8_t shift = 0;  // result scale 2^shift (ps_1_x: -3 .. 3)
};

struct SrcOperand {
    RegType type = RegType::Temp;
    uint16_t index = 0;
    std::array<uint8_t, 4> swizzle{0, 1, 2, 3};
    SrcMod mod = SrcMod::None;
    bool relative = false;  // index + a0.<relComponent> (vs only)
    uint8_t relComponent = 0;
};

struct Instruction {
    Opcode op = Opcode::Nop;
    bool coissue = false;    // '+' in ps_1_x: pairs with the previous instruction
    bool projected = false;  // texldp
    bool hasDst = false;
    uint16_t aux = 0;  // Dcl/Def: index into Program::declarations/definitions
    DstOperand dst;
    uint8_t srcCount = 0;
    std::array<SrcOperand, 4> src{};
};

struct Declaration {
    RegType type = RegType::Input;
    uint16_t index = 0;
    uint8_t writeMask = 0xF;
    uint8_t usage = 0;  // D3DDECLUSAGE for vs inputs
    uint8_t usageIndex = 0;
    SamplerType samplerType = SamplerType::Tex2D;  // for RegType::Sampler
};

struct Definition {
    uint16_t index = 0;  // c#
    std::array<float, 4> value{};
};

// One parsed shader; built by Parse, read by the GLSL writers.
struct Program {
    Stage stage = Stage::Vertex;
    uint8_t major = 0;
    uint8_t minor = 0;
    std::vector<Declaration> declarations;
    std::vector<Definition> definitions;
    std::vector<Instruction> code;  // in order; a Phase instruction splits ps_1_4
};

// Text form of a Program for traces and test diffs (one line per instruction, assembly-like).
std::string Dump(const Program& program);

// Parses and validates Direct3D 9 bytecode; false with a message on anything outside the
// implemented set (see platform/shader/README.md). Reading stops at the end token, so a caller
// that knows no length may pass any span that reaches it.
[[nodiscard]] bool Parse(std::span<const uint32_t> tokens, Program& out, std::string& error);
// For CreateVertexShader/CreatePixelShader, which get no length: reads up to the end token.
[[nodiscard]] bool Parse(const uint32_t* tokens, Program& out, std::string& error);

// Bit N set when the pixel shader samples stage N; only those entries of ShaderKey::samplers
// change its code (and only for ps_1_x), so the device may leave the others at Tex2D.
uint16_t SamplerMask(const Program& ps);

struct VertexInput {
    int reg;
    uint8_t usage;
    uint8_t usageIndex;
};
// The vs dcl list: the device binds the declaration element of that usage to location reg.
std::vector<VertexInput> VertexInputs(const Program& vs);

// GLSL 4.50 core sources that follow the device's interface (platform/shader/README.md).
std::string WriteVertexGlsl(const Program& vs);
std::string WritePixelGlsl(const Program& ps, const ShaderKey& key);

// Bounds of a value a program may compute at some pixel; `nan` when it may also be NaN. The
// bounds allow for the driver's rounding, so a value proven inside them is inside them on the GPU.
struct Range {
    double lo = -HUGE_VAL, hi = HUGE_VAL;
    bool nan = true;
    static Range Exact(double v) { return Between(v, v); }
    static Range Between(double lo, double hi) { return {lo, hi, false}; }
    static Range Unknown() { return {}; }
    bool operator==(const Range&) const = default;
};
using Range4 = std::array<Range, 4>;

// Range arithmetic as the translated code evaluates it, each result widened for rounding.
Range RangeAdd(const Range& a, const Range& b);
Range RangeMul(const Range& a, const Range& b);
Range RangeMix(const Range& x, const Range& y, const Range& a);  // mix(x, y, a), in either evaluation order
Range RangeClamp(const Range& a, double lo, double hi);
Range RangeUnion(const Range& a, const Range& b);
// The range widened by the rounding of one operation (an interpolation, a filter).
Range RangeWiden(const Range& a);

// What a draw feeds a pixel program: the interpolated colours, what a sample of each stage can
// return, and the constant file as set (the program's own `def`s take precedence).
struct PixelInputs {
    std::array<Range4, 2> colors;               // vD0, vD1 before the program's own clamp
    std::array<Range4, 16> samples;             // per stage
    const std::array<float, 4>* constants = nullptr;  // ps_c[0..31]; null: unknown
};

// The alpha the pixel program leaves for the alpha test (after fog, which keeps alpha).
Range PixelAlpha(const Program& ps, const PixelInputs& in);
// Bit N set when the program reads ps_c[N] from the constant file (a `def` hides the file).
uint32_t ConstantReads(const Program& ps);
// True when the alpha test (D3DCMPFUNC `func`, 8-bit reference `ref`) passes every alpha in
// `alpha`, both as the translated programs compare it and as the fixed-function stages do.
bool AlphaTestPassesAll(uint8_t func, uint8_t ref, const Range& alpha);

// Assembles shader text (vs_1_1, vs_2_0, ps_1_1, ps_1_3, ps_1_4, ps_2_0) into bytecode; on
// failure, false and "(line): error: message" lines in error.
[[nodiscard]] bool Assemble(std::string_view text, std::vector<uint32_t>& tokens, std::string& error);

}  // namespace shader
