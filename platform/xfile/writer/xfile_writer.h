// Writes X files (binary version 3.3 with 32-bit floats, or the text twin) for the content tools
// and the tests. Objects carry their data in the packed layout that IDirectXFileData::GetData
// hands back, so what is written reads back as the same bytes. Never linked into the saver.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dxfile.h"

namespace xfile {

// The skinned-mesh templates a skinned model file declares before its data, in this order.
inline constexpr const char* kSkinTemplates = R"(
template XSkinMeshHeader {
 <3CF169CE-FF7C-44ab-93C0-F78F62D172E2>
 WORD nMaxSkinWeightsPerVertex;
 WORD nMaxSkinWeightsPerFace;
 WORD nBones;
}
template VertexDuplicationIndices {
 <B8D65549-D7C9-4995-89CF-53A9A8B031E3>
 DWORD nIndices;
 DWORD nOriginalVertices;
 array DWORD indices[nIndices];
}
template SkinWeights {
 <6F0D123B-BAD2-4167-A0D0-80224F25FABB>
 STRING transformNodeName;
 DWORD nWeights;
 array DWORD vertexIndices[nWeights];
 array FLOAT weights[nWeights];
 Matrix4x4 matrixOffset;
}
)";

class TemplateSet;

enum class Encoding { Binary, Text };

// Member values appended in template order, in GetData's layout (WORD 2 bytes, DWORD and FLOAT
// 4, STRING a pointer). The strings live as long as the builder; it moves but does not copy.
class PackedData {
   public:
    PackedData() = default;
    PackedData(PackedData&&) = default;
    PackedData& operator=(PackedData&&) = default;
    PackedData(const PackedData&) = delete;
    PackedData& operator=(const PackedData&) = delete;

    PackedData& Word(uint16_t v);
    PackedData& Dword(uint32_t v);
    PackedData& Float(float v);
    PackedData& Floats(std::initializer_list<float> values);
    PackedData& String(std::string_view s);
    // Raw bytes already in the packed layout (no strings in them).
    PackedData& Bytes(const void* data, size_t size);

    const std::vector<uint8_t>& bytes() const { return bytes_; }

   private:
    std::vector<uint8_t> bytes_;
    std::vector<std::unique_ptr<std::string>> strings_;
};

// One data object: its template name, optional name and id, its data and its children.
struct XObject {
    explicit XObject(std::string type_, std::string name_ = {}) : type(std::move(type_)), name(std::move(name_)) {}

    std::string type;
    std::string name;
    std::optional<GUID> id;
    PackedData data;

    struct Child {
        std::unique_ptr<XObject> object;  // set for a child data object
        std::string reference;            // otherwise the name of the object it refers to
    };
    std::vector<Child> children;

    // Adds a child data object and returns it.
    XObject& Add(std::string type_, std::string name_ = {});
    // Adds a reference to the named object.
    void AddReference(std::string target);
};

class XWriter {
   public:
    // Knows the standard templates from the start.
    XWriter();
    ~XWriter();

    // Template declarations (text, with or without an "xof" header) that the written file
    // itself carries, in order; later objects may use them. DXFILE_OK or the parse error.
    [[nodiscard]] HRESULT DeclareTemplates(std::string_view text);
    // The standard templates as declarations of the written file (a template block).
    void DeclareStandardTemplates();

    // The whole file. E_INVALIDARG when an object's type is unknown or its data does not match
    // its template (sizes, leftover bytes, a null string, text that cannot hold a value).
    [[nodiscard]] HRESULT Write(const std::vector<XObject>& objects, Encoding encoding,
                                std::vector<uint8_t>& out) const;

   private:
    std::unique_ptr<TemplateSet> known_;     // standard and declared templates
    std::vector<std::string> declared_;      // names of the declared ones, in order
};

}  // namespace xfile
