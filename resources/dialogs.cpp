// Dialog template 144: the device settings dialog.
#include "resource_tables.h"

namespace btres {
namespace {

// Describes one dialog as constant data: shared style sets go into the control rows, the rows into
// a template, and FindDialogTemplate hands that template out by id.
constexpr DWORD kCombo = CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
// Kept apart from kCombo because several combo boxes, such as 1003, are listed without it and so
// start hidden.
constexpr DWORD kShown = WS_VISIBLE;
constexpr DWORD kGroupBox = BS_GROUPBOX | WS_VISIBLE;
constexpr DWORD kLabel = SS_LEFT | WS_VISIBLE;

// Order matters, as in any Win32 dialog: it sets the tab order, and a label's & key moves the
// focus to the next control that can take it, so each label stands before its combo box. WS_GROUP
// on 1016 starts a radio group that 1018 joins by following it. A combo box's height includes its
// dropped list.
constexpr DialogControl kDialog144Controls[] = {
    {ControlClass::Button, "Adapter and device", -1, 7, 5, 196, 47, kGroupBox},
    {ControlClass::Static, "Display &Adapter:", -1, 16, 17, 98, 10, kLabel},
    {ControlClass::ComboBox, "", 1002, 79, 14, 112, 100, kCombo | kShown},
    {ControlClass::Static, "Render &Device:", -1, 16, 34, 98, 10, kLabel},
    {ControlClass::ComboBox, "", 1000, 79, 31, 112, 100, kCombo | kShown},
    {ControlClass::Button, "Display mode settings", -1, 7, 54, 196, 47, kGroupBox},
    {ControlClass::Button, "&Windowed", 1016, 7, 148, 48, 15, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP},
    {ControlClass::Button, "&Fullscreen", 1018, 7, 147, 54, 15, BS_AUTORADIOBUTTON},
    {ControlClass::ComboBox, "", 1003, 119, 150, 84, 204, kCombo},
    {ControlClass::Static, "&Resolution:", -1, 15, 66, 98, 8, kLabel},
    {ControlClass::ComboBox, "", 1004, 79, 63, 112, 204, kCombo | kShown},
    {ControlClass::Static, "R&efresh Rate:", -1, 15, 83, 98, 8, kLabel},
    {ControlClass::ComboBox, "", 1006, 79, 79, 112, 204, kCombo | kShown},
    {ControlClass::ComboBox, "", 1007, 150, 148, 53, 100, kCombo},
    {ControlClass::ComboBox, "", 1008, 149, 151, 54, 100, kCombo},
    {ControlClass::ComboBox, "", 1005, 9, 150, 62, 100, kCombo},
    {ControlClass::ComboBox, "", 1011, 7, 150, 51, 100, kCombo},
    {ControlClass::ComboBox, "", 1009, 7, 150, 75, 100, kCombo},
    {ControlClass::ComboBox, "", 1010, 141, 152, 62, 100, kCombo},
    {ControlClass::Button, "OK", IDOK, 93, 173, 50, 14, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP},
    {ControlClass::Button, "Cancel", IDCANCEL, 153, 173, 50, 14, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP},
    {ControlClass::Static, "V 1.1     Hit [M] Key for other Setting.", -1, 16, 146, 187, 8, kLabel},
    {ControlClass::Button, "Rendering Method", -1, 7, 137, 196, 31, BS_GROUPBOX},
    {ControlClass::Button, "Advanced Mode for ATI Radeon 9700.", 1088, 22, 150, 172, 13,
     BS_AUTOCHECKBOX | WS_DISABLED | WS_TABSTOP},
};

constexpr DialogTemplate kDialogs[] = {
    {144, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS, 213, 196,
     "Quelto Soft Emberveil", "MS Shell Dlg", 8, kDialog144Controls},
};
// Pins the combined style to its number. The flags are written out again here, so a change to the
// row above must be repeated for the check to cover it.
static_assert((WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS) ==
              0x80C808C8u);

}  // namespace

// Null for an id other than 144; otherwise a pointer to static data.
const DialogTemplate* FindDialogTemplate(WORD id) {
    for (const auto& d : kDialogs)
        if (d.id == id) return &d;
    return nullptr;
}

}  // namespace btres
