// Template declarations: reading them from tokens, the set they live in, and our standard block.
#include <algorithm>
#include <cstring>

#include "xfile_internal.h"

namespace xfile {

// Turns template declarations, given as tokens, into TemplateDef objects and keeps them in a set
// that is searched by name. ParseTemplateFile tokenizes a buffer and calls ParseTemplate once per
// declaration; that walks a Cursor over the tokens, lets helpers consume member types and
// restriction lists, and adds the finished definition. Member types are looked up during parsing,
// so a template must be in the set before another one uses it as a member. Malformed input leaves
// through Fail.
bool TemplateDef::AllowsChild(const TemplateDef& child) const {
    if (openness == Openness::Open) return true;
    for (const Allowed& a : allowed) {
        // A guid, when the entry has one, decides alone: a child with the right name but another
        // guid is refused. The name counts only for entries without a guid.
        if (a.guid ? *a.guid == child.guid : a.name == child.name) return true;
    }
    return false;
}

void TemplateSet::Add(std::shared_ptr<const TemplateDef> def) {
    auto it = byName_.find(def->name);
    if (it != byName_.end()) {
        // A redefinition takes over the old slot, so the order of the set stays the same. Members
        // parsed earlier hold the previous definition by shared pointer and keep it.
        order_[it->second] = std::move(def);
        return;
    }
    // The size before the push is the index the new entry will get. The push comes last because it
    // moves def away, and the name is still needed here.
    byName_.emplace(def->name, order_.size());
    order_.push_back(std::move(def));
}

// The result points at the slot inside order_, not at a copy. A later Add can change what it
// points to, so copy the shared pointer to keep a definition.
const std::shared_ptr<const TemplateDef>* TemplateSet::Find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &order_[it->second];
}

namespace {

// A read position over a token stream, which it only references, so the stream must outlive it.
// Peek and Next fail at the end of the tokens, while At and AtName just answer false there.
class Cursor {
   public:
    Cursor(const TokenStream& ts, size_t pos) : ts_(ts), pos_(pos) {}
    size_t Pos() const { return pos_; }
    const Token& Peek() const {
        if (pos_ >= ts_.tokens.size()) Fail(DXFILEERR_PARSEERROR);
        return ts_.tokens[pos_];
    }
    bool At(Tok kind) const { return pos_ < ts_.tokens.size() && ts_.tokens[pos_].kind == kind; }
    const Token& Next() {
        const Token& t = Peek();
        ++pos_;
        return t;
    }
    void Expect(Tok kind) {
        if (Next().kind != kind) Fail(DXFILEERR_PARSEERROR);
    }
    // A name; a keyword spelled in a text file also serves as one.
    std::string Name() {
        const Token& t = Next();
        // A String is excluded although it carries text, because that text is a value and not a
        // name.
        if (t.kind == Tok::Name || (!t.text.empty() && t.kind != Tok::String)) return t.text;
        Fail(DXFILEERR_PARSEERROR);
    }
    // Stricter than Name: primitive types, array and template do not count here, though Name
    // accepts them when they carry text. It looks ahead without consuming anything.
    bool AtName() const {
        if (pos_ >= ts_.tokens.size()) return false;
        const Token& t = ts_.tokens[pos_];
        return t.kind == Tok::Name || (!t.text.empty() && t.kind != Tok::String && !IsDataType(t.kind) &&
                                       t.kind != Tok::Array && t.kind != Tok::Template);
    }
    // An integer constant: a binary INTEGER, or a one-value list as text numbers are read.
    uint32_t Constant() {
        const Token& t = Next();
        if (t.kind == Tok::Integer) return uint32_t(t.integer);
        if (t.kind == Tok::IntegerList && t.count == 1) {
            int64_t v = ts_.integers[t.first];
            // Checked before the cast, which would turn -1 into 4294967295 elements.
            if (v < 0) Fail(DXFILEERR_BADARRAYSIZE);
            return uint32_t(v);
        }
        Fail(DXFILEERR_PARSEERROR);
    }

