// The shore buildings where their owner places them, against the sand and the sea box they are
// generated with: standing on the sand, neither sunk into it nor floating over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "StaticMeshes.h"
#include "Z9Resort.h"
#include "beach_fixture.h"
#include "scenery_geometry.h"

namespace {

class SceneryGround : public BeachTest {
   protected:
    Z9Resort* resort = nullptr;
    D3DXMATRIX world;
    void SetUp() override {
        BeachTest::SetUp();
        resort = Make<Z9Resort>();
        world = scenery::Placement(resort->position, resort->scale);
    }
    static std::optional<float> Sand(const D3DXVECTOR3& p) {
        return scenery::SurfaceAt(SandMeshRecord, p.x, p.z, 1, scenery::Identity());
    }
};

// Every face of the buildings that looks up (floors, decks, tops, roofs) is above the sand under
// it; the lowest of them, the terrace's top, stands on the sand; the terrace's foot is buried.
TEST_F(SceneryGround, the_buildings_stand_on_the_sand_with_their_foot_buried) {
    const MeshRecord& r = resort->meshRecords[0];
    float lowestTop = 1e30f, lowestTopSand = 0, lowestFoot = 1e30f;
    for (int32_t f = 0; f < r.indexCount; ++f) {
        const scenery::Triangle t = scenery::Face(r, uint32_t(f), world);
        const float up = scenery::FaceNormal(t).y;
        for (const D3DXVECTOR3& p : {t.a, t.b, t.c}) {
            const std::optional<float> sand = Sand(p);
            ASSERT_TRUE(sand) << "no sand under the buildings' face " << f;
            if (up > 0.5f) {
                EXPECT_GE(p.y, *sand) << "face " << f << " looks up from under the sand";
                if (p.y < lowestTop) lowestTop = p.y, lowestTopSand = *sand;
            }
            lowestFoot = std::min(lowestFoot, p.y - *sand);
        }
    }
    EXPECT_LE(lowestTop - lowestTopSand, 0.1f) << "the terrace stands above the sand on stilts";
    EXPECT_LT(lowestFoot, 0.0f) << "the terrace's foot shows above the sand";
}

// The buildings stand on dry land, above the sea box's water.
TEST_F(SceneryGround, the_buildings_stand_beyond_the_water) {
    const MeshRecord& r = resort->meshRecords[0];
    for (uint32_t i = 0; i < r.vertexCount; ++i) {
        D3DXVECTOR3 p;
        const D3DXVECTOR3 local = scenery::VertexPosition(r, i);
        D3DXVec3TransformCoord(&p, &local, &world);
        ASSERT_FALSE(scenery::SurfaceAt(SeaBoxMeshRecord, p.x, p.z, 1, scenery::Identity()))
            << "vertex " << i << " stands over the sea box";
        const std::optional<float> sand = Sand(p);
        ASSERT_TRUE(sand) << "no sand under vertex " << i;
        ASSERT_GT(*sand, 0.0f) << "vertex " << i << " stands below the water line";
    }
}

}  // namespace
