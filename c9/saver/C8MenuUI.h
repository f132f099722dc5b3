// The on-screen settings menu's object: the first of the world, holder of the settings tree.
//
// Its constructor builds and loads the tree; the first InitDeviceObjects adds the menu's 25 text
// lines to the world (once: a device change adds no more). Deleting the device objects stores
// every setting but keeps the tree, so a new device within the run finds the same values and the
// menu still has rows to show; FinalCleanup frees it.
#pragma once

#include <cstdint>

#include "C3Object.h"
#include "C8MenuData.h"

class C7TexturePanel;

// The commands CatchMessage carries out; the saver's message handler derives them from keys.
enum class MenuCommand : uint32_t {
    Enter = 0,
    Back = 1,
    Increase = 2,
    Decrease = 3,
    NextRow = 4,
    PreviousRow = 5,
    Open = 6,
    Close = 7,
};

class C8MenuUI : public C3Object {
   public:
    static constexpr int kLineCount = 25;
    static constexpr uint32_t kLineWidth = 30;

    C8MenuUI();
    int InitDeviceObjects() override;
    int DeleteDeviceObjects() override;
    void Update(float now, float prev) override;
    int FinalCleanup() override;

    // Carries out one command; returns the open state afterwards (1 open, 0 closed).
    int32_t CatchMessage(uint32_t command);
    int32_t CatchMessage(MenuCommand command) { return CatchMessage(static_cast<uint32_t>(command)); }
    // Leaves every open level with its leaving callback, blanks the lines and closes.
    void Close();

    MenuNode* currentNode = nullptr;  // the level shown; the root while closed
    int32_t isOpen = 0;
    C7TexturePanel* lines[kLineCount] = {};  // owned by the world once added
};
