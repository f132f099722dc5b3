// Modal dialogs from templates: the control model that CB_/BM_ messages act on, the modal loop
// that delivers posted notifications in order, and the script (BRINETIDE_DIALOG_SCRIPT) that
// plays the user when there is no view.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "win32_dialog.h"
#include "win32_state.h"

namespace btplat {

// Runs a template dialog as a nested message loop. DialogBoxParamA builds one window per control,
// keeps a DialogState on its stack that the dialog window points to, sends WM_INITDIALOG and then
// loops until the state says ended. Queued messages come first, then a view refresh, then one
// script action or one turn of the view. User actions end in UserSelect or UserClick, which change
// the control model and send WM_COMMAND through DialogProc to the program, whose EndDialog call
// only marks the state. Each model change raises a revision number by which the view sees what to
// redraw.
struct DialogState {
    DLGPROC proc = nullptr;
    // Tested between turns of the modal loop, so the dialog's windows outlive the procedure call
    // that ended it.
    bool ended = false;
    INT_PTR result = 0;
};

namespace {

void LayerLog(const std::string& text) { std::fprintf(stderr, "win32 dialog: %s\n", text.c_str()); }

// WPARAM is unsigned, so an index of -1 arrives as a huge number and fails this one test too.
bool ValidIndex(const ControlModel& m, WPARAM index) { return index < m.items.size(); }

// Plays the list box part of a combo box on the item vector. What the view shows (items and
// selection) raises the revision; item data is not shown and does not. Messages without a case
// answer 0.
LRESULT ComboMessage(ControlModel& m, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case CB_ADDSTRING:
            // A null text is stored as an empty item. Items are appended and never sorted, so the
            // index returned is the last one: 0 for the first item, 1 for the second.
            m.items.push_back({lParam ? reinterpret_cast<const char*>(lParam) : "", 0});
            m.revision++;
            return static_cast<LRESULT>(m.items.size() - 1);
        case CB_RESETCONTENT:
            m.items.clear();
            m.selection = CB_ERR;
            m.revision++;
            return CB_OKAY;
        case CB_GETCOUNT:
            return static_cast<LRESULT>(m.items.size());
        case CB_GETCURSEL:
            return m.selection;
        case CB_SETCURSEL:
            m.revision++;
            // An index out of range, -1 included, clears the selection and answers CB_ERR. The
            // revision has gone up before this, because the view must show the cleared selection
            // too.
            if (!ValidIndex(m, wParam)) return m.selection = CB_ERR, CB_ERR;
            m.selection = static_cast<int>(wParam);
            return m.selection;
        case CB_GETITEMDATA:
            return ValidIndex(m, wParam) ? m.items[wParam].data : CB_ERR;
        case CB_SETITEMDATA:
            if (!ValidIndex(m, wParam)) return CB_ERR;
            m.items[wParam].data = lParam;
            return TRUE;
        case CB_GETLBTEXTLEN:
            return ValidIndex(m, wParam) ? static_cast<LRESULT>(m.items[wParam].text.size()) : CB_ERR;
        case CB_GETLBTEXT:
            if (!ValidIndex(m, wParam) || !lParam) return CB_ERR;
            // The terminator is copied as well, so the buffer needs CB_GETLBTEXTLEN plus 1 bytes:
            // "COM" copies 4 bytes and returns 3.
            std::memcpy(reinterpret_cast<char*>(lParam), m.items[wParam].text.c_str(),
                        m.items[wParam].text.size() + 1);
            return static_cast<LRESULT>(m.items[wParam].text.size());
        default:
            return 0;
    }
}

// Window procedure of the dialog's controls. The kind decides which messages the model answers;
// the rest goes to DefWindowProcA, so a button ignores CB_ messages and a combo box ignores BM_
// ones.
LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = LookupWindow(hwnd);
    if (!w) return 0;
    ControlModel& m = w->control;
    if (m.kind == ControlKind::ComboBox && message >= CB_ADDSTRING && message <= CB_SETITEMDATA)
        return ComboMessage(m, message, wParam, lParam);
    if (m.kind == ControlKind::Button && message == BM_GETCHECK) return m.check;
    if (m.kind == ControlKind::Button && message == BM_SETCHECK) {
        // Sets this button only and sends no WM_COMMAND, so a program that sets its own checks is
        // not notified of them. Clearing the rest of a radio group is left to CheckRadioButton.
        m.check = static_cast<int>(wParam);
        m.revision++;
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Offers each message to the program's procedure first; a nonzero answer ends the matter. Until
// BuildDialog has attached the state, messages go to DefWindowProcA instead.
LRESULT CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* w = LookupWindow(hwnd);
    if (!w || !w->dialog) return DefWindowProcA(hwnd, message, wParam, lParam);
    const INT_PTR handled = w->dialog->proc(hwnd, message, wParam, lParam);
    if (handled) return handled;
    // What a dialog's default procedure does with the messages the program leaves to it.
    if (message == WM_CLOSE) {
        // Closing is only a request: the program gets the same command as for a Cancel click, and
        // the dialog stays open unless it calls EndDialog.
        SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
        return 0;
    }
    return 0;
}

// An unknown class is logged, not fatal: the control is still created, but with kind None it
// answers no CB_ or BM_ message.
ControlKind KindOf(btres::ControlClass cls) {
    switch (cls) {
        case btres::ControlClass::Button:
            return ControlKind::Button;
        case btres::ControlClass::Static:
            return ControlKind::Static;
        case btres::ControlClass::ComboBox:
            return ControlKind::ComboBox;
        default:
            LayerLog("unknown control class " + std::to_string(static_cast<int>(cls)));
            return ControlKind::None;
    }
}

const char* ClassNameOf(btres::ControlClass cls) {
    switch (cls) {
        case btres::ControlClass::Button:
            return "Button";
        case btres::ControlClass::Static:
            return "Static";
        case btres::ControlClass::ComboBox:
            return "ComboBox";
        default:
            return "";
    }
}

// One action of the dialog script: "select <id> <index>", "click <id>", "ok" (or "enter") and
// "cancel" (or "esc"); actions are separated by ';' and each runs once the queue is empty.
struct ScriptAction {
    // After ParseScript this is either "click" or "select"; the short forms have been turned into
    // clicks.
    std::string verb;
    int id = 0;
    int index = 0;
};

// Turns "select 1001 2; ok" into {select, 1001, 2} and {click, IDOK, 0}. Unknown verbs are logged
// and dropped, a missing number stays 0, and a null text gives an empty list.
std::vector<ScriptAction> ParseScript(const char* text) {
    std::vector<ScriptAction> actions;
    std::stringstream all(text ? text : "");
    std::string part;
    while (std::getline(all, part, ';')) {
        std::stringstream words(part);
        ScriptAction a;
        // A part that is empty or all blanks has no verb, so a trailing ';' adds no action.
        if (!(words >> a.verb)) continue;
        if (a.verb == "ok" || a.verb == "enter")
            a.verb = "click", a.id = IDOK;
        else if (a.verb == "cancel" || a.verb == "esc")
            a.verb = "click", a.id = IDCANCEL;
        else if (a.verb == "click")
            words >> a.id;
        else if (a.verb == "select")
            words >> a.id >> a.index;
        else {
            LayerLog("script: unknown action \"" + part + "\"");
            continue;
        }
        actions.push_back(a);
    }
    return actions;
}

// Performs one action through the view's widget if there is a view, else directly on the model. A
// failure is only logged, and the script goes on with its next action.
void RunScriptAction(HWND dialog, const ScriptAction& a, DialogView* view) {
    HWND control = GetDlgItem(dialog, a.id);
    if (!control) return LayerLog("script: no control " + std::to_string(a.id));
    // Tested before either path, so a script can't work a control that a user could not reach.
    if (!UserCanReach(control))
        return LayerLog("script: control " + std::to_string(a.id) + " is hidden or disabled");
    const bool done = a.verb == "select"
                          ? (view ? view->Select(control, a.index) : UserSelect(control, a.index))
                          : (view ? view->Click(control) : UserClick(control));
    if (!done) LayerLog("script: " + a.verb + " on control " + std::to_string(a.id) + " did nothing");
}

// Creates the dialog window and then its controls in template order. The radio groups and the
// choice of the first control rely on AllWindows() giving the siblings in that order.
HWND BuildDialog(const btres::DialogTemplate& tmpl, HWND owner, DialogState* state) {
    HWND dialog = CreateInternalWindow("#32770", tmpl.caption, tmpl.style, nullptr, 0, DialogProc);
    Window* dw = LookupWindow(dialog);
    // The window borrows the state, so the state must live until the window is destroyed.
    dw->dialog = state;
    // Sizes stay in dialog units here; the view converts them to pixels.
    dw->clientWidth = tmpl.cx;
    dw->clientHeight = tmpl.cy;
    (void)owner;
    for (const btres::DialogControl& c : tmpl.controls) {
        HWND h =
            CreateInternalWindow(ClassNameOf(c.cls), c.text, c.style | WS_CHILD, dialog, c.id, ControlProc);
        Window* cw = LookupWindow(h);
        cw->control.kind = KindOf(c.cls);
        // The low four bits hold the button type, the rest are flags: WS_TABSTOP |
        // BS_AUTORADIOBUTTON leaves 9.
        cw->control.buttonStyle = c.style & 0xF;
        // The template gives a corner and a size, the bounds hold edges: x 10 with cx 50 gives
        // left 10 and right 60.
        cw->bounds = {c.x, c.y, c.x + c.cx, c.y + c.cy};
        cw->clientWidth = c.cx;
        cw->clientHeight = c.cy;
    }
    return dialog;
}

}  // namespace