   private:
    const TokenStream& ts_;
    size_t pos_;
};

// A member's type: a primitive data type token, or the name of a known template.
void ReadMemberType(Cursor& in, const TemplateSet& set, const std::string& self, Member& m) {
    const Token& t = in.Peek();
    if (IsDataType(t.kind) || t.kind == Tok::Unicode) {
        m.type = in.Next().kind;
        return;
    }
    // Some binary writers spell a primitive type as a NAME token.
    Tok spelled = t.kind == Tok::Name ? KeywordToken(t.text) : Tok::None;
    // This test comes before the lookup in the set, so a spelled primitive wins over a template of
    // the same name.
    if (IsDataType(spelled) || spelled == Tok::Unicode) {
        in.Next();
        m.type = spelled;
        return;
    }
    std::string typeName = in.Name();
    const auto* def = set.Find(typeName);
    // A template joins the set only once it is complete, so a reference to itself is usually
    // unknown. The name test covers a redefinition, where the lookup would find the older template
    // and bind to it.
    if (!def || typeName == self) Fail(DXFILEERR_NOTEMPLATE);
    m.type = Tok::Name;
    m.tmpl = *def;
}

// The optional restriction list: [...] (open) or [Name <guid>, ...] (restricted).
void ReadRestriction(Cursor& in, TemplateDef& def) {
    in.Expect(Tok::OBracket);
    if (in.At(Tok::Dot)) {
        in.Expect(Tok::Dot);
        in.Expect(Tok::Dot);
        in.Expect(Tok::Dot);
        in.Expect(Tok::CBracket);
        def.openness = Openness::Open;
        return;
    }
    // The loop below reads a name before it looks for the closing bracket, so a restricted list
    // has at least one entry.
    def.openness = Openness::Restricted;
    for (;;) {
        Allowed a;
        a.name = in.Name();
        if (in.At(Tok::Guid)) a.guid = in.Next().guid;
        def.allowed.push_back(std::move(a));
        if (in.At(Tok::Comma)) {
            in.Next();
            continue;
        }
        in.Expect(Tok::CBracket);
        return;
    }
}

}  // namespace

// Reads one declaration starting at pos and returns the position just past its closing brace,
// where the next one may start. The set is touched only after that brace has been read, so a
// failure midway leaves it unchanged.
size_t ParseTemplate(const TokenStream& ts, size_t pos, TemplateSet& set) {
    Cursor in(ts, pos);
    in.Expect(Tok::Template);
    auto def = std::make_shared<TemplateDef>();
    def->name = in.Name();
    in.Expect(Tok::OBrace);
    if (!in.At(Tok::Guid)) Fail(DXFILEERR_PARSEERROR);
    def->guid = in.Next().guid;
    // At is also false when the tokens run out, so an unclosed template enters the body once more
    // and fails in ReadMemberType.
    while (!in.At(Tok::CBrace)) {
        if (in.At(Tok::OBracket)) {
            ReadRestriction(in, *def);
            // The restriction list has to come last: no member may follow it.
            in.Expect(Tok::CBrace);
            set.Add(std::move(def));
            return in.Pos();
        }
        Member m;
        bool isArray = in.At(Tok::Array);
        if (isArray) in.Next();
        ReadMemberType(in, set, def->name, m);
        if (m.tmpl) {
            // Nesting follows the deepest member and is not a sum over members. TimedFloatKeys,
            // which holds FloatKeys, is one level above it, and AnimationKey, which holds
            // TimedFloatKeys, is two above.
            def->nesting = std::max(def->nesting, m.tmpl->nesting + 1);
            if (def->nesting > kMaxTemplateNesting) Fail(DXFILEERR_PARSEERROR);
        }
        // Only a single member of a template type may go unnamed. Arrays and primitives must have
        // a name.
        if (isArray || m.type != Tok::Name || in.AtName()) m.name = in.Name();
        if (isArray) {
            // An array needs at least one dimension; the loop takes further ones, so [4][4] gives
            // two entries in dims.
            if (!in.At(Tok::OBracket)) Fail(DXFILEERR_PARSEERROR);
            while (in.At(Tok::OBracket)) {
                in.Next();
                Dimension d;
                if (in.AtName()) {
                    d.member = in.Name();
                    // The size must come from an earlier member of a type that holds a count.
                    bool found = false;
                    // The member being read is not in this list yet, so an array cannot take its
                    // size from itself. For faceVertexIndices[nFaceVertexIndices] the search finds
                    // the single DWORD declared before it.
                    for (const Member& earlier : def->members)
                        if (earlier.name == d.member && earlier.dims.empty() && earlier.type != Tok::Name &&
                            earlier.type != Tok::Float && earlier.type != Tok::Double &&
                            earlier.type != Tok::Lpstr && earlier.type != Tok::Cstring &&
                            earlier.type != Tok::Unicode)
                            found = true;
                    if (!found) Fail(DXFILEERR_BADARRAYSIZE);
                } else {
                    d.constant = in.Constant();
                }
                in.Expect(Tok::CBracket);
                m.dims.push_back(std::move(d));
            }
        }
        in.Expect(Tok::Semicolon);
        def->members.push_back(std::move(m));
    }
    in.Expect(Tok::CBrace);
    set.Add(std::move(def));
    return in.Pos();
}

