// The referee.
#include "C8Judge.h"

#include "C4Collection.h"
#include "C7Surfer.h"
#include "C8MenuData.h"
#include "Log.h"
#include "SceneGlobals.h"
#include "SurferAI.h"
#include "Z9WaveFace.h"
#include "Z9WaveForm.h"

C8Judge::C8Judge() {
    SetName("C8Judge");
    flags |= alwaysVisible;
}

C8Judge::~C8Judge() { FreeCollections(); }

int C8Judge::InitDeviceObjects() {
    for (int i = 0; i < kSlots; ++i) {
        if (!waitingLists[i]) waitingLists[i] = new C4Collection(10, 10);
        if (!riders[i]) riders[i] = new C4Collection(10, 10);
    }
    return 0;
}

// The collections outlive device changes: every surfer still points at its wave group and the
// waiting list, and runs before the referee in the next frame.
int C8Judge::DeleteDeviceObjects() { return 0; }

int C8Judge::FinalCleanup() {
    FreeCollections();
    return C3Object::FinalCleanup();
}

void C8Judge::FreeCollections() {
    bool any = false;
    for (int i = 0; i < kSlots; ++i) {
        any |= waitingLists[i] || riders[i];
        if (waitingLists[i]) {
            LogLine("%d", i);
            waitingLists[i]->DeleteDeviceObjects();
            delete waitingLists[i];
            waitingLists[i] = nullptr;
        }
        if (riders[i]) {
            riders[i]->DeleteDeviceObjects();
            delete riders[i];
            riders[i] = nullptr;
        }
    }
    if (any) LogLine("\n");
}

void C8Judge::Update(float now, float prev) {
    C3Object::Update(now, prev);
    // The first of a wave's surfers to ride it keeps it; the others give up.
    for (int i = 0; i < kSlots; ++i) {
        C4Collection* group = riders[i];
        if (!group || group->count == 0) continue;
        C7Surfer* rider = nullptr;
        for (int32_t k = 0; k < group->count && !rider; ++k) {
            C7Surfer* s = static_cast<C7Surfer*>(group->items[k]);
            if (s && s->IsRiding()) rider = s;
        }
        if (!rider) continue;
        for (int32_t k = 0; k < group->count; ++k) {
            C7Surfer* s = static_cast<C7Surfer*>(group->items[k]);
            if (!s) continue;
            s->judgeWaveGroup = nullptr;
            if (s != rider) (void)s->YieldWave();
        }
        group->Clear();
        handled[i] = 1;
    }
    const int32_t perWave = int32_t(GetSetting(21));
    for (int i = 0; i < kSlots && sea; ++i) {
        Z9WaveForm* w = sea->waves[i];
        C4Collection* group = riders[i];
        if (!w || !group) continue;
        if (!w->active) {
            handled[i] = 0;
            continue;
        }
        if (handled[i]) continue;
        for (int s = 0; s < SurferTotal && s < kMaxSurfers && group->count < perWave; ++s) {
            C7Surfer* surfer = Surfers[s];
            // A surfer given a wave this frame still waits until his own update takes it: he gets
            // no second one, which would leave the first wave's slot held by someone not coming.
            if (!surfer || !surfer->IsWaitingForWave() || surfer->aiState->go || !surfer->CanCatchWave(w))
                continue;
            group->Add(surfer);
            (void)surfer->AssignWave(w);
            surfer->judgeWaveGroup = group;
        }
    }
    C4Collection* waiting = waitingLists[0];
    if (waiting) waiting->Clear();
    for (int s = 0; s < SurferTotal && s < kMaxSurfers; ++s) {
        C7Surfer* surfer = Surfers[s];
        if (!surfer) continue;
        if (waiting && surfer->IsWaitingForWave()) {
            surfer->judgeWaitingList = waiting;
            waiting->Add(surfer);
        } else {
            surfer->judgeWaitingList = nullptr;
        }
    }
}
