// The engine's demo until the saver's own entry exists: an application object with a test
// scene that opens a window ("/debug", "/w") or goes full screen ("/s", the default), creates
// the device through the enumeration and the start settings, and runs the frame loop. A number,
// wherever it stands among the arguments, ends the run after that many frames.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "C3Camera.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "demo_scene.h"

namespace {

class DemoApp : public CParameter {
public:
    explicit DemoApp(int frameLimit) : frameLimit_(frameLimit) {}

    HRESULT OneTimeSceneInit() override {
        BuildTestScene(world);
        return S_OK;
    }
    HRESULT FrameMove() override {
        if (HRESULT hr = CParameter::FrameMove(); FAILED(hr)) return hr;
        if (++frames == frameLimit_) PostMessageA(window, WM_CLOSE, 0, 0);
        return S_OK;
    }
    HRESULT FinalCleanup() override {
        CurrentCamera = nullptr;  // freed with the world
        return CParameter::FinalCleanup();
    }

    int frames = 0;

private:
    int frameLimit_;
};

bool IsCount(std::string_view arg) {
    return !arg.empty() && arg.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

int main(int argc, char** argv) {
    bool windowed = false;
    int frameLimit = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "/debug" || arg == "/w") windowed = true;
        else if (arg == "/s") windowed = false;
        else if (IsCount(arg)) frameLimit = std::atoi(argv[i]);
    }

    DemoApp app(frameLimit);
    CurrentApp = &app;
    app.startFullScreen = !windowed;
    if (FAILED(app.Create(GetModuleHandleA(nullptr)))) {
        app.FinalCleanup();
        FreeSettingsTree();
        CurrentApp = nullptr;
        return 2;
    }
    const int code = app.Run();
    app.FinalCleanup();
    FreeSettingsTree();
    std::printf("%d frames, %s, %ux%u, last second %.1f frames per second\n", app.frames,
                app.windowed ? "windowed" : "full screen", app.backBufferDesc.Width, app.backBufferDesc.Height,
                app.framesPerSecond);
    CurrentApp = nullptr;
    return code;
}
