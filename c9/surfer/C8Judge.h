// The referee: hands incoming waves to surfers waiting at the line-up, one surfer a wave, makes
// the others of a wave give up once one of them rides it, and keeps the list of waiting surfers
// that the paddle state keeps them apart by.
//
// The collections are made at the first InitDeviceObjects and live until FinalCleanup: the
// surfers point at them across device changes, and they hold no device resources.
#pragma once

#include <cstdint>

#include "C3Object.h"

class C4Collection;
class Z9WaveFace;

class C8Judge : public C3Object {
   public:
    static constexpr int kSlots = 10;

    C8Judge();
    ~C8Judge() override;
    int InitDeviceObjects() override;
    int DeleteDeviceObjects() override;
    void Update(float now, float prev) override;
    int FinalCleanup() override;

    C4Collection* riders[kSlots] = {};        // per wave slot: the surfers given that wave
    int32_t handled[kSlots] = {};             // per wave slot: ridden, until the wave fades
    C4Collection* waitingLists[kSlots] = {};  // only the first is used
    Z9WaveFace* sea = nullptr;

   private:
    void FreeCollections();
};
