// The saver's program as the host starts it: exit codes, one instance, the configure dialog's
// OK and Cancel, the password and preview runs; each run a child process with its own registry.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "saver_fixture.h"

extern char** environ;

namespace {

class EntryTest : public SaverTest {
protected:
    // Runs the saver with args; its exit code, or -1 when it had to be killed after 60 s.
    int RunSaver(std::vector<std::string> args, const char* dialogScript = nullptr) {
        if (dialogScript)
            setenv("BRINETIDE_DIALOG_SCRIPT", dialogScript, 1);
        else
            unsetenv("BRINETIDE_DIALOG_SCRIPT");
        std::vector<char*> argv;
        std::string exe = BRINETIDE_EXE;
        argv.push_back(exe.data());
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -2;
        unsetenv("BRINETIDE_DIALOG_SCRIPT");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
    }
    void SetUp() override {
        SaverTest::SetUp();
        StoreWord("DebugLogLevel", 1);  // the child's log level
        // A window directory of its own, so saver windows of tests running beside it stay unseen.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        savedRuntime = runtime ? runtime : "";
        std::filesystem::create_directories(root / "run");
        setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    }
    void TearDown() override {
        if (savedRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
        SaverTest::TearDown();
    }
    std::string savedRuntime;
};

TEST_F(EntryTest, password_run_does_nothing_and_exits_with_0) {
    EXPECT_EQ(RunSaver({"/A"}), 0);
    EXPECT_EQ(Log(), "change password modefinal clean up.\n");
}

TEST_F(EntryTest, a_second_instance_exits_at_once) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Z9_Engine_KZ1_CLASS";
    RegisterClassA(&wc);
    HWND running = CreateWindowA("Z9_Engine_KZ1_CLASS", "Z9 Engine Brine Tide", WS_POPUP, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(RunSaver({"/s"}), 0);
    EXPECT_EQ(Log(), "") << "nothing read, nothing run";
    DestroyWindow(running);
}

TEST_F(EntryTest, configure_stores_the_device_choice_on_ok_only) {
    EXPECT_EQ(RunSaver({"/c"}, "cancel"), 0);
    EXPECT_EQ(StoredWord("Adapter"), -1);
    EXPECT_EQ(StoredWord("DisplayMode"), -1);

    ClearLog();
    EXPECT_EQ(RunSaver({"/c:4711"}, "ok"), 0);
    EXPECT_EQ(StoredWord("Adapter"), 0);
    EXPECT_EQ(StoredWord("DeviceInfo"), 0);
    EXPECT_GE(StoredWord("DisplayMode"), 0);
    const std::string log = Log();
    EXPECT_EQ(log.find("configure modeFindBestFullMode 0 0\n"), 0u) << log;
    EXPECT_NE(log.find("Device Info No 0 : 1\n"), std::string::npos);

    EXPECT_EQ(RunSaver({}, "ok"), 0) << "no argument configures too";
}

TEST_F(EntryTest, a_preview_in_a_window_that_does_not_exist_only_logs) {
    EXPECT_EQ(RunSaver({"/p", "4711"}), 0);
    EXPECT_EQ(Log(), "preview mode 4711create window in windowCreate Window Failfinal clean up.\n");
}

}  // namespace
