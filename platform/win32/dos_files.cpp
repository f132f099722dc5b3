// _open/_write/_close with the original runtime's text mode and "c:\" paths mapped below a
// per-user folder.
#include <io.h>
#include <windows.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

#include "win32_hooks.h"

namespace btplat {

// Opens files at mapped paths and writes "\r\n" for "\n" on descriptors opened as text. _open maps
// the path, translates the flags and notes text descriptors in a set; _write looks there to choose
// between raw and expanded output, and _close clears the note. The mapping's root comes from
// BRINETIDE_DRIVE_C, else XDG_STATE_HOME, else HOME.
std::string DriveCRoot() {
    if (const char* dir = std::getenv("BRINETIDE_DRIVE_C"); dir && *dir) return dir;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::string(state) + "/brinetide/drive_c";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/state/brinetide/drive_c";
}

// "C:\logs\a.txt" becomes the root plus "/logs/a.txt", and "c:a.txt" gets the missing slash. Other
// paths come back unchanged, backslashes included.
std::string MapDosPath(const char* path) {
    std::string in = path ? path : "";
    if (in.size() < 2 || (in[0] != 'c' && in[0] != 'C') || in[1] != ':') return in;
    std::string out = DriveCRoot();
    std::string rest = in.substr(2);
    for (char& c : rest)
        if (c == '\\') c = '/';
    if (rest.empty() || rest[0] != '/') out += '/';
    return out + rest;
}

}  // namespace btplat

namespace {
// Descriptors opened in text mode; only the log uses them, one at a time.
std::set<int>& TextModeFds() {
    static std::set<int> fds;
    return fds;
}
}  // namespace

int _open(const char* path, int flags, ...) {
    int mode = 0;
    // The third argument exists only with _O_CREAT; reading it otherwise is undefined.
    if (flags & _O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, int);
        va_end(args);
    }
    int osFlags = O_CLOEXEC;
    switch (flags & (_O_WRONLY | _O_RDWR)) {
        case _O_WRONLY: osFlags |= O_WRONLY; break;
        case _O_RDWR: osFlags |= O_RDWR; break;
        default: osFlags |= O_RDONLY; break;
    }
    if (flags & _O_APPEND) osFlags |= O_APPEND;
    if (flags & _O_CREAT) osFlags |= O_CREAT;
    if (flags & _O_TRUNC) osFlags |= O_TRUNC;
    if (flags & _O_EXCL) osFlags |= O_EXCL;
    mode_t osMode = 0;
    if (mode & _S_IREAD) osMode |= S_IRUSR;
    if (mode & _S_IWRITE) osMode |= S_IWUSR;
    int fd = ::open(btplat::MapDosPath(path).c_str(), osFlags, osMode);
    // Translation needs an explicit _O_TEXT; with neither flag the bytes go out unchanged.
    if (fd >= 0 && !(flags & _O_BINARY) && (flags & _O_TEXT)) TextModeFds().insert(fd);
    return fd;
}

int _write(int fd, const void* data, unsigned int count) {
    const char* bytes = static_cast<const char*>(data);
    if (!TextModeFds().count(fd)) return static_cast<int>(::write(fd, bytes, count));
    std::string expanded;
    expanded.reserve(count + count / 8);
    for (unsigned int i = 0; i < count; ++i) {
        if (bytes[i] == '\n') expanded += '\r';
        expanded += bytes[i];
    }
    ssize_t written = ::write(fd, expanded.data(), expanded.size());
    // Counted in the caller's bytes: "a\n" goes out as 3 bytes and returns 2.
    return written < 0 ? -1 : static_cast<int>(count);
}

int _close(int fd) {
    // Forgotten before the close, because the system reuses numbers and a later binary file could
    // inherit the expansion.
    TextModeFds().erase(fd);
    return ::close(fd);
}
