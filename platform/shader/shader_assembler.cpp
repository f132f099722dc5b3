// Shader assembly text to the IR, checked by the version rules, then encoded as bytecode.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "shader_tables.h"
#include "shader_tokens.h"
#include "shader_validate.h"

namespace shader {
namespace {

// Matching is case-insensitive because names go through here first. The cast matters: tolower is
// undefined for a negative char, which a byte above 127 would be where char is signed.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Returns a view into the caller's storage, so the text behind it must outlive the result. Text of
// whitespace alone gives an empty view.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Comments become spaces so that line numbers stay put.
std::string StripComments(std::string_view text) {
    // Works on a copy of the same length in which newlines are never overwritten, so counting '\n'
    // later still gives the source's line numbers, even after a block comment that spans lines.
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == ';' || (out[i] == '/' && i + 1 < out.size() && out[i + 1] == '/')) {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
        } else if (out[i] == '/' && i + 1 < out.size() && out[i + 1] == '*') {
            while (i < out.size() && !(out[i] == '*' && i + 1 < out.size() && out[i + 1] == '/')) {
                if (out[i] != '\n') out[i] = ' ';
                ++i;
            }
            if (i < out.size()) out[i] = ' ';
            if (i + 1 < out.size()) out[i + 1] = ' ';
        } else if (out[i] == '\0') {
            // isspace does not count NUL as whitespace, and strtof in ParseDef would take it for
            // the end of the number, hiding whatever came after it in the operand.
            out[i] = ' ';
        }
    }
    return out;
}

// Accepts decimal digits only, with no sign or spaces; leading zeros are allowed, so "0010" is 10.
std::optional<unsigned> ParseIndex(std::string_view s) {
    // Four digits cap the result at 9999, so the sum below cannot overflow and a plain register
    // index fits the operand's 16-bit field.
    if (s.empty() || s.size() > 4) return std::nullopt;
    unsigned v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        v = v * 10 + unsigned(c - '0');
    }
    return v;
}

// Holds the state of one assembly run. Run drives it line by line: ParseVersion sets the stage and
// version that later parsing depends on, then Statement turns each line into one Instruction
// appended to p.code. The parse methods return false once Fail has stored a message, and the first
// failure ends the run.
struct Assembler {
    Program p;
    // Carried from one CheckInstruction call to the next and finally into CheckEnd, so one
    // Assembler serves one shader.
    ValidationState state;
    std::string error;
    int line = 0;
    // Last line that held any text; errors found only at the end of the shader are reported there.
    int lastLine = 1;

    // Returns false so that callers can write `return Fail(...)`. Only the first message is kept,
    // so an outer caller failing again cannot replace the more specific one.
    bool Fail(const std::string& message) {
        if (error.empty()) error = "(" + std::to_string(line) + "): error: " + message + "\n";
        return false;
    }

