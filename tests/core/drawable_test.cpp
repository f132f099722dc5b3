// The drawable base, the text line and the unit quad over the recorded device, and one frame
// of text drawn by the real device.
#include <gtest/gtest.h>

#include <d3dx9.h>

#include <Assets.h>
#include <cmath>
#include <cstring>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include "../platform/d3dx9/test_images.h"
#include "C4VertexObject.h"
#include "C7TexturePanel.h"
#include "TextureCache.h"
#include "Z9SquareShader.h"
#include "cache_fixture.h"

namespace {

// Eight floats, 32 bytes with no padding, laid out as position, normal and one texture coordinate
// pair. That is the vertex the format 0x112 describes, so meshes built from it pass 0x112 together
// with stride 32.
struct MeshVertex {
    float p[3], n[3], t[2];
};

// ---- the drawable base ----

using VertexObjectTest = CacheTest;

// The arrays a and b hold equal bytes and still get slots 0 and 1, so a source is recognised by
// its address and not by its contents. The size takes no part in the match: adding a again with 99
// returns slot 0, and the recorded size stays 10.
TEST_F(VertexObjectTest, add_texture_of_the_same_data_returns_its_slot_and_keeps_the_first_size) {
    C4VertexObject o;
    static const uint8_t a[4] = {}, b[4] = {};
    EXPECT_EQ(o.AddTexture(a, 10), 0);
    EXPECT_EQ(o.AddTexture(b, 20), 1);
    EXPECT_EQ(o.AddTexture(a, 99), 0);
    EXPECT_EQ(o.textureCount, 2);
    EXPECT_EQ(o.textureSizes[0], 10u);
}

TEST_F(VertexObjectTest, an_empty_object_restores_only_its_state_block) {
    // A script is a run of state and value pairs closed by -1. D3DRS_ZWRITEENABLE is 14, which
    // gives the single "RS 14 1" between the begin and end calls.
    static StateBlockScript script[] = {D3DRS_ZWRITEENABLE, 1, -1};
    C4VertexObject o;
    o.stateBlockScript = script;
    ASSERT_EQ(o.RestoreDeviceObjects(), 0);
    EXPECT_EQ(recorder.trace, (std::vector<std::string>{"BeginStateBlock", "RS 14 1", "EndStateBlock"}));
    // A handle of -1 stands for no state block, so any other value shows that the recorded block
    // was kept.
    EXPECT_NE(o.stateBlock, -1);
}

TEST_F(VertexObjectTest, a_null_texture_source_gets_a_null_texture_without_the_cache) {
    C4VertexObject o;
    o.AddTexture(nullptr, 0);
    // The made-up pointer lets the test tell a slot that restore set to null from one it never
    // touched. It points at nothing and must be overwritten before anything releases the slot.
    o.textures[0] = reinterpret_cast<IDirect3DTexture9*>(8);
    ASSERT_EQ(o.RestoreDeviceObjects(), 0);
    EXPECT_EQ(o.textures[0], nullptr);
    EXPECT_EQ(textureCache.count, 0);
}

TEST_F(VertexObjectTest, invalidate_empties_texture_slots_so_a_second_one_releases_nothing) {
    // Texture sources are handed over compressed, so the 4 by 4 bitmap is deflated first. The
    // vector has to outlive the restores below, since the object is given only its address and
    // size.
    const std::vector<uint8_t> image =
        testimages::Deflate(testimages::Bmp(4, 4, 24, [](uint32_t, uint32_t) { return 0x808080u; }));
    C4VertexObject o;
    o.AddTexture(image.data(), static_cast<uint32_t>(image.size()));
    ASSERT_EQ(o.RestoreDeviceObjects(), 0);
    IDirect3DTexture9* made = o.textures[0];
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(o.InvalidateDeviceObjects(), 0);
    // Both holders must let go: the object's slot and the cache's entry for the same texture. If
    // either kept the pointer, a later pass could release a texture that is already gone.
    EXPECT_EQ(o.textures[0], nullptr);
    EXPECT_EQ(textureCache.textures[0], nullptr);
    // Had the slot kept its pointer, this would release the freed texture once more.
    EXPECT_EQ(o.InvalidateDeviceObjects(), 0);
    ASSERT_EQ(o.RestoreDeviceObjects(), 0);
    // The emptied entry 0 is not filled again. The second restore appends a new entry, so the
    // count goes from 1 to 2.
    EXPECT_EQ(textureCache.count, 2);
    o.InvalidateDeviceObjects();
}

TEST_F(VertexObjectTest, restore_makes_buffers_and_shaders_through_the_caches) {
    MeshVertex v[3] = {{{0, 0, 0}, {0, 1, 0}, {0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0}}, {{0, 0, 1}, {0, 1, 0}, {0, 0}}};
    uint16_t idx[3] = {0, 1, 2};
    MeshRecord r;
    r.Fill(3, v, 1, idx, 0x112, 32, nullptr, 0);
    C4VertexObject o;
    // With strips off the indices stay a plain triangle list: one face of three 16-bit indices is
    // 6 bytes, the size expected from CreateIndexBuffer below.
    o.useStrips = 0;
    o.AddMeshRecord(&r);
    static const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    static const char text[] = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
    // The terminating zero of the string is left out, so only the shader source itself is
    // compressed. The result is static, as are the text and the declaration, because the
    // descriptor stores bare pointers to them.
    static const std::vector<uint8_t> packed = testimages::Deflate(std::vector<uint8_t>(text, text + sizeof text - 1));
    const ShaderDescriptor table[] = {{2, decl, packed.data(), static_cast<uint32_t>(packed.size())}};
    o.shaderTable = table;
    o.shaderCount = 1;
    ASSERT_EQ(o.RestoreDeviceObjects(), 0);
    EXPECT_EQ(recorder.Calls("CreateIndexBuffer"), std::vector<std::string>{"CreateIndexBuffer 6"});
    // The record holds the same buffer as the first entry of the world's vertex buffer table,
    // which shows that the buffer came through the cache and was not made separately.
    EXPECT_EQ(o.meshRecords[0].vertexBuffer, app->world->vbServer->table[0].vertexBuffer);
    EXPECT_NE(o.shaders[0], 0);
    EXPECT_NE(o.declarations[0], nullptr);
    EXPECT_NE(LogFile().find("Create Vertex Shader(0)"), std::string::npos);
}

// Fourteen records fill the object. The next one ends the process with exit code 1 and returns no
// error, so callers get no chance to recover. The exit happens in the death test's child process,
// and the object here keeps its fourteen.
TEST_F(VertexObjectTest, a_fifteenth_mesh_record_stops_the_program) {
    uint8_t bytes[32] = {};
    uint16_t idx[3] = {};
    MeshRecord r;
    r.Fill(1, bytes, 1, idx, 0x112, 32, nullptr, 0);
    C4VertexObject o;
    for (int i = 0; i < 14; ++i) o.AddMeshRecord(&r);
    EXPECT_EXIT(o.AddMeshRecord(&r), ::testing::ExitedWithCode(1), "");
}

// The box only grows, and it starts at the origin. The four vertices span x 2 to 5, y -1 to 0 and
// z 0 to 3, yet the minimum x stays 0. The extent is the largest absolute coordinate of the box,
// here 5.
TEST_F(VertexObjectTest, bounds_widen_the_existing_box_by_the_vertex_step_of_the_format) {
    struct Case {
        uint32_t fvf, stride;
        D3DXVECTOR3 min, max;
        float extent;
    } cases[] = {
        // Vertices at x 2..5: the box keeps the origin it started with.
        {0x112, 32, {0, -1, 0}, {5, 0, 3}, 5},
        {0x12, 24, {0, -1, 0}, {5, 0, 3}, 5},
        // Any other format counts only its first vertex.
        {0x102, 20, {0, 0, 0}, {2, 0, 0}, 2},
    };
    for (const Case& c : cases) {
        // Four vertices of stride bytes each, counted in floats: 32 floats for stride 32, 24 for
        // stride 24 and 20 for stride 20. All start at zero.
        std::vector<float> floats(4 * c.stride / 4, 0);
        const float at[4][3] = {{2, 0, 0}, {3, -1, 1}, {4, 0, 3}, {5, 0, 2}};
        // Only the 12 bytes of position at the start of each vertex are written. A walk with the
        // wrong step would land on zeros or on another vertex's data and miss the expected box.
        for (int i = 0; i < 4; ++i) std::memcpy(&floats[i * c.stride / 4], at[i], 12);
        uint16_t idx[3] = {};
        MeshRecord r;
        r.Fill(4, floats.data(), 1, idx, c.fvf, c.stride, nullptr, 0);
        C4VertexObject o;
        o.AddMeshRecord(&r);
        o.InitDeviceObjects();
        EXPECT_EQ(o.boundsMin, c.min) << std::hex << c.fvf;
        EXPECT_EQ(o.boundsMax, c.max) << std::hex << c.fvf;
        EXPECT_FLOAT_EQ(o.extent, c.extent);
        o.FinalCleanup();
    }
}

// Replacing the record does not shrink the box. The first pass gives x -4 to 0, the second adds
// the point (1, 1, 1), and -4 survives although no record holds it any more. The extent 4 is the
// absolute value of -4, not the box's width of 5.
TEST_F(VertexObjectTest, a_second_compute_bounds_keeps_what_the_box_held) {
    float first[8] = {-4, 0, 0}, second[8] = {1, 1, 1};
    uint16_t idx[3] = {};
    MeshRecord a, b;
    a.Fill(1, first, 1, idx, 0x112, 32, nullptr, 0);
    b.Fill(1, second, 1, idx, 0x112, 32, nullptr, 0);
    C4VertexObject o;
    o.AddMeshRecord(&a);
    o.ComputeBounds();
    o.meshRecords[0] = b;
    o.ComputeBounds();
    EXPECT_EQ(o.boundsMin, D3DXVECTOR3(-4, 0, 0));
    EXPECT_EQ(o.boundsMax, D3DXVECTOR3(1, 1, 1));
    EXPECT_FLOAT_EQ(o.extent, 4);
}

::testing::AssertionResult MatrixEq(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    // Walks the matrix row by row, i / 4 being the row and i % 4 the column, and reports the first
    // element that differs by more than 1e-5.
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a.m[i / 4][i % 4] - b.m[i / 4][i % 4]) > 1e-5f)
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i / 4][i % 4] << " vs "
                                                 << b.m[i / 4][i % 4];
    return ::testing::AssertionSuccess();
}