// False for an unknown handle as well, so callers may use their looked-up window once this has
// said yes.
bool UserCanReach(HWND control) {
    Window* w = LookupWindow(control);
    return w && w->enabled && (w->style & WS_VISIBLE);
}

// Does what a user's choice does. Unlike CB_SETCURSEL, it refuses a bad index without touching the
// selection, and it notifies the parent.
bool UserSelect(HWND control, int index) {
    Window* w = LookupWindow(control);
    if (!UserCanReach(control) || w->control.kind != ControlKind::ComboBox) return false;
    if (index < 0 || static_cast<size_t>(index) >= w->control.items.size()) return false;
    w->control.selection = index;
    w->control.revision++;
    // Sent after the model has changed, so a handler that asks CB_GETCURSEL gets the new index.
    // The id is the low word and the code the high one: id 1001 with CBN_SELCHANGE (1) gives
    // 0x103E9.
    SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(w->id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
    return true;
}

// Applies the automatic state change of the button type, then reports the click. A plain push
// button has no state to change, and a group box can't be clicked.
bool UserClick(HWND control) {
    Window* w = LookupWindow(control);
    if (!UserCanReach(control) || w->control.kind != ControlKind::Button) return false;
    const DWORD kind = w->control.buttonStyle;
    if (kind == BS_GROUPBOX) return false;
    if (kind == BS_AUTOCHECKBOX) {
        w->control.check = w->control.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        w->control.revision++;
    } else if (kind == BS_AUTORADIOBUTTON) {
        // An auto radio button checks itself and unchecks the others of its group.
        std::vector<Window*> siblings;
        for (Window* s : AllWindows())
            if (s->parent == w->parent) siblings.push_back(s);
        // The clicked button shares its own parent, so it is in the list and the search stops at
        // it.
        size_t at = 0;
        while (siblings[at] != w) ++at;
        // Walks back to the control that opens the group, or to the first sibling if none has
        // WS_GROUP. With WS_GROUP on controls 0 and 3, a click on radio 2 starts at 0 and the loop
        // below stops before 3.
        size_t first = at;
        while (first > 0 && !(siblings[first]->style & WS_GROUP)) --first;
        for (size_t i = first; i < siblings.size(); ++i) {
            if (i > first && (siblings[i]->style & WS_GROUP)) break;
            if (siblings[i]->control.buttonStyle != BS_AUTORADIOBUTTON) continue;
            siblings[i]->control.check = siblings[i] == w ? BST_CHECKED : BST_UNCHECKED;
            siblings[i]->control.revision++;
        }
    }
    SendMessageA(w->parent, WM_COMMAND, MAKEWPARAM(w->id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
    return true;
}

}  // namespace btplat

using btplat::LookupWindow;

// Returns the value given to EndDialog, or -1 if the dialog can't start: no instance, no
// procedure, a template named by text, or an unknown template id.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    if (!instance || !proc || !IS_INTRESOURCE(templateName)) return -1;
    const btres::DialogTemplate* tmpl = btres::FindDialogTemplate(LOWORD(templateName));
    if (!tmpl) return -1;
    btplat::DialogState state{proc, false, 0};
    HWND dialog = btplat::BuildDialog(*tmpl, owner, &state);
    // The first visible tab stop goes to WM_INITDIALOG as wParam; it stays null if there is none.
    HWND firstControl = nullptr;
    for (btplat::Window* w : btplat::AllWindows())
        if (w->parent == dialog && (w->style & WS_TABSTOP) && (w->style & WS_VISIBLE)) {
            firstControl = w->handle;
            break;
        }
    // Sent before the view exists, so the view starts with the lists already filled. If the
    // program ends the dialog here, no view is made and the loop never runs.
    SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstControl), param);

    const char* headless = std::getenv("BRINETIDE_HEADLESS");
    std::unique_ptr<btplat::DialogView> view;
    // Any nonempty value turns the view off, even "0".
    if (!(headless && *headless) && !state.ended) view = btplat::CreateGtkDialogView(dialog, *tmpl);
    const char* scriptText = std::getenv("BRINETIDE_DIALOG_SCRIPT");
    const std::vector<btplat::ScriptAction> script = btplat::ParseScript(scriptText);
    // A set variable counts even if it is empty. Without a view the dialog is scripted too, so the
    // unscripted path at the end of the loop has a view to pump.
    const bool scripted = scriptText != nullptr || !view;
    size_t next = 0;

    while (!state.ended) {
        MSG msg;
        if (btplat::TakeMessage(&msg)) {
            if (msg.message == WM_QUIT) {
                // The modal loop ends, and the quit goes on to the program's own loop.
                PostQuitMessage(static_cast<int>(msg.wParam));
                state.ended = true;
                state.result = 0;
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        // Comes after the queue has drained and before the script acts, so a combo box has its new
        // items when the script selects one.
        if (view) view->Refresh();
        if (scripted) {
            // One action per turn: its posted messages are delivered and the ended flag is tested
            // before the next, so actions left after an OK that closes the dialog are dropped.
            if (next < script.size()) {
                btplat::RunScriptAction(dialog, script[next++], view.get());
                continue;
            }
            btplat::LayerLog("script ended without OK or Cancel: cancelled");
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            // If the program doesn't end the dialog on Cancel, it is ended here, or this loop
            // would send Cancel forever.
            if (!state.ended) state.ended = true, state.result = IDCANCEL;
            continue;
        }
        view->Pump();
    }
    // The view goes first: its destructor still runs pending GTK events, and the windows they
    // refer to must exist then.
    view.reset();
    DestroyWindow(dialog);
    return state.result;
}

// Only records the result; the modal loop destroys the window later. A second call before the loop
// looks again replaces the first result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    btplat::Window* w = LookupWindow(dialog);
    if (!w || !w->dialog) return FALSE;
    w->dialog->ended = true;
    w->dialog->result = result;
    return TRUE;
}

// Looks at direct children only. With duplicate ids the first match wins, and null means there is
// none.
HWND GetDlgItem(HWND dialog, int id) {
    for (btplat::Window* w : btplat::AllWindows())
        if (w->parent == dialog && w->id == id) return w->handle;
    return nullptr;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(GetDlgItem(dialog, id), message, wParam, lParam);
}

// With first 10, last 12 and check 11, the buttons get 0, 1, 0. Ids missing from the range are
// skipped, and a check outside the range clears them all.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    for (int id = first; id <= last; ++id)
        if (HWND h = GetDlgItem(dialog, id))
            SendMessageA(h, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    return static_cast<UINT>(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
}

// Sets the state without a WM_COMMAND, unlike a user's click.
BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND h = GetDlgItem(dialog, id);
    if (!h) return FALSE;
    SendMessageA(h, BM_SETCHECK, check, 0);
    return TRUE;
}
