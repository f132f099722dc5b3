// The GTK view of template 144: the script acts through the widgets, which reach the model.
#include <windows.h>

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "dialog_support.h"

namespace {

TEST(DialogView, choices_made_in_the_widgets_reach_the_dialog_in_order) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (scripts/test runs Xvfb)";
    unsetenv("BRINETIDE_HEADLESS");
    setenv("BRINETIDE_DIALOG_SCRIPT", "select 1004 1; select 1002 0; ok", 1);
    bttest::Record() = {};
    const INT_PTR result =
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(144), nullptr, bttest::CascadeProc, 0);
    if (bttest::Record().handled.empty()) GTEST_SKIP() << "GTK could not open the display";
    EXPECT_EQ(result, IDOK);
    std::vector<int> expected = bttest::OpeningCascade();
    // Choosing the other adapter runs the whole cascade again, which resets the resolution.
    expected.insert(expected.end(), {1004, 1002, 1000, 1007, 1004, IDOK});
    EXPECT_EQ(bttest::Record().handled, expected);
    EXPECT_EQ(bttest::Record().chosenResolution, MAKELPARAM(640, 480));
}

}  // namespace
