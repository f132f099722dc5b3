// Inside the X-file component: the token tables (shared with the writer), the token stream, the
// template model and the parsed document. Not part of the API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dxfile.h"

namespace xfile {

// Token ids; in binary files each token starts with its id as a little-endian WORD.
enum class Tok : uint16_t {
    None = 0,
    Name = 1,
    String = 2,
    Integer = 3,
    Guid = 5,
    IntegerList = 6,
    FloatList = 7,
    OBrace = 10,
    CBrace = 11,
    OParen = 12,
    CParen = 13,
    OBracket = 14,
    CBracket = 15,
    OAngle = 16,
    CAngle = 17,
    Dot = 18,
    Comma = 19,
    Semicolon = 20,
    Template = 31,
    Word = 40,
    Dword = 41,
    Float = 42,
    Double = 43,
    Char = 44,
    Uchar = 45,
    Sword = 46,
    Sdword = 47,
    Void = 48,
    Lpstr = 49,
    Unicode = 50,
    Cstring = 51,
    Array = 52,
};

// One row per token that stands alone (no payload): its text spelling and, for the primitive
// member types, the bytes one value takes in GetData's packed layout (0: not a data type).
// The first spelling of a token is the one the writer emits; later rows are accepted aliases.
struct TokenInfo {
    Tok tok;
    std::string_view text;
    uint8_t dataSize;
};
inline constexpr TokenInfo kTokenTable[] = {
    {Tok::OBrace, "{", 0},         {Tok::CBrace, "}", 0},         {Tok::OParen, "(", 0},
    {Tok::CParen, ")", 0},         {Tok::OBracket, "[", 0},       {Tok::CBracket, "]", 0},
    {Tok::OAngle, "<", 0},         {Tok::CAngle, ">", 0},         {Tok::Dot, ".", 0},
    {Tok::Comma, ",", 0},          {Tok::Semicolon, ";", 0},      {Tok::Template, "template", 0},
    {Tok::Word, "WORD", 2},        {Tok::Dword, "DWORD", 4},      {Tok::Float, "FLOAT", 4},
    {Tok::Double, "DOUBLE", 8},    {Tok::Char, "CHAR", 1},        {Tok::Uchar, "UCHAR", 1},
    {Tok::Sword, "SWORD", 2},      {Tok::Sdword, "SDWORD", 4},    {Tok::Void, "VOID", 0},
    {Tok::Lpstr, "STRING", sizeof(char*)}, {Tok::Lpstr, "LPSTR", sizeof(char*)},
    {Tok::Unicode, "UNICODE", 0},  {Tok::Cstring, "CSTRING", sizeof(char*)},
    {Tok::Array, "array", 0},
};

// The table row of a token, or nullptr for tokens with a payload.
const TokenInfo* FindToken(Tok tok);
// A keyword (case-insensitive) or punctuation spelling; Tok::None when it is none.
Tok KeywordToken(std::string_view text);
// True for the primitive member types that GetData can lay out.
inline bool IsDataType(Tok tok) {
    const TokenInfo* info = FindToken(tok);
    return info && info->dataSize > 0;
}

// A failure anywhere below the COM objects; the objects turn it into their result code.
struct Error {
    HRESULT hr;
};
[[noreturn]] void Fail(HRESULT hr);

// The 16-byte file header.
struct Header {
    bool text = false;
    unsigned floatBytes = 4;
};
inline constexpr size_t kHeaderBytes = 16;
Header ReadHeader(std::span<const uint8_t> file);

struct Token {
    Tok kind = Tok::None;
    std::string text;      // Name, String; for a keyword read from text, its spelling
    GUID guid{};           // Guid
    int64_t integer = 0;   // Integer
    uint32_t first = 0;    // IntegerList / FloatList: index of the first value in the pool
    uint32_t count = 0;    // IntegerList / FloatList: number of values
};

// Every token of a file with the list values in two pools. Text numbers become one-value lists.
struct TokenStream {
    std::vector<Token> tokens;
    std::vector<int64_t> integers;
    std::vector<double> floats;
    size_t sourceBytes = 0;
};
TokenStream Tokenize(std::span<const uint8_t> file);

// Templates.
struct TemplateDef;
struct Dimension {
    uint32_t constant = 0;
    std::string member;  // empty: the constant gives the size
};
struct Member {
    Tok type = Tok::None;                      // a data type, or Tok::Name for a template
    std::shared_ptr<const TemplateDef> tmpl;   // the template as declared when this was read
    std::string name;                          // may be empty for a template member
    std::vector<Dimension> dims;               // empty: a single value
};
struct Allowed {
    std::string name;
    std::optional<GUID> guid;
};
enum class Openness { Closed, Open, Restricted };
struct TemplateDef {
    std::string name;
    GUID guid{};
    std::vector<Member> members;
    Openness openness = Openness::Closed;
    std::vector<Allowed> allowed;
    int nesting = 1;  // levels of nested templates in one instance, this one included
    bool AllowsChild(const TemplateDef& child) const;
};

// Templates by name; a later declaration of a name replaces the earlier one.
class TemplateSet {
   public:
    void Add(std::shared_ptr<const TemplateDef> def);
    const std::shared_ptr<const TemplateDef>* Find(std::string_view name) const;
    const std::vector<std::shared_ptr<const TemplateDef>>& InOrder() const { return order_; }

   private:
    std::map<std::string, size_t, std::less<>> byName_;
    std::vector<std::shared_ptr<const TemplateDef>> order_;
};

// Reads a template declaration at tokens[pos] (the TEMPLATE token) and returns the position
// after it. Member types must already be known, so templates can never nest in a cycle.
size_t ParseTemplate(const TokenStream& ts, size_t pos, TemplateSet& set);
// Registers every declaration of a template-only X file.
void ParseTemplateFile(std::span<const uint8_t> file, TemplateSet& set);
// Our standard template block as text.
std::string_view StandardTemplateText();

// Parsed data.
struct DataNode;
struct RefNode {
    std::string name;
    std::optional<GUID> id;
};
struct Child {
    std::unique_ptr<DataNode> data;  // exactly one of the two is set
    std::unique_ptr<RefNode> ref;
};
struct MemberSpan {
    uint32_t offset = 0;
    uint32_t size = 0;
};
struct DataNode {
    std::shared_ptr<const TemplateDef> tmpl;
    std::string name;
    std::optional<GUID> id;
    std::vector<uint8_t> data;        // GetData's packed layout
    std::vector<MemberSpan> members;  // one per template member
    std::vector<Child> children;
};

// One parsed file: what the data objects of an enumerator share.
struct Document {
    TemplateSet templates;
    std::vector<std::unique_ptr<DataNode>> top;
    std::vector<std::unique_ptr<char[]>> strings;  // what the STRING members point at
    // The first object (depth first, file order) that a reference names, or nullptr.
    const DataNode* Resolve(const RefNode& ref) const;
};

// Parses a whole file against the given templates (the file's own declarations are added to
// the document's copy).
std::shared_ptr<Document> ParseDocument(std::span<const uint8_t> file, const TemplateSet& registered);

// Keep parsing bounded for hostile input: nesting depth of data objects, and of templates
// inside templates.
inline constexpr int kMaxDepth = 256;
inline constexpr int kMaxTemplateNesting = 64;

}  // namespace xfile
