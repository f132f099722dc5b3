// Registry calls over one .reg-format file. Reads see the file (parsed again only when it
// changed) with this process's unsaved changes on top; closing a key writes the changes in one
// go: under a lock on the file's folder, the file is re-read, the changes applied and the result
// renamed over it, so processes writing at once keep each other's values.
#include <windows.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <strings.h>

#include "reg_file.h"
#include "win32_hooks.h"
#include "win32_state.h"

namespace btplat {
namespace {

// One change not yet in the file: a key to create, or a value to set in it.
struct Change {
    std::string path;
    std::optional<RegValue> value;
};

// What the file held when last read. A file known by its identity is not read again once its
// change time lies seconds in the past when seen, or when this process wrote it (time stamps are
// coarse, so a rewrite within the same tick can keep them); otherwise it is read and compared,
// and parsed only when it changed.
struct ParsedFile {
    bool valid = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    bool settled = false;
    std::string text;
    RegDocument doc;
    bool damaged = false;
};

// Process state: open key handles (never reused), unsaved changes, the parsed file and the test
// hook of the writer.
struct RegistryState {
    std::map<uintptr_t, std::string> open;
    uintptr_t next = 0x8E600001;
    std::vector<Change> pending;
    ParsedFile parsed;
    std::function<void()> midWriteHook;
    std::string lastReported;  // signature of the last damaged file reported, to log it once
    bool unsavableReported = false;
};
// Never destroyed: the flush at exit may run after static destructors.
RegistryState& State() {
    static RegistryState* s = new RegistryState;
    return *s;
}

struct Root {
    HKEY key;
    const char* name;
};
const Root kRoots[] = {{HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
                       {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
                       {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
                       {HKEY_USERS, "HKEY_USERS"}};

bool PathOf(HKEY key, std::string* path) {
    for (const Root& r : kRoots)
        if (r.key == key) return *path = r.name, true;
    auto it = State().open.find(reinterpret_cast<uintptr_t>(key));
    if (it == State().open.end()) return false;
    *path = it->second;
    return true;
}

std::string Join(const std::string& base, const char* sub) {
    std::string s = sub ? sub : "";
    while (!s.empty() && s.front() == '\\') s.erase(0, 1);
    while (!s.empty() && s.back() == '\\') s.pop_back();
    return s.empty() ? base : base + "\\" + s;
}

std::string Describe(int error) { return std::strerror(error); }

// The file a symbolic link leads to (the path itself when it is none), so a write replaces the
// target and the link stays.
std::string ResolveLinks(const std::string& path) {
    std::filesystem::path current = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(current, ec)) break;
        const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
        if (ec) break;
        current = target.is_absolute() ? target : current.parent_path() / target;
    }
    return current.string();
}

// The file's text; false with errno when it exists and cannot be read.
bool ReadWhole(const std::string& path, std::string* text, struct stat* info) {
    text->clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) return false;
        *info = {};
        return true;
    }
    if (fstat(fd, info) != 0 || S_ISDIR(info->st_mode)) {
        const int error = S_ISDIR(info->st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = error;
        return false;
    }
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text->append(buf, static_cast<size_t>(n));
    const int error = errno;
    ::close(fd);
    errno = error;
    return n == 0;
}

bool SameFile(const ParsedFile& p, const struct stat& info) {
    return p.valid && p.device == info.st_dev && p.inode == info.st_ino && p.size == info.st_size &&
           p.modified.tv_sec == info.st_mtim.tv_sec && p.modified.tv_nsec == info.st_mtim.tv_nsec &&
           p.changed.tv_sec == info.st_ctim.tv_sec && p.changed.tv_nsec == info.st_ctim.tv_nsec;
}

void Remember(ParsedFile& parsed, const struct stat& info) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    parsed.valid = info.st_ino != 0;
    parsed.device = info.st_dev;
    parsed.inode = info.st_ino;
    parsed.size = info.st_size;
    parsed.modified = info.st_mtim;
    parsed.changed = info.st_ctim;
    parsed.settled = now.tv_sec - info.st_ctim.tv_sec >= 2;
}

// The file as it is now. False with errno when it cannot be read.
bool LoadFile(const std::string& path, const ParsedFile** out) {
    ParsedFile& parsed = State().parsed;
    *out = &parsed;
    struct stat info{};
    if (::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && parsed.settled && SameFile(parsed, info))
        return true;
    std::string text;
    if (!ReadWhole(path, &text, &info)) {
        parsed.valid = false;
        parsed.settled = false;
        return false;
    }
    const bool same = parsed.valid && text == parsed.text;
    Remember(parsed, info);
    if (same) return true;
    std::vector<std::string> problems;
    parsed.doc = ParseRegText(text, &problems);
    parsed.damaged = !problems.empty();
    parsed.text = std::move(text);
    if (parsed.damaged) {
        const std::string signature = path + ":" + std::to_string(std::hash<std::string>{}(parsed.text));
        if (signature != State().lastReported) {
            State().lastReported = signature;
            std::string line = "registry: " + path + " is damaged; kept what could be read (" +
                               std::to_string(problems.size()) + " unreadable, first at " + problems.front() +
                               ")\n";
            OutputDebugStringA(line.c_str());
        }
    }
    return true;
}

// Applies one change; false when the document already held it.
bool Apply(RegDocument& doc, const Change& change) {
    const bool existed = doc.Find(change.path) != nullptr;
    RegKey& key = doc.Create(change.path);
    if (!change.value) return !existed;
    const RegValue& value = *change.value;
    for (RegValue& old : key.values)
        if (strcasecmp(old.name.c_str(), value.name.c_str()) == 0) {
            if (old.type == value.type && old.data == value.data) return !existed;
            old = value;
            return true;
        }
    key.values.push_back(value);
    return true;
}

const RegDocument* FileDocument() {
    const ParsedFile* file = nullptr;
    return LoadFile(ResolveLinks(RegistryFilePath()), &file) ? &file->doc : nullptr;
}

bool SamePath(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Whether the key or a key below it exists for this process: in its unsaved changes or the file.
bool KeyExists(const std::string& path) {
    for (const Change& c : State().pending) {
        if (SamePath(c.path, path)) return true;
        if (c.path.size() > path.size() && c.path[path.size()] == '\\' &&
            strncasecmp(c.path.c_str(), path.c_str(), path.size()) == 0)
            return true;
    }
    const RegDocument* doc = FileDocument();
    return doc && doc->Exists(path);
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Says once per process, on stderr and in the debugger's log, that the settings are not saved.
void ReportUnsavable(const std::string& path, const std::string& why) {
    if (State().unsavableReported) return;
    State().unsavableReported = true;
    ReportProblem(("registry: the settings cannot be saved to " + path + ": " + why + "\n").c_str());
}

// Writes text to path (replacing it) through a file beside it; mode is the new file's.
bool ReplaceFile(const std::string& path, const std::string& text, mode_t mode, bool withHook, std::string* why) {
    // Only the lock holder writes it, so one name serves; a dead writer's leftover is overwritten.
    const std::string temp = path + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return *why = "cannot write " + temp + " (" + Describe(errno) + ")", false;
    const size_t half = text.size() / 2;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, text.data(), half);
    if (ok && withHook && State().midWriteHook) State().midWriteHook();
    ok = ok && WriteAll(fd, text.data() + half, text.size() - half) && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
    *why = "cannot write " + path + " (" + Describe(ok ? errno : error) + ")";
    ::unlink(temp.c_str());
    return false;
}

// Writes the unsaved changes: under the folder's lock, the file is read afresh, the changes
// applied, and the result replaces it. A file that would lose something stays as it is.
LSTATUS Flush() {
    RegistryState& st = State();
    if (st.pending.empty()) return ERROR_SUCCESS;
    const std::string named = RegistryFilePath();
    const std::string path = ResolveLinks(named);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder.empty() ? "." : folder, ec);
    if (ec) return ReportUnsavable(named, "cannot create its folder (" + ec.message() + ")"), ERROR_ACCESS_DENIED;
    // The folder itself is the lock, so no lock file is left anywhere.
    int lock = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        ReportUnsavable(named, "cannot lock its folder (" + Describe(errno) + ")");
        if (lock >= 0) ::close(lock);
        return ERROR_ACCESS_DENIED;
    }
    LSTATUS result = ERROR_ACCESS_DENIED;
    std::string why;
    const ParsedFile* file = nullptr;
    struct stat info{};
    const bool exists = ::stat(path.c_str(), &info) == 0;
    if (!LoadFile(path, &file)) {
        why = errno == EISDIR ? "a folder is in its place" : "cannot read it (" + Describe(errno) + ")";
    } else {
        RegDocument doc = file->doc;
        const bool damaged = file->damaged;
        bool changed = false;
        for (const Change& c : st.pending) changed = Apply(doc, c) || changed;
        const bool readOnly =
            exists && (info.st_uid == geteuid() ? !(info.st_mode & S_IWUSR) : ::access(path.c_str(), W_OK) != 0);
        if (!changed) {
            result = ERROR_SUCCESS;
        } else if (readOnly) {
            why = "the file is read-only";
        } else {
            const mode_t mode = exists ? (info.st_mode & 07777) : 0600;
            // The unreadable lines of a damaged file would be lost: its original is kept beside it.
            if (damaged && !ReplaceFile(path + ".damaged", file->text, mode, false, &why)) {
                why = "cannot keep a copy of the damaged file (" + why + ")";
            } else if (std::string text = FormatRegText(doc); ReplaceFile(path, text, mode, true, &why)) {
                result = ERROR_SUCCESS;
                // What was just written needs no reading back; under the lock nobody else wrote since.
                ParsedFile& parsed = st.parsed;
                struct stat written{};
                if (::stat(path.c_str(), &written) == 0) {
                    Remember(parsed, written);
                    parsed.settled = true;
                    parsed.text = std::move(text);
                    parsed.doc = std::move(doc);
                    parsed.damaged = false;
                } else {
                    parsed.valid = parsed.settled = false;
                }
                if (damaged)
                    ReportProblem(("registry: " + named + " was damaged; its original is kept as " + path +
                                   ".damaged\n").c_str());
            }
        }
    }
    if (result == ERROR_SUCCESS)
        st.pending.clear();
    else
        ReportUnsavable(named, why);
    ::close(lock);
    return result;
}