// Sets up an object turned by 0.5 radians about y and placed at (1, 2, 3), a view from ten units
// behind the origin, and a sun shining straight down. The tests work out the same products by hand
// and compare.
class ShaderMatrices : public VertexObjectTest {
protected:
    void SetUp() override {
        VertexObjectTest::SetUp();
        D3DXMatrixRotationY(&o.rotation, 0.5f);
        D3DXMATRIX move;
        D3DXMatrixTranslation(&move, 1, 2, 3);
        // D3DX multiplies row vectors from the left, so rotation times move turns the object first
        // and then shifts it. The other order would swing the position around the origin. The
        // rotation also stays in the object on its own, next to the full world matrix.
        D3DXMatrixMultiply(&o.world, &o.rotation, &move);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.25f, 0.5f, 100);
        app->world->sunDirection = D3DXVECTOR4(0, -1, 0, 1);
    }
    C4VertexObject o;
    D3DXVECTOR3 eye{0, 0, -10}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMATRIX view, projection;
};

TEST_F(ShaderMatrices, set_matrices_transposes_the_products_and_moves_light_and_eye_into_the_object) {
    o.SetMatrices(&view, &projection);
    D3DXMATRIX wv, wvp, vp, t;
    D3DXMatrixMultiply(&wv, &o.world, &view);
    D3DXMatrixMultiply(&wvp, &wv, &projection);
    D3DXMatrixMultiply(&vp, &view, &projection);
    // D3DXMatrixTranspose returns its output pointer, so t can be filled and compared in one
    // expression and reused on the next line. The stored matrices are transposed because shader
    // matrix products read each register as one row of a column-vector matrix.
    EXPECT_TRUE(MatrixEq(o.worldViewProjT, *D3DXMatrixTranspose(&t, &wvp)));
    EXPECT_TRUE(MatrixEq(o.worldViewT, *D3DXMatrixTranspose(&t, &wv)));
    EXPECT_TRUE(MatrixEq(o.worldT, *D3DXMatrixTranspose(&t, &o.world)));
    EXPECT_TRUE(MatrixEq(o.viewT, *D3DXMatrixTranspose(&t, &view)));
    EXPECT_TRUE(MatrixEq(o.viewProjT, *D3DXMatrixTranspose(&t, &vp)));
    // The light comes from above: straight up in the object as well, since rotation is about y.
    EXPECT_NEAR(o.lightInObject.x, 0, 1e-5f);
    // The sun direction (0, -1, 0) says where the light travels. The object receives the opposite,
    // the direction towards the light, hence y of +1.
    EXPECT_NEAR(o.lightInObject.y, 1, 1e-5f);
    EXPECT_NEAR(o.lightInObject.z, 0, 1e-5f);
    EXPECT_EQ(o.lightInObject.w, 1);
    // The camera at (0, 0, -10) seen from the object at (1, 2, 3) turned by 0.5 about y.
    D3DXVECTOR3 rel(-1, -2, -13), back;
    D3DXMATRIX unturn;
    // The offset from object to eye is (0 - 1, 0 - 2, -10 - 3). Turning it by -0.5 undoes the
    // object's own rotation and leaves the eye in object space.
    D3DXMatrixRotationY(&unturn, -0.5f);
    D3DXVec3TransformCoord(&back, &rel, &unturn);
    EXPECT_NEAR(o.eyeInObject.x, back.x, 1e-4f);
    EXPECT_NEAR(o.eyeInObject.y, back.y, 1e-4f);
    EXPECT_NEAR(o.eyeInObject.z, back.z, 1e-4f);
    EXPECT_EQ(o.eyeInObject.w, 1);
}

