// Objects that add the same static record share one vertex and one index buffer, made from
// the record's arrays; the record itself never gets a buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "C4VertexObject.h"
#include "StaticMeshes.h"
#include "VBServer.h"
#include "cache_fixture.h"

namespace {

struct SharedCase {
    const char* name;
    MeshRecord* record;
    uint32_t vertexBytes, indexBytes;
};
void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

// Objects that come in numbers: the waves, the light shafts; and the one record of 24-byte vertices.
const SharedCase kCases[] = {
    {"wave_strip", &WaveStripMeshRecord, 890 * 32, 1710 * 6},
    {"shaft_box", &ShaftBoxMeshRecord, 24 * 32, 12 * 6},
    {"shore_buildings", &ShoreBuildingsMeshRecord, 1799 * 24, 1362 * 6},
};

class SharedStaticMesh : public CacheTest, public ::testing::WithParamInterface<SharedCase> {};

TEST_P(SharedStaticMesh, two_objects_adding_the_record_share_one_vertex_and_one_index_buffer) {
    const SharedCase& c = GetParam();
    C4VertexObject first, second;
    for (C4VertexObject* o : {&first, &second}) {
        o->useStrips = 0;
        o->AddMeshRecord(c.record);
        ASSERT_EQ(o->RestoreDeviceObjects(), 0);
    }
    EXPECT_EQ(recorder.Calls("CreateVertexBuffer"),
              std::vector<std::string>{"CreateVertexBuffer " + std::to_string(c.vertexBytes)});
    EXPECT_EQ(recorder.Calls("CreateIndexBuffer"),
              std::vector<std::string>{"CreateIndexBuffer " + std::to_string(c.indexBytes)});
    ASSERT_NE(first.meshRecords[0].vertexBuffer, nullptr);
    EXPECT_EQ(first.meshRecords[0].vertexBuffer, second.meshRecords[0].vertexBuffer);
    EXPECT_EQ(first.meshRecords[0].indexBuffer, second.meshRecords[0].indexBuffer);
    EXPECT_EQ(app->world->vbServer->count, 1);
    // The buffers hold the record's arrays.
    void* data = nullptr;
    ASSERT_EQ(first.meshRecords[0].vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(data, c.record->vertices, c.vertexBytes), 0);
    first.meshRecords[0].vertexBuffer->Unlock();
    ASSERT_EQ(first.meshRecords[0].indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(std::memcmp(data, c.record->indices, c.indexBytes), 0);
    first.meshRecords[0].indexBuffer->Unlock();
    // The static record stays a description only.
    EXPECT_EQ(c.record->vertexBuffer, nullptr);
    EXPECT_EQ(c.record->indexBuffer, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Records, SharedStaticMesh, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
