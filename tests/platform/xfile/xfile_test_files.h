// Hand-written X files for the reader and writer tests (one small model as text and as binary
// tokens) and helpers that load a file and dump what the component hands back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "dxfile.h"

namespace xftest {

inline constexpr GUID kSkinHeaderId = {0x3cf169ce, 0xff7c, 0x44ab, {0x93, 0xc0, 0xf7, 0x8f, 0x62, 0xd1, 0x72, 0xe2}};

// The model: a frame tree with two meshes (the second refers to the first one's material), a
// file-declared template, and an animation set whose track refers to a nested frame.
inline constexpr std::string_view kTextModel = R"(xof 0303txt 0032
// declared by the file itself
template XSkinMeshHeader {
 <3CF169CE-FF7C-44ab-93C0-F78F62D172E2>
 WORD nMaxSkinWeightsPerVertex;
 WORD nMaxSkinWeightsPerFace;
 WORD nBones;
}

Frame Root {
 FrameTransformMatrix {
  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;
 }
 Frame Hips {
  FrameTransformMatrix {
   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,2.5,0.0,1.0;;
  }
  Frame {
   Mesh Body {
    4;
    0.0;0.0;0.0;,
    1.0;0.0;0.0;,
    0.0;1.0;0.0;,
    1.0;1.0;0.0;;
    2;
    3;0,1,2;,
    4;1,3,2,0;;
    MeshMaterialList {
     1;
     2;
     0,0;;
     Material Skin {
      0.9;0.8;0.7;1.0;;
      5.0;
      0.5;0.5;0.5;;
      0.1;0.0;0.0;;
      TextureFilename {
       "maps\skin.bmp";
      }
     }
    }
    XSkinMeshHeader {
     3;
     2;
     1;
    }
   }
  }
 }
 Frame Board {
  Mesh {
   3;
   0.0;0.0;0.0;,
   2.0;0.0;0.0;,
   0.0;0.0;2.0;;
   1;
   3;0,1,2;;
   MeshMaterialList {
    1;
    1;
    0;;
    { Skin }
   }
  }
 }
}

# a second top-level object
AnimationSet Swim {
 Animation {
  { Hips }
  AnimationKey {
   4;
   2;
   0;16;1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;,
   160;16;1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,1.0,0.0,1.0;;;
  }
  AnimationOptions {
   1;
   0;
  }
 }
}
)";

// Binary tokens written one by one, so a test decides where each list starts and ends.
class Bin {
   public:
    explicit Bin(std::string_view header = "xof 0303bin 0032") { bytes.assign(header.begin(), header.end()); }
    Bin& Tok(uint16_t t) {
        bytes.push_back(uint8_t(t));
        bytes.push_back(uint8_t(t >> 8));
        return *this;
    }
    Bin& Dword(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    Bin& Name(std::string_view s) { return Tok(1).Dword(uint32_t(s.size())).Raw(s); }
    Bin& String(std::string_view s, uint16_t end = 20) { return Tok(2).Dword(uint32_t(s.size())).Raw(s).Tok(end); }
    Bin& Integer(uint32_t v) { return Tok(3).Dword(v); }
    Bin& Guid(const GUID& g) {
        Tok(5).Dword(g.Data1);
        Tok(g.Data2).Tok(g.Data3);
        bytes.insert(bytes.end(), g.Data4, g.Data4 + 8);
        return *this;
    }
    Bin& Ints(std::initializer_list<uint32_t> values) {
        Tok(6).Dword(uint32_t(values.size()));
        for (uint32_t v : values) Dword(v);
        return *this;
    }
    Bin& Floats(std::initializer_list<float> values) {
        Tok(7).Dword(uint32_t(values.size()));
        for (float f : values) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            Dword(bits);
        }
        return *this;
    }
    Bin& Open() { return Tok(10); }
    Bin& Close() { return Tok(11); }
    Bin& Semi() { return Tok(20); }
    Bin& Raw(std::string_view s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// The same model as kTextModel in binary tokens. Lists run across members and nested instances
// (the face list holds nFaces and both MeshFace instances), one value comes as a lone INTEGER.
inline std::vector<uint8_t> BinaryModel() {
    Bin b;
    // template XSkinMeshHeader { <guid> WORD ...; WORD ...; WORD ...; }
    b.Tok(31).Name("XSkinMeshHeader").Open().Guid(kSkinHeaderId);
    b.Tok(40).Name("nMaxSkinWeightsPerVertex").Semi();
    b.Tok(40).Name("nMaxSkinWeightsPerFace").Semi();
    b.Tok(40).Name("nBones").Semi();
    b.Close();

    b.Name("Frame").Name("Root").Open();
    b.Name("FrameTransformMatrix").Open().Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).Semi().Close();
    b.Name("Frame").Name("Hips").Open();
    b.Name("FrameTransformMatrix").Open().Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2.5f, 0, 1}).Close();
    b.Name("Frame").Open();
    b.Name("Mesh").Name("Body").Open();
    b.Ints({4}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    b.Ints({2, 3, 0, 1, 2, 4, 1, 3, 2, 0});
    b.Name("MeshMaterialList").Open().Ints({1, 2, 0, 0});
    b.Name("Material").Name("Skin").Open().Floats({0.9f, 0.8f, 0.7f, 1.0f, 5.0f, 0.5f, 0.5f, 0.5f, 0.1f, 0, 0});
    b.Name("TextureFilename").Open().String("maps\\skin.bmp").Close();
    b.Close();  // Material
    b.Close();  // MeshMaterialList
    b.Name("XSkinMeshHeader").Open().Ints({3, 2, 1}).Close();
    b.Close();  // Mesh
    b.Close();  // unnamed Frame
    b.Close();  // Hips
    b.Name("Frame").Name("Board").Open();
    b.Name("Mesh").Open().Ints({3}).Floats({0, 0, 0, 2, 0, 0, 0, 0, 2}).Integer(1).Ints({3, 0, 1, 2});
    b.Name("MeshMaterialList").Open().Ints({1, 1, 0}).Open().Name("Skin").Close().Close();
    b.Close();  // Mesh
    b.Close();  // Board
    b.Close();  // Root

    b.Name("AnimationSet").Name("Swim").Open();
    b.Name("Animation").Open();
    b.Open().Name("Hips").Close();
    b.Name("AnimationKey").Open().Ints({4, 2, 0, 16});
    b.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).Ints({160, 16});
    b.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}).Close();
    b.Name("AnimationOptions").Open().Ints({1, 0}).Close();
    b.Close();  // Animation
    b.Close();  // AnimationSet
    return b.bytes;
}

