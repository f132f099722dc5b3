// The X-file writer: template declarations and data objects as binary or text tokens, from the
// same token table and template model the reader uses.
#include "xfile_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "xfile_internal.h"

namespace xfile {

// Turns a tree of objects with packed member bytes into a complete X file, binary or text.
// PackedData builds the bytes, XObject holds the tree, and XWriter keeps the known templates plus
// the names of those to declare. Write emits the header, then the declared templates, then the
// objects. WriteTemplate and WriteObject drive an abstract Sink, so the encodings differ in
// BinarySink and TextSink alone, while DataWalker reads the packed bytes by template and passes
// each value on. Helpers throw Error, which Write and DeclareTemplates turn into a result code.
PackedData& PackedData::Word(uint16_t v) { return Bytes(&v, 2); }
PackedData& PackedData::Dword(uint32_t v) { return Bytes(&v, 4); }
PackedData& PackedData::Float(float v) { return Bytes(&v, 4); }
PackedData& PackedData::Floats(std::initializer_list<float> values) {
    for (float v : values) Float(v);
    return *this;
}
// The packed bytes hold the address of the text, not the text itself. Each string sits in its own
// heap object, so the address survives growth of strings_ and a move of the builder; a plain
// vector of strings would break it for short strings.
PackedData& PackedData::String(std::string_view s) {
    strings_.push_back(std::make_unique<std::string>(s));
    const char* p = strings_.back()->c_str();
    return Bytes(&p, sizeof p);
}
PackedData& PackedData::Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
    return *this;
}

// The returned reference stays valid while more children are added, because each object is
// allocated separately and just the Child entries move when the vector grows.
XObject& XObject::Add(std::string type_, std::string name_) {
    children.push_back({std::make_unique<XObject>(std::move(type_), std::move(name_)), {}});
    return *children.back().object;
}
void XObject::AddReference(std::string target) { children.push_back({nullptr, std::move(target)}); }

namespace {

// Token output; the binary sink gathers consecutive numbers into lists that run across members,
// nested instances and array elements, as the reader accepts them.
class Sink {
   public:
    virtual ~Sink() = default;
    virtual void Punct(Tok t) = 0;   // stand-alone tokens: punctuation, keywords, data types
    virtual void Name(const std::string& s) = 0;
    virtual void Guid(const GUID& g) = 0;
    virtual void Integer(uint32_t v) = 0;  // an integer constant (array dimensions)
    // Values: sep is the separator that follows in text (',' between array elements, else ';').
    virtual void IntValue(int64_t v, Tok sep) = 0;
    virtual void FloatValue(float v, Tok sep) = 0;
    virtual void StringValue(const std::string& s, Tok sep) = 0;
    virtual void EndInstance(Tok sep) = 0;  // after the members of a nested template
    virtual void NewLine() {}
    // Built from single tokens here, which suits the binary form; TextSink overrides it because
    // its opening brace would start a new line and an indent level.
    virtual void Reference(const std::string& name) {
        Punct(Tok::OBrace);
        Name(name);
        Punct(Tok::CBrace);
    }
};

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

class BinarySink final : public Sink {
   public:
    explicit BinarySink(std::vector<uint8_t>& out) : out_(out) {}
    ~BinarySink() override = default;
    // A list stores its count before its values, so numbers must be held back until the list ends.
    // WORD values 3 and 5 before a closing brace come out as id 6, count 2, the DWORDs 3 and 5,
    // then id 11. Each method that writes a token directly calls this first, or the token would
    // overtake the numbers before it.
    void Flush() {
        if (pending_ == Tok::None) return;
        Put16(out_, uint16_t(pending_));
        Put32(out_, uint32_t(values_.size()));
        for (uint32_t v : values_) Put32(out_, v);
        values_.clear();
        pending_ = Tok::None;
    }
    void Punct(Tok t) override {
        Flush();
        Put16(out_, uint16_t(t));
    }
    void Name(const std::string& s) override {
        Flush();
        Put16(out_, uint16_t(Tok::Name));
        Bytes(s);
    }
    void Guid(const GUID& g) override {
        Flush();
        Put16(out_, uint16_t(Tok::Guid));
        Put32(out_, g.Data1);
        Put16(out_, g.Data2);
        Put16(out_, g.Data3);
        out_.insert(out_.end(), g.Data4, g.Data4 + 8);
    }
    void Integer(uint32_t v) override {
        Flush();
        Put16(out_, uint16_t(Tok::Integer));
        Put32(out_, v);
    }
    void IntValue(int64_t v, Tok) override { Add(Tok::IntegerList, uint32_t(v)); }
    void FloatValue(float v, Tok) override {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        Add(Tok::FloatList, bits);
    }
    // Unlike list values, a binary string needs its separator written out: TokenizeBinary takes
    // one more token after the text and fails unless it is a semicolon or a comma.
    void StringValue(const std::string& s, Tok sep) override {
        Flush();
        Put16(out_, uint16_t(Tok::String));
        Bytes(s);
        Put16(out_, uint16_t(sep));
    }
    void EndInstance(Tok) override {}

