// The entry's command line: tokens split on blanks and colons, the first lower-cased, the run
// mode table, the preview window number, and a line longer than the copy buffer.
#include <gtest/gtest.h>

#include <string>

#include "CommandLine.h"
#include "saver_fixture.h"

namespace {

// Adds nothing to SaverTest; the tests below use its ClearLog and Log.
class CommandLineTest : public SaverTest {};

TEST_F(CommandLineTest, first_token_picks_the_run_mode) {
    struct Case {
        const char* line;
        SaverRun mode;
        uintptr_t window;
        const char* log;
    };
    // The whole first token must match: /sx falls back to Configure though it begins with /s, and
    // in "/debug /s" the second token changes nothing. Window digits are read up to the first
    // other character, so 12ab gives 12 and a word gives 0. A null line behaves like an empty one.
    const Case cases[] = {
        {"/s", SaverRun::ScreenSaver, 0, "full screen mode"},
        {"/S", SaverRun::ScreenSaver, 0, "full screen mode"},
        {"/s:123", SaverRun::ScreenSaver, 0, "full screen mode"},
        {"  /s 123", SaverRun::ScreenSaver, 0, "full screen mode"},
        {"/p 4711", SaverRun::Preview, 4711, "preview mode 4711"},
        {"/P:4711", SaverRun::Preview, 4711, "preview mode 4711"},
        {"/p", SaverRun::Preview, 0, "preview mode 0"},
        {"/p window", SaverRun::Preview, 0, "preview mode 0"},
        {"/p 12ab", SaverRun::Preview, 12, "preview mode 12"},
        {"/c:1234", SaverRun::Configure, 0, "configure mode"},
        {"/c", SaverRun::Configure, 0, "configure mode"},
        {"", SaverRun::Configure, 0, ""},
        {" : ", SaverRun::Configure, 0, ""},
        {nullptr, SaverRun::Configure, 0, ""},
        {"/x", SaverRun::Configure, 0, ""},
        {"/sx", SaverRun::Configure, 0, ""},
        {"/a", SaverRun::Password, 0, "change password mode"},
        {"/DEBUG", SaverRun::Debug, 0, ""},
        {"/debug /s", SaverRun::Debug, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "(null)");
        // Log() is compared as a whole, so text left by the previous case would fail this one.
        ClearLog();
        const RunChoice choice = ParseCommandLine(c.line);
        EXPECT_EQ(choice.mode, c.mode);
        EXPECT_EQ(choice.previewWindow, c.window);
        EXPECT_EQ(Log(), c.log);
    }
}

TEST_F(CommandLineTest, a_line_longer_than_the_buffer_is_cut) {
    // The window number's digits run past the buffer: only those inside it count.
    std::string line = "/p " + std::string(kCommandLineBuffer - 5, ' ') + "9";
    // The line has 3 + (kCommandLineBuffer - 5) + 1 characters, one less than the buffer, so the 9
    // is the last character that fits before the terminator.
    EXPECT_EQ(ParseCommandLine(line.c_str()).previewWindow, 9u);
    line += "87654321";
    EXPECT_EQ(ParseCommandLine(line.c_str()).previewWindow, 9u);
    const std::string huge(100000, 'x');
    // Cutting leaves /s followed by many x, still one unknown token. With a blank after /s, the
    // token is complete long before the cut.
    EXPECT_EQ(ParseCommandLine(("/s" + huge).c_str()).mode, SaverRun::Configure);
    EXPECT_EQ(ParseCommandLine(("/s " + huge).c_str()).mode, SaverRun::ScreenSaver);
}

TEST_F(CommandLineTest, linux_arguments_join_into_one_line) {
    const char* none[] = {"brinetide"};
    EXPECT_EQ(JoinArguments(1, none), "");
    const char* preview[] = {"brinetide", "/p", "4711"};
    EXPECT_EQ(JoinArguments(3, preview), "/p 4711");
    EXPECT_EQ(ParseCommandLine(JoinArguments(3, preview).c_str()).previewWindow, 4711u);
    const char* spaced[] = {"brinetide", "/S", "", "x y"};
    // The program name is dropped and one blank goes between arguments. The empty argument still
    // gets its separator, hence two blanks, and "x y" is joined without quotes.
    EXPECT_EQ(JoinArguments(4, spaced), "/S  x y");
}

}  // namespace
