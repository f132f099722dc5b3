// Version rules for instructions, registers and modifiers, checked on the IR.
#include "shader_validate.h"

#include <span>

#include "shader_tables.h"

namespace shader {
namespace {

// Decides whether each instruction of a shader is legal in the program's version, and answers with
// an empty string or the first problem found. CheckInstruction looks up the opcode and its operand
// shape, then sends the instruction through the order, destination, source, read-port and slot
// checks. ValidationState carries declarations, masks, slot totals and the phase from one call to
// the next, so a program needs its own fresh state and its instructions in program order. CheckEnd
// then reads the output masks gathered along the way.
bool IsReplicate(const std::array<uint8_t, 4>& s) { return s[0] == s[1] && s[1] == s[2] && s[2] == s[3]; }
bool IsIdentity(const std::array<uint8_t, 4>& s) { return s[0] == 0 && s[1] == 1 && s[2] == 2 && s[3] == 3; }

std::string VersionName(const Program& p) {
    return std::string(p.stage == Stage::Vertex ? "vs_" : "ps_") + std::to_string(p.major) + "_" +
           std::to_string(p.minor);
}

// Leaves out texkill, which has no coordinate source to modify or swizzle; rules that cover
// texkill as well name it themselves.
bool IsTexOp(Opcode op) { return op == Opcode::Tex || op == Opcode::TexCoord; }

// The table row is looked up by stage, version and type, so no row means the whole file is absent
// in this version. The count is exclusive: with a count of 8, index 7 passes and 8 fails. Callers
// that shift by the index into a declared mask run this first.
std::string CheckRegister(const Program& p, RegType type, unsigned index, bool write) {
    uint8_t v = VersionCode(p);
    const RegFile* file = FindRegFile(p.stage, v, type);
    std::string name = RegisterName(p.stage, type, index);
    if (!file) return "register " + name + " is not available in " + VersionName(p);
    if (index >= file->count) return "register " + name + " is out of range in " + VersionName(p);
    if (write && !file->write) return "register " + name + " cannot be written";
    if (!write && !file->read) return "register " + name + " cannot be read";
    return {};
}

std::string CheckSrcMod(const Program& p, const Instruction& ins, const SrcOperand& s) {
    // The code holds the major version in the high hex digit and the minor in the low one, so 0x14
    // is 1.4 and v < 0x20 means any 1.x.
    uint8_t v = VersionCode(p);
    bool ok = false;
    switch (s.mod) {
        case SrcMod::None:
        case SrcMod::Neg:
            ok = true;
            break;
        case SrcMod::Bias:
        case SrcMod::BiasNeg:
        case SrcMod::Sign:
        case SrcMod::SignNeg:
        case SrcMod::Comp:
            ok = p.stage == Stage::Pixel && v < 0x20;
            break;
        case SrcMod::X2:
        case SrcMod::X2Neg:
            ok = p.stage == Stage::Pixel && v == 0x14;
            break;
        // These divide a coordinate by its z or w, so they are limited to the ps_1_4 instructions
        // that take a coordinate.
        case SrcMod::Dz:
        case SrcMod::Dw:
            ok = p.stage == Stage::Pixel && v == 0x14 && IsTexOp(ins.op);
            break;
        default:
            ok = false;
            break;
    }
    return ok ? std::string() : "source modifier not available in " + VersionName(p);
}

std::string CheckSwizzle(const Program& p, const Instruction& ins, const SrcOperand& s) {
    uint8_t v = VersionCode(p);
    // Vertex shaders and ps_2_0 take any swizzle here; the limits below concern ps_1_x only.
    if (p.stage == Stage::Vertex || v >= 0x20) return {};
    if (IsIdentity(s.swizzle)) return {};
    // The fourth component is not examined, so {0,1,3,3} passes as .xyw. A replicate such as .w,
    // legal in arithmetic, is refused here because this branch returns before the replicate test.
    if (v == 0x14 && IsTexOp(ins.op)) {
        // texld/texcrd take .xyz or .xyw
        if (s.swizzle[0] == 0 && s.swizzle[1] == 1 && (s.swizzle[2] == 2 || s.swizzle[2] == 3)) return {};
        return "invalid swizzle for a texture coordinate";
    }
    if (IsReplicate(s.swizzle)) return {};
    return "invalid swizzle in " + VersionName(p);
}

// ps_1_x: texture instructions before arithmetic; co-issued pairs split colour and alpha;
// ps_1_1/1_3 cnd selects on r0.a.
std::string CheckPixel1xOrder(const Program& p, const Instruction& ins, ValidationState& st) {
    uint8_t v = VersionCode(p);
    // def and nop return before arithmeticSeen is set, so either may stand ahead of a texture
    // instruction.
    if (p.stage != Stage::Pixel || v >= 0x20 || ins.op == Opcode::Def || ins.op == Opcode::Nop) return {};
    bool texture = ins.op == Opcode::Tex || ins.op == Opcode::TexCoord || ins.op == Opcode::TexKill;
    if (texture && st.arithmeticSeen)
        return "texture instructions must come before arithmetic in " + VersionName(p);
    if (!texture) st.arithmeticSeen = true;
    if (ins.coissue) {
        // Colour 0x7 followed by alpha 0x8 passes: the masks share no bit and one of them is
        // exactly alpha. Two 0x7 masks overlap and fail. The earlier half is known only through
        // lastMask, which CheckInstruction stores after each instruction it accepts.
        uint8_t a = st.lastMask, b = ins.dst.writeMask;
        bool split = (a & b) == 0 && (a == 0x8 || b == 0x8) && (a | b) != 0;
        if (!split || texture) return "co-issued instructions must split colour and alpha";
    }
    if (ins.op == Opcode::Cnd && v < 0x14) {
        // Reading src[0] relies on CheckInstruction having matched the source count to the
        // opcode's shape already.
        const SrcOperand& s = ins.src[0];
        bool r0a = s.type == RegType::Temp && s.index == 0 &&
                   s.swizzle == std::array<uint8_t, 4>{3, 3, 3, 3} && s.mod == SrcMod::None;
        if (!r0a) return "cnd selects on r0.a in " + VersionName(p);
    }
    return {};
}

// Instructions whose results fill fixed components.
std::string CheckMaskForOp(const Program& p, const Instruction& ins) {
    // Bit 0 is x and bit 3 is w, so 0x3 is .xy, 0x7 is .xyz and 0xF is all four. An empty mask has
    // been refused by CheckDst before this runs.
    uint8_t m = ins.dst.writeMask;
    uint8_t v = VersionCode(p);
    switch (ins.op) {
        case Opcode::M3x2:
            return m == 0x3 ? "" : "m3x2 writes .xy";
        case Opcode::M3x3:
        case Opcode::M4x3:
            return m == 0x7 ? "" : "m3x3 and m4x3 write .xyz";
        case Opcode::M3x4:
        case Opcode::M4x4:
            return m == 0xF ? "" : "m3x4 and m4x4 write all four components";
        case Opcode::SinCos:
            // Any bit outside .xy fails: .xyz is 0x7, and 0x7 & ~0x3 leaves 0x4.
            return (m & ~0x3) == 0 ? "" : "sincos writes .x, .y or .xy";
        case Opcode::Crs:
            return (m & 0x8) == 0 ? "" : "crs cannot write .w";
        case Opcode::Frc:
            return p.stage == Stage::Vertex && v < 0x20 && (m & ~0x3) != 0
                       ? "frc writes .x, .y or .xy in vs_1_1"
                       : "";
        case Opcode::Dp3:
            return p.stage == Stage::Pixel && v < 0x14 && m == 0x8
                       ? "dp3 writes .rgb or .rgba in " + VersionName(p)
                       : "";
        default:
            return {};
    }
}

// def and dcl are settled first and return, since they set up registers and do not write results.
// For other instructions the output masks are recorded only after the modifier and mask rules have
// passed.
std::string CheckDst(const Program& p, const Instruction& ins, ValidationState& st) {
    const DstOperand& d = ins.dst;
    uint8_t v = VersionCode(p);
    bool pixel1x = p.stage == Stage::Pixel && v < 0x20;
    if (ins.op == Opcode::Def) {
        if (d.type != RegType::Const) return "def needs a constant register";
        if (d.writeMask != 0xF) return "def takes no write mask";
        if (d.saturate || d.partialPrecision || d.shift != 0) return "def takes no result modifier";
        // Asks for read access, because a constant register that def may fill need not be writable
        // by ordinary instructions.
        return CheckRegister(p, d.type, d.index, false);
    }
    if (ins.op == Opcode::Dcl) {
        bool ok = p.stage == Stage::Vertex ? d.type == RegType::Input
                                           : d.type == RegType::Input || d.type == RegType::AddrOrTexture ||
                                                 d.type == RegType::Sampler;
        if (!ok) return "dcl of register " + RegisterName(p.stage, d.type, d.index) + " is not allowed";
        if (d.writeMask == 0) return "empty write mask";
        if (d.saturate || d.partialPrecision || d.shift != 0) return "dcl takes no result modifier";
        // The range check has to come before the shifts by d.index below. Declaring v3 sets bit 3,
        // value 8, in the Input entry, and a second dcl of v3 finds that bit set.
        if (std::string e = CheckRegister(p, d.type, d.index, false); !e.empty()) return e;
        if (st.anyInstruction) return "dcl must come before the instructions";
        if (st.declared[unsigned(d.type)] & (1u << d.index))
            return "register " + RegisterName(p.stage, d.type, d.index) + " is declared twice";
        st.declared[unsigned(d.type)] |= 1u << d.index;
        return {};
    }
    std::string e = CheckRegister(p, d.type, d.index, true);
    // texkill keeps the register it tests in the destination slot but only reads it, so a failed
    // write check is passed over here and the register is checked for reading further down.
    if (!e.empty() && !(ins.op == Opcode::TexKill)) return e;
    if (d.writeMask == 0) return "empty write mask";
    // One register type serves as a0 in vertex shaders and as the t registers in pixel shaders,
    // hence the stage test. Below 2.0 a0 is loaded by mov, from 2.0 on by mova.
    if (p.stage == Stage::Vertex && d.type == RegType::AddrOrTexture) {
        if (v < 0x20 ? ins.op != Opcode::Mov : ins.op != Opcode::Mova)
            return "a0 cannot be written by this instruction";
        if (v < 0x20 && d.writeMask != 1) return "a0 takes only the .x mask in vs_1_1";
    }
    if (ins.op == Opcode::Mova && d.type != RegType::AddrOrTexture) return "mova writes only a0";
    if (d.saturate && p.stage == Stage::Vertex) return "_sat is not available in " + VersionName(p);
    if (d.partialPrecision && !(p.stage == Stage::Pixel && v >= 0x20))
        return "_pp is not available in " + VersionName(p);
    bool textureOp = ins.op == Opcode::Tex || ins.op == Opcode::TexCoord || ins.op == Opcode::TexKill;
    // In ps_1_x this covers all three texture instructions, but in ps_2_0 only texkill, so texld
    // may still carry _pp there.
    if (textureOp && (pixel1x || ins.op == Opcode::TexKill) && (d.saturate || d.shift != 0 || d.partialPrecision))
        return "texture instructions take no result modifier in " + VersionName(p);
    // The shift is a power of two: 1 doubles the result, 2 multiplies it by four, -1 halves it.
    // ps_1_4 takes -3 to 3, ps_1_1 and ps_1_3 only those three values.
    if (d.shift != 0) {
        bool ok = pixel1x &&
                  (v == 0x14 ? d.shift >= -3 && d.shift <= 3 : d.shift == 1 || d.shift == 2 || d.shift == -1);
        if (!ok) return "result shift not available in " + VersionName(p);
    }
    if (pixel1x && v < 0x14 && d.writeMask != 0xF && d.writeMask != 0x7 && d.writeMask != 0x8)
        return "write mask must be .rgba, .rgb or .a in " + VersionName(p);
    if (std::string e2 = CheckMaskForOp(p, ins); !e2.empty()) return e2;
    // Masks add up over instructions: writing oPos.xyz (0x7) and later oPos.w (0x8) gives the 0xF
    // that CheckEnd asks for.
    if (p.stage == Stage::Vertex && d.type == RegType::RastOut && d.index == 0) st.oPosMask |= d.writeMask;
    if (p.stage == Stage::Pixel && d.type == RegType::ColorOut && d.index == 0) st.oC0Mask |= d.writeMask;
    // Texture instructions of ps_1_1-1_3 name their stage by a t register; later ones write r.
    if (p.stage == Stage::Pixel) {
        if (ins.op == Opcode::Tex || ins.op == Opcode::TexCoord) {
            RegType want = v < 0x14 ? RegType::AddrOrTexture : RegType::Temp;
            if (d.type != want) return "texture instruction writes the wrong register type";
        }
        if (ins.op == Opcode::TexKill) {
            bool ok = v < 0x14 ? d.type == RegType::AddrOrTexture
                               : d.type == RegType::AddrOrTexture || d.type == RegType::Temp;
            if (!ok) return "texkill needs a texture or temporary register";
            // Makes up for the write check skipped above, and bounds the index before it is used
            // as a shift in the dcl test.
            if (std::string e2 = CheckRegister(p, d.type, d.index, false); !e2.empty()) return e2;
            if (v >= 0x20 && d.type == RegType::AddrOrTexture &&
                !(st.declared[unsigned(d.type)] & (1u << d.index)))
                return "register " + RegisterName(p.stage, d.type, d.index) + " is used without dcl";
        }
    }
    return {};
}

// Read ports: how many different registers of one file an instruction may read. sincos's extra
// operands are fixed constants and do not count.
std::string CheckReadPorts(const Program& p, const Instruction& ins) {
    struct Ports {
        RegType type;
        unsigned limit;
    };
    static constexpr Ports kVertex[] = {{RegType::Const, 1}, {RegType::Input, 1}};
    static constexpr Ports kPixel20[] = {{RegType::Const, 2}};
    // Stays empty for ps_1_x, so the loop below does not run and no port limit applies.
    std::span<const Ports> ports;
    if (p.stage == Stage::Vertex)
        ports = kVertex;
    else if (VersionCode(p) >= 0x20)
        ports = kPixel20;
    unsigned count = ins.op == Opcode::SinCos ? 1 : ins.srcCount;
    for (const Ports& port : ports) {
        unsigned distinct = 0;
        for (unsigned i = 0; i < count; ++i) {
            const SrcOperand& s = ins.src[i];
            if (s.type != port.type) continue;
            bool seen = false;
            // A register counts once however often it appears: in a vertex shader c1, c1 is one
            // read and passes, c1, c2 is two and fails. A relative read counts apart from a plain
            // one with the same index.
            for (unsigned j = 0; j < i; ++j)
                seen |= ins.src[j].type == s.type && ins.src[j].index == s.index &&
                        ins.src[j].relative == s.relative;
            if (!seen) ++distinct;
        }
        if (distinct > port.limit)
            return "an instruction reads at most " + std::to_string(port.limit) + " different " +
                   std::string(port.type == RegType::Const ? "c" : "v") + " register" +
                   (port.limit > 1 ? "s" : "") + " in " + VersionName(p);
    }
    return {};
}

// Instruction slots an instruction takes: macros count their expansion.
unsigned Slots(Opcode op) {
    switch (op) {
        case Opcode::M4x4:
        case Opcode::M3x4:
            // The matrix macros expand to one dot product per result component, so the cost
            // follows the second digit of the name: m3x4 takes 4, m3x2 takes 2.
            return 4;
        case Opcode::M4x3:
        case Opcode::M3x3:
        case Opcode::Nrm:
        case Opcode::Pow:
            return 3;
        case Opcode::M3x2:
        case Opcode::Crs:
            return 2;
        case Opcode::SinCos:
            return 8;
        default:
            return 1;
    }
}

// Slot limits per version: {arithmetic, texture}; vertex shaders count everything as arithmetic.
struct Limits {
    unsigned arithmetic, texture;
};
Limits LimitsOf(const Program& p) {
    uint8_t v = VersionCode(p);
    // The texture limit of 0 is not consulted, because CountSlots treats no vertex instruction as
    // a texture one.
    if (p.stage == Stage::Vertex) return {v >= 0x20 ? 256u : 128u, 0};
    if (v >= 0x20) return {64, 32};
    if (v == 0x14) return {8, 6};  // per phase
    return {8, 4};
}

std::string CountSlots(const Program& p, const Instruction& ins, ValidationState& st) {
    if (ins.op == Opcode::Def || ins.op == Opcode::Dcl || ins.op == Opcode::Nop) return {};
    if (ins.op == Opcode::Phase) {
        // Both totals start again at phase, so each half of a ps_1_4 shader gets the full limits.
        st.arithmeticSlots = st.textureSlots = 0;
        return {};
    }
    bool texture = p.stage == Stage::Pixel &&
                   (ins.op == Opcode::Tex || ins.op == Opcode::TexCoord || ins.op == Opcode::TexKill);
    Limits limits = LimitsOf(p);
    if (texture) {
        // Counts first and compares after, so in ps_1_1 the fourth texture instruction passes and
        // the fifth fails.
        if (++st.textureSlots > limits.texture)
            return "more than " + std::to_string(limits.texture) + " texture instructions in " +
                   VersionName(p);
    } else if (!ins.coissue) {
        // A macro must fit whole: in vs_1_1, 126 used slots plus an m4x4 make 130, over the 128
        // allowed.
        st.arithmeticSlots += Slots(ins.op);
        if (st.arithmeticSlots > limits.arithmetic)
            return "more than " + std::to_string(limits.arithmetic) + " arithmetic instruction slots in " +
                   VersionName(p);
    }
    return {};
}

}  // namespace

std::string CheckEnd(const Program& p, const ValidationState& state) {
    if (p.stage == Stage::Vertex && state.oPosMask != 0xF)
        return "the vertex shader does not write all of oPos";
    // One written component of oC0 is enough, unlike oPos, which needs all four.
    if (p.stage == Stage::Pixel && VersionCode(p) >= 0x20 && state.oC0Mask == 0)
        return "the pixel shader does not write oC0";
    return {};
}

bool VersionSupported(Stage stage, uint8_t major, uint8_t minor) {
    uint8_t v = VersionCode(major, minor);
    if (major > 15 || minor > 15) return false;  // the code would wrap onto a supported one
    // Vertex shaders come in 1.1 and 2.0, pixel shaders in 1.1, 1.3, 1.4 and 2.0; ps_1_2 is turned
    // down.
    return stage == Stage::Vertex ? v == 0x11 || v == 0x20 : v == 0x11 || v == 0x13 || v == 0x14 || v == 0x20;
}

// The checks update the state as they go, so a refused instruction can leave part of its effect
// behind, such as arithmeticSeen or a declared bit.
std::string CheckInstruction(const Program& p, const Instruction& ins, ValidationState& st) {
    uint8_t v = VersionCode(p);
    const OpInfo* info = FindOp(ins.op);
    if (!info || !OpAllowed(*info, p.stage, v)) {
        // An opcode without a table entry has no name to print, so its number goes into the
        // message.
        std::string name = info ? std::string(info->name) : "opcode " + std::to_string(unsigned(ins.op));
        return "instruction " + name + " is not available in " + VersionName(p);
    }
    Shape shape = OperandShape(*info, p.stage, v);
    // Later checks index the sources by opcode, so the operand count has to be settled before
    // them.
    if (ins.hasDst != (shape.dst == 1) || ins.srcCount != shape.src) return "wrong number of operands";
    if (ins.projected && !(p.stage == Stage::Pixel && v >= 0x20 && ins.op == Opcode::Tex))
        return "texldp is not available here";
    // A co-issued instruction is the second of a pair, so something must already stand before it.
    if (ins.coissue && !(p.stage == Stage::Pixel && v < 0x20 && st.anyInstruction))
        return "co-issue is not available here";
    if (ins.op == Opcode::Phase) {
        if (ins.coissue) return "phase cannot be co-issued";  // its token has no room for the flag
        if (st.phaseSeen) return "second phase";
        st.phaseSeen = true;
        // Lets texture instructions open the second phase although the first one ended in
        // arithmetic.
        st.arithmeticSeen = false;
        return CountSlots(p, ins, st);
    }
    if (std::string e = CheckPixel1xOrder(p, ins, st); !e.empty()) return e;
    if (ins.hasDst)
        if (std::string e = CheckDst(p, ins, st); !e.empty()) return e;
    for (unsigned i = 0; i < ins.srcCount; ++i) {
        const SrcOperand& s = ins.src[i];
        bool samplerSlot = p.stage == Stage::Pixel && v >= 0x20 && ins.op == Opcode::Tex && i == 1;
        // Fails both ways: a sampler anywhere but the second source of a ps_2_0 texld, and
        // anything but a sampler in that place.
        if (samplerSlot != (s.type == RegType::Sampler))
            return "texld takes a sampler as its second source only";
        // Comes before the dcl test below, which shifts by s.index.
        if (std::string e = CheckRegister(p, s.type, s.index, false); !e.empty()) return e;
        if (s.relative) {
            if (p.stage != Stage::Vertex || s.type != RegType::Const)
                return "relative addressing is only for vs constants";
            if (v < 0x20 && s.relComponent != 0) return "relative addressing takes a0.x in vs_1_1";
        }
        if (std::string e = CheckSrcMod(p, ins, s); !e.empty()) return e;
        if (std::string e = CheckSwizzle(p, ins, s); !e.empty()) return e;
        // Pixel shaders of 1.x are exempt: their input and texture registers are used without a
        // dcl.
        bool needsDcl =
            (p.stage == Stage::Vertex && s.type == RegType::Input) ||
            (p.stage == Stage::Pixel && v >= 0x20 &&
             (s.type == RegType::Input || s.type == RegType::AddrOrTexture || s.type == RegType::Sampler));
        if (needsDcl && !(st.declared[unsigned(s.type)] & (1u << s.index)))
            return "register " + RegisterName(p.stage, s.type, s.index) + " is used without dcl";
        if (p.stage == Stage::Pixel && v == 0x14 && IsTexOp(ins.op)) {
            // texld may take its coordinates from an r register only after phase, when the first
            // phase can have computed them; texcrd takes t registers in both phases.
            bool ok = s.type == RegType::AddrOrTexture ||
                      (ins.op == Opcode::Tex && st.phaseSeen && s.type == RegType::Temp);
            if (!ok) return "texture coordinate source must be a t register";
        } else if (p.stage == Stage::Pixel && v == 0x14 && s.type == RegType::AddrOrTexture) {
            return "t registers are read only by texld and texcrd in ps_1_4";
        }
        if (p.stage == Stage::Pixel && v >= 0x20 && ins.op == Opcode::Tex && i == 0 &&
            s.type != RegType::AddrOrTexture && s.type != RegType::Temp)
            return "texld coordinates must be a t or r register";
    }
    if (std::string e = CheckReadPorts(p, ins); !e.empty()) return e;
    if (std::string e = CountSlots(p, ins, st); !e.empty()) return e;
    // def and dcl leave the flag alone, so a dcl may still follow a def.
    if (ins.op != Opcode::Def && ins.op != Opcode::Dcl) st.anyInstruction = true;
    // An instruction without a destination stores 0, so its predecessor's mask is not mistaken for
    // its own.
    st.lastMask = ins.hasDst ? ins.dst.writeMask : 0;
    return {};
}

}  // namespace shader
