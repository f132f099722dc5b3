// Accelerator tables from the program's resources and their translation into WM_COMMAND.
#include <windows.h>

#include <SDL.h>

#include <map>
#include <vector>

#include "resource_tables.h"
#include "win32_state.h"

namespace btplat {
namespace {

// Loaded tables by handle; written by LoadAcceleratorsA and DestroyAcceleratorTable.
struct AccelTables {
    std::map<uintptr_t, std::vector<ACCEL>> tables;
    // Handles are running numbers, not pointers. Starting above zero keeps them distinct from the
    // null that reports failure.
    uintptr_t next = 0xACC0001;
};
AccelTables& Accels() {
    static AccelTables t;
    return t;
}

bool Matches(const ACCEL& row, WPARAM vk, uint16_t mods) {
    // Rows keyed by character instead of virtual key do not fire.
    if (!(row.fVirt & FVIRTKEY) || row.key != vk) return false;
    const bool shift = (mods & KMOD_SHIFT) != 0, ctrl = (mods & KMOD_CTRL) != 0, alt = (mods & KMOD_ALT) != 0;
    // Modifiers must equal the row's exactly: a row without FSHIFT does not fire with Shift held.
    return shift == ((row.fVirt & FSHIFT) != 0) && ctrl == ((row.fVirt & FCONTROL) != 0) &&
           alt == ((row.fVirt & FALT) != 0);
}

}  // namespace
}  // namespace btplat

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
    // Only numeric resource names are looked up; a string name fails.
    if (!instance || !IS_INTRESOURCE(name)) return nullptr;
    const btres::AcceleratorTable* table = btres::FindAcceleratorTable(LOWORD(name));
    if (!table) return nullptr;
    std::vector<ACCEL> rows;
    for (const ACCEL& row : table->rows) {
        // The end marker shares the flag byte, so it is stripped from the copy. The marked row is
        // itself a valid entry and is stored before the loop stops.
        rows.push_back({static_cast<BYTE>(row.fVirt & ~btres::kLastAccelerator), row.key, row.cmd});
        if (row.fVirt & btres::kLastAccelerator) break;
    }
    auto& t = btplat::Accels();
    const uintptr_t h = t.next++;
    t.tables.emplace(h, std::move(rows));
    return reinterpret_cast<HACCEL>(h);
}

int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg) {
    if (!msg || !btplat::LookupWindow(window)) return 0;
    // With Alt held, keys arrive as WM_SYSKEYDOWN, which FALT rows depend on.
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return 0;
    auto& tables = btplat::Accels().tables;
    auto it = tables.find(reinterpret_cast<uintptr_t>(table));
    if (it == tables.end()) return 0;
    const uint16_t mods = btplat::CurrentModifiers();
    for (const ACCEL& row : it->second) {
        if (!btplat::Matches(row, msg->wParam, mods)) continue;
        // The high word 1 marks the command as coming from an accelerator. The first matching row
        // wins, and returning at once means the row is not touched after the handler has run, even
        // if it destroyed the table.
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(row.cmd, 1), 0);
        return 1;
    }
    return 0;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    // A handle that is unknown or already destroyed erases nothing and gives FALSE.
    return btplat::Accels().tables.erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}
