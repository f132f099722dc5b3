// The IR to GLSL 4.50: register files as locals and uniforms, one statement group per instruction.
#include <bit>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "shader_tables.h"

namespace shader {
namespace {

// Indexed by component number, 0 to 3; swizzles, write masks and the address component share this
// numbering.
constexpr char kXyzw[] = "xyzw";

// Nine significant digits are enough for a float to survive the trip through text unchanged. GLSL
// has no literal for infinity or NaN, so those are written as their bit pattern: positive infinity
// becomes uintBitsToFloat(0x7F800000u).
std::string FloatLiteral(float f) {
    if (!std::isfinite(f)) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "uintBitsToFloat(0x%08Xu)", std::bit_cast<uint32_t>(f));
        return buf;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.9g", double(f));
    std::string s = buf;
    // %.9g prints 1.0f as "1", which GLSL reads as an integer, so ".0" is added. Text that already
    // has a point or an exponent, such as "1e+10", is a float as it stands.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string Vec4Literal(const std::array<float, 4>& v) {
    return "vec4(" + FloatLiteral(v[0]) + ", " + FloatLiteral(v[1]) + ", " + FloatLiteral(v[2]) + ", " +
           FloatLiteral(v[3]) + ")";
}

// Bit 0 is x and bit 3 is w, and letters come out in that order: mask 0b1011 gives "xyw".
std::string MaskText(uint8_t mask) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        if (mask & (1 << i)) s += kXyzw[i];
    return s;
}

// GLSL text under construction: declarations before main, then main's body.
struct GlslSource {
    std::string head = "#version 450 core\n";
    std::string body;
    // Kept apart from body so that the closing statements, such as output copies, fog and the
    // alpha test, follow the translated instructions inside main.
    std::string tail;
    std::string Text() const { return head + "void main() {\n" + body + tail + "}\n"; }
};

// Turns one program into GLSL text. Constants and samplers go into head and instructions into
// body; the expression helpers just return strings. It holds a reference to the program and a bare
// pointer to the key, so both must outlive it.
class Translator {
   public:
    // The key may be null, as it is for vertex programs. Version codes carry the major number in
    // the high hex digit, so 0x14 is 1.4 and 0x20 is 2.0, and plain comparisons order them.
    Translator(const Program& p, const ShaderKey* key)
        : p_(p), key_(key), v_(VersionCode(p)), samplersUsed_(SamplerMask(p)) {}

    // The defined constants, as literals that override the constant file.
    // A register defined twice keeps its last value.
    void DeclareDefinitions(GlslSource& g) const {
        // An earlier entry with the same index is dropped before the new one is added: c3, c5, c3
        // leaves c5 and the second c3. Emitting both would declare bt_def3 twice, which GLSL
        // rejects.
        std::vector<const Definition*> last;
        for (const Definition& d : p_.definitions) {
            std::erase_if(last, [&](const Definition* e) { return e->index == d.index; });
            last.push_back(&d);
        }
        for (const Definition* d : last)
            g.head += "const vec4 bt_def" + std::to_string(d->index) + " = " + Vec4Literal(d->value) + ";\n";
        // With a relative operand the register number is known only when the shader runs, so the
        // choice between a defined constant and the constant file moves into a generated function.
        // It names vs_c, which must therefore be declared earlier in head.
        if (UsesRelative()) {
            g.head += "vec4 bt_c(int i) {\n";
            for (const Definition* d : last)
                g.head += "    if (i == " + std::to_string(d->index) + ") return bt_def" +
                          std::to_string(d->index) + ";\n";
            // One unsigned comparison covers both ends of the range: -1 turns into 4294967295 and
            // fails like 256 does, giving zeros instead of an out-of-range array read.
            g.head += "    return uint(i) < 256u ? vs_c[i] : vec4(0.0);\n}\n";
        }
    }

