// Data objects: the token stream read against the templates into GetData's packed layout.
#include <algorithm>
#include <cstring>

#include "xfile_internal.h"

namespace xfile {

namespace {

// Hands out member values one at a time. A binary list may run across members, nested
// instances and array elements, so the position inside a list survives between calls.
class Values {
   public:
    explicit Values(const TokenStream& ts) : ts_(ts) {}

    size_t Pos() const { return pos_; }
    void SetPos(size_t pos) { pos_ = pos; }
    bool InList() const { return inList_; }
    bool AtEnd() const { return pos_ >= ts_.tokens.size(); }
    const Token& Peek() const {
        if (AtEnd()) Fail(DXFILEERR_PARSEERROR);
        return ts_.tokens[pos_];
    }
    bool At(Tok kind) const { return !AtEnd() && ts_.tokens[pos_].kind == kind; }
    const Token& Next() {
        if (inList_) Fail(DXFILEERR_PARSEERROR);
        const Token& t = Peek();
        ++pos_;
        return t;
    }
    // Separators between values carry no meaning for us: both encodings may have any number.
    void SkipSeparators() {
        if (inList_) return;
        while (At(Tok::Semicolon) || At(Tok::Comma)) ++pos_;
    }
    // A name where one is expected; keywords spelled in a text file also serve as names.
    bool AtName() const {
        if (inList_ || AtEnd()) return false;
        const Token& t = ts_.tokens[pos_];
        return t.kind == Tok::Name || (!t.text.empty() && t.kind != Tok::String);
    }

    int64_t Integer() {
        for (;;) {
            if (inList_) {
                const Token& t = ts_.tokens[pos_];
                if (t.kind != Tok::IntegerList) Fail(DXFILEERR_PARSEERROR);
                int64_t v = ts_.integers[t.first + index_];
                Step(t);
                return v;
            }
            SkipSeparators();
            const Token& t = Peek();
            if (t.kind == Tok::Integer) {
                ++pos_;
                return t.integer;
            }
            if (t.kind != Tok::IntegerList) Fail(DXFILEERR_PARSEERROR);
            Enter(t);
        }
    }

    double Float() {
        for (;;) {
            if (inList_) {
                const Token& t = ts_.tokens[pos_];
                double v = t.kind == Tok::FloatList ? ts_.floats[t.first + index_]
                                                    : double(ts_.integers[t.first + index_]);
                Step(t);
                return v;
            }
            SkipSeparators();
            const Token& t = Peek();
            if (t.kind == Tok::Integer) {
                ++pos_;
                return double(t.integer);
            }
            if (t.kind != Tok::FloatList && t.kind != Tok::IntegerList) Fail(DXFILEERR_PARSEERROR);
            Enter(t);
        }
    }

    const std::string& String() {
        if (inList_) Fail(DXFILEERR_PARSEERROR);
        SkipSeparators();
        const Token& t = Next();
        if (t.kind != Tok::String) Fail(DXFILEERR_PARSEERROR);
        return t.text;
    }

    // Float values straight from the float list being read, up to `count` of them, each as a
    // FLOAT member's bytes; returns how many (0 when no float list is open, where Float() must
    // read the next value).
    size_t ListFloats(size_t count, uint8_t* to) {
        if (!inList_) return 0;
        const Token& t = ts_.tokens[pos_];
        if (t.kind != Tok::FloatList) return 0;
        const size_t n = std::min<size_t>(count, t.count - index_);
        const double* from = ts_.floats.data() + t.first + index_;
        for (size_t i = 0; i < n; ++i) {
            const float f = float(from[i]);
            std::memcpy(to + i * sizeof f, &f, sizeof f);
        }
        index_ += uint32_t(n);
        if (index_ == t.count) {
            inList_ = false;
            ++pos_;
        }
        return n;
    }

   private:
    void Enter(const Token& t) {
        if (t.count == 0) {
            ++pos_;
            return;
        }
        inList_ = true;
        index_ = 0;
    }
    void Step(const Token& t) {
        if (++index_ == t.count) {
            inList_ = false;
            ++pos_;
        }
    }

