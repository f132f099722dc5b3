// A small engine for the core tests: an application object, a camera at (0, 0, -10) looking at
// the origin, probe objects that record the steps called on them, and captured debug output.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "C3Camera.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "fake_device.h"
#include "win32/win32_hooks.h"

// Every step a probe sees, as "name:Step" lines in call order.
inline std::vector<std::string>& StepLog() {
    static std::vector<std::string> log;
    return log;
}

class Probe : public C3Visible {
public:
    explicit Probe(const char* label, int restoreResult = 0) : label_(label), restoreResult_(restoreResult) {
        SetName(label);
    }
    int InitDeviceObjects() override { return Note("Init"); }
    int RestoreDeviceObjects() override {
        Note("Restore");
        return restoreResult_;
    }
    int InvalidateDeviceObjects() override { return Note("Invalidate"); }
    int DeleteDeviceObjects() override { return Note("Delete"); }
    int PreRender() override { return Note("PreRender"); }
    int Render() override {
        Note((flags & forwarded) ? "Render(forwarded)" : "Render");
        return 0;
    }
    int FinalCleanup() override { return Note("FinalCleanup"); }
    void SetMatrices(const D3DXMATRIX*, const D3DXMATRIX*) override { Note("SetMatrices"); }
    void Animate(float now, float prev) override {
        lastNow = now;
        lastPrev = prev;
        Note("Animate");
    }
    int HasLOD() override { return hasLOD; }

    int hasLOD = 0;
    float lastNow = -1, lastPrev = -1;

private:
    int Note(const char* step) {
        StepLog().push_back(label_ + ":" + step);
        return 0;
    }
    std::string label_;
    int restoreResult_;
};

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One process may run every case: no settings tree of an earlier case stays.
        FreeSettingsTree();
        StepLog().clear();
        debugText.clear();
        sleeps.clear();
        btplat::SetDebugOutputSink([this](const char* text) { debugText += text; });
        btplat::SetSleepHook([this](DWORD ms) { sleeps.push_back(ms); });
        app = new CParameter;
        app->device = &device;
        app->backBufferDesc.Width = 800;
        app->backBufferDesc.Height = 600;
        CurrentApp = app;
        camera = new C3Camera;
        camera->position = D3DXVECTOR3(0, 0, -10);
        camera->InitDeviceObjects();
        camera->Update(0, 0);
        CurrentCamera = camera;
    }
    void TearDown() override {
        CurrentCamera = nullptr;
        delete camera;
        if (app->world) {
            app->world->FinalCleanup();
            delete app->world;
        }
        FreeSettingsTree();
        CurrentApp = nullptr;
        delete app;
        btplat::SetDebugOutputSink(nullptr);
        btplat::SetSleepHook(nullptr);
    }

    // A probe with a unit box at a place the camera sees.
    Probe* VisibleProbe(const char* label, D3DXVECTOR3 at = D3DXVECTOR3(0, 0, 0)) {
        Probe* p = new Probe(label);
        p->boundsMin = D3DXVECTOR3(-1, -1, -1);
        p->boundsMax = D3DXVECTOR3(1, 1, 1);
        p->position = at;
        return p;
    }

    FakeDevice device;
    CParameter* app = nullptr;
    C3Camera* camera = nullptr;
    std::string debugText;
    std::vector<DWORD> sleeps;
};
