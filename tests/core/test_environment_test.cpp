// Every test process runs headless in private homes inside its own scratch folder, whether ctest
// or a person starts the binary, and ctest's whole environment list reaches it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "test_env.h"
#include "win32/win32_hooks.h"

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool Inside(const std::filesystem::path& path, const std::filesystem::path& root) {
    const std::string p = std::filesystem::weakly_canonical(path).string();
    const std::string r = std::filesystem::weakly_canonical(root).string();
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}

}  // namespace

TEST(TestEnvironment, homes_and_temporary_folder_are_private_to_the_process) {
    const auto root = bttest::ProcessScratchRoot();
    ASSERT_TRUE(std::filesystem::is_directory(root));
    EXPECT_NE(root.filename().string().find(std::to_string(::getpid())), std::string::npos);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "TEST_TMPDIR"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Inside(Env(name), root)) << Env(name);
        EXPECT_TRUE(std::filesystem::is_directory(Env(name)));
    }
    EXPECT_TRUE(Inside(std::filesystem::temp_directory_path(), root));
    EXPECT_TRUE(Inside(::testing::TempDir(), root));
    EXPECT_EQ(Env("BRINETIDE_HEADLESS"), "1");
    EXPECT_EQ(Env("SDL_VIDEODRIVER"), "offscreen");
}

TEST(TestEnvironment, registry_and_drive_c_land_in_the_private_homes) {
    const auto root = bttest::ProcessScratchRoot();
    // Only while no test has named a file of its own.
    if (Env("BRINETIDE_REGISTRY").empty()) {
        EXPECT_TRUE(Inside(btplat::RegistryFilePath(), root));
    }
    if (Env("BRINETIDE_DRIVE_C").empty()) {
        EXPECT_TRUE(Inside(btplat::DriveCRoot(), root));
    }

    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\BrineTideEnvironmentTest", &key), ERROR_SUCCESS);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(key, "Probe", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_TRUE(std::filesystem::exists(btplat::RegistryFilePath()));
}

TEST(TestEnvironment, ctest_hands_over_its_whole_list) {
    if (Env("BT_CTEST").empty()) GTEST_SKIP() << "started outside ctest";
    // The list's last entry; a list cut at its first separator loses it.
    const std::string source = Env("BT_SOURCE_DIR");
    ASSERT_FALSE(source.empty());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(source) / "tests" / "support" / "test_env.cpp"));
}