    // Instruction returns the computation and puts the register write in a separate string.
    // Holding back the writes until the whole group is computed lets both halves of a pair see the
    // old register values.
    void TranslateBody(GlslSource& g) {
        const auto& code = p_.code;
        for (size_t i = 0; i < code.size(); ++i) {
            // A co-issued pair reads its sources before either result is written.
            size_t n = (i + 1 < code.size() && code[i + 1].coissue) ? 2 : 1;
            // For a pair at 4 and 5 where each reads what the other writes, bt_t4 and bt_t5 are
            // computed first and the two registers assigned after. Writing at once would feed the
            // first result into the second.
            std::string writes;
            for (size_t k = 0; k < n; ++k) {
                std::string w;
                g.body += Instruction(code[i + k], i + k, w);
                writes += w;
            }
            g.body += writes;
            // The loop adds one itself, so this skips just the partner of a pair.
            i += n - 1;
        }
    }

    // Sampler uniforms for every stage the program samples.
    void DeclareSamplers(GlslSource& g) const {
        for (unsigned s = 0; s < 16; ++s) {
            // Stages that are never sampled get no uniform. For the rest, the binding number
            // equals the stage number, so textures can be bound by stage without looking up names.
            if (!(samplersUsed_ & (1u << s))) continue;
            SamplerType t = SamplerTypeOf(s);
            const char* kind = t == SamplerType::Cube     ? "samplerCube"
                               : t == SamplerType::Volume ? "sampler3D"
                                                          : "sampler2D";
            g.head += "layout(binding = " + std::to_string(s) + ") uniform " + kind + " bt_s" +
                      std::to_string(s) + ";\n";
        }
    }

   private:
    // Scans the operands of the whole program, since a single relative read is enough to need
    // bt_c.
    bool UsesRelative() const {
        for (const auto& ins : p_.code)
            for (unsigned i = 0; i < ins.srcCount; ++i)
                if (ins.src[i].relative) return true;
        return false;
    }

    bool Defined(unsigned index) const {
        for (const Definition& d : p_.definitions)
            if (d.index == index) return true;
        return false;
    }

    // From 2.0 on, the program declares the texture kind of each sampler. Earlier versions carry
    // no such declaration, so the kind comes from the key, which makes it part of what the text
    // depends on. With no declaration or no key, 2D is assumed.
    SamplerType SamplerTypeOf(unsigned stage) const {
        if (v_ >= 0x20) {
            for (const Declaration& d : p_.declarations)
                if (d.type == RegType::Sampler && d.index == stage) return d.samplerType;
            return SamplerType::Tex2D;
        }
        return key_ ? key_->samplers[stage] : SamplerType::Tex2D;
    }

    bool Pixel1x() const { return p_.stage == Stage::Pixel && v_ < 0x20; }

    // The register as a vec4, before swizzle and modifier.
    std::string Register(const SrcOperand& s) const {
        std::string n = std::to_string(s.index);
        switch (s.type) {
            case RegType::Temp:
                return "r" + n;
            case RegType::Input:
                return "v" + n;
            case RegType::Const:
                // Tested before the direct forms because bt_c does its own check for defined
                // constants. An operand with index 5 and address component x becomes bt_c(a0.x +
                // 5).
                if (s.relative) return "bt_c(a0." + std::string(1, kXyzw[s.relComponent]) + " + " + n + ")";
                // A defined constant hides the constant file entry of the same number, so values
                // uploaded to that entry have no effect on this read.
                if (p_.stage == Stage::Vertex) return Defined(s.index) ? "bt_def" + n : "vs_c[" + n + "]";
                // ps_1_x constants hold [-1, 1].
                if (Pixel1x())
                    return Defined(s.index) ? "clamp(bt_def" + n + ", -1.0, 1.0)"
                                            : "clamp(ps_c[" + n + "], -1.0, 1.0)";
                return Defined(s.index) ? "bt_def" + n : "ps_c[" + n + "]";
            case RegType::AddrOrTexture:
                // Below 1.4 a texture register is a local that holds the result of an earlier
                // instruction; from 1.4 on, the operand reads the interpolated coordinate
                // directly.
                return v_ < 0x14 ? "t" + n : "vT" + n;
            default:
                throw std::logic_error("unhandled source register type " + std::to_string(unsigned(s.type)));
        }
    }

