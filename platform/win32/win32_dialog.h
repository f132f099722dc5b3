// Dialogs inside the Win32 layer: what the user may do to a control, and the view that shows a
// dialog's visible controls. Not part of the API.
#pragma once

#include <windows.h>

#include <memory>

#include "resource_tables.h"

namespace btplat {

// User actions on a control; a hidden or disabled control ignores them (false).
bool UserSelect(HWND control, int index);
bool UserClick(HWND control);
bool UserCanReach(HWND control);

// Shows a dialog's controls and turns the user's actions into the calls above.
class DialogView {
   public:
    virtual ~DialogView() = default;
    // Brings every widget up to date with its control's model.
    virtual void Refresh() = 0;
    // Handles pending user events; waits a little when there are none.
    virtual void Pump() = 0;
    // Acts as the user would through the widget, for the dialog script.
    virtual bool Select(HWND control, int index) = 0;
    virtual bool Click(HWND control) = 0;
};

// A GTK 3 view; null when GTK cannot open a display.
std::unique_ptr<DialogView> CreateGtkDialogView(HWND dialog, const btres::DialogTemplate& tmpl);

}  // namespace btplat
