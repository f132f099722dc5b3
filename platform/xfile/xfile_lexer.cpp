// The file header and the two token encodings (binary and text) turned into one token stream.
#include <cctype>
#include <charconv>
#include <cstring>

#include "xfile_internal.h"

namespace xfile {

// Turns the bytes of an X file into one token stream, whichever encoding they use. Tokenize has
// ReadHeader pick the encoding and float width, then hands the rest to TokenizeText or
// TokenizeBinary. Both fill the same TokenStream: numbers in lists go to its two pools, and the
// list tokens hold a start index and a count. kTokenTable is the shared vocabulary, searched by id
// in FindToken and by spelling in KeywordToken. Malformed input ends in a thrown Error, so the
// caller never receives a partial stream.
void Fail(HRESULT hr) { throw Error{hr}; }

// Ids with a payload and unknown ids both give nullptr, so TokenizeBinary must handle the payload
// kinds before it uses this to reject the rest.
const TokenInfo* FindToken(Tok tok) {
    for (const TokenInfo& info : kTokenTable)
        if (info.tok == tok) return &info;
    return nullptr;
}

// The whole spelling must match, so "words" is not WORD. The casts to unsigned char matter because
// tolower is undefined for negative values, which bytes above 127 can be.
Tok KeywordToken(std::string_view text) {
    for (const TokenInfo& info : kTokenTable) {
        if (info.text.size() != text.size()) continue;
        bool same = true;
        for (size_t i = 0; i < text.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(text[i])) ==
                   std::tolower(static_cast<unsigned char>(info.text[i]));
        if (same) return info.tok;
    }
    return Tok::None;
}

// Checks four fields of four bytes each: signature, version, format and float size. The size test
// comes first so that the later compares stay inside the data. "xof 0303bin 0064" gives a binary
// file with 8-byte floats; the compressed formats are recognised but refused with their own code.
Header ReadHeader(std::span<const uint8_t> file) {
    if (file.size() < kHeaderBytes || std::memcmp(file.data(), "xof ", 4) != 0) Fail(DXFILEERR_BADFILETYPE);
    const char* h = reinterpret_cast<const char*>(file.data());
    if (std::memcmp(h + 4, "0302", 4) != 0 && std::memcmp(h + 4, "0303", 4) != 0) Fail(DXFILEERR_BADFILEVERSION);
    Header header;
    if (std::memcmp(h + 8, "txt ", 4) == 0)
        header.text = true;
    else if (std::memcmp(h + 8, "tzip", 4) == 0 || std::memcmp(h + 8, "bzip", 4) == 0)
        Fail(DXFILEERR_BADFILECOMPRESSIONTYPE);
    else if (std::memcmp(h + 8, "bin ", 4) != 0)
        Fail(DXFILEERR_BADFILETYPE);
    if (std::memcmp(h + 12, "0032", 4) == 0)
        header.floatBytes = 4;
    else if (std::memcmp(h + 12, "0064", 4) == 0)
        header.floatBytes = 8;
    else
        Fail(DXFILEERR_BADFILEFLOATSIZE);
    return header;
}

namespace {

// Little-endian reads that fail cleanly at the end of the data.
class ByteReader {
   public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool AtEnd() const { return pos_ == bytes_.size(); }
    size_t Left() const { return bytes_.size() - pos_; }
    const uint8_t* Take(size_t n) {
        // Compares with what is left instead of adding n to pos_, which could wrap for a huge
        // count. It also keeps pos_ within the data, as Left needs.
        if (n > Left()) Fail(DXFILEERR_PARSEERROR);
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }
    uint16_t Word() {
        const uint8_t* p = Take(2);
        return uint16_t(p[0] | p[1] << 8);
    }
    uint32_t Dword() {
        const uint8_t* p = Take(4);
        // Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more would
        // overflow at << 24.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    float Float() {
        uint32_t bits = Dword();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    double Double() {
        // Two statements fix the order of the reads, low half first; inside one expression the
        // compiler could call them either way round.
        uint64_t lo = Dword();
        uint64_t hi = Dword();
        uint64_t bits = lo | hi << 32;
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }

   private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// Has no bounds check, for use in loops over data whose extent is already checked; the caller must
// guarantee four bytes at p.
uint32_t LittleDword(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The first three fields are little-endian numbers and the last eight bytes are copied in order,
// matching what BinarySink::Guid writes.
GUID ReadBinaryGuid(ByteReader& in) {
    GUID g;
    g.Data1 = in.Dword();
    g.Data2 = in.Word();
    g.Data3 = in.Word();
    std::memcpy(g.Data4, in.Take(8), 8);
    return g;
}

// Counts a binary body's tokens and list values without storing them, so that the stream's
// vectors are sized once: a large model would otherwise copy them over and over as they grow.
// Stops quietly at anything malformed; the reading pass reports it.
void CountBinary(std::span<const uint8_t> body, unsigned floatBytes, size_t* tokens, size_t* integers,
                 size_t* floats) {
    size_t at = 0;
    while (at + 2 <= body.size()) {
        const auto kind = static_cast<Tok>(body[at] | body[at + 1] << 8);
        at += 2;
        ++*tokens;
        size_t skip = 0;
        uint64_t n = 0;
        if (kind == Tok::Name || kind == Tok::String || kind == Tok::IntegerList || kind == Tok::FloatList) {
            if (at + 4 > body.size()) return;
            n = LittleDword(body.data() + at);
            at += 4;
            // The 2 covers the separator token that follows a string's text, which is also why a
            // string counts as two tokens below. The string "ab" takes 2 bytes of id, 4 of length
            // and a skip of 4.
            skip = kind == Tok::IntegerList ? n * 4
                   : kind == Tok::FloatList ? n * floatBytes
                                            : n + (kind == Tok::String ? 2 : 0);
        } else if (kind == Tok::Integer) {
            skip = 4;
        } else if (kind == Tok::Guid) {
            skip = 16;
        }
        // A count the body cannot hold reserves nothing: the reading pass rejects it.
        if (skip > body.size() - at) return;
        if (kind == Tok::IntegerList) *integers += n;
        else if (kind == Tok::FloatList) *floats += n;
        else if (kind == Tok::String) ++*tokens;
        at += skip;
    }
}

// Reads one token per round, in step with CountBinary: a change to a payload's layout has to be
// made in both. Strings push themselves and their separator and then continue; the other kinds
// share the push at the bottom.
void TokenizeBinary(std::span<const uint8_t> body, unsigned floatBytes, TokenStream& ts) {
    {
        size_t tokens = 0, integers = 0, floats = 0;
        CountBinary(body, floatBytes, &tokens, &integers, &floats);
        ts.tokens.reserve(tokens);
        ts.integers.reserve(integers);
        ts.floats.reserve(floats);
    }
    ByteReader in(body);
    while (!in.AtEnd()) {
        Token t;
        t.kind = static_cast<Tok>(in.Word());
        switch (t.kind) {
            case Tok::Name:
            case Tok::String: {
                uint32_t n = in.Dword();
                // Take rejects a length beyond the data before any text is allocated for it.
                const uint8_t* p = in.Take(n);
                t.text.assign(reinterpret_cast<const char*>(p), n);
                // String members are handed out as char pointers, where an embedded null would
                // silently cut the text short.
                if (t.text.find('\0') != std::string::npos) Fail(DXFILEERR_PARSEERROR);
                ts.tokens.push_back(std::move(t));
                if (ts.tokens.back().kind == Tok::String) {
                    // A string ends with a separator token of its own.
                    Tok end = static_cast<Tok>(in.Word());
                    if (end != Tok::Semicolon && end != Tok::Comma) Fail(DXFILEERR_PARSEERROR);
                    Token sep;
                    sep.kind = end;
                    ts.tokens.push_back(std::move(sep));
                }
                continue;
            }
            case Tok::Integer: t.integer = in.Dword(); break;
            case Tok::Guid: t.guid = ReadBinaryGuid(in); break;
            case Tok::IntegerList: {
                uint32_t n = in.Dword();
                // Dividing what is left avoids overflow in n * 4, and testing before the resize
                // stops a false count from growing the pool.
                if (n > in.Left() / 4) Fail(DXFILEERR_PARSEERROR);
                // Taken before the pool grows: after a list of three values, a list of two gets
                // first 3 and count 2.
                t.first = uint32_t(ts.integers.size());
                t.count = n;
                const uint8_t* p = in.Take(size_t(n) * 4);
                ts.integers.resize(ts.integers.size() + n);
                int64_t* to = ts.integers.data() + t.first;
                // Values arrive unsigned, so a -1 stored as 0xFFFFFFFF becomes 4294967295 here,
                // while the text form yields -1. Users of the pool must accept both.
                for (uint32_t i = 0; i < n; ++i, p += 4) to[i] = LittleDword(p);
                break;
            }
            case Tok::FloatList: {
                uint32_t n = in.Dword();
                if (n > in.Left() / floatBytes) Fail(DXFILEERR_PARSEERROR);
                t.first = uint32_t(ts.floats.size());
                t.count = n;
                const uint8_t* p = in.Take(size_t(n) * floatBytes);
                ts.floats.resize(ts.floats.size() + n);
                double* to = ts.floats.data() + t.first;
                if (floatBytes == 8) {
                    for (uint32_t i = 0; i < n; ++i, p += 8) {
                        const uint64_t bits = LittleDword(p) | uint64_t(LittleDword(p + 4)) << 32;
                        std::memcpy(&to[i], &bits, 8);
                    }
                } else {
                    for (uint32_t i = 0; i < n; ++i, p += 4) {
                        const uint32_t bits = LittleDword(p);
                        float f;
                        std::memcpy(&f, &bits, 4);
                        to[i] = f;
                    }
                }
                break;
            }
            default:
                // An id outside the table has no known length, so reading could not resume after
                // it.
                if (!FindToken(t.kind)) Fail(DXFILEERR_PARSEERROR);
                break;
        }
        ts.tokens.push_back(std::move(t));
    }
}

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// A hyphen may continue a name but not start one: "a-1" is a single name, while "-1" is a number.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

bool ParseHex(std::string_view s, uint64_t& out) {
    if (s.empty()) return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 16);
    // The whole piece must be consumed, since from_chars stops without an error at the first
    // character that is not a hex digit.
    return ec == std::errc() && end == s.data() + s.size();
}

// "<8-4-4-4-12 hex digits>" at text[pos]; false when it is not a GUID.
bool ParseTextGuid(std::string_view text, size_t pos, GUID& g, size_t& endPos) {
    // Expects '<' at pos. Both outputs are set on success alone, so the caller can fall back to a
    // plain '<' token.
    size_t close = text.find('>', pos);
    if (close == std::string_view::npos) return false;
    std::string_view in = text.substr(pos + 1, close - pos - 1);
    while (!in.empty() && std::isspace(static_cast<unsigned char>(in.front()))) in.remove_prefix(1);
    while (!in.empty() && std::isspace(static_cast<unsigned char>(in.back()))) in.remove_suffix(1);
    if (in.size() != 36 || in[8] != '-' || in[13] != '-' || in[18] != '-' || in[23] != '-') return false;
    uint64_t a, b, c, d, e;
    if (!ParseHex(in.substr(0, 8), a) || !ParseHex(in.substr(9, 4), b) || !ParseHex(in.substr(14, 4), c) ||
        !ParseHex(in.substr(19, 4), d) || !ParseHex(in.substr(24, 12), e))
        return false;
    g.Data1 = uint32_t(a);
    g.Data2 = uint16_t(b);
    g.Data3 = uint16_t(c);
    // The last two groups are read as big numbers and split from the top byte down. A fourth group
    // 93C0 gives 0x93 then 0xC0; in F78F62D172E2 the first shift is 40, giving 0xF7, and the last
    // is 0, giving 0xE2.
    g.Data4[0] = uint8_t(d >> 8);
    g.Data4[1] = uint8_t(d);
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = uint8_t(e >> (8 * (5 - i)));
    endPos = close + 1;
    return true;
}

// A number that follows a list of its own kind, with only separators between, joins that list
// (the separators go): data reads the same, and long arrays cost one token instead of millions.
bool JoinList(TokenStream& ts, Tok kind) {
    // The new value must already be in its pool, right behind the list's values, so raising the
    // count is enough to include it. For "1, 2, 3;" the commas disappear and one IntegerList of
    // count 3 remains, followed by the semicolon.
    size_t back = ts.tokens.size();
    while (back > 0 && (ts.tokens[back - 1].kind == Tok::Semicolon || ts.tokens[back - 1].kind == Tok::Comma))
        --back;
    // Numbers with just white space between them stay separate tokens, as do an integer and a
    // float on either side of a separator.
    if (back == 0 || back == ts.tokens.size() || ts.tokens[back - 1].kind != kind) return false;
    ts.tokens.resize(back);
    ++ts.tokens.back().count;
    return true;
}

// The first character picks the branch, and each branch moves i past what it consumed. Strings are
// taken whole, so a '#' or "//" inside quotes does not start a comment.
void TokenizeText(std::string_view text, TokenStream& ts) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '#' || (c == '/' && i + 1 < n && text[i + 1] == '/')) {
            while (i < n && text[i] != '\n') ++i;
            continue;
        }
        Token t;
        if (c == '"') {
            size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos) Fail(DXFILEERR_PARSEERROR);
            t.kind = Tok::String;
            t.text.assign(text.substr(i + 1, close - i - 1));
            if (t.text.find('\0') != std::string::npos) Fail(DXFILEERR_PARSEERROR);
            i = close + 1;
        } else if (c == '<') {
            size_t end;
            if (ParseTextGuid(text, i, t.guid, end)) {
                t.kind = Tok::Guid;
                i = end;
            } else {
                t.kind = Tok::OAngle;
                ++i;
            }
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            size_t start = i;
            if (c == '-' || c == '+') ++i;
            bool isFloat = false;
            while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
            if (i < n && text[i] == '.') {
                isFloat = true;
                ++i;
                while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
            }
            if (i < n && (text[i] == 'e' || text[i] == 'E')) {
                size_t e = i + 1;
                // Looks ahead without moving i, so an 'e' with no digits after it stays out of the
                // number: "1e5" is a float, but "1e" is the integer 1 and then the name e.
                if (e < n && (text[e] == '-' || text[e] == '+')) ++e;
                if (e < n && std::isdigit(static_cast<unsigned char>(text[e]))) {
                    isFloat = true;
                    i = e;
                    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
                }
            }
            std::string_view num = text.substr(start, i - start);
            // from_chars does not accept a leading plus sign.
            if (!num.empty() && num.front() == '+') num.remove_prefix(1);
            if (num.empty() || num == "-" || num == "." || num == "-.") Fail(DXFILEERR_PARSEERROR);
            if (isFloat) {
                double v;
                auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
                if (ec != std::errc() || end != num.data() + num.size()) Fail(DXFILEERR_PARSEERROR);
                ts.floats.push_back(v);
                if (JoinList(ts, Tok::FloatList)) continue;
                t.kind = Tok::FloatList;
                t.first = uint32_t(ts.floats.size() - 1);
                t.count = 1;
            } else {
                int64_t v;
                auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), v);
                if (ec != std::errc() || end != num.data() + num.size()) Fail(DXFILEERR_PARSEERROR);
                // Covers the signed and unsigned 32-bit ranges together, -2147483648 to
                // 4294967295, because the lexer does not know yet which member type the number is
                // for.
                if (v > int64_t(UINT32_MAX) || v < int64_t(INT32_MIN)) Fail(DXFILEERR_PARSEERROR);
                ts.integers.push_back(v);
                if (JoinList(ts, Tok::IntegerList)) continue;
                t.kind = Tok::IntegerList;
                t.first = uint32_t(ts.integers.size() - 1);
                t.count = 1;
            }
        } else if (IsNameStart(c)) {
            size_t start = i;
            while (i < n && IsNameChar(text[i])) ++i;
            t.text.assign(text.substr(start, i - start));
            // Keywords win over names whatever their case, so a text file cannot use "Float" as a
            // name.
            Tok kw = KeywordToken(t.text);
            t.kind = kw == Tok::None ? Tok::Name : kw;
        } else {
            Tok p = KeywordToken(text.substr(i, 1));
            if (p == Tok::None) Fail(DXFILEERR_PARSEERROR);
            t.kind = p;
            ++i;
        }
        ts.tokens.push_back(std::move(t));
    }
}

}  // namespace

TokenStream Tokenize(std::span<const uint8_t> file) {
    Header header = ReadHeader(file);
    TokenStream ts;
    ts.sourceBytes = file.size();
    // ReadHeader has already refused files shorter than the header, so the subspan is in range; it
    // may be empty, which gives a stream without tokens.
    std::span<const uint8_t> body = file.subspan(kHeaderBytes);
    if (header.text)
        TokenizeText(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), ts);
    else
        TokenizeBinary(body, header.floatBytes, ts);
    return ts;
}

}  // namespace xfile