// Code that draws with a second camera can wrap its SetMatrices call in save and restore, but the
// light and eye vectors afterwards still belong to that second call. A caller that needs the
// earlier vectors has to call SetMatrices again.
TEST_F(ShaderMatrices, save_set_restore_brings_back_the_five_matrices_but_not_the_vectors) {
    o.SetMatrices(&view, &projection);
    const C4VertexObject* p = &o;
    const D3DXMATRIX before[5] = {p->worldViewProjT, p->worldViewT, p->worldT, p->viewT, p->viewProjT};
    o.SaveShaderMatrices();
    D3DXMATRIX otherView, otherProjection;
    D3DXVECTOR3 otherEye(5, 5, 5);
    D3DXMatrixLookAtLH(&otherView, &otherEye, &at, &up);
    D3DXMatrixOrthoLH(&otherProjection, 10, 10, 1, 50);
    camera->position = otherEye;
    camera->Update(0, 0);
    o.SetMatrices(&otherView, &otherProjection);
    // Taken after the second SetMatrices and before the restore, so the last two checks show that
    // the restore leaves both vectors alone.
    const D3DXVECTOR4 light = o.lightInObject, eyeVector = o.eyeInObject;
    o.RestoreShaderMatrices();
    const D3DXMATRIX after[5] = {p->worldViewProjT, p->worldViewT, p->worldT, p->viewT, p->viewProjT};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(MatrixEq(after[i], before[i])) << "matrix " << i;
    EXPECT_EQ(o.lightInObject, light);
    EXPECT_EQ(o.eyeInObject, eyeVector);
}

