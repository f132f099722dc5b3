// The range analysis of a pixel program's alpha, and the decision that its alpha test cannot reject.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shader/shader.h"

namespace {

using shader::Range;

// The checks are EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
// After a failure the program is still returned and the caller runs on, with the test already
// marked as failed.
shader::Program Build(const std::string& text) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(shader::Assemble(text, tokens, error)) << error << "\n" << text;
    shader::Program p;
    EXPECT_TRUE(shader::Parse(tokens, p, error)) << error;
    return p;
}

// Samples of a format without alpha: any colour, alpha exactly 1.
shader::Range4 Opaque() { return {Range::Between(0, 1), Range::Between(0, 1), Range::Between(0, 1), Range::Exact(1)}; }
// Samples of a normalised format with alpha: bounded, and not NaN, so even the full range passes
// GREATEREQUAL against 0.
shader::Range4 AnyUnorm() { return {Range::Between(0, 1), Range::Between(0, 1), Range::Between(0, 1), Range::Between(0, 1)}; }
// Samples of a float format have no bounds and may be NaN. The "float sample" row saturates one
// and tests it against 0, which any number in 0 to 1 would pass, so its refusal rests on NaN
// alone.
shader::Range4 Float() { return {Range::Unknown(), Range::Unknown(), Range::Unknown(), Range::Unknown()}; }

// One program with the state it is drawn with, and whether the analysis must prove that its alpha
// test passes.
struct ProofCase {
    const char* name;
    const char* code;        // after the version line
    const char* version;
    float c0w;               // ps_c[0].w as set at the draw
    // The same ranges are given to every sampler.
    shader::Range4 (*sample)();
    // func is a D3DCMPFUNC value, and ref is the reference on the 0 to 255 scale of the alpha
    // test.
    uint8_t func, ref;
    // False means only that no proof is found, not that a pixel fails. In "rcp is not followed"
    // the alpha is really 1, yet the expected answer is false.
    bool provable;
};

// These are the D3DCMPFUNC numbers. The last row of the table writes 1, NEVER, directly.
constexpr uint8_t kGe = 7, kGt = 5, kLe = 4, kLess = 2, kEq = 3, kNe = 6;

