// The world's clocks, device-step fan-out and draw passes.
#include "C3World.h"

#include <algorithm>
#include <new>

#include "C8MenuData.h"
#include "CParameter.h"
#include "Log.h"

namespace {

// Drives the children through each frame and through the device steps. FrameMove advances both
// clocks before it updates the children; Render then reads the culling marks and distances those
// updates left, to choose what to draw and in which of three rounds. Observed brackets each such
// step with an observer's Begin and End, or simply runs it when none is set. The caches' current
// state is reset before the updates and again before the draws.
template <class Step>
void Observed(C3Object* object, C3WorldStepObserver::Step step, Step run) {
    C3WorldStepObserver* observer = C3World::stepObserver;
    if (!observer) {
        run();
        return;
    }
    observer->Begin(object, step);
    run();
    observer->End(object, step);
}

}  // namespace

C3World::C3World() {
    SetName("C3World");
    // A failed allocation gives null instead of throwing, so the methods below test each cache
    // before calling it.
    vsServer = new (std::nothrow) VSServer;
    vbServer = new (std::nothrow) VBServer;
    sbServer = new (std::nothrow) SBServer;
}

// The collections free their arrays; children and caches are freed by FinalCleanup.
C3World::~C3World() = default;

void C3World::AddChild(C3Object* object) {
    // Taken before Add raises the count, so the index equals the child's slot; the first child
    // gets 0.
    object->childIndex = children.count;
    children.Add(object);
    LogLine("WORLD AddChild : %s\n", object->name);
}

void C3World::ResetCaches() {
    if (vbServer) vbServer->ResetCurrent();
    if (vsServer) vsServer->ResetCurrent();
    if (sbServer) sbServer->ResetCurrent();
}

int C3World::FrameMove(float elapsed) {
    steadyClock.Advance(elapsed);
    sceneClock.Advance(elapsed);
    frameCount += 1;
    ResetCaches();
    D3DXVECTOR3 sun;
    // Fetched after the clocks advance and before the children update, so they all read this
    // frame's sun direction.
    GetSunDirection(&sun);
    sunDirection = D3DXVECTOR4(sun, 1.0f);
    // The count and array are read afresh on each turn, so a child added during an update is
    // updated in the same frame, even if the array was reallocated.
    for (int32_t i = 0; i < children.count; ++i) {
        C3Object* child = children.items[i];
        const SmoothedClock& clock = (child->flags & useSteadyClock) ? steadyClock : sceneClock;
        Observed(child, C3WorldStepObserver::update, [&] { child->Update(clock.now, clock.prev); });
    }
    return 0;
}

int C3World::PreRender() {
    for (int32_t i = 0; i < children.count; ++i) {
        // Culled children get this call too, unlike in Render.
        C3Object* child = children.items[i];
        Observed(child, C3WorldStepObserver::preRender, [&] { child->PreRender(); });
    }
    return 0;
}

DWORD PackHorizonColor(const D3DXVECTOR4& color) {
    auto channel = [](float v) -> DWORD {
        if (v >= 1.0f) return 255;
        if (v <= 0.0f) return 0;
        return static_cast<DWORD>(v * 255.0f + 0.5f);
    };
    // x, y, z and w are red, green, blue and alpha: (0.5, 0, 1, 1) gives red 0.5 * 255 + 0.5 = 128
    // and packs to 0xFF8000FF.
    return (channel(color.w) << 24) | (channel(color.x) << 16) | (channel(color.y) << 8) | channel(color.z);
}

// Children flagged debugRunOnly draw only in run mode 3, and not at all without an app.
bool C3World::Drawable(C3Object* child) const {
    return !(child->flags & debugRunOnly) || (CurrentApp && CurrentApp->RunMode == 3);
}

