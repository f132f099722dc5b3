// Renders the saver's scene headless into a PNG:
//   snapshot [--size WxH] [--seed N] [--time SECONDS] [--camera TYPE] [--step SECONDS] out.png
// The scene runs frame by frame at a fixed step until its clock reaches the time, then the back
// buffer is written. The camera type is the CameraMode setting (0-12).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scene_run.h"

namespace {

// Turns the command line into run options, drives one scene run with them and saves the picture it
// leaves. The parsers reject text with anything left over, and main checks every argument before
// the run starts. Exit code 2 goes with the usage text, for bad arguments or a failed Start; 1
// means the run, the read-back or the PNG write failed.
constexpr const char kUsage[] =
    "usage: snapshot [--size WxH] [--seed N] [--time SECONDS] [--camera TYPE] [--step SECONDS] out.png\n";

// For "640x360" the first strtoul stops at the x and the second starts just after it. A negative
// number wraps to a huge unsigned value, so the 8192 limit turns it away. w and h change only on
// success.
bool ParseSize(const char* text, uint32_t& w, uint32_t& h) {
    char* end = nullptr;
    const unsigned long width = std::strtoul(text, &end, 10);
    if (end == text || (*end != 'x' && *end != 'X')) return false;
    const char* second = end + 1;
    const unsigned long height = std::strtoul(second, &end, 10);
    if (end == second || *end || width < 1 || height < 1 || width > 8192 || height > 8192) return false;
    w = uint32_t(width);
    h = uint32_t(height);
    return true;
}

bool ParseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && !*end;
}

// out is written before the range test, so it counts only when the result is true.
bool ParseWhole(const char* text, long lo, long hi, long& out) {
    char* end = nullptr;
    out = std::strtol(text, &end, 10);
    return end != text && !*end && out >= lo && out <= hi;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "snapshot: %s\n%s", message.c_str(), kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    scenerun::Options options;
    options.width = 640;
    options.height = 360;
    double time = 0.0;
    const char* out = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // An option given last, with no value after it, matches none of the value branches and is
        // reported as unknown.
        const bool hasValue = i + 1 < argc;
        long whole = 0;
        if (std::strcmp(arg, "--size") == 0 && hasValue) {
            if (!ParseSize(argv[++i], options.width, options.height)) return Fail("bad size " + std::string(argv[i]));
        } else if (std::strcmp(arg, "--seed") == 0 && hasValue) {
            if (!ParseWhole(argv[++i], 0, 0xFFFFFFFFL, whole)) return Fail("bad seed " + std::string(argv[i]));
            options.seed = unsigned(whole);
        } else if (std::strcmp(arg, "--time") == 0 && hasValue) {
            if (!ParseNumber(argv[++i], time) || time < 0 || time > 86400)
                return Fail("bad time " + std::string(argv[i]));
        } else if (std::strcmp(arg, "--camera") == 0 && hasValue) {
            // 1000 is only a coarse bound; Start compares the type with the setting's own maximum.
            if (!ParseWhole(argv[++i], 0, 1000, whole)) return Fail("bad camera type " + std::string(argv[i]));
            options.camera = int(whole);
        } else if (std::strcmp(arg, "--step") == 0 && hasValue) {
            if (!ParseNumber(argv[++i], options.frameStep) || options.frameStep < 0.001 || options.frameStep > 1)
                return Fail("bad step " + std::string(argv[i]));
        } else if (arg[0] == '-' && arg[1]) {
            return Fail("unknown option " + std::string(arg));
        } else if (!out) {
            out = arg;
        } else {
            return Fail("more than one output file");
        }
    }
    if (!out) return Fail("no output file");

    scenerun::SceneRun run;
    std::string error;
    if (!run.Start(options, error)) return Fail(error);
    // A time of 0 still renders one frame, so there is a picture to read. False can also mean the
    // default cap of 1,000,000 frames came first.
    if (!run.AdvanceTo(time)) {
        std::fprintf(stderr, "snapshot: the frame loop stopped at scene time %.3f\n", run.SceneTime());
        return 1;
    }
    scenerun::Image image;
    if (!run.ReadBackBuffer(image)) {
        std::fprintf(stderr, "snapshot: the back buffer could not be read\n");
        return 1;
    }
    // Read before Stop, which drops the application object; SceneTime would then return 0. The
    // image holds its own pixels, so it can be written afterwards.
    const float reached = run.SceneTime();
    const int frames = run.FramesRun();
    run.Stop();
    if (!scenerun::WritePng(out, image)) {
        std::fprintf(stderr, "snapshot: cannot write %s\n", out);
        return 1;
    }
    std::printf("%s: %ux%u, scene time %.3f after %d frames\n", out, image.width, image.height, reached, frames);
    return 0;
}