   private:
    // A change between integers and floats closes the running list. Both kinds share values_ as
    // raw 32-bit patterns, and pending_ alone tells them apart.
    void Add(Tok list, uint32_t bits) {
        if (pending_ != list) Flush();
        pending_ = list;
        values_.push_back(bits);
    }
    void Bytes(const std::string& s) {
        Put32(out_, uint32_t(s.size()));
        out_.insert(out_.end(), s.begin(), s.end());
    }
    std::vector<uint8_t>& out_;
    Tok pending_ = Tok::None;
    std::vector<uint32_t> values_;
};

class TextSink final : public Sink {
   public:
    explicit TextSink(std::vector<uint8_t>& out) : out_(out) {}
    ~TextSink() override = default;
    void Punct(Tok t) override {
        // Separators and brackets sit against their neighbours: "a[n];", "[...]".
        bool attach = t == Tok::Semicolon || t == Tok::Comma || t == Tok::CBracket || t == Tok::OBracket ||
                      t == Tok::Dot;
        if (t == Tok::CBrace) {
            // The line ends and the depth drops before the brace is placed, so that it lines up
            // with the line that opened the block.
            NewLine();
            --depth_;
        }
        if (attach) glue_ = true;
        // At the start of a line this indents even an attached token, so "[...]" after the members
        // gets a line of its own, indented like them. Elsewhere glue_ suppresses the blank, as in
        // "indices[nIndices];".
        Space();
        Put(FindToken(t)->text);
        glue_ = t == Tok::OBracket || t == Tok::Dot;
        if (t == Tok::OBrace) ++depth_;
        if (t == Tok::OBrace || t == Tok::CBrace || t == Tok::Semicolon) NewLine();
    }
    void Name(const std::string& s) override {
        Space();
        Put(s);
    }
    void Guid(const GUID& g) override {
        char buf[48];
        std::snprintf(buf, sizeof buf, "<%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X>", g.Data1, g.Data2,
                      g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                      g.Data4[7]);
        Space();
        Put(buf);
    }
    void Integer(uint32_t v) override {
        Space();
        Put(std::to_string(v));
    }
    void IntValue(int64_t v, Tok sep) override {
        Space();
        Put(std::to_string(v));
        Sep(sep);
    }
    void FloatValue(float v, Tok sep) override {
        // Infinity and NaN would print as words, which the text reader takes for names instead of
        // numbers.
        if (!std::isfinite(v)) Fail(E_INVALIDARG);
        char buf[32];
        // Nine digits give the float back exactly; a point keeps it a float (and -0 negative).
        std::snprintf(buf, sizeof buf, "%.9g", double(v));
        // For example 1 prints as "1" and becomes "1.0", while 1e10 prints as "1e+10" and stays.
        // Without the point the lexer would file the value under integers.
        if (!std::strpbrk(buf, ".e")) std::strcat(buf, ".0");
        Space();
        Put(buf);
        Sep(sep);
    }
    void StringValue(const std::string& s, Tok sep) override {
        // Text strings have no escapes: the lexer ends one at the next quote.
        if (s.find('"') != std::string::npos) Fail(E_INVALIDARG);
        Space();
        Put("\"");
        Put(s);
        Put("\"");
        Sep(sep);
    }
    // The last member has already written its own semicolon, so this adds the separator of the
    // nested instance itself. A three-float element inside an array reads "0.0; 1.0; 2.0;,".
    void EndInstance(Tok sep) override { Sep(sep); }
    void Reference(const std::string& name) override {
        Space();
        Put("{ " + name + " }");
        NewLine();
    }
    void NewLine() override {
        if (!lineStart_) Put("\n");
    }

