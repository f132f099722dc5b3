// The settings dialog's cascade: adapter, device, window or full screen, adapter format,
// resolution, refresh rate, back-buffer format, depth/stencil format, multisampling, vertex
// processing and present interval, each stored into the dialog's copy of the settings.
#include "DeviceSettingsDialog.h"

#include <cstdio>
#include <cstring>
#include <iterator>

// Keeps a dialog's combo boxes consistent by letting a choice in one box refill the boxes that
// depend on it. A handler reads the selected item's data, stores it in the dialog's copy of the
// settings, then clears and refills the next boxes and picks the entry equal to the earlier
// setting, or else the first. Picking an entry posts a CBN_SELCHANGE message, so the next handler
// runs from the message queue after the present one has returned. Item data carries pointers into
// the enumeration's tree or plain values, so the enumeration must outlive the dialog. The global
// pointer leads the window procedure to the dialog object.
DeviceSettingsDialog* CurrentSettingsDialog = nullptr;

namespace {

constexpr WORD kTemplate = 144;
// Control identifiers of template 144.
constexpr int kDeviceBox = 1000;
constexpr int kAdapterBox = 1002;
constexpr int kAdapterFormatBox = 1003;
constexpr int kResolutionBox = 1004;
constexpr int kMultiSampleTypeBox = 1005;
constexpr int kRefreshRateBox = 1006;
constexpr int kBackBufferFormatBox = 1007;
constexpr int kDepthStencilBox = 1008;
constexpr int kVertexProcessingBox = 1009;
constexpr int kPresentIntervalBox = 1010;
constexpr int kMultiSampleQualityBox = 1011;
constexpr int kWindowedRadio = 1016;
constexpr int kFullscreenRadio = 1018;
constexpr int kAdvancedModeCheck = 1088;
// Size of ContainsText's stack buffer, terminating null included, so entries of up to 199
// characters are compared.
constexpr size_t kLongestComparedText = 200;

// Packs a size into one item-data value, width in the low 16 bits and height in the high 16: 1024
// by 768 becomes 0x03000400. ResolutionChanged takes it apart the same way, so both must change
// together. Dimensions above 65535 would lose their upper bits.
LPARAM PackSize(uint32_t width, uint32_t height) { return static_cast<LPARAM>(((height & 0xFFFF) << 16) | (width & 0xFFFF)); }

// The text is also the key by which AdapterFormatChanged drops repeated sizes, so equal sizes must
// give equal text.
void ResolutionText(char (&text)[50], uint32_t width, uint32_t height) {
    std::snprintf(text, sizeof text, "%d by %d", static_cast<int>(width), static_cast<int>(height));
}

// A rate of 0 is Direct3D's value for the adapter's default rate, so it gets words instead of "0
// Hz". ResolutionChanged also uses the text to find repeated rates.
void RateText(char (&text)[50], uint32_t rate) {
    if (rate == 0)
        std::snprintf(text, sizeof text, "Default Rate");
    else
        std::snprintf(text, sizeof text, "%d Hz", static_cast<int>(rate));
}

// Turns item data back into the pointer AddItem was given. Nothing checks the type, so T must
// match what was stored in that box. The 0 that GetSelectedData returns without a selection
// becomes a null pointer, which the handlers test for.
template <class T>
T* FromData(LPARAM data) {
    return reinterpret_cast<T*>(data);
}

// Windows passes no object to a dialog procedure, so messages go through the global pointer. It is
// used without a null test: a DeviceSettingsDialog must exist for as long as the window does.
INT_PTR CALLBACK SettingsDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return CurrentSettingsDialog->HandleMessage(hwnd, message, wParam, lParam);
}

}  // namespace

// Returns string literals, which the caller must not free.
const char* DeviceTypeName(D3DDEVTYPE type) {
    switch (type) {
        case D3DDEVTYPE_HAL: return "D3DDEVTYPE_HAL";
        case D3DDEVTYPE_REF: return "D3DDEVTYPE_REF";
        case D3DDEVTYPE_SW: return "D3DDEVTYPE_SW";
        default: return "Unknown devType";
    }
}

