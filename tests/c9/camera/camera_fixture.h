// The camera tests' surroundings: the engine fixture with a world, a private registry, the
// settings tree, a stand-in surfer in the scene's list and an OperatorCamera that the world owns.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "C3World.h"
#include "C7TexturePanel.h"
#include "C7Surfer.h"
#include "C8MenuData.h"
#include "C8Satelitte.h"
#include "OperatorCamera.h"
#include "SceneGlobals.h"
#include "engine_fixture.h"
#include "scratch_dir.h"

class CameraTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        root = bttest::ScratchDir("bt_camera_");
        setenv("BRINETIDE_REGISTRY", (root / "registry.reg").c_str(), 1);
        CreateSettingsTree();
        app->world = new C3World;
        OperatorCamera::stickyTarget = D3DXVECTOR3(0, 0, 0);
        OperatorCamera::lastRetargetTime = -10.0f;
        std::fill(std::begin(Surfers), std::end(Surfers), nullptr);
        SurferTotal = 0;
        // Not in the world: its own update would rebuild the eye frame the cases place.
        surfer = new C7Surfer(0);
        PlaceSurfer(D3DXVECTOR3(10, 0, 20));
        Surfers[0] = surfer;
        SurferTotal = 1;
        cam = new OperatorCamera;
        app->world->AddChild(cam);
        CurrentCamera = cam;
    }
    void TearDown() override {
        // The world frees the camera and its carrier; the engine fixture its own camera base.
        CurrentCamera = camera;
        std::fill(std::begin(Surfers), std::end(Surfers), nullptr);
        SurferTotal = 0;
        OperatorCamera::stickyTarget = D3DXVECTOR3(0, 0, 0);
        OperatorCamera::lastRetargetTime = -10.0f;
        for (C7TexturePanel*& line : TextLines) {
            delete line;
            line = nullptr;
        }
        EngineTest::TearDown();
        delete surfer;
        unsetenv("BRINETIDE_REGISTRY");
        std::filesystem::remove_all(root);
    }

    // The surfer at a place, its eye frame (the stand-in's world) facing +x from 1.5 above it.
    void PlaceSurfer(const D3DXVECTOR3& at) {
        surfer->position = at;
        D3DXMATRIX turn, lift;
        D3DXMatrixRotationY(&turn, D3DX_PI / 2);
        D3DXMatrixTranslation(&lift, at.x, at.y + 1.5f, at.z);
        surfer->world = turn * lift;
    }

    static void Set(const char* registryName, uint32_t value) {
        MenuItem* item = Item(registryName);
        ASSERT_NE(item, nullptr) << registryName;
        item->value = value;
    }
    static MenuItem* Item(const char* registryName) {
        MenuNode* rootNode = CreateSettingsTree();
        for (uint32_t i = 0; i < rootNode->count; ++i) {
            MenuItem* item = rootNode->items[i];
            if (item->row->registryName && std::strcmp(item->row->registryName, registryName) == 0) return item;
            for (uint32_t j = 0; item->subNode && j < item->subNode->count; ++j)
                if (const char* name = item->subNode->items[j]->row->registryName;
                    name && std::strcmp(name, registryName) == 0)
                    return item->subNode->items[j];
        }
        return nullptr;
    }

    // The settings key with nothing in it (the pose is written only into a key that exists).
    static void CreateKey() {
        HKEY key;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    static void StoreValue(const char* name, DWORD type, const void* data, DWORD size) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, SettingsRegistryKey, &key), ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
    static void StoreText(const char* name, const char* text) {
        StoreValue(name, REG_SZ, text, static_cast<DWORD>(std::strlen(text) + 1));
    }

    // Text lines the camera writes into, at the assembly's places.
    static void MakeTextLines() {
        for (int i = 0; i < kTextLineCount; ++i)
            if (!TextLines[i]) TextLines[i] = new C7TexturePanel(0.1f, 0.3f - 0.035f * static_cast<float>(i), 0.025f, 0.2f);
    }

    // The device steps of a new device, as the world runs them.
    void Bring() {
        ASSERT_EQ(app->world->InitDeviceObjects(), 0);
        ASSERT_EQ(app->world->RestoreDeviceObjects(), 0);
    }
    // The C8Camera rules themselves, without the AI's smoothing.
    D3DXVECTOR3 IdealEye() {
        D3DXVECTOR3 out;
        return *cam->C8Camera::GetPosition(&out);
    }
    D3DXVECTOR3 IdealTarget() {
        D3DXVECTOR3 out;
        return *cam->C8Camera::GetTarget(&out);
    }

    std::filesystem::path root;
    C7Surfer* surfer = nullptr;
    OperatorCamera* cam = nullptr;
};

inline void ExpectNear(const D3DXVECTOR3& got, const D3DXVECTOR3& want, float tolerance, const char* what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}