// Builds a mesh with a known number of acceptable faces and runs the area query at x = z = 0.
// Vertices 0 to 2 have upward normals and vertex 3 a downward one.
class AreaPolygons : public VertexObjectTest {
protected:
    // n copies of one upward face around the origin, and one face whose last vertex faces down.
    void Build(int n) {
        vertices = {{{-1, 0, -1}, {0, 1, 0}, {0, 0}}, {{1, 0, -1}, {0, 1, 0}, {0, 0}}, {{0, 0, 1}, {0, 1, 0}, {0, 0}},
                    {{0, 0, 0.5f}, {0, -1, 0}, {0, 0}}};
        indices.clear();
        for (int i = 0; i < n; ++i) indices.insert(indices.end(), {0, 1, 2});
        // This face shares two upward vertices with the others and fails only through its third,
        // so accepting it would mean that not every vertex normal was tested.
        indices.insert(indices.end(), {0, 1, 3});
        MeshRecord r;
        r.Fill(4, vertices.data(), n + 1, indices.data(), 0x112, 32, nullptr, 0);
        o.AddMeshRecord(&r);
    }
    // The limit works in both directions: it goes in as the most faces wanted and comes back as
    // the number taken. The vertex count is that of the whole mesh, 4, even when no face is taken,
    // because the returned indices refer to the complete vertex buffer.
    int32_t Query(float y, int32_t limit, float h = 2) {
        IDirect3DVertexBuffer9* vb = nullptr;
        uint32_t count = 0;
        uint16_t* faces = nullptr;
        o.GetAreaPolygons(0, y, 0, h, &vb, &count, &faces, &limit);
        EXPECT_EQ(count, 4u);
        result = faces;
        return limit;
    }
    C4VertexObject o;
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    uint16_t* result = nullptr;
};

TEST_F(AreaPolygons, takes_faces_facing_the_point_from_above_and_skips_downward_normals) {
    Build(3);
    // The mesh has four faces, and the one with the downward normal drops out. The three left come
    // back as nine indices in mesh order.
    EXPECT_EQ(Query(5, 100), 3);
    EXPECT_EQ(std::vector<uint16_t>(result, result + 9), (std::vector<uint16_t>{0, 1, 2, 0, 1, 2, 0, 1, 2}));
    // Seen from below, the first vertex faces away from the point.
    EXPECT_EQ(Query(-5, 100), 0);
    // Out of the square of half size h around (x, z).
    EXPECT_EQ(Query(5, 100, 0.5f), 0);
}

TEST_F(AreaPolygons, the_limit_caps_the_faces_and_is_itself_capped_at_two_thousand) {
    Build(2100);
    // 2100 faces qualify and 5000 are asked for, so the fixed ceiling of 2000 decides. With a
    // limit of 10 the caller's value is the lower one and wins.
    EXPECT_EQ(Query(5, 5000), 2000);
    EXPECT_NE(LogFile().find("VIRU Max Area FCount"), std::string::npos);
    EXPECT_NE(LogFile().find("VIRU GetAreaPolygons MAXF"), std::string::npos);
    EXPECT_EQ(Query(5, 10), 10);
    // A limit of nothing takes nothing, and writes nothing.
    EXPECT_EQ(Query(5, 0), 0);
    EXPECT_EQ(Query(5, -3), 0);
}

// ---- the text line ----

class TextPanelTest : public CacheTest {
protected:
    // Printf ignores its text below level 2, so the tests start from the level at which it works.
    void SetUp() override {
        CacheTest::SetUp();
        fakes::SetDisplayInfoLevel(2);
    }
    // Steps the scene clock from `from` by `steps` of `dt`.
    void Run(C7TexturePanel& p, float from, int steps, float dt) {
        // Both ends are computed from the step number and not summed up, so rounding errors do not
        // pile up over many steps.
        for (int i = 0; i < steps; ++i) p.Update(from + (i + 1) * dt, from + i * dt);
    }
    // The sign of alpha holds the direction. Above zero it is the opacity of a steady or fading
    // line; below zero the line is fading in and fadeInLevel holds what is seen. At zero this also
    // returns fadeInLevel, so the end of a fade-out is checked on alpha itself.
    static float Shown(const C7TexturePanel& p) { return p.alpha > 0 ? p.alpha : p.fadeInLevel; }
};

