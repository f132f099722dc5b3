// Reading and writing the .reg export format: UTF-8 or UTF-16 text, dword:, quoted strings and
// hex[(n)]: data with continued lines.
#include "reg_file.h"

#include <cstdio>
#include <strings.h>

namespace btplat {
namespace {

// Converts registry export text to a RegDocument and back. ParseRegText narrows the text, joins
// continued lines, then reads each line as a key heading or as a value for the latest heading; a
// bad line is reported and skipped. FormatRegText writes the document in stored order as 8-bit
// text. Text values are held as single bytes with a final zero but stand as two-byte units in hex
// form, so ParseData and AppendValue must change together.
constexpr const char* kHeader = "Windows Registry Editor Version 5.00";

// regedit writes UTF-16 with a byte-order mark; anything else is taken as 8-bit text.
std::string ToNarrow(const std::string& raw) {
    if (raw.size() < 2 || static_cast<uint8_t>(raw[0]) != 0xFF || static_cast<uint8_t>(raw[1]) != 0xFE)
        return raw;
    std::string out;
    // Starts past the byte-order mark; an odd last byte is dropped.
    for (size_t i = 2; i + 1 < raw.size(); i += 2) {
        const unsigned unit = static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8);
        // Bytes 41 00 make 0x0041, 'A'; AC 20 make 0x20AC, which does not fit in a byte and
        // becomes '?'.
        out += unit < 0x100 ? static_cast<char>(unit) : '?';
    }
    return out;
}

// Joins lines continued with a trailing backslash (long hex data).
std::vector<std::string> LogicalLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    size_t start = 0;
    // The <= lets text that ends in a line feed yield a last empty line; the search then finds
    // nothing and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only continuation lines lose their indentation, so "=hex:01,\" followed by "  02" joins
        // as "=hex:01,02".
        if (!current.empty()) {
            size_t first = line.find_first_not_of(" \t");
            line = first == std::string::npos ? "" : line.substr(first);
        }
        current += line;
        // The "=hex" test keeps a backslash at the end of any other line from swallowing the next
        // one.
        if (!current.empty() && current.back() == '\\' && current.find("=hex") != std::string::npos) {
            current.pop_back();
        } else {
            lines.push_back(current);
            current.clear();
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Text that ends on a continuation still yields what was gathered.
    if (!current.empty()) lines.push_back(current);
    return lines;
}

// Reads a quoted string at text[pos] (pos at the opening quote); pos ends past the closing quote.
bool ReadQuoted(const std::string& text, size_t& pos, std::string* out) {
    if (pos >= text.size() || text[pos] != '"') return false;
    out->clear();
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        // The character after a backslash is taken as it stands, so \" does not end the string and
        // \n gives a plain n.
        if (c == '\\' && pos + 1 < text.size()) {
            out->push_back(text[++pos]);
        } else if (c == '"') {
            ++pos;
            return true;
        } else {
            out->push_back(c);
        }
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A 32-bit number of 1 to 8 hex digits; anything longer or not hex is unreadable.
bool ParseHexWord(const std::string& digits, uint32_t* out) {
    // Eight digits fill 32 bits exactly, so the shifts below cannot lose any.
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        value = value << 4 | static_cast<uint32_t>(d);
    }
    *out = value;
    return true;
}

// Each byte needs exactly two digits: "01,2" and "012" both fail. An empty list is valid and gives
// no bytes.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>* out) {
    out->clear();
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == ',')) ++pos;
        if (pos >= text.size()) break;
        const int high = HexDigit(text[pos]);
        const int low = pos + 1 < text.size() ? HexDigit(text[pos + 1]) : -1;
        if (high < 0 || low < 0) return false;
        out->push_back(static_cast<uint8_t>(high << 4 | low));
        pos += 2;
        if (pos < text.size() && text[pos] != ',' && text[pos] != ' ' && text[pos] != '\t') return false;
    }
    return true;
}

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Value data after '='; false when it cannot be read.
bool ParseData(const std::string& text, RegValue* v) {
    // Each branch changes v only once its whole text has been read. After a quoted string nothing
    // but blanks may follow.
    if (text.starts_with("\"")) {
        size_t pos = 0;
        std::string s;
        if (!ReadQuoted(text, pos, &s) || text.find_first_not_of(" \t", pos) != std::string::npos)
            return false;
        v->type = REG_SZ;
        v->data.assign(s.begin(), s.end());
        v->data.push_back(0);
        return true;
    }
    if (text.starts_with("dword:")) {
        uint32_t word = 0;
        if (!ParseHexWord(text.substr(6), &word)) return false;
        v->type = REG_DWORD;
        v->data.resize(4);
        // Lowest byte first: dword:00000102 is stored as 02 01 00 00.
        for (int i = 0; i < 4; ++i) v->data[i] = static_cast<uint8_t>(word >> (8 * i));
        return true;
    }
    if (text.starts_with("hex")) {
        size_t colon = text.find(':');
        if (colon == std::string::npos) return false;
        DWORD type = REG_BINARY;
        // A colon was found after "hex", so index 3 exists. In "hex(7):" the bracket closes at 5
        // and the colon is at 6; a close at 4 would mean an empty type number.
        if (text[3] == '(') {
            size_t close = text.find(')');
            if (close == std::string::npos || close + 1 != colon || close == 4) return false;
            uint32_t n = 0;
            if (!ParseHexWord(text.substr(4, close - 4), &n)) return false;
            type = n;
        } else if (colon != 3) {
            return false;
        }
        std::vector<uint8_t> bytes;
        if (!ParseHexBytes(text.substr(colon + 1), &bytes)) return false;
        v->type = type;
        if (IsTextType(type)) {
            // Text kept as hex is UTF-16 in this format.
            v->data.clear();
            // Bytes 41,00,00,00 become 'A' and a zero.
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
                const unsigned unit = bytes[i] | (bytes[i + 1] << 8);
                v->data.push_back(unit < 0x100 ? static_cast<uint8_t>(unit) : '?');
            }
            // Keeps the rule that stored text ends in a zero, even when the hex data was empty or
            // lacked one.
            if (v->data.empty() || v->data.back() != 0) v->data.push_back(0);
        } else {
            v->data = std::move(bytes);
        }
        return true;
    }
    return false;
}

