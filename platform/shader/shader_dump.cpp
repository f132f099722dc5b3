// The IR as assembly text: one line per instruction, so a dump reassembles to the same tokens.
#include <cstdio>

#include "shader_tables.h"

namespace shader {
namespace {

constexpr char kComponents[] = "xyzw";

// A full mask prints nothing, and other masks list their set bits from the lowest up: 0b1011 gives
// ".xyw".
std::string MaskText(uint8_t mask) {
    if (mask == 0xF) return {};
    std::string s = ".";
    for (int i = 0; i < 4; ++i)
        if (mask & (1 << i)) s += kComponents[i];
    return s;
}

// The identity order prints nothing and four equal entries shrink to one letter, so {2,2,2,2}
// gives ".z" while {2,1,0,3} gives ".zyxw". Entries must be 0 to 3, as they index kComponents
// directly.
std::string SwizzleText(const std::array<uint8_t, 4>& sw) {
    if (sw == std::array<uint8_t, 4>{0, 1, 2, 3}) return {};
    if (sw[0] == sw[1] && sw[1] == sw[2] && sw[2] == sw[3]) return std::string(".") + kComponents[sw[0]];
    std::string s = ".";
    for (uint8_t c : sw) s += kComponents[c];
    return s;
}

std::string DstText(const Program& p, const DstOperand& d) {
    return RegisterName(p.stage, d.type, d.index) + MaskText(d.writeMask);
}

std::string SrcText(const Program& p, const SrcOperand& s) {
    std::string reg;
    // A relative operand is always printed as a constant, with its index as the offset: index 5
    // through component 0 gives "c[a0.x + 5]".
    if (s.relative)
        reg = "c[a0." + std::string(1, kComponents[s.relComponent]) + " + " + std::to_string(s.index) + "]";
    else
        reg = RegisterName(p.stage, s.type, s.index);
    std::string text;
    // Negation goes in front of the register while the rest of the modifier follows it, so BiasNeg
    // on r0 prints "-r0_bias". The suffix table is indexed by the enum value, so its order must
    // match SrcMod.
    bool neg = s.mod == SrcMod::Neg || s.mod == SrcMod::BiasNeg || s.mod == SrcMod::SignNeg ||
               s.mod == SrcMod::X2Neg || s.mod == SrcMod::AbsNeg;
    if (neg) text += "-";
    if (s.mod == SrcMod::Comp) text += "1-";
    text += reg + std::string(kSrcModSuffix[unsigned(s.mod)]) + SwizzleText(s.swizzle);
    return text;
}

std::string ModifierText(const DstOperand& d) {
    std::string s;
    // The index is the low four bits of the signed shift, so -1 becomes 15 and selects "_d2", and
    // -3 becomes 13 for "_d8".
    static constexpr const char* kShift[] = {"", "_x2", "_x4", "_x8", "", "",    "",    "",
                                             "", "",    "",    "",    "", "_d8", "_d4", "_d2"};
    s += kShift[unsigned(d.shift) & 0xF];
    if (d.saturate) s += "_sat";
    if (d.partialPrecision) s += "_pp";
    return s;
}

std::string FloatText(float f) {
    char buf[32];
    // Nine significant digits are enough to read any finite float back to the same value; 0.1f
    // prints as 0.100000001.
    std::snprintf(buf, sizeof buf, "%.9g", double(f));
    return buf;
}

}  // namespace

std::string Dump(const Program& p) {
    std::string out = std::string(p.stage == Stage::Vertex ? "vs_" : "ps_") + std::to_string(p.major) + "_" +
                      std::to_string(p.minor) + "\n";
    uint8_t v = VersionCode(p);
    for (const Instruction& ins : p.code) {
        const OpInfo* info = FindOp(ins.op);
        std::string line = ins.coissue ? "+" : "";
        if (ins.op == Opcode::Def) {
            // For def and dcl, aux is the index into the program's own list, where the data that
            // doesn't fit an operand is kept.
            const Definition& d = p.definitions[ins.aux];
            line += "def " + DstText(p, ins.dst);
            for (float f : d.value) line += ", " + FloatText(f);
        } else if (ins.op == Opcode::Dcl) {
            const Declaration& d = p.declarations[ins.aux];
            line += "dcl";
            // Samplers name their texture type and vertex registers their usage, with index 0 left
            // out: "dcl_texcoord", then "dcl_texcoord1". Other pixel registers get a bare "dcl".
            if (d.type == RegType::Sampler)
                line += d.samplerType == SamplerType::Cube     ? "_cube"
                        : d.samplerType == SamplerType::Volume ? "_volume"
                                                               : "_2d";
            else if (p.stage == Stage::Vertex)
                line += "_" + std::string(kUsageNames[d.usage]) +
                        (d.usageIndex ? std::to_string(d.usageIndex) : "");
            line += " " + DstText(p, ins.dst);
        } else {
            line += std::string(Mnemonic(*info, p.stage, v, ins.projected));
            // Modifiers join the mnemonic, as in "mul_x2_sat r0, r1, c0". Table entries without a
            // destination also have no sources, so the leading comma of a source always follows a
            // register.
            if (ins.hasDst) line += ModifierText(ins.dst) + " " + DstText(p, ins.dst);
            for (unsigned i = 0; i < ins.srcCount; ++i) line += ", " + SrcText(p, ins.src[i]);
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace shader
