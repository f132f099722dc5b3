// Small services the engine and the scene ask of the saver: display level, window names and
// the registry's rendering option.
#pragma once

#include <cstdint>

// The DispInfo setting: 0 off, 1 frame rate, 2 everything.
int32_t GetDisplayInfoLevel();
// The running saver's window title and class name, which also find a running instance; each
// buffer must hold 32 characters.
void GetWindowNames(char* title, char* className);
// The registry's "AdvancedMode" (16-bit float blend texture when non-zero); 0 when missing.
int32_t ReadAdvancedMode();
