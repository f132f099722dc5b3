// The in-memory form of a loaded skinned model: the frame tree, its key tracks and meshes.
// One record serves as a frame, as an animation set node and as an animation node.
#pragma once

#include <cstdint>

#include "d3dx9.h"

struct SkinMeshContainer;

// Key records as the file holds them: the time in ticks (4800 a second) first.
struct RotationKey {
    uint32_t time;
    float x, y, z, w;  // the file stores w first; the loader reorders
};
struct ScaleKey {
    uint32_t time;
    float x, y, z;
};
struct PositionKey {
    uint32_t time;
    float x, y, z;
};
struct MatrixKey {
    uint32_t time;
    float m[16];  // row by row
};
static_assert(sizeof(RotationKey) == 20 && sizeof(ScaleKey) == 16 && sizeof(PositionKey) == 16 &&
              sizeof(MatrixKey) == 68);

struct SkinFrame {
    SkinMeshContainer* meshContainers = nullptr;  // most recently loaded first
    D3DXMATRIX localTransform;                    // identity at creation
    D3DXMATRIX restTransform;                     // the file's transform as loaded
    D3DXMATRIX combinedTransform;                 // local times the parent's combined
    PositionKey* positionKeys = nullptr;
    int32_t positionKeyCount = 0;
    RotationKey* rotationKeys = nullptr;
    int32_t rotationKeyCount = 0;
    ScaleKey* scaleKeys = nullptr;
    int32_t scaleKeyCount = 0;
    MatrixKey* matrixKeys = nullptr;
    int32_t matrixKeyCount = 0;
    SkinFrame* nextAnimation = nullptr;  // link of the model's animation list
    SkinFrame* targetFrame = nullptr;    // animation node: the frame its track drives
    SkinFrame* nextSibling = nullptr;
    SkinFrame* firstChild = nullptr;
    uint8_t isAnimationNode = 0;
    char* frameName = nullptr;
    // Per-frame index of the matrix track, built on first use.
    int32_t* keyBefore = nullptr;
    int32_t* keyAfter = nullptr;
    uint32_t trackFrames = 0;

    SkinFrame() {
        D3DXMatrixIdentity(&localTransform);
        D3DXMatrixIdentity(&restTransform);
        D3DXMatrixIdentity(&combinedTransform);
    }
};

struct LoadedModel {
    SkinFrame* rootFrame = nullptr;  // unnamed; the file's top-level objects are its children
    D3DXVECTOR3 sphereCentre{0, 0, 0};
    float sphereRadius = 1.0f;
    char* fileName = nullptr;         // empty when loaded from memory
    SkinFrame* animationList = nullptr;  // most recently loaded first
    LoadedModel* nextModel = nullptr;
};
