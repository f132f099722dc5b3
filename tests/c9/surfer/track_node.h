// A hand-written animation node and its target frame for the sampler tests; it frees the key
// arrays and the frame index as the model's unload would.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "SkinFrame.h"

namespace tracks {

constexpr uint32_t kTicksPerFrame = 160;

// A matrix key whose element e is value * (e + 1): a blend of two keys is the same blend of
// their values, element by element.
inline MatrixKey ValueKey(uint32_t time, float value) {
    MatrixKey key{};
    key.time = time;
    for (int e = 0; e < 16; ++e) key.m[e] = value * static_cast<float>(e + 1);
    return key;
}

template <class Key>
Key* CopyKeys(const std::vector<Key>& keys) {
    Key* copy = new Key[keys.size()];
    for (size_t i = 0; i < keys.size(); ++i) copy[i] = keys[i];
    return copy;
}

struct TrackNode {
    SkinFrame node;
    SkinFrame target;

    TrackNode() {
        node.isAnimationNode = 1;
        node.targetFrame = &target;
    }
    TrackNode(const TrackNode&) = delete;
    TrackNode& operator=(const TrackNode&) = delete;
    ~TrackNode() {
        delete[] node.matrixKeys;
        delete[] node.positionKeys;
        delete[] node.rotationKeys;
        delete[] node.scaleKeys;
        delete[] node.keyBefore;
        delete[] node.keyAfter;
    }

    // A matrix track of value keys at the given frames.
    void SetValueTrack(const std::vector<uint32_t>& frames, const std::vector<float>& values) {
        std::vector<MatrixKey> keys;
        for (size_t i = 0; i < frames.size(); ++i) keys.push_back(ValueKey(frames[i] * kTicksPerFrame, values[i]));
        SetMatrixKeys(keys);
    }
    void SetMatrixKeys(const std::vector<MatrixKey>& keys) {
        node.matrixKeys = CopyKeys(keys);
        node.matrixKeyCount = static_cast<int32_t>(keys.size());
    }
    void SetPositionKeys(const std::vector<PositionKey>& keys) {
        node.positionKeys = CopyKeys(keys);
        node.positionKeyCount = static_cast<int32_t>(keys.size());
    }
    void SetRotationKeys(const std::vector<RotationKey>& keys) {
        node.rotationKeys = CopyKeys(keys);
        node.rotationKeyCount = static_cast<int32_t>(keys.size());
    }
    void SetScaleKeys(const std::vector<ScaleKey>& keys) {
        node.scaleKeys = CopyKeys(keys);
        node.scaleKeyCount = static_cast<int32_t>(keys.size());
    }
};

inline void ExpectMatrixEq(const D3DXMATRIX& actual, const float* expected) {
    for (int e = 0; e < 16; ++e) EXPECT_EQ(actual.m[e / 4][e % 4], expected[e]) << "element " << e;
}

// Element e is value * (e + 1), within a tolerance scaled to the value.
inline void ExpectValueMatrix(const D3DXMATRIX& actual, double value, double tolerance = 1e-4) {
    for (int e = 0; e < 16; ++e)
        EXPECT_NEAR(actual.m[e / 4][e % 4], value * (e + 1), tolerance * (1.0 + std::abs(value) * (e + 1)))
            << "element " << e;
}

inline void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-5f) {
    for (int e = 0; e < 16; ++e)
        EXPECT_NEAR(actual.m[e / 4][e % 4], expected.m[e / 4][e % 4], tolerance) << "element " << e;
}

}  // namespace tracks
