// The saver settings the sea reads, set through the real settings tree, and the fixtures.
#pragma once

#include <cstdint>

#include "engine_fixture.h"
#include "Z9WaveFace.h"

namespace seatest {
// Sets a setting by its registry name, building the settings tree when none exists.
void SetSetting(const char* registryName, uint32_t value);
}  // namespace seatest

// The engine fixture with a world and no sea.
class SeaTest : public EngineTest {
   protected:
    void SetUp() override {
        EngineTest::SetUp();
        app->world = new C3World;
        CurrentSea = nullptr;
    }
    void TearDown() override {
        CurrentSea = nullptr;
        EngineTest::TearDown();
    }
};
