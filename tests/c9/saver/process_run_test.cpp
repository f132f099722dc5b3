// The built program as separate processes with an environment of their own: without a display,
// on a termination signal inside a host's window, and several started at the same moment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "scratch_dir.h"

// Xlib's macros collide with gtest: its header comes last.
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;

// Children are started with Start and collected with Wait or Poll, and running lists the ones not
// yet collected. BaseEnvironment should be called before Start, because it also makes the folders
// the child is pointed at.
class ProcessRun : public ::testing::Test {
protected:
    void SetUp() override { root = bttest::ScratchDir("bt_process_"); }
    void TearDown() override {
        // Pids are left here when a failed assertion returned from the test before Wait. They are
        // killed and collected before the folder goes, so no child is still writing into it while
        // it is being removed.
        for (pid_t pid : running) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::filesystem::remove_all(root);
    }

    // Every setting, log and lock of the child inside the scratch folder; nothing else inherited
    // but the search path and what the test adds.
    std::vector<std::string> BaseEnvironment() const {
        const std::string r = root.string();
        std::vector<std::string> env = {"HOME=" + r,
                                        "XDG_CONFIG_HOME=" + r + "/config",
                                        "XDG_STATE_HOME=" + r + "/state",
                                        "XDG_RUNTIME_DIR=" + r + "/run",
                                        "BRINETIDE_REGISTRY=" + r + "/registry.reg",
                                        "BRINETIDE_DRIVE_C=" + r + "/drive_c",
                                        "BRINETIDE_HEADLESS=1"};
        // Variables that are unset here stay unset in the child. DISPLAY and SDL_VIDEODRIVER are
        // not in the list, so a test that wants the child to find a display must add one itself.
        for (const char* name : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
            if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
        std::filesystem::create_directories(root / "run");
        std::filesystem::create_directories(root / "drive_c" / "log");
        return env;
    }

    // Starts the program; its standard error goes to the file named by index.
    pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& env, int index = 0) {
        // argStore owns the strings and argv only points into them, so it must be complete before
        // the first pointer is taken: a later insert could move the strings. The first entry is
        // the program's own path, as argv[0].
        std::vector<std::string> argStore = {BRINETIDE_EXE};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (auto& a : argStore) argv.push_back(const_cast<char*>(a.c_str()));
        // posix_spawn finds the end of both arrays by a null pointer, so argv and envp each need
        // one as their last entry.
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string err = ErrPath(index);
        // O_TRUNC makes a second Start with the same index replace the earlier output, so runs in
        // sequence can share index 0. Children that run side by side need an index each.
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, BRINETIDE_EXE, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // A failed start is not added to running. Callers must check for a positive pid before
        // going on, since kill and waitpid take -1 to mean many processes, not one.
        if (rc != 0) return -1;
        running.push_back(pid);
        return pid;
    }
    // The child's exit code; -1 when it is still running at the deadline (it is then killed),
    // 128 + the signal when a signal ended it.
    int Wait(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto deadline = Clock::now() + limit;
        int status = 0;
        // With WNOHANG, waitpid returns 0 as long as the child runs, so the loop looks every 10 ms
        // until the child ends or the limit passes.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid, SIGKILL);
                // This call blocks, but only briefly after SIGKILL, and it collects the child so
                // that no zombie stays behind.
                waitpid(pid, &status, 0);
                Forget(pid);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Forget(pid);
        // A child ended by SIGTERM (15) gives 143, which a test expecting 0 can tell from a normal
        // exit.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The child's exit code as Wait gives it, or -2 while it runs.
    int Poll(pid_t pid) {
        int status = 0;
        // Once a code has been returned the child is collected, and a further Poll of the same pid
        // would give -2 again as if it were running. The caller has to keep the code.
        if (waitpid(pid, &status, WNOHANG) != pid) return -2;
        Forget(pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string Stderr(int index = 0) const {
        // A file that cannot be opened gives an empty string. While the child still runs, the
        // result is only what it has written so far.
        std::ifstream in(ErrPath(index));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path root;

private:
    std::string ErrPath(int index) const { return (root / ("stderr" + std::to_string(index))).string(); }
    // The system may give a collected pid to another process, so it must leave the list before
    // TearDown sends SIGKILL to what is in it.
    void Forget(pid_t pid) { std::erase(running, pid); }
    std::vector<pid_t> running;
};

// A null pointer stands for an unset variable, and the rows with "" show that an empty one counts
// the same. One non-empty value out of the three is enough.
TEST(DisplayCheck, any_display_or_named_driver_counts) {
    const struct {
        const char *x11, *wayland, *driver;
        bool reachable;
    } cases[] = {
        {nullptr, nullptr, nullptr, false}, {"", "", "", false},           {":0", nullptr, nullptr, true},
        {nullptr, "wayland-0", nullptr, true}, {nullptr, nullptr, "offscreen", true}, {"", "", "x11", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayReachable(c.x11, c.wayland, c.driver), c.reachable)
            << (c.x11 ? c.x11 : "-") << " " << (c.wayland ? c.wayland : "-") << " " << (c.driver ? c.driver : "-");
    for (SaverRun mode : {SaverRun::ScreenSaver, SaverRun::Debug, SaverRun::Preview})
        EXPECT_TRUE(RunNeedsDisplay(mode));
    for (SaverRun mode : {SaverRun::Configure, SaverRun::Password}) EXPECT_FALSE(RunNeedsDisplay(mode));
}

TEST_F(ProcessRun, runs_that_show_a_window_stop_at_once_without_a_display) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"/s"}, {"/debug"}, {"/p"}, {"/p", "4711"}, {"/S"}}) {
        SCOPED_TRACE(args[0]);
        const pid_t pid = Start(args, BaseEnvironment());
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Wait(pid, std::chrono::seconds(20)), 1) << "a non-zero exit, not an invisible run";
        // The whole output is compared, so anything else the child prints to standard error fails
        // the test too.
        EXPECT_EQ(Stderr(), kNoDisplayMessage);
    }
}