    // The swizzle is applied before the modifier: r1 with wwww and a negation gives (-r1.wwww).
    // The identity swizzle is left out since it changes nothing.
    std::string Src(const SrcOperand& s) const {
        std::string x = Register(s);
        if (s.swizzle != std::array<uint8_t, 4>{0, 1, 2, 3}) {
            x += ".";
            for (uint8_t c : s.swizzle) x += kXyzw[c];
        }
        // Each modified form is wrapped in parentheses or a constructor because callers paste it
        // between operators. Without them, r0 times a biased r1 would read r0 * r1 - 0.5 and
        // subtract from the product.
        switch (s.mod) {
            case SrcMod::None:
                return x;
            case SrcMod::Neg:
                return "(-" + x + ")";
            case SrcMod::Bias:
                return "(" + x + " - 0.5)";
            case SrcMod::BiasNeg:
                return "(0.5 - " + x + ")";
            case SrcMod::Sign:
                return "(2.0 * " + x + " - 1.0)";
            case SrcMod::SignNeg:
                return "(1.0 - 2.0 * " + x + ")";
            case SrcMod::Comp:
                return "(1.0 - " + x + ")";
            case SrcMod::X2:
                return "(2.0 * " + x + ")";
            case SrcMod::X2Neg:
                return "(-2.0 * " + x + ")";
            case SrcMod::Dz:
                // Divides x and y by z and fills the other two components with 1.0, so the result
                // is still a vec4 for whatever uses it next.
                return "vec4((" + x + ").xy / (" + x + ").z, 1.0, 1.0)";
            case SrcMod::Dw:
                return "vec4((" + x + ").xy / (" + x + ").w, 1.0, 1.0)";
            default:
                throw std::logic_error("unhandled source modifier " + std::to_string(unsigned(s.mod)));
        }
    }

    // Scalar operands take the last selected component (the replicated one for .x/.y/.z/.w).
    std::string Scalar(const SrcOperand& s) const { return "(" + Src(s) + ").w"; }

    // The projected form divides the coordinates by w before the lookup. A 2D sampler takes two
    // coordinates, cube and volume samplers three, as the GLSL overloads require.
    std::string Sample(unsigned stage, const std::string& coord, bool projected) const {
        SamplerType t = SamplerTypeOf(stage);
        std::string c = "(" + coord + ")";
        std::string xy = projected ? c + ".xy / " + c + ".w" : c + ".xy";
        std::string xyz = projected ? c + ".xyz / " + c + ".w" : c + ".xyz";
        return "texture(bt_s" + std::to_string(stage) + ", " + (t == SamplerType::Tex2D ? xy : xyz) + ")";
    }

    // Each result component is the dot product of the first source with one row, and rows sit in
    // consecutive registers from the second source on. With 3 rows of width 4 starting at c4, x, y
    // and z use c4, c5 and c6, and w is 0.0.
    std::string MatrixRows(const ::shader::Instruction& ins, int rows, int width) const {
        std::string e = "vec4(";
        for (int r = 0; r < 4; ++r) {
            if (r) e += ", ";
            if (r >= rows) {
                e += "0.0";
                continue;
            }
            // Working on a copy leaves the instruction untouched and carries the swizzle, modifier
            // and relative addressing over to each row.
            SrcOperand row = ins.src[1];
            row.index = uint16_t(row.index + r);
            e += width == 4 ? "dot(" + Src(ins.src[0]) + ", " + Src(row) + ")"
                            : "dot((" + Src(ins.src[0]) + ").xyz, (" + Src(row) + ").xyz)";
        }
        return e + ")";
    }