int C3World::Render() {
    IDirect3DDevice9* device = CurrentApp->device;
    DWORD clearColor = PackHorizonColor(GetHorizonColor());
    // Cleared outside the scene, so the target is wiped even when BeginScene fails.
    Observed(nullptr, C3WorldStepObserver::clear,
             [&] { device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clearColor, 1.0f, 0); });
    if (FAILED(device->BeginScene())) return 0;

    if (frameCount % 300 == 0) {
        // _strtime writes hh:mm:ss and a terminator, exactly nine characters.
        char time[9];
        LogLine("--%s\n", _strtime(time));
    }
    ResetCaches();

    if (children.count > 0) {
        sortedList.Clear();
        lateList.Clear();
        for (int32_t i = 0; i < children.count; ++i) {
            C3Object* child = children.items[i];
            // alwaysVisible overrides the culled bit but not distanceCulled. Objects start out
            // culled and only C3Visible::Update clears the bit here, so other classes must clear
            // it themselves or set alwaysVisible to be drawn.
            if (child->distanceCulled || ((child->flags & culled) && !(child->flags & alwaysVisible))) continue;
            // sortedPass wins when both pass bits are set. Children with neither draw at once, in
            // list order.
            if (child->flags & sortedPass) {
                sortedList.Add(child);
            } else if (child->flags & latePass) {
                lateList.Add(child);
            } else if (Drawable(child)) {
                Observed(child, C3WorldStepObserver::render, [&] { child->Render(); });
            }
        }
        // Farthest first; equal keys have no defined order.
        std::sort(sortedList.items, sortedList.items + sortedList.count, [](C3Object* a, C3Object* b) {
            // A positive bias draws an object earlier: distance 10 with bias 5 goes before
            // distance 12 with none. The comparison must stay strict, as std::sort requires.
            return a->cameraDistance + a->sortBias > b->cameraDistance + b->sortBias;
        });
        for (int32_t i = 0; i < sortedList.count; ++i)
            if (C3Object* child = sortedList.items[i]; Drawable(child))
                Observed(child, C3WorldStepObserver::render, [&] { child->Render(); });
        // Late children draw over the sorted ones, in list order.
        for (int32_t i = 0; i < lateList.count; ++i)
            if (C3Object* child = lateList.items[i]; Drawable(child))
                Observed(child, C3WorldStepObserver::render, [&] { child->Render(); });
    }

    device->EndScene();
    return 0;
}

int C3World::InitDeviceObjects() {
    // Objects added during this pass are appended and reached by it.
    for (int32_t i = 0; i < children.count; ++i) children.items[i]->InitDeviceObjects();
    if (vsServer) vsServer->InitDeviceObjects();
    if (vbServer) vbServer->InitDeviceObjects();
    if (sbServer) sbServer->InitDeviceObjects();
    return 0;
}

int C3World::RestoreDeviceObjects() {
    IDirect3DDevice9* device = CurrentApp ? CurrentApp->device : nullptr;
    for (int32_t i = 0; i < children.count; ++i) {
        C3Object* child = children.items[i];
        LogLine("Texture MEMORY %s : %X\n", child->name, device ? device->GetAvailableTextureMem() : 0u);
        // The first non-zero result ends the pass, leaving later children and all the caches
        // unrestored.
        if (int result = child->RestoreDeviceObjects()) return result;
    }
    for (CacheServer* cache : {static_cast<CacheServer*>(vsServer), static_cast<CacheServer*>(vbServer),
                               static_cast<CacheServer*>(sbServer)}) {
        if (!cache) continue;
        if (int result = cache->RestoreDeviceObjects()) return result;
    }
    return 0;
}

int C3World::InvalidateDeviceObjects() {
    for (int32_t i = 0; i < children.count; ++i) children.items[i]->InvalidateDeviceObjects();
    if (vsServer) vsServer->InvalidateDeviceObjects();
    if (vbServer) vbServer->InvalidateDeviceObjects();
    if (sbServer) sbServer->InvalidateDeviceObjects();
    return 0;
}

int C3World::DeleteDeviceObjects() {
    for (int32_t i = 0; i < children.count; ++i) children.items[i]->DeleteDeviceObjects();
    if (vsServer) vsServer->DeleteDeviceObjects();
    if (vbServer) vbServer->DeleteDeviceObjects();
    if (sbServer) sbServer->DeleteDeviceObjects();
    return 0;
}

int C3World::FinalCleanup() {
    // The caches go before the children, so a child's FinalCleanup must not rely on them; the
    // pointers are nulled so that a test finds them gone.
    delete vbServer;
    vbServer = nullptr;
    delete vsServer;
    vsServer = nullptr;
    delete sbServer;
    sbServer = nullptr;
    for (int32_t i = 0; i < children.count; ++i) {
        C3Object* child = children.items[i];
        child->FinalCleanup();
        // Each child is freed before the next one's cleanup, so a child must not touch an earlier
        // sibling there.
        delete child;
    }
    // The count stays: the owner destroys the world right after this.
    C3Object::FinalCleanup();
    return 0;
}
