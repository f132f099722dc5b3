// The parser on bytecode that did not come from our assembler, and on bytecode it must refuse.
#include <gtest/gtest.h>

#include "shader/shader.h"

namespace {

// Each row feeds a hand-written token stream to the parser. The message is only a fragment of the
// expected error, but it ties the row to one particular check, so a stream refused for some other
// reason still fails the test.
struct Bad {
    const char* what;
    std::vector<uint32_t> tokens;
    const char* message;  // a part of the error
};

TEST(ShaderBytecode, parse_refuses_bytecode_outside_the_implemented_set) {
    // Three rows worked through. In "wrong length in 2.0" the opcode token 0x03000001 claims three
    // operand tokens, but mov has two, as in 0x02000001. In "comment past the end" 0x0005FFFE
    // announces five comment tokens and only two follow. For the wrapping rows, major * 16 + minor
    // kept in eight bits turns 17.4 into 276 - 256 = 20, the same as 1.4, and 130.0 into 2080 -
    // 2048 = 32, the same as 2.0.
    const Bad cases[] = {
        {"empty", {}, "empty"},
        {"not a version", {0x12345678u, 0xFFFFu}, "version"},
        {"vs_3_0", {0xFFFE0300u, 0xFFFFu}, "unsupported"},
        {"ps_1_2", {0xFFFF0102u, 0xFFFFu}, "unsupported"},
        {"no end token", {0xFFFE0101u, 0x00000000u}, "end"},
        {"texbem is not implemented",
         {0xFFFF0101u, 0x00000043u, 0xB00F0001u, 0xB0E40000u, 0xFFFFu},
         "not implemented"},
        {"rcp in ps_1_1", {0xFFFF0101u, 0x00000006u, 0x800F0000u, 0x90FF0000u, 0xFFFFu}, "rcp"},
        {"wrong length in 2.0", {0xFFFF0200u, 0x03000001u, 0x800F0800u, 0xA0E40000u, 0xFFFFu}, "length"},
        {"input read without dcl",
         {0xFFFE0101u, 0x00000001u, 0xC00F0000u, 0x90E40000u, 0xFFFFu},
         "without dcl"},
        {"truncated operands", {0xFFFE0101u, 0x00000002u, 0x800F0000u}, "source"},
        {"comment past the end", {0xFFFE0101u, 0x0005FFFEu, 0u, 0xFFFFu}, "comment"},
        {"unknown source modifier",
         {0xFFFF0200u, 0x02000001u, 0x800F0800u, 0xAEE40000u, 0xFFFFu},
         "modifier"},
        {"bad sampler type", {0xFFFF0200u, 0x0200001Fu, 0x88000000u, 0xA00F0800u, 0xFFFFu}, "sampler type"},
        {"major version 17 would wrap onto ps_1_4", {0xFFFF1104u, 0xFFFFu}, "unsupported"},
        {"major version 130 would wrap onto ps_2_0", {0xFFFF8200u, 0xFFFFu}, "unsupported"},
        {"def with a write mask",
         {0xFFFF0104u, 0x00000051u, 0xA00E0000u, 0u, 0u, 0u, 0u, 0xFFFFu},
         "def takes no write mask"},
        {"def with a result modifier",
         {0xFFFF0104u, 0x00000051u, 0xA01F0000u, 0u, 0u, 0u, 0u, 0xFFFFu},
         "def takes no result modifier"},
        {"dcl with an empty write mask",
         {0xFFFE0101u, 0x0000001Fu, 0x80000000u, 0x90000000u, 0x00000001u, 0xC00F0000u, 0x90E40000u, 0xFFFFu},
         "empty write mask"},
        {"co-issued phase",
         {0xFFFF0104u, 0x00000042u, 0x800F0000u, 0xB0E40000u, 0x4000FFFDu, 0x00000001u, 0x800F0000u, 0x80E40000u,
          0xFFFFu},
         "phase cannot be co-issued"},
        {"dcl with a result modifier",
         {0xFFFF0200u, 0x0200001Fu, 0x80000000u, 0x901F0000u, 0x02000001u, 0x800F0800u, 0x90E40000u, 0xFFFFu},
         "dcl takes no result modifier"},
    };
    for (const Bad& c : cases) {
        // A new program and error string for each row keep text left by an earlier refusal from
        // satisfying a later row.
        shader::Program p;
        std::string error;
        // EXPECT rather than ASSERT lets the remaining rows run after a failure, and c.what tells
        // which row it was.
        EXPECT_FALSE(shader::Parse(c.tokens, p, error)) << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

// Comment tokens (as other tools embed them) are skipped, and reading stops at the end token.
TEST(ShaderBytecode, parse_skips_comments_and_stops_at_the_end_token) {
    // The high half of 0x0002FFFE is the comment's length, 2, so the parser has to step over two
    // tokens before it looks for the next opcode.
    const std::vector<uint32_t> tokens = {
        0xFFFF0200u,                            // ps_2_0
        0x0002FFFEu, 0x42415443u, 0x00000000u,  // a two-token comment
        0x0200001Fu, 0x80000000u, 0x900F0000u,  // dcl v0
        0x02000001u, 0x800F0800u, 0x90E40000u,  // mov oC0, v0
        0x0000FFFFu, 0xDEADBEEFu,               // end, then bytes that are not read
    };
    shader::Program p;
    std::string error;
    ASSERT_TRUE(shader::Parse(tokens, p, error)) << error;
    EXPECT_EQ("ps_2_0\ndcl v0\nmov oC0, v0\n", shader::Dump(p));
    // This overload receives a bare pointer and no length, so the end token alone can tell it
    // where to stop. Equal dumps show that both overloads read the same program.
    shader::Program fromPointer;
    ASSERT_TRUE(shader::Parse(tokens.data(), fromPointer, error)) << error;
    EXPECT_EQ(shader::Dump(p), shader::Dump(fromPointer));
}

// Bit n of the mask stands for stage n, so tex t0 and tex t3 give 1 + 8 = 0x9. In ps_1_4 the
// destination register selects the stage: texld r2 gives 0x4, and texcrd adds nothing because it
// only copies coordinates. In ps_2_0 the sampler register decides, so s5 gives 0x20 although the
// result goes to r0. texkill samples nothing.
TEST(ShaderBytecode, sampler_mask_names_the_stages_a_pixel_shader_samples) {
    struct Case {
        const char* text;
        uint16_t mask;
    };
    const Case cases[] = {
        {"ps_1_1\ntex t0\ntex t3\nmov r0, t0\n", 0x9},
        {"ps_1_4\ntexcrd r0.rgb, t0\nphase\ntexld r2, r0\nmov r0, r2\n", 0x4},
        {"ps_2_0\ndcl t0\ndcl_2d s5\ntexld r0, t0, s5\nmov oC0, r0\n", 0x20},
        {"ps_2_0\ndcl t0\ntexkill t0\nmov oC0, t0\n", 0},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> tokens;
        std::string error;
        ASSERT_TRUE(shader::Assemble(c.text, tokens, error)) << error;
        shader::Program p;
        ASSERT_TRUE(shader::Parse(tokens, p, error)) << error;
        EXPECT_EQ(c.mask, shader::SamplerMask(p)) << c.text;
    }
}

// Only v0 is read by the code, yet v1 and v4 must be listed too: the list comes from the
// declarations, not from use. The gap between v1 and v4 shows that reg is the register number and
// not the position in the list.
TEST(ShaderBytecode, vertex_inputs_follow_the_dcl_list) {
    std::vector<uint32_t> tokens;
    std::string error;
    ASSERT_TRUE(shader::Assemble(
        "vs_2_0\ndcl_position v0\ndcl_blendweight v1\ndcl_texcoord2 v4\nmov oPos, v0\n", tokens, error))
        << error;
    shader::Program p;
    ASSERT_TRUE(shader::Parse(tokens, p, error)) << error;
    auto inputs = shader::VertexInputs(p);
    // ASSERT stops here on a wrong size, because the lines below index the first three entries.
    ASSERT_EQ(3u, inputs.size());
    EXPECT_EQ(0, inputs[0].reg);
    EXPECT_EQ(0, inputs[0].usage);
    EXPECT_EQ(1, inputs[1].reg);
    EXPECT_EQ(1, inputs[1].usage);
    EXPECT_EQ(4, inputs[2].reg);
    // dcl_texcoord2 splits into usage 5 and index 2. The GL harness looks up vertex data by this
    // same pair.
    EXPECT_EQ(5, inputs[2].usage);
    EXPECT_EQ(2, inputs[2].usageIndex);
}

// Starting from equal keys, one field is changed at a time. Equal keys must hash alike; unequal
// keys may collide in principle, so the EXPECT_NE lines on the hash ask for more than a hash owes
// and would catch a field left out of it.
TEST(ShaderBytecode, shader_key_equality_and_hash_see_every_field) {
    shader::ShaderKey a, b;
    shader::ShaderKeyHash h;
    EXPECT_EQ(a, b);
    EXPECT_EQ(h(a), h(b));
    b.samplers[3] = shader::SamplerType::Volume;
    EXPECT_NE(a, b);
    EXPECT_NE(h(a), h(b));
    // Going back to a undoes the sampler change, so the next difference in the hash can come only
    // from fogEnable.
    b = a;
    b.fogEnable = true;
    EXPECT_NE(h(a), h(b));
    b = a;
    b.alphaFunc = 7;
    EXPECT_NE(h(a), h(b));
}

}  // namespace

namespace {

// EXPECT is used because the ASSERT macros need a function that returns void. A failed assembly is
// therefore recorded, and the caller still gets whatever tokens were written.
std::vector<uint32_t> Assembled(const char* text) {
    std::vector<uint32_t> tokens;
    std::string error;
    EXPECT_TRUE(shader::Assemble(text, tokens, error)) << error;
    return tokens;
}

// One vertex shader and two pixel shaders that between them use relative addressing,
// multi-register instructions, a phase, a co-issued pair, source and result modifiers and a cube
// sampler, so that damage lands on many kinds of token.
const char* const kSamples[] = {
    "vs_2_0\ndcl_position v0\ndcl_blendindices v1\ndef c5, 1, 2, 3, 4\nmova a0.x, v1.x\n"
    "m4x4 oPos, v0, c[a0.x + 8]\nsincos r0.xy, v0.x, c1, c2\nmov oT0, r0\n",
    "ps_1_4\ntexld r0, t0\ntexcrd r1.rgb, t1_dz.xyz\nphase\ntexld r2, r1\nmul_x2 r0.rgb, r0, r2_bx2\n"
    "+mov_sat r0.a, 1-r2.b\n",
    "ps_2_0\ndcl t0\ndcl_cube s1\ntexldp r0, t0, s1\ntexkill r0\nmad_pp oC0, r0, c0, -c1\n",
};

// Streams cut short never parse; single-bit damage either parses into something the writers
// handle or is refused, never a crash or a throw.
TEST(ShaderBytecode, damaged_streams_are_refused_or_translated) {
    for (const char* text : kSamples) {
        std::vector<uint32_t> tokens = Assembled(text);
        // n stops short of the full size, so each cut loses at least the end token, which comes
        // last. n = 0 covers the empty stream.
        for (size_t n = 0; n < tokens.size(); ++n) {
            shader::Program p;
            std::string error;
            EXPECT_FALSE(shader::Parse(std::span(tokens.data(), n), p, error)) << text << " cut at " << n;
        }
        for (size_t i = 0; i < tokens.size(); ++i)
            for (int bit = 0; bit < 32; ++bit) {
                std::vector<uint32_t> damaged = tokens;
                // The shift is done on an unsigned 1 so that bit 31 is well defined.
                damaged[i] ^= 1u << bit;
                shader::Program p;
                std::string error;
                // A refusal is a good outcome here, so it moves on without a check.
                if (!shader::Parse(damaged, p, error)) continue;
                // The writer is chosen by the parsed stage and not by the sample, because the
                // damage may have changed it: flipping bit 16 turns the version token 0xFFFE0200
                // into 0xFFFF0200, a pixel shader. The generated text is thrown away, as only an
                // exception or a crash counts.
                EXPECT_NO_THROW({
                    if (p.stage == shader::Stage::Vertex)
                        (void)shader::WriteVertexGlsl(p);
                    else
                        (void)shader::WritePixelGlsl(p, shader::ShaderKey{});
                    (void)shader::Dump(p);
                }) << "token "
                   << i << " bit " << bit;
            }
    }
}

}  // namespace