inline std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A file object with the standard templates registered.
inline IDirectXFile* NewFile() {
    IDirectXFile* file = nullptr;
    EXPECT_EQ(DirectXFileCreate(&file), DXFILE_OK);
    EXPECT_EQ(file->RegisterTemplates(D3DRM_XTEMPLATES, D3DRM_XTEMPLATE_BYTES), DXFILE_OK);
    return file;
}

// Opens bytes from memory; the result of CreateEnumObject, the enumerator in *out on success.
inline HRESULT OpenMemory(IDirectXFile* file, const std::vector<uint8_t>& bytes, IDirectXFileEnumObject** out) {
    DXFILELOADMEMORY mem{const_cast<uint8_t*>(bytes.data()), DWORD(bytes.size())};
    return file->CreateEnumObject(&mem, DXFILELOAD_FROMMEMORY, out);
}

inline std::string GuidText(const GUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

inline std::string NameOf(IDirectXFileObject* obj) {
    DWORD len = 0;
    if (obj->GetName(nullptr, &len) != DXFILE_OK || len == 0) return "";
    std::string name(len, '\0');
    if (obj->GetName(name.data(), &len) != DXFILE_OK) return "?";
    name.resize(len - 1);
    return name;
}

// One line per object: type, name, data (hex; the STRING of a TextureFilename as text), then
// its children indented; a reference shows what it resolves to.
inline void DumpData(IDirectXFileData* data, int depth, std::string& out) {
    const GUID* type = nullptr;
    DWORD size = 0;
    void* bytes = nullptr;
    ASSERT_EQ(data->GetType(&type), DXFILE_OK);
    ASSERT_EQ(data->GetData(nullptr, &size, &bytes), DXFILE_OK);
    out += std::string(depth, ' ') + GuidText(*type) + " '" + NameOf(data) + "' ";
    if (*type == TID_D3DRMTextureFilename) {
        ASSERT_EQ(size, sizeof(char*));
        const char* s;
        std::memcpy(&s, bytes, sizeof s);
        out += std::string("\"") + s + "\"";
    } else {
        char hex[4];
        for (DWORD i = 0; i < size; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", static_cast<const uint8_t*>(bytes)[i]);
            out += hex;
        }
    }
    out += "\n";
    IDirectXFileObject* child = nullptr;
    while (data->GetNextObject(&child) == DXFILE_OK) {
        IDirectXFileData* childData = nullptr;
        IDirectXFileDataReference* ref = nullptr;
        if (child->QueryInterface(IID_IDirectXFileData, (void**)&childData) == S_OK) {
            DumpData(childData, depth + 1, out);
            childData->Release();
        } else if (child->QueryInterface(IID_IDirectXFileDataReference, (void**)&ref) == S_OK) {
            IDirectXFileData* target = nullptr;
            out += std::string(depth + 1, ' ') + "ref '" + NameOf(ref) + "' -> ";
            if (ref->Resolve(&target) == DXFILE_OK) {
                const GUID* t = nullptr;
                target->GetType(&t);
                out += GuidText(*t) + " '" + NameOf(target) + "'\n";
                target->Release();
            } else {
                out += "unresolved\n";
            }
            ref->Release();
        } else {
            out += "?\n";
        }
        child->Release();
    }
}

// The dump of every top-level object, or "error <code>" when the file does not open.
inline std::string DumpFile(IDirectXFile* file, const std::vector<uint8_t>& bytes) {
    IDirectXFileEnumObject* en = nullptr;
    HRESULT hr = OpenMemory(file, bytes, &en);
    if (hr != DXFILE_OK) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "error %08X", uint32_t(hr));
        return buf;
    }
    std::string out;
    IDirectXFileData* data = nullptr;
    while (en->GetNextDataObject(&data) == DXFILE_OK) {
        DumpData(data, 0, out);
        data->Release();
    }
    en->Release();
    return out;
}

}  // namespace xftest
