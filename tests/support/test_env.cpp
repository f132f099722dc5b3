// Test-wide setup: every test runs headless, so no message box can block it, and in homes of its
// own, so no test reads or writes the user's registry, state or window directory. Whether the
// binary runs under ctest or directly, a process gets one scratch folder for its temporary files
// and homes, removed when it exits.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "test_env.h"

namespace {

struct PrivateHomes {
    pid_t owner = ::getpid();
    std::filesystem::path root;

    PrivateHomes() {
        setenv("BRINETIDE_HEADLESS", "1", 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        // Nested in the temporary folder we were given, so a test's child processes (death tests,
        // the spawned saver) land inside their parent's folder and go with it.
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        root = base / ("bt_test_" + std::to_string(owner));
        std::filesystem::remove_all(root, ec);
        for (const char* sub : {"config", "state", "runtime", "tmp"})
            std::filesystem::create_directories(root / sub, ec);
        std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        // GoogleTest's own temporary files (the captured output of death tests).
        setenv("TEST_TMPDIR", (root / "tmp").c_str(), 1);
    }
    ~PrivateHomes() {
        // A forked child (a fast death test) shares the folder with its parent: only the owner removes it.
        if (::getpid() != owner) return;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

PrivateHomes& Homes() {
    static PrivateHomes homes;
    return homes;
}

// Made before main, while the process has one thread, so setenv races with nobody.
[[maybe_unused]] const bool homesMade = (Homes(), true);

}  // namespace

namespace bttest {

std::filesystem::path ProcessScratchRoot() { return Homes().root; }

}  // namespace bttest