TEST_F(TextPanelTest, a_line_set_at_full_opacity_vanishes_in_five_seconds) {
    // The arguments are the left edge, the top edge, the character width and the fade per second.
    // At 0.2 per second a full line lasts 5 seconds, and 25 steps of 0.1 bring it to 0.5.
    C7TexturePanel p(-1, 1, 0.05f, 0.2f);
    p.SetText(1.0f, "surf %d", 1);
    EXPECT_FLOAT_EQ(Shown(p), 1.0f);
    Run(p, 0, 25, 0.1f);
    EXPECT_NEAR(Shown(p), 0.5f, 1e-4f);
    // One step more than the 5 seconds need, so that rounding cannot leave a small remainder; the
    // opacity stops at exactly 0 and does not turn into a negative fade-in.
    Run(p, 2.5f, 26, 0.1f);
    EXPECT_EQ(p.alpha, 0.0f);
}

TEST_F(TextPanelTest, a_fade_in_rises_for_five_seconds_then_falls_for_five) {
    C7TexturePanel p(-1, 1, 0.05f, 0.2f);
    // A new line stands at 1, which no fade-in outweighs; let it fade out first.
    Run(p, -6, 60, 0.1f);
    ASSERT_EQ(p.alpha, 0.0f);
    // A negative opacity asks for a fade-in. Alpha climbs from -1 towards 0 while the visible
    // level rises from 0 to 1, so after 2.5 seconds they stand at about -0.5 and 0.5.
    p.SetText(-1.0f, "wave");
    EXPECT_FLOAT_EQ(Shown(p), 0.0f);
    Run(p, 0, 25, 0.1f);
    EXPECT_NEAR(Shown(p), 0.5f, 1e-4f);
    EXPECT_LT(p.alpha, 0);
    Run(p, 2.5f, 26, 0.1f);
    // The step past zero turned the fade-in into a fade-out from the level reached.
    EXPECT_GT(p.alpha, 0.95f);
    EXPECT_NEAR(p.alpha, p.fadeInLevel, 1e-6f);
    Run(p, 5.1f, 25, 0.1f);
    // Another 25 steps take 0.5 off the level reached. One step is worth 0.02, and the tolerance
    // is slightly wider than that.
    EXPECT_NEAR(Shown(p), 0.5f + 0.02f, 0.03f);
    Run(p, 7.6f, 30, 0.1f);
    EXPECT_EQ(p.alpha, 0.0f);
}

TEST_F(TextPanelTest, a_smaller_magnitude_replaces_the_text_but_not_the_opacity) {
    C7TexturePanel p(-1, 1, 0.05f, 0.2f);
    Run(p, -6, 60, 0.1f);
    p.SetText(0.8f, "first");
    p.SetText(0.3f, "second");
    EXPECT_STREQ(p.text, "second");
    EXPECT_FLOAT_EQ(p.alpha, 0.8f);
    // A fade rate of 0 makes the line steady. There is no running fade to protect, so each SetText
    // replaces the opacity, even with a smaller one.
    C7TexturePanel steady(-1, 1, 0.05f, 0);
    steady.SetText(0.8f, "a");
    steady.SetText(0.3f, "b");
    EXPECT_FLOAT_EQ(steady.alpha, 0.3f);
}

// One second at 0.2 moves alpha from -1 to -0.8. Each new value has a magnitude below 0.8, so only
// the text changes, whatever the sign. A positive 0.3 must not turn the rising line into a falling
// one.
TEST_F(TextPanelTest, a_smaller_magnitude_during_a_fade_in_keeps_the_level_reached) {
    C7TexturePanel p(-1, 1, 0.05f, 0.2f);
    Run(p, -6, 60, 0.1f);
    p.SetText(-1.0f, "rising");
    Run(p, 0, 10, 0.1f);
    ASSERT_NEAR(Shown(p), 0.2f, 1e-4f);
    for (float smaller : {-0.5f, 0.3f, -0.75f}) {  // alpha stands at -0.8
        SCOPED_TRACE(smaller);
        p.SetText(smaller, "again");
        EXPECT_STREQ(p.text, "again");
        EXPECT_NEAR(Shown(p), 0.2f, 1e-4f);
        EXPECT_LT(p.alpha, 0);
    }
    // The fade-in goes on from where it stood.
    Run(p, 1, 5, 0.1f);
    EXPECT_NEAR(Shown(p), 0.3f, 1e-4f);
}

