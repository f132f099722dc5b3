// The registry store's file: a .reg export (keys in brackets, "name"=value lines) read as far as
// it is valid, and written back whole. Internal to the Win32 layer.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace btplat {

struct RegValue {
    std::string name;  // empty for the key's default value
    DWORD type = REG_NONE;
    std::vector<uint8_t> data;  // REG_SZ data includes its terminating zero
};

struct RegKey {
    std::string path;  // full path, root name first: "HKEY_CURRENT_USER\Software\..."
    std::vector<RegValue> values;
};

struct RegDocument {
    std::vector<RegKey> keys;  // in file order

    RegKey* Find(const std::string& path);
    // True when the key or any key below it is present.
    bool Exists(const std::string& path) const;
    RegKey& Create(const std::string& path);
};

// Parses text; each line that cannot be read is skipped and described in problems.
RegDocument ParseRegText(const std::string& text, std::vector<std::string>* problems);
std::string FormatRegText(const RegDocument& doc);

}  // namespace btplat
