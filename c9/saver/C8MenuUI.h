// The on-screen settings menu's object: the first of the world, holder of the settings tree.
//
// Its constructor builds and loads the tree; deleting the device objects stores every setting but
// keeps the tree, so a new device within the run finds the same values; FinalCleanup frees it.
#pragma once

#include "C3Object.h"
#include "C8MenuData.h"

class C8MenuUI : public C3Object {
public:
    C8MenuUI();
    int DeleteDeviceObjects() override;
    int FinalCleanup() override;

    MenuNode* currentNode = nullptr;  // the level shown; the root while closed
    int32_t isOpen = 0;
};
