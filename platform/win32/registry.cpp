// Registry calls over one .reg-format file. Every read parses the file afresh; every write
// re-reads it under an exclusive lock, applies one change and replaces the file atomically, so
// processes writing at once keep each other's values.
#include <windows.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <strings.h>

#include "reg_file.h"
#include "win32_hooks.h"

namespace btplat {
namespace {

// Process state: open key handles (never reused) and the test hook of the writer.
struct RegistryState {
    std::map<uintptr_t, std::string> open;
    uintptr_t next = 0x8E600001;
    std::function<void()> midWriteHook;
    std::string lastReported;  // signature of the last damaged file reported, to log it once
};
RegistryState& State() {
    static RegistryState s;
    return s;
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

std::string ReadWhole(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buf[8192];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

RegDocument Load() {
    const std::string path = RegistryFilePath();
    const std::string text = ReadWhole(path);
    std::vector<std::string> problems;
    RegDocument doc = ParseRegText(text, &problems);
    if (!problems.empty()) {
        const std::string signature = path + ":" + std::to_string(std::hash<std::string>{}(text));
        if (signature != State().lastReported) {
            State().lastReported = signature;
            std::string line = "registry: " + path + " is damaged; kept what could be read (" +
                               std::to_string(problems.size()) + " unreadable, first at " + problems.front() +
                               ")\n";
            OutputDebugStringA(line.c_str());
        }
    }
    return doc;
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

// Re-reads the file under the lock, applies change, and replaces the file by rename.
LSTATUS Update(const std::function<void(RegDocument&)>& change) {
    const std::string path = RegistryFilePath();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    int lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        if (lock >= 0) ::close(lock);
        return ERROR_ACCESS_DENIED;
    }
    RegDocument doc = Load();
    change(doc);
    const std::string text = FormatRegText(doc);
    // Only the lock holder writes it, so one name serves; a dead writer's leftover is overwritten.
    const std::string temp = path + ".tmp";
    LSTATUS result = ERROR_ACCESS_DENIED;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const size_t half = text.size() / 2;
        bool ok = WriteAll(fd, text.data(), half);
        if (ok && State().midWriteHook) State().midWriteHook();
        ok = ok && WriteAll(fd, text.data() + half, text.size() - half) && ::fsync(fd) == 0;
        ::close(fd);
        if (ok && std::rename(temp.c_str(), path.c_str()) == 0)
            result = ERROR_SUCCESS;
        else
            ::unlink(temp.c_str());
    }
    ::close(lock);
    return result;
}

HKEY NewHandle(const std::string& path) {
    const uintptr_t h = State().next++;
    State().open.emplace(h, path);
    return reinterpret_cast<HKEY>(h);
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

const RegValue* FindValue(const RegKey& key, const char* name) {
    const char* wanted = name ? name : "";
    for (const RegValue& v : key.values)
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

}  // namespace btplat

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
    std::string base;
    if (!result) return ERROR_INVALID_PARAMETER;
    if (!btplat::PathOf(key, &base)) return ERROR_INVALID_HANDLE;
    const std::string path = btplat::Join(base, subKey);
    if (path.find('\\') == std::string::npos && path == base) return *result = key, ERROR_SUCCESS;
    if (!btplat::Load().Exists(path)) return ERROR_FILE_NOT_FOUND;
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
    bool created = false;
    if (!btplat::Load().Exists(path)) {
        const LSTATUS status = btplat::Update([&](btplat::RegDocument& doc) {
            created = !doc.Exists(path);
            if (created) doc.Create(path);
        });
        if (status != ERROR_SUCCESS) return status;
    }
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
    btplat::RegDocument doc = btplat::Load();
    const btplat::RegKey* k = doc.Find(path);
    const btplat::RegValue* v = k ? btplat::FindValue(*k, name) : nullptr;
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
    return btplat::Update([&](btplat::RegDocument& doc) {
        btplat::RegKey& k = doc.Create(path);
        for (btplat::RegValue& old : k.values)
            if (strcasecmp(old.name.c_str(), value.name.c_str()) == 0) return void(old = value);
        k.values.push_back(value);
    });
}

LSTATUS RegCloseKey(HKEY key) {
    for (const auto& r : btplat::kRoots)
        if (r.key == key) return ERROR_SUCCESS;
    return btplat::State().open.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS
                                                                        : ERROR_INVALID_HANDLE;
}
