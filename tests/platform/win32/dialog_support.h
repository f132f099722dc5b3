// A dialog procedure with a cascade of posted CBN_SELCHANGE notifications like the device
// settings dialog's, recording the order in which its handlers run.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace bttest {

struct Cascade {
    std::vector<int> handled;  // control id of every WM_COMMAND, in order
    LPARAM chosenResolution = 0;
    HWND dialog = nullptr;
};
inline Cascade& Record() {
    static Cascade c;
    return c;
}

inline void AddItem(HWND dlg, int id, LPARAM data, const char* text) {
    const LRESULT index = SendDlgItemMessageA(dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendDlgItemMessageA(dlg, id, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

// What the dialog does after filling a list: select, then post the notification itself.
inline void SelectAndNotify(HWND dlg, int id, int index) {
    SendDlgItemMessageA(dlg, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
}

inline INT_PTR CALLBACK CascadeProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        Record().dialog = dlg;
        AddItem(dlg, 1002, 0x7000000000000001, "Adapter A");
        AddItem(dlg, 1002, 0x7000000000000002, "Adapter B");
        SelectAndNotify(dlg, 1002, 1);
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    const int id = LOWORD(wParam);
    Record().handled.push_back(id);
    if (id == IDOK || id == IDCANCEL) {
        EndDialog(dlg, id);
        return 1;
    }
    if (HIWORD(wParam) != CBN_SELCHANGE) return 1;
    switch (id) {
        case 1002:
            SendDlgItemMessageA(dlg, 1000, CB_RESETCONTENT, 0, 0);
            AddItem(dlg, 1000, 1, "D3DDEVTYPE_HAL");
            SelectAndNotify(dlg, 1000, 0);
            AddItem(dlg, 1007, 22, "D3DFMT_X8R8G8B8");  // a hidden list takes part all the same
            AddItem(dlg, 1007, 23, "D3DFMT_R5G6B5");
            SelectAndNotify(dlg, 1007, 1);
            break;
        case 1000:
            SendDlgItemMessageA(dlg, 1004, CB_RESETCONTENT, 0, 0);
            AddItem(dlg, 1004, MAKELPARAM(640, 480), "640 by 480");
            AddItem(dlg, 1004, MAKELPARAM(800, 600), "800 by 600");
            AddItem(dlg, 1004, MAKELPARAM(1024, 768), "1024 by 768");
            SelectAndNotify(dlg, 1004, 0);
            break;
        case 1004: {
            const LRESULT sel = SendDlgItemMessageA(dlg, 1004, CB_GETCURSEL, 0, 0);
            Record().chosenResolution =
                SendDlgItemMessageA(dlg, 1004, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0);
            break;
        }
        default:
            break;
    }
    return 1;
}

// The handlers the opening cascade runs, in posting order.
inline std::vector<int> OpeningCascade() { return {1002, 1000, 1007, 1004}; }

}  // namespace bttest