TEST_F(TextPanelTest, printf_changes_nothing_below_level_two) {
    C7TexturePanel p(-1, 1, 0.05f, 0);
    p.SetText(0.4f, "kept");
    fakes::SetDisplayInfoLevel(1);
    p.Printf("new %d", 2);
    EXPECT_STREQ(p.text, "kept");
    EXPECT_FLOAT_EQ(p.alpha, 0.4f);
    fakes::SetDisplayInfoLevel(2);
    // At level 2 Printf behaves like SetText with opacity 1, so it also lifts the 0.4 set before.
    p.Printf("new %d", 2);
    EXPECT_STREQ(p.text, "new 2");
    EXPECT_FLOAT_EQ(p.alpha, 1.0f);
}

TEST_F(TextPanelTest, texts_longer_than_a_line_keep_their_first_sixty_four_characters) {
    C7TexturePanel p(-1, 1, 0.05f, 0);
    const std::string sixtyFour(64, 'x');
    p.SetText(1, "%s", sixtyFour.c_str());
    EXPECT_EQ(p.textLength, 64u);
    p.SetText(1, "%sTAIL", sixtyFour.c_str());
    EXPECT_EQ(p.textLength, 64u);
    // The string is built by reading up to the terminator, so this also proves that a zero follows
    // the 64 characters and that the buffer has room for it.
    EXPECT_EQ(std::string(p.text), sixtyFour);
}

