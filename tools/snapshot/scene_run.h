// The saver's scene run headless at a fixed size, seed and clock: the shared core of the snapshot
// tool and the scene benchmark.
//
// Start builds the application object as the saver's entry does (registry, seed, Create, which
// makes the window, the scene and the device), then every Frame is one turn of the shell's frame
// path (messages through the accelerator table, FrameMove, Render, Present) after moving the clock
// on by a fixed step. The registry is a private empty file unless the options name one, so every
// setting is its default and nothing is stored in the user's. Stop closes the window as the
// saver's own close does. One run per process at a time.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class CParameter;

namespace scenerun {

struct Options {
    uint32_t width = 1280, height = 720;
    unsigned seed = 1;
    // Seconds of shell time each frame moves on; the world's clocks follow it smoothed.
    double frameStep = 1.0 / 60.0;
    // The CameraMode setting the scene camera reads; negative keeps the default.
    int camera = -1;
    // A settings file to read and keep (a restart reads what the run stored); empty: a private
    // empty one, removed at Stop.
    std::string registry;
};

// An image as A8R8G8B8 words, top row first.
struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

class SceneRun {
public:
    SceneRun() = default;
    ~SceneRun();
    SceneRun(const SceneRun&) = delete;
    SceneRun& operator=(const SceneRun&) = delete;

    // Fills error and returns false when the scene or its device cannot be made.
    [[nodiscard]] bool Start(const Options& options, std::string& error);
    // One frame of the shell's loop; false once the frame path fails or the window has closed.
    [[nodiscard]] bool Frame();
    // Frames until the world's scene clock reads at least sceneTime (at most maxFrames).
    [[nodiscard]] bool AdvanceTo(double sceneTime, int maxFrames = 1'000'000);
    // The back buffer as the last frame left it.
    [[nodiscard]] bool ReadBackBuffer(Image& out);
    void Stop();

    CParameter* App() const { return app_; }
    IDirect3DDevice9* Device() const;
    float SceneTime() const;
    int FramesRun() const { return frames_; }

private:
    Options options_;
    CParameter* app_ = nullptr;
    std::filesystem::path scratch_;
    // The caller's values of the variables the run points at its scratch folder.
    std::optional<std::string> savedRegistry_, savedDriveC_;
    HACCEL accelerators_ = nullptr;  // the shell's table, as its frame loop translates keys
    int64_t ticks_ = 0;
    int frames_ = 0;
};

// Writes an image as an RGB PNG; false when the file cannot be written.
[[nodiscard]] bool WritePng(const std::string& path, const Image& image);

}  // namespace scenerun
