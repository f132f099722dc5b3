// The X-file writer: what it writes, binary or text, reads back as the same data.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "xfile_test_files.h"
#include "xfile_writer.h"

namespace {

using namespace xftest;
using xfile::Encoding;
using xfile::XObject;
using xfile::XWriter;

// Builds object trees with XWriter, writes them as binary and as text, and reads the bytes back
// through an IDirectXFile to compare with the source data or a hand-written model. BuildModel
// supplies the tree that several tests share, and the fixture holds the file object that reads and
// the writer that has been taught the skin header below. Templates have to be declared before a
// Write that uses them, because objects are checked against their template. The last tests turn to
// refusals: bad data must fail and leave the output buffer alone.
constexpr std::string_view kSkinHeaderTemplate = R"(
template XSkinMeshHeader {
 <3CF169CE-FF7C-44ab-93C0-F78F62D172E2>
 WORD nMaxSkinWeightsPerVertex;
 WORD nMaxSkinWeightsPerFace;
 WORD nBones;
}
)";

// ty lands at index 13 of the sixteen floats, the y of the translation row, so Matrix(hips, 2.5f)
// ends in 0, 2.5, 0, 1 and everything before it stays identity.
void Matrix(XObject& parent, float ty) {
    parent.Add("FrameTransformMatrix").data.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, ty, 0, 1});
}

// The hand-written model of the reader tests, built through the writer's objects.
std::vector<XObject> BuildModel() {
    std::vector<XObject> top;
    XObject& root = top.emplace_back("Frame", "Root");
    Matrix(root, 0);
    XObject& hips = root.Add("Frame", "Hips");
    Matrix(hips, 2.5f);
    XObject& body = hips.Add("Frame").Add("Mesh", "Body");
    body.data.Dword(4).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
    // Two faces as ten values: the face count 2, then 3 with corners 0 1 2, then 4 with corners 1
    // 3 2 0. The binary list test looks for this run, so a change here has to be made there as
    // well.
    body.data.Dword(2).Dword(3).Dword(0).Dword(1).Dword(2).Dword(4).Dword(1).Dword(3).Dword(2).Dword(0);
    XObject& list = body.Add("MeshMaterialList");
    // One material for two faces, with index 0 for both.
    list.data.Dword(1).Dword(2).Dword(0).Dword(0);
    XObject& skin = list.Add("Material", "Skin");
    // Eleven floats in member order: four of face colour, the power 5, three of specular and three
    // of emissive colour.
    skin.data.Floats({0.9f, 0.8f, 0.7f, 1.0f, 5.0f, 0.5f, 0.5f, 0.5f, 0.1f, 0, 0});
    skin.Add("TextureFilename").data.String("maps\\skin.bmp");
    // Three words in the order of kSkinHeaderTemplate: 3 weights per vertex, 2 per face, 1 bone.
    body.Add("XSkinMeshHeader").data.Word(3).Word(2).Word(1);
    XObject& board = root.Add("Frame", "Board");
    XObject& boardMesh = board.Add("Mesh");
    boardMesh.data.Dword(3).Floats({0, 0, 0, 2, 0, 0, 0, 0, 2}).Dword(1).Dword(3).Dword(0).Dword(1).Dword(2);
    XObject& boardList = boardMesh.Add("MeshMaterialList");
    boardList.data.Dword(1).Dword(1).Dword(0);
    // The board takes its material by name from the body's list, so the model covers a reference
    // among data children as well as nested objects.
    boardList.AddReference("Skin");

    // Growing top can move its elements, which would leave root dangling, so the whole frame tree
    // is finished before this line and root is not used after it.
    XObject& set = top.emplace_back("AnimationSet", "Swim");
    XObject& anim = set.Add("Animation");
    anim.AddReference("Hips");
    XObject& key = anim.Add("AnimationKey");
    // Key type 4 with two keys. Each key is a time, the value count 16 and a 4x4 matrix: identity
    // at time 0, then a move of 1 along y at time 160.
    key.data.Dword(4).Dword(2);
    key.data.Dword(0).Dword(16).Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    key.data.Dword(160).Dword(16).Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1});
    anim.Add("AnimationOptions").data.Dword(1).Dword(0);
    return top;
}