// Escapes just the two characters that ReadQuoted treats specially.
std::string Quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Appends "01,ab,..."; written in place, as a large binary value makes megabytes of it.
void AppendHex(std::string& out, const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // With no bytes the size below would wrap around.
    if (bytes.empty()) return;
    const size_t start = out.size();
    // Three bytes need 8 characters, six digits and two commas. The commas are filled in here and
    // the loop writes only the digits between them.
    out.resize(start + bytes.size() * 3 - 1, ',');
    char* p = out.data() + start;
    for (uint8_t byte : bytes) {
        p[0] = kDigits[byte >> 4];
        p[1] = kDigits[byte & 15];
        p += 3;
    }
}

// A line break or inner zero makes this false, so such text is written as hex and cannot break the
// line format. A lone zero passes and is written as "".
bool Printable(const std::vector<uint8_t>& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] < 0x20 || text[i] >= 0x7F) return false;
    return !text.empty() && text.back() == 0;
}

// Appends the value's line without its line end.
void AppendValue(std::string& out, const RegValue& v) {
    out += v.name.empty() ? "@" : Quote(v.name);
    out += '=';
    char buf[24];
    // A REG_DWORD of any other size falls through to the hex(4) form, which keeps its bytes.
    if (v.type == REG_DWORD && v.data.size() == 4) {
        const uint32_t word =
            v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (static_cast<uint32_t>(v.data[3]) << 24);
        std::snprintf(buf, sizeof buf, "dword:%08x", word);
        out += buf;
        return;
    }
    // The final zero is left out here and put back by ParseData.
    if (v.type == REG_SZ && Printable(v.data)) {
        out += Quote(std::string(v.data.begin(), v.data.end() - 1));
        return;
    }
    if (v.type == REG_BINARY) {
        out += "hex:";
        AppendHex(out, v.data);
        return;
    }
    std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.type));
    out += buf;
    if (IsTextType(v.type)) {
        std::vector<uint8_t> wide;
        // Widens each byte to a two-byte unit, the reverse of the narrowing in ParseData.
        for (uint8_t c : v.data) wide.push_back(c), wide.push_back(0);
        AppendHex(out, wide);
    } else {
        AppendHex(out, v.data);
    }
}

