// The call trace's file: opened once per device from BRINETIDE_TRACE, appended to, one call a line.
#include "d3d9_trace.h"

#include <cstdlib>

namespace btd3d {

Trace::Trace() {
    if (const char* path = std::getenv("BRINETIDE_TRACE"); path && *path) file_ = std::fopen(path, "a");
}

Trace::~Trace() {
    if (file_) std::fclose(file_);
}

void Trace::Hex(std::string& line, uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    line += buf;
}

void Trace::Write(const std::string& line) {
    std::fputs(line.c_str(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

}  // namespace btd3d
