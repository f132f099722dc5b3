// Facts of the token format and of each shader version, shared by the assembler, parser and writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shader.h"

namespace shader {

// A version as 0xMm (major, minor), e.g. 0x14 for ps_1_4.
constexpr uint8_t VersionCode(uint8_t major, uint8_t minor) { return uint8_t(major << 4 | minor); }
inline uint8_t VersionCode(const Program& p) { return VersionCode(p.major, p.minor); }

// Token-format constants (bit positions of the documented encoding).
namespace tok {
constexpr uint32_t kVsVersion = 0xFFFE0000u;
constexpr uint32_t kPsVersion = 0xFFFF0000u;
constexpr uint32_t kEnd = 0x0000FFFFu;
constexpr uint32_t kOpcodeMask = 0x0000FFFFu;
constexpr uint32_t kControlShift = 16;
constexpr uint32_t kLengthShift = 24;  // instruction length, versions 2.0 and up
constexpr uint32_t kCoissue = 0x40000000u;
constexpr uint32_t kParam = 0x80000000u;  // set on every parameter token
constexpr uint32_t kRelative = 0x00002000u;
constexpr uint32_t kTexldProject = 1u;  // control value of texldp
constexpr uint32_t kCommentSizeShift = 16;
constexpr uint32_t kCommentSizeMask = 0x7FFFu;
constexpr uint32_t kTextureTypeShift = 27;
constexpr uint32_t kUsageIndexShift = 16;
}  // namespace tok

// Every instruction this path implements. dst/src are the operand counts; a version range of
// {0, 0} means "not in this stage". Versions ascend: 0x11 < 0x13 < 0x14 < 0x20, so a range test is
// enough. tex and texcoord change shape across pixel versions (see OperandShape).
struct OpInfo {
    Opcode op;
    std::string_view name;
    uint8_t dst;
    uint8_t src;
    uint8_t vsMin, vsMax;
    uint8_t psMin, psMax;
};

inline constexpr OpInfo kOps[] = {
    {Opcode::Nop, "nop", 0, 0, 0x11, 0x20, 0x11, 0x20},
    {Opcode::Mov, "mov", 1, 1, 0x11, 0x20, 0x11, 0x20},
    {Opcode::Add, "add", 1, 2, 0x11, 0x20, 0x11, 0x20},
    {Opcode::Sub, "sub", 1, 2, 0x11, 0x20, 0x11, 0x20},
    {Opcode::Mad, "mad", 1, 3, 0x11, 0x20, 0x11, 0x20},
    {Opcode::Mul, "mul", 1, 2, 0x11, 0x20, 0x11, 0x20},
    {Opcode::Rcp, "rcp", 1, 1, 0x11, 0x20, 0x20, 0x20},
    {Opcode::Rsq, "rsq", 1, 1, 0x11, 0x20, 0x20, 0x20},
    {Opcode::Dp3, "dp3", 1, 2, 0x11, 0x20, 0x11, 0x20},
    {Opcode::Dp4, "dp4", 1, 2, 0x11, 0x20, 0x12, 0x20},
    {Opcode::Min, "min", 1, 2, 0x11, 0x20, 0x20, 0x20},
    {Opcode::Max, "max", 1, 2, 0x11, 0x20, 0x20, 0x20},
    {Opcode::Slt, "slt", 1, 2, 0x11, 0x20, 0, 0},
    {Opcode::Sge, "sge", 1, 2, 0x11, 0x20, 0, 0},
    {Opcode::Exp, "exp", 1, 1, 0x11, 0x20, 0x20, 0x20},
    {Opcode::Log, "log", 1, 1, 0x11, 0x20, 0x20, 0x20},
    {Opcode::ExpP, "expp", 1, 1, 0x11, 0x20, 0, 0},
    {Opcode::LogP, "logp", 1, 1, 0x11, 0x20, 0, 0},
    {Opcode::Lit, "lit", 1, 1, 0x11, 0x20, 0, 0},
    {Opcode::Dst, "dst", 1, 2, 0x11, 0x20, 0, 0},
    {Opcode::Lrp, "lrp", 1, 3, 0x20, 0x20, 0x11, 0x20},
    {Opcode::Frc, "frc", 1, 1, 0x11, 0x20, 0x20, 0x20},
    {Opcode::M4x4, "m4x4", 1, 2, 0x11, 0x20, 0x20, 0x20},
    {Opcode::M4x3, "m4x3", 1, 2, 0x11, 0x20, 0x20, 0x20},
    {Opcode::M3x4, "m3x4", 1, 2, 0x11, 0x20, 0x20, 0x20},
    {Opcode::M3x3, "m3x3", 1, 2, 0x11, 0x20, 0x20, 0x20},
    {Opcode::M3x2, "m3x2", 1, 2, 0x11, 0x20, 0x20, 0x20},
    {Opcode::Pow, "pow", 1, 2, 0x20, 0x20, 0x20, 0x20},
    {Opcode::Crs, "crs", 1, 2, 0x20, 0x20, 0x20, 0x20},
    {Opcode::Abs, "abs", 1, 1, 0x20, 0x20, 0x20, 0x20},
    {Opcode::Nrm, "nrm", 1, 1, 0x20, 0x20, 0x20, 0x20},
    {Opcode::SinCos, "sincos", 1, 3, 0x20, 0x20, 0x20, 0x20},
    {Opcode::Mova, "mova", 1, 1, 0x20, 0x20, 0, 0},
    {Opcode::Cmp, "cmp", 1, 3, 0, 0, 0x12, 0x20},
    {Opcode::Cnd, "cnd", 1, 3, 0, 0, 0x11, 0x14},
    {Opcode::TexCoord, "texcoord", 1, 0, 0, 0, 0x11, 0x14},  // texcrd in ps_1_4
    {Opcode::TexKill, "texkill", 1, 0, 0, 0, 0x11, 0x20},
    {Opcode::Tex, "tex", 1, 0, 0, 0, 0x11, 0x20},  // texld in ps_1_4 and ps_2_0
    {Opcode::Def, "def", 1, 0, 0x11, 0x20, 0x11, 0x20},
    {Opcode::Dcl, "dcl", 1, 0, 0x11, 0x20, 0x20, 0x20},
    {Opcode::Phase, "phase", 0, 0, 0, 0, 0x14, 0x14},
};

inline const OpInfo* FindOp(Opcode op) {
    for (const OpInfo& info : kOps)
        if (info.op == op) return &info;
    return nullptr;
}

inline bool OpAllowed(const OpInfo& info, Stage stage, uint8_t version) {
    uint8_t lo = stage == Stage::Vertex ? info.vsMin : info.psMin;
    uint8_t hi = stage == Stage::Vertex ? info.vsMax : info.psMax;
    return lo != 0 && version >= lo && version <= hi;
}

struct Shape {
    uint8_t dst;
    uint8_t src;
};
// Operand counts of op in this version (tex/texcoord grow sources from ps_1_4 on).
inline Shape OperandShape(const OpInfo& info, Stage stage, uint8_t version) {
    if (stage == Stage::Pixel && info.op == Opcode::Tex)
        return {1, uint8_t(version >= 0x20 ? 2 : version == 0x14 ? 1 : 0)};
    if (stage == Stage::Pixel && info.op == Opcode::TexCoord) return {1, uint8_t(version == 0x14 ? 1 : 0)};
    return {info.dst, info.src};
}

// The mnemonic of op as written in this version.
inline std::string_view Mnemonic(const OpInfo& info, Stage stage, uint8_t version, bool projected) {
    if (stage == Stage::Pixel && info.op == Opcode::Tex && version >= 0x14)
        return projected ? "texldp" : "texld";
    if (stage == Stage::Pixel && info.op == Opcode::TexCoord && version == 0x14) return "texcrd";
    return info.name;
}

// Register files of each version: how many, and whether instructions may read or write them.
// One row per (stage, version range, type); a type absent for a version is not in that version.
struct RegFile {
    Stage stage;
    uint8_t vMin, vMax;
    RegType type;
    uint16_t count;
    bool read;
    bool write;
    std::string_view prefix;  // assembly name, the index follows
};

inline constexpr RegFile kRegFiles[] = {
    {Stage::Vertex, 0x11, 0x20, RegType::Temp, 12, true, true, "r"},
    {Stage::Vertex, 0x11, 0x20, RegType::Input, 16, true, false, "v"},
    {Stage::Vertex, 0x11, 0x20, RegType::Const, 256, true, false, "c"},
    {Stage::Vertex, 0x11, 0x20, RegType::AddrOrTexture, 1, false, true, "a"},  // read through c[a0.x]
    {Stage::Vertex, 0x11, 0x20, RegType::RastOut, 3, false, true, "o"},        // oPos, oFog, oPts
    {Stage::Vertex, 0x11, 0x20, RegType::AttrOut, 2, false, true, "oD"},
    {Stage::Vertex, 0x11, 0x20, RegType::TexCrdOut, 8, false, true, "oT"},
    {Stage::Pixel, 0x11, 0x13, RegType::Temp, 2, true, true, "r"},
    {Stage::Pixel, 0x11, 0x13, RegType::Input, 2, true, false, "v"},
    {Stage::Pixel, 0x11, 0x13, RegType::Const, 8, true, false, "c"},
    {Stage::Pixel, 0x11, 0x13, RegType::AddrOrTexture, 4, true, true, "t"},
    {Stage::Pixel, 0x14, 0x14, RegType::Temp, 6, true, true, "r"},
    {Stage::Pixel, 0x14, 0x14, RegType::Input, 2, true, false, "v"},
    {Stage::Pixel, 0x14, 0x14, RegType::Const, 8, true, false, "c"},
    {Stage::Pixel, 0x14, 0x14, RegType::AddrOrTexture, 6, true, false, "t"},
    {Stage::Pixel, 0x20, 0x20, RegType::Temp, 12, true, true, "r"},
    {Stage::Pixel, 0x20, 0x20, RegType::Input, 2, true, false, "v"},
    {Stage::Pixel, 0x20, 0x20, RegType::Const, 32, true, false, "c"},
    {Stage::Pixel, 0x20, 0x20, RegType::AddrOrTexture, 8, true, false, "t"},
    {Stage::Pixel, 0x20, 0x20, RegType::Sampler, 16, true, false, "s"},
    {Stage::Pixel, 0x20, 0x20, RegType::ColorOut, 4, false, true, "oC"},
    {Stage::Pixel, 0x20, 0x20, RegType::DepthOut, 1, false, true, "oDepth"},
};

inline const RegFile* FindRegFile(Stage stage, uint8_t version, RegType type) {
    for (const RegFile& f : kRegFiles)
        if (f.stage == stage && f.type == type && version >= f.vMin && version <= f.vMax) return &f;
    return nullptr;
}

// Vertex declaration usages by token value (D3DDECLUSAGE).
inline constexpr std::string_view kUsageNames[] = {
    "position", "blendweight", "blendindices", "normal", "psize", "texcoord", "tangent",
    "binormal", "tessfactor",  "positiont",    "color",  "fog",   "depth",    "sample",
};

// Sampler texture types by token value (D3DSAMPLER_TEXTURE_TYPE >> 27).
constexpr uint32_t kTextureType2D = 2, kTextureTypeCube = 3, kTextureTypeVolume = 4;

// Names of source modifiers as suffixes; Neg, Comp and the negated forms are written as prefixes.
inline constexpr std::string_view kSrcModSuffix[] = {
    "", "", "_bias", "_bias", "_bx2", "_bx2", "", "_x2", "_x2", "_dz", "_dw", "_abs", "_abs", "",
};

inline std::string RegisterName(Stage stage, RegType type, unsigned index) {
    if (type == RegType::RastOut)
        return index == 0 ? "oPos" : index == 1 ? "oFog" : index == 2 ? "oPts" : "o?";
    if (type == RegType::DepthOut) return "oDepth";
    std::string_view prefix = "?";
    if (type == RegType::AddrOrTexture)
        prefix = stage == Stage::Vertex ? "a" : "t";
    else if (type == RegType::ConstInt)
        prefix = "i";
    else if (type == RegType::ConstBool)
        prefix = "b";
    else
        for (const RegFile& f : kRegFiles)
            if (f.type == type && f.stage == stage) prefix = f.prefix;
    return std::string(prefix) + std::to_string(index);
}

}  // namespace shader