   private:
    void Sep(Tok sep) { Put(FindToken(sep)->text); }
    void Space() {
        if (lineStart_)
            Put(std::string(size_t(std::max(depth_, 0)), ' '));
        else if (!glue_)
            Put(" ");
        glue_ = false;
    }
    void Put(std::string_view s) {
        out_.insert(out_.end(), s.begin(), s.end());
        // An empty piece, such as the indent at depth 0, leaves the flag alone; back() on an empty
        // view is undefined.
        if (!s.empty()) lineStart_ = s.back() == '\n';
    }
    std::vector<uint8_t>& out_;
    bool lineStart_ = false;  // the header goes before the sink's first line
    bool glue_ = false;
    int depth_ = 0;
};

// Both encodings get the same token sequence. A member "array DWORD indices[nIndices];" goes out
// as Array, Dword, the name indices, OBracket, the name nIndices, CBracket, Semicolon.
void WriteTemplate(const TemplateDef& def, Sink& out) {
    out.Punct(Tok::Template);
    out.Name(def.name);
    out.Punct(Tok::OBrace);
    out.Guid(def.guid);
    out.NewLine();
    for (const Member& m : def.members) {
        if (!m.dims.empty()) out.Punct(Tok::Array);
        if (m.type == Tok::Name)
            out.Name(m.tmpl->name);
        else
            out.Punct(m.type);
        if (!m.name.empty()) out.Name(m.name);
        for (const Dimension& d : m.dims) {
            out.Punct(Tok::OBracket);
            if (d.member.empty())
                out.Integer(d.constant);
            else
                out.Name(d.member);
            out.Punct(Tok::CBracket);
        }
        out.Punct(Tok::Semicolon);
    }
    if (def.openness == Openness::Open) {
        out.Punct(Tok::OBracket);
        out.Punct(Tok::Dot);
        out.Punct(Tok::Dot);
        out.Punct(Tok::Dot);
        out.Punct(Tok::CBracket);
        out.NewLine();
    } else if (def.openness == Openness::Restricted) {
        out.Punct(Tok::OBracket);
        for (size_t i = 0; i < def.allowed.size(); ++i) {
            if (i) out.Punct(Tok::Comma);
            out.Name(def.allowed[i].name);
            if (def.allowed[i].guid) out.Guid(*def.allowed[i].guid);
        }
        out.Punct(Tok::CBracket);
        out.NewLine();
    }
    out.Punct(Tok::CBrace);
}

// Walks packed bytes member by member, as the reader lays them out.
class DataWalker {
   public:
    DataWalker(const std::vector<uint8_t>& bytes, Sink& out) : bytes_(bytes), out_(out) {}

