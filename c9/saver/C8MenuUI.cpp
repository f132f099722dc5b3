// The menu object's ownership of the settings tree across device changes and the run's end.
#include "C8MenuUI.h"

C8MenuUI::C8MenuUI() {
    SetName("C8MenuUI");
    currentNode = CreateSettingsTree();
}

int C8MenuUI::DeleteDeviceObjects() {
    SaveSettingsTree();
    return 0;
}

int C8MenuUI::FinalCleanup() {
    currentNode = nullptr;
    FreeSettingsTree();
    return 0;
}
