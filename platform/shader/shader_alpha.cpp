// Range analysis of the alpha a pixel program writes, so the device can leave out an alpha test
// that cannot reject a pixel (a `discard` costs the rasteriser its early depth test).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "shader_tables.h"

namespace shader {
namespace {

// Every result is widened by this share of its magnitude (a few float ulps, GPU rounding and
// fused or split multiply-adds included) plus the largest denormal, which the driver may flush.
constexpr double kRelative = 1.0 / (1 << 20);
constexpr double kAbsolute = 1.2e-38;

Range Widen(Range r) {
    if (std::isfinite(r.lo) && std::isfinite(r.hi)) {
        double d = std::max(std::fabs(r.lo), std::fabs(r.hi)) * kRelative + kAbsolute;
        r.lo -= d, r.hi += d;
    }
    // Beyond the float range the value is infinite, which later products with 0 turn into NaN.
    if (r.lo < -FLT_MAX) r.lo = -HUGE_VAL;
    if (r.hi > FLT_MAX) r.hi = HUGE_VAL;
    return r;
}

Range Scale(const Range& a, double k) { return RangeMul(a, Range::Exact(k)); }
Range Neg(const Range& a) { return {-a.hi, -a.lo, a.nan}; }
Range Sub(const Range& a, const Range& b) { return RangeAdd(a, Neg(b)); }

Range Abs(const Range& a) {
    if (a.lo >= 0) return a;
    if (a.hi <= 0) return Neg(a);
    return {0.0, std::max(-a.lo, a.hi), a.nan};
}

Range Min(const Range& a, const Range& b) {
    if (a.nan || b.nan) return RangeUnion(a, b);  // min with a NaN may give either operand
    return Range::Between(std::min(a.lo, b.lo), std::min(a.hi, b.hi));
}
Range Max(const Range& a, const Range& b) {
    if (a.nan || b.nan) return RangeUnion(a, b);
    return Range::Between(std::max(a.lo, b.lo), std::max(a.hi, b.hi));
}

// `cond ? yes : no` where cond may be decided by the range (NaN compares false).
Range Select(bool always, bool never, const Range& yes, const Range& no) {
    if (always) return yes;
    if (never) return no;
    return RangeUnion(yes, no);
}

Range4 Splat(const Range& r) { return {r, r, r, r}; }

Range4 Unknown4() { return Splat(Range::Unknown()); }

Range Dot(const Range4& a, const Range4& b, int n) {
    Range sum = RangeMul(a[0], b[0]);
    for (int i = 1; i < n; ++i) sum = RangeAdd(sum, RangeMul(a[i], b[i]));
    return sum;
}

class Evaluator {
public:
    Evaluator(const Program& p, const PixelInputs& in) : p_(p), in_(in), v_(VersionCode(p)) {
        for (auto& r : temps_) r = Splat(Range::Exact(0));
        for (auto& r : tex_) r = Splat(Range::Exact(0));
        for (auto& r : out_) r = Splat(Range::Exact(0));
        // Colour inputs are clamped to [0, 1] by the program's prologue.
        for (int i = 0; i < 2; ++i)
            for (int c = 0; c < 4; ++c) colors_[i][c] = RangeClamp(Widen(in.colors[i][c]), 0, 1);
    }

    Range Run() {
        const auto& code = p_.code;
        for (size_t i = 0; i < code.size(); ++i) {
            // A co-issued pair reads its sources before either result is written.
            size_t n = (i + 1 < code.size() && code[i + 1].coissue) ? 2 : 1;
            Range4 results[2];
            for (size_t k = 0; k < n; ++k) results[k] = Result(code[i + k]);
            for (size_t k = 0; k < n; ++k) Write(code[i + k], results[k]);
            i += n - 1;
        }
        return v_ < 0x20 ? temps_[0][3] : out_[0][3];
    }

private:
    bool Pixel1x() const { return v_ < 0x20; }

    const Definition* Defined(unsigned index) const {
        const Definition* last = nullptr;
        for (const Definition& d : p_.definitions)
            if (d.index == index) last = &d;
        return last;
    }

