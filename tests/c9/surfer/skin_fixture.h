// The skinned object's fixture: the beach's engine over a real device, the shared skin texture
// table and the shadow-map hooks emptied around each case, and the embedded model joined once.
#pragma once

#include <vector>

#include "C7SkinObject.h"
#include "SkinTextureTable.h"
#include "beach_fixture.h"

namespace skintest {

// The embedded model file, joined once for the whole run (nothing writes it).
inline const std::vector<uint8_t>& ModelFile() {
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> out;
        EXPECT_EQ(JoinModelChunks(ModelChunkTable, 4, out), S_OK);
        return out;
    }();
    return file;
}

// Frames of a tree by name, depth first.
inline void Collect(SkinFrame* frame, std::vector<SkinFrame*>& out) {
    for (; frame; frame = frame->nextSibling) {
        out.push_back(frame);
        Collect(frame->firstChild, out);
    }
}

}  // namespace skintest

class SkinTest : public BeachTest {
   protected:
    void SetUp() override {
        BeachTest::SetUp();
        app->device = recorder.real;
        ResetSkinTables();
    }
    void TearDown() override {
        BeachTest::TearDown();
        ResetSkinTables();
    }
    static void ResetSkinTables() {
        SkinTextureTable = SkinTextureTableData{};
        ShadowMapHooks = ShadowMapAccess{};
    }
    // A skinned object in the world over a file in memory, loaded by the world's Init pass.
    C7SkinObject* Loaded(const std::vector<uint8_t>& file = skintest::ModelFile()) {
        C7SkinObject* o = Make<C7SkinObject>();
        o->memorySource = MemorySource{file.data(), uint32_t(file.size())};
        Bring();
        return o;
    }
};