    // The result of an arithmetic instruction as a vec4.
    std::string Expression(const ::shader::Instruction& ins) const {
        // Operands are pasted in as text. The joined result needs no outer parentheses because
        // Instruction makes it the entire initialiser of a temporary.
        auto s = [&](int i) { return Src(ins.src[i]); };
        switch (ins.op) {
            case Opcode::Mov:
                return s(0);
            case Opcode::Add:
                return s(0) + " + " + s(1);
            case Opcode::Sub:
                return s(0) + " - " + s(1);
            case Opcode::Mul:
                return s(0) + " * " + s(1);
            case Opcode::Mad:
                return s(0) + " * " + s(1) + " + " + s(2);
            case Opcode::Dp3:
                // Building a vec4 from one scalar repeats it in all four components, so any write
                // mask picks up the same value.
                return "vec4(dot((" + s(0) + ").xyz, (" + s(1) + ").xyz))";
            case Opcode::Dp4:
                return "vec4(dot(" + s(0) + ", " + s(1) + "))";
            case Opcode::Rcp:
                return "vec4(bt_rcp(" + Scalar(ins.src[0]) + "))";
            case Opcode::Rsq:
                return "vec4(bt_rsq(" + Scalar(ins.src[0]) + "))";
            case Opcode::Min:
                return "min(" + s(0) + ", " + s(1) + ")";
            case Opcode::Max:
                return "max(" + s(0) + ", " + s(1) + ")";
            case Opcode::Slt:
                // Converting the boolean vector gives 1.0 where the comparison holds and 0.0
                // elsewhere, component by component.
                return "vec4(lessThan(" + s(0) + ", " + s(1) + "))";
            case Opcode::Sge:
                return "vec4(greaterThanEqual(" + s(0) + ", " + s(1) + "))";
            case Opcode::Exp:
                return "vec4(exp2(" + Scalar(ins.src[0]) + "))";
            case Opcode::ExpP:
                // From 2.0 on, the result is the full exponent repeated in each component. Earlier
                // versions get the four-part form from bt_expp: for 2.5, x is 4.0 and y is 0.5.
                if (v_ >= 0x20) return "vec4(exp2(" + Scalar(ins.src[0]) + "))";
                return "bt_expp(" + Scalar(ins.src[0]) + ")";
            case Opcode::Log:
                return "vec4(bt_log(" + Scalar(ins.src[0]) + "))";
            case Opcode::LogP:
                if (v_ >= 0x20) return "vec4(bt_log(" + Scalar(ins.src[0]) + "))";
                return "bt_logp(" + Scalar(ins.src[0]) + ")";
            case Opcode::Lit:
                return "bt_lit(" + s(0) + ")";
            case Opcode::Dst:
                return "vec4(1.0, (" + s(0) + ").y * (" + s(1) + ").y, (" + s(0) + ").z, (" + s(1) + ").w)";
            case Opcode::Lrp:
                // The first source is the weight of the second, whereas mix puts the weight last
                // and applies it to its second argument, hence the reversed order. Weight 0.25
                // with sources 8 and 4 gives 4 * 0.75 + 8 * 0.25 = 5.
                return "mix(" + s(2) + ", " + s(1) + ", " + s(0) + ")";
            case Opcode::Frc:
                return "fract(" + s(0) + ")";
            case Opcode::M4x4:
                return MatrixRows(ins, 4, 4);
            case Opcode::M4x3:
                return MatrixRows(ins, 3, 4);
            case Opcode::M3x4:
                return MatrixRows(ins, 4, 3);
            case Opcode::M3x3:
                return MatrixRows(ins, 3, 3);
            case Opcode::M3x2:
                return MatrixRows(ins, 2, 3);
            case Opcode::Pow:
                // GLSL leaves pow undefined for a negative base, so the absolute value is taken
                // first.
                return "vec4(pow(abs(" + Scalar(ins.src[0]) + "), " + Scalar(ins.src[1]) + "))";
            case Opcode::Crs:
                return "vec4(cross((" + s(0) + ").xyz, (" + s(1) + ").xyz), 0.0)";
            case Opcode::Abs:
                return "abs(" + s(0) + ")";
            case Opcode::Nrm:
                return "bt_nrm(" + s(0) + ")";
            case Opcode::SinCos:
                return "vec4(cos(" + Scalar(ins.src[0]) + "), sin(" + Scalar(ins.src[0]) + "), 0.0, 0.0)";
            case Opcode::Mova:
                return s(0);
            case Opcode::Cmp:
                // With a boolean vector, mix selects per component instead of blending: the second
                // source where the first is at least 0, otherwise the third. The unselected value
                // takes no part, so an infinity there can't spoil the result.
                return "mix(" + s(2) + ", " + s(1) + ", greaterThanEqual(" + s(0) + ", vec4(0.0)))";
            case Opcode::Cnd:
                // The comparison is strict, so exactly 0.5 selects the third source.
                return "mix(" + s(2) + ", " + s(1) + ", greaterThan(" + s(0) + ", vec4(0.5)))";
            case Opcode::Tex:
                // Where stage and coordinates come from depends on the version. From 2.0 on, the
                // second source names the sampler; in 1.4 the destination number is the stage;
                // before that it gives both, so a destination of t1 samples bt_s1 at vT1.
                if (v_ >= 0x20) return Sample(ins.src[1].index, s(0), ins.projected);
                if (v_ == 0x14) return Sample(ins.dst.index, s(0), false);
                return Sample(ins.dst.index, "vT" + std::to_string(ins.dst.index), false);
            case Opcode::TexCoord:
                // 1.4 copies the source unchanged; earlier versions clamp the interpolated xyz to
                // [0, 1] and set w to 1.0.
                if (v_ == 0x14) return s(0);
                return "vec4(clamp(vT" + std::to_string(ins.dst.index) + ".xyz, 0.0, 1.0), 1.0)";
            default:
                throw std::logic_error("unhandled opcode " + std::to_string(unsigned(ins.op)));
        }
    }