// Registry key and value names ignore case.
bool SamePath(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

RegKey* RegDocument::Find(const std::string& path) {
    for (RegKey& k : keys)
        if (SamePath(k.path, path)) return &k;
    return nullptr;
}

// The backslash test makes "A\B" match "A\B\C" but not "A\BC".
bool RegDocument::Exists(const std::string& path) const {
    for (const RegKey& k : keys) {
        if (SamePath(k.path, path)) return true;
        if (k.path.size() > path.size() && k.path[path.size()] == '\\' &&
            strncasecmp(k.path.c_str(), path.c_str(), path.size()) == 0)
            return true;
    }
    return false;
}

// Returns the existing key if there is one. The reference, like a pointer from Find, holds only
// until another key is added, as the vector may move.
RegKey& RegDocument::Create(const std::string& path) {
    if (RegKey* k = Find(path)) return *k;
    keys.push_back({path, {}});
    return keys.back();
}

RegDocument ParseRegText(const std::string& raw, std::vector<std::string>* problems) {
    RegDocument doc;
    const std::vector<std::string> lines = LogicalLines(ToNarrow(raw));
    // Points into doc.keys and is set afresh after each Create, the only call that can move the
    // keys.
    RegKey* current = nullptr;
    auto problem = [&](size_t lineNo, const char* what) {
        if (problems) problems->push_back("line " + std::to_string(lineNo + 1) + ": " + what);
    };
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty() || line[0] == ';') continue;
        if (line == kHeader || line == "REGEDIT4") continue;
        // A missing header is only reported; the line is still read below.
        if (n == 0) problem(n, "no registry export header");
        if (line[0] == '[') {
            // Cleared first, so values after a bad heading or a deletion entry are reported
            // instead of landing in the previous key.
            current = nullptr;
            if (line.back() != ']' || line.size() < 3) {
                problem(n, "unterminated key");
                continue;
            }
            if (line[1] == '-') continue;  // a deletion entry removes nothing that we keep
            // A heading that appears twice continues the same key.
            current = &doc.Create(line.substr(1, line.size() - 2));
            continue;
        }
        if (!current) {
            problem(n, "value outside a key");
            continue;
        }
        RegValue v;
        size_t pos = 0;
        if (line[0] == '@') {
            pos = 1;
        } else if (!ReadQuoted(line, pos, &v.name)) {
            problem(n, "unreadable value name");
            continue;
        }
        if (pos >= line.size() || line[pos] != '=' || !ParseData(line.substr(pos + 1), &v)) {
            problem(n, "unreadable value data");
            continue;
        }
        bool replaced = false;
        // For a repeated name the later value wins but keeps the earlier one's place.
        for (RegValue& old : current->values)
            if (SamePath(old.name, v.name)) old = v, replaced = true;
        if (!replaced) current->values.push_back(std::move(v));
    }
    return doc;
}

std::string FormatRegText(const RegDocument& doc) {
    std::string out = std::string(kHeader) + "\n\n";
    for (const RegKey& k : doc.keys) {
        out += "[" + k.path + "]\n";
        for (const RegValue& v : k.values) {
            AppendValue(out, v);
            out += '\n';
        }
        out += "\n";
    }
    return out;
}

}  // namespace btplat