TEST_F(TextPanelTest, quads_carry_the_cells_of_their_characters_with_the_wobble) {
    C7TexturePanel p(-0.5f, 0.5f, 0.1f, 0);
    ASSERT_EQ(p.RestoreDeviceObjects(), 0);
    p.SetText(1, "A {\x01");
    const float now = 20;
    p.Update(now, now - 0.1f);
    // The whole line sways up and down by one shared offset. At 20 seconds it is 0.1 * sin(0.667),
    // about 0.062, added to every y but to no x.
    const float w = 0.1f * std::sin(now * 0.033333335f);
    // 'A' is 65: column 1, row 4.
    const C7TexturePanel::QuadVertex* a = &p.quadVertices[0];
    // The corners run top left, bottom left, top right, bottom right. The font is a grid of 16 by
    // 16 cells, so each cell spans 1/16 in u and v, with v growing downwards.
    const float expected[4][2] = {{1 / 16.f, 4 / 16.f}, {1 / 16.f, 5 / 16.f}, {2 / 16.f, 4 / 16.f}, {2 / 16.f, 5 / 16.f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(a[i].u, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(a[i].v, expected[i][1]) << i;
    }
    EXPECT_FLOAT_EQ(a[0].x, -0.5f);
    EXPECT_FLOAT_EQ(a[2].x, -0.4f);
    EXPECT_FLOAT_EQ(a[0].y, 0.5f + w);
    // A character is 1.33 times as tall as it is wide: width 0.1 gives height 0.133.
    EXPECT_FLOAT_EQ(a[1].y, 0.5f - 0.133f + w);
    // A space samples the font's own empty cell; '{' and control codes the texture's corner.
    EXPECT_FLOAT_EQ(p.quadVertices[4].u, 0);
    // A space is 32, which is row 2, column 0 of the grid.
    EXPECT_FLOAT_EQ(p.quadVertices[4].v, 2 / 16.f);
    for (int q = 2; q < 4; ++q)
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(p.quadVertices[q * 4 + i].u, 0);
            EXPECT_EQ(p.quadVertices[q * 4 + i].v, 0);
        }
    // The second quad starts where the first ends.
    EXPECT_FLOAT_EQ(p.quadVertices[4].x, -0.4f);
    void* locked = nullptr;
    ASSERT_EQ(p.quadIndexBuffer->Lock(0, 0, &locked, D3DLOCK_READONLY), D3D_OK);
    const auto* idx = static_cast<const uint16_t*>(locked);
    // Each quad adds four to the pattern 0, 1, 2 and 1, 3, 2. The second quad's six indices
    // therefore begin at entry 6 and refer to vertices 4 to 7.
    EXPECT_EQ(std::vector<uint16_t>(idx + 6, idx + 12), (std::vector<uint16_t>{4, 5, 6, 5, 7, 6}));
    p.quadIndexBuffer->Unlock();
    p.InvalidateDeviceObjects();
}

TEST_F(TextPanelTest, forty_characters_draw_forty_quads_with_the_factor_clamped_to_a_byte) {
    C7TexturePanel p(-1, 1, 0.05f, 0);
    ASSERT_EQ(p.RestoreDeviceObjects(), 0);
    p.SetText(1.7f, "%s", std::string(40, 'w').c_str());
    p.Update(1, 0.9f);
    recorder.trace.clear();
    EXPECT_EQ(p.Render(), 0);
    // Forty characters make 160 vertices and 80 triangles, all sent in one call as a triangle
    // list, which is type 4.
    EXPECT_EQ(recorder.Calls("DrawIndexedPrimitive"), std::vector<std::string>{"DrawIndexedPrimitive 4 0 0 160 0 80"});
    // State 60 is the texture factor. Opacity 1.7 would overflow a byte, so it is held at 255 in
    // each of the four, which reads as 4294967295. State 7 is the depth test, switched off for the
    // text and on again after it.
    EXPECT_EQ(recorder.Calls("RS 60"), std::vector<std::string>{"RS 60 4294967295"});
    EXPECT_EQ(recorder.Calls("RS 7"), (std::vector<std::string>{"RS 7 0", "RS 7 1"}));
    p.SetText(0.5f, "half");
    recorder.trace.clear();
    p.Render();
    // 0.5 * 255 is 127.5 and is cut to 127. No Update lies between SetText and Render, so the new
    // opacity reaches the factor without one.
    EXPECT_EQ(recorder.Calls("RS 60"), std::vector<std::string>{"RS 60 2139062143"});  // 127 in each byte
    p.InvalidateDeviceObjects();
}

// The first Render is stopped by the empty text, since a new line already stands at full opacity.
// The second has text but opacity 0. Neither may touch the device, because no buffers were made.
TEST_F(TextPanelTest, an_empty_or_faded_line_draws_nothing_and_invalidate_is_safe_before_restore) {
    C7TexturePanel p(-1, 1, 0.05f, 0);
    EXPECT_EQ(p.InvalidateDeviceObjects(), 0);
    EXPECT_EQ(p.Render(), 0);
    p.SetText(0, "gone");
    EXPECT_EQ(p.Render(), 0);
    EXPECT_TRUE(recorder.trace.empty());
}

TEST_F(TextPanelTest, a_line_of_text_shows_dark_glyphs_on_light_cells_where_it_stands) {
    app->device = recorder.real;
    IDirect3DDevice9* dev = recorder.real;
    // One line in the upper half, 8 characters of 0.25 each across the whole width.
    C7TexturePanel p(-1, 0.5f, 0.25f, 0);
    ASSERT_EQ(p.RestoreDeviceObjects(), 0);
    p.SetText(1, "HHHHHHHH");
    // At time 0 the wobble is sin(0) = 0, so the line stands exactly at its set height and the
    // rows checked below can be fixed numbers.
    p.Update(0, 0);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF2040A0, 1, 0);
    EXPECT_EQ(p.Render(), 0);
    dev->EndScene();

    IDirect3DSurface9 *target = nullptr, *copy = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(0, &target), D3D_OK);
    // The render target cannot be read directly, so it is copied into a system memory surface,
    // which must match it in size and format.
    ASSERT_EQ(dev->CreateOffscreenPlainSurface(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(dev->GetRenderTargetData(target, copy), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(copy->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::vector<uint32_t> px(64 * 64);
    // Rows are copied one at a time because the surface's pitch may be larger than the 256 bytes
    // that 64 pixels take.
    for (int y = 0; y < 64; ++y) std::memcpy(&px[y * 64], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, 256);
    copy->UnlockRect();
    copy->Release();
    target->Release();
    std::vector<uint8_t> rgb;
    for (uint32_t c : px) rgb.insert(rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    // The frame to look at goes with the test's scratch folder.
    stbi_write_png((root / "text_line_frame.png").c_str(), 64, 64, 3, rgb.data(), 64 * 3);

    // The line covers y from 0.5 to 0.5 - 0.3325 in clip space: rows 16 to 26 of 64.
    auto grey = [&](int x, int y) { return int(px[y * 64 + x] & 0xFF); };
    int light = 0, dark = 0;
    // One row is left out at each end of the line, so pixels on its borders do not count. That
    // leaves 9 rows of 64, or 576 pixels, of which a third must be light.
    for (int y = 17; y <= 25; ++y)
        for (int x = 0; x < 64; ++x) {
            if (grey(x, y) > 180) ++light;
            // The brightness is read from the blue byte. The clear colour has blue 160, which is
            // neither above 180 nor below 90, so background pixels count as neither light nor
            // dark.
            if (grey(x, y) < 90 && ((px[y * 64 + x] >> 16) & 0xFF) < 90) ++dark;
        }
    EXPECT_GT(light, 9 * 64 / 3) << "no light cells in the line";
    EXPECT_GT(dark, 16) << "no dark glyph strokes in the line";
    // Above and below the line the clear colour stays.
    for (int y : {4, 40, 60})
        for (int x : {3, 30, 60}) EXPECT_EQ(px[y * 64 + x] & 0xFFFFFF, 0x2040A0u) << x << "," << y;
    p.InvalidateDeviceObjects();
}

// ---- freeing a world of drawables ----

// A drawable with everything a scene class can hold: a mesh record through the mesh cache, a
// texture through the texture cache, a shader through the shader cache, and a quad of its own.
class FullDrawable : public C4VertexObject {
public:
    FullDrawable(const std::vector<uint8_t>& image, const ShaderDescriptor* table) {
        // The arrays are static, so they outlive the constructor and have the same address in
        // every instance. Two drawables thus present the same mesh data to the cache.
        static MeshVertex v[3] = {
            {{0, 0, 0}, {0, 1, 0}, {0, 0}}, {{1, 0, 0}, {0, 1, 0}, {0, 0}}, {{0, 0, 1}, {0, 1, 0}, {0, 0}}};
        static uint16_t idx[3] = {0, 1, 2};
        MeshRecord r;
        r.Fill(3, v, 1, idx, 0x112, 32, nullptr, 0);
        useStrips = 0;
        AddMeshRecord(&r);
        AddTexture(image.data(), static_cast<uint32_t>(image.size()));
        shaderTable = table;
        shaderCount = 1;
    }
    // The base goes first, and its failure is passed on before the quad creates anything.
    // Invalidate runs the other way round, with the quad first.
    int RestoreDeviceObjects() override {
        if (int hr = C4VertexObject::RestoreDeviceObjects(); hr != 0) return hr;
        return quad.RestoreDeviceObjects();
    }
    int InvalidateDeviceObjects() override {
        quad.InvalidateDeviceObjects();
        return C4VertexObject::InvalidateDeviceObjects();
    }
    Z9SquareShader quad;
};

TEST_F(VertexObjectTest, a_world_of_drawables_frees_after_final_cleanup_without_a_second_release) {
    IDirect3DDevice9* dev = recorder.real;
    app->device = dev;
    // Release returns the remaining count, so an AddRef and Release pair reads the device's
    // reference count without changing it. Resources made by a device hold references to it, so
    // the count shows whether they are all gone.
    dev->AddRef();
    const ULONG before = dev->Release();

    const std::vector<uint8_t> image =
        testimages::Deflate(testimages::Bmp(4, 4, 24, [](uint32_t, uint32_t) { return 0x808080u; }));
    static const D3DVERTEXELEMENT9 decl[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    static const char text[] = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
    static const std::vector<uint8_t> packed = testimages::Deflate(std::vector<uint8_t>(text, text + sizeof text - 1));
    const ShaderDescriptor table[] = {{2, decl, packed.data(), static_cast<uint32_t>(packed.size())}};
    C3World* world = app->world;
    world->AddChild(new FullDrawable(image, table));
    world->AddChild(new FullDrawable(image, table));  // shares the cache entries of the first
    auto* line = new C7TexturePanel(-1, 1, 0.05f, 0);
    world->AddChild(line);
    // Init must come before restore, and the children are added before both so that each of them
    // goes through the two steps.
    ASSERT_EQ(world->InitDeviceObjects(), 0);
    ASSERT_EQ(world->RestoreDeviceObjects(), 0);
    line->SetText(1, "surf");
    world->FrameMove(1.0f / 60);
    dev->AddRef();
    EXPECT_GT(dev->Release(), before) << "the resources hold the device";

    // The shell's order at the close, then the owner frees the world: every destructor runs, and
    // none of them may release again what the device steps and the caches have released.
    world->InvalidateDeviceObjects();
    world->DeleteDeviceObjects();
    world->FinalCleanup();
    delete world;
    // Clears the application's pointer to the freed world, so that nothing that runs later reaches
    // it through the application.
    app->world = nullptr;
    dev->AddRef();
    EXPECT_EQ(dev->Release(), before) << "a resource was kept or released once too often";
    // The entries stay counted after cleanup; it is their pointers that must be null.
    for (int32_t i = 0; i < textureCache.count; ++i) EXPECT_EQ(textureCache.textures[i], nullptr) << i;
}

// ---- the unit quad ----

using SquareShaderTest = CacheTest;

TEST_F(SquareShaderTest, restore_writes_the_four_corners_and_invalidate_leaves_no_buffer) {
    Z9SquareShader q;
    ASSERT_EQ(q.RestoreDeviceObjects(), 0);
    EXPECT_EQ(recorder.Calls("CreateVertexBuffer"), std::vector<std::string>{"CreateVertexBuffer 80"});
    void* locked = nullptr;
    ASSERT_EQ(q.vertexBuffer->Lock(0, 0, &locked, D3DLOCK_READONLY), D3D_OK);
    const auto* v = static_cast<const float*>(locked);
    // Four vertices of position and texture coordinates, 5 floats or 20 bytes each, 80 in all.
    // They run from bottom left over bottom right and top right to top left. The texture's v is 1
    // at the bottom and 0 at the top.
    const float expected[20] = {-1, -1, 0, 0, 1, 1, -1, 0, 1, 1, 1, 1, 0, 1, 0, -1, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<float>(v, v + 20), std::vector<float>(expected, expected + 20));
    q.vertexBuffer->Unlock();
    EXPECT_EQ(q.Bind(), 1);
    EXPECT_EQ(recorder.Calls("SetStreamSource"), std::vector<std::string>{"SetStreamSource 0 0 20"});
    EXPECT_EQ(q.InvalidateDeviceObjects(), 0);
    EXPECT_EQ(q.vertexBuffer, nullptr);
    // Binding without a buffer ends the program with code 1 and does not return an error, so Bind
    // is valid only between restore and invalidate.
    EXPECT_EXIT(q.Bind(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