    Range4 Register(const SrcOperand& s) const {
        switch (s.type) {
        case RegType::Temp: return s.index < temps_.size() ? temps_[s.index] : Unknown4();
        case RegType::Input: return s.index < 2 ? colors_[s.index] : Unknown4();
        case RegType::Const: {
            Range4 r = Unknown4();
            if (const Definition* d = Defined(s.index)) {
                for (int c = 0; c < 4; ++c) r[c] = std::isnan(d->value[c]) ? Range::Unknown() : Range::Exact(d->value[c]);
            } else if (in_.constants && s.index < 32 && !s.relative) {
                for (int c = 0; c < 4; ++c) {
                    float f = in_.constants[s.index][c];
                    r[c] = std::isnan(f) ? Range::Unknown() : Range::Exact(f);
                }
            }
            if (Pixel1x())
                for (auto& c : r) c = RangeClamp(c, -1, 1);
            return r;
        }
        case RegType::AddrOrTexture:
            // ps_1_1/1_3: the texture registers; later versions: the interpolated coordinates.
            if (v_ < 0x14 && s.index < tex_.size()) return tex_[s.index];
            return Unknown4();
        default: return Unknown4();
        }
    }

    Range4 Src(const SrcOperand& s) const {
        Range4 reg = Register(s), x;
        for (int c = 0; c < 4; ++c) x[c] = reg[s.swizzle[c]];
        const Range half = Range::Exact(0.5), one = Range::Exact(1);
        for (auto& c : x) {
            switch (s.mod) {
            case SrcMod::None: break;
            case SrcMod::Neg: c = Neg(c); break;
            case SrcMod::Bias: c = Sub(c, half); break;
            case SrcMod::BiasNeg: c = Sub(half, c); break;
            case SrcMod::Sign: c = Sub(Scale(c, 2), one); break;
            case SrcMod::SignNeg: c = Sub(one, Scale(c, 2)); break;
            case SrcMod::Comp: c = Sub(one, c); break;
            case SrcMod::X2: c = Scale(c, 2); break;
            case SrcMod::X2Neg: c = Scale(c, -2); break;
            case SrcMod::Abs: c = Abs(c); break;
            case SrcMod::AbsNeg: c = Neg(Abs(c)); break;
            default: c = Range::Unknown(); break;
            }
        }
        if (s.mod == SrcMod::Dz || s.mod == SrcMod::Dw) x = {Range::Unknown(), Range::Unknown(), one, one};
        return x;
    }

    Range4 Sample(unsigned stage) const { return stage < 16 ? in_.samples[stage] : Unknown4(); }

