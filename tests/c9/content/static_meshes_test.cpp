// The static scenery records as the program links them: counts, formats, subsets, winding and
// the shapes their owners rely on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "StaticMeshes.h"

namespace {

// Checks the linked mesh records against a table of expected values and then against the geometry
// each shape must have. The parameterised StaticMesh tests run once for every row of the table and
// cover what holds for all records. The plain tests after them look at single records: their
// subsets, areas, solid angles, rows and how the sand, water, palms and buildings fit together.
// All of them read vertices and indices through View, which does no bounds checks, so the index
// test is the one to look at first when several fail. The records are only read, so the tests can
// run in any order.
struct V3 {
    double x, y, z;
};
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Length(V3 a) { return std::sqrt(Dot(a, a)); }

// A record's vertices read through its stride: position at 0, normal at 12, texture at 24.
struct View {
    // Holds a reference, not a copy, so the record must outlive the view.
    const MeshRecord& r;
    const float* At(uint32_t i) const {
        // The stride counts bytes, hence the step through uint8_t. Widening i first keeps the
        // product from wrapping at 32 bits.
        return reinterpret_cast<const float*>(static_cast<const uint8_t*>(r.vertices) + size_t(i) * r.stride);
    }
    // Widened to double, so that sums over thousands of faces lose little to rounding.
    V3 Position(uint32_t i) const { return {At(i)[0], At(i)[1], At(i)[2]}; }
    V3 Normal(uint32_t i) const { return {At(i)[3], At(i)[4], At(i)[5]}; }
    // U and V are meant for records of stride 32. With stride 24 a vertex ends after float 5, and
    // floats 6 and 7 would be the next vertex's position.
    float U(uint32_t i) const { return At(i)[6]; }
    float V(uint32_t i) const { return At(i)[7]; }
    uint32_t Index(int32_t face, int k) const { return r.indices[face * 3 + k]; }
    // (b - a) x (c - a): towards the side that shows (clockwise on screen, left-handed).
    V3 FaceNormal(int32_t f) const {
        // The result is not normalised: its length is twice the triangle's area. For a (0,0,0), b
        // (0,0,1) and c (1,0,0) it is (0,1,0), pointing up, and the area is 0.5.
        const V3 a = Position(Index(f, 0));
        return Cross(Sub(Position(Index(f, 1)), a), Sub(Position(Index(f, 2)), a));
    }
};

// The table fills this by position, so the order must stay minimum then maximum for x, y and z.
struct Bounds {
    double x0, x1, y0, y1, z0, z1;
};

struct Expected {
    const char* name;
    const MeshRecord* record;
    uint32_t vertices;
    int32_t faces;
    uint32_t fvf, stride;
    // Counts every attribute range, the empty ones included.
    int32_t ranges;
    Bounds bounds;
};

// GoogleTest finds this by argument lookup and prints the record's name in failures instead of the
// raw bytes of the struct.
void PrintTo(const Expected& e, std::ostream* os) { *os << e.name; }

// The ten records in their start-up order, with the counts, formats and bounds they must have
// (NAN where the shape fixes no bound: the dome's rim of 30 need not reach x or z = 300).
const Expected kTable[] = {
    {"sea", &SeaMeshRecord, 6869, 11707, 0x112, 32, 38, {-271.9, 417.5, 0, 0, -323.4, 240.6}},
    {"wave_strip", &WaveStripMeshRecord, 890, 1710, 0x112, 32, 1, {-64, 48, 0, 0, -10, 10}},
    {"sky_dome", &SkyDomeMeshRecord, 196, 360, 0x112, 32, 2, {NAN, NAN, 0, 300, NAN, NAN}},
    {"sand", &SandMeshRecord, 88, 140, 0x112, 32, 1, {-282.2, 467.5, -41.6, 8.1, -471.6, 327.5}},
    {"shore_buildings",
     &ShoreBuildingsMeshRecord,
     1799,
     1362,
     0x12,
     24,
     34,
     {-8.5, 9.5, -0.26, 13.76, -6.2, 12.6}},
    {"palm", &PalmMeshRecord, 7735, 9170, 0x112, 32, 28, {-119.0, -29.1, -9.0, 24.6, -70.6, 98.6}},
    {"shore_wave_strip", &ShoreWaveMeshRecord, 33, 40, 0x112, 32, 1, {-67.0, 149.3, 0, 0, -37.2, 129.8}},
    {"sphere", &SphereMeshRecord, 162, 320, 0x112, 32, 2, {-1, 1, -1, 1, -1, 1}},
    {"shaft_box", &ShaftBoxMeshRecord, 24, 12, 0x112, 32, 1, {-10, 10, -10, 10, -10, 10}},
    {"sea_box", &SeaBoxMeshRecord, 98, 192, 0x112, 32, 1, {-62.6, 467.5, -36.3, 0, -361.3, 156.1}},
};

// All four fields must match. A range with only some of them set does not count as empty and has
// to pass the full range checks.
bool IsEmptyRange(const D3DXATTRIBUTERANGE& a) {
    return a.FaceStart == 0xFFFFFFFFu && a.VertexStart == 0xFFFFFFFFu && a.FaceCount == 0 &&
           a.VertexCount == 0;
}

class StaticMesh : public ::testing::TestWithParam<Expected> {
   protected:
    // Declared before view because members are initialised in order and view binds to r.
    const MeshRecord& r = *GetParam().record;
    View view{r};
};

TEST_P(StaticMesh, counts_format_and_stride_are_those_of_the_table) {
    const Expected& e = GetParam();
    EXPECT_EQ(r.vertexCount, e.vertices);
    // indexCount is the number of triangles. The index array holds three times as many entries,
    // which is why loops over it run to indexCount * 3.
    EXPECT_EQ(r.indexCount, e.faces);
    EXPECT_EQ(r.fvf, e.fvf);
    EXPECT_EQ(r.stride, e.stride);
    EXPECT_EQ(r.attributeCount, e.ranges);
    ASSERT_NE(r.attributeRanges, nullptr);
    EXPECT_EQ(r.callerOwned, 1);
    EXPECT_EQ(r.externalVertexBuffer, 0);
    // As linked, a record has only its plain arrays and no device buffers.
    EXPECT_EQ(r.vertexBuffer, nullptr);
    EXPECT_EQ(r.indexBuffer, nullptr);
}

TEST_P(StaticMesh, every_face_index_is_below_the_vertex_count) {
    for (int32_t i = 0; i < r.indexCount * 3; ++i) ASSERT_LT(r.indices[i], r.vertexCount) << "index " << i;
}

TEST_P(StaticMesh, every_range_is_empty_or_holds_its_faces_within_its_vertices) {
    // Counts for each face how many ranges claim it.
    std::vector<int> cover(r.indexCount, 0);
    for (int32_t k = 0; k < r.attributeCount; ++k) {
        const D3DXATTRIBUTERANGE& a = r.attributeRanges[k];
        if (IsEmptyRange(a)) continue;
        ASSERT_GT(a.FaceCount, 0u) << "range " << k;
        // Added in 64 bits: in 32 bits a start of 0xFFFFFFFF plus a count of 1 would wrap to 0 and
        // pass.
        ASSERT_LE(uint64_t(a.FaceStart) + a.FaceCount, uint64_t(r.indexCount)) << "range " << k;
        ASSERT_LE(uint64_t(a.VertexStart) + a.VertexCount, uint64_t(r.vertexCount)) << "range " << k;
        for (uint32_t f = a.FaceStart; f < a.FaceStart + a.FaceCount; ++f) {
            ++cover[f];
            for (int i = 0; i < 3; ++i) {
                const uint32_t v = view.Index(int32_t(f), i);
                // Ranges may share vertices, but a face must not reach outside the vertex span of
                // its own range, since a draw call is given that span.
                ASSERT_TRUE(v >= a.VertexStart && v < a.VertexStart + a.VertexCount)
                    << "range " << k << " face " << f;
            }
        }
    }
    for (int32_t f = 0; f < r.indexCount; ++f)
        ASSERT_EQ(cover[f], 1) << "face " << f << " in no range or in two";
}

TEST_P(StaticMesh, no_triangle_is_degenerate) {
    for (int32_t f = 0; f < r.indexCount; ++f) {
        const uint32_t a = view.Index(f, 0), b = view.Index(f, 1), c = view.Index(f, 2);
        ASSERT_TRUE(a != b && b != c && a != c) << "face " << f;
        // Three different indices can still lie on one line or at one point, so the area is tested
        // as well.
        ASSERT_GT(0.5 * Length(view.FaceNormal(f)), 1e-4) << "face " << f;
    }
}

// A directed edge used by two faces means two faces overlap with the same winding, or a fold
// was turned over to face the right way; only the wave strip's doubled cell may do that.
TEST_P(StaticMesh, no_directed_edge_is_used_by_two_faces) {
    // Two neighbours with the same winding run along their shared edge in opposite directions:
    // faces (0,1,2) and (2,1,3) use 1-2 and 2-1. A count above one therefore means that the same
    // direction was used again.
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (int32_t f = 0; f < r.indexCount; ++f)
        for (int e = 0; e < 3; ++e) ++edges[{view.Index(f, e), view.Index(f, (e + 1) % 3)}];
    // Compared by address, so the exception holds for this one record and no copy of it.
    const bool waveStrip = &r == &WaveStripMeshRecord;
    for (const auto& [edge, count] : edges) {
        if (count == 1) continue;
        const V3 a = view.Position(edge.first), b = view.Position(edge.second);
        // The cell is x 44..48 by z 6..7. No upper limit for x is needed because the strip ends at
        // 48.
        const bool inDoubledCell =
            waveStrip && std::min(a.x, b.x) >= 44 && std::min(a.z, b.z) >= 6 && std::max(a.z, b.z) <= 7;
        EXPECT_TRUE(inDoubledCell) << edge.first << "-" << edge.second << " used " << count << " times";
    }
}

TEST_P(StaticMesh, normals_have_unit_length) {
    for (uint32_t i = 0; i < r.vertexCount; ++i)
        ASSERT_NEAR(Length(view.Normal(i)), 1.0, 1e-4) << "vertex " << i;
}

TEST_P(StaticMesh, every_face_shows_the_side_its_vertex_normals_give) {
    for (int32_t f = 0; f < r.indexCount; ++f) {
        const V3 n = view.FaceNormal(f);
        double agreement = 0;
        // Only the sign of the sum matters, so n can stay unnormalised. A single corner normal may
        // lean away from the face as long as the three together agree with it.
        for (int i = 0; i < 3; ++i) agreement += Dot(n, view.Normal(view.Index(f, i)));
        ASSERT_GT(agreement, 0) << "face " << f;
    }
}

TEST_P(StaticMesh, spans_the_bounds_of_the_table) {
    const Bounds& b = GetParam().bounds;
    // Starts inside out, so the first vertex replaces all six values.
    Bounds got{1e30, -1e30, 1e30, -1e30, 1e30, -1e30};
    for (uint32_t i = 0; i < r.vertexCount; ++i) {
        const V3 p = view.Position(i);
        got = {std::min(got.x0, p.x), std::max(got.x1, p.x), std::min(got.y0, p.y),
               std::max(got.y1, p.y), std::min(got.z0, p.z), std::max(got.z1, p.z)};
    }
    const std::pair<double, double> pairs[6] = {{got.x0, b.x0}, {got.x1, b.x1}, {got.y0, b.y0},
                                                {got.y1, b.y1}, {got.z0, b.z0}, {got.z1, b.z1}};
    constexpr const char* names[6] = {"x min", "x max", "y min", "y max", "z min", "z max"};
    for (int k = 0; k < 6; ++k) {
        // A comparison with NAN would always fail, so a bound the table leaves open is skipped.
        if (std::isnan(pairs[k].second)) continue;
        EXPECT_NEAR(pairs[k].first, pairs[k].second, 0.05) << names[k];
    }
}

// The record's name becomes the end of the test's name, so table names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Records, StaticMesh, ::testing::ValuesIn(kTable),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- vertex types ----

TEST(MeshVertexType, is_position_normal_and_texture_pair_in_that_order) {
    // Checked at compile time. View relies on these offsets: bytes 12, 24 and 28 are floats 3, 6
    // and 7.
    static_assert(sizeof(MeshVertex) == 32 && sizeof(PositionNormalVertex) == 24);
    static_assert(offsetof(MeshVertex, normal) == 12 && offsetof(MeshVertex, u) == 24 &&
                  offsetof(MeshVertex, v) == 28);
    static_assert(offsetof(PositionNormalVertex, normal) == 12);
    // Each component has a different place to go, so a constructor that mixed up its arguments
    // would show here.
    const MeshVertex v({1, 2, 3}, {0, 1, 0}, 0.25f, 0.75f);
    EXPECT_EQ(v.position.z, 3.0f);
    EXPECT_EQ(v.normal.y, 1.0f);
    EXPECT_EQ(v.u, 0.25f);
    EXPECT_EQ(v.v, 0.75f);
}

// ---- subsets ----

// Attribute ids of the non-empty ranges in table order, and the ids of the empty ones.
struct Subsets {
    std::vector<uint32_t> ids;
    std::vector<uint32_t> emptyIds;
};
Subsets SubsetsOf(const MeshRecord& r) {
    Subsets s;
    // Repeated ids are kept, one entry for each range, so the lists can be compared by count as
    // well as by value.
    for (int32_t k = 0; k < r.attributeCount; ++k)
        (IsEmptyRange(r.attributeRanges[k]) ? s.emptyIds : s.ids).push_back(r.attributeRanges[k].AttribId);
    return s;
}

TEST(StaticMeshSubsets, carry_the_attribute_ids_their_owners_draw_by) {
    // Round brackets make 38 copies of the id 5, while the braces below make a list of one id. As
    // the record has 38 ranges, this also shows that none is empty.
    EXPECT_EQ(SubsetsOf(SeaMeshRecord).ids, std::vector<uint32_t>(38, 5));
    EXPECT_EQ(SubsetsOf(WaveStripMeshRecord).ids, std::vector<uint32_t>{0});
    EXPECT_EQ(SubsetsOf(SandMeshRecord).ids, std::vector<uint32_t>{4});
    EXPECT_EQ(SubsetsOf(ShoreWaveMeshRecord).ids, std::vector<uint32_t>{3});
    EXPECT_EQ(SubsetsOf(ShaftBoxMeshRecord).ids, std::vector<uint32_t>{0});
    EXPECT_EQ(SubsetsOf(SeaBoxMeshRecord).ids, std::vector<uint32_t>{4});
    for (const MeshRecord* r : {&SkyDomeMeshRecord, &SphereMeshRecord}) {
        // Subset 0 is the empty range; subset 1 holds the whole mesh.
        ASSERT_EQ(r->attributeCount, 2);
        EXPECT_TRUE(IsEmptyRange(r->attributeRanges[0]));
        EXPECT_EQ(r->attributeRanges[0].AttribId, 0u);
        const D3DXATTRIBUTERANGE& all = r->attributeRanges[1];
        EXPECT_EQ(all.AttribId, 1u);
        EXPECT_EQ(all.FaceStart, 0u);
        EXPECT_EQ(all.FaceCount, uint32_t(r->indexCount));
        EXPECT_EQ(all.VertexStart, 0u);
        EXPECT_EQ(all.VertexCount, r->vertexCount);
    }
}

TEST(StaticMeshSubsets, palm_ranges_group_seven_trees_by_image) {
    // Per tree, for the four images. The sums agree with the table: 7 x 1310 = 9170 faces and 7 x
    // 1105 = 7735 vertices.
    constexpr uint32_t faces[4] = {50, 224, 588, 448}, vertices[4] = {36, 189, 616, 264};
    ASSERT_EQ(PalmMeshRecord.attributeCount, 28);
    for (int k = 0; k < 28; ++k) {
        const D3DXATTRIBUTERANGE& a = PalmMeshRecord.attributeRanges[k];
        // Ranges 0 to 6 have id 0, 7 to 13 id 1, and so on: sorted by image first, not by tree.
        EXPECT_EQ(a.AttribId, uint32_t(k / 7)) << "range " << k;
        EXPECT_EQ(a.FaceCount, faces[k / 7]) << "range " << k;
        EXPECT_EQ(a.VertexCount, vertices[k / 7]) << "range " << k;
    }
}

TEST(StaticMeshSubsets, shore_buildings_have_thirty_two_parts_and_two_roofs_some_out_of_face_order) {
    const Subsets s = SubsetsOf(ShoreBuildingsMeshRecord);
    // 32 + 2 accounts for all 34 ranges, so none is empty.
    EXPECT_EQ(std::count(s.ids.begin(), s.ids.end(), 0u), 32);
    EXPECT_EQ(std::count(s.ids.begin(), s.ids.end(), 1u), 2);
    // One step backwards is enough. Code that walks these ranges must use each FaceStart and not
    // assume that it follows on from the range before.
    bool outOfOrder = false;
    for (int k = 1; k < ShoreBuildingsMeshRecord.attributeCount; ++k)
        outOfOrder |= ShoreBuildingsMeshRecord.attributeRanges[k].FaceStart <
                      ShoreBuildingsMeshRecord.attributeRanges[k - 1].FaceStart;
    EXPECT_TRUE(outOfOrder);
}

// ---- shapes ----

TEST(StaticMeshShapes, sea_is_flat_in_four_rings_of_detail) {
    View v{SeaMeshRecord};
    for (uint32_t i = 0; i < SeaMeshRecord.vertexCount; ++i) {
        ASSERT_EQ(v.Position(i).y, 0.0);
        ASSERT_EQ(v.Normal(i).y, 1.0);
    }
    // Each patch by its shortest edge: nine of 135 to 185, fourteen of 25 to 80, eight of 5 to 12
    // and seven of about 1.22 inside x -50..75, z -49..66.
    int outer = 0, middle = 0, inner = 0, core = 0;
    for (int32_t k = 0; k < SeaMeshRecord.attributeCount; ++k) {
        const D3DXATTRIBUTERANGE& a = SeaMeshRecord.attributeRanges[k];
        // A range without faces would keep this value and fall into none of the classes.
        double shortest = 1e30;
        bool inCore = true;
        for (uint32_t f = a.FaceStart; f < a.FaceStart + a.FaceCount; ++f)
            for (int e = 0; e < 3; ++e) {
                const V3 p = v.Position(v.Index(int32_t(f), e)),
                         q = v.Position(v.Index(int32_t(f), (e + 1) % 3));
                shortest = std::min(shortest, Length(Sub(p, q)));
                // The extra 0.01 allows for rounding at the border. One vertex outside rules out
                // the whole patch.
                inCore &= p.x >= -50.01 && p.x <= 75.01 && p.z >= -49.01 && p.z <= 66.01;
            }
        // Each comparison adds 0 or 1. The classes do not overlap, and 9 + 14 + 8 + 7 = 38, so
        // every patch belongs to exactly one.
        outer += shortest >= 135 && shortest <= 185;
        middle += shortest >= 25 && shortest <= 80;
        inner += shortest >= 5 && shortest <= 12;
        core += inCore && std::abs(shortest - 1.22) < 0.02;
    }
    EXPECT_EQ(outer, 9);
    EXPECT_EQ(middle, 14);
    EXPECT_EQ(inner, 8);
    EXPECT_EQ(core, 7);
}

// Total area of a record's faces seen from above.
double AreaFromAbove(const MeshRecord& r) {
    View v{r};
    double area = 0;
    // Half the y part of the face normal is the area of the triangle's shadow on the ground. The
    // absolute value ignores winding, so overlapping faces add up instead of cancelling.
    for (int32_t f = 0; f < r.indexCount; ++f) area += 0.5 * std::abs(v.FaceNormal(f).y);
    return area;
}

// Solid angle of a triangle seen from the origin (Van Oosterom and Strackee).
double SolidAngle(V3 a, V3 b, V3 c) {
    const double la = Length(a), lb = Length(b), lc = Length(c);
    const double numerator = Dot(a, Cross(b, c));
    const double denominator = la * lb * lc + Dot(a, b) * lc + Dot(a, c) * lb + Dot(b, c) * la;
    // With the three unit axes as corners both terms are 1, atan2 gives pi/4 and the result is
    // pi/2, an eighth of the full 4 pi. atan2 also gives the right angle when the denominator is
    // zero or negative, as with very wide triangles.
    return 2 * std::atan2(std::abs(numerator), denominator);
}

// The absolute value in SolidAngle makes every face count as positive, so an overlap raises the
// total and a hole lowers it.
double SolidAngleOf(const MeshRecord& r) {
    View v{r};
    double total = 0;
    for (int32_t f = 0; f < r.indexCount; ++f)
        total += SolidAngle(v.Position(v.Index(f, 0)), v.Position(v.Index(f, 1)), v.Position(v.Index(f, 2)));
    return total;
}

TEST(StaticMeshShapes, sea_patches_tile_its_rectangle_once) {
    // The sides come from the table's bounds: 689.4 x 564.0. A gap makes the sum smaller and an
    // overlap makes it larger.
    EXPECT_NEAR(AreaFromAbove(SeaMeshRecord), (417.5 + 271.9) * (240.6 + 323.4), 1.0);
}

// x -64..48 by z -10..10 is 112 x 20 = 2240. Covering one cell of area 4 twice brings the sum to
// 2244.
TEST(StaticMeshShapes, wave_strip_covers_its_rectangle_with_one_cell_doubled) {
    // The last 4 x 1 cell of the z 6..7 band holds both diagonals.
    EXPECT_NEAR(AreaFromAbove(WaveStripMeshRecord), 112.0 * 20.0 + 4.0, 1e-3);
}

TEST(StaticMeshShapes, dome_and_sphere_cover_their_sky_once) {
    // Half the full sphere for the dome and all of it for the sphere. This holds because both are
    // centred on the origin, the point the angles are measured from.
    EXPECT_NEAR(SolidAngleOf(SkyDomeMeshRecord), 2 * M_PI, 1e-6);
    EXPECT_NEAR(SolidAngleOf(SphereMeshRecord), 4 * M_PI, 1e-6);
}

TEST(StaticMeshShapes, wave_strip_rows_are_finest_where_the_crest_forms) {
    View v{WaveStripMeshRecord};
    std::map<double, int> rows;
    for (uint32_t i = 0; i < WaveStripMeshRecord.vertexCount; ++i) {
        const V3 p = v.Position(i);
        // Keyed by the exact value, so all vertices of a row must store the same z. A tiny
        // difference would open a new row and break the count of 22.
        ++rows[p.z];
        ASSERT_EQ(p.y, 0.0);
        // The texture repeats every 20 units along x, which matches the single pass over the 20
        // units of z. At x = 48 u is 2.9.
        ASSERT_NEAR(v.U(i), 0.05 * p.x + 0.5, 1e-5);
        ASSERT_NEAR(v.V(i), (p.z + 10) / 20, 1e-5);
    }
    ASSERT_EQ(rows.size(), 22u);
    for (const auto& [z, count] : rows) {
        // Evenly spaced over the width of 112, 15 points are 8 apart, 29 are 4 apart and 57 are 2
        // apart.
        const int expected = (z <= -6 || z == 10) ? 15 : (z >= 0 && z <= 5) ? 57 : 29;
        EXPECT_EQ(count, expected) << "row z = " << z;
    }
}

TEST(StaticMeshShapes, sky_dome_is_a_hemisphere_of_radius_300_in_24_heights_seen_from_inside) {
    View v{SkyDomeMeshRecord};
    std::map<float, int> heights;
    for (uint32_t i = 0; i < SkyDomeMeshRecord.vertexCount; ++i) {
        const V3 p = v.Position(i);
        ASSERT_NEAR(Length(p), 300, 0.01);
        // The position is also the direction outwards from the centre, so a negative product means
        // that the normal points inwards.
        ASSERT_LT(Dot(v.Normal(i), p), 0) << "normal of vertex " << i << " points outwards";
        ++heights[float(p.y)];
    }
    ASSERT_EQ(heights.size(), 24u);
    // The map is sorted, so its first entry is the rim at y = 0 with 30 vertices and its last is
    // the single vertex at the top.
    EXPECT_EQ(heights.begin()->first, 0.0f);
    EXPECT_EQ(heights.begin()->second, 30);
    EXPECT_EQ(heights.rbegin()->first, 300.0f);
    EXPECT_EQ(heights.rbegin()->second, 1);
}

TEST(StaticMeshShapes, sphere_is_a_geodesic_unit_sphere_seen_from_inside) {
    View v{SphereMeshRecord};
    for (uint32_t i = 0; i < SphereMeshRecord.vertexCount; ++i) {
        const V3 p = v.Position(i), n = v.Normal(i);
        ASSERT_NEAR(Length(p), 1, 1e-5);
        // Both vectors have length 1, so a product of -1 leaves only one possibility: the normal
        // is the exact opposite of the position.
        ASSERT_NEAR(Dot(n, p), -1, 1e-4);
        ASSERT_TRUE(v.U(i) == 0 || v.U(i) == 1);
        ASSERT_TRUE(v.V(i) == 0 || v.V(i) == 1);
    }
}

TEST(StaticMeshShapes, shaft_box_faces_carry_their_outward_normal_and_a_full_texture) {
    View v{ShaftBoxMeshRecord};
    for (uint32_t face = 0; face < 6; ++face) {
        std::set<std::pair<float, float>> uvs;
        // Each side has four vertices of its own, 6 x 4 = 24, since a shared corner could not
        // carry three different normals.
        for (uint32_t i = face * 4; i < face * 4 + 4; ++i) {
            const V3 p = v.Position(i), n = v.Normal(i);
            // For the corner (10,10,10) and the normal (1,0,0) this is 10. A normal pointing
            // inwards would give -10.
            EXPECT_NEAR(Dot(p, n), 10, 1e-5) << "vertex " << i;
            EXPECT_NEAR(std::abs(p.x), 10, 1e-5);
            EXPECT_NEAR(std::abs(p.y), 10, 1e-5);
            EXPECT_NEAR(std::abs(p.z), 10, 1e-5);
            uvs.insert({v.U(i), v.V(i)});
        }
        // A set drops duplicates, so four entries mean that each corner of the texture is used
        // exactly once.
        EXPECT_EQ(uvs, (std::set<std::pair<float, float>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
    }
}

TEST(StaticMeshShapes, shore_wave_strip_is_three_rows_of_eleven) {
    View v{ShoreWaveMeshRecord};
    constexpr float rowV[3] = {1, 0.5f, 0};
    for (uint32_t i = 0; i < 33; ++i) {
        EXPECT_EQ(v.Position(i).y, 0.0);
        // The column is i % 11 and the row i / 11. Vertex 25 is column 3 of row 2, so u is 0.3 and
        // v is 0.
        EXPECT_NEAR(v.U(i), (i % 11) / 10.0, 1e-6);
        EXPECT_EQ(v.V(i), rowV[i / 11]);
    }
}

TEST(StaticMeshShapes, sea_box_is_closed_and_wound_outwards) {
    const MeshRecord& r = SeaBoxMeshRecord;
    View v{r};
    // Every edge appears once in each direction: closed, and consistently wound.
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (int32_t f = 0; f < r.indexCount; ++f)
        for (int e = 0; e < 3; ++e) ++edges[{v.Index(f, e), v.Index(f, (e + 1) % 3)}];
    for (const auto& [edge, count] : edges) {
        ASSERT_EQ(count, 1) << edge.first << "-" << edge.second;
        ASSERT_EQ(edges.count({edge.second, edge.first}), 1u)
            << edge.first << "-" << edge.second << " is open";
    }
    // Each face and the origin span a tetrahedron with a signed volume, and over a closed surface
    // these add up to the enclosed volume. The sign is positive when the faces point outwards. The
    // edge checks come first because the sum has this meaning only for a closed surface.
    double volume = 0;
    for (int32_t f = 0; f < r.indexCount; ++f)
        volume +=
            Dot(v.Position(v.Index(f, 0)), Cross(v.Position(v.Index(f, 1)), v.Position(v.Index(f, 2)))) / 6;
    EXPECT_GT(volume, 0) << "the faces look inwards";
}

// Height of the sand under (x, z), from its triangles; NAN outside it.
double SandHeight(double x, double z) {
    View v{SandMeshRecord};
    for (int32_t f = 0; f < SandMeshRecord.indexCount; ++f) {
        const V3 a = v.Position(v.Index(f, 0)), b = v.Position(v.Index(f, 1)), c = v.Position(v.Index(f, 2));
        // Solved in the ground plane: l1 is the weight of b, l2 that of c, and a has the rest. For
        // a (0,0), b (4,0), c (0,4) and the point (1,1), det is 16 and both weights are 0.25. With
        // heights 0, 2 and 4 the result is 1.5.
        const double det = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
        const double l1 = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / det;
        const double l2 = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / det;
        // The small margin keeps a point on a shared edge or on the outer border from being missed
        // through rounding. The first triangle that fits decides.
        if (l1 >= -1e-6 && l2 >= -1e-6 && l1 + l2 <= 1 + 1e-6)
            return a.y + l1 * (b.y - a.y) + l2 * (c.y - a.y);
    }
    // Every comparison the callers make with NAN fails, so a point outside the sand fails its test
    // instead of passing unnoticed.
    return NAN;
}

TEST(StaticMeshShapes, sand_faces_up_from_the_sea_floor_to_the_beach) {
    View v{SandMeshRecord};
    bool underWater = false, onLand = false;
    for (uint32_t i = 0; i < SandMeshRecord.vertexCount; ++i) {
        EXPECT_GT(v.Normal(i).y, 0) << "vertex " << i;
        // Both flags must end up set, which proves that the sand passes through the water level at
        // y = 0.
        underWater |= v.Position(i).y < -1;
        onLand |= v.Position(i).y > 1;
    }
    EXPECT_TRUE(underWater && onLand);
}

TEST(StaticMeshShapes, sand_shore_waves_and_sea_box_share_one_waterline) {
    // The strip's middle row lies where the sand meets the water.
    View strip{ShoreWaveMeshRecord};
    // Vertices 11 to 21 are the middle of the strip's three rows of eleven.
    for (uint32_t i = 11; i < 22; ++i) {
        const V3 p = strip.Position(i);
        EXPECT_NEAR(SandHeight(p.x, p.z), 0, 0.5) << "strip point " << i;
    }
    // The sea box's top is the sea surface and its bottom lies on the sea floor, under water.
    View box{SeaBoxMeshRecord};
    for (uint32_t i = 0; i < 49; ++i) {
        // The box stores its 49 top vertices first and the 49 bottom ones after them in the same
        // order, so i and i + 49 form one vertical pair.
        const V3 top = box.Position(i), bottom = box.Position(i + 49);
        EXPECT_EQ(top.y, 0.0);
        EXPECT_EQ(bottom.x, top.x);
        EXPECT_EQ(bottom.z, top.z);
        EXPECT_LT(bottom.y, 0);
        EXPECT_NEAR(bottom.y, SandHeight(bottom.x, bottom.z), 0.01) << "box vertex " << i;
    }
}

TEST(StaticMeshShapes, palms_and_buildings_stand_on_the_beach) {
    View palm{PalmMeshRecord};
    // The first seven ranges are the ones with id 0, one for each tree.
    for (int t = 0; t < 7; ++t) {
        // A trunk's lowest ring is its base.
        const V3 base = palm.Position(palm.Index(int32_t(PalmMeshRecord.attributeRanges[t].FaceStart), 0));
        EXPECT_GT(SandHeight(base.x, base.z), 0) << "palm " << t << " stands in the water";
    }
    // One sample point stands for the whole site. The sand there must be above the water but less
    // than 1 high.
    const double resort = SandHeight(-7.0, 51.0);
    EXPECT_GT(resort, 0);
    EXPECT_LT(resort, 1.0) << "the buildings would be buried";
}

}  // namespace
