// The embedded surfer model joined from its four chunks and read through the DirectX file
// component into a plain tree of objects, shared read-only by the model tests.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <dxfile.h>

#include <Assets.h>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace modeltest {

// 2 << 20 is 2097152 bytes, the expanded size of each chunk before the last.
constexpr uint32_t kChunkBytes = 2u << 20;

// Borrows the asset's bytes and owns nothing, so copies are cheap.
struct Chunk {
    const uint8_t* stream;
    uint32_t compressedSize, expandedSize;
};

inline std::array<Chunk, 4> Chunks() {
    return {Chunk{SurferModel0Asset.stream, SurferModel0Asset.compressedSize, SurferModel0Asset.expandedSize},
            Chunk{SurferModel1Asset.stream, SurferModel1Asset.compressedSize, SurferModel1Asset.expandedSize},
            Chunk{SurferModel2Asset.stream, SurferModel2Asset.compressedSize, SurferModel2Asset.expandedSize},
            Chunk{SurferModel3Asset.stream, SurferModel3Asset.compressedSize, SurferModel3Asset.expandedSize}};
}

// Joined as the loader joins them: each chunk at the running sum of the stored expanded sizes.
inline std::vector<uint8_t> JoinedFile() {
    uint32_t total = 0;
    for (const Chunk& c : Chunks()) total += c.expandedSize;
    // The 4096 spare bytes let the last chunk, too, be offered more room than its stored size.
    std::vector<uint8_t> file(total + 4096);
    uint32_t at = 0;
    for (const Chunk& c : Chunks()) {
        // With room to spare, a stream that expands slightly too far still succeeds and shows up
        // as a wrong length in the check below.
        uLongf room = c.expandedSize + 4096;
        EXPECT_EQ(uncompress(file.data() + at, &room, c.stream, c.compressedSize), Z_OK);
        EXPECT_EQ(room, c.expandedSize);
        // The next start follows the stored size, not the length produced, so one bad chunk does
        // not shift the others.
        at += c.expandedSize;
    }
    // Drops the spare bytes so the reader sees only the file.
    file.resize(total);
    return file;
}

// One object of the file: its type, name, data, and children (references by name).
struct Node {
    GUID type{};
    std::string name;
    std::vector<uint8_t> data;
    // Children are owned here, so raw pointers from Frames and FindFrame last as long as the tree
    // does.
    std::vector<std::unique_ptr<Node>> children;
    // Only the names are kept; finding the frame again goes through FindFrame.
    std::vector<std::string> references;

    // Direct children only, in file order, which the drawing-order test depends on.
    std::vector<const Node*> Frames() const {
        std::vector<const Node*> out;
        for (const auto& c : children)
            if (c->type == TID_D3DRMFrame) out.push_back(c.get());
        return out;
    }
    // Depth first, starting with this node; the first frame of that name wins.
    const Node* FindFrame(const std::string& n) const {
        if (type == TID_D3DRMFrame && name == n) return this;
        for (const auto& c : children)
            if (const Node* f = c->FindFrame(n)) return f;
        return nullptr;
    }
    template <typename T>
    T At(size_t offset) const {
        // Copying avoids any alignment demand on the offset. The caller must keep offset +
        // sizeof(T) within the data.
        T v;
        std::memcpy(&v, data.data() + offset, sizeof(T));
        return v;
    }
};

// Copies one object and, by recursion, everything below it. The caller keeps its reference and
// releases it; the finished node points at nothing in the reader.
inline std::unique_ptr<Node> ReadNode(IDirectXFileData* data) {
    auto node = std::make_unique<Node>();
    const GUID* type = nullptr;
    EXPECT_EQ(data->GetType(&type), DXFILE_OK);
    node->type = *type;
    DWORD length = 0;
    // The first call asks for the length and the second fetches the name. Going through c_str()
    // then cuts the terminator that the length includes.
    if (data->GetName(nullptr, &length) == DXFILE_OK && length > 0) {
        std::string name(length, '\0');
        EXPECT_EQ(data->GetName(name.data(), &length), DXFILE_OK);
        node->name = name.c_str();
    }
    DWORD size = 0;
    void* bytes = nullptr;
    if (data->GetData(nullptr, &size, &bytes) == DXFILE_OK && size > 0) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        // The bytes belong to the file object, so they are copied before it is released.
        node->data.assign(p, p + size);
    }
    IDirectXFileObject* child = nullptr;
    while (data->GetNextObject(&child) == DXFILE_OK) {
        IDirectXFileData* childData = nullptr;
        IDirectXFileDataReference* reference = nullptr;
        // References are tried first and stored by name, so an animation does not pull in a second
        // copy of its frame's subtree. A child that is neither a reference nor data is released
        // and skipped.
        if (child->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(&reference)) == S_OK) {
            IDirectXFileData* target = nullptr;
            EXPECT_EQ(reference->Resolve(&target), DXFILE_OK);
            if (target) {
                DWORD n = 0;
                target->GetName(nullptr, &n);
                std::string name(n, '\0');
                if (n) target->GetName(name.data(), &n);
                node->references.push_back(name.c_str());
                target->Release();
            }
            reference->Release();
        } else if (child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&childData)) == S_OK) {
            node->children.push_back(ReadNode(childData));
            childData->Release();
        }
        child->Release();
    }
    return node;
}

// The file's top-level objects, read once for the whole run (nothing writes them).
inline const std::vector<std::unique_ptr<Node>>& TopLevel() {
    // Runs on the first call only. The joined file dies with the lambda, which is fine because
    // every node holds copies.
    static const std::vector<std::unique_ptr<Node>> objects = [] {
        std::vector<std::unique_ptr<Node>> out;
        const std::vector<uint8_t> file = JoinedFile();
        IDirectXFile* dx = nullptr;
        EXPECT_EQ(DirectXFileCreate(&dx), DXFILE_OK);
        // The standard templates must be known before the enumeration starts, since the reader
        // needs an object's template to parse it.
        EXPECT_EQ(dx->RegisterTemplates(const_cast<unsigned char*>(D3DRM_XTEMPLATES), D3DRM_XTEMPLATE_BYTES), DXFILE_OK);
        DXFILELOADMEMORY memory{const_cast<uint8_t*>(file.data()), DWORD(file.size())};
        IDirectXFileEnumObject* e = nullptr;
        EXPECT_EQ(dx->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &e), DXFILE_OK);
        IDirectXFileData* data = nullptr;
        while (e && e->GetNextDataObject(&data) == DXFILE_OK) {
            out.push_back(ReadNode(data));
            data->Release();
        }
        if (e) e->Release();
        dx->Release();
        return out;
    }();
    return objects;
}

}  // namespace modeltest