    Range4 Result(const Instruction& ins) {
        auto s = [&](int i) { return Src(ins.src[i]); };
        Range4 r = Unknown4();
        switch (ins.op) {
        case Opcode::Mov: r = s(0); break;
        case Opcode::Add: {
            Range4 a = s(0), b = s(1);
            for (int c = 0; c < 4; ++c) r[c] = RangeAdd(a[c], b[c]);
            break;
        }
        case Opcode::Sub: {
            Range4 a = s(0), b = s(1);
            for (int c = 0; c < 4; ++c) r[c] = Sub(a[c], b[c]);
            break;
        }
        case Opcode::Mul: {
            Range4 a = s(0), b = s(1);
            for (int c = 0; c < 4; ++c) r[c] = RangeMul(a[c], b[c]);
            break;
        }
        case Opcode::Mad: {
            Range4 a = s(0), b = s(1), d = s(2);
            for (int c = 0; c < 4; ++c) r[c] = RangeAdd(RangeMul(a[c], b[c]), d[c]);
            break;
        }
        case Opcode::Dp3: r = Splat(Dot(s(0), s(1), 3)); break;
        case Opcode::Dp4: r = Splat(Dot(s(0), s(1), 4)); break;
        case Opcode::Min:
        case Opcode::Max: {
            Range4 a = s(0), b = s(1);
            for (int c = 0; c < 4; ++c) r[c] = ins.op == Opcode::Min ? Min(a[c], b[c]) : Max(a[c], b[c]);
            break;
        }
        case Opcode::Slt:
        case Opcode::Sge: r = Splat(Range::Between(0, 1)); break;
        case Opcode::Lrp: {
            Range4 a = s(0), y = s(1), x = s(2);
            for (int c = 0; c < 4; ++c) r[c] = RangeMix(x[c], y[c], a[c]);
            break;
        }
        case Opcode::Frc: {
            Range4 a = s(0);
            for (int c = 0; c < 4; ++c) {
                bool finite = std::isfinite(a[c].lo) && std::isfinite(a[c].hi);
                r[c] = {0.0, 1.0, a[c].nan || !finite};
            }
            break;
        }
        case Opcode::Abs: {
            Range4 a = s(0);
            for (int c = 0; c < 4; ++c) r[c] = Abs(a[c]);
            break;
        }
        case Opcode::Cmp:
        case Opcode::Cnd: {
            Range4 a = s(0), yes = s(1), no = s(2);
            const double edge = ins.op == Opcode::Cmp ? 0.0 : 0.5;
            for (int c = 0; c < 4; ++c) {
                bool always = !a[c].nan && (ins.op == Opcode::Cmp ? a[c].lo >= edge : a[c].lo > edge);
                bool never = ins.op == Opcode::Cmp ? a[c].hi < edge : a[c].hi <= edge;
                r[c] = Select(always, never, yes[c], no[c]);
            }
            break;
        }
        case Opcode::Tex:
            if (v_ >= 0x20) return Sample(ins.src[1].index);
            return Sample(ins.dst.index);
        case Opcode::TexCoord:
            if (v_ == 0x14) {
                r = s(0);
            } else {
                r = Unknown4();
                for (int c = 0; c < 3; ++c) r[c] = RangeClamp(r[c], 0, 1);
                r[3] = Range::Exact(1);
            }
            break;
        default: break;  // rcp, exp, pow, nrm, sincos, matrices...: unknown
        }
        return r;
    }

    void Write(const Instruction& ins, Range4 r) {
        if (!ins.hasDst || ins.op == Opcode::TexKill || ins.op == Opcode::Def || ins.op == Opcode::Dcl) return;
        const DstOperand& d = ins.dst;
        for (auto& c : r) {
            if (d.shift != 0) c = Scale(c, std::ldexp(1.0, d.shift));
            if (d.saturate)
                c = RangeClamp(c, 0, 1);
            else if (Pixel1x() && ins.op != Opcode::Tex)
                c = RangeClamp(c, -8, 8);
        }
        Range4* reg = nullptr;
        if (d.type == RegType::Temp && d.index < temps_.size()) reg = &temps_[d.index];
        if (d.type == RegType::AddrOrTexture && d.index < tex_.size()) reg = &tex_[d.index];
        if (d.type == RegType::ColorOut && d.index < out_.size()) reg = &out_[d.index];
        if (!reg) return;
        for (int c = 0; c < 4; ++c)
            if (d.writeMask & (1 << c)) (*reg)[c] = r[c];
    }