    // A register name (no modifiers, no swizzle) for this stage.
    bool ParseRegister(std::string_view text, RegType& type, unsigned& index) {
        // Writes type and index only on success. The number is not checked against the size of the
        // register file here; "c9999" parses as a name.
        std::string s = Lower(text);
        bool vs = p.stage == Stage::Vertex;
        struct Named {
            std::string_view name;
            RegType type;
            unsigned index;
            bool vs;
        };
        static constexpr Named kNamed[] = {
            {"opos", RegType::RastOut, 0, true},
            {"ofog", RegType::RastOut, 1, true},
            {"opts", RegType::RastOut, 2, true},
            {"odepth", RegType::DepthOut, 0, false},
        };
        // Names without a number, matched whole and only in their own stage: "oDepth" is known in
        // a pixel shader, "oPos" in a vertex shader.
        for (const Named& n : kNamed)
            if (s == n.name && n.vs == vs) return type = n.type, index = n.index, true;
        struct Prefix {
            std::string_view prefix;
            RegType type;
            int stage;  // 0 vs, 1 ps, 2 both
        };
        static constexpr Prefix kPrefixes[] = {
            {"od", RegType::AttrOut, 0},      {"ot", RegType::TexCrdOut, 0},    {"oc", RegType::ColorOut, 1},
            {"r", RegType::Temp, 2},          {"v", RegType::Input, 2},         {"c", RegType::Const, 2},
            {"a", RegType::AddrOrTexture, 0}, {"t", RegType::AddrOrTexture, 1}, {"s", RegType::Sampler, 1},
            {"i", RegType::ConstInt, 2},      {"b", RegType::ConstBool, 2},
        };
        // A prefix counts only if digits alone follow it, and a mismatch moves on to the next
        // entry instead of failing. Type 3 is spelled "a" in a vertex shader and "t" in a pixel
        // shader, so "t0" is unknown in a vertex shader.
        for (const Prefix& pr : kPrefixes) {
            if (s.size() <= pr.prefix.size() || s.compare(0, pr.prefix.size(), pr.prefix) != 0) continue;
            if (pr.stage != 2 && (pr.stage == 0) != vs) continue;
            auto n = ParseIndex(std::string_view(s).substr(pr.prefix.size()));
            if (!n) continue;
            type = pr.type;
            index = *n;
            return true;
        }
        return Fail("unknown register '" + std::string(text) + "'");
    }

    // Turns one to four component letters into indices 0..3, so "zw" gives {2, 3} and a count of
    // 2. Entries past the count keep their old values, and count is set only on success. It stores
    // no message; the callers word the error for a mask or a swizzle.
    bool ParseComponents(std::string_view s, std::array<uint8_t, 4>& out, size_t& count) {
        static constexpr std::string_view kXyzw = "xyzw", kRgba = "rgba";
        if (s.empty() || s.size() > 4) return false;
        std::string l = Lower(s);
        // The first letter picks the alphabet for the whole string, so "xg" is rejected, while
        // "rg" and "xy" both mean {0, 1}.
        std::string_view set = kXyzw.find(l[0]) != std::string_view::npos ? kXyzw : kRgba;
        for (size_t i = 0; i < l.size(); ++i) {
            size_t c = set.find(l[i]);
            if (c == std::string_view::npos) return false;
            out[i] = uint8_t(c);
        }
        count = l.size();
        return true;
    }

    // Fills type, index and write mask only. Saturate, precision and shift come from the mnemonic
    // and are left as they are.
    bool ParseDst(std::string_view text, DstOperand& d) {
        text = Trim(text);
        size_t dot = text.find('.');
        RegType type;
        unsigned index;
        if (!ParseRegister(text.substr(0, dot), type, index)) return false;
        d.type = type;
        d.index = uint16_t(index);
        d.writeMask = 0xF;
        if (dot != std::string_view::npos) {
            std::array<uint8_t, 4> comps{};
            size_t n = 0;
            if (!ParseComponents(text.substr(dot + 1), comps, n))
                return Fail("bad write mask '" + std::string(text) + "'");
            uint8_t mask = 0;
            for (size_t i = 0; i < n; ++i) {
                // Components must strictly ascend, which rules out both "yx" and a repeat such as
                // "xx". "xz" passes and gives 1 | 4 = 5.
                if (i > 0 && comps[i] <= comps[i - 1])
                    return Fail("bad write mask '" + std::string(text) + "'");
                mask |= uint8_t(1 << comps[i]);
            }
            d.writeMask = mask;
        }
        return true;
    }