// The Direct3D values run without a gap from NONE = 0 through NONMASKABLE = 1 to 16_SAMPLES = 16,
// so the value itself is the table index. The order of the names must therefore stay as it is.
const char* MultiSampleTypeName(D3DMULTISAMPLE_TYPE type) {
    static constexpr const char* kNames[] = {
        "D3DMULTISAMPLE_NONE",       "D3DMULTISAMPLE_NONMASKABLE", "D3DMULTISAMPLE_2_SAMPLES",
        "D3DMULTISAMPLE_3_SAMPLES",  "D3DMULTISAMPLE_4_SAMPLES",   "D3DMULTISAMPLE_5_SAMPLES",
        "D3DMULTISAMPLE_6_SAMPLES",  "D3DMULTISAMPLE_7_SAMPLES",   "D3DMULTISAMPLE_8_SAMPLES",
        "D3DMULTISAMPLE_9_SAMPLES",  "D3DMULTISAMPLE_10_SAMPLES",  "D3DMULTISAMPLE_11_SAMPLES",
        "D3DMULTISAMPLE_12_SAMPLES", "D3DMULTISAMPLE_13_SAMPLES",  "D3DMULTISAMPLE_14_SAMPLES",
        "D3DMULTISAMPLE_15_SAMPLES", "D3DMULTISAMPLE_16_SAMPLES",
    };
    // Unsigned, so that a negative value turns into a large index and fails the range test along
    // with values above 16.
    const auto index = static_cast<uint32_t>(type);
    return index < std::size(kNames) ? kNames[index] : "Unknown Multisample Type";
}

const char* VertexProcessingTypeName(VertexProcessingType type) {
    switch (type) {
        case SOFTWARE_VP: return "SOFTWARE_VP";
        case MIXED_VP: return "MIXED_VP";
        case HARDWARE_VP: return "HARDWARE_VP";
        case PURE_HARDWARE_VP: return "PURE_HARDWARE_VP";
        default: return "Unknown VertexProcessingType";
    }
}

// Expects a single interval value. The D3DPRESENT_INTERVAL constants are separate bits, so a mask
// such as ONE | TWO matches no case and gives the unknown text.
const char* PresentIntervalName(uint32_t interval) {
    switch (interval) {
        case D3DPRESENT_INTERVAL_DEFAULT: return "D3DPRESENT_INTERVAL_DEFAULT";
        case D3DPRESENT_INTERVAL_ONE: return "D3DPRESENT_INTERVAL_ONE";
        case D3DPRESENT_INTERVAL_TWO: return "D3DPRESENT_INTERVAL_TWO";
        case D3DPRESENT_INTERVAL_THREE: return "D3DPRESENT_INTERVAL_THREE";
        case D3DPRESENT_INTERVAL_FOUR: return "D3DPRESENT_INTERVAL_FOUR";
        case D3DPRESENT_INTERVAL_IMMEDIATE: return "D3DPRESENT_INTERVAL_IMMEDIATE";
        default: return "Unknown PresentInterval";
    }
}

// Copies the settings, so edits leave the caller's own record untouched even when the dialog is
// cancelled. The pointers inside the copy still refer to the enumeration's tree. Registering the
// object here makes it the receiver of window messages before ShowModal creates the window.
DeviceSettingsDialog::DeviceSettingsDialog(DeviceEnumeration* enumeration_, const DeviceSettings* settings_)
    : enumeration(enumeration_), settings(*settings_) {
    CurrentSettingsDialog = this;
}

DeviceSettingsDialog::~DeviceSettingsDialog() {
    // Clears the global only while it still names this object, so that a dialog constructed later
    // keeps its registration.
    if (CurrentSettingsDialog == this) CurrentSettingsDialog = nullptr;
}

// Blocks until EndDialog is called and returns IDOK or IDCANCEL, or DialogBoxParamA's own failure
// value when no dialog could be created. The settings copy holds the edits after either button, so
// the result has to be checked before they are used.
INT_PTR DeviceSettingsDialog::ShowModal(HWND owner) {
    return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kTemplate), owner, SettingsDialogProc, 0);
}