// Changes still unsaved at exit (a key never closed) are written then.
void FlushAtExit() { Flush(); }

void AddChange(Change change) {
    static const bool registered = std::atexit(FlushAtExit) == 0;
    (void)registered;
    State().pending.push_back(std::move(change));
}

HKEY NewHandle(const std::string& path) {
    const uintptr_t h = State().next++;
    State().open.emplace(h, path);
    return reinterpret_cast<HKEY>(h);
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The value as this process sees it: its latest unsaved setting, else the file's.
const RegValue* LookupValue(const std::string& path, const char* name) {
    const char* wanted = name ? name : "";
    const auto& pending = State().pending;
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        if (it->value && SamePath(it->path, path) && strcasecmp(it->value->name.c_str(), wanted) == 0)
            return &*it->value;
    const RegDocument* doc = FileDocument();
    const RegKey* key = doc ? const_cast<RegDocument*>(doc)->Find(path) : nullptr;
    if (!key) return nullptr;
    for (const RegValue& v : key->values)
        if (strcasecmp(v.name.c_str(), wanted) == 0) return &v;
    return nullptr;
}

}  // namespace

std::string RegistryFilePath() {
    if (const char* file = std::getenv("BRINETIDE_REGISTRY"); file && *file) return file;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/brinetide/registry.reg";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : ".") + "/.config/brinetide/registry.reg";
}