// References sit next to the edge of the computed range. In the mad rows x in 0 to 1 gives 0.5x +
// 0.25, at least 0.25, and 0.25 * 255 = 63.75, so 63 is provable and 64 is not. The cmp row's
// lower value 0.75 gives 191.25, hence 191. An alpha of 0.5 is 127.5, which may round to 127 or
// 128: greater than 126 and less than 129 are provable, while 127 and 128 are not.
const ProofCase kProofs[] = {
    {"def alpha 1", "def c1, 0, 0, 0, 1\nmov oC0, c1\n", "ps_2_0", 0, Opaque, kGe, 1, true},
    {"def alpha 0", "def c1, 1, 1, 1, 0\nmov oC0, c1\n", "ps_2_0", 0, Opaque, kGe, 1, false},
    {"set constant alpha 1", "mov oC0, c0\n", "ps_2_0", 1, Opaque, kGe, 1, true},
    {"set constant alpha 0", "mov oC0, c0\n", "ps_2_0", 0, Opaque, kGe, 1, false},
    {"sample without alpha", "dcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", "ps_2_0", 0, Opaque, kGe, 1, true},
    {"sample with alpha", "dcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", "ps_2_0", 0, AnyUnorm, kGe, 1, false},
    {"float sample", "dcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov_sat oC0, r0\n", "ps_2_0", 0, Float, kGe, 0, false},
    {"colour times opaque sample", "dcl t0.xy\ndcl v0\ndcl_2d s0\ntexld r0, t0, s0\nmul r0.xyz, r0, v0\nmov oC0, r0\n",
     "ps_2_0", 0, Opaque, kGe, 1, true},
    {"interpolated colour", "dcl v0\nmov oC0, v0\n", "ps_2_0", 0, Opaque, kGe, 1, false},
    {"unknown coordinate", "dcl t0\nmov oC0, t0\n", "ps_2_0", 0, Opaque, kGe, 1, false},
    // a + 1 saturated, less a set constant: 1 while the constant is 0, the sample's alpha once it is 1.
    {"saturated sum, constant 0",
     "def c1, 1, 1, 1, 1\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nadd r1.w, r0.w, c1.x\nsub_sat r1.w, r1.w, c0.w\n"
     "mov r1.xyz, r0\nmov oC0, r1\n",
     "ps_2_0", 0, AnyUnorm, kGe, 1, true},
    {"saturated sum, constant 1",
     "def c1, 1, 1, 1, 1\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nadd r1.w, r0.w, c1.x\nsub_sat r1.w, r1.w, c0.w\n"
     "mov r1.xyz, r0\nmov oC0, r1\n",
     "ps_2_0", 1, AnyUnorm, kGe, 1, false},
    {"mad of known ranges", "def c1, 0.5, 0.25, 0, 0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmad r0.w, r0.x, c1.x, c1.y\nmov oC0, r0\n",
     "ps_2_0", 0, AnyUnorm, kGe, 63, true},
    {"mad of known ranges, one step short", "def c1, 0.5, 0.25, 0, 0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmad r0.w, r0.x, c1.x, c1.y\nmov oC0, r0\n",
     "ps_2_0", 0, AnyUnorm, kGe, 64, false},
    {"lrp between opaque ends", "def c1, 1, 1, 1, 1\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nlrp r1, r0.x, c1, r0\nmov oC0, r1\n",
     "ps_2_0", 0, Opaque, kGe, 1, true},
    {"lrp with an unknown weight", "def c1, 1, 1, 1, 1\ndcl t0\ndcl t1.xy\ndcl_2d s0\ntexld r0, t1, s0\nlrp r1, t0.x, c1, r0\nmov oC0, r1\n",
     "ps_2_0", 0, Opaque, kGe, 1, false},
    {"cmp of two opaque values", "def c1, 1, 0.75, 0, 0\ndcl t0\nmov r0, c1.x\ncmp r0.w, t0.x, c1.x, c1.y\nmov oC0, r0\n",
     "ps_2_0", 0, Opaque, kGe, 191, true},
    {"cmp that may select zero", "def c1, 1, 0, 0, 0\ndcl t0\nmov r0, c1.x\ncmp r0.w, t0.x, c1.x, c1.y\nmov oC0, r0\n",
     "ps_2_0", 0, Opaque, kGe, 1, false},
    {"cmp decided by a known sign", "def c1, 1, 0, 0, 0\nmov r0, c1.x\ncmp r0.w, c1.x, c1.x, c1.y\nmov oC0, r0\n",
     "ps_2_0", 0, Opaque, kGe, 1, true},
    {"dp3 of an opaque sample plus one", "def c1, 0.5, 0.5, 0, 0\ndef c2, 1, 1, 1, 1\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\n"
     "dp3 r1.w, r0, c1\nadd r1.w, r1.w, c2.w\nmov r1.xyz, r0\nmov oC0, r1\n",
     "ps_2_0", 0, Opaque, kGe, 254, true},
    {"rcp is not followed", "def c1, 1, 1, 1, 1\nrcp r0.w, c1.x\nmov r0.xyz, c1\nmov oC0, r0\n", "ps_2_0", 0, Opaque, kGe, 1, false},
    {"unwritten output alpha", "def c1, 1, 1, 1, 1\nmov oC0.xyz, c1\n", "ps_2_0", 0, Opaque, kGe, 1, false},
    {"a NaN constant", "def c1, 0, 0, 0, 1\nmov r0, c1\nmul r0.w, r0.w, c0.w\nmov_sat oC0, r0\n", "ps_2_0", NAN, Opaque, kGe, 0, false},
    {"infinity times a range holding zero",
     "def c1, 0, 0, 0, 1\ndcl t0.xy\ndcl_2d s0\ntexld r1, t0, s0\nmov r0, c1\nmul r0.w, r1.x, c0.w\nmov_sat oC0, r0\n",
     "ps_2_0", INFINITY, AnyUnorm, kGe, 0, false},
    {"ps_1_1 sample without alpha", "tex t0\nmov r0, t0\n", "ps_1_1", 0, Opaque, kGe, 1, true},
    {"ps_1_1 constant read as at most 1", "mov r0, c0\n", "ps_1_1", 2, Opaque, kGe, 255, true},
    {"ps_1_4 co-issued alpha", "def c1, 1, 1, 1, 1\ntexld r0, t0\nmov r0.rgb, r0\n+mov r0.a, c1\n", "ps_1_4", 0, AnyUnorm, kGe, 1,
     true},
    // Functions other than GREATEREQUAL against a known alpha.
    {"greater than the reference", "def c1, 0, 0, 0, 0.5\nmov oC0, c1\n", "ps_2_0", 0, Opaque, kGt, 126, true},
    {"greater, at the rounding edge", "def c1, 0, 0, 0, 0.5\nmov oC0, c1\n", "ps_2_0", 0, Opaque, kGt, 127, false},
    {"less than the reference", "def c1, 0, 0, 0, 0.5\nmov oC0, c1\n", "ps_2_0", 0, Opaque, kLess, 129, true},
    {"less, rounding to the reference", "def c1, 0, 0, 0, 0.5\nmov oC0, c1\n", "ps_2_0", 0, Opaque, kLess, 128, false},
    {"less or equal to the top", "dcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", "ps_2_0", 0, AnyUnorm, kLe, 255, true},
    {"equal to an exact alpha", "def c1, 0, 0, 0, 1\nmov oC0, c1\n", "ps_2_0", 0, Opaque, kEq, 255, true},
    {"equal to a range", "dcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", "ps_2_0", 0, AnyUnorm, kEq, 255, false},
    {"not equal to zero, opaque", "def c1, 0, 0, 0, 1\nmov oC0, c1\n", "ps_2_0", 0, Opaque, kNe, 0, true},
    {"greater or equal to zero passes any finite alpha", "dcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\nmov oC0, r0\n", "ps_2_0",
     0, AnyUnorm, kGe, 0, true},
    {"never passes nothing", "def c1, 0, 0, 0, 1\nmov oC0, c1\n", "ps_2_0", 0, Opaque, 1, 0, false},
};

