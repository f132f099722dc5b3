// Settings file text (.reg export): read as far as it is valid; what is written back from it
// reads back to the same document.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "reg_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> problems;
    btplat::RegDocument doc = btplat::ParseRegText(text, &problems);
    const std::string written = btplat::FormatRegText(doc);
    std::vector<std::string> again;
    btplat::RegDocument reread = btplat::ParseRegText(written, &again);
    FuzzCheck(again.empty(), "the written file has problems when read", written + (again.empty() ? "" : again[0]));
    FuzzCheck(btplat::FormatRegText(reread) == written, "the written file reads back to another document",
              written);
    for (const btplat::RegKey& key : doc.keys) FuzzCheck(doc.Exists(key.path), "a read key does not exist", key.path);
    return 0;
}