void SetRegistryMidWriteHook(std::function<void()> hook) { State().midWriteHook = std::move(hook); }

void ResetRegistryState() { State() = RegistryState{}; }

}  // namespace btplat

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
    std::string base;
    if (!result) return ERROR_INVALID_PARAMETER;
    if (!btplat::PathOf(key, &base)) return ERROR_INVALID_HANDLE;
    const std::string path = btplat::Join(base, subKey);
    if (path.find('\\') == std::string::npos && path == base) return *result = key, ERROR_SUCCESS;
    if (!btplat::KeyExists(path)) return ERROR_FILE_NOT_FOUND;
    *result = btplat::NewHandle(path);
    return ERROR_SUCCESS;
}

LSTATUS RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return RegOpenKeyExA(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES,
                        PHKEY result, LPDWORD disposition) {
    std::string base;
    if (!result) return ERROR_INVALID_PARAMETER;
    if (!btplat::PathOf(key, &base)) return ERROR_INVALID_HANDLE;
    const std::string path = btplat::Join(base, subKey);
    // A new key is written when a handle is closed, with the values set in it.
    const bool created = !btplat::KeyExists(path);
    if (created) btplat::AddChange({path, std::nullopt});
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = btplat::NewHandle(path);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
    return RegCreateKeyExA(key, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
    std::string path;
    if (!btplat::PathOf(key, &path)) return ERROR_INVALID_HANDLE;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    const btplat::RegValue* v = btplat::LookupValue(path, name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->type;
    const DWORD length = static_cast<DWORD>(v->data.size());
    if (!data) {
        if (size) *size = length;
        return ERROR_SUCCESS;
    }
    if (*size < length) {
        // What fits of a word or binary value is still delivered; a text is never left unterminated.
        if (!btplat::IsText(v->type)) std::memcpy(data, v->data.data(), *size);
        *size = length;
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, v->data.data(), length);
    *size = length;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
    std::string path;
    if (!btplat::PathOf(key, &path)) return ERROR_INVALID_HANDLE;
    if (!data && size) return ERROR_INVALID_PARAMETER;
    btplat::RegValue value{name ? name : "", type, {}};
    if (data) value.data.assign(data, data + size);
    if (btplat::IsText(type) && (value.data.empty() || value.data.back() != 0)) value.data.push_back(0);
    btplat::AddChange({path, std::move(value)});
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    for (const auto& r : btplat::kRoots)
        if (r.key == key) return ERROR_SUCCESS;
    if (!btplat::State().open.erase(reinterpret_cast<uintptr_t>(key))) return ERROR_INVALID_HANDLE;
    // Closing the last open handle is when this process's changes reach the file, all of them in
    // one write (so a caller holding a key open over many closes of others pays one write). A
    // failed save is reported and returned; the changes stay seen by this process.
    if (!btplat::State().open.empty()) return ERROR_SUCCESS;
    return btplat::Flush();
}