// A plain loop is used instead of a parameterised test, so the names can hold spaces and commas; a
// failed row is reported by name and the rest still run.
TEST(AlphaRange, the_alpha_test_is_provably_passed_only_where_every_alpha_passes) {
    for (const ProofCase& c : kProofs) {
        shader::Program p = Build(std::string(c.version) + "\n" + c.code);
        // Registers other than c0 stay zero. Rows that define c1 as 1 and expect a proof therefore
        // also show that the program's def wins over this array.
        std::array<std::array<float, 4>, 32> constants{};
        constants[0] = {0, 0, 0, c.c0w};
        shader::PixelInputs in;
        // Interpolated colours are bounded to 0 to 1, which is still too wide to pass a reference
        // of 1. Texture coordinates are given no range here, and the "unknown coordinate" row
        // relies on that.
        for (auto& color : in.colors) color.fill(Range::Between(0, 1));
        for (auto& s : in.samples) s = c.sample();
        // This is a pointer into the local array, which must outlive the PixelAlpha call below.
        in.constants = constants.data();
        Range alpha = shader::PixelAlpha(p, in);
        EXPECT_EQ(shader::AlphaTestPassesAll(c.func, c.ref, alpha), c.provable)
            << c.name << ": alpha in [" << alpha.lo << ", " << alpha.hi << "]" << (alpha.nan ? " or NaN" : "");
    }
}