void ParseTemplateFile(std::span<const uint8_t> file, TemplateSet& set) {
    TokenStream ts = Tokenize(file);
    // Starting from a copy lets the block use templates that are already registered as well as its
    // own earlier ones.
    TemplateSet scratch = set;  // all or nothing: a failure registers none of the block
    size_t pos = 0;
    while (pos < ts.tokens.size()) {
        // Each round must start at a template keyword, so a data object between declarations
        // rejects the whole block.
        if (ts.tokens[pos].kind != Tok::Template) Fail(DXFILEERR_PARSEERROR);
        pos = ParseTemplate(ts, pos, scratch);
    }
    set = std::move(scratch);
}

namespace {

// The standard templates the system's files rely on, with their published identifiers. The
// build writes them in binary as D3DRM_XTEMPLATES (tools/xfile_templates).
constexpr char kStandardTemplates[] = R"(xof 0303txt 0032
template Header {
 <3D82AB43-62DA-11cf-AB39-0020AF71E433>
 WORD major;
 WORD minor;
 DWORD flags;
}
template Vector {
 <3D82AB5E-62DA-11cf-AB39-0020AF71E433>
 FLOAT x;
 FLOAT y;
 FLOAT z;
}
template Coords2d {
 <F6F23F44-7686-11cf-8F52-0040333594A3>
 FLOAT u;
 FLOAT v;
}
template Matrix4x4 {
 <F6F23F45-7686-11cf-8F52-0040333594A3>
 array FLOAT matrix[16];
}
template ColorRGBA {
 <35FF44E0-6C7C-11cf-8F52-0040333594A3>
 FLOAT red;
 FLOAT green;
 FLOAT blue;
 FLOAT alpha;
}
template ColorRGB {
 <D3E16E81-7835-11cf-8F52-0040333594A3>
 FLOAT red;
 FLOAT green;
 FLOAT blue;
}
template TextureFilename {
 <A42790E1-7810-11cf-8F52-0040333594A3>
 STRING filename;
}
template Material {
 <3D82AB4D-62DA-11cf-AB39-0020AF71E433>
 ColorRGBA faceColor;
 FLOAT power;
 ColorRGB specularColor;
 ColorRGB emissiveColor;
 [...]
}
template MeshFace {
 <3D82AB5F-62DA-11cf-AB39-0020AF71E433>
 DWORD nFaceVertexIndices;
 array DWORD faceVertexIndices[nFaceVertexIndices];
}
template MeshTextureCoords {
 <F6F23F40-7686-11cf-8F52-0040333594A3>
 DWORD nTextureCoords;
 array Coords2d textureCoords[nTextureCoords];
}
template MeshMaterialList {
 <F6F23F42-7686-11cf-8F52-0040333594A3>
 DWORD nMaterials;
 DWORD nFaceIndexes;
 array DWORD faceIndexes[nFaceIndexes];
 [Material <3D82AB4D-62DA-11cf-AB39-0020AF71E433>]
}
template MeshNormals {
 <F6F23F43-7686-11cf-8F52-0040333594A3>
 DWORD nNormals;
 array Vector normals[nNormals];
 DWORD nFaceNormals;
 array MeshFace faceNormals[nFaceNormals];
}
template Mesh {
 <3D82AB44-62DA-11cf-AB39-0020AF71E433>
 DWORD nVertices;
 array Vector vertices[nVertices];
 DWORD nFaces;
 array MeshFace faces[nFaces];
 [...]
}
template FrameTransformMatrix {
 <F6F23F41-7686-11cf-8F52-0040333594A3>
 Matrix4x4 frameMatrix;
}
template Frame {
 <3D82AB46-62DA-11cf-AB39-0020AF71E433>
 [...]
}
template FloatKeys {
 <10DD46A9-775B-11cf-8F52-0040333594A3>
 DWORD nValues;
 array FLOAT values[nValues];
}
template TimedFloatKeys {
 <F406B180-7B3B-11cf-8F52-0040333594A3>
 DWORD time;
 FloatKeys tfkeys;
}
template AnimationKey {
 <10DD46A8-775B-11cf-8F52-0040333594A3>
 DWORD keyType;
 DWORD nKeys;
 array TimedFloatKeys keys[nKeys];
}
template AnimationOptions {
 <E2BF56C0-840F-11cf-8F52-0040333594A3>
 DWORD openclosed;
 DWORD positionquality;
}
template Animation {
 <3D82AB4F-62DA-11cf-AB39-0020AF71E433>
 [...]
}
template AnimationSet {
 <3D82AB50-62DA-11cf-AB39-0020AF71E433>
 [Animation <3D82AB4F-62DA-11cf-AB39-0020AF71E433>]
}
)";

}  // namespace

// The array includes the literal's closing zero, and the subtraction keeps it out of the view.
std::string_view StandardTemplateText() { return {kStandardTemplates, sizeof(kStandardTemplates) - 1}; }

}  // namespace xfile