    const Program& p_;
    const PixelInputs& in_;
    uint8_t v_;
    std::array<Range4, 12> temps_;
    std::array<Range4, 8> tex_;
    std::array<Range4, 4> out_;
    std::array<Range4, 2> colors_;
};

}  // namespace

Range RangeWiden(const Range& a) { return Widen(a); }

Range RangeUnion(const Range& a, const Range& b) {
    return {std::min(a.lo, b.lo), std::max(a.hi, b.hi), a.nan || b.nan};
}

Range RangeAdd(const Range& a, const Range& b) {
    // Infinities of both signs meet: inf - inf at the pixel.
    bool nan = a.nan || b.nan || (a.hi == HUGE_VAL && b.lo == -HUGE_VAL) || (a.lo == -HUGE_VAL && b.hi == HUGE_VAL);
    const double lo = a.lo + b.lo, hi = a.hi + b.hi;
    if (std::isnan(lo) || std::isnan(hi)) return Range::Unknown();
    return Widen({lo, hi, nan});
}

Range RangeMul(const Range& a, const Range& b) {
    const double p[4] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
    Range r{HUGE_VAL, -HUGE_VAL, a.nan || b.nan};
    for (double v : p) {
        if (std::isnan(v)) return Range::Unknown();  // infinity times zero
        r.lo = std::min(r.lo, v), r.hi = std::max(r.hi, v);
    }
    // An infinite bound with a zero inside the other range: inf * 0 at the pixel.
    bool aInf = std::isinf(a.lo) || std::isinf(a.hi), bInf = std::isinf(b.lo) || std::isinf(b.hi);
    if ((aInf && b.lo <= 0 && b.hi >= 0) || (bInf && a.lo <= 0 && a.hi >= 0)) r.nan = true;
    return Widen(r);
}

Range RangeMix(const Range& x, const Range& y, const Range& a) {
    // x * (1 - a) + y * a as GLSL defines it, or x + a * (y - x) as drivers often evaluate it.
    Range spec = RangeAdd(RangeMul(x, Sub(Range::Exact(1), a)), RangeMul(y, a));
    Range lerp = RangeAdd(x, RangeMul(a, Sub(y, x)));
    Range r = RangeUnion(spec, lerp);
    // Either form lies in [min, max] of its ends when the weight does, which interval
    // arithmetic alone cannot see (it treats the two uses of a as independent).
    if (!a.nan && a.lo >= 0 && a.hi <= 1 && !x.nan && !y.nan) {
        Range hull = Widen(RangeUnion(x, y));
        r.lo = std::max(r.lo, hull.lo), r.hi = std::min(r.hi, hull.hi);
    }
    return r;
}

Range RangeClamp(const Range& a, double lo, double hi) {
    // The bounds only: a NaN may come out of clamp as it went in.
    return {std::clamp(a.lo, lo, hi), std::clamp(a.hi, lo, hi), a.nan};
}

Range PixelAlpha(const Program& ps, const PixelInputs& in) {
    if (ps.stage != Stage::Pixel) return Range::Unknown();
    return Evaluator(ps, in).Run();
}

uint32_t ConstantReads(const Program& ps) {
    uint32_t mask = 0;
    for (const Instruction& ins : ps.code) {
        if (ins.op == Opcode::Def || ins.op == Opcode::Dcl) continue;
        for (unsigned i = 0; i < ins.srcCount; ++i) {
            const SrcOperand& s = ins.src[i];
            if (s.type != RegType::Const || s.index >= 32) continue;
            bool defined = std::any_of(ps.definitions.begin(), ps.definitions.end(),
                                       [&](const Definition& d) { return d.index == s.index; });
            if (!defined) mask |= 1u << s.index;
        }
    }
    return mask;
}

bool AlphaTestPassesAll(uint8_t func, uint8_t ref, const Range& alpha) {
    if (func == 8) return true;  // ALWAYS
    if (alpha.nan || func < 1 || func > 8) return false;
    // The compared value: clamp(alpha) * 255, rounded by the fixed-function stages and by the
    // equality tests. A margin keeps the decision clear of the float product's rounding.
    // A bound clamped to 0 or 1 gives the product exactly.
    const double cl = std::clamp(alpha.lo, 0.0, 1.0), ch = std::clamp(alpha.hi, 0.0, 1.0);
    const double lo = cl * 255.0, hi = ch * 255.0, r = ref;
    const double mlo = (cl == 0.0 || cl == 1.0) ? 0.0 : 1.0 / 1024, mhi = (ch == 0.0 || ch == 1.0) ? 0.0 : 1.0 / 1024;
    switch (func) {
    case 2: return hi + mhi < r - 0.5;                                    // LESS
    case 3: return lo - mlo >= r - 0.5 && hi + mhi < r + 0.5;             // EQUAL
    case 4: return ref == 255 || hi + mhi <= r;                           // LESSEQUAL
    case 5: return lo - mlo >= r + 0.5;                                   // GREATER
    case 6: return hi + mhi < r - 0.5 || lo - mlo >= r + 0.5;             // NOTEQUAL
    case 7: return ref == 0 || lo - mlo >= r;                             // GREATEREQUAL
    default: return false;                                                // NEVER
    }
}

}  // namespace shader