    // Reads the sign or "1-" prefix, the register, then suffix and swizzle, and folds prefix and
    // suffix into one SrcMod at the end. "-r0_bx2.w" becomes Temp 0 with swizzle {3, 3, 3, 3} and
    // SignNeg. The operand must arrive default-initialised, since `relative` is only ever set to
    // true here.
    bool ParseSrc(std::string_view text, SrcOperand& s) {
        std::string_view t = Trim(text);
        std::string_view whole = t;
        bool neg = false, comp = false;
        if (!t.empty() && t[0] == '-') neg = true, t = Trim(t.substr(1));
        // The complement form, with or without spaces: "1-r0" and "1 - r0" are the same. No
        // register name starts with a digit, so the leading 1 is unambiguous.
        if (t.size() > 1 && t[0] == '1' && Trim(t.substr(1)).starts_with("-")) {
            t = Trim(t.substr(1));
            comp = true, t = Trim(t.substr(1));
        }
        // Register name, then an optional [a0.c + n], then modifier suffix and swizzle in either order.
        size_t end = 0;
        while (end < t.size() && (std::isalnum(static_cast<unsigned char>(t[end])))) ++end;
        std::string_view name = t.substr(0, end);
        std::string_view rest = t.substr(end);
        // A "_" may belong to the name only as a modifier; names have none.
        RegType type;
        unsigned index = 0;
        if (!rest.empty() && rest[0] == '[') {
            size_t close = rest.find(']');
            if (close == std::string_view::npos) return Fail("missing ']' in '" + std::string(whole) + "'");
            std::string_view inside = rest.substr(1, close - 1);
            rest = rest.substr(close + 1);
            // A bare "c" has no number, which ParseRegister would reject, so it is given base
            // index 0 here. With a number the base counts too: "c4[a0.y + 2]" ends as index 6
            // relative to a0.y.
            if (Lower(name) == "c")
                type = RegType::Const, index = 0;
            else if (!ParseRegister(name, type, index))
                return false;
            unsigned offset = index;
            bool haveA0 = false;
            uint8_t comp0 = 0;
            size_t start = 0;
            // Runs while start <= size so that an empty term is still visited and rejected: "c[]"
            // and "c[2+]" both reach ParseIndex with an empty string and fail.
            while (start <= inside.size()) {
                size_t plus = inside.find('+', start);
                std::string_view part =
                    Trim(inside.substr(start, plus == std::string_view::npos ? plus : plus - start));
                std::string lp = Lower(part);
                if (lp.starts_with("a0")) {
                    // The term has to be exactly four characters, "a0." plus one of x, y, z, w;
                    // colour letters are not accepted here.
                    if (lp.size() != 4 || lp[2] != '.' ||
                        std::string_view("xyzw").find(lp[3]) == std::string_view::npos)
                        return Fail("relative addressing needs a0 with one component");
                    haveA0 = true;
                    comp0 = uint8_t(std::string_view("xyzw").find(lp[3]));
                } else if (auto n = ParseIndex(part)) {
                    offset += *n;
                } else {
                    return Fail("bad relative address '" + std::string(whole) + "'");
                }
                // Past every register file; also keeps the sum inside the operand's index field.
                if (offset > 0xFFFF)
                    return Fail("register index in '" + std::string(whole) + "' is out of range in " +
                                VersionText());
                if (plus == std::string_view::npos) break;
                start = plus + 1;
            }
            if (haveA0) {
                s.relative = true;
                s.relComponent = comp0;
            } else if (type != RegType::Const) {
                // Without a0 the brackets only name a register: c[2 + 3] is c5, c4[2] is c6.
                return Fail("only constant registers take an index in [] ('" + std::string(whole) + "')");
            }
            index = offset;
        } else if (!ParseRegister(name, type, index)) {
            return false;
        }
        s.type = type;
        // The narrowing loses nothing: an index from a name is at most 9999, and a sum built in
        // brackets was held to 0xFFFF.
        s.index = uint16_t(index);
        std::string suffix;
        s.swizzle = {0, 1, 2, 3};
        // Each pass consumes one piece from the front of rest, so "r0.x_bias" and "r0_bias.x" mean
        // the same. A second modifier suffix, or any other character, falls through to the error.
        while (!rest.empty()) {
            if (rest[0] == '.') {
                size_t e = 1;
                while (e < rest.size() && std::isalpha(static_cast<unsigned char>(rest[e]))) ++e;
                size_t n = 0;
                std::array<uint8_t, 4> comps{};
                if (!ParseComponents(rest.substr(1, e - 1), comps, n))
                    return Fail("bad swizzle '" + std::string(whole) + "'");
                // A short swizzle repeats its last letter: ".xy" becomes {0, 1, 1, 1} and ".x"
                // becomes {0, 0, 0, 0}. ParseComponents rejects an empty string, so n is at least
                // 1 and comps[n - 1] exists.
                for (size_t i = n; i < 4; ++i) comps[i] = comps[n - 1];
                s.swizzle = comps;
                rest = rest.substr(e);
            } else if (rest[0] == '_' && suffix.empty()) {
                size_t e = 1;
                while (e < rest.size() && std::isalnum(static_cast<unsigned char>(rest[e]))) ++e;
                suffix = Lower(rest.substr(0, e));
                rest = rest.substr(e);
            } else {
                return Fail("bad source operand '" + std::string(whole) + "'");
            }
        }
        SrcMod mod = SrcMod::None;
        if (suffix.empty())
            mod = comp ? SrcMod::Comp : neg ? SrcMod::Neg : SrcMod::None;
        else if (suffix == "_bias")
            mod = neg ? SrcMod::BiasNeg : SrcMod::Bias;
        else if (suffix == "_bx2")
            mod = neg ? SrcMod::SignNeg : SrcMod::Sign;
        else if (suffix == "_x2")
            mod = neg ? SrcMod::X2Neg : SrcMod::X2;
        else if (suffix == "_dz" || suffix == "_db" || suffix == "_dw" || suffix == "_da") {
            // Z and B name the same component, as do W and A, hence two modifiers for four
            // spellings. SrcMod has no negated form of either.
            if (neg) return Fail("source modifier '" + suffix + "' cannot be negated");
            mod = suffix == "_dz" || suffix == "_db" ? SrcMod::Dz : SrcMod::Dw;
        } else
            return Fail("unknown source modifier '" + suffix + "'");
        // SrcMod::Comp stands alone, so "1-r0_bx2" or "-1-r0" has no encoding and must fail
        // instead of losing one of its parts.
        if (comp && (neg || !suffix.empty()))
            return Fail("unknown source modifier combination '" + std::string(whole) + "'");
        s.mod = mod;
        return true;
    }

