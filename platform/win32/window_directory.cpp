// The per-user directory of top-level windows that lets FindWindowA see other processes' windows:
// one file per window holding its class and title, locked by its owner while the window lives.
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "win32_state.h"

namespace btplat {
namespace {

// Below the user's runtime folder; without one, below the user's state folder, never in a
// folder every user may write to, where anyone could plant entries.
std::string DirectoryPath() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/brinetide-windows-" + std::to_string(getuid());
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::string(state) + "/brinetide/windows";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.local/state/brinetide/windows";
}

void CreateDirectory(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
}

// Open, locked descriptors of this process's published windows; closing one releases its lock.
std::map<HWND, std::pair<int, std::string>>& Published() {
    static std::map<HWND, std::pair<int, std::string>> p;
    return p;
}

// The directory's lock, held from a search that found nothing until this process has published
// its window or waits for messages, so two programs started together never both miss each other.
struct SearchLock {
    int fd = -1;
    std::string dir;
    pid_t owner = 0;  // a child made by fork shares the parent's lock, which is not its own
};
SearchLock& HeldSearchLock() {
    static SearchLock lock;
    return lock;
}

// Waits for the directory's lock; a holder that neither publishes nor waits for messages within
// the limit is passed over rather than waited for without end.
void TakeSearchLock(const std::string& dir) {
    SearchLock& held = HeldSearchLock();
    if (held.fd >= 0 && held.dir == dir && held.owner == getpid()) return;
    ReleaseWindowSearchLock();
    CreateDirectory(dir);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    held = {fd, dir, getpid()};
}

std::string EntryName(HWND h) {
    return std::to_string(getpid()) + "-" + std::to_string(reinterpret_cast<uintptr_t>(h));
}

}  // namespace

void PublishTopLevelWindow(const Window& w) {
    const std::string dir = DirectoryPath();
    CreateDirectory(dir);
    const std::string final = dir + "/" + EntryName(w.handle);
    const std::string temp = final + ".tmp";
    // Written and locked before it gets its name, so a reader never sees a half-written entry.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = w.className + "\n" + w.title + "\n";
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        flock(fd, LOCK_EX) != 0 || std::rename(temp.c_str(), final.c_str()) != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        return;
    }
    Published()[w.handle] = {fd, final};
    ReleaseWindowSearchLock();
}

void ReleaseWindowSearchLock() {
    SearchLock& held = HeldSearchLock();
    // An inherited descriptor is closed without unlocking: the lock is the parent's to release.
    if (held.fd >= 0 && held.owner == getpid()) flock(held.fd, LOCK_UN);
    if (held.fd >= 0) ::close(held.fd);
    held = {};
}

void UnpublishTopLevelWindow(const Window& w) {
    auto it = Published().find(w.handle);
    if (it == Published().end()) return;
    ::unlink(it->second.second.c_str());
    ::close(it->second.first);
    Published().erase(it);
}

bool FindPublishedWindow(const char* className, const char* title, uintptr_t* ownerPid) {
    TakeSearchLock(DirectoryPath());
    std::error_code ec;
    const std::string ownPrefix = std::to_string(getpid()) + "-";
    for (const auto& entry : std::filesystem::directory_iterator(DirectoryPath(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.ends_with(".tmp") || name.starts_with(ownPrefix)) continue;
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        // A lock we can take means its owner is gone: the entry is stale.
        if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
            ::unlink(entry.path().c_str());
            ::close(fd);
            continue;
        }
        ::close(fd);
        std::ifstream in(entry.path());
        std::string cls, ttl;
        std::getline(in, cls);
        std::getline(in, ttl);
        if (className && strcasecmp(cls.c_str(), className) != 0) continue;
        if (title && strcasecmp(ttl.c_str(), title) != 0) continue;
        *ownerPid = std::strtoul(name.c_str(), nullptr, 10);
        ReleaseWindowSearchLock();
        return true;
    }
    return false;
}

}  // namespace btplat