    std::string DstName(const DstOperand& d) const {
        std::string n = std::to_string(d.index);
        switch (d.type) {
            case RegType::Temp:
                return "r" + n;
            case RegType::AddrOrTexture:
                // The same register type means the address register in a vertex program and a
                // texture register in a pixel program.
                return p_.stage == Stage::Vertex ? "a0" : "t" + n;
            case RegType::RastOut:
                return d.index == 0 ? "oPos" : d.index == 1 ? "oFog" : "oPts";
            case RegType::AttrOut:
                return "oD" + n;
            case RegType::TexCrdOut:
                return "oT" + n;
            case RegType::ColorOut:
                return "oC" + n;
            case RegType::DepthOut:
                return "oDepth";
            default:
                throw std::logic_error("unhandled destination register type " +
                                       std::to_string(unsigned(d.type)));
        }
    }

    // Statements computing the instruction's result into bt_t<i>; the register write goes to writes.
    std::string Instruction(const ::shader::Instruction& ins, size_t i, std::string& writes) const {
        switch (ins.op) {
            case Opcode::Nop:
            case Opcode::Def:
            case Opcode::Dcl:
            case Opcode::Phase:
                return {};
            case Opcode::TexKill: {
                // The register being tested sits in the destination slot although it is read. Any
                // negative x, y or z drops the pixel; zero doesn't. Nothing is added to writes.
                std::string reg = ins.dst.type == RegType::Temp ? "r" + std::to_string(ins.dst.index)
                                                                : "vT" + std::to_string(ins.dst.index);
                return "    if (any(lessThan(" + reg + ".xyz, vec3(0.0)))) discard;\n";
            }
            default:
                break;
        }
        // Named after the instruction's position in the program, so each temporary is unique
        // within main.
        std::string t = "bt_t" + std::to_string(i);
        std::string code = "    vec4 " + t + " = " + Expression(ins) + ";\n";
        const DstOperand& d = ins.dst;
        // The shift is a power of two: 1 multiplies by 2.0, 3 by 8.0. It has to come before
        // saturation: 0.75 shifted by 1 becomes 1.5 and then clamps to 1.0, while the other order
        // would leave 1.5.
        if (d.shift != 0) code += "    " + t + " *= " + FloatLiteral(std::ldexp(1.0f, d.shift)) + ";\n";
        // Saturation already keeps the value inside the wider 1.x range, so at most one clamp is
        // emitted.
        if (d.saturate) {
            code += "    " + t + " = clamp(" + t + ", 0.0, 1.0);\n";
        } else if (Pixel1x() && ins.op != Opcode::Tex) {
            // ps_1_x registers hold [-8, 8]: the device's caps report PixelShader1xMaxValue 8.
            code += "    " + t + " = clamp(" + t + ", -8.0, 8.0);\n";
        }
        // The mask appears on both sides of the assignment, so components outside it keep their
        // old values.
        std::string mask = MaskText(d.writeMask);
        if (p_.stage == Stage::Vertex && d.type == RegType::AddrOrTexture)
            writes += "    a0." + mask + " = ivec4(floor(" + t + " + 0.5))." + mask + ";\n";
        else
            writes += "    " + DstName(d) + "." + mask + " = " + t + "." + mask + ";\n";
        return code;
    }

