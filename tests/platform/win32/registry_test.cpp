// The registry over its .reg file: round trips, missing keys and values, sizes, atomic and
// concurrent writes, damaged and foreign files.
#include <windows.h>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>

#include "win32/win32_hooks.h"

namespace {

// Exercises the registry calls against a .reg file that the BRINETIDE_REGISTRY variable points to,
// one temporary folder per test. Values set through a handle are visible at once inside the
// process and reach the file when the last open handle closes, which is why the tests watch
// closes, count writes and fork children to see what is really on disk. Hooks from btplat supply
// the means: a reset of the in-memory state, a callback in the middle of a write and a sink for
// log lines.
constexpr const char* kKey = "Software\\Quelto Soft\\BrineTide 1V11";

// Gives a test its own empty folder and file path, with helpers for single values and for raw file
// bytes. The file itself does not exist until a test writes it or a close saves it.
class Registry : public ::testing::Test {
   protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name together keep test processes running side by side out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("bt-registry-" + std::to_string(getpid()) + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        file = (dir / "registry.reg").string();
        setenv("BRINETIDE_REGISTRY", file.c_str(), 1);
        btplat::ResetRegistryState();
    }
    void TearDown() override {
        // Sinks and hooks set by the tests capture their local variables by reference, so they are
        // taken out before anything else can call them.
        btplat::SetDebugOutputSink(nullptr);
        btplat::SetRegistryMidWriteHook(nullptr);
        btplat::ResetRegistryState();
        std::error_code ec;
        // Some tests remove permissions from files and folders. The owner's rights are given back
        // first, since remove_all cannot empty a folder it may not write to.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir);
        unsetenv("BRINETIDE_REGISTRY");
    }

    // Opens and closes its own handle, so with no other handle open a changed value is saved by
    // the time this returns. The key is created on first use. A failed ASSERT leaves this helper
    // and not the calling test.
    void SetDword(const char* name, DWORD value) {
        HKEY key;
        if (RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key) != ERROR_SUCCESS) {
            ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
        }
        EXPECT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The value as the settings store reads it: into a word, 4 bytes, type not examined.
    LSTATUS GetDword(const char* name, DWORD* value) {
        HKEY key;
        LSTATUS s = RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key);
        if (s != ERROR_SUCCESS) return s;
        // On entry size is the room in the buffer; the four bytes make longer data answer
        // ERROR_MORE_DATA.
        DWORD type = 0, size = 4;
        s = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(key);
        return s;
    }
    // Binary mode keeps \r\n and zero bytes as given, which the UTF-16 and damaged-file tests
    // need. The stream is flushed and closed on return.
    void WriteFile(const std::string& bytes) {
        std::ofstream out(file, std::ios::binary);
        out << bytes;
    }
    // A file that is missing or cannot be opened gives an empty string.
    std::string ReadFile() {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path dir;
    std::string file;
};

TEST_F(Registry, missing_key_fails_open_until_it_is_created) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(file)) << "a failed open writes nothing";
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, &disposition),
              ERROR_SUCCESS);
    // The disposition tells a created key from an opened one, which the status alone does not.
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "software\\quelto soft\\brinetide 1v11", &key), ERROR_SUCCESS)
        << "key names ignore case";
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS) << "create opens an existing key";
    RegCloseKey(key);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE) << "a closed handle is gone";
}

