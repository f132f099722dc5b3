// Dialog template 144 headless: the control model, the modal loop's order and the script.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "dialog_support.h"

namespace {

using bttest::Record;

// Runs template 144 without a display by handing a script to the environment and a procedure to
// DialogBoxParamA, then compares the return value with the shared record of handled commands. The
// record outlives each dialog, so it is emptied before a run whose commands are checked. The
// script variable also persists, so a null script has to unset it. Other procedures probe the
// control model from inside WM_INITDIALOG or show a hidden control.
INT_PTR Open(const char* script) {
    Record() = {};
    if (script)
        setenv("BRINETIDE_DIALOG_SCRIPT", script, 1);
    else
        unsetenv("BRINETIDE_DIALOG_SCRIPT");
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(144), nullptr, bttest::CascadeProc, 0);
}

std::vector<int> Then(std::vector<int> first, std::initializer_list<int> more) {
    first.insert(first.end(), more);
    return first;
}

TEST(Dialog, notifications_run_in_posting_order_and_a_scripted_choice_follows_them) {
    EXPECT_EQ(Open("select 1004 2; ok"), IDOK);
    // The scripted 1004 comes after the entire opening cascade, although the script was set before
    // the dialog opened. Had it run earlier, refilling the list would have undone the choice.
    EXPECT_EQ(Record().handled, Then(bttest::OpeningCascade(), {1004, IDOK}));
    EXPECT_EQ(Record().chosenResolution, MAKELPARAM(1024, 768));
}

TEST(Dialog, cancel_returns_two_and_a_script_that_stops_short_cancels) {
    EXPECT_EQ(Open("cancel"), IDCANCEL);
    EXPECT_EQ(Record().handled.back(), IDCANCEL);
    // The selection is carried out before the script runs out, so its resolution is recorded even
    // though the dialog ends as cancelled.
    EXPECT_EQ(Open("select 1004 1"), IDCANCEL);
    EXPECT_EQ(Record().chosenResolution, MAKELPARAM(800, 600));
    EXPECT_EQ(Open(nullptr), IDCANCEL) << "headless without a script nobody can press OK";
}

TEST(Dialog, the_script_cannot_reach_hidden_or_disabled_controls_or_missing_items) {
    // None of the first four steps leaves a command behind, and none stops the script: ok still
    // runs. List 1004 has three entries, so index 9 does not exist.
    EXPECT_EQ(Open("select 1007 0; click 1088; click 1016; select 1004 9; ok"), IDOK);
    EXPECT_EQ(Record().handled, Then(bttest::OpeningCascade(), {IDOK}));
}

TEST(Dialog, missing_template_fails) {
    EXPECT_EQ(
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(145), nullptr, bttest::CascadeProc, 0),
        -1);
}

// Runs checks on a fresh dialog inside WM_INITDIALOG, then ends it.
INT_PTR CALLBACK ModelProc(HWND dlg, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return 0;
    HWND combo = GetDlgItem(dlg, 1005);  // hidden: the model works all the same
    EXPECT_NE(combo, nullptr);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR) << "a new list has no selection";
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("zeta")), 0);
    EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("alpha")), 1)
        << "unsorted: appended";
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 2);
    // Needs more than 32 bits, so a model that stored item data in an int would lose the upper
    // half.
    const LPARAM pointerSized = static_cast<LPARAM>(0x7FEEDDCCBBAA9988);
    EXPECT_NE(SendMessageA(combo, CB_SETITEMDATA, 1, pointerSized), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 1, 0), pointerSized);
    // Item 0 was never given data and answers 0, while index 2 is past the two items and answers
    // an error.
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 0, 0), 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETITEMDATA, 2, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    // The length leaves out the terminator, so a buffer for "alpha" needs six bytes.
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 1, 0), 5);
    char text[16] = {};
    EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 5);
    EXPECT_STREQ(text, "alpha");
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 5, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR)
        << "an index past the end clears the selection";
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    EXPECT_FALSE(EnableWindow(combo, FALSE)) << "answers whether it was disabled before";
    EXPECT_TRUE(EnableWindow(combo, TRUE));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0) << "disabling keeps the selection";
    // Emptying the list takes the selection with it, as the two checks below show.
    EXPECT_EQ(SendMessageA(combo, CB_RESETCONTENT, 0, 0), CB_OKAY);
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);

    // Checks 1018 and clears the others from 1016 to 1018, bounds included.
    CheckRadioButton(dlg, 1016, 1018, 1018);
    EXPECT_EQ(IsDlgButtonChecked(dlg, 1016), static_cast<UINT>(BST_UNCHECKED));
    EXPECT_EQ(IsDlgButtonChecked(dlg, 1018), static_cast<UINT>(BST_CHECKED));
    // Sets this one button directly, without going through the group call above.
    SendDlgItemMessageA(dlg, 1016, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendDlgItemMessageA(dlg, 1016, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(CheckDlgButton(dlg, 1088, BST_CHECKED))
        << "the hidden, disabled check box still keeps its state";
    EXPECT_EQ(IsDlgButtonChecked(dlg, 1088), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(GetDlgItem(dlg, 4242), nullptr);
    // 7 is neither IDOK nor IDCANCEL, so the caller can tell that this line ended the dialog and
    // not the script or a cancel.
    EndDialog(dlg, 7);
    return 1;
}

TEST(Dialog, controls_keep_items_data_selection_and_checks) {
    unsetenv("BRINETIDE_DIALOG_SCRIPT");
    EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(144), nullptr, ModelProc, 0), 7);
}

// Fills list 1007 and shows it, posting no notification of its own, so every recorded command
// comes from the script. The chosenResolution field holds the selected index here, not a packed
// size.
INT_PTR CALLBACK ShowHiddenProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        bttest::AddItem(dlg, 1007, 22, "D3DFMT_X8R8G8B8");
        bttest::AddItem(dlg, 1007, 23, "D3DFMT_R5G6B5");
        ShowWindow(GetDlgItem(dlg, 1007), SW_SHOW);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    Record().handled.push_back(LOWORD(wParam));
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dlg, LOWORD(wParam));
    if (LOWORD(wParam) == 1007) Record().chosenResolution = SendDlgItemMessageA(dlg, 1007, CB_GETCURSEL, 0, 0);
    return 1;
}

TEST(Dialog, a_control_shown_by_the_program_becomes_reachable) {
    Record() = {};
    setenv("BRINETIDE_DIALOG_SCRIPT", "select 1007 1; ok", 1);
    EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(144), nullptr, ShowHiddenProc, 0), IDOK);
    // Another test sends the same kind of step to 1007 while it is hidden and gets no command;
    // here ShowWindow is what makes the difference.
    EXPECT_EQ(Record().handled, (std::vector<int>{1007, IDOK}));
    EXPECT_EQ(Record().chosenResolution, 1);
}

}  // namespace
