// A fresh folder per test case (process id and test name in its name), and the drive-C root of
// the log file pointed at one.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace bttest {

// Removes what an earlier run left and creates the folder empty.
inline std::filesystem::path ScratchDir(const std::string& prefix) {
    const auto path = std::filesystem::temp_directory_path() /
                      (prefix + std::to_string(::getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// A scratch folder as "c:\" (BRINETIDE_DRIVE_C), with "c:\log" in it when asked, so the log
// file lands in the test's own folder.
inline std::filesystem::path UseScratchDriveC(const std::string& prefix, bool withLogFolder = true) {
    const auto root = ScratchDir(prefix);
    if (withLogFolder) std::filesystem::create_directories(root / "log");
    setenv("BRINETIDE_DRIVE_C", root.c_str(), 1);
    return root;
}

}  // namespace bttest