    // Recurses through nested templates while pos_ runs on over the shared bytes. counts belongs
    // to one instance, so a dimension can name just an earlier member of the same template. With
    // VertexDuplicationIndices, nIndices 3 and nOriginalVertices 2 are followed by three DWORDs:
    // 20 bytes in all, in text "3; 2; 0, 1, 2;".
    void Instance(const TemplateDef& def, bool top = false) {
        std::vector<std::pair<const std::string*, int64_t>> counts;
        for (const Member& m : def.members) {
            uint64_t n = 1;
            for (const Dimension& d : m.dims) {
                int64_t size = d.constant;
                if (!d.member.empty()) {
                    // Stands for "not found", so one test below refuses both an unknown name and a
                    // negative count from a signed member.
                    size = -1;
                    for (auto& [name, value] : counts)
                        if (*name == d.member) size = value;
                    if (size < 0) Fail(E_INVALIDARG);
                }
                // Checking after each factor, not once at the end, keeps the running product small
                // before the next multiplication. This is a coarse bound against the whole buffer;
                // Take does the exact check.
                n *= uint64_t(size);
                if (n > bytes_.size()) Fail(E_INVALIDARG);  // each element takes a byte at least
            }
            int64_t last = 0;
            for (uint64_t i = 0; i < n; ++i) {
                Tok sep = m.dims.empty() || i + 1 == n ? Tok::Semicolon : Tok::Comma;
                last = Value(m, sep);
            }
            if (top) out_.NewLine();  // text: one line per member of the object itself
            // Array sizes can come from single, named integer members; Value returns 0 for other
            // types, which must not be mistaken for a count.
            bool counted = m.type == Tok::Word || m.type == Tok::Dword || m.type == Tok::Sword ||
                           m.type == Tok::Sdword || m.type == Tok::Char || m.type == Tok::Uchar;
            if (m.dims.empty() && counted && !m.name.empty()) counts.emplace_back(&m.name, last);
        }
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }

   private:
    const uint8_t* Take(size_t n) {
        // pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + n might.
        if (n > bytes_.size() - pos_) Fail(E_INVALIDARG);
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }
    template <typename T>
    T Read() {
        T v;
        // Packed members have no padding and may be misaligned, hence the copy.
        std::memcpy(&v, Take(sizeof(T)), sizeof(T));
        return v;
    }
    int64_t Value(const Member& m, Tok sep) {
        int64_t v = 0;
        switch (m.type) {
            case Tok::Word: v = Read<uint16_t>(); break;
            case Tok::Sword: v = Read<int16_t>(); break;
            case Tok::Dword: v = Read<uint32_t>(); break;
            case Tok::Sdword: v = Read<int32_t>(); break;
            case Tok::Char: v = Read<int8_t>(); break;
            case Tok::Uchar: v = Read<uint8_t>(); break;
            case Tok::Float: out_.FloatValue(Read<float>(), sep); return 0;
            // Narrowed because the header announces 32-bit floats in both encodings.
            case Tok::Double: out_.FloatValue(float(Read<double>()), sep); return 0;
            case Tok::Lpstr:
            case Tok::Cstring: {
                // Reads back the address that PackedData::String stored, so the builder must still
                // be alive during Write.
                const char* s = Read<const char*>();
                if (!s) Fail(E_INVALIDARG);
                out_.StringValue(s, sep);
                return 0;
            }
            case Tok::Name:
                Instance(*m.tmpl);
                out_.EndInstance(sep);
                return 0;
            default: Fail(E_INVALIDARG);
        }
        // Binary lists hold DWORDs: a signed value goes as its 32-bit pattern.
        out_.IntValue(v, sep);
        return v;
    }