    bool ParseVersion(std::string_view text) {
        std::string s = Lower(Trim(text));
        // The size test comes first because it makes the fixed positions valid. Both "vs_1_1" and
        // "vs.1.1" pass, but the two separators must match, and each version number is a single
        // digit.
        if (s.size() == 6 && (s[2] == '_' || s[2] == '.') && s[4] == s[2] &&
            std::isdigit((unsigned char)s[3]) && std::isdigit((unsigned char)s[5]) &&
            (s.starts_with("vs") || s.starts_with("ps"))) {
            p.stage = s[0] == 'v' ? Stage::Vertex : Stage::Pixel;
            p.major = uint8_t(s[3] - '0');
            p.minor = uint8_t(s[5] - '0');
            if (VersionSupported(p.stage, p.major, p.minor)) return true;
            return Fail("shader version '" + std::string(Trim(text)) + "' is not supported");
        }
        return Fail("expected a shader version, found '" + std::string(Trim(text)) + "'");
    }

    // The views point into the statement's text. Empty operands are kept, so "mov r0, r1," yields
    // three and fails the operand count later instead of passing with the stray comma ignored;
    // only a blank string yields none.
    static std::vector<std::string_view> SplitOperands(std::string_view s) {
        std::vector<std::string_view> parts;
        s = Trim(s);
        if (s.empty()) return parts;
        size_t start = 0;
        for (;;) {
            size_t comma = s.find(',', start);
            parts.push_back(Trim(s.substr(start, comma == std::string_view::npos ? comma : comma - start)));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        return parts;
    }

    // Takes the mnemonic already split at underscores: "dcl_texcoord3 v2" arrives as parts {"dcl",
    // "texcoord3"} with the single operand "v2". What the second part means depends on the
    // register: a texture type for samplers, a usage for vertex shaders, and nothing otherwise.
    bool ParseDcl(const std::vector<std::string>& parts, const std::vector<std::string_view>& ops,
                  Instruction& ins) {
        if (ops.size() != 1) return Fail("dcl takes one register");
        if (!ParseDst(ops[0], ins.dst)) return false;
        ins.hasDst = true;
        Declaration d;
        d.type = ins.dst.type;
        d.index = ins.dst.index;
        d.writeMask = ins.dst.writeMask;
        std::string kind = parts.size() > 1 ? parts[1] : "";
        if (parts.size() > 2) return Fail("unknown dcl '" + std::string(ops[0]) + "'");
        if (d.type == RegType::Sampler) {
            if (kind == "2d")
                d.samplerType = SamplerType::Tex2D;
            else if (kind == "cube")
                d.samplerType = SamplerType::Cube;
            else if (kind == "volume")
                d.samplerType = SamplerType::Volume;
            else
                return Fail("dcl of a sampler needs _2d, _cube or _volume");
        } else if (p.stage == Stage::Vertex) {
            // Splits trailing digits off the usage name: "texcoord3" gives "texcoord" and usage
            // index 3, while a name without digits keeps index 0.
            size_t digits = kind.size();
            while (digits > 0 && std::isdigit(static_cast<unsigned char>(kind[digits - 1]))) --digits;
            std::string usage = kind.substr(0, digits);
            bool found = false;
            // The position in kUsageNames is itself the usage value stored, so the order of that
            // table is significant.
            for (size_t u = 0; u < std::size(kUsageNames); ++u)
                if (usage == kUsageNames[u]) d.usage = uint8_t(u), found = true;
            if (!found)
                return Fail(kind.empty() ? "dcl of a vertex input needs a usage"
                                         : "unknown dcl usage '" + kind + "'");
            if (digits < kind.size()) {
                auto n = ParseIndex(std::string_view(kind).substr(digits));
                // The usage index occupies four bits in a Direct3D 9 dcl token, so 15 is the
                // largest that can be encoded.
                if (!n || *n > 15) return Fail("bad dcl usage index");
                d.usageIndex = uint8_t(*n);
            }
        } else if (!kind.empty()) {
            return Fail("dcl of " + RegisterName(p.stage, d.type, d.index) + " takes no usage");
        }
        // Taken before the push, so aux is the index the new declaration is about to get. The
        // instruction has no other link to its Declaration.
        ins.aux = uint16_t(p.declarations.size());
        p.declarations.push_back(d);
        return true;
    }

    // Expects "def c0, 0, 0.5, 1, 2": the register and exactly four numbers. The values go into a
    // Definition, and the instruction refers to it through aux.
    bool ParseDef(const std::vector<std::string_view>& ops, Instruction& ins) {
        if (ops.size() != 5) return Fail("def takes a register and four values");
        if (!ParseDst(ops[0], ins.dst)) return false;
        if (ins.dst.writeMask != 0xF) return Fail("def takes no write mask");
        ins.hasDst = true;
        Definition d{ins.dst.index, {}};
        for (int i = 0; i < 4; ++i) {
            std::string s(ops[size_t(i) + 1]);
            char* end = nullptr;
            d.value[size_t(i)] = std::strtof(s.c_str(), &end);
            // Allows a C-style suffix as in "0.5f", but only after strtof has consumed a number,
            // so a lone "f" is still an error.
            if (end != s.c_str() && (*end == 'f' || *end == 'F')) ++end;
            // strtof stops quietly at the first character it cannot use. Requiring the end of the
            // string here is what rejects "1.0x" or "1 2".
            if (s.empty() || end == s.c_str() || *end != '\0') return Fail("bad def value '" + s + "'");
        }
        ins.aux = uint16_t(p.definitions.size());
        p.definitions.push_back(d);
        return true;
    }

    // Handles the pieces after the base name, so "mul_x2_sat" passes {"mul", "x2", "sat"} with
    // from = 1. Order is free. The shift is an exponent of two: _x4 stores 2 and _d2 stores -1,
    // which halves the result.
    bool ParseModifiers(const std::vector<std::string>& parts, size_t from, DstOperand& d) {
        static constexpr struct {
            std::string_view name;
            int8_t shift;
        } kShifts[] = {{"x2", 1}, {"x4", 2}, {"x8", 3}, {"d2", -1}, {"d4", -2}, {"d8", -3}};
        std::string shiftName;  // one result shift per instruction; a second one is no override
        for (size_t i = from; i < parts.size(); ++i) {
            const std::string& m = parts[i];
            if (m == "sat") {
                d.saturate = true;
                continue;
            }
            if (m == "pp") {
                d.partialPrecision = true;
                continue;
            }
            auto shift = std::find_if(std::begin(kShifts), std::end(kShifts),
                                      [&](const auto& k) { return k.name == m; });
            if (shift == std::end(kShifts)) return Fail("unknown instruction modifier '_" + m + "'");
            if (!shiftName.empty())
                return Fail("more than one result shift ('_" + shiftName + "' and '_" + m + "')");
            shiftName = m;
            d.shift = shift->shift;
        }
        return true;
    }

    // Needs non-blank, trimmed text, because it reads text[0] at once; Run skips blank lines.
    // Operand parsing fills a local Instruction that joins p.code only after validation.
    bool Statement(std::string_view text) {
        Instruction ins;
        if (text[0] == '+') {
            ins.coissue = true;
            text = Trim(text.substr(1));
        }
        size_t sp = 0;
        while (sp < text.size() && !std::isspace(static_cast<unsigned char>(text[sp]))) ++sp;
        std::string mnemonic = Lower(text.substr(0, sp));
        std::vector<std::string_view> ops = SplitOperands(text.substr(sp));
        // Splits the mnemonic at underscores: the first part selects the opcode, and the rest are
        // modifiers, or the usage or texture type for dcl.
        std::vector<std::string> parts;
        for (size_t start = 0;;) {
            size_t u = mnemonic.find('_', start);
            parts.push_back(mnemonic.substr(start, u == std::string::npos ? u : u - start));
            if (u == std::string::npos) break;
            start = u + 1;
        }
        uint8_t v = VersionCode(p);
        std::string base = parts[0];
        const OpInfo* info = nullptr;
        // The spelling of an opcode can depend on stage and version, token 66 being "tex" or
        // "texld", so most entries are compared through Mnemonic. Def and dcl are matched by their
        // table name instead.
        for (const OpInfo& o : kOps) {
            if (o.op == Opcode::Def || o.op == Opcode::Dcl) {
                if (o.name == base) info = &o;
                continue;
            }
            bool projected = base == "texldp";
            if (Mnemonic(o, p.stage, v, projected) == base) {
                info = &o;
                ins.projected = projected;
            }
        }
        if (!info) {
            // These spellings exist in some versions only, so the message says that the version is
            // at fault and not the name.
            static constexpr std::string_view kOther[] = {"tex", "texld", "texldp", "texcoord", "texcrd"};
            for (std::string_view o : kOther)
                if (o == base) return Fail("instruction " + base + " is not available in " + VersionText());
            return Fail("unknown instruction '" + base + "'");
        }
        ins.op = info->op;
        if (ins.op == Opcode::Dcl) {
            // The lookup above matches dcl by name without regard to version, so availability is
            // tested here, before its operands are read.
            if (!OpAllowed(*info, p.stage, v))
                return Fail("instruction dcl is not available in " + VersionText());
            if (!ParseDcl(parts, ops, ins)) return false;
        } else if (ins.op == Opcode::Def) {
            if (parts.size() > 1) return Fail("unknown instruction modifier '_" + parts[1] + "'");
            if (!ParseDef(ops, ins)) return false;
        } else {
            Shape shape = OperandShape(*info, p.stage, v);
            // The modifiers are parsed before it is known to matter whether there is a
            // destination; ins.dst serves as their holding place. An instruction without a
            // destination rejects them below, as there is no result to modify.
            if (!ParseModifiers(parts, 1, ins.dst)) return false;
            if (ops.size() != size_t(shape.dst + shape.src))
                return Fail(base + " takes " + std::to_string(shape.dst + shape.src) + " operands");
            ins.hasDst = shape.dst == 1;
            if (ins.hasDst) {
                DstOperand mods = ins.dst;
                if (!ParseDst(ops[0], ins.dst)) return false;
                ins.dst.saturate = mods.saturate;
                ins.dst.partialPrecision = mods.partialPrecision;
                ins.dst.shift = mods.shift;
            } else if (parts.size() > 1) {
                return Fail("unknown instruction modifier '_" + parts[1] + "'");
            }
            ins.srcCount = shape.src;
            // Sources follow the optional destination, so shape.dst (0 or 1) is the offset of the
            // first one. The count must stay within the four slots of Instruction::src.
            for (unsigned i = 0; i < shape.src; ++i)
                if (!ParseSrc(ops[shape.dst + i], ins.src[i])) return false;
        }
        // An empty string means the instruction passed. The check runs before the push, so p.code
        // then holds only the preceding instructions, whereas a dcl or def has already added its
        // entry to p.
        if (std::string e = CheckInstruction(p, ins, state); !e.empty()) return Fail(e);
        p.code.push_back(ins);
        return true;
    }

    std::string VersionText() const {
        return std::string(p.stage == Stage::Vertex ? "vs_" : "ps_") + std::to_string(p.major) + "_" +
               std::to_string(p.minor);
    }

    // The operand views point into the local `text`, which lives until this returns; p keeps only
    // converted values and copies, so it can be encoded afterwards.
    bool Run(std::string_view source) {
        std::string text = StripComments(source);
        bool haveVersion = false;
        size_t start = 0;
        line = 0;
        // With <=, empty source still gets one pass and ends in the missing-version error below. A
        // final newline only adds one blank line.
        while (start <= text.size()) {
            size_t nl = text.find('\n', start);
            std::string_view l =
                Trim(std::string_view(text).substr(start, nl == std::string::npos ? nl : nl - start));
            // Counted before parsing, so messages number lines from 1, blank and comment lines
            // included.
            ++line;
            if (!l.empty()) {
                lastLine = line;
                if (!haveVersion) {
                    if (!ParseVersion(l)) return false;
                    haveVersion = true;
                } else if (!Statement(l)) {
                    return false;
                }
            }
            if (nl == std::string::npos) break;
            start = nl + 1;
        }
        if (!haveVersion) {
            // By now the counter has passed every blank line, so it is reset to point the message
            // at the start of the text.
            line = 1;
            return Fail("missing shader version");
        }
        // Rules about the shader as a whole can only be judged here; their errors point at the
        // last statement and not at trailing blank lines.
        line = lastLine;
        if (std::string e = CheckEnd(p, state); !e.empty()) return Fail(e);
        return true;
    }
};

}  // namespace

// On failure tokens is left untouched, and on success error is, so callers should go by the return
// value and not by whether error is empty.
bool Assemble(std::string_view text, std::vector<uint32_t>& tokens, std::string& error) {
    Assembler a;
    if (!a.Run(text)) {
        error = a.error;
        return false;
    }
    // Reached only after every instruction and the end check have passed, so Encode is never given
    // a partly parsed program.
    tokens = Encode(a.p);
    return true;
}

}  // namespace shader