class XFileWriter : public ::testing::Test {
   protected:
    void SetUp() override {
        file = NewFile();
        // Without this the writer refuses BuildModel, whose body carries an XSkinMeshHeader; the
        // plain writer in the template block test shows that result.
        ASSERT_EQ(writer.DeclareTemplates(kSkinHeaderTemplate), DXFILE_OK);
    }
    void TearDown() override { file->Release(); }
    // EXPECT and not ASSERT, because a fatal assertion can only return from a void function. After
    // a failed write the test goes on with whatever out holds.
    std::vector<uint8_t> Written(const std::vector<XObject>& objects, Encoding encoding) {
        std::vector<uint8_t> out;
        EXPECT_EQ(writer.Write(objects, encoding, out), DXFILE_OK);
        return out;
    }

    IDirectXFile* file = nullptr;
    XWriter writer;
};

TEST_F(XFileWriter, written_model_reads_back_as_the_hand_written_one) {
    const std::string expected = DumpFile(file, Bytes(kTextModel));
    // A dump that starts with "error" would let two reads failing in the same way compare as
    // equal, so the reference has to be a real dump first.
    ASSERT_EQ(expected.rfind("error", 0), std::string::npos);
    for (Encoding e : {Encoding::Binary, Encoding::Text}) {
        std::vector<uint8_t> bytes = Written(BuildModel(), e);
        const char* header = e == Encoding::Binary ? "xof 0303bin 0032" : "xof 0303txt 0032";
        // Guards the 16-byte header slice below against running past a short result.
        ASSERT_GE(bytes.size(), 16u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), header);
        EXPECT_EQ(DumpFile(file, bytes), expected) << std::string(bytes.begin(), bytes.end());
    }
}

TEST_F(XFileWriter, binary_lists_run_across_members_and_nested_instances) {
    std::vector<uint8_t> bytes = Written(BuildModel(), Encoding::Binary);
    // The body's nFaces and both faces as one INTEGER_LIST of ten values.
    const uint8_t faces[] = {6, 0, 10, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    // The pattern is the list token 6, the count 10 and the first four values 2, 3, 0, 1, all
    // little-endian. A writer that started a new list for each face would give a smaller count and
    // not match.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(faces), std::end(faces)), bytes.end());
    // The material's eleven floats, two nested colours included, as one FLOAT_LIST.
    const uint8_t material[] = {7, 0, 11, 0, 0, 0};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(material), std::end(material)), bytes.end());
}

TEST_F(XFileWriter, floats_come_back_bit_for_bit_in_both_encodings) {
    // Values that a short decimal or a plain == would let slip: negative zero, a denormal, both
    // ends of the normal range and fractions with no exact binary form.
    const float values[] = {0.1f, -0.0f, 1.0f / 3.0f, FLT_MAX, -FLT_MIN, std::numeric_limits<float>::denorm_min(),
                            16777215.0f, 1e-7f, -123456.789f};
    for (Encoding e : {Encoding::Binary, Encoding::Text}) {
        std::vector<XObject> top;
        for (float v : values) top.emplace_back("Coords2d").data.Float(v).Float(-v);
        IDirectXFileEnumObject* en = nullptr;
        std::vector<uint8_t> bytes = Written(top, e);
        ASSERT_EQ(OpenMemory(file, bytes, &en), DXFILE_OK);
        for (float v : values) {
            IDirectXFileData* d = nullptr;
            ASSERT_EQ(en->GetNextDataObject(&d), DXFILE_OK);
            DWORD size = 0;
            void* p = nullptr;
            ASSERT_EQ(d->GetData(nullptr, &size, &p), DXFILE_OK);
            ASSERT_EQ(size, 8u);
            float back[2];
            std::memcpy(back, p, 8);
            // Bytes are compared because -0.0f == 0.0f is true, so a lost sign would go unseen.
            EXPECT_EQ(std::memcmp(&back[0], &v, 4), 0) << v;
            float neg = -v;
            EXPECT_EQ(std::memcmp(&back[1], &neg, 4), 0) << -v;
            d->Release();
        }
        en->Release();
    }
}