TEST_F(ProcessRun, the_password_run_needs_no_display) {
    const pid_t pid = Start({"/a"}, BaseEnvironment());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid), 0);
    EXPECT_EQ(Stderr().find("no display"), std::string::npos);
}

// A settings file with a number too long for its field is damaged, never a reason not to start.
TEST_F(ProcessRun, an_overlong_number_in_the_settings_file_does_not_stop_a_run) {
    std::vector<std::string> env = BaseEnvironment();
    env.push_back("SDL_VIDEODRIVER=offscreen");
    env.push_back("BRINETIDE_DIALOG_SCRIPT=cancel");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before a child starts. The digits inside hex(...) are more than the 16 a 64-bit number can
    // hold.
    std::ofstream(root / "registry.reg")
        << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Quelto Soft\\BrineTide 1V11]\n"
           "\"Over\"=hex(fffffffffffffffffffff):00\n\"DebugLogLevel\"=dword:00000001\n";
    for (const char* mode : {"/a", "/c"}) {
        SCOPED_TRACE(mode);
        const pid_t pid = Start({mode}, env);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(Wait(pid), 0) << Stderr();
    }
}

// The same arguments, /p 4711, exit with 1 in the test without a display. Here the named driver
// alone turns that into 0.
TEST_F(ProcessRun, a_named_video_driver_runs_without_a_display) {
    std::vector<std::string> env = BaseEnvironment();
    env.push_back("SDL_VIDEODRIVER=offscreen");
    const pid_t pid = Start({"/p", "4711"}, env);  // a host window that does not exist: ends at once
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid), 0) << Stderr();
    EXPECT_EQ(Stderr().find("no display"), std::string::npos) << Stderr();
}

TEST_F(ProcessRun, a_preview_in_a_host_window_ends_on_a_termination_signal) {
    const char* display = std::getenv("DISPLAY");
    if (!display) GTEST_SKIP() << "needs an X server (scripts/test runs Xvfb)";
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) GTEST_SKIP() << "no X server at DISPLAY";
    std::vector<std::string> env = BaseEnvironment();
    env.push_back(std::string("DISPLAY=") + display);
    // The child's HOME is the scratch folder, so it would not find an authority file in the user's
    // home. The path has to be handed over.
    if (const char* auth = std::getenv("XAUTHORITY")) env.push_back(std::string("XAUTHORITY=") + auth);
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ::Window host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 160, 120, 0, 0, 0);
        XMapWindow(dpy, host);
        // The child talks to the server over its own connection. The sync makes sure the server
        // has created the host before the child is given its id.
        XSync(dpy, False);
        const pid_t pid = Start({"/p", std::to_string(host)}, env);
        ASSERT_GT(pid, 0);
        // The preview is up once it has put a window inside the host.
        bool embedded = false;
        for (auto end = Clock::now() + std::chrono::seconds(20); !embedded && Clock::now() < end;) {
            ::Window rootWindow = 0, parent = 0, *kids = nullptr;
            unsigned count = 0;
            XQueryTree(dpy, host, &rootWindow, &parent, &kids, &count);
            if (kids) XFree(kids);
            embedded = count > 0;
            if (!embedded) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(embedded) << Stderr();
        // The signal is sent only after the window has appeared in the host, so it meets a running
        // preview and not one still starting.
        kill(pid, signal);
        // A signal that simply killed the child would give 143 for SIGTERM or 130 for SIGINT, so 0
        // shows that the program ended by itself. The host is destroyed only afterwards and cannot
        // be the cause.
        EXPECT_EQ(Wait(pid, std::chrono::seconds(10)), 0) << "the preview ends as when its host closes";
        XDestroyWindow(dpy, host);
        XSync(dpy, False);
    }
    XCloseDisplay(dpy);
}

