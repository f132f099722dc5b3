// The call trace: with BRINETIDE_TRACE=file every device call is written with its arguments and result.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

namespace btd3d {

// Each call is built as one whole string, with Append adding the arguments in order, and only then
// handed to Write, which flushes it so that the lines already written outlive a crash. The file is
// opened in the constructor or stays null for good; callers must check On() first, as BT_RETURN
// does, because Write uses file_ unchecked.
class Trace {
public:
    Trace();
    ~Trace();
    // A copy would share file_, and both destructors would close it.
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
    bool On() const { return file_ != nullptr; }

    // One line: "Name(arg, arg, ...) = result".
    template <class... A>
    void Call(const char* name, long long result, const A&... args) {
        std::string line = name;
        line += '(';
        bool first = true;
        ((Append(line, args, first)), ...);
        (void)first;
        line += ") = ";
        // The cast keeps the low 32 bits, so a failed HRESULT of -2005530516 prints as 8876086C.
        Hex(line, uint32_t(result));
        Write(line);
    }
    template <class... A>
    void Void(const char* name, const A&... args) {
        std::string line = name;
        line += '(';
        bool first = true;
        ((Append(line, args, first)), ...);
        (void)first;
        line += ')';
        Write(line);
    }

private:
    template <class T>
    static void Append(std::string& line, const T& v, bool& first) {
        if (!first) line += ", ";
        first = false;
        char buf[64];
        // Floating types come before signed ones because is_signed_v holds for them too: 1.5 would
        // print as 1. A const char* prints its address, not its text.
        if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
            std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(v));
        else if constexpr (std::is_floating_point_v<T>)
            std::snprintf(buf, sizeof buf, "%g", double(v));
        else if constexpr (std::is_signed_v<T> && !std::is_enum_v<T>)
            std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v));
        else
            std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v));
        line += buf;
    }
    static void Hex(std::string& line, uint32_t v);
    void Write(const std::string& line);
    FILE* file_ = nullptr;
};

}  // namespace btd3d

// Traces a device call and returns its result.
#define BT_RETURN(hr, name, ...)                                        \
    do {                                                                \
        HRESULT bt_hr_ = (hr);                                          \
        if (trace_.On()) trace_.Call(name, bt_hr_ __VA_OPT__(, ) __VA_ARGS__); \
        return bt_hr_;                                                  \
    } while (0)
