// The headless scene run: the saver entry's steps on a private registry, a stepped clock and the
// back buffer's read-back.
#include "scene_run.h"

#include <unistd.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstdlib>
#include <cstring>

#include "C3Camera.h"
#include "C4BlendTexture.h"
#include "OperatorCamera.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "CommandLine.h"
#include "SaverSteps.h"
#include "SceneGlobals.h"
#include "win32/win32_hooks.h"

namespace scenerun {
namespace {

constexpr int64_t kTicksPerSecond = 1'000'000'000;  // the counter hook's fixed frequency

// The item stored under a registry value name, anywhere in the settings tree.
MenuItem* FindItem(const char* registryName) {
    for (uint32_t i = 0; MenuRoot && i < MenuRoot->count; ++i) {
        MenuItem* item = MenuRoot->items[i];
        if (item->row->registryName && std::strcmp(item->row->registryName, registryName) == 0) return item;
        for (uint32_t j = 0; item->subNode && j < item->subNode->count; ++j) {
            MenuItem* sub = item->subNode->items[j];
            if (sub->row->registryName && std::strcmp(sub->row->registryName, registryName) == 0) return sub;
        }
    }
    return nullptr;
}

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

// Every waiting message, keys through the accelerators as the shell's frame loop has them.
void PumpMessages(HWND window, HACCEL accelerators) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (accelerators && window && TranslateAcceleratorA(window, accelerators, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace

SceneRun::~SceneRun() { Stop(); }

bool SceneRun::Start(const Options& options, std::string& error) {
    options_ = options;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("BRINETIDE_HEADLESS", "1", 0);

    char pattern[] = "brinetide_scene_XXXXXX";
    const std::filesystem::path temp = std::filesystem::temp_directory_path() / pattern;
    std::string dir = temp.string();
    if (!mkdtemp(dir.data())) {
        error = "cannot make a scratch folder in " + temp.parent_path().string();
        return false;
    }
    scratch_ = dir;
    savedRegistry_ = Variable("BRINETIDE_REGISTRY");
    savedDriveC_ = Variable("BRINETIDE_DRIVE_C");
    setenv("BRINETIDE_REGISTRY", options.registry.empty() ? (scratch_ / "registry.reg").c_str() : options.registry.c_str(),
           1);
    setenv("BRINETIDE_DRIVE_C", scratch_.c_str(), 1);

    ticks_ = kTicksPerSecond;
    btplat::SetPerformanceCounterHook([this] { return ticks_; });
    btplat::SetSleepHook([](DWORD) {});

    // The process-lifetime state the scene reads as the program start left it; the saver builds
    // its scene once, a run may follow another in the same process.
    ResetBlendPhases();
    OperatorCamera::stickyTarget = D3DXVECTOR3(0, 0, 0);
    OperatorCamera::lastRetargetTime = -10.0f;

    // The saver entry's order: registry choices, run mode, seed, then Create.
    app_ = new CParameter;
    CurrentApp = app_;
    app_->LoadFromReg();
    app_->RunMode = static_cast<int32_t>(SaverRun::ScreenSaver);
    srand(options.seed);
    app_->startFullScreen = false;
    app_->advancedMode = ReadAdvancedMode();
    app_->width = static_cast<int32_t>(options.width);
    app_->height = static_cast<int32_t>(options.height);
    // The scene finds this tree already made and keeps it, so the camera type is in place before
    // any object is created.
    CreateSettingsTree();
    if (options.camera >= 0) {
        MenuItem* item = FindItem("CameraMode");
        if (!item || static_cast<uint32_t>(options.camera) > item->row->max) {
            error = "camera type out of range 0-" + std::to_string(item ? item->row->max : 0);
            Stop();
            return false;
        }
        item->value = static_cast<uint32_t>(options.camera);
    }
    accelerators_ = LoadAcceleratorsA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(113));
    if (FAILED(app_->Create(GetModuleHandleA(nullptr))) || !app_->device) {
        error = "the scene's device could not be made";
        Stop();
        return false;
    }
    if (app_->backBufferDesc.Width != options.width || app_->backBufferDesc.Height != options.height) {
        // The shell keeps its window at a minimum size, so a smaller one comes out larger.
        error = "the saver's window cannot be " + std::to_string(options.width) + "x" +
                std::to_string(options.height) + " (it became " + std::to_string(app_->backBufferDesc.Width) + "x" +
                std::to_string(app_->backBufferDesc.Height) + ")";
        Stop();
        return false;
    }
    return true;
}

bool SceneRun::Frame() {
    if (!app_ || !app_->window) return false;
    ticks_ += static_cast<int64_t>(options_.frameStep * static_cast<double>(kTicksPerSecond) + 0.5);
    PumpMessages(app_->window, accelerators_);
    if (!app_->window || FAILED(app_->RenderFrame())) return false;
    ++frames_;
    return true;
}

bool SceneRun::AdvanceTo(double sceneTime, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (frames_ > 0 && SceneTime() >= sceneTime) return true;
        if (!Frame()) return false;
    }
    return SceneTime() >= sceneTime;
}

IDirect3DDevice9* SceneRun::Device() const { return app_ ? app_->device : nullptr; }

float SceneRun::SceneTime() const { return app_ && app_->world ? app_->world->sceneClock.now : 0.0f; }

bool SceneRun::ReadBackBuffer(Image& out) {
    IDirect3DDevice9* device = Device();
    if (!device) return false;
    IDirect3DSurface9* back = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return false;
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    bool ok = SUCCEEDED(
        device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy, nullptr));
    D3DLOCKED_RECT locked{};
    ok = ok && SUCCEEDED(device->GetRenderTargetData(back, copy)) &&
         SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY));
    if (ok) {
        out.width = desc.Width;
        out.height = desc.Height;
        out.pixels.resize(size_t(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y) {
            const auto* row = static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
            std::memcpy(&out.pixels[size_t(y) * desc.Width], row, size_t(desc.Width) * 4);
        }
        copy->UnlockRect();
    }
    if (copy) copy->Release();
    back->Release();
    return ok;
}

void SceneRun::Stop() {
    if (app_) {
        // The saver's close: device objects, device, world; then the entry's final clean-up.
        if (app_->window) SendMessageA(app_->window, WM_CLOSE, 0, 0);
        PumpMessages(nullptr, nullptr);
        app_->FinalCleanup();
        CurrentCamera = nullptr;  // freed with the world
        // The next run's assembly numbers its surfer from 0 again, and nothing reads a freed one.
        for (C7Surfer*& surfer : Surfers) surfer = nullptr;
        SurferTotal = 0;
        FreeSettingsTree();
        CurrentApp = nullptr;
        delete app_;
        app_ = nullptr;
    }
    FreeSettingsTree();
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
    accelerators_ = nullptr;
    btplat::SetPerformanceCounterHook(nullptr);
    btplat::SetSleepHook(nullptr);
    if (!scratch_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
        scratch_.clear();
        Restore("BRINETIDE_REGISTRY", savedRegistry_);
        Restore("BRINETIDE_DRIVE_C", savedDriveC_);
    }
}

bool WritePng(const std::string& path, const Image& image) {
    std::vector<uint8_t> rgb(image.pixels.size() * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const uint32_t c = image.pixels[i];
        rgb[i * 3 + 0] = uint8_t(c >> 16);
        rgb[i * 3 + 1] = uint8_t(c >> 8);
        rgb[i * 3 + 2] = uint8_t(c);
    }
    return stbi_write_png(path.c_str(), int(image.width), int(image.height), 3, rgb.data(), int(image.width) * 3) != 0;
}

}  // namespace scenerun
