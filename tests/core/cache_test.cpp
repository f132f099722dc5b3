// The world's caches (state blocks, mesh buffers, shaders) and the texture cache, over a real
// headless device whose calls are recorded.
#include <gtest/gtest.h>
#include <zlib.h>

#include <d3dx9.h>

#include <cinttypes>
#include <cstring>

#include "../platform/d3dx9/test_images.h"
#include "MeshRecord.h"
#include "TextureCache.h"
#include "VBServer.h"
#include "VSServer.h"
#include "SBServer.h"
#include "cache_fixture.h"

namespace {

using testimages::Bmp;
using testimages::Deflate;

// ---- state blocks ----

using SBServerTest = CacheTest;

// The script is static because the table stores its address, both as the key and in scripts. Two
// calls with the same array must therefore meet in one entry, with the device recording only once.
TEST_F(SBServerTest, same_script_address_gives_one_state_block_recorded_and_logged_once) {
    static StateBlockScript script[] = {D3DRS_ZWRITEENABLE, 1, -1};
    SBServer& sb = *app->world->sbServer;
    const intptr_t first = sb.Create(script);
    const intptr_t second = sb.Create(script);
    EXPECT_NE(first, -1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(sb.count, 1);
    EXPECT_EQ(recorder.Calls("BeginStateBlock").size(), 1u);
    char line[64];
    // The address is part of the searched text, so log lines about other scripts are not counted.
    std::snprintf(line, sizeof line, "Create New State Block Data:%" PRIXPTR, reinterpret_cast<uintptr_t>(script));
    EXPECT_EQ(Occurrences(LogFile(), line), 1u);
}

// One script and the trace lines it must produce between BeginStateBlock and EndStateBlock. The
// words end with -1, and the name becomes the test's name.
struct ScriptCase {
    const char* name;
    std::vector<StateBlockScript> words;
    bool pixelShaders;
    std::vector<std::string> recorded;
};

// Each case runs as its own test with a new world. That matters because blocks are found by script
// address, and a later vector could be given the memory of an earlier one.
class SBServerScripts : public CacheTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(SBServerScripts, records_the_script_words_in_order) {
    const ScriptCase& c = GetParam();
    fakes::SetPixelShaderSupport(c.pixelShaders);
    // The parameter is const, so data() on it would give a pointer to const; the copy gives Create
    // a writable array.
    std::vector<StateBlockScript> words = c.words;
    app->world->sbServer->Create(words.data());
    std::vector<std::string> between;
    bool inside = false;
    // The end is checked before the line is kept and the beginning after it, so neither marker is
    // collected: "BeginStateBlock", "RS 14 1", "EndStateBlock" leaves only "RS 14 1".
    for (const auto& t : recorder.trace) {
        if (t == "EndStateBlock") inside = false;
        if (inside) between.push_back(t);
        if (t == "BeginStateBlock") inside = true;
    }
    EXPECT_EQ(between, c.recorded);
}

// Words 1 and 2 open a colour or alpha group: a count, the stage, the operation, then the
// arguments. So 1, 4, 0, 4, 2, 3, 1 means four values on stage 0, and gives operation 4, arg1 2,
// arg2 3 and arg0 1 (state 26). With count 7 only the operation is read, and the following 22, 1
// is a render state again. Direct3D 9 render states start at 7, so the small words cannot be
// mistaken for them.
INSTANTIATE_TEST_SUITE_P(
    Scripts, SBServerScripts,
    ::testing::Values(
        ScriptCase{"colour_four_values_op_then_arg1_arg2_arg0", {1, 4, 0, 4, 2, 3, 1, -1}, true,
                   {"TSS 0 1 4", "TSS 0 2 2", "TSS 0 3 3", "TSS 0 26 1"}},
        ScriptCase{"alpha_three_values_op_then_arg1_arg2", {2, 3, 1, 4, 2, 3, -1}, true,
                   {"TSS 1 4 4", "TSS 1 5 2", "TSS 1 6 3"}},
        ScriptCase{"colour_count_out_of_range_sets_the_op_alone", {1, 7, 0, 4, 22, 1, -1}, true,
                   {"TSS 0 1 4", "RS 22 1"}},
        ScriptCase{"word_3_ends_the_script_with_pixel_shaders", {14, 1, 3, 1, 1, 0, 4, 27, 0, -1}, true, {"RS 14 1"}},
        ScriptCase{"word_3_is_skipped_without_pixel_shaders", {14, 1, 3, 1, 1, 0, 4, 27, 0, -1}, false,
                   {"RS 14 1", "TSS 0 1 4", "RS 27 0"}},
        ScriptCase{"render_states_with_values", {22, 1, 28, 0, 60, 0xFF, -1}, true, {"RS 22 1", "RS 28 0", "RS 60 255"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Handle -1 stands for no block, the same value an emptied table entry holds. It must be caught
// before it is used as a pointer.
TEST_F(SBServerTest, set_sb_of_minus_one_logs_and_applies_nothing) {
    SBServer& sb = *app->world->sbServer;
    sb.SetSB(-1);
    EXPECT_EQ(sb.current, -1);
    EXPECT_NE(LogFile().find("VIRU SBServer::SetSB"), std::string::npos);
}

TEST_F(SBServerTest, applying_a_block_sets_its_states_and_a_stranger_is_reported) {
    static StateBlockScript script[] = {D3DRS_TEXTUREFACTOR, 0x12345678, -1};
    SBServer& sb = *app->world->sbServer;
    const intptr_t h = sb.Create(script);
    sb.SetSB(h);
    DWORD factor = 0;
    // The state is read from the real device, which shows that the block was applied and not
    // merely noted as current.
    recorder.real->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
    EXPECT_EQ(factor, 0x12345678u);
    EXPECT_EQ(sb.current, h);
    EXPECT_EQ(debugText, "");
    // A block the table does not hold is applied and reported.
    IDirect3DStateBlock9* stranger = nullptr;
    // Made on the real device, past both the recorder and the table, so the table cannot know it.
    // A handle is simply the block's pointer as an integer, which is why the cast below is enough
    // to pass it in.
    ASSERT_EQ(recorder.real->BeginStateBlock(), D3D_OK);
    ASSERT_EQ(recorder.real->EndStateBlock(&stranger), D3D_OK);
    sb.SetSB(reinterpret_cast<intptr_t>(stranger));
    EXPECT_NE(debugText.find("Illegal SB:"), std::string::npos);
    // The test made this block and holds its reference; the table never took it over.
    stranger->Release();
}

// State blocks do not survive a device reset, so the entry must go along with the block. If the
// script stayed in the table, the next Create would return a dead handle instead of recording
// again.
TEST_F(SBServerTest, invalidate_empties_the_table_and_the_next_create_records_again) {
    static StateBlockScript script[] = {D3DRS_ZWRITEENABLE, 1, -1};
    SBServer& sb = *app->world->sbServer;
    sb.Create(script);
    EXPECT_EQ(sb.InvalidateDeviceObjects(), 0);
    EXPECT_EQ(sb.count, 0);
    EXPECT_EQ(sb.handles[0], -1);
    EXPECT_EQ(sb.scripts[0], nullptr);
    sb.Create(script);
    EXPECT_EQ(recorder.Calls("BeginStateBlock").size(), 2u);
}

// ---- mesh records and buffers ----

struct Vertex32 {
    // Eight floats make 32 bytes, the stride given in Record. Four such vertices account for the
    // 128 bytes expected of the vertex buffer.
    float p[3], n[3], t[2];
};

class VBServerTest : public CacheTest {
protected:
    Vertex32 vertices[4] = {{{0, 0, 0}, {0, 1, 0}, {0, 0}}, {{1, 0, 0}, {0, 1, 0}, {1, 0}},
                            {{0, 0, 1}, {0, 1, 0}, {0, 1}}, {{1, 0, 1}, {0, 1, 0}, {1, 1}}};
    // Two triangles that share the edge between vertices 1 and 2. As a list they take 2 x 3
    // indices of 2 bytes, 12 bytes in all.
    uint16_t indices[6] = {0, 1, 2, 1, 3, 2};
    // One range over the whole mesh: attribute 0, two faces from face 0, four vertices from vertex
    // 0.
    D3DXATTRIBUTERANGE ranges[1] = {{0, 0, 2, 0, 4}};

    // Every record made here points at the fixture's own arrays. Those common addresses are what
    // makes separate records meet in one table entry.
    MeshRecord Record() {
        MeshRecord r;
        r.Fill(4, vertices, 2, indices, 0x112, 32, ranges, 1);
        return r;
    }
    VBServer& vb() { return *app->world->vbServer; }
};

TEST_F(VBServerTest, two_records_over_one_array_share_both_buffers) {
    MeshRecord a = Record(), b = Record();
    ASSERT_EQ(vb().Create2(&a, 0), D3D_OK);
    // The length of the whole trace is compared, so a device call of any recorded kind by the
    // second Create2 would show, not only a buffer creation.
    const size_t created = recorder.trace.size();
    ASSERT_EQ(vb().Create2(&b, 0), D3D_OK);
    EXPECT_EQ(recorder.trace.size(), created) << "the second record created something";
    EXPECT_EQ(a.vertexBuffer, b.vertexBuffer);
    EXPECT_EQ(a.indexBuffer, b.indexBuffer);
    EXPECT_EQ(vb().count, 1);
    EXPECT_EQ(Occurrences(LogFile(), "VBServer::Create2 new VB"), 1u);
    // The copies carry the buffers without a reference of their own.
    a.vertexBuffer = b.vertexBuffer = nullptr;
    a.indexBuffer = b.indexBuffer = nullptr;
}

// Buffers in the default pool are lost on a reset, but the table keeps its entry and only clears
// the pointer. The next Create2 over the same arrays fills that entry again, so buffers are
// created twice while the "new VB" line, written for a new entry, appears once.
TEST_F(VBServerTest, invalidate_keeps_the_entry_and_recreates_buffers_in_it) {
    MeshRecord a = Record();
    ASSERT_EQ(vb().Create2(&a, 0), D3D_OK);
    vb().InvalidateDeviceObjects();
    EXPECT_EQ(vb().count, 1);
    EXPECT_EQ(vb().table[0].vertexBuffer, nullptr);
    ASSERT_EQ(vb().Create2(&a, 0), D3D_OK);
    EXPECT_EQ(vb().count, 1);
    EXPECT_EQ(vb().table[0].vertexBuffer, a.vertexBuffer);
    EXPECT_EQ(recorder.Calls("CreateVertexBuffer").size(), 2u);
    EXPECT_EQ(Occurrences(LogFile(), "VBServer::Create2 new VB"), 1u);
    // The table holds the reference to both buffers, so the record lets go of its pointers before
    // it is destroyed.
    a.vertexBuffer = nullptr;
    a.indexBuffer = nullptr;
}

TEST_F(VBServerTest, index_buffer_size_follows_strips_or_lists_and_uploads_the_arrays) {
    struct {
        int32_t useStrips;
        const char* expected;
    } cases[] = {{0, "CreateIndexBuffer 12"}, {1, "CreateIndexBuffer 4"}};
    for (const auto& c : cases) {
        recorder.trace.clear();
        // Both steps are needed between the cases: invalidating alone keeps the entry, as the test
        // above shows, and the second case must start from an empty table.
        vb().InvalidateDeviceObjects();
        vb().DeleteDeviceObjects();
        MeshRecord a = Record();
        ASSERT_EQ(vb().Create2(&a, c.useStrips), D3D_OK);
        EXPECT_EQ(recorder.Calls("CreateIndexBuffer"), std::vector<std::string>{c.expected});
        EXPECT_EQ(recorder.Calls("CreateVertexBuffer"), std::vector<std::string>{"CreateVertexBuffer 128"});
        void* p = nullptr;
        ASSERT_EQ(a.indexBuffer->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
        // Only as many bytes are compared as the index buffer of this case holds.
        EXPECT_EQ(std::memcmp(p, indices, c.useStrips ? 4 : 12), 0);
        a.indexBuffer->Unlock();
        ASSERT_EQ(a.vertexBuffer->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
        EXPECT_EQ(std::memcmp(p, vertices, sizeof vertices), 0);
        a.vertexBuffer->Unlock();
        a.vertexBuffer = nullptr;
        a.indexBuffer = nullptr;
    }
}

// With externalVertexBuffer set, the vertices come from a buffer made elsewhere, so the table must
// not create one of its own; the indices still need theirs.
TEST_F(VBServerTest, an_external_vertex_buffer_gets_only_an_index_buffer) {
    MeshRecord a = Record();
    a.externalVertexBuffer = 1;
    ASSERT_EQ(vb().Create2(&a, 0), D3D_OK);
    EXPECT_TRUE(recorder.Calls("CreateVertexBuffer").empty());
    EXPECT_EQ(recorder.Calls("CreateIndexBuffer").size(), 1u);
    a.indexBuffer = nullptr;
}

TEST_F(VBServerTest, set_stream_returns_quiet_or_the_table_index_and_reports_strangers) {
    MeshRecord a = Record();
    ASSERT_EQ(vb().Create2(&a, 0), D3D_OK);
    // The last argument chooses the mode. With 0 the buffer is looked up and its table index
    // returned, here 0 for the first entry; any other value is returned as it is, without a
    // report.
    EXPECT_EQ(vb().SetStream(0, a.vertexBuffer, 32, 0), 0);
    EXPECT_EQ(vb().SetStream(1, a.vertexBuffer, 32, 7), 7);
    EXPECT_EQ(vb().currentVertexBuffers[1], reinterpret_cast<intptr_t>(a.vertexBuffer));
    EXPECT_EQ(vb().SetIndices(a.indexBuffer, 0), 0);
    EXPECT_EQ(debugText, "");
    IDirect3DVertexBuffer9* stranger = nullptr;
    // Created on the real device, so the table has no entry for it.
    ASSERT_EQ(recorder.real->CreateVertexBuffer(64, 0, 0, D3DPOOL_DEFAULT, &stranger, nullptr), D3D_OK);
    // The quiet call has to come before the reporting one, because the check after it needs
    // debugText to be still empty.
    EXPECT_EQ(vb().SetStream(0, stranger, 32, 3), 3);
    EXPECT_EQ(debugText, "") << "a quiet call reported";
    vb().SetStream(0, stranger, 32, 0);
    EXPECT_NE(debugText.find("Illegal VB:"), std::string::npos);
    EXPECT_EQ(recorder.Calls("SetStreamSource").back(), "SetStreamSource 0 0 32");
    stranger->Release();
    a.vertexBuffer = nullptr;
    a.indexBuffer = nullptr;
}

TEST_F(VBServerTest, set_stream_of_a_null_buffer_stops_the_program) {
    // The call runs in a child process, so its exit with code 1 ends only the child and the test
    // run goes on.
    EXPECT_EXIT(vb().SetStream(0, nullptr, 20, 1), ::testing::ExitedWithCode(1), "");
}

// A plain TEST without the fixture: filling and copying records needs no device, as no buffer is
// created.
TEST(MeshRecordCopy, a_copy_owns_its_ranges_and_frees_the_ones_it_held) {
    uint8_t vertexBytes[32] = {};
    uint16_t idx[3] = {0, 0, 0};
    D3DXATTRIBUTERANGE first[2] = {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}};
    D3DXATTRIBUTERANGE second[1] = {{11, 12, 13, 14, 15}};
    MeshRecord a, b;
    a.Fill(1, vertexBytes, 1, idx, 0x112, 32, first, 2);
    // Format, stride and number of ranges all differ from a's, so the values checked after the
    // assignment can only have come from a.
    b.Fill(1, vertexBytes, 1, idx, 0x12, 24, second, 1);
    // A leak checker sees b's old array when assignment does not free it.
    b = a;
    ASSERT_EQ(b.attributeCount, 2);
    // Different address but equal content: the ranges are copied in depth, so either record can
    // free its own array without touching the other's.
    EXPECT_NE(b.attributeRanges, a.attributeRanges);
    EXPECT_EQ(std::memcmp(b.attributeRanges, first, sizeof first), 0);
    EXPECT_EQ(b.fvf, 0x112u);
    EXPECT_EQ(b.callerOwned, 1);
    MeshRecord empty;
    // Assigning a record without ranges must leave null and zero together, or a later loop over
    // attributeCount would read through a null pointer.
    b = empty;
    EXPECT_EQ(b.attributeRanges, nullptr);
    EXPECT_EQ(b.attributeCount, 0);
}

// ---- shaders ----

constexpr D3DVERTEXELEMENT9 kPositionOnly[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    D3DDECL_END(),
};

class VSServerTest : public CacheTest {
protected:
    VSServer& vs() { return *app->world->vsServer; }
    // The assembler text is packed because the descriptors used here carry compressed source,
    // which Create unpacks before assembling.
    std::vector<uint8_t> vertexText = Deflate(Text("vs_1_1\ndcl_position v0\nmov oPos, v0\n"));
    std::vector<uint8_t> pixelText = Deflate(Text("ps_1_1\nmov r0, v0\n"));
    // strlen leaves out the closing zero, so the packed text has no terminator and its length
    // comes from the vector alone.
    static std::vector<uint8_t> Text(const char* t) { return std::vector<uint8_t>(t, t + std::strlen(t)); }
    // The descriptor keeps a pointer into the vector, not a copy. The vector must outlive it and
    // must not be resized, since the address is also the cache's key.
    ShaderDescriptor Vertex(const std::vector<uint8_t>& s) {
        return {2, kPositionOnly, s.data(), static_cast<uint32_t>(s.size())};
    }
};

// Two separate descriptors point at the same bytes. One shader comes out, so it is the source's
// address that counts and not the descriptor's.
TEST_F(VSServerTest, same_source_gives_one_shader_and_one_declaration) {
    ShaderDescriptor a = Vertex(vertexText), b = Vertex(vertexText);
    IDirect3DVertexDeclaration9 *da = nullptr, *db = nullptr;
    const intptr_t ha = vs().Create(&a, &da);
    const intptr_t hb = vs().Create(&b, &db);
    EXPECT_NE(ha, kNoShader);
    EXPECT_EQ(ha, hb);
    EXPECT_EQ(da, db);
    EXPECT_NE(da, nullptr);
    EXPECT_EQ(vs().count, 1);
    EXPECT_EQ(recorder.Calls("CreateVertexShader").size(), 1u);
    EXPECT_EQ(Occurrences(LogFile(), "======= Create Vertex Shader : "), 1u);
}

TEST_F(VSServerTest, pixel_shaders_without_device_support_give_minus_two_uncached) {
    fakes::SetPixelShaderSupport(false);
    ShaderDescriptor p{4, nullptr, pixelText.data(), static_cast<uint32_t>(pixelText.size())};
    // A pointer value that is not null, so the check for null below proves that Create writes the
    // output even when it refuses the shader.
    IDirect3DVertexDeclaration9* d = reinterpret_cast<IDirect3DVertexDeclaration9*>(1);
    EXPECT_EQ(vs().Create(&p, &d), kNoPixelShader);
    EXPECT_EQ(vs().Create(&p, &d), kNoPixelShader);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(vs().count, 0);
    // The refusal was not stored, so the same source is assembled normally once support is there.
    // Had -2 been cached, the shader would stay missing.
    fakes::SetPixelShaderSupport(true);
    EXPECT_NE(vs().Create(&p, &d), kNoPixelShader);
    EXPECT_EQ(recorder.Calls("CreatePixelShader").size(), 1u);
    EXPECT_EQ(d, nullptr);
}

TEST_F(VSServerTest, a_kind_outside_one_to_four_creates_nothing) {
    // The size is 0 although the pointer is valid; an unknown kind has to be turned away before
    // the source matters, and without any device call.
    ShaderDescriptor odd{7, nullptr, vertexText.data(), 0};
    IDirect3DVertexDeclaration9* d = nullptr;
    EXPECT_EQ(vs().Create(&odd, &d), kNoShader);
    EXPECT_TRUE(recorder.trace.empty());
}

TEST_F(VSServerTest, invalidate_empties_and_a_known_source_is_created_again) {
    ShaderDescriptor a = Vertex(vertexText);
    IDirect3DVertexDeclaration9* d = nullptr;
    vs().Create(&a, &d);
    EXPECT_EQ(vs().InvalidateDeviceObjects(), 0);
    // Unlike the mesh table, which keeps its entries, this cache drops them entirely. The second
    // Create therefore counts as new and writes its log line again.
    EXPECT_EQ(vs().count, 0);
    vs().Create(&a, &d);
    EXPECT_EQ(recorder.Calls("CreateVertexShader").size(), 2u);
    EXPECT_EQ(Occurrences(LogFile(), "======= Create Vertex Shader : "), 2u);
}

TEST_F(VSServerTest, a_129th_distinct_source_logs_the_overflow_and_stops_the_program) {
    // The cache keys on the source's address: 129 copies of one text are 129 sources.
    std::vector<std::vector<uint8_t>> sources(129, pixelText);
    // The descriptors point into the vectors in sources, which stay unchanged from here on, so all
    // 129 addresses remain distinct and valid.
    std::vector<ShaderDescriptor> descriptors;
    for (const auto& source : sources)
        descriptors.push_back({4, nullptr, source.data(), static_cast<uint32_t>(source.size())});
    IDirect3DVertexDeclaration9* d = nullptr;
    // Asking for more than 0 also rules out kNoPixelShader, which is negative, so each of the 128
    // entries holds a real shader.
    for (int i = 0; i < 128; ++i) ASSERT_GT(vs().Create(&descriptors[i], &d), 0) << i;
    EXPECT_EQ(vs().count, 128);
    // A known source is still found in a full cache.
    EXPECT_EQ(vs().Create(&descriptors[127], &d), vs().handles[127]);
    EXPECT_EQ(Occurrences(LogFile(), "VIRU!! VS Array Over!"), 0u);
    // The overflow ends a child process that started with the filled cache. Its log line stays in
    // the file, where the parent can count it afterwards.
    EXPECT_EXIT(vs().Create(&descriptors[128], &d), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(Occurrences(LogFile(), "VIRU!! VS Array Over!\r\n"), 1u);
    EXPECT_EQ(vs().count, 128);
}

TEST_F(VSServerTest, set_shaders_with_minus_two_sets_a_null_pixel_shader) {
    ShaderDescriptor a = Vertex(vertexText);
    IDirect3DVertexDeclaration9* d = nullptr;
    const intptr_t h = vs().Create(&a, &d);
    // Drops the lines from creating the shader, so that the comparison covers exactly the calls of
    // SetShaders and their order.
    recorder.trace.clear();
    EXPECT_EQ(vs().SetShaders(h, kNoPixelShader, d), 0);
    EXPECT_EQ(recorder.trace,
              (std::vector<std::string>{"SetVertexDeclaration", "SetVertexShader", "SetPixelShader null"}));
    // What is remembered is the null pointer that was set on the device, not the -2 that was
    // passed in.
    EXPECT_EQ(vs().currentPixelShader, 0);
    EXPECT_EQ(vs().currentVertexShader, h);
}

TEST_F(VSServerTest, the_text_buffer_is_wiped_after_every_assembly) {
    // The constant counts bytes and a token has four, hence the division.
    uint32_t tokens[kShaderTokenBytes / 4] = {};
    std::vector<uint8_t> bad = Deflate(Text("vs_1_1\nfrobnicate r0\n"));
    // The good text comes first and the bad one second. The wipe must happen on both ways out, and
    // the version token checked after the loop shows that the failed assembly left the earlier
    // tokens alone.
    for (const std::vector<uint8_t>* source : {&vertexText, &bad}) {
        ExpandAssembleShader(source->data(), static_cast<uint32_t>(source->size()), tokens);
        for (uint32_t i = 0; i < kShaderTextBytes; ++i)
            ASSERT_EQ(ShaderTextBuffer[i], 0xCC) << "byte " << i;
    }
    EXPECT_EQ(tokens[0], 0xFFFE0101u) << "the good text left no vs_1_1 version token";
    EXPECT_NE(LogFile().find("VS ASM Error : "), std::string::npos);
}

TEST_F(VSServerTest, an_assembled_shader_longer_than_the_token_buffer_is_an_error) {
    std::string text = "vs_2_0\ndcl_position v0\n";
    // Each mad takes five tokens: the instruction, the target and three sources. 240 of them make
    // 1200 tokens or 4800 bytes, while 241 instructions still fit the 256 that vs_2_0 allows, so
    // the assembler accepts the text and only the buffer is too small.
    for (int i = 0; i < 240; ++i) text += "mad r0, v0, v0, v0\n";
    text += "mov oPos, r0\n";
    const std::vector<uint8_t> packed = Deflate(std::vector<uint8_t>(text.begin(), text.end()));
    // 64 words longer than the token buffer and filled with a pattern, so a write inside the
    // buffer or just past its end would be seen. The error must leave every word untouched.
    std::vector<uint32_t> room(kShaderTokenBytes / 4 + 64, 0xABABABAB);
    EXPECT_LT(ExpandAssembleShader(packed.data(), static_cast<uint32_t>(packed.size()), room.data()), 0);
    for (size_t i = 0; i < room.size(); ++i) ASSERT_EQ(room[i], 0xABABABABu) << "word " << i << " written";
    // The assembler could also refuse the text for its own reasons with a negative result; this
    // message tells the two failures apart.
    EXPECT_NE(LogFile().find("VS ASM Error : token stream longer than the token buffer"), std::string::npos)
        << "the assembler itself refused the text, so the test shows nothing";
}

// ---- textures ----

class TextureCacheTest : public CacheTest {
protected:
    // Eight by four pixels, the left half red and the right half blue, so a test can see from one
    // row whether the pixels arrived in place.
    std::vector<uint8_t> image = Bmp(8, 4, 24, [](uint32_t x, uint32_t) { return x < 4 ? 0xFF0000u : 0x0000FFu; });
    std::vector<uint8_t> packed = Deflate(image);
    uint32_t Size() const { return static_cast<uint32_t>(packed.size()); }
    IDirect3DDevice9* dev() { return &recorder; }
};

// The key is the address of the packed bytes and nothing else. A second request in another format
// therefore gets the texture of the first, in the format it was made with.
TEST_F(TextureCacheTest, same_address_gives_the_same_texture_even_for_another_format) {
    IDirect3DTexture9 *a = nullptr, *b = nullptr;
    ASSERT_EQ(CreateTextureFromAsset(dev(), packed.data(), Size(), &a, D3DFMT_UNKNOWN), D3D_OK);
    ASSERT_EQ(CreateTextureFromAsset(dev(), packed.data(), Size(), &b, D3DFMT_A8B8G8R8), D3D_OK);
    EXPECT_EQ(a, b);
    EXPECT_EQ(recorder.Calls("CreateTexture"), std::vector<std::string>{"CreateTexture 8x4"});
    EXPECT_EQ(textureCache.count, 1);
    char key[40];
    // Keys are stored as text, the address in upper case hexadecimal without a prefix.
    std::snprintf(key, sizeof key, "%" PRIXPTR, reinterpret_cast<uintptr_t>(packed.data()));
    EXPECT_STREQ(textureCache.keys[0], key);
    D3DSURFACE_DESC desc;
    a->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    // A full mip chain: 8x4, 4x2, 2x1 and 1x1.
    EXPECT_EQ(a->GetLevelCount(), 4u);
    EXPECT_EQ(ReleaseCachedTexture(a), 0);
}

TEST_F(TextureCacheTest, plain_images_are_used_unchanged) {
    IDirect3DTexture9* t = nullptr;
    // The bitmap is passed without being packed, so the loader has to recognise that there is
    // nothing to inflate.
    ASSERT_EQ(CreateTextureFromAsset(dev(), image.data(), static_cast<uint32_t>(image.size()), &t, D3DFMT_UNKNOWN),
              D3D_OK);
    ASSERT_NE(t, nullptr);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* row = static_cast<const uint32_t*>(lr.pBits);
    // The top byte of this format carries no colour, so it is masked off before comparing. Pixels
    // 0 and 7 are the two ends of the row, one in each half.
    EXPECT_EQ(row[0] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(row[7] & 0xFFFFFF, 0x0000FFu);
    t->UnlockRect(0);
    ReleaseCachedTexture(t);
}

// While the table has room a new texture goes to the end, even if an earlier entry is free. Entry
// 0 stays empty and count grows to 2; only a full table goes back to its gaps, as a later test
// shows.
TEST_F(TextureCacheTest, release_then_request_appends_and_the_emptied_entry_stays_empty) {
    IDirect3DTexture9* a = nullptr;
    ASSERT_EQ(CreateTextureFromAsset(dev(), packed.data(), Size(), &a, D3DFMT_UNKNOWN), D3D_OK);
    EXPECT_EQ(ReleaseCachedTexture(a), 0);
    EXPECT_EQ(textureCache.textures[0], nullptr);
    EXPECT_STREQ(textureCache.keys[0], "");
    IDirect3DTexture9* b = nullptr;
    ASSERT_EQ(CreateTextureFromAsset(dev(), packed.data(), Size(), &b, D3DFMT_UNKNOWN), D3D_OK);
    EXPECT_EQ(textureCache.count, 2);
    EXPECT_EQ(textureCache.textures[0], nullptr);
    EXPECT_EQ(textureCache.textures[1], b);
    EXPECT_EQ(recorder.Calls("CreateTexture").size(), 2u);
    ReleaseCachedTexture(b);
}

TEST_F(TextureCacheTest, releasing_a_stranger_or_null_releases_nothing) {
    IDirect3DTexture9 *a = nullptr, *stranger = nullptr;
    ASSERT_EQ(CreateTextureFromAsset(dev(), packed.data(), Size(), &a, D3DFMT_UNKNOWN), D3D_OK);
    ASSERT_EQ(recorder.real->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &stranger, nullptr), D3D_OK);
    EXPECT_EQ(ReleaseCachedTexture(stranger), 0);
    EXPECT_EQ(textureCache.textures[0], a);
    EXPECT_EQ(ReleaseCachedTexture(nullptr), 0);
    EXPECT_EQ(textureCache.textures[0], a);
    // Release returns the number of references left. One is added and taken away again, so the
    // answer 1 means the test's own reference is still in place.
    stranger->AddRef();
    EXPECT_EQ(stranger->Release(), 1u) << "the stranger lost a reference";
    stranger->Release();
    ReleaseCachedTexture(a);
}

TEST_F(TextureCacheTest, a_full_table_reuses_the_first_emptied_entry) {
    TextureCache& cache = textureCache;
    // The table is filled with keys alone, which is enough to make it full without creating a
    // texture for each entry.
    for (int i = 0; i < TextureCache::kCapacity; ++i) std::snprintf(cache.keys[i], TextureCache::kKeyBytes, "K%d", i);
    cache.count = TextureCache::kCapacity;
    // Two gaps, so the test can tell the first from any other: entry 7 must be taken and entry 9
    // must stay empty.
    cache.keys[7][0] = '\0';
    cache.keys[9][0] = '\0';
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(CreateTextureFromAsset(dev(), packed.data(), Size(), &t, D3DFMT_UNKNOWN), D3D_OK);
    EXPECT_EQ(cache.count, TextureCache::kCapacity);
    EXPECT_EQ(cache.textures[7], t);
    EXPECT_STRNE(cache.keys[7], "");
    EXPECT_STREQ(cache.keys[9], "");
    IDirect3DTexture9* again = nullptr;
    // An entry that was filled again must be found like any other, so this request returns the
    // same texture.
    ASSERT_EQ(CreateTextureFromAsset(dev(), packed.data(), Size(), &again, D3DFMT_UNKNOWN), D3D_OK);
    EXPECT_EQ(again, t);
    ReleaseCachedTexture(t);
}

TEST_F(TextureCacheTest, a_damaged_stream_fails_the_load) {
    std::vector<uint8_t> damaged = packed;
    // The first eight bytes stay as they are, then every third byte is changed: 8, 11, 14 and so
    // on. XOR with a value other than zero always alters the byte.
    for (size_t i = 8; i < damaged.size(); i += 3) damaged[i] ^= 0x5A;
    // Starts as something other than null, so the check below proves that a failed load clears the
    // output.
    IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_LT(CreateTextureFromAsset(dev(), damaged.data(), static_cast<uint32_t>(damaged.size()), &t, D3DFMT_UNKNOWN),
              0);
    EXPECT_EQ(t, nullptr);
    EXPECT_TRUE(recorder.Calls("CreateTexture").empty());
    // The other kind of damage: correct bytes that stop halfway, so the stream begins well but
    // never reaches its end.
    std::vector<uint8_t> cut(packed.begin(), packed.begin() + packed.size() / 2);
    EXPECT_LT(CreateTextureFromAsset(dev(), cut.data(), static_cast<uint32_t>(cut.size()), &t, D3DFMT_UNKNOWN), 0);
}

TEST_F(TextureCacheTest, cube_textures_are_made_anew_on_every_call) {
    std::vector<uint8_t> dds = testimages::DdsHeader(4, 4, D3DFMT_DXT1, false, 1, true);
    // A DXT1 block covers 4x4 pixels, so one block fills a whole face. Each face gets a different
    // value.
    for (int face = 0; face < 6; ++face) testimages::Dxt1Block(dds, uint16_t(0x1000 * (face + 1)));
    const std::vector<uint8_t> cubePacked = Deflate(dds);
    IDirect3DCubeTexture9 *a = nullptr, *b = nullptr;
    ASSERT_EQ(CreateCubeTextureFromAsset(dev(), cubePacked.data(), static_cast<uint32_t>(cubePacked.size()), &a),
              D3D_OK);
    ASSERT_EQ(CreateCubeTextureFromAsset(dev(), cubePacked.data(), static_cast<uint32_t>(cubePacked.size()), &b),
              D3D_OK);
    EXPECT_NE(a, b);
    EXPECT_EQ(recorder.Calls("CreateCubeTexture").size(), 2u);
    EXPECT_EQ(textureCache.count, 0);
    // Cube textures are not entered in the cache, so the caller owns each one and releases it
    // directly, not through ReleaseCachedTexture.
    a->Release();
    b->Release();
}

}  // namespace
