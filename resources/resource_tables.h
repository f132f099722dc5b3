// The program's resources (accelerators, dialog template, icon) as C++ tables, looked up by id
// the way the Win32 layer finds a module's resources.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace btres {

// Rows in resource form: the last row's fVirt carries kLastAccelerator.
inline constexpr BYTE kLastAccelerator = 0x80;
struct AcceleratorTable {
    WORD id;
    std::span<const ACCEL> rows;
};

enum class ControlClass { Button, Static, ComboBox };

// One control of a dialog template; position and size in dialog units.
struct DialogControl {
    ControlClass cls;
    const char* text;
    int id;  // -1 for controls the program never addresses
    short x, y, cx, cy;
    DWORD style;
};

struct DialogTemplate {
    WORD id;
    DWORD style;
    short cx, cy;
    const char* caption;
    const char* font;
    WORD pointSize;
    std::span<const DialogControl> controls;
};

// Straight (not premultiplied) 0xAARRGGBB pixels, top row first.
struct IconImage {
    WORD id;
    int width, height;
    const uint32_t* pixels;
};

const AcceleratorTable* FindAcceleratorTable(WORD id);
const DialogTemplate* FindDialogTemplate(WORD id);
const IconImage* FindIcon(WORD id);

}  // namespace btres
