// The shell's error boxes: a text for every code it knows, and at most one must-exit box.
#include <cstdio>

#include "C8AppShell.h"

namespace {

// Turns a failure code into a message box and hands the same code back to the caller.
// ShowErrorMessage looks the text up through TextOf, then picks the ending and the icon from the
// error kind. A must-exit error also sets mustExitShown, which silences every later call on that
// shell object, and asks the window to close. The table is constant, so that flag is the only
// state carried from one call to the next.
struct ErrorText {
    HRESULT code;
    const char* text;
};

// Named because two rows share it: the shell's own code and a system HRESULT for the same failure.
constexpr const char kMediaNotFound[] = "Could not load required media.";

constexpr ErrorText kErrorTexts[] = {
    {apperr::kNoDirect3D,
     "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is correctly "
     "installed on your\nsystem.  Also make sure that this program\nwas compiled with header files that match\n"
     "the installed DirectX DLLs."},
    {apperr::kNoCompatibleDevices, "Could not find any compatible Direct3D\ndevices."},
    {apperr::kNoWindowableDevices,
     "This application cannot run in a desktop\nwindow with the current display settings.\nPlease change your "
     "desktop settings to a\n16- or 32-bit display mode and re-run this\napplication."},
    {apperr::kNoHardwareDevice, "No hardware-accelerated Direct3D devices\nwere found."},
    {apperr::kHardwareNotCompatible,
     "This application requires functionality that is\nnot available on your Direct3D hardware\naccelerator."},
    {apperr::kNoWindowedHardware,
     "Your Direct3D hardware accelerator cannot\nrender into a window.\nPress F2 while the app is running to see "
     "a\nlist of available devices and modes."},
    {apperr::kNoDesktopHardware,
     "Your Direct3D hardware accelerator cannot\nrender into a window with the current\ndesktop display "
     "settings.\nPress F2 while the app is running to see a\nlist of available devices and modes."},
    {apperr::kNoHardwareThisMode,
     "This application requires functionality that is\nnot available on your Direct3D hardware\naccelerator "
     "with the current desktop display\nsettings.\nPress F2 while the app is running to see a\nlist of available "
     "devices and modes."},
    {apperr::kNonZeroRefCount,
     "A D3D object has a non-zero reference\ncount (meaning things were not properly\ncleaned up)."},
    {apperr::kMediaNotFound, kMediaNotFound},
    {static_cast<HRESULT>(0x80070002), kMediaNotFound},
    {apperr::kResetFailed, "Could not reset the Direct3D device."},
    {apperr::kNullReferenceDevice,
     "Warning: Nothing will be rendered.\nThe reference rendering device was selected, but your\ncomputer only "
     "has a reduced-functionality reference device\ninstalled.  Install the DirectX SDK to get the full\n"
     "reference device.\n"},
    {apperr::kNoPixelShader20, "This Hardware not support Pixel Shader 2.0."},
    {E_OUTOFMEMORY, "Not enough memory."},
    {D3DERR_OUTOFVIDEOMEMORY, "Not enough video memory."},
    {D3DERR_DRIVERINTERNALERROR, "A serious problem occured inside the display driver."},
};

constexpr const char kGenericText[] =
    "Generic application error. Enable\ndebug output for detailed information.";

// Takes the first row with an equal code, so a second row for a code would never be reached. The
// result is never null, which lets the callers format it directly.
const char* TextOf(HRESULT code) {
    for (const ErrorText& row : kErrorTexts)
        if (row.code == code) return row.text;
    return kGenericText;
}

}  // namespace

// Returns code unchanged even when no box is shown, so a caller can report a failure and return it
// in one statement.
HRESULT C8AppShell::ShowErrorMessage(HRESULT code, ErrorKind kind) {
    if (mustExitShown) return code;
    char text[1024];
    // A driver internal error ends the program whatever kind the caller passed, so this test has
    // to come before the other kinds.
    if (kind == ErrorKind::MustExit || code == D3DERR_DRIVERINTERNALERROR) {
        std::snprintf(text, sizeof text, "%s\n\nThis application will now exit.", TextOf(code));
        // Set before the box opens, because MessageBoxA runs its own message loop: a handler that
        // fails meanwhile would otherwise open a second box over this one.
        mustExitShown = true;
        MessageBoxA(nullptr, text, title, MB_ICONERROR);
        // Posted, not sent: the close runs from the message loop once the caller has finished
        // with the objects the close releases.
        if (window) PostMessageA(window, WM_CLOSE, 0, 0);
    } else if (kind == ErrorKind::SwitchedToReference) {
        // snprintf cuts the text to the buffer and always terminates it, so a longer table entry
        // would be shortened, not overrun it.
        std::snprintf(text, sizeof text,
                      "%s\n\nSwitching to the reference rasterizer,\na software device that implements the "
                      "entire\nDirect3D feature set, but runs very slowly.",
                      TextOf(code));
        MessageBoxA(nullptr, text, title, MB_ICONWARNING);
    } else {
        MessageBoxA(nullptr, TextOf(code), title, MB_ICONWARNING);
    }
    return code;
}