void DeviceSettingsDialog::AddItem(int id, LPARAM data, const char* text) {
    HWND control = GetDlgItem(window, id);
    // The item data must go to the index the box reports, since a sorting box may insert the text
    // somewhere other than at the end.
    const LRESULT index = SendMessageA(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageA(control, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
}

// Selects the first item whose data matches and announces it. Without a match the selection stays
// as it was and no message is posted; callers then rely on SelectDefault.
void DeviceSettingsDialog::SelectItemByData(int id, LPARAM data) {
    HWND control = GetDlgItem(window, id);
    const int count = GetItemCount(id);
    for (int i = 0; i < count; ++i) {
        if (SendMessageA(control, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) != data) continue;
        SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        // CB_SETCURSEL sends no notification itself, so one is posted here to carry the change on
        // to the dependent boxes. Posting instead of sending lets the running handler finish
        // filling its boxes first. The message carries just the control, and the handler reads
        // whatever is selected when it runs.
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
        return;
    }
}

// Selects by position and posts the same notification as SelectItemByData. It goes to the dialog
// window, so the cascade also continues from a disabled box.
void DeviceSettingsDialog::SelectItem(int id, int index) {
    HWND control = GetDlgItem(window, id);
    SendMessageA(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(control));
}

// Returns 0 when nothing is selected. That is also valid data for some boxes, such as SOFTWARE_VP
// or the default present interval, so HasSelection is the test for an empty selection.
LPARAM DeviceSettingsDialog::GetSelectedData(int id) {
    HWND control = GetDlgItem(window, id);
    const LRESULT index = SendMessageA(control, CB_GETCURSEL, 0, 0);
    if (index < 0) return 0;
    return SendMessageA(control, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
}

// CB_GETCURSEL gives CB_ERR, which is -1, when no item is selected.
bool DeviceSettingsDialog::HasSelection(int id) { return SendDlgItemMessageA(window, id, CB_GETCURSEL, 0, 0) >= 0; }

int DeviceSettingsDialog::GetItemCount(int id) {
    return static_cast<int>(SendDlgItemMessageA(window, id, CB_GETCOUNT, 0, 0));
}

// Removes the selection together with the items, without a CBN_SELCHANGE. HasSelection is then
// false until a refill picks an entry, which is what lets SelectDefault work.
void DeviceSettingsDialog::ClearItems(int id) { SendDlgItemMessageA(window, id, CB_RESETCONTENT, 0, 0); }

// Finds duplicates by displayed text instead of item data, so two values that are shown alike
// count as one entry.
bool DeviceSettingsDialog::ContainsText(int id, const char* text) {
    HWND control = GetDlgItem(window, id);
    const int count = GetItemCount(id);
    for (int i = 0; i < count; ++i) {
        // CB_GETLBTEXT takes no buffer size, so the length is checked first. The returned length
        // excludes the null: 199 still fits in the 200 bytes, while 200 does not.
        if (SendMessageA(control, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >=
            static_cast<LRESULT>(kLongestComparedText))
            continue;
        char item[kLongestComparedText];
        SendMessageA(control, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
        if (lstrcmpA(item, text) == 0) return true;
    }
    return false;
}

// Called after a refill. An earlier match by SelectItemByData is already visible here, because its
// CB_SETCURSEL is sent at once, so the match is kept and no second message is posted. An empty box
// stays unselected, and the cascade stops there.
void DeviceSettingsDialog::SelectDefault(int id) {
    if (!HasSelection(id) && GetItemCount(id) > 0) SelectItem(id, 0);
}

void DeviceSettingsDialog::Enable(int id, bool enable) { EnableWindow(GetDlgItem(window, id), enable); }

// WM_INITDIALOG fills the adapter box, and the posted selection starts the cascade that fills the
// rest. Messages that are not handled return 0, which leaves them to the default dialog handling.
INT_PTR DeviceSettingsDialog::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        // Must be set before the first helper call, since the helpers look up their controls
        // through it.
        window = hwnd;
        // May be null when no combination has been chosen yet; the first adapter is then selected.
        const DeviceCombo* current = settings.Current().deviceCombo;
        for (uint32_t a = 0; a < enumeration->adapterInfos.count; ++a) {
            AdapterInfo* adapter = ListItem<AdapterInfo>(enumeration->adapterInfos, a);
            char name[512];
            std::snprintf(name, sizeof name, "%s", adapter->identifier.Description);
            AddItem(kAdapterBox, reinterpret_cast<LPARAM>(adapter), name);
            if (current && adapter->adapterOrdinal == current->adapterOrdinal)
                SelectItemByData(kAdapterBox, reinterpret_cast<LPARAM>(adapter));
        }
        SelectDefault(kAdapterBox);
        CheckDlgButton(window, kAdvancedModeCheck, static_cast<UINT>(ReadAdvancedMode()));
        // A nonzero result lets Windows give the focus to the default control.
        return 1;
    }
    if (message != WM_COMMAND) return 0;

    struct Handler {
        int id;
        const char* trace;
        void (DeviceSettingsDialog::*run)();
    };
    // Maps a combo box to its handler and to the text traced in the debugger. A box without an
    // entry here would ignore its selection changes. The identifiers differ, so one message runs
    // at most one handler.
    static constexpr Handler kHandlers[] = {
        {kAdapterBox, "AdapterChanged\n", &DeviceSettingsDialog::AdapterChanged},
        {kDeviceBox, "DeviceChanged\n", &DeviceSettingsDialog::DeviceChanged},
        {kAdapterFormatBox, "AdapterFormatChanged\n", &DeviceSettingsDialog::AdapterFormatChanged},
        {kResolutionBox, "ResolutionChanged\n", &DeviceSettingsDialog::ResolutionChanged},
        {kRefreshRateBox, "RefreshRateChanged\n", &DeviceSettingsDialog::RefreshRateChanged},
        {kBackBufferFormatBox, "BackBufferFormatChanged\n", &DeviceSettingsDialog::BackBufferFormatChanged},
        {kDepthStencilBox, "DepthStencilBufferFormatChanged\n",
         &DeviceSettingsDialog::DepthStencilBufferFormatChanged},
        {kMultiSampleTypeBox, "MultiSampleTypeChanged\n", &DeviceSettingsDialog::MultiSampleTypeChanged},
        {kMultiSampleQualityBox, "MultiSampleQualityChanged\n", &DeviceSettingsDialog::MultiSampleQualityChanged},
        {kVertexProcessingBox, "VertexProcessingChanged\n", &DeviceSettingsDialog::VertexProcessingChanged},
        {kPresentIntervalBox, "PresentIntervalChanged\n", &DeviceSettingsDialog::PresentIntervalChanged},
    };
    const int id = LOWORD(wParam);
    if (id == IDOK || id == IDCANCEL) {
        EndDialog(hwnd, id);
        return 1;
    }
    // Tested ahead of the CBN_SELCHANGE filter because radio buttons report BN_CLICKED, which that
    // filter would drop.
    if (id == kWindowedRadio || id == kFullscreenRadio) {
        OutputDebugStringA("WindowdFullScreenChanged\n");
        WindowdFullScreenChanged();
        return 1;
    }
    // Combo boxes also report focus changes, opening and closing through WM_COMMAND; these must
    // not refill anything.
    if (HIWORD(wParam) != CBN_SELCHANGE) return 1;
    for (const Handler& handler : kHandlers) {
        if (handler.id != id) continue;
        OutputDebugStringA(handler.trace);
        (this->*handler.run)();
    }
    return 1;
}

// Stores the adapter and lists its devices. The device of the same type as in the current
// combination is selected again, so moving from one adapter's HAL device to another adapter keeps
// HAL if it is offered.
void DeviceSettingsDialog::AdapterChanged() {
    auto* adapter = FromData<AdapterInfo>(GetSelectedData(kAdapterBox));
    if (!adapter) return;
    DeviceChoice& current = settings.Current();
    current.adapterInfo = adapter;
    ClearItems(kDeviceBox);
    for (uint32_t d = 0; d < adapter->deviceInfos.count; ++d) {
        DeviceInfo* device = ListItem<DeviceInfo>(adapter->deviceInfos, d);
        AddItem(kDeviceBox, reinterpret_cast<LPARAM>(device), DeviceTypeName(device->deviceType));
        if (current.deviceCombo && device->deviceType == current.deviceCombo->deviceType)
            SelectItemByData(kDeviceBox, reinterpret_cast<LPARAM>(device));
    }
    SelectDefault(kDeviceBox);
}

// Finds out whether the device has windowed and full-screen combinations, sets the radio buttons
// to suit and continues the cascade.
void DeviceSettingsDialog::DeviceChanged() {
    auto* device = FromData<DeviceInfo>(GetSelectedData(kDeviceBox));
    if (!device) return;
    settings.Current().deviceInfo = device;
    bool anyWindowed = false, anyFullscreen = false;
    for (uint32_t c = 0; c < device->deviceCombos.count; ++c) {
        if (ListItem<DeviceCombo>(device->deviceCombos, c)->isWindowed)
            anyWindowed = true;
        else
            anyFullscreen = true;
    }
    Enable(kWindowedRadio, anyWindowed);
    Enable(kFullscreenRadio, anyFullscreen);
    // Windowed use is kept only if this device has a windowed combination. With isWindowed set and
    // nothing but full-screen combinations, the full-screen button is checked, and the call below
    // then clears isWindowed.
    const bool useWindow = settings.isWindowed && anyWindowed;
    CheckDlgButton(window, kWindowedRadio, useWindow ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(window, kFullscreenRadio, useWindow ? BST_UNCHECKED : BST_CHECKED);
    // CheckDlgButton produces no BN_CLICKED message, so the next step is called directly.
    WindowdFullScreenChanged();
}

// Reached from the radio buttons and from DeviceChanged. It copies adapter and device into the
// part for the chosen use, because the handlers before it stored them in the part that was current
// at that time.
void DeviceSettingsDialog::WindowdFullScreenChanged() {
    auto* adapter = FromData<AdapterInfo>(GetSelectedData(kAdapterBox));
    auto* device = FromData<DeviceInfo>(GetSelectedData(kDeviceBox));
    if (!adapter || !device) return;
    char text[50];
    if (IsDlgButtonChecked(window, kWindowedRadio) == BST_CHECKED) {
        // Has to change along with the radio button: later handlers use isWindowed to choose the
        // settings part and to filter combinations.
        settings.isWindowed = true;
        settings.windowed.adapterInfo = adapter;
        settings.windowed.deviceInfo = device;
        const D3DDISPLAYMODE& mode = settings.windowed.displayMode;
        // The window keeps the desktop's mode: one fixed entry in each box.
        ClearItems(kAdapterFormatBox);
        AddItem(kAdapterFormatBox, mode.Format, FormatName(mode.Format, true));
        // Although the entry is fixed, this selection is needed: its message runs
        // AdapterFormatChanged, which fills the back-buffer formats for windowed use.
        SelectItem(kAdapterFormatBox, 0);
        Enable(kAdapterFormatBox, false);
        ClearItems(kResolutionBox);
        ResolutionText(text, mode.Width, mode.Height);
        AddItem(kResolutionBox, PackSize(mode.Width, mode.Height), text);
        SelectItem(kResolutionBox, 0);
        Enable(kResolutionBox, false);
        ClearItems(kRefreshRateBox);
        RateText(text, mode.RefreshRate);
        AddItem(kRefreshRateBox, mode.RefreshRate, text);
        SelectItem(kRefreshRateBox, 0);
        Enable(kRefreshRateBox, false);
        return;
    }
    settings.isWindowed = false;
    settings.fullscreen.adapterInfo = adapter;
    settings.fullscreen.deviceInfo = device;
    ClearItems(kAdapterFormatBox);
    for (uint32_t c = 0; c < device->deviceCombos.count; ++c) {
        const DeviceCombo* combo = ListItem<DeviceCombo>(device->deviceCombos, c);
        if (combo->isWindowed) continue;
        const char* name = FormatName(combo->adapterFormat, true);
        // Combinations that differ just in back-buffer format share an adapter format. X8R8G8B8
        // paired with two back-buffer formats, for example, should appear here once.
        if (ContainsText(kAdapterFormatBox, name)) continue;
        AddItem(kAdapterFormatBox, combo->adapterFormat, name);
        if (combo->adapterFormat == settings.fullscreen.displayMode.Format)
            SelectItemByData(kAdapterFormatBox, combo->adapterFormat);
    }
    SelectDefault(kAdapterFormatBox);
    Enable(kAdapterFormatBox, true);
    Enable(kResolutionBox, true);
    Enable(kRefreshRateBox, true);
}

// In full-screen use this refills the resolutions for the new format; in both uses it refills the
// back-buffer formats. The two selections post separate messages, handled by ResolutionChanged and
// BackBufferFormatChanged.
void DeviceSettingsDialog::AdapterFormatChanged() {
    char text[50];
    if (IsDlgButtonChecked(window, kWindowedRadio) != BST_CHECKED) {
        auto* adapter = FromData<AdapterInfo>(GetSelectedData(kAdapterBox));
        const auto format = static_cast<D3DFORMAT>(GetSelectedData(kAdapterFormatBox));
        D3DDISPLAYMODE& chosen = settings.fullscreen.displayMode;
        // Stored before the back-buffer loop below, which reads the format again through
        // settings.Current().
        chosen.Format = format;
        ClearItems(kResolutionBox);
        for (uint32_t m = 0; adapter && m < adapter->displayModes.count; ++m) {
            const D3DDISPLAYMODE* mode = ListItem<D3DDISPLAYMODE>(adapter->displayModes, m);
            if (mode->Format != format) continue;
            ResolutionText(text, mode->Width, mode->Height);
            // The mode list has an entry for each refresh rate, so 1024 by 768 at 60 and at 75 Hz
            // would otherwise appear twice. The rates are listed by ResolutionChanged.
            if (ContainsText(kResolutionBox, text)) continue;
            AddItem(kResolutionBox, PackSize(mode->Width, mode->Height), text);
            // The chosen width and height still hold the earlier resolution here, so it survives a
            // change of format if the new format offers it.
            if (mode->Width == chosen.Width && mode->Height == chosen.Height)
                SelectItemByData(kResolutionBox, PackSize(mode->Width, mode->Height));
        }
        SelectDefault(kResolutionBox);
    }

    auto* device = FromData<DeviceInfo>(GetSelectedData(kDeviceBox));
    if (!device) return;
    const DeviceChoice& current = settings.Current();
    ClearItems(kBackBufferFormatBox);
    for (uint32_t c = 0; c < device->deviceCombos.count; ++c) {
        const DeviceCombo* combo = ListItem<DeviceCombo>(device->deviceCombos, c);
        // In windowed use the format compared is the one in the windowed display mode; in
        // full-screen use it is the one just stored.
        if (combo->isWindowed != settings.isWindowed || combo->adapterFormat != current.displayMode.Format) continue;
        const char* name = FormatName(combo->backBufferFormat, true);
        if (ContainsText(kBackBufferFormatBox, name)) continue;
        AddItem(kBackBufferFormatBox, combo->backBufferFormat, name);
        // deviceCombo is still the earlier combination, possibly of another device, until
        // BackBufferFormatChanged replaces it. It serves here just to keep the same back-buffer
        // format.
        if (current.deviceCombo && combo->backBufferFormat == current.deviceCombo->backBufferFormat)
            SelectItemByData(kBackBufferFormatBox, combo->backBufferFormat);
    }
    SelectDefault(kBackBufferFormatBox);
}

void DeviceSettingsDialog::ResolutionChanged() {
    // In windowed use the single refresh-rate entry is already in place, and rebuilding the list
    // would remove it.
    if (settings.isWindowed) return;
    auto* adapter = FromData<AdapterInfo>(GetSelectedData(kAdapterBox));
    if (!adapter) return;
    const auto size = static_cast<uint32_t>(GetSelectedData(kResolutionBox));
    D3DDISPLAYMODE& chosen = settings.fullscreen.displayMode;
    // Reverses PackSize: 0x03000400 gives width 0x0400 = 1024 and height 0x0300 = 768.
    chosen.Width = size & 0xFFFF;
    chosen.Height = size >> 16;
    const auto format = static_cast<D3DFORMAT>(GetSelectedData(kAdapterFormatBox));
    char text[50];
    ClearItems(kRefreshRateBox);
    for (uint32_t m = 0; m < adapter->displayModes.count; ++m) {
        const D3DDISPLAYMODE* mode = ListItem<D3DDISPLAYMODE>(adapter->displayModes, m);
        if (mode->Format != format || mode->Width != chosen.Width || mode->Height != chosen.Height) continue;
        RateText(text, mode->RefreshRate);
        if (ContainsText(kRefreshRateBox, text)) continue;
        AddItem(kRefreshRateBox, mode->RefreshRate, text);
        // RefreshRate keeps its earlier value until RefreshRateChanged runs, so the same rate is
        // selected again where the new resolution has it.
        if (mode->RefreshRate == chosen.RefreshRate) SelectItemByData(kRefreshRateBox, mode->RefreshRate);
    }
    SelectDefault(kRefreshRateBox);
}

void DeviceSettingsDialog::RefreshRateChanged() {
    if (!settings.isWindowed)
        settings.fullscreen.displayMode.RefreshRate = static_cast<UINT>(GetSelectedData(kRefreshRateBox));
}

// Window use, adapter format and back-buffer format together pick the device's combination. Its
// lists then fill the depth/stencil, vertex-processing and present-interval boxes; multisampling
// follows from the depth/stencil selection.
void DeviceSettingsDialog::BackBufferFormatChanged() {
    auto* device = FromData<DeviceInfo>(GetSelectedData(kDeviceBox));
    if (!device) return;
    const auto adapterFormat = static_cast<D3DFORMAT>(GetSelectedData(kAdapterFormatBox));
    const auto backBufferFormat = static_cast<D3DFORMAT>(GetSelectedData(kBackBufferFormatBox));
    DeviceCombo* found = nullptr;
    for (uint32_t c = 0; c < device->deviceCombos.count && !found; ++c) {
        DeviceCombo* combo = ListItem<DeviceCombo>(device->deviceCombos, c);
        if (combo->isWindowed == settings.isWindowed && combo->adapterFormat == adapterFormat &&
            combo->backBufferFormat == backBufferFormat)
            found = combo;
    }
    // Without a match the earlier combination and the contents of the dependent boxes are left
    // alone.
    if (!found) return;
    DeviceChoice& current = settings.Current();
    // Must be stored before the posted messages run, because the depth/stencil and multisample
    // handlers read their lists from it.
    current.deviceCombo = found;

    ClearItems(kDepthStencilBox);
    if (enumeration->usesDepthBuffer) {
        for (uint32_t i = 0; i < found->depthStencilFormats.count; ++i) {
            const D3DFORMAT format = *ListItem<D3DFORMAT>(found->depthStencilFormats, i);
            AddItem(kDepthStencilBox, format, FormatName(format, true));
            if (format == current.depthStencilFormat) SelectItemByData(kDepthStencilBox, format);
        }
    } else {
        Enable(kDepthStencilBox, false);
        AddItem(kDepthStencilBox, 0, "(not used)");
        // Selecting the placeholder still posts a change, and DepthStencilBufferFormatChanged
        // needs it to fill the multisample types.
        SelectItem(kDepthStencilBox, 0);
    }
    SelectDefault(kDepthStencilBox);

    ClearItems(kVertexProcessingBox);
    for (uint32_t i = 0; i < found->vertexProcessingTypes.count; ++i) {
        const VertexProcessingType kind = *ListItem<VertexProcessingType>(found->vertexProcessingTypes, i);
        AddItem(kVertexProcessingBox, kind, VertexProcessingTypeName(kind));
        if (kind == current.vertexProcessingType) SelectItemByData(kVertexProcessingBox, kind);
    }
    SelectDefault(kVertexProcessingBox);

    ClearItems(kPresentIntervalBox);
    for (uint32_t i = 0; i < found->presentIntervals.count; ++i) {
        const uint32_t interval = *ListItem<uint32_t>(found->presentIntervals, i);
        AddItem(kPresentIntervalBox, interval, PresentIntervalName(interval));
        if (interval == current.presentInterval) SelectItemByData(kPresentIntervalBox, interval);
    }
    SelectDefault(kPresentIntervalBox);
}

// Offers the multisample types that work with the selected depth/stencil format. If the earlier
// type conflicts with it, the first remaining type is selected instead.
void DeviceSettingsDialog::DepthStencilBufferFormatChanged() {
    const auto depth = static_cast<D3DFORMAT>(GetSelectedData(kDepthStencilBox));
    DeviceChoice& current = settings.Current();
    // Without a depth buffer the box holds the placeholder's 0, so the stored format is left as it
    // was.
    if (enumeration->usesDepthBuffer) current.depthStencilFormat = depth;
    const DeviceCombo* combo = current.deviceCombo;
    if (!combo) return;
    ClearItems(kMultiSampleTypeBox);
    for (uint32_t i = 0; i < combo->multiSampleTypes.count; ++i) {
        const D3DMULTISAMPLE_TYPE type = *ListItem<D3DMULTISAMPLE_TYPE>(combo->multiSampleTypes, i);
        bool conflicts = false;
        for (uint32_t k = 0; k < combo->depthStencilMultiSampleConflicts.count; ++k) {
            const auto* pair = ListItem<DepthStencilMultiSampleConflict>(combo->depthStencilMultiSampleConflicts, k);
            // A conflict is a pair, so both halves must match: a type barred with one
            // depth/stencil format is still offered with another.
            if (pair->depthStencilFormat == depth && pair->multiSampleType == type) conflicts = true;
        }
        if (conflicts) continue;
        AddItem(kMultiSampleTypeBox, type, MultiSampleTypeName(type));
        if (type == current.multisampleType) SelectItemByData(kMultiSampleTypeBox, type);
    }
    SelectDefault(kMultiSampleTypeBox);
}

// Stores the type and lists its quality levels. An earlier quality that is too high has no entry:
// with quality 5 stored and 3 levels, the box gets 0, 1 and 2, and 0 is selected.
void DeviceSettingsDialog::MultiSampleTypeChanged() {
    const auto type = static_cast<D3DMULTISAMPLE_TYPE>(GetSelectedData(kMultiSampleTypeBox));
    DeviceChoice& current = settings.Current();
    current.multisampleType = type;
    const DeviceCombo* combo = current.deviceCombo;
    if (!combo) return;
    uint32_t levels = 0;
    // The list index is searched by value because the box leaves out conflicting types, so its
    // positions need not match the combination's list. The same index then reads the parallel list
    // of level counts.
    for (uint32_t i = 0; i < combo->multiSampleTypes.count; ++i)
        if (*ListItem<D3DMULTISAMPLE_TYPE>(combo->multiSampleTypes, i) == type)
            levels = *ListItem<uint32_t>(combo->multiSampleQualities, i);
    ClearItems(kMultiSampleQualityBox);
    char text[50];
    // The stored number is a count, so the highest valid quality is levels - 1. With a count of 0
    // the box stays empty, no change is posted and the stored quality remains.
    for (uint32_t q = 0; q < levels; ++q) {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(q));
        AddItem(kMultiSampleQualityBox, q, text);
        if (q == current.multisampleQuality) SelectItemByData(kMultiSampleQualityBox, q);
    }
    SelectDefault(kMultiSampleQualityBox);
}

// Ends the multisample branch of the cascade; no other box depends on the quality.
void DeviceSettingsDialog::MultiSampleQualityChanged() {
    settings.Current().multisampleQuality = static_cast<uint32_t>(GetSelectedData(kMultiSampleQualityBox));
}

void DeviceSettingsDialog::VertexProcessingChanged() {
    settings.Current().vertexProcessingType =
        static_cast<VertexProcessingType>(GetSelectedData(kVertexProcessingBox));
}

void DeviceSettingsDialog::PresentIntervalChanged() {
    // The cast to 32 bits restores D3DPRESENT_INTERVAL_IMMEDIATE, 0x80000000, even where LPARAM is
    // a signed 32-bit type and holds it as a negative number.
    settings.Current().presentInterval = static_cast<uint32_t>(GetSelectedData(kPresentIntervalBox));
}
