// Test-wide setup: every test runs headless, so no message box can block it.
#include <cstdlib>

namespace {
struct HeadlessByDefault {
    HeadlessByDefault() {
        setenv("BRINETIDE_HEADLESS", "1", 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
} headlessByDefault;
}  // namespace
