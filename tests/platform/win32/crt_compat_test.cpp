// The C-runtime pieces every random draw and log record depends on.
#include <windows.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "scratch_dir.h"
#include "win32/win32_hooks.h"

namespace {

// Pins down C-runtime, path-mapping, debug-output and message-box behaviour by exact results. The
// random tests seed first because rand draws from state that the whole process shares. The file
// tests work below a scratch root, and the output tests steer the code through environment
// variables and capture stderr.
TEST(CrtRand, follows_the_fifteen_bit_generator_from_seed_one) {
    srand(1);
    // x = x * 214013 + 2531011; (x >> 16) & 0x7FFF, starting at 1.
    EXPECT_EQ(rand(), 41);
    // The full state carries over between draws, not the returned number. After the first draw it
    // is 2745024, whose upper part is 41; the next state, 3357800067, shifts down to 51235, and
    // the mask makes that 18467.
    EXPECT_EQ(rand(), 18467);
    EXPECT_EQ(rand(), 6334);
    EXPECT_EQ(RAND_MAX, 32767);
}

TEST(CrtRand, reseeding_repeats_the_sequence_and_stays_in_range) {
    srand(12345);
    int first[8];
    for (int& v : first) v = rand();
    srand(12345);
    for (int v : first) EXPECT_EQ(rand(), v);
    for (int i = 0; i < 1000; ++i) {
        int v = rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, RAND_MAX);
    }
}

TEST(CrtStrings, strlwr_lowers_ascii_in_place_and_returns_its_argument) {
    char text[] = "/S:Debug 123";
    // This compares pointers, not text: the result must be the caller's own buffer.
    EXPECT_EQ(_strlwr(text), text);
    EXPECT_STREQ(text, "/s:debug 123");
}

TEST(CrtStrings, vsnprintf_cuts_to_fit_and_always_terminates) {
    char buf[8];
    // A cut result answers -1, not the length that would have been needed. Of the eight bytes one
    // goes to the terminator, so seven digits remain.
    EXPECT_EQ(_snprintf(buf, sizeof buf, "%s", "0123456789"), -1);
    EXPECT_STREQ(buf, "0123456");
    EXPECT_EQ(_snprintf(buf, sizeof buf, "%d", 42), 2);
    EXPECT_STREQ(buf, "42");
}

TEST(CrtStrings, date_and_time_have_eight_characters) {
    // Eight characters and the terminator fill these nine bytes exactly.
    char date[9], time[9];
    _strdate(date);
    _strtime(time);
    ASSERT_EQ(std::strlen(date), 8u);
    ASSERT_EQ(std::strlen(time), 8u);
    EXPECT_EQ(date[2], '/');
    EXPECT_EQ(date[5], '/');
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
}

// Gives each test its own root folder for drive C. TearDown clears the variable before deleting
// the tree, so a later test does not inherit a root that is gone.
class DriveC : public ::testing::Test {
   protected:
    void SetUp() override {
        root = bttest::UseScratchDriveC("bt_drive_c_", false);
    }
    void TearDown() override {
        unsetenv("BRINETIDE_DRIVE_C");
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
};

TEST_F(DriveC, maps_c_drive_paths_below_the_root_and_leaves_others) {
    // Backslashes turn into slashes, and the drive letter counts in either case. A path without a
    // drive comes back unchanged.
    EXPECT_EQ(btplat::MapDosPath("c:\\log\\Z9log.txt"), root.string() + "/log/Z9log.txt");
    EXPECT_EQ(btplat::MapDosPath("C:\\x"), root.string() + "/x");
    EXPECT_EQ(btplat::MapDosPath("relative/file"), "relative/file");
}

TEST_F(DriveC, text_mode_writes_crlf_and_a_missing_folder_fails) {
    // _O_CREAT makes the file but not its folder, so this open fails until log exists.
    EXPECT_LT(_open("c:\\log\\a.txt", _O_WRONLY | _O_APPEND | _O_TEXT | _O_CREAT, _S_IREAD | _S_IWRITE), 0);
    std::filesystem::create_directories(root / "log");
    int fd = _open("c:\\log\\a.txt", _O_WRONLY | _O_APPEND | _O_TEXT | _O_CREAT, _S_IREAD | _S_IWRITE);
    ASSERT_GE(fd, 0);
    // The count is of the caller's bytes: 4 is returned although the two line ends grow the file
    // to six bytes.
    EXPECT_EQ(_write(fd, "a\nb\n", 4), 4);
    EXPECT_EQ(_close(fd), 0);
    std::ifstream in(root / "log" / "a.txt", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "a\r\nb\r\n");
}

// Debugger output reaches the installed sink; without one, stderr only when asked for.
TEST(DebugOutput, goes_to_the_sink_and_to_stderr_only_when_asked) {
    std::string seen;
    btplat::SetDebugOutputSink([&](const char* t) { seen += t; });
    setenv("BRINETIDE_DEBUG_OUTPUT", "1", 1);
    OutputDebugStringA("one\n");
    // The sink holds a reference to the local string, so it must be removed before the test
    // returns. The stderr cases below also need it gone.
    btplat::SetDebugOutputSink(nullptr);
    EXPECT_EQ(seen, "one\n");
    const struct {
        const char* value;  // null: unset
        const char* printed;
    } cases[] = {{nullptr, ""}, {"", ""}, {"0", ""}, {"1", "two\n"}, {"yes", "two\n"}};
    // Unset, empty and "0" all mean off; "1" and "yes" both mean on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value)
            setenv("BRINETIDE_DEBUG_OUTPUT", c.value, 1);
        else
            unsetenv("BRINETIDE_DEBUG_OUTPUT");
        ::testing::internal::CaptureStderr();
        OutputDebugStringA("two\n");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.printed);
    }
    unsetenv("BRINETIDE_DEBUG_OUTPUT");
}

TEST(MessageBox, headless_prints_and_returns_at_once) {
    setenv("BRINETIDE_HEADLESS", "1", 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "text", "Caption", MB_OK | MB_ICONERROR), IDOK);
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Caption"), std::string::npos);
    EXPECT_NE(out.find("text"), std::string::npos);
}

}  // namespace