TEST_F(XFileWriter, every_member_type_round_trips) {
    // The bracketed list names one allowed child with its GUID and one without, so both forms are
    // parsed, and AllTypes may nest in itself.
    ASSERT_EQ(writer.DeclareTemplates(R"(
template AllTypes {
 <A1B2C3D4-0001-0002-0003-000000000001>
 WORD w; SWORD sw; DWORD dw; SDWORD sdw; CHAR c; UCHAR uc; FLOAT f; DOUBLE d; STRING s;
 array WORD grid[2][3];
 array STRING names[2];
 Coords2d uv;
 [AllTypes <A1B2C3D4-0001-0002-0003-000000000001>, Vector]
})"),
              DXFILE_OK);
    std::vector<XObject> top;
    XObject& obj = top.emplace_back("AllTypes", "all");
    double d = 1.5;
    int16_t sw = -2;
    int32_t sdw = -70000;
    int8_t c = -5;
    uint8_t uc = 250;
    // Data is appended in member order with no padding. The values sit where a wrong width or sign
    // shows: -70000 does not fit 16 bits, and 250 would turn into -6 as a signed byte.
    obj.data.Word(65535).Bytes(&sw, 2).Dword(0xFFFFFFFFu).Bytes(&sdw, 4).Bytes(&c, 1).Bytes(&uc, 1);
    obj.data.Float(-2.5f).Bytes(&d, 8).String("with spaces and \\ slash");
    for (uint16_t i = 0; i < 6; ++i) obj.data.Word(i);
    obj.data.String("a").String("").Floats({0.25f, 0.75f});
    obj.Add("Vector").data.Floats({1, 2, 3});
    obj.Add("AllTypes").data.Word(1).Bytes(&sw, 2).Dword(2).Bytes(&sdw, 4).Bytes(&c, 1).Bytes(&uc, 1);
    // Add was chained straight into data above, so the new child is reached again through the
    // parent's list to append its remaining members.
    obj.children.back().object->data.Float(0).Bytes(&d, 8).String("x");
    for (uint16_t i = 0; i < 6; ++i) obj.children.back().object->data.Word(i);
    obj.children.back().object->data.String("b").String("c").Floats({0, 0});

    for (Encoding e : {Encoding::Binary, Encoding::Text}) {
        std::vector<uint8_t> bytes = Written(top, e);
        // The file carries its own template: a file object with the standard block reads it.
        IDirectXFileEnumObject* en = nullptr;
        ASSERT_EQ(OpenMemory(file, bytes, &en), DXFILE_OK) << std::string(bytes.begin(), bytes.end());
        IDirectXFileData* data = nullptr;
        ASSERT_EQ(en->GetNextDataObject(&data), DXFILE_OK);
        DWORD size = 0;
        void* p = nullptr;
        ASSERT_EQ(data->GetData(nullptr, &size, &p), DXFILE_OK);
        const size_t fixed = 2 + 2 + 4 + 4 + 1 + 1 + 4 + 8;
        // With 8-byte pointers this is 26 + 8 + 12 + 16 + 8 = 70: the scalars, s, grid, names and
        // uv.
        ASSERT_EQ(size, fixed + sizeof(char*) + 12 + 2 * sizeof(char*) + 8);
        const auto* b = static_cast<const uint8_t*>(p);
        // Everything but the three string pointers is the same bytes.
        EXPECT_EQ(std::memcmp(b, obj.data.bytes().data(), fixed), 0);
        // Offset 34 is grid, past the 26 fixed bytes and the pointer of s, which is counted here
        // as 8 bytes.
        EXPECT_EQ(std::memcmp(b + fixed + 8, obj.data.bytes().data() + fixed + 8, 12), 0);
        EXPECT_EQ(std::memcmp(b + size - 8, obj.data.bytes().data() + size - 8, 8), 0);
        const char* s;
        std::memcpy(&s, b + fixed, sizeof s);
        EXPECT_STREQ(s, "with spaces and \\ slash");
        // 26 + 8 + 12 + 8 = 54 is the second entry of names, the empty string, which has to come
        // back as "" and not as a null pointer.
        std::memcpy(&s, b + fixed + 8 + 12 + 8, sizeof s);
        EXPECT_STREQ(s, "");
        DWORD gridSize = 0;
        // Asking by member name gives the size of that member alone: 2 x 3 words of 2 bytes.
        ASSERT_EQ(data->GetData("grid", &gridSize, &p), DXFILE_OK);
        EXPECT_EQ(gridSize, 12u);
        // Both children, the restricted list allowing them.
        IDirectXFileObject* child = nullptr;
        int children = 0;
        while (data->GetNextObject(&child) == DXFILE_OK) {
            ++children;
            child->Release();
        }
        EXPECT_EQ(children, 2);
        data->Release();
        en->Release();
    }
}

