// The log record, the debugger output's line breaks and pauses, and the fatal stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>

#include "scratch_dir.h"
#include "Log.h"
#include "engine_fixture.h"

namespace {

// Runs the logging functions against a scratch drive and compares the file, the captured debugger
// text and the recorded pauses with exact expectations. The base fixture is set up first, since it
// creates the application whose DebugLogLevel each case sets. TearDown drops the drive setting and
// deletes the folder before the base releases the application. The FatalCheck cases at the end use
// no fixture.
class LogTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        root = bttest::UseScratchDriveC("bt_log_");
    }
    void TearDown() override {
        unsetenv("BRINETIDE_DRIVE_C");
        std::filesystem::remove_all(root);
        EngineTest::TearDown();
    }
    // Binary mode keeps the carriage returns that the record pattern looks for. A file that cannot
    // be opened reads as an empty string, so "" covers both no file and no records.
    std::string LogFile() {
        std::ifstream in(root / "log" / "Z9log.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path root;
};

TEST_F(LogTest, records_carry_date_and_time_and_end_lines_with_crlf) {
    app->DebugLogLevel = 1;
    LogLine("WORLD AddChild : %s\n", "C8Sky");
    LogLine("restore device objects %d.\n", 2);
    std::string text = LogFile();
    std::regex record(R"(\[\d\d/\d\d/\d\d:\d\d:\d\d:\d\d\] WORLD AddChild : C8Sky\r\n)"
                      R"(\[\d\d/\d\d/\d\d:\d\d:\d\d:\d\d\] restore device objects 2\.\r\n)");
    // The whole file must match, so an extra record or a stray byte fails as well.
    EXPECT_TRUE(std::regex_match(text, record)) << text;
}

TEST_F(LogTest, level_zero_and_no_application_write_nothing) {
    app->DebugLogLevel = 0;
    LogLine("one\n");
    DebugOut(1, "two");
    EXPECT_EQ(LogFile(), "");
    EXPECT_EQ(debugText, "");
    EXPECT_TRUE(sleeps.empty());
    // Only the global pointer is cleared; the fixture still holds the object in app and deletes it
    // in TearDown.
    CurrentApp = nullptr;
    LogLine("three\n");
    DebugOut(1, "four");
    CurrentApp = app;
    EXPECT_EQ(LogFile(), "");
    EXPECT_EQ(debugText, "");
}

TEST_F(LogTest, a_missing_log_folder_loses_the_record_silently) {
    app->DebugLogLevel = 1;
    std::filesystem::remove_all(root / "log");
    EXPECT_EQ(LogLine("lost\n"), 0);
    // The folder must still be absent, so a logger that recreated it would fail here.
    EXPECT_FALSE(std::filesystem::exists(root / "log"));
}

TEST_F(LogTest, long_texts_are_cut_to_fit_the_record) {
    app->DebugLogLevel = 1;
    std::string longText(5000, 'x');
    // The text has no line end, so the last byte kept is an 'x'. The bracketed time and its space
    // take 20 of the 1023 bytes, leaving 1003 of the 5000.
    LogLine("%s", longText.c_str());
    std::string text = LogFile();
    EXPECT_EQ(text.size(), 1023u);  // the record's 1024-byte line without its terminator
    EXPECT_EQ(text.back(), 'x');
}

TEST_F(LogTest, debug_out_breaks_the_line_after_80_characters_and_pauses_100ms) {
    app->DebugLogLevel = 1;
    std::string fifty(50, 'a');
    DebugOut(1, "%s", fifty.c_str());
    EXPECT_EQ(debugText, fifty);
    // The count goes from 50 to 100 here. The break comes after the whole text, not at character
    // 80 inside it.
    DebugOut(1, "%s", fifty.c_str());
    EXPECT_EQ(debugText, fifty + fifty + "\n");
    DebugOut(1, "%s", "b");  // the count started again at 0
    EXPECT_EQ(debugText, fifty + fifty + "\nb");
    EXPECT_EQ(sleeps, (std::vector<DWORD>{100, 100, 100}));
    // Level 2 needs DebugLogLevel 2 and does not pause.
    DebugOut(2, "c");
    EXPECT_EQ(debugText.back(), 'b');
    app->DebugLogLevel = 2;
    DebugOut(2, "c");
    EXPECT_EQ(debugText.back(), 'c');
    EXPECT_EQ(sleeps.size(), 3u);
}

TEST_F(LogTest, check_matrix_nan_logs_once_without_a_line_end) {
    app->DebugLogLevel = 1;
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    CheckMatrixNaN("clean", &m);
    // Two elements are NaN, yet one record is expected. The text after the first bracket must be
    // the "world" message alone, which also proves the clean matrix logged nothing.
    m._12 = m._33 = std::numeric_limits<float>::quiet_NaN();
    CheckMatrixNaN("world", &m);
    std::string text = LogFile();
    EXPECT_EQ(text.substr(text.find(']') + 2), "-NANM- world");
}

TEST(FatalCheck, code_zero_returns_zero) { EXPECT_EQ(FatalCheck("a.cpp", 1, "10:00:00", 0), 0); }

TEST(FatalCheckDeathTest, a_failure_shows_the_box_and_exits_with_one) {
    setenv("BRINETIDE_HEADLESS", "1", 1);
    setenv("BRINETIDE_DEBUG_OUTPUT", "1", 1);  // the fatal text's debugger copy, on stderr
    // The call runs in a child process, which inherits the variables set above and whose stderr is
    // matched against the pattern. The middle group accepts any lines between the debugger copy
    // and the message box text.
    EXPECT_EXIT(FatalCheck("C8Sky.cpp", 120, "12:34:56", static_cast<HRESULT>(0x8876086C)),
                ::testing::ExitedWithCode(1),
                "Fatal Error:C8Sky\\.cpp:120 - 12:34:56:8876086C\n(.|\n)*\\[MessageBox\\] Fatal Error: "
                "Fatal Error:C8Sky\\.cpp:120 - 12:34:56:8876086C");
    unsetenv("BRINETIDE_DEBUG_OUTPUT");
}

}  // namespace