    const Program& p_;
    const ShaderKey* key_;
    uint8_t v_;
    uint32_t samplersUsed_ = 0;
};

// Helpers for the Direct3D 9 edge cases: rcp/rsq of 0, log of 0, the vs_1_1 partial forms, lit.
constexpr const char* kHelpers = R"(const float bt_max = 3.402823466e38;
float bt_rcp(float x) { return x == 0.0 ? bt_max : 1.0 / x; }
float bt_rsq(float x) { x = abs(x); return x == 0.0 ? bt_max : inversesqrt(x); }
float bt_log(float x) { x = abs(x); return x == 0.0 ? -bt_max : log2(x); }
vec4 bt_expp(float x) { float f = floor(x); return vec4(exp2(f), x - f, exp2(x), 1.0); }
vec4 bt_logp(float x) {
    x = abs(x);
    if (x == 0.0) return vec4(-bt_max, 1.0, -bt_max, 1.0);
    float e = floor(log2(x));
    return vec4(e, x / exp2(e), log2(x), 1.0);
}
vec4 bt_lit(vec4 s) {
    float p = clamp(s.w, -127.9961, 127.9961);
    return vec4(1.0, max(s.x, 0.0), (s.x > 0.0 && s.y > 0.0) ? pow(s.y, p) : 0.0, 1.0);
}
vec4 bt_nrm(vec4 s) { float f = dot(s.xyz, s.xyz); return s * (f == 0.0 ? bt_max : inversesqrt(f)); }
)";

// Both stages declare r0 to r11; a temporary register index has to stay below this.
constexpr int kTemps = 12;

// Each input takes its register number as its attribute location, so vertex data can be bound by
// number. The outputs must match the inputs named in DeclarePixelInterface, since the two stages
// link by name.
void DeclareVertexInterface(GlslSource& g, const Program& vs) {
    for (const Declaration& d : vs.declarations)
        if (d.type == RegType::Input)
            g.head += "layout(location = " + std::to_string(d.index) + ") in vec4 v" +
                      std::to_string(d.index) + ";\n";
    g.head += "uniform vec4 vs_c[256];\nuniform vec4 bt_posFixup;\n";
    g.head += "out vec4 vD0;\nout vec4 vD1;\n";
    for (int i = 0; i < 8; ++i) g.head += "out vec4 vT" + std::to_string(i) + ";\n";
    g.head += "out float vFog;\n";
    g.head += kHelpers;
}