    const std::vector<uint8_t>& bytes_;
    Sink& out_;
    size_t pos_ = 0;
};

// Emits type, optional name and id, the members, then the children, depth first. Top objects start
// at depth 0, so 256 still passes. A failure may come after part of the object is written; that
// does no harm because Write drops its buffer then.
void WriteObject(const XObject& obj, const TemplateSet& known, Sink& out, int depth) {
    if (depth > kMaxDepth) Fail(E_INVALIDARG);
    const auto* def = known.Find(obj.type);
    if (!def) Fail(E_INVALIDARG);
    out.Name(obj.type);
    if (!obj.name.empty()) out.Name(obj.name);
    out.Punct(Tok::OBrace);
    if (obj.id) {
        out.Guid(*obj.id);
        out.NewLine();
    }
    DataWalker walker(obj.data.bytes(), out);
    walker.Instance(**def, true);
    // Bytes left over mean that data and template disagree, just as missing bytes do.
    if (!walker.AtEnd()) Fail(E_INVALIDARG);
    for (const XObject::Child& c : obj.children) {
        if (c.object) {
            const auto* childDef = known.Find(c.object->type);
            if (!childDef || !(*def)->AllowsChild(**childDef)) Fail(E_INVALIDARG);
            WriteObject(*c.object, known, out, depth + 1);
        } else {
            if (c.reference.empty()) Fail(E_INVALIDARG);
            out.Reference(c.reference);
        }
    }
    out.Punct(Tok::CBrace);
}

}  // namespace

XWriter::XWriter() : known_(std::make_unique<TemplateSet>()) {
    std::string_view text = StandardTemplateText();
    ParseTemplateFile({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, *known_);
}

// Takes every template known at this moment, so call it before DeclareTemplates; otherwise names
// declared there are listed a second time.
void XWriter::DeclareStandardTemplates() {
    for (const auto& def : known_->InOrder()) declared_.push_back(def->name);
}
// Defined here because TemplateSet is incomplete in the header and unique_ptr needs the full type
// to delete it.
XWriter::~XWriter() = default;

HRESULT XWriter::DeclareTemplates(std::string_view text) {
    std::string file(text.substr(0, 4) == "xof " ? "" : "xof 0303txt 0032\n");
    file += text;
    try {
        // Parsing works on a copy, so a bad declaration halfway through the text leaves known_ and
        // declared_ as they were. Later declarations in the same text can use earlier ones through
        // scratch.
        TemplateSet scratch = *known_;
        TokenStream ts = Tokenize({reinterpret_cast<const uint8_t*>(file.data()), file.size()});
        std::vector<std::string> names;
        size_t pos = 0;
        while (pos < ts.tokens.size()) {
            if (ts.tokens[pos].kind != Tok::Template) return DXFILEERR_PARSEERROR;
            names.push_back(ts.tokens[pos + 1 < ts.tokens.size() ? pos + 1 : pos].text);
            pos = ParseTemplate(ts, pos, scratch);
        }
        *known_ = std::move(scratch);
        declared_.insert(declared_.end(), names.begin(), names.end());
        return DXFILE_OK;
    } catch (const Error& e) {
        return e.hr;
    }
}

HRESULT XWriter::Write(const std::vector<XObject>& objects, Encoding encoding, std::vector<uint8_t>& out) const {
    std::vector<uint8_t> bytes;
    const char* header = encoding == Encoding::Binary ? "xof 0303bin 0032" : "xof 0303txt 0032";
    bytes.insert(bytes.end(), header, header + kHeaderBytes);
    try {
        std::unique_ptr<Sink> sink;
        BinarySink* binary = nullptr;
        if (encoding == Encoding::Binary) {
            auto b = std::make_unique<BinarySink>(bytes);
            binary = b.get();
            sink = std::move(b);
        } else {
            sink = std::make_unique<TextSink>(bytes);
            // Ends the header line: lineStart_ begins as false, so this writes exactly one line
            // break.
            sink->NewLine();
        }
        // Relies on each name in declared_ being present in known_, as the result of Find is not
        // tested.
        for (const std::string& name : declared_) WriteTemplate(**known_->Find(name), *sink);
        for (const XObject& obj : objects) WriteObject(obj, *known_, *sink, 0);
        if (binary) binary->Flush();
    } catch (const Error& e) {
        return e.hr;
    }
    // The caller's buffer is replaced on success alone; after an error it keeps its old content.
    out = std::move(bytes);
    return DXFILE_OK;
}

}  // namespace xfile