TEST_F(Registry, dword_and_text_values_round_trip_through_the_file) {
    SetDword("Adapter", 0);
    SetDword("SunHeight", 0xFFFFFFFFu);
    SetDword("Adapter", 2);  // replaces, never duplicates
    HKEY key;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    // The third text holds quotes and a backslash, characters with a meaning of their own in a
    // .reg line, so it must be escaped on writing and restored on reading.
    const char* texts[][2] = {
        {"QuakeCamX", "1.500000"}, {"QuakeCamZ", "-3.250000"}, {"Odd", "a \"quoted\" \\ path"}};
    for (auto& t : texts)
        EXPECT_EQ(RegSetValueExA(key, t[0], 0, REG_SZ, reinterpret_cast<const BYTE*>(t[1]),
                                 static_cast<DWORD>(std::strlen(t[1]) + 1)),
                  ERROR_SUCCESS);
    RegCloseKey(key);

    DWORD v = 0;
    ASSERT_EQ(GetDword("Adapter", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, 2u);
    ASSERT_EQ(GetDword("SunHeight", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_NE(ReadFile().find("\"Adapter\"=dword:00000002"), std::string::npos) << ReadFile();
    // Position 0: the header must be the very first thing in the file.
    EXPECT_EQ(ReadFile().find("Windows Registry Editor Version 5.00"), 0u);

    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    for (auto& t : texts) {
        char buf[256];
        // Filled with a non-zero letter, so a missing terminating zero would make the string
        // comparison fail.
        std::memset(buf, 'z', sizeof buf);
        DWORD type = 0, size = sizeof buf;
        ASSERT_EQ(RegQueryValueExA(key, t[0], nullptr, &type, reinterpret_cast<BYTE*>(buf), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_STREQ(buf, t[1]);
        EXPECT_EQ(size, std::strlen(t[1]) + 1) << "a text's size counts its terminating zero";
    }
    RegCloseKey(key);
}

TEST_F(Registry, missing_and_oversized_values_fail_and_leave_the_buffer_as_the_rules_say) {
    SetDword("Present", 7);
    HKEY key;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    const char text[] = "1.500000";
    // sizeof counts the terminating zero: nine bytes, too many for the four-byte word that
    // GetDword offers.
    RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    const BYTE eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    RegSetValueExA(key, "Eight", 0, REG_BINARY, eight, sizeof eight);
    const BYTE two[2] = {0xAA, 0xBB};
    RegSetValueExA(key, "Two", 0, REG_BINARY, two, sizeof two);
    RegCloseKey(key);

    // A recognisable pattern, so that any byte a failed query writes shows up in the comparison.
    DWORD word = 0x12345678;
    EXPECT_EQ(GetDword("Absent", &word), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(word, 0x12345678u);
    EXPECT_EQ(GetDword("Text", &word), ERROR_MORE_DATA);
    EXPECT_EQ(word, 0x12345678u) << "an oversized text leaves the buffer untouched";
    EXPECT_EQ(GetDword("Eight", &word), ERROR_MORE_DATA);
    // The bytes 01 02 03 04 read as a little-endian word give 0x04030201. Unlike text, binary data
    // that does not fit is copied as far as the buffer goes, though the status is still
    // ERROR_MORE_DATA.
    EXPECT_EQ(word, 0x04030201u) << "a value of another type still gives its first four bytes";
    word = 0x12345678;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    DWORD size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Two", nullptr, nullptr, reinterpret_cast<BYTE*>(&word), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 2u);
    // In memory the pattern is 78 56 34 12. The two stored bytes replace the first two, giving AA
    // BB 34 12, which reads as 0x1234BBAA.
    EXPECT_EQ(word, 0x1234BBAAu) << "shorter data copies only its own bytes";
    size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof text) << "no buffer: the size is reported";
    RegCloseKey(key);
}

TEST_F(Registry, a_writer_killed_mid_write_leaves_the_old_file_whole) {
    SetDword("Adapter", 1);
    SetDword("DeviceInfo", 2);
    const std::string before = ReadFile();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, so it exists in the child alone. SIGKILL cannot be caught, so no
        // cleanup of the child's runs in the middle of its write.
        btplat::SetRegistryMidWriteHook([] { raise(SIGKILL); });
        SetDword("Adapter", 99);
        // Reached if the hook did not fire; the child then ends normally and the WIFSIGNALED check
        // fails the test.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer must die inside the write";
    EXPECT_EQ(ReadFile(), before);
    DWORD v = 0;
    ASSERT_EQ(GetDword("Adapter", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    SetDword("DisplayMode", 3);  // the next writer is not hindered by the dead one
    ASSERT_EQ(GetDword("DeviceInfo", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, 2u);
}

// Four processes save to one file at the same time. A writer that stored just its own view would
// wipe out what the others had saved, so the final values show that changes are merged into the
// current file.
TEST_F(Registry, processes_writing_at_once_keep_every_value_each_wrote_last) {
    constexpr int kWriters = 4, kRounds = 20;
    SetDword("Start", 1);
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int r = 0; r < kRounds; ++r) {
                // The remainder gives five names per writer, each written four times over the
                // twenty rounds.
                const std::string name = "Writer" + std::to_string(w) + "Value" + std::to_string(r % 5);
                SetDword(name.c_str(), static_cast<DWORD>(w * 1000 + r));
            }
            // Leaves without running the rest of the test program a second time in the child; a
            // failed expectation travels to the parent as exit code 1.
            _exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        children.push_back(child);
    }
    for (pid_t c : children) {
        int status = 0;
        ASSERT_EQ(waitpid(c, &status, 0), c);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w)
        for (int slot = 0; slot < 5; ++slot) {
            const std::string name = "Writer" + std::to_string(w) + "Value" + std::to_string(slot);
            DWORD v = 0;
            ASSERT_EQ(GetDword(name.c_str(), &v), ERROR_SUCCESS) << name;
            // Slot s was last written in round 15 + s. For writer 2 and slot 3 that is round 18,
            // so the value is 2018.
            EXPECT_EQ(v, static_cast<DWORD>(w * 1000 + kRounds - 5 + slot)) << name;
        }
    DWORD v = 0;
    EXPECT_EQ(GetDword("Start", &v), ERROR_SUCCESS);
}

TEST_F(Registry, a_damaged_file_yields_its_valid_values_and_one_log_line) {
    std::string damaged =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Quelto Soft\\BrineTide 1V11]\r\n"
        "\"Adapter\"=dword:00000001\r\n"
        "\"Broken\"=dword:xyz\r\n"
        "garbage without any form\r\n"
        "\"NoEnd=\"text\r\n"
        "\"DeviceInfo\"=dword:00000003\r\n";
    // The explicit length of 6 is needed because the bytes include a zero, at which a plain C
    // string would end.
    damaged += std::string("\x01\x02\xff\xfe\x00\x7f", 6) + "\r\n";
    damaged += "[HKEY_CURRENT_USER\\Unterminated\r\n\"Lost\"=dword:00000001\r\n";
    // Opens the same key a second time and ends the file in the middle of a number, without a line
    // end.
    damaged += "[HKEY_CURRENT_USER\\Software\\Quelto Soft\\BrineTide 1V11]\r\n\"DisplayMode\"=dword:0000";
    WriteFile(damaged);
    std::vector<std::string> logged;
    btplat::SetDebugOutputSink([&](const char* text) { logged.push_back(text); });

    DWORD v = 0;
    ASSERT_EQ(GetDword("Adapter", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    ASSERT_EQ(GetDword("DeviceInfo", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, 3u);
    // Preset to something other than 0, so the 0 expected for DisplayMode must have come from the
    // file.
    v = 77;
    EXPECT_EQ(GetDword("Broken", &v), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetDword("DisplayMode", &v), ERROR_SUCCESS) << "a truncated last line still holds 4 hex digits";
    EXPECT_EQ(v, 0u);
    ASSERT_EQ(logged.size(), 1u) << "the damage is reported once, not at every read";
    EXPECT_NE(logged[0].find("damaged"), std::string::npos);

    // The save writes the file anew from the values that could be read, so Adapter survives and
    // the garbage line is gone.
    SetDword("MultiSampleType", 5);  // rewriting keeps what was valid
    ASSERT_EQ(GetDword("Adapter", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    EXPECT_EQ(ReadFile().find("garbage"), std::string::npos);
}

// Numbers too long for their field or not numbers at all make their line unreadable, never stop
// the program; the lines around them are still read.
TEST_F(Registry, out_of_range_numbers_are_damaged_lines_and_the_rest_is_read) {
    // One line to put into the file, whether it should be accepted, and the type expected if so.
    // The type is not looked at for a rejected line.
    struct Case {
        const char* line;
        bool readable;
        DWORD type;
    };
    // The limits are tested from both sides: type ffffffff is the largest that fits in 32 bits,
    // and 100000000 is one more. Signs, blanks and 0x prefixes, which common number parsers let
    // through, must be refused.
    const Case cases[] = {
        {"\"V\"=hex(fffffffffffffffffffff):00", false, 0},
        {"\"V\"=hex(100000000):00", false, 0},
        {"\"V\"=hex(ffffffff):00", true, 0xFFFFFFFFu},
        {"\"V\"=hex(-1):00", false, 0},
        {"\"V\"=hex(+4):00", false, 0},
        {"\"V\"=hex( 4):00", false, 0},
        {"\"V\"=dword:100000000", false, 0},
        {"\"V\"=dword:-0000001", false, 0},
        {"\"V\"=dword:0x000001", false, 0},
        {"\"V\"=hex:0g", false, 0},
        {"\"V\"=hex:-1", false, 0},
        {"\"V\"=hex(4):01,02,03,04", true, REG_DWORD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The state is not reset between the cases, so the next open has to pick up the replaced
        // file by itself. The After line shows that reading goes on past the line under test.
        WriteFile(std::string("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\") + kKey + "]\n" +
                  c.line + "\n\"After\"=dword:00000009\n");
        std::vector<std::string> logged;
        btplat::SetDebugOutputSink([&](const char* text) { logged.push_back(text); });
        DWORD v = 0;
        ASSERT_NO_THROW(ASSERT_EQ(GetDword("After", &v), ERROR_SUCCESS));
        EXPECT_EQ(v, 9u);
        HKEY key;
        ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
        BYTE data[8];
        DWORD type = 0, size = sizeof data;
        const LSTATUS status = RegQueryValueExA(key, "V", nullptr, &type, data, &size);
        RegCloseKey(key);
        // Removed before logged goes out of scope at the end of the round.
        btplat::SetDebugOutputSink(nullptr);
        if (c.readable) {
            EXPECT_EQ(status, ERROR_SUCCESS);
            EXPECT_EQ(type, c.type);
            EXPECT_TRUE(logged.empty());
        } else {
            EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
            ASSERT_FALSE(logged.empty());
            EXPECT_NE(logged[0].find("damaged"), std::string::npos);
        }
    }
}

TEST_F(Registry, a_utf16_export_with_hex_values_and_continued_lines_is_read) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Quelto Soft]\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Quelto Soft\\BrineTide 1V11]\r\n"
        "\"AdvancedMode\"=dword:00000001\r\n"
        "\"Blob\"=hex:01,02,03,\\\r\n  04,05\r\n"
        "\"Path\"=hex(2):41,00,42,00,00,00\r\n"
        "@=\"default\"\r\n";
    // The bytes FF FE are the mark of little-endian UTF-16. The loop then adds a zero after each
    // character, which is enough because the text is plain ASCII: A becomes 41 00.
    std::string wide = "\xff\xfe";
    for (char c : text) wide += c, wide += '\0';
    WriteFile(wide);

    DWORD v = 0;
    ASSERT_EQ(GetDword("AdvancedMode", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    HKEY key;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    BYTE blob[8] = {};
    DWORD type = 0, size = sizeof blob;
    ASSERT_EQ(RegQueryValueExA(key, "Blob", nullptr, &type, blob, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    // Three bytes from the first line and two from the continued one.
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(blob[4], 5);
    char path[16] = {};
    // The previous query left 5 in size, so the room has to be stated again.
    size = sizeof path;
    ASSERT_EQ(RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(path), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    // The six stored bytes are A, B and a terminator in UTF-16; the ANSI query hands them back as
    // the narrow text AB.
    EXPECT_STREQ(path, "AB");
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Quelto Soft", &key), ERROR_SUCCESS)
        << "the parent key exists";
    RegCloseKey(key);
}

// Writes of the file, counted where every write passes halfway.
class CountedWrites {
public:
    // There is one hook at a time, so this replaces any set before, and the destructor leaves
    // none. The hook keeps a pointer to this object, which must therefore stay where it was built.
    CountedWrites() { btplat::SetRegistryMidWriteHook([this] { ++count; }); }
    ~CountedWrites() { btplat::SetRegistryMidWriteHook(nullptr); }
    int count = 0;
};

// The value as another process reads it: a child's exit code is the word, 255 when missing.
int WordSeenByAnotherProcess(const char* name) {
    pid_t child = fork();
    if (child == 0) {
        // The fork copied the parent's memory, including values not yet saved. Dropping them makes
        // the child read the file itself.
        btplat::ResetRegistryState();
        HKEY key;
        DWORD value = 255, type = 0, size = 4;
        if (RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key) != ERROR_SUCCESS ||
            RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
            _exit(255);
        // An exit code carries eight bits, so a test can use values from 0 to 254; 255 would look
        // like a missing value.
        _exit(static_cast<int>(value & 0xFF));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives -1, which no exit code can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Registry, values_set_are_seen_at_once_here_and_by_other_processes_after_the_close) {
    // Saved before the counter exists, so the key is already in the file and this write is not
    // counted.
    SetDword("Adapter", 1);
    CountedWrites writes;
    HKEY key, other;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    const DWORD values[] = {7, 8, 9};
    const char* names[] = {"DeviceInfo", "DisplayMode", "Adapter"};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(RegSetValueExA(key, names[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]), 4),
                  ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKey, &other), ERROR_SUCCESS);
    for (HKEY h : {key, other}) {
        DWORD v = 0, type = 0, size = 4;
        ASSERT_EQ(RegQueryValueExA(h, "DisplayMode", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(v, 8u) << "the same handle and another one of this process see the value";
    }
    EXPECT_EQ(writes.count, 0) << "nothing is written before the close";
    // 255 means missing: the value is known in this process but has not reached the file.
    EXPECT_EQ(WordSeenByAnotherProcess("DeviceInfo"), 255);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(writes.count, 0) << "another handle is still open";
    DWORD v = 0;
    ASSERT_EQ(GetDword("Adapter", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, 9u);
    EXPECT_EQ(writes.count, 0) << "an open and close inside the held handle writes nothing";
    // The count of open handles falls to zero here, and the three values set through the first
    // handle go out together.
    EXPECT_EQ(RegCloseKey(other), ERROR_SUCCESS);
    EXPECT_EQ(writes.count, 1) << "the last close, one write for all the values";
    EXPECT_EQ(WordSeenByAnotherProcess("DeviceInfo"), 7);
    EXPECT_EQ(WordSeenByAnotherProcess("Adapter"), 9);
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(writes.count, 1) << "closes with nothing new write nothing";
}

// The settings store's pattern: one handle held over many opens, sets and closes of others.
TEST_F(Registry, values_saved_under_a_held_handle_cost_one_write) {
    CountedWrites writes;
    HKEY hold;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKey, &hold), ERROR_SUCCESS);
    // Each call opens and closes a handle of its own, but hold keeps the key open, so none of the
    // 46 closes is the last one.
    for (int i = 0; i < 46; ++i) SetDword(("Setting" + std::to_string(i)).c_str(), static_cast<DWORD>(i));
    EXPECT_EQ(writes.count, 0);
    EXPECT_EQ(WordSeenByAnotherProcess("Setting45"), 255) << "not in the file while the handle is held";
    RegCloseKey(hold);
    EXPECT_EQ(writes.count, 1);
    EXPECT_EQ(WordSeenByAnotherProcess("Setting0"), 0);
    EXPECT_EQ(WordSeenByAnotherProcess("Setting45"), 45);
}

TEST_F(Registry, a_new_key_reaches_the_file_at_its_close) {
    HKEY key;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    HKEY again;
    // A second handle finds the new key before anything is saved; closing it leaves the first one
    // open, so the key is written at the close after it.
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKey, &again), ERROR_SUCCESS) << "seen before the close";
    RegCloseKey(again);
    RegCloseKey(key);
    EXPECT_NE(ReadFile().find("[HKEY_CURRENT_USER\\Software\\Quelto Soft\\BrineTide 1V11]"), std::string::npos);
}

// The settings store saves each value with its own open and close: only the values that change
// cost a write.
TEST_F(Registry, saving_unchanged_values_writes_nothing) {
    for (int i = 0; i < 46; ++i) SetDword(("Setting" + std::to_string(i)).c_str(), static_cast<DWORD>(i));
    CountedWrites writes;
    // Of the 46 values just Setting5 differs, 50 instead of 5. The other closes find nothing
    // changed, which leaves one write.
    for (int i = 0; i < 46; ++i) SetDword(("Setting" + std::to_string(i)).c_str(), static_cast<DWORD>(i == 5 ? 50 : i));
    EXPECT_EQ(writes.count, 1);
    DWORD v = 0;
    ASSERT_EQ(GetDword("Setting5", &v), ERROR_SUCCESS);
    EXPECT_EQ(v, 50u);
    EXPECT_EQ(WordSeenByAnotherProcess("Setting5"), 50);
}

// Where the file cannot be saved: the run goes on with its values, and says why once, on stderr
// and in the log; the file or folder in the way is left as it was.
TEST_F(Registry, a_file_that_cannot_be_saved_is_reported_once_and_left_alone) {
    struct Case {
        const char* name;
        // Puts the obstacle in place. It may point file somewhere else, so the environment
        // variable is set after it has run.
        std::function<void()> prepare;
        // A piece of the log line that must name the reason.
        const char* why;
        // Marks the cases that rest on permission bits, which do not hold root back.
        bool needsNonRoot;
    };
    const Case cases[] = {
        {"a file where the folder should be",
         [this] {
             std::ofstream(dir / "plain") << "x";
             file = (dir / "plain" / "registry.reg").string();
         },
         "cannot create its folder", false},
        {"a folder in the file's place",
         [this] { std::filesystem::create_directories(dir / "registry.reg" / "inner"); },
         "a folder is in its place", false},
        {"a read-only file",
         [this] {
             WriteFile("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Quelto Soft\\BrineTide "
                         "1V11]\n\"Adapter\"=dword:00000001\n");
             chmod(file.c_str(), 0444);
         },
         "read-only", false},
        {"an unreadable file",
         [this] {
             WriteFile("Windows Registry Editor Version 5.00\n");
             // Writable but not readable: the old content cannot be learned, so it must not be
             // replaced.
             chmod(file.c_str(), 0200);
         },
         "cannot read it", true},
        {"an unwritable folder",
         [this] {
             std::filesystem::create_directories(dir / "locked");
             // The folder can be entered and listed, but no file can be created in it.
             chmod((dir / "locked").c_str(), 0555);
             file = (dir / "locked" / "registry.reg").string();
         },
         "cannot write", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && geteuid() == 0) continue;  // root may read and write anything
        // Drops the values the previous case could not save, so they do not show up in this one.
        btplat::ResetRegistryState();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        file = (dir / "registry.reg").string();
        c.prepare();
        setenv("BRINETIDE_REGISTRY", file.c_str(), 1);
        std::error_code ec;
        const auto before = std::filesystem::status(file, ec).permissions();
        // Content is compared where the file can be read. In the other cases the string stays
        // empty and the comparison below is skipped.
        const std::string content = std::filesystem::is_regular_file(file, ec) && !c.needsNonRoot ? ReadFile() : "";
        std::vector<std::string> logged;
        btplat::SetDebugOutputSink([&](const char* text) { logged.push_back(text); });
        ::testing::internal::CaptureStderr();
        // Two calls mean two closes that fail to save, yet one line is expected in the log.
        SetDword("DeviceInfo", 4);
        SetDword("DisplayMode", 5);
        const std::string err = ::testing::internal::GetCapturedStderr();
        btplat::SetDebugOutputSink(nullptr);
        HKEY key;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key), ERROR_SUCCESS);
        const DWORD nine = 9;
        // A third new value, so that this close has something to save and its status can report
        // the failure.
        RegSetValueExA(key, "Adapter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&nine), 4);
        EXPECT_NE(RegCloseKey(key), ERROR_SUCCESS) << "the close answers that the save failed";
        ASSERT_EQ(logged.size(), 1u) << "said once, not at every close";
        EXPECT_NE(logged[0].find("cannot be saved"), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find(c.why), std::string::npos) << logged[0];
        // Whole-string equality: stderr must carry the one log line and nothing more.
        EXPECT_EQ(err, logged[0]) << "the user hears it too";
        DWORD v = 0;
        ASSERT_EQ(GetDword("DisplayMode", &v), ERROR_SUCCESS);
        EXPECT_EQ(v, 5u) << "the run keeps what it set";
        EXPECT_EQ(std::filesystem::status(file, ec).permissions(), before);
        if (!content.empty()) {
            EXPECT_EQ(ReadFile(), content);
        }
        btplat::ResetRegistryState();  // what could not be saved is not retried at exit
        // Makes the locked folder writable again so that remove_all can clear it in the next
        // round. In cases without such a folder the call fails and changes nothing.
        chmod((dir / "locked").c_str(), 0755);
    }
}

TEST_F(Registry, a_read_only_file_that_already_holds_the_values_is_not_a_problem) {
    SetDword("Adapter", 1);
    chmod(file.c_str(), 0444);
    std::vector<std::string> logged;
    btplat::SetDebugOutputSink([&](const char* text) { logged.push_back(text); });
    // The same value again leaves nothing to save, so the read-only mode does not come into play
    // and no line may be logged.
    SetDword("Adapter", 1);
    btplat::SetDebugOutputSink(nullptr);
    EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(Registry, a_missing_folder_is_created) {
    // Two levels are missing, new and deeper, so creating just the last folder would not be
    // enough.
    file = (dir / "new" / "deeper" / "registry.reg").string();
    setenv("BRINETIDE_REGISTRY", file.c_str(), 1);
    SetDword("Adapter", 3);
    EXPECT_NE(ReadFile().find("\"Adapter\"=dword:00000003"), std::string::npos);
}

TEST_F(Registry, saving_keeps_the_files_mode) {
    for (mode_t mode : {0600, 0640, 0644, 0664}) {
        SCOPED_TRACE(mode);
        SetDword("Adapter", 1);
        // The mode is changed between two saves, and the second save has to carry it over. With a
        // umask of 022 a newly created file could not get 0664 by itself, since the group write
        // bit is masked out and 0644 remains.
        chmod(file.c_str(), mode);
        SetDword("Adapter", 2);
        struct stat info{};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        // The mask strips the file type bits from st_mode and leaves the permission bits to
        // compare.
        EXPECT_EQ(info.st_mode & 07777, mode);
        std::filesystem::remove(file);
    }
}

TEST_F(Registry, saving_writes_through_a_symbolic_link_to_its_target) {
    std::filesystem::create_directories(dir / "real");
    const auto target = dir / "real" / "settings.reg";
    for (bool relative : {false, true}) {
        SCOPED_TRACE(relative);
        // Removes the link and not its target, so both are deleted and the next link starts out
        // pointing at nothing.
        std::filesystem::remove(file);
        std::filesystem::remove(target);
        // A relative link is resolved from the folder it lies in and not from the working
        // directory, so real/settings.reg names the same target.
        std::filesystem::create_symlink(relative ? std::filesystem::path("real/settings.reg") : target, file);
        SetDword("Adapter", 6);  // the target does not exist yet
        SetDword("DeviceInfo", 7);
        EXPECT_TRUE(std::filesystem::is_symlink(file)) << "the link stays a link";
        std::ifstream in(target);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find("\"Adapter\"=dword:00000006"), std::string::npos);
        EXPECT_NE(text.str().find("\"DeviceInfo\"=dword:00000007"), std::string::npos);
        // No temporary file may be left beside the target once the save is done.
        EXPECT_FALSE(std::filesystem::exists(dir / "real" / "settings.reg.tmp"));
    }
}

TEST_F(Registry, replacing_a_damaged_file_keeps_its_original_beside_it) {
    const std::string damaged =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Quelto Soft\\BrineTide 1V11]\n"
        "\"Adapter\"=dword:00000001\n\"Over\"=hex(fffffffffffffffffffff):00\nhand-written note\n";
    WriteFile(damaged);
    chmod(file.c_str(), 0640);
    std::vector<std::string> logged;
    btplat::SetDebugOutputSink([&](const char* text) { logged.push_back(text); });
    ::testing::internal::CaptureStderr();
    SetDword("Adapter", 1);  // unchanged: the damaged file stays as it is
    EXPECT_EQ(ReadFile(), damaged);
    EXPECT_FALSE(std::filesystem::exists(file + ".damaged"));
    // The first real change forces a rewrite, and before that the damaged content must be set
    // aside under the .damaged name.
    SetDword("DeviceInfo", 2);
    const std::string err = ::testing::internal::GetCapturedStderr();
    btplat::SetDebugOutputSink(nullptr);
    std::ifstream in(file + ".damaged");
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), damaged);
    struct stat info{};
    ASSERT_EQ(stat((file + ".damaged").c_str(), &info), 0);
    // The copy has the mode of the original, so setting it aside does not open the content to more
    // users.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile().find("hand-written"), std::string::npos);
    EXPECT_NE(ReadFile().find("\"DeviceInfo\"=dword:00000002"), std::string::npos);
    EXPECT_NE(err.find("registry.reg.damaged"), std::string::npos) << err;
    ASSERT_FALSE(logged.empty());
    // The last entry is checked, because the report of the damage itself may come before the one
    // that names the kept copy.
    EXPECT_NE(logged.back().find("registry.reg.damaged"), std::string::npos);
}

}  // namespace