// Started at the same moment, the instances take the single-instance place one at a time: one
// runs, the others see it and leave with 0.
TEST_F(ProcessRun, of_several_instances_started_together_exactly_one_runs) {
    // All instances get the same environment, and so the same folders, which makes them compete
    // for one place.
    std::vector<std::string> env = BaseEnvironment();
    env.push_back("SDL_VIDEODRIVER=offscreen");
    constexpr int kInstances = 4;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<pid_t> pids;
        for (int i = 0; i < kInstances; ++i) pids.push_back(Start({"/debug"}, env, i));
        for (pid_t pid : pids) ASSERT_GT(pid, 0);
        // The ones that find the runner leave quickly; the runner stays until it is told to end.
        std::vector<int> codes(kInstances, -2);
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        int ended = 0;
        while (ended < kInstances - 1 && Clock::now() < deadline) {
            // Only entries still at -2 are polled, since a collected child must not be asked
            // again. With codes of 0, -2, 0, 0 ended is 3 and the outer loop stops.
            for (int i = 0; i < kInstances; ++i)
                if (codes[i] == -2 && (codes[i] = Poll(pids[i])) != -2) ++ended;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The extra time lets a last instance that is also about to leave do so. It would then be
        // counted as ended, and runners would be 0.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        int runner = -1, runners = 0;
        for (int i = 0; i < kInstances; ++i) {
            if (codes[i] == -2) codes[i] = Poll(pids[i]);
            if (codes[i] == -2) {
                runner = i;
                ++runners;
            } else {
                EXPECT_EQ(codes[i], 0) << Stderr(i);
            }
        }
        // This must stop the test when there is no runner, because runner is then -1 and is used
        // as an index below.
        ASSERT_EQ(runners, 1);
        kill(pids[runner], SIGTERM);
        // The next round uses the same folders, so it also depends on this runner having given up
        // its place.
        EXPECT_EQ(Wait(pids[runner]), 0) << "the runner ends on the signal";
    }
}

}  // namespace

namespace {

// The full-screen saver as the host starts it, ended by input that travels the Win32 layer's
// whole event path (BRINETIDE_INPUT_SCRIPT turns each step into SDL events on its window).
TEST_F(ProcessRun, the_full_screen_saver_ends_on_input_with_0_and_stores_its_settings) {
    // Each entry is the set of variables that gives the child one kind of display. The offscreen
    // one is always tried, the X server only when DISPLAY is set here.
    std::vector<std::vector<std::string>> displays = {{"SDL_VIDEODRIVER=offscreen"}};
    if (const char* display = std::getenv("DISPLAY")) {
        std::vector<std::string> x11 = {std::string("DISPLAY=") + display};
        if (const char* auth = std::getenv("XAUTHORITY")) x11.push_back(std::string("XAUTHORITY=") + auth);
        displays.push_back(x11);
    }
    const struct {
        const char* name;
        const char* script;
        bool quitStep;  // ends through the quit step's log line (focus loss closes directly)
    } cases[] = {
        {"a letter", "wait 20; key q", true},
        {"a drift, then a jump of 6 right and 4 down", "wait 20; move 1 0; wait 2; move 0 1; wait 2; move 6 4", true},
        {"a click", "wait 20; click right", true},
        {"Space", "wait 20; key space", false},
        {"focus loss", "wait 20; focus lost", false},
    };
    for (const auto& display : displays)
        for (const auto& c : cases) {
            SCOPED_TRACE(display[0] + ": " + c.name);
            std::vector<std::string> env = BaseEnvironment();
            env.insert(env.end(), display.begin(), display.end());
            env.push_back(std::string("BRINETIDE_INPUT_SCRIPT=") + c.script);
            // The log of the case before would otherwise be searched as well, and its "get
            // key/mouse" line could fail the Space and focus cases, which expect none.
            std::filesystem::remove(root / "drive_c" / "log" / "Z9log.txt");
            // The file is written afresh for each run with just two values, so nothing stored by
            // an earlier case is left in it.
            std::ofstream(root / "registry.reg")
                << "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Quelto Soft\\BrineTide 1V11]\n"
                   "\"DebugLogLevel\"=dword:00000001\n\"SunHeight\"=dword:0000002c\n";
            const pid_t pid = Start({"/s"}, env);
            ASSERT_GT(pid, 0);
            EXPECT_EQ(Wait(pid, std::chrono::seconds(90)), 0) << Stderr();
            std::ifstream registry(root / "registry.reg");
            std::stringstream stored;
            stored << registry.rdbuf();
            // SunHeight was put in the file as 2c (44) and must come back unchanged. The other
            // four were not in it, so finding them shows that this run stored them.
            for (const char* value : {"\"SunHeight\"=dword:0000002c", "\"SkyHighColor\"=dword:ff0b0bac",
                                      "\"CameraMode\"=dword:0000000c", "\"DispInfo\"=dword:00000001",
                                      "\"GlareIntensity\"=dword:0000000a"})
                EXPECT_NE(stored.str().find(value), std::string::npos) << value << " in\n" << stored.str();
            std::ifstream logFile(root / "drive_c" / "log" / "Z9log.txt");
            std::stringstream log;
            log << logFile.rdbuf();
            // Both sides are bools, so the line must be there when quitStep is true and must be
            // missing when it is false.
            EXPECT_EQ(log.str().find("get key/mouse") != std::string::npos, c.quitStep);
            EXPECT_NE(log.str().find("final clean up."), std::string::npos);
        }
}

}  // namespace