// At the reference itself the proof keeps the test: the comparison's rounding decides there.
TEST(AlphaRange, the_reference_boundary_keeps_the_test_and_one_step_above_leaves_it_out) {
    // The references stay between 1 and 254 so that both neighbours are valid alphas: 254 + 1
    // gives exactly 1.0, and 1 - 1 gives 0.
    for (int ref : {1, 64, 128, 254}) {
        auto decide = [&](float alpha) {
            // 7 is GREATEREQUAL, and Exact makes a range of a single value, so only the comparison
            // itself is under test.
            return shader::AlphaTestPassesAll(7, uint8_t(ref), Range::Exact(alpha));
        };
        EXPECT_FALSE(decide(float(ref) / 255.0f)) << ref;
        EXPECT_FALSE(decide(float(ref - 1) / 255.0f)) << ref;
        EXPECT_TRUE(decide(float(ref + 1) / 255.0f)) << ref;
    }
}

// The program reads c0, c1 and c3, but c1 comes from its own def. The mask has one bit per
// register, so bits 0 and 3 give 1 + 8 = 9, and bit 1 stays clear.
TEST(AlphaRange, constants_the_program_defines_are_not_read_from_the_file) {
    shader::Program p = Build("ps_2_0\ndef c1, 1, 1, 1, 1\nmov r0, c1\nadd r0, r0, c3\nmul oC0, r0, c0\n");
    EXPECT_EQ(shader::ConstantReads(p), (1u << 0) | (1u << 3));
}

TEST(AlphaRange, interval_arithmetic_covers_products_and_sums_of_signed_ranges) {
    struct Case {
        Range a, b;
        // The exact bounds, which the computed range may exceed slightly but must not cut into.
        double lo, hi;  // of a * b
    };
    // With mixed signs the extremes can come from any pair of ends, so multiplying low by low and
    // high by high is not enough. For -2..3 times -1..4 the four products are 2, -8, -3 and 12,
    // which gives -8..12, whereas low by low alone would give 2.
    const Case kCases[] = {
        {Range::Between(-2, 3), Range::Between(-1, 4), -8, 12},
        {Range::Between(0.5, 1), Range::Between(0.5, 1), 0.25, 1},
        {Range::Between(-1, -0.5), Range::Between(2, 2), -2, -1},
    };
    for (const Case& c : kCases) {
        Range r = shader::RangeMul(c.a, c.b);
        // The range has to contain the exact one, since a range that is too narrow could prove a
        // test that some pixel fails. The 1e-4 checks then keep it from being uselessly wide.
        EXPECT_LE(r.lo, c.lo);
        EXPECT_GE(r.hi, c.hi);
        EXPECT_NEAR(r.lo, c.lo, 1e-4);
        EXPECT_NEAR(r.hi, c.hi, 1e-4);
        EXPECT_FALSE(r.nan);
    }
    // Infinity reached by a bound: times a range holding 0 it may be NaN, plus minus infinity too.
    EXPECT_FALSE(shader::RangeMul(Range::Between(0.5, 1), Range::Between(1, HUGE_VAL)).nan);
    EXPECT_EQ(shader::RangeMul(Range::Between(0.5, 1), Range::Between(1, HUGE_VAL)).hi, HUGE_VAL);
    // Zero times infinity is NaN, and both are within these ranges. In the checks above the first
    // factor starts at 0.5, so the product can grow to infinity but not become NaN.
    EXPECT_TRUE(shader::RangeMul(Range::Between(0, 1), Range::Between(1, HUGE_VAL)).nan);
    EXPECT_TRUE(shader::RangeMul(Range::Between(0, 1), Range::Between(-HUGE_VAL, 1)).nan);
    // Here the sum can meet plus infinity with minus infinity. In the next check the second range
    // is finite, so the sum may be infinite but not NaN.
    EXPECT_TRUE(shader::RangeAdd(Range::Between(0, HUGE_VAL), Range::Between(-HUGE_VAL, 0)).nan);
    EXPECT_FALSE(shader::RangeAdd(Range::Between(0, HUGE_VAL), Range::Between(-1, 0)).nan);
    // A product past the float range is infinite.
    EXPECT_EQ(shader::RangeMul(Range::Between(1e30, 1e30), Range::Between(1e30, 1e30)).hi, HUGE_VAL);
}

}  // namespace
