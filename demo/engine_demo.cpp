// The engine's demo until the saver's own entry exists: an application object with a test
// scene that opens a window ("/debug", "/w") or goes full screen ("/s", the default), creates
// the device through the enumeration and the start settings, and runs the frame loop. A second
// argument ends the run after that many frames.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
    const bool windowed = argc > 1 && (std::strcmp(argv[1], "/debug") == 0 || std::strcmp(argv[1], "/w") == 0);
    const int frameLimit = argc > 2 ? std::atoi(argv[2]) : 0;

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