TEST_F(XFileWriter, template_block_written_by_the_writer_registers) {
    XWriter blockWriter;
    ASSERT_EQ(blockWriter.DeclareTemplates(std::string_view(reinterpret_cast<const char*>(D3DRM_XTEMPLATES),
                                                            D3DRM_XTEMPLATE_BYTES)),
              DXFILE_OK);
    ASSERT_EQ(blockWriter.DeclareTemplates(kSkinHeaderTemplate), DXFILE_OK);
    for (Encoding e : {Encoding::Binary, Encoding::Text}) {
        std::vector<uint8_t> block;
        // With no objects the output is the declared templates alone, which is what
        // RegisterTemplates takes.
        ASSERT_EQ(blockWriter.Write({}, e, block), DXFILE_OK);
        IDirectXFile* fresh = nullptr;
        ASSERT_EQ(DirectXFileCreate(&fresh), DXFILE_OK);
        ASSERT_EQ(fresh->RegisterTemplates(block.data(), DWORD(block.size())), DXFILE_OK);
        // A file object that knows only the written block reads the model as the reference does.
        XWriter plain;
        std::vector<uint8_t> model;
        ASSERT_EQ(plain.Write(BuildModel(), Encoding::Binary, model), E_INVALIDARG);  // no skin header known
        // The model is binary in both rounds; e changes only the encoding of the template block.
        ASSERT_EQ(writer.Write(BuildModel(), Encoding::Binary, model), DXFILE_OK);
        EXPECT_EQ(DumpFile(fresh, model), DumpFile(file, Bytes(kTextModel)));
        fresh->Release();
    }
}

// Sizes are checked from both sides: a Vector needs 12 bytes and is given 8, then 16. The MeshFace
// claims 1000000 indices with only 4 bytes behind the count. The last two cases use text because
// the value itself is what that encoding refuses.
TEST_F(XFileWriter, data_that_does_not_fit_its_template_is_refused) {
    struct Case {
        const char* what;
        void (*build)(std::vector<XObject>&);
        Encoding encoding;
    };
    const Case cases[] = {
        {"unknown template", [](std::vector<XObject>& t) { t.emplace_back("NoSuch"); }, Encoding::Binary},
        {"too few bytes", [](std::vector<XObject>& t) { t.emplace_back("Vector").data.Floats({1, 2}); },
         Encoding::Binary},
        {"bytes left over", [](std::vector<XObject>& t) { t.emplace_back("Vector").data.Floats({1, 2, 3, 4}); },
         Encoding::Binary},
        {"array longer than the data",
         [](std::vector<XObject>& t) { t.emplace_back("MeshFace").data.Dword(1000000).Dword(1); },
         Encoding::Binary},
        {"null string",
         [](std::vector<XObject>& t) {
             const char* null = nullptr;
             t.emplace_back("TextureFilename").data.Bytes(&null, sizeof null);
         },
         Encoding::Binary},
        {"child the template refuses",
         [](std::vector<XObject>& t) { t.emplace_back("AnimationSet").Add("Frame"); }, Encoding::Binary},
        {"not a number in text",
         [](std::vector<XObject>& t) {
             t.emplace_back("Coords2d").data.Floats({std::numeric_limits<float>::quiet_NaN(), 0});
         },
         Encoding::Text},
        {"quote in a text string",
         [](std::vector<XObject>& t) { t.emplace_back("TextureFilename").data.String("a\"b"); }, Encoding::Text},
    };
    for (const Case& c : cases) {
        std::vector<XObject> top;
        c.build(top);
        // Filled beforehand so that a refused write can be seen to leave the caller's buffer as it
        // was.
        std::vector<uint8_t> out = {1, 2, 3};
        EXPECT_EQ(writer.Write(top, c.encoding, out), E_INVALIDARG) << c.what;
        EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3})) << c.what;
    }
}

TEST_F(XFileWriter, damaged_template_text_declares_nothing) {
    EXPECT_EQ(writer.DeclareTemplates("template Broken { <11111111-2222-3333-4444-555555555555> Unknown u; }"),
              DXFILEERR_NOTEMPLATE);
    std::vector<XObject> top;
    // The name must still be unknown after the failed declaration, so no half-read template may
    // stay behind.
    top.emplace_back("Broken");
    std::vector<uint8_t> out;
    EXPECT_EQ(writer.Write(top, Encoding::Binary, out), E_INVALIDARG);
}

}  // namespace