// Registers start at zero; unwritten outputs keep the defaults listed in README.md.
void DeclareVertexRegisters(GlslSource& g) {
    for (int i = 0; i < kTemps; ++i) g.body += "    vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
    // Integer, because its components are added to register numbers to index the constant array.
    g.body += "    ivec4 a0 = ivec4(0);\n";
    g.body +=
        "    vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n    vec4 oFog = vec4(0.0);\n    vec4 oPts = vec4(1.0);\n";
    g.body += "    vec4 oD0 = vec4(1.0);\n    vec4 oD1 = vec4(0.0);\n";
    for (int i = 0; i < 8; ++i)
        g.body += "    vec4 oT" + std::to_string(i) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
}

void WriteVertexOutputs(GlslSource& g) {
    g.tail += "    vD0 = clamp(oD0, 0.0, 1.0);\n    vD1 = clamp(oD1, 0.0, 1.0);\n";
    for (int i = 0; i < 8; ++i) g.tail += "    vT" + std::to_string(i) + " = oT" + std::to_string(i) + ";\n";
    g.tail += "    vFog = clamp(oFog.x, 0.0, 1.0);\n";
    // The offset is multiplied by w so that it stays constant after the perspective divide: with w
    // = 4 and a fixup of 0.01, 0.04 is added and the divide brings it back to 0.01.
    g.tail += "    gl_Position = oPos;\n    gl_Position.xy += bt_posFixup.xy * oPos.w;\n";
}

// Declares what later steps rely on: ps_c for constant reads, bt_fogColor for LowerFog and
// bt_alphaRef for InsertAlphaTest.
void DeclarePixelInterface(GlslSource& g) {
    g.head += "in vec4 vD0;\nin vec4 vD1;\n";
    for (int i = 0; i < 8; ++i) g.head += "in vec4 vT" + std::to_string(i) + ";\n";
    g.head += "in float vFog;\n";
    g.head += "uniform vec4 ps_c[32];\nuniform vec4 bt_fogColor;\nuniform float bt_alphaRef;\n";
    g.head += "layout(location = 0) out vec4 bt_FragColor;\n";
    g.head += kHelpers;
}

void DeclarePixelRegisters(GlslSource& g, const Program& ps) {
    uint8_t v = VersionCode(ps);
    for (int i = 0; i < kTemps; ++i) g.body += "    vec4 r" + std::to_string(i) + " = vec4(0.0);\n";
    // Colour inputs are [0, 1] in every pixel version.
    g.body += "    vec4 v0 = clamp(vD0, 0.0, 1.0);\n    vec4 v1 = clamp(vD1, 0.0, 1.0);\n";
    // Needed only below 1.4, because from there on Register reads vT in place of a local t.
    if (v < 0x14)
        for (int i = 0; i < 4; ++i) g.body += "    vec4 t" + std::to_string(i) + " = vec4(0.0);\n";
    if (v >= 0x20) {
        for (int i = 0; i < 4; ++i) g.body += "    vec4 oC" + std::to_string(i) + " = vec4(0.0);\n";
        // Starts at the fragment's own depth and is a vec4 like the other registers, so masked
        // writes work on it in the same way.
        g.body += "    vec4 oDepth = vec4(gl_FragCoord.z);\n";
    }
}

// ps_1_x leaves its colour in r0, ps_2_0 in oC0 (and an optional oDepth).
void SelectPixelOutput(GlslSource& g, const Program& ps) {
    if (VersionCode(ps) < 0x20) {
        g.tail += "    vec4 bt_color = r0;\n";
        return;
    }
    // Both branches leave the colour in bt_color, so fog, the alpha test and the final write don't
    // depend on the shader version.
    g.tail += "    vec4 bt_color = oC0;\n";
    // gl_FragDepth is assigned only when the program writes depth, since an assignment anywhere in
    // a shader generally prevents early depth testing. One match is enough, so the loop stops
    // there.
    for (const auto& ins : ps.code)
        if (ins.hasDst && ins.dst.type == RegType::DepthOut) {
            g.tail += "    gl_FragDepth = oDepth.x;\n";
            break;
        }
}

