// The GTK view of template 144: the script acts through the widgets, which reach the model.
#include <windows.h>

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialog_support.h"
#include "resource_tables.h"
#include "win32/win32_hooks.h"

namespace {

// Opens template 144 in real GTK windows and drives it with a script from the environment. One
// test checks that widget choices come back to the dialog procedure as ordered commands; the other
// has its procedure save the control rectangles on closing, then measures them. Both skip without
// a display, and both must turn headless mode off before opening the dialog.
TEST(DialogView, choices_made_in_the_widgets_reach_the_dialog_in_order) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (scripts/test runs Xvfb)";
    unsetenv("BRINETIDE_HEADLESS");
    setenv("BRINETIDE_DIALOG_SCRIPT", "select 1004 1; select 1002 0; ok", 1);
    bttest::Record() = {};
    const INT_PTR result =
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(144), nullptr, bttest::CascadeProc, 0);
    // CascadeProc records every command, even the closing one, so an empty record means that the
    // dialog never ran.
    if (bttest::Record().handled.empty()) GTEST_SKIP() << "GTK could not open the display";
    EXPECT_EQ(result, IDOK);
    // The order is that of a queue: 1002 posts 1000 and then 1007, and only when 1000 runs does it
    // post 1004, which therefore lands behind 1007.
    std::vector<int> expected = bttest::OpeningCascade();
    // Choosing the other adapter runs the whole cascade again, which resets the resolution.
    expected.insert(expected.end(), {1004, 1002, 1000, 1007, 1004, IDOK});
    EXPECT_EQ(bttest::Record().handled, expected);
    // The first scripted step had stored 800 by 600. Choosing the adapter refilled the list and
    // selected entry 0 again, so 640 by 480 is what remains.
    EXPECT_EQ(bttest::Record().chosenResolution, MAKELPARAM(640, 480));
}

// Carries the layout from the dialog procedure to the test, since the controls are no longer there
// to measure once DialogBoxParamA has returned. It outlives a single dialog, so a test clears it
// before opening one.
std::vector<btplat::ShownControl>& Laidout() {
    static std::vector<btplat::ShownControl> shown;
    return shown;
}

// Fills the lists with names longer than their places, as real adapters have, and takes the
// layout when OK is pressed.
INT_PTR CALLBACK LongNamesProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        for (int id : {1002, 1000, 1004, 1006}) {
            bttest::AddItem(dlg, id, 1, "screen - llvmpipe (LLVM 15.0.6, 256 bits) on a very long display name");
            SendDlgItemMessageA(dlg, id, CB_SETCURSEL, 0, 0);
        }
        return 1;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // The rectangles are taken while the dialog is still open, before EndDialog.
        Laidout() = btplat::ShownDialogControls(dlg);
        EndDialog(dlg, LOWORD(wParam));
        return 1;
    }
    return 0;
}

// Shared edges count as inside, so a control may touch its frame.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

TEST(DialogView, the_controls_of_a_group_stay_inside_its_frame_whatever_their_text) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (scripts/test runs Xvfb)";
    unsetenv("BRINETIDE_HEADLESS");
    setenv("BRINETIDE_DIALOG_SCRIPT", "ok", 1);
    Laidout().clear();
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(144), nullptr, LongNamesProc, 0);
    unsetenv("BRINETIDE_DIALOG_SCRIPT");
    // Puts headless mode back before the skip below can leave the test, so that later tests in
    // this process open no windows.
    setenv("BRINETIDE_HEADLESS", "1", 1);
    if (Laidout().empty()) GTEST_SKIP() << "GTK could not open the display";
    // A null text matches on the id alone. Labels and frames all have id -1, so they can be told
    // apart only by their text.
    auto find = [](int id, const char* text) -> const btplat::ShownControl* {
        for (const auto& c : Laidout())
            if (c.id == id && (!text || c.text == text)) return &c;
        return nullptr;
    };
    const struct {
        const char* group;
        std::vector<std::pair<int, const char*>> members;
    } groups[] = {
        {"Adapter and device", {{1002, nullptr}, {1000, nullptr}, {-1, "Display &Adapter:"}, {-1, "Render &Device:"}}},
        {"Display mode settings", {{1004, nullptr}, {1006, nullptr}, {-1, "&Resolution:"}, {-1, "R&efresh Rate:"}}},
    };
    // The dialog keeps the template's width, at the scale its frames are shown at.
    const btplat::ShownControl* dialog = find(0, nullptr);
    const btplat::ShownControl* first = find(-1, "Adapter and device");
    ASSERT_TRUE(dialog && first);
    const btres::DialogTemplate* tmpl = btres::FindDialogTemplate(144);
    ASSERT_NE(tmpl, nullptr);
    // Stays 0 if no control has this caption, and the assertion below then stops the test before
    // the division.
    short frameUnits = 0;
    for (const auto& c : tmpl->controls)
        if (std::string(c.text) == "Adapter and device") frameUnits = c.cx;
    ASSERT_GT(frameUnits, 0);
    // Pixels per template unit, measured on a frame. A frame of 150 units shown 300 pixels wide
    // gives 2, so a template 200 units wide should show as 400 pixels, give or take 2 for
    // rounding.
    const double scale = (first->pixels.right - first->pixels.left) / static_cast<double>(frameUnits);
    EXPECT_NEAR(dialog->pixels.right - dialog->pixels.left, tmpl->cx * scale, 2.0);
    for (const auto& g : groups) {
        const btplat::ShownControl* frame = find(-1, g.group);
        ASSERT_NE(frame, nullptr) << g.group;
        EXPECT_TRUE(Inside(frame->pixels, dialog->pixels)) << g.group;
        for (const auto& [id, text] : g.members) {
            const btplat::ShownControl* c = find(id, text);
            ASSERT_NE(c, nullptr) << id << " " << (text ? text : "");
            EXPECT_TRUE(Inside(c->pixels, frame->pixels))
                << g.group << " holds " << id << " " << (text ? text : "") << ": (" << c->pixels.left << ","
                << c->pixels.top << ")-(" << c->pixels.right << "," << c->pixels.bottom << ") in ("
                << frame->pixels.left << "," << frame->pixels.top << ")-(" << frame->pixels.right << ","
                << frame->pixels.bottom << ")";
        }
    }
}

}  // namespace
