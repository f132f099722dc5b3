// Bytecode to the IR (Parse) and back (Encode), in the documented token layout.
#include "shader_tokens.h"

#include <bit>
#include <cstring>

#include "shader_tables.h"
#include "shader_validate.h"

namespace shader {
namespace {

// The five-bit register type is split: its low three bits go to bits 28 to 30 and its upper two to
// bits 11 and 12. Type 10 with index 0 thus becomes 0xA0000800, including the parameter bit. The
// index keeps 11 bits, so 2047 is the highest.
uint32_t RegBits(RegType type, unsigned index) {
    uint32_t t = uint32_t(type);
    return tok::kParam | (index & 0x7FF) | ((t & 7u) << 28) | ((t & 0x18u) << 8);
}
// Inverse of RegBits, joining the two halves again: 0xA0000800 yields 2 | 8 = 10. Both must change
// together.
RegType RegTypeOf(uint32_t token) { return RegType(((token >> 28) & 7u) | ((token >> 8) & 0x18u)); }

// The write mask lands in bits 16 to 19, the result modifiers from bit 20 and the shift in bits 24
// to 27. Masking the shift to four bits stops the sign of a negative value from spilling into the
// type bits; -1 is stored as 0xF.
uint32_t EncodeDst(const DstOperand& d) {
    uint32_t mods = (d.saturate ? 1u : 0u) | (d.partialPrecision ? 2u : 0u);
    return RegBits(d.type, d.index) | uint32_t(d.writeMask) << 16 | mods << 20 |
           (uint32_t(d.shift) & 0xFu) << 24;
}

// Two bits per component, the first one lowest, so the identity order {0,1,2,3} packs to 0xE4.
uint32_t SwizzleBits(const std::array<uint8_t, 4>& s) {
    return uint32_t(s[0]) | uint32_t(s[1]) << 2 | uint32_t(s[2]) << 4 | uint32_t(s[3]) << 6;
}

void EncodeSrc(const Program& p, const SrcOperand& s, std::vector<uint32_t>& out) {
    out.push_back(RegBits(s.type, s.index) | (s.relative ? tok::kRelative : 0u) |
                  SwizzleBits(s.swizzle) << 16 | uint32_t(s.mod) << 24);
    // From 2.0 on the address register follows as its own token; vs_1_1 implies a0.x.
    if (s.relative && p.major >= 2) {
        // The component is replicated over the whole swizzle, so y packs to 0x55. DecodeSrc reads
        // back just the lowest field.
        uint8_t c = s.relComponent;
        out.push_back(RegBits(RegType::AddrOrTexture, 0) | SwizzleBits({c, c, c, c}) << 16);
    }
}

// operandTokens leaves out the instruction token itself: a mad with a destination and three plain
// sources counts 4, and a relative source adds one more from 2.0 on. Versions below 2.0 carry no
// length.
uint32_t InstructionToken(const Program& p, const Instruction& ins, size_t operandTokens) {
    uint32_t t = uint32_t(ins.op);
    if (ins.projected) t |= tok::kTexldProject << tok::kControlShift;
    if (p.major >= 2) t |= uint32_t(operandTokens) << tok::kLengthShift;
    if (ins.coissue) t |= tok::kCoissue;
    return t;
}

}  // namespace

// Writes the version token, then each instruction followed by its operands, then the end token.
// For vs_1_1 the first token is 0xFFFE0101.
std::vector<uint32_t> Encode(const Program& p) {
    std::vector<uint32_t> out;
    out.push_back((p.stage == Stage::Vertex ? tok::kVsVersion : tok::kPsVersion) | uint32_t(p.major) << 8 |
                  p.minor);
    // Operands are gathered apart from the output because the instruction token comes first yet
    // needs their count. The buffer is cleared and reused for each instruction.
    std::vector<uint32_t> operands;
    for (const Instruction& ins : p.code) {
        operands.clear();
        if (ins.op == Opcode::Def) {
            const Definition& d = p.definitions[ins.aux];
            operands.push_back(EncodeDst(ins.dst));
            // The constants are stored as raw float bits, with no parameter flag, so values such
            // as negative zero survive unchanged.
            for (float f : d.value) operands.push_back(std::bit_cast<uint32_t>(f));
        } else if (ins.op == Opcode::Dcl) {
            const Declaration& d = p.declarations[ins.aux];
            uint32_t info = tok::kParam;
            if (d.type == RegType::Sampler)
                info |= (d.samplerType == SamplerType::Cube     ? kTextureTypeCube
                         : d.samplerType == SamplerType::Volume ? kTextureTypeVolume
                                                                : kTextureType2D)
                        << tok::kTextureTypeShift;
            else
                info |= uint32_t(d.usage) | uint32_t(d.usageIndex) << tok::kUsageIndexShift;
            operands.push_back(info);
            operands.push_back(EncodeDst(ins.dst));
        } else if (ins.op != Opcode::Phase) {
            if (ins.hasDst) operands.push_back(EncodeDst(ins.dst));
            for (unsigned i = 0; i < ins.srcCount; ++i) EncodeSrc(p, ins.src[i], operands);
        }
        // Phase is written as its bare opcode, with no control, length or coissue bits.
        out.push_back(ins.op == Opcode::Phase ? uint32_t(Opcode::Phase)
                                              : InstructionToken(p, ins, operands.size()));
        out.insert(out.end(), operands.begin(), operands.end());
    }
    out.push_back(tok::kEnd);
    return out;
}

namespace {

// Cursor over the token stream. Take advances only on success, so pos never exceeds the token
// count, which the comment skipping in Parse relies on.
struct Reader {
    std::span<const uint32_t> tokens;
    size_t pos = 0;
    bool Take(uint32_t& t) {
        if (pos >= tokens.size()) return false;
        t = tokens[pos++];
        return true;
    }
};

bool DecodeDst(uint32_t t, DstOperand& d, std::string& error) {
    // The comma expression stores the message and then yields false, so one statement both reports
    // and fails.
    if (!(t & tok::kParam)) return error = "missing parameter token", false;
    if (t & tok::kRelative) return error = "relative destination addressing is not implemented", false;
    d.type = RegTypeOf(t);
    d.index = uint16_t(t & 0x7FF);
    d.writeMask = uint8_t((t >> 16) & 0xF);
    uint32_t mods = (t >> 20) & 0xF;
    if (mods & ~3u) return error = "unknown result modifier", false;
    d.saturate = mods & 1u;
    d.partialPrecision = mods & 2u;
    // Flipping bit 3 and subtracting 8 extends the sign: 0xF becomes 7 - 8 = -1, and 1 becomes 9 -
    // 8 = 1.
    d.shift = int8_t(((t >> 24) & 0xF) ^ 8) - 8;  // four-bit signed
    return true;
}

// Consumes one token, or two for a relative operand from 2.0 on, so the caller can't assume a
// fixed number of tokens per source.
bool DecodeSrc(const Program& p, Reader& r, SrcOperand& s, std::string& error) {
    uint32_t t;
    if (!r.Take(t) || !(t & tok::kParam)) return error = "missing source parameter", false;
    s.type = RegTypeOf(t);
    s.index = uint16_t(t & 0x7FF);
    for (int i = 0; i < 4; ++i) s.swizzle[i] = uint8_t((t >> (16 + 2 * i)) & 3);
    uint32_t mod = (t >> 24) & 0xF;
    // The range is checked before the cast because the value later indexes the suffix table in the
    // dump.
    if (mod > uint32_t(SrcMod::Not)) return error = "unknown source modifier", false;
    s.mod = SrcMod(mod);
    s.relative = t & tok::kRelative;
    s.relComponent = 0;
    if (s.relative && p.major >= 2) {
        uint32_t a;
        // Take has to come first, since the other tests read the token it fills in. Only register
        // 0 of the address file is accepted.
        if (!r.Take(a) || !(a & tok::kParam) || RegTypeOf(a) != RegType::AddrOrTexture || (a & 0x7FF) != 0)
            return error = "bad relative address token", false;
        s.relComponent = uint8_t((a >> 16) & 3);
    }
    return true;
}

}  // namespace

// Decodes one instruction at a time, checks it and appends it to the program. The output is reset
// at the start and filled along the way, so after a failure it may hold a partial program and only
// the return value tells whether it is usable.
bool Parse(std::span<const uint32_t> tokens, Program& out, std::string& error) {
    out = Program{};
    Reader r{tokens};
    uint32_t version;
    if (!r.Take(version)) return error = "empty token stream", false;
    uint32_t kind = version & 0xFFFF0000u;
    if (kind != tok::kVsVersion && kind != tok::kPsVersion) return error = "bad version token", false;
    out.stage = kind == tok::kVsVersion ? Stage::Vertex : Stage::Pixel;
    out.major = uint8_t((version >> 8) & 0xFF);
    out.minor = uint8_t(version & 0xFF);
    if (!VersionSupported(out.stage, out.major, out.minor))
        return error = "unsupported shader version", false;
    ValidationState state;
    for (;;) {
        uint32_t t;
        // Remembers where the instruction starts, both for the length check and for the position
        // given in validation errors.
        size_t at = r.pos;
        if (!r.Take(t)) return error = "missing end token", false;
        if (t == tok::kEnd) break;
        uint32_t opcode = t & tok::kOpcodeMask;
        if (opcode == uint32_t(Opcode::Comment)) {
            size_t size = (t >> tok::kCommentSizeShift) & tok::kCommentSizeMask;
            // Comparing with the tokens left, rather than adding size to the position, can't wrap,
            // because pos is at most tokens.size(). A comment may end exactly at the end of the
            // span, and the next Take then reports the missing end token.
            if (size > tokens.size() - r.pos) return error = "comment runs past the end", false;
            r.pos += size;
            continue;
        }
        // Bit 31 marks parameters, so a set bit here means the stream is out of step with the
        // operand counts.
        if (t & 0x80000000u) return error = "parameter token where an instruction was expected", false;
        Instruction ins;
        ins.op = Opcode(opcode);
        ins.coissue = t & tok::kCoissue;
        uint32_t control = (t >> tok::kControlShift) & 0xFF;
        const OpInfo* info = opcode == uint32_t(Opcode::Phase) ? FindOp(Opcode::Phase) : FindOp(ins.op);
        if (!info) return error = "instruction " + std::to_string(opcode) + " is not implemented", false;
        // The one control accepted is the projection flag on tex; everything else must be zero.
        if (control != 0 && !(ins.op == Opcode::Tex && control == tok::kTexldProject))
            return error = "unknown instruction controls", false;
        ins.projected = control == tok::kTexldProject;
        // The source count of tex depends on the version: none in ps_1_1, one in ps_1_4 and two in
        // ps_2_0.
        Shape shape = OperandShape(*info, out.stage, VersionCode(out));
        if (ins.op == Opcode::Def) {
            uint32_t d;
            if (!r.Take(d) || !DecodeDst(d, ins.dst, error))
                return error = error.empty() ? "truncated def" : error, false;
            Definition def{ins.dst.index, {}};
            for (float& f : def.value) {
                uint32_t bits;
                if (!r.Take(bits)) return error = "truncated def", false;
                f = std::bit_cast<float>(bits);
            }
            ins.hasDst = true;
            // Taken before the push, so the old size is the index of the entry about to be added.
            ins.aux = uint16_t(out.definitions.size());
            out.definitions.push_back(def);
        } else if (ins.op == Opcode::Dcl) {
            uint32_t info2, d;
            if (!r.Take(info2) || !r.Take(d) || !DecodeDst(d, ins.dst, error))
                return error = error.empty() ? "truncated dcl" : error, false;
            Declaration dcl;
            dcl.type = ins.dst.type;
            dcl.index = ins.dst.index;
            dcl.writeMask = ins.dst.writeMask;
            if (dcl.type == RegType::Sampler) {
                // The type field is read as four bits from bit 27, so it includes the parameter
                // flag's neighbours but not the flag: token 0x90000000 gives 2, a 2D texture.
                uint32_t tt = (info2 >> tok::kTextureTypeShift) & 0xF;
                if (tt == kTextureType2D)
                    dcl.samplerType = SamplerType::Tex2D;
                else if (tt == kTextureTypeCube)
                    dcl.samplerType = SamplerType::Cube;
                else if (tt == kTextureTypeVolume)
                    dcl.samplerType = SamplerType::Volume;
                else
                    return error = "unknown sampler type " + std::to_string(tt), false;
            } else {
                dcl.usage = uint8_t(info2 & 0x1F);
                dcl.usageIndex = uint8_t((info2 >> tok::kUsageIndexShift) & 0xF);
                // Keeps usage a valid index into kUsageNames, which the dump reads without a check
                // of its own.
                if (dcl.usage >= std::size(kUsageNames)) return error = "unknown dcl usage", false;
                if (out.stage == Stage::Pixel && (dcl.usage != 0 || dcl.usageIndex != 0))
                    return error = "pixel shader dcl takes no usage", false;
            }
            ins.hasDst = true;
            ins.aux = uint16_t(out.declarations.size());
            out.declarations.push_back(dcl);
        } else if (ins.op != Opcode::Phase) {
            ins.hasDst = shape.dst == 1;
            if (ins.hasDst) {
                uint32_t d;
                if (!r.Take(d)) return error = "truncated instruction", false;
                if (!DecodeDst(d, ins.dst, error)) return false;
            }
            ins.srcCount = shape.src;
            for (unsigned i = 0; i < shape.src; ++i)
                if (!DecodeSrc(out, r, ins.src[i], error)) return false;
        }
        // The stored length must equal the tokens consumed after the instruction token. A mad
        // starting at 10 with four operand tokens leaves pos at 15, and 15 - 10 - 1 = 4.
        if (out.major >= 2 && ins.op != Opcode::Phase) {
            size_t length = (t >> tok::kLengthShift) & 0xF;
            if (length != r.pos - at - 1)
                return error = "instruction length does not match its operands", false;
        }
        // Runs before the instruction joins out.code, although a def or dcl is already in its list
        // by now. The state carries over from one instruction to the next, so the checks must run
        // in stream order.
        if (std::string e = CheckInstruction(out, ins, state); !e.empty())
            return error = "token " + std::to_string(at) + ": " + e, false;
        out.code.push_back(ins);
    }
    // Checks that need the whole program wait until the end token has been seen.
    if (std::string e = CheckEnd(out, state); !e.empty()) return error = e, false;
    return true;
}

// The caller must supply a stream that has its end token, because the span built here has a
// nominal size and can't bound the reads.
bool Parse(const uint32_t* tokens, Program& out, std::string& error) {
    if (!tokens) return error = "no tokens", false;
    // The stream's length is unknown; Parse stops at the end token and reads nothing after it.
    return Parse(std::span<const uint32_t>(tokens, std::dynamic_extent / sizeof(uint32_t)), out, error);
}

uint16_t SamplerMask(const Program& ps) {
    uint16_t mask = 0;
    if (ps.stage != Stage::Pixel) return 0;
    // From 2.0 on the sampler is the second source, so "texld r0, t0, s3" sets bit 3. Earlier
    // versions take the stage from the destination register, so "tex t1" sets bit 1. Repeated use
    // of a sampler leaves its bit set once.
    for (const Instruction& ins : ps.code)
        if (ins.op == Opcode::Tex) mask |= uint16_t(1u << (ps.major >= 2 ? ins.src[1].index : ins.dst.index));
    return mask;
}

// Inputs come out in declaration order, and a program without input declarations gives an empty
// list.
std::vector<VertexInput> VertexInputs(const Program& vs) {
    std::vector<VertexInput> inputs;
    for (const Declaration& d : vs.declarations)
        if (d.type == RegType::Input) inputs.push_back({int(d.index), d.usage, d.usageIndex});
    return inputs;
}

size_t ShaderKeyHash::operator()(const ShaderKey& key) const {
    size_t h = key.fogEnable ? 1u : 0u;
    h = h * 31 + key.alphaFunc;
    // Multiplying between samplers makes their order count: values 1 then 0 add 3 to the result,
    // while 0 then 1 add 1.
    for (SamplerType t : key.samplers) h = h * 3 + size_t(t);
    return h;
}

}  // namespace shader