// Vertex fog after the shader: towards the fog colour by the interpolated factor (1 = none).
void LowerFog(GlslSource& g, const ShaderKey& key) {
    // Only rgb is blended, so the alpha test still sees the shader's own alpha. A factor of 0.25
    // keeps a quarter of the shader colour and takes the rest from the fog colour.
    if (key.fogEnable)
        g.tail += "    bt_color.rgb = mix(bt_fogColor.rgb, bt_color.rgb, clamp(vFog, 0.0, 1.0));\n";
}

// The alpha test against the 8-bit reference: orderings see the shader's alpha in 1/255 units
// (so with ref 1, anything below 1/255 fails), equality the value an 8-bit target would hold.
void InsertAlphaTest(GlslSource& g, const ShaderKey& key) {
    // Indexed by the function number. Slots 0 and 8 are null because 8 returns early and 0 throws
    // before the table is read; slot 1 is handled separately too.
    static constexpr const char* kCompare[] = {nullptr, "false", "<", "==", "<=", ">", "!=", ">=", nullptr};
    if (key.alphaFunc == 8) return;
    if (key.alphaFunc < 1 || key.alphaFunc > 8)
        throw std::logic_error("unhandled alpha function " + std::to_string(key.alphaFunc));
    // Rounding lets equality compare whole numbers exactly. Alpha 0.5 becomes floor(127.5 + 0.5) =
    // 128 and equals a reference of 128, while the ordered comparisons see 127.5, which is less
    // than 128.
    bool equality = key.alphaFunc == 3 || key.alphaFunc == 6;
    g.tail += equality ? "    float bt_a = floor(clamp(bt_color.a, 0.0, 1.0) * 255.0 + 0.5);\n"
                       : "    float bt_a = clamp(bt_color.a, 0.0, 1.0) * 255.0;\n";
    g.tail += "    float bt_ref = floor(clamp(bt_alphaRef, 0.0, 1.0) * 255.0 + 0.5);\n";
    if (key.alphaFunc == 1)
        g.tail += "    discard;\n";
    else
        g.tail += std::string("    if (!(bt_a ") + kCompare[key.alphaFunc] + " bt_ref)) discard;\n";
}

// Has to be the last step, after fog has changed bt_color.
void WriteFragColor(GlslSource& g) { g.tail += "    bt_FragColor = bt_color;\n"; }

}  // namespace

// The order of calls matters: the interface puts vs_c in head before DeclareDefinitions may emit
// bt_c, which reads it, and the registers must be declared in body before the instructions use
// them. No key is needed because nothing here depends on sampler or fog state.
std::string WriteVertexGlsl(const Program& vs) {
    GlslSource g;
    Translator t(vs, nullptr);
    DeclareVertexInterface(g, vs);
    t.DeclareDefinitions(g);
    DeclareVertexRegisters(g);
    t.TranslateBody(g);
    WriteVertexOutputs(g);
    return g.Text();
}

// The text depends on the key as well as the program, so a cache of results must use both.
// Samplers, constants and registers are declared before the body; the output steps then run in
// sequence, since fog and the alpha test both use the bt_color that SelectPixelOutput declares.
std::string WritePixelGlsl(const Program& ps, const ShaderKey& key) {
    GlslSource g;
    Translator t(ps, &key);
    DeclarePixelInterface(g);
    t.DeclareSamplers(g);
    t.DeclareDefinitions(g);
    DeclarePixelRegisters(g, ps);
    t.TranslateBody(g);
    SelectPixelOutput(g, ps);
    LowerFog(g, key);
    InsertAlphaTest(g, key);
    WriteFragColor(g);
    return g.Text();
}

}  // namespace shader