    const TokenStream& ts_;
    size_t pos_ = 0;
    bool inList_ = false;
    uint32_t index_ = 0;
};

bool HoldsCount(Tok t) {
    return t == Tok::Word || t == Tok::Dword || t == Tok::Sword || t == Tok::Sdword || t == Tok::Char ||
           t == Tok::Uchar;
}

template <typename T>
void Append(std::vector<uint8_t>& out, T value) {
    size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

class Parser {
   public:
    Parser(const TokenStream& ts, Document& doc)
        : ts_(ts), doc_(doc), in_(ts), budget_(2 * uint64_t(ts.sourceBytes) + 4096) {}

    void Run() {
        while (!in_.AtEnd()) {
            in_.SkipSeparators();
            if (in_.AtEnd()) break;
            if (in_.At(Tok::Template)) {
                in_.SetPos(ParseTemplate(ts_, in_.Pos(), doc_.templates));
                continue;
            }
            doc_.top.push_back(Object(0));
        }
    }

   private:
    std::unique_ptr<DataNode> Object(int depth) {
        if (depth > kMaxDepth) Fail(DXFILEERR_PARSEERROR);
        if (!in_.AtName()) Fail(DXFILEERR_PARSEERROR);
        auto node = std::make_unique<DataNode>();
        const std::string& typeName = in_.Next().text;
        const auto* def = doc_.templates.Find(typeName);
        if (!def) Fail(DXFILEERR_NOTEMPLATE);
        node->tmpl = *def;
        if (in_.AtName()) node->name = in_.Next().text;
        if (in_.Next().kind != Tok::OBrace) Fail(DXFILEERR_PARSEERROR);
        if (in_.At(Tok::Guid)) node->id = in_.Next().guid;
        Instance(*node->tmpl, node->data, &node->members);
        for (;;) {
            // Values left over in a list belong to no member.
            if (in_.InList()) Fail(DXFILEERR_PARSEERROR);
            in_.SkipSeparators();
            const Token& t = in_.Peek();
            if (t.kind == Tok::CBrace) {
                in_.Next();
                return node;
            }
            Child child;
            if (t.kind == Tok::OBrace) {
                in_.Next();
                child.ref = std::make_unique<RefNode>();
                if (in_.AtName()) child.ref->name = in_.Next().text;
                if (in_.At(Tok::Guid)) child.ref->id = in_.Next().guid;
                if (child.ref->name.empty() && !child.ref->id) Fail(DXFILEERR_PARSEERROR);
                if (in_.Next().kind != Tok::CBrace) Fail(DXFILEERR_PARSEERROR);
            } else {
                child.data = Object(depth + 1);
                if (!node->tmpl->AllowsChild(*child.data->tmpl)) Fail(DXFILEERR_PARSEERROR);
            }
            node->children.push_back(std::move(child));
        }
    }

    // One instance of a template, inline: members in order, arrays sized as they are read.
    void Instance(const TemplateDef& def, std::vector<uint8_t>& out, std::vector<MemberSpan>* spans) {
        std::vector<std::pair<const std::string*, int64_t>> counts;
        for (const Member& m : def.members) {
            size_t start = out.size();
            uint64_t n = 1;
            for (const Dimension& d : m.dims) {
                int64_t size = d.constant;
                if (!d.member.empty()) {
                    size = -1;
                    for (auto& [name, value] : counts)
                        if (*name == d.member) size = value;
                    if (size < 0) Fail(DXFILEERR_BADARRAYSIZE);
                }
                if (size != 0 && n > budget_ / uint64_t(size)) Fail(DXFILEERR_BADARRAYSIZE);
                n *= uint64_t(size);
            }
            // Arrays of FLOATs, or of templates made of single FLOATs only (vectors, texture
            // coordinates), are read as one run of floats.
            // The budget is charged as value by value: one a FLOAT, and one more an instance.
            const uint64_t floats = n > 1 ? n * FloatsPerElement(m) : 0;
            const uint64_t cost = floats + (m.type == Tok::Name ? n : 0);
            // No more floats than the file could still hold (each is a pooled value or a token).
            const uint64_t held = ts_.floats.size() + ts_.integers.size() + ts_.tokens.size();
            if (floats != 0 && cost <= budget_ && floats <= held) {
                budget_ -= cost;
                out.resize(start + size_t(floats) * sizeof(float));
                uint8_t* to = out.data() + start;
                for (uint64_t done = 0; done < floats;) {
                    const size_t taken = in_.ListFloats(size_t(floats - done), to + done * sizeof(float));
                    if (taken == 0) {
                        const float f = float(in_.Float());
                        std::memcpy(to + done * sizeof f, &f, sizeof f);
                        ++done;
                    }
                    done += taken;
                }
                if (out.size() > UINT32_MAX) Fail(DXFILEERR_BADARRAYSIZE);
                if (spans) spans->push_back({uint32_t(start), uint32_t(out.size() - start)});
                continue;
            }
            int64_t last = 0;
            for (uint64_t i = 0; i < n; ++i) {
                last = Value(m, out);
                // Room for the array made once, as if every element had the first one's size;
                // no more than the values left in the budget could fill (8 bytes at most each).
                if (i == 0 && n > 1) {
                    const uint64_t first = out.size() - start;
                    const uint64_t room = std::min<uint64_t>(first * (n - 1), 8 * budget_);
                    out.reserve(out.size() + size_t(room));
                }
            }
            if (m.dims.empty() && HoldsCount(m.type) && !m.name.empty()) counts.emplace_back(&m.name, last);
            if (out.size() > UINT32_MAX) Fail(DXFILEERR_BADARRAYSIZE);
            if (spans) spans->push_back({uint32_t(start), uint32_t(out.size() - start)});
        }
    }

    // The FLOAT values one element of an array member holds when that is all it holds; 0 otherwise.
    static uint64_t FloatsPerElement(const Member& m) {
        if (m.type == Tok::Float) return 1;
        if (m.type != Tok::Name || !m.tmpl || m.tmpl->members.empty()) return 0;
        for (const Member& inner : m.tmpl->members)
            if (inner.type != Tok::Float || !inner.dims.empty()) return 0;
        return m.tmpl->members.size();
    }

    // Reads one value of a member into out; returns it when it is an integer.
    int64_t Value(const Member& m, std::vector<uint8_t>& out) {
        if (budget_ == 0) Fail(DXFILEERR_BADARRAYSIZE);
        --budget_;
        switch (m.type) {
            case Tok::Word:
            case Tok::Sword: {
                int64_t v = in_.Integer();
                Append(out, uint16_t(v));
                return m.type == Tok::Sword ? int16_t(v) : uint16_t(v);
            }
            case Tok::Dword:
            case Tok::Sdword: {
                int64_t v = in_.Integer();
                Append(out, uint32_t(v));
                return m.type == Tok::Sdword ? int32_t(v) : uint32_t(v);
            }
            case Tok::Char:
            case Tok::Uchar: {
                int64_t v = in_.Integer();
                Append(out, uint8_t(v));
                return m.type == Tok::Char ? int8_t(v) : uint8_t(v);
            }
            case Tok::Float: Append(out, float(in_.Float())); return 0;
            case Tok::Double: Append(out, in_.Float()); return 0;
            case Tok::Lpstr:
            case Tok::Cstring: {
                const std::string& s = in_.String();
                auto copy = std::make_unique<char[]>(s.size() + 1);
                std::memcpy(copy.get(), s.c_str(), s.size() + 1);
                Append(out, static_cast<const char*>(copy.get()));
                doc_.strings.push_back(std::move(copy));
                return 0;
            }
            case Tok::Name: Instance(*m.tmpl, out, nullptr); return 0;
            default: Fail(DXFILEERR_BADTYPE);
        }
    }

    const TokenStream& ts_;
    Document& doc_;
    Values in_;
    uint64_t budget_;  // values and instances left to read; bounds time and memory on bad sizes
};

const DataNode* FindIn(const DataNode& node, const RefNode& ref) {
    bool match = !ref.name.empty() ? node.name == ref.name : (node.id && *node.id == *ref.id);
    if (match) return &node;
    for (const Child& c : node.children)
        if (c.data)
            if (const DataNode* found = FindIn(*c.data, ref)) return found;
    return nullptr;
}

}  // namespace

const DataNode* Document::Resolve(const RefNode& ref) const {
    for (const auto& node : top)
        if (const DataNode* found = FindIn(*node, ref)) return found;
    return nullptr;
}

std::shared_ptr<Document> ParseDocument(std::span<const uint8_t> file, const TemplateSet& registered) {
    TokenStream ts = Tokenize(file);
    auto doc = std::make_shared<Document>();
    doc->templates = registered;
    Parser(ts, *doc).Run();
    return doc;
}

}  // namespace xfile
