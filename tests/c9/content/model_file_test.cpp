// The embedded surfer model through our DirectX file reader: its chunks, the frame tree, the
// meshes' places in it and the matrix tracks of its one animation set.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "model_fixture.h"

namespace {

using modeltest::Node;
using Matrix = std::array<float, 16>;

// Matrices are stored row by row with the translation in elements 12 to 14.
constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// With row vectors the left factor acts first, so a child's matrix goes left and its parent's
// right. The result must start at zero because the inner loop adds into it.
Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[size_t(i * 4 + j)] += a[size_t(i * 4 + k)] * b[size_t(k * 4 + j)];
    return r;
}

// An EXPECT does not stop the caller, so at() guards the access: a missing object throws instead
// of reading past the vector. The reference stays valid because TopLevel keeps its tree for the
// whole run.
const Node& Root() {
    const auto& top = modeltest::TopLevel();
    EXPECT_EQ(top.size(), 2u);
    return *top.at(0);
}
const Node& AnimationSet() { return *modeltest::TopLevel().at(1); }

TEST(ModelChunks, every_chunk_but_the_last_expands_to_two_mebibytes_and_the_join_is_a_binary_x_file) {
    const auto chunks = modeltest::Chunks();
    // Full chunks of 2097152 bytes put the starts at 0, 2097152, 4194304 and 6291456 when joined
    // by running sum.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(chunks[i].expandedSize, modeltest::kChunkBytes) << i;
    EXPECT_GT(chunks[3].expandedSize, 0u);
    EXPECT_LE(chunks[3].expandedSize, modeltest::kChunkBytes);
    for (const auto& c : chunks) {
        ASSERT_GE(c.compressedSize, 2u);
        EXPECT_EQ(c.stream[0], 0x78);
        EXPECT_EQ(c.stream[1], 0x9C);
    }
    const std::vector<uint8_t> file = modeltest::JoinedFile();
    // The 16 characters are the magic, version 0303, the binary format tag and the 32-bit float
    // size.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 16), "xof 0303bin 0032");
}

TEST(ModelChunks, the_file_declares_the_three_skin_templates_in_order_before_its_objects) {
    const std::vector<uint8_t> file = modeltest::JoinedFile();
    const std::string text(file.begin(), file.end());
    // A binary name: the NAME token, its length, its characters.
    auto name = [](const std::string& n) {
        // The token is 01 00 and the length a little-endian 32-bit number. "SkinWeights" has 11
        // characters and so starts 01 00 0B 00 00 00. Only the lowest length byte is filled in, so
        // names must stay below 256 characters.
        std::string t{'\x01', '\0', char(n.size()), '\0', '\0', '\0'};
        return t + n;
    };
    // Each find gives the first occurrence. A missing name yields npos, the largest size_t, so an
    // absent second or third template fails the comparison in which it stands on the left.
    const size_t header = text.find(name("XSkinMeshHeader")), dup = text.find(name("VertexDuplicationIndices")),
                 weights = text.find(name("SkinWeights")), root = text.find(name("_______"));
    ASSERT_NE(header, std::string::npos);
    EXPECT_LT(header, dup);
    EXPECT_LT(dup, weights);
    EXPECT_LT(weights, root);
    EXPECT_EQ(text.find("AnimTicksPerSecond"), std::string::npos);
}

TEST(ModelTree, the_file_holds_the_root_frame_and_one_unnamed_animation_set) {
    const auto& top = modeltest::TopLevel();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->type, TID_D3DRMFrame);
    EXPECT_EQ(top[0]->name, "_______");
    EXPECT_EQ(top[1]->type, TID_D3DRMAnimationSet);
    EXPECT_EQ(top[1]->name, "");
}

// Named frames and their named parents ("" for a frame straight under the root).
const std::vector<std::pair<const char*, const char*>> kTree = {
    {"Body", "_______"}, {"DM_All", "_______"}, {"DM_TenoHiraL", "DM_All"}, {"IK_Chain04", "DM_TenoHiraL"},
    {"DM_TenoHira", "DM_All"}, {"IK_Chain03", "DM_TenoHira"}, {"DM_Atama", "DM_All"}, {"DMlookTarget", "DM_All"},
    {"DM_Koshi", "DM_All"}, {"BN_Koshi", "DM_Koshi"}, {"BN_HARA", "BN_Koshi"}, {"BN_Mune", "BN_HARA"}, {"BN_Kata", "BN_Mune"},
    {"BN_Kubi", "BN_Kata"}, {"BN_Atama", "BN_Kubi"}, {"Ear", "BN_Atama"}, {"Ear01", "BN_Atama"}, {"LeftEye", "BN_Atama"},
    {"LeftEye01", "BN_Atama"}, {"HairA00", "BN_Atama"}, {"BN_NinoUdeL", "BN_Kata"}, {"BN_UdeL", "BN_NinoUdeL"},
    {"BN_TenoHiraL", "BN_UdeL"}, {"BN_YubisakiL", "BN_TenoHiraL"}, {"BN_NinoUde", "BN_Kata"}, {"BN_Ude", "BN_NinoUde"},
    {"BN_TenoHira", "BN_Ude"}, {"BN_Yubisaki", "BN_TenoHira"}, {"BN_MomoL", "BN_Koshi"}, {"BN_SuneL", "BN_MomoL"},
    {"BN_AshiKouL", "BN_SuneL"}, {"BN_Momo", "BN_Koshi"}, {"BN_Sune", "BN_Momo"}, {"BN_AshiKou", "BN_Sune"},
    {"oEar", "_______"}, {"DM_Board", "_______"}, {"Board", "DM_Board"}, {"FinLeft", "DM_Board"}, {"FinCenter", "DM_Board"},
    {"FinRight", "DM_Board"}, {"DM_Kakato", "DM_Board"}, {"IK_Chain01", "DM_Kakato"}, {"DM_KakatoL", "DM_Board"},
    {"IK_Chain02", "DM_KakatoL"}};

// Maps each named frame to its nearest named ancestor. An unnamed frame gets no entry and hands
// its own parent's name down, so the holders around the meshes vanish from the result. The root
// maps to the empty string, which later ends the walk in Combined. Two frames of one name would
// share an entry and lower the total.
void CollectParents(const Node& frame, const std::string& parent, std::map<std::string, std::string>& out) {
    if (!frame.name.empty()) out[frame.name] = parent;
    for (const Node* c : frame.Frames()) CollectParents(*c, frame.name.empty() ? parent : frame.name, out);
}

TEST(ModelTree, every_named_frame_sits_under_its_parent) {
    std::map<std::string, std::string> parents;
    CollectParents(Root(), "", parents);
    for (const auto& [child, parent] : kTree) {
        // The check must come before the lookup, since operator[] would insert a missing name and
        // change the size counted at the end.
        ASSERT_TRUE(parents.count(child)) << child;
        EXPECT_EQ(parents[child], parent) << child;
    }
    int points = 0;
    for (const auto& [name, parent] : parents)
        if (name.rfind("PT_", 0) == 0) {
            ++points;
            EXPECT_EQ(parent, "_______") << name;
        }
    EXPECT_EQ(points, 22);
    // The list above has 44 frames; with 22 points and the root that makes 67, so three more named
    // frames are covered by this total alone.
    EXPECT_EQ(parents.size(), 70u);  // with the root: every one of them animated
}

// The walk reaches unnamed frames too. The assertion guards the access to the first child, and the
// 64 bytes checked are the sixteen floats that the matrix copies rely on.
void CheckFrames(const Node& frame) {
    ASSERT_FALSE(frame.children.empty()) << frame.name;
    EXPECT_EQ(frame.children[0]->type, TID_D3DRMFrameTransformMatrix) << frame.name;
    EXPECT_EQ(frame.children[0]->data.size(), 64u);
    for (const Node* c : frame.Frames()) CheckFrames(*c);
}

TEST(ModelTree, every_frame_begins_with_its_transform_and_the_root_is_identity) {
    CheckFrames(Root());
    Matrix m;
    std::memcpy(m.data(), Root().children[0]->data.data(), 64);
    EXPECT_EQ(m, kIdentity);
}

TEST(ModelTree, body_comes_first_and_the_head_children_put_the_hair_last_in_drawing_order) {
    ASSERT_FALSE(Root().Frames().empty());
    EXPECT_EQ(Root().Frames()[0]->name, "Body");
    std::vector<std::string> head;
    for (const Node* c : Root().FindFrame("BN_Atama")->Frames()) head.push_back(c->name);
    EXPECT_EQ(head, (std::vector<std::string>{"Ear", "HairA00", "LeftEye", "LeftEye01", "Ear01"}));
    // The loader puts each later child right after the first: A B C D E is drawn A E D C B.
    std::vector<std::string> drawn{head[0]};
    // Counting down from the end gives Ear, Ear01, LeftEye01, LeftEye, HairA00. The hair is drawn
    // last only because it is second in the file; moving it or adding a child before it changes
    // that.
    for (size_t i = head.size() - 1; i >= 1; --i) drawn.push_back(head[i]);
    EXPECT_EQ(drawn.back(), "HairA00");
}

TEST(ModelTree, each_mesh_sits_in_an_unnamed_child_frame_of_its_named_frame) {
    for (const char* name : {"Body", "Ear", "Ear01", "LeftEye", "LeftEye01", "HairA00", "Board", "FinLeft", "FinCenter", "FinRight"}) {
        const Node* frame = Root().FindFrame(name);
        ASSERT_NE(frame, nullptr) << name;
        const auto frames = frame->Frames();
        ASSERT_EQ(frames.size(), 1u) << name;
        EXPECT_EQ(frames[0]->name, "") << name;
        int meshes = 0;
        // Each comparison adds 0 or 1, so this counts the meshes that are direct children of the
        // unnamed frame.
        for (const auto& c : frames[0]->children) meshes += c->type == TID_D3DRMMesh;
        EXPECT_EQ(meshes, 1) << name;
        for (const auto& c : frame->children) EXPECT_NE(c->type, TID_D3DRMMesh) << name;
    }
}

// Six times the signed volume a mesh encloses: positive when its faces wind counter-clockwise
// seen from outside in the right-handed, z-up model space.
double SignedVolume(const Node& mesh) {
    // The mesh data is a vertex count, 12 bytes a vertex, a face count and then the faces. With
    // 100 vertices the face count lies at 4 + 1200 = 1204.
    const uint32_t vertices = mesh.At<uint32_t>(0);
    const size_t facesAt = 4 + size_t(vertices) * 12;
    const uint32_t faces = mesh.At<uint32_t>(facesAt);
    double volume = 0;
    for (uint32_t f = 0; f < faces; ++f) {
        // The fixed step of 16 bytes is a corner count and three indices. It holds for triangles
        // only, which is why the count is checked for every face.
        const size_t at = facesAt + 4 + size_t(f) * 16;
        EXPECT_EQ(mesh.At<uint32_t>(at), 3u);
        float p[3][3];
        for (int k = 0; k < 3; ++k) std::memcpy(p[k], mesh.data.data() + 4 + size_t(mesh.At<uint32_t>(at + 4 + 4 * size_t(k))) * 12, 12);
        // Adds p0 · (p1 × p2), six times the signed volume of the tetrahedron between the face and
        // the origin. Over a closed mesh the parts outside it cancel, so the origin need not lie
        // inside. Doubles keep the small remainder accurate while large terms cancel.
        volume += double(p[0][0]) * (double(p[1][1]) * p[2][2] - double(p[1][2]) * p[2][1]) -
                  double(p[0][1]) * (double(p[1][0]) * p[2][2] - double(p[1][2]) * p[2][0]) +
                  double(p[0][2]) * (double(p[1][0]) * p[2][1] - double(p[1][1]) * p[2][0]);
    }
    return volume;
}

TEST(ModelTree, meshes_wind_counter_clockwise_seen_from_outside) {
    for (const char* name : {"Body", "Ear", "Ear01", "LeftEye", "Board", "FinCenter"}) {
        const Node* frame = Root().FindFrame(name);
        ASSERT_NE(frame, nullptr) << name;
        const Node& holder = *frame->Frames().at(0);
        for (const auto& c : holder.children) {
            if (c->type == TID_D3DRMMesh) {
                EXPECT_GT(SignedVolume(*c), 0.0) << name;
            }
        }
    }
}

// The rest positions' extent along each axis: {min x, max x, min y, max y, min z, max z}.
std::array<float, 6> Extent(const Node& mesh) {
    // The bounds start inside out, so the first vertex replaces both ends of each axis.
    std::array<float, 6> e{1e9f, -1e9f, 1e9f, -1e9f, 1e9f, -1e9f};
    for (uint32_t v = 0; v < mesh.At<uint32_t>(0); ++v)
        for (int k = 0; k < 3; ++k) {
            // Skips the vertex count, then whole vertices, then axes: y of vertex 2 is at 4 + 24 +
            // 4 = 32.
            const float c = mesh.At<float>(4 + size_t(v) * 12 + size_t(k) * 4);
            e[size_t(2 * k)] = std::min(e[size_t(2 * k)], c);
            e[size_t(2 * k + 1)] = std::max(e[size_t(2 * k + 1)], c);
        }
    return e;
}

const Node& MeshOf(const char* frame) {
    const Node* f = Root().FindFrame(frame);
    EXPECT_NE(f, nullptr) << frame;
    for (const auto& c : f->Frames().at(0)->children)
        if (c->type == TID_D3DRMMesh) return *c;
    // Reached when the holder has no mesh. The failure is recorded here, and the frame itself is
    // returned only because a reference needs an object.
    ADD_FAILURE() << frame;
    return *f;
}

TEST(ModelTree, the_figure_stands_about_88_units_tall_on_a_board_100_long_at_the_origin) {
    const auto body = Extent(MeshOf("Body")), board = Extent(MeshOf("Board"));
    // Bounding all six limits, not just the sizes, also keeps both meshes near the origin.
    for (float v : body) EXPECT_LT(std::fabs(v), 100.0f);
    for (float v : board) EXPECT_LT(std::fabs(v), 100.0f);
    EXPECT_GE(body[5] - body[4], 85.0f);  // soles to the top of the head
    EXPECT_LE(body[5] - body[4], 90.0f);
    EXPECT_NEAR(board[3] - board[2], 100.0f, 5.0f);  // nose (-y) to tail
    EXPECT_LT(board[1] - board[0], 25.0f);           // rails along +-x
    // The lowest point below zero and the highest above it mean that the board straddles the plane
    // z = 0.
    EXPECT_LT(board[4], 0.0f);                       // deck and bottom about the water line
    EXPECT_GT(board[5], 0.0f);
}

struct Track {
    std::string frame;
    // Parallel to keys: entry k of both belongs together. Times are in ticks, 160 to a frame, and
    // Sample needs them ascending.
    std::vector<uint32_t> times;
    std::vector<Matrix> keys;
};

// Copies each animation into a Track and checks its layout on the way. The checks do not stop the
// loop; an animation without a key object is left out, so the caller's count of tracks shows the
// loss.
std::vector<Track> Tracks() {
    std::vector<Track> out;
    for (const auto& anim : AnimationSet().children) {
        EXPECT_EQ(anim->type, TID_D3DRMAnimation);
        EXPECT_EQ(anim->references.size(), 1u);
        EXPECT_EQ(anim->children.size(), 1u);
        Track t;
        t.frame = anim->references.empty() ? "" : anim->references[0];
        if (anim->children.empty()) continue;
        const Node& key = *anim->children[0];
        EXPECT_EQ(key.type, TID_D3DRMAnimationKey);
        EXPECT_EQ(key.At<uint32_t>(0), 4u);
        const uint32_t count = key.At<uint32_t>(4);
        // A key takes 72 bytes: time, value count and sixteen floats. Behind the two leading
        // words, two keys end at 8 + 144 = 152.
        EXPECT_EQ(key.data.size(), 8u + count * 72u);
        // The second condition keeps the reads inside the data if the stored count is larger than
        // the bytes present.
        for (uint32_t k = 0; k < count && 8u + k * 72u + 72u <= key.data.size(); ++k) {
            const size_t at = 8 + size_t(k) * 72;
            t.times.push_back(key.At<uint32_t>(at));
            EXPECT_EQ(key.At<uint32_t>(at + 4), 16u);
            Matrix m;
            std::memcpy(m.data(), key.data.data() + at + 8, 64);
            t.keys.push_back(m);
        }
        out.push_back(std::move(t));
    }
    return out;
}

TEST(ModelAnimation, seventy_matrix_tracks_one_a_frame_span_the_whole_run) {
    const std::vector<Track> tracks = Tracks();
    ASSERT_EQ(tracks.size(), 70u);
    std::set<std::string> frames;
    for (const Track& t : tracks) {
        // insert reports false for a name already taken, so 70 tracks mean 70 different frames.
        EXPECT_TRUE(frames.insert(t.frame).second) << t.frame;
        EXPECT_NE(Root().FindFrame(t.frame), nullptr) << t.frame;
        // Two keys are the least that can mark both ends of the run; the assertion also protects
        // front and back below.
        ASSERT_GE(t.times.size(), 2u) << t.frame;
        EXPECT_LE(t.times.size(), 2002u) << t.frame;
        EXPECT_EQ(t.times.front(), 0u) << t.frame;
        // 320160 / 160 = 2001, so frames run from 0 to 2001 and a track can hold at most 2002
        // keys.
        EXPECT_EQ(t.times.back(), 320160u) << t.frame;
        for (size_t k = 0; k < t.times.size(); ++k) {
            EXPECT_EQ(t.times[k] % 160, 0u) << t.frame;
            if (k) {
                EXPECT_GT(t.times[k], t.times[k - 1]) << t.frame;
            }
        }
    }
}

// A track's matrix at a frame: its latest key at or before it (every change is keyed).
Matrix Sample(const Track& t, int frame) {
    // Holds a key until the next one is due, without blending. With keys at 0 and 480, frame 2 is
    // tick 320 and takes the first, frame 3 is tick 480 and takes the second. Past the last key
    // the last matrix stays; the frame number must not be negative.
    size_t k = 0;
    while (k + 1 < t.times.size() && t.times[k + 1] <= uint32_t(frame) * 160) ++k;
    return t.keys[k];
}

// Model-space placement of a frame at a frame number, from the tracks and the rest transforms.
Matrix Combined(const std::vector<Track>& tracks, const std::string& name, int frame) {
    std::map<std::string, const Track*> byName;
    for (const Track& t : tracks) byName[t.frame] = &t;
    std::map<std::string, std::string> parents;
    CollectParents(Root(), "", parents);
    Matrix m = kIdentity;
    // Walks from the frame up to the root, whose empty parent name ends the loop. For BN_Koshi the
    // product is BN_Koshi, DM_Koshi, DM_All, root, in that order. A named frame without a track
    // makes at() throw.
    for (std::string n = name; !n.empty(); n = parents[n]) m = Multiply(m, Sample(*byName.at(n), frame));
    return m;
}

TEST(ModelAnimation, every_key_is_a_proper_rotation_and_bones_keep_their_lengths) {
    const std::vector<Track> tracks = Tracks();
    std::map<std::string, float> lengths;
    for (const Track& t : tracks)
        for (const Matrix& m : t.keys) {
            // The determinant of the upper-left 3 by 3 part: a mirrored matrix would give -1 and
            // one scaled by two 8.
            const float det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
            ASSERT_NEAR(det, 1.0f, 1e-3f) << t.frame;
            // BN_Koshi hangs under a DM_ frame, not under another bone, so its offset is a
            // position that may move and not a bone length.
            if (t.frame.rfind("BN_", 0) == 0 && t.frame != "BN_Koshi") {
                const float length = std::sqrt(m[12] * m[12] + m[13] * m[13] + m[14] * m[14]);
                // emplace keeps the entry already there, so every key is measured against the
                // track's first and slow drift cannot slip through.
                auto [it, fresh] = lengths.emplace(t.frame, length);
                ASSERT_NEAR(it->second, length, 1e-3f) << t.frame;
            }
        }
    // The legs' bones run along their own +x.
    for (const char* name : {"BN_Sune", "BN_SuneL", "BN_AshiKou", "BN_AshiKouL"})
        for (const Track& t : tracks)
            if (t.frame == name)
                for (const Matrix& m : t.keys) {
                    // The translation is given in the parent's axes, so an offset along x alone
                    // means that the parent bone points along its own x.
                    EXPECT_GT(m[12], 15.0f) << name;
                    EXPECT_NEAR(m[13], 0.0f, 1e-4f) << name;
                    EXPECT_NEAR(m[14], 0.0f, 1e-4f) << name;
                }
}

TEST(ModelAnimation, the_board_holds_still_while_riding_and_the_feet_stay_on_it_from_the_pop_up) {
    const std::vector<Track> tracks = Tracks();
    for (int f = 800; f <= 1950; f += 25) {
        // The comparison is exact, with no tolerance: the tracks of the board and of the frames
        // above it must multiply to a true identity.
        EXPECT_EQ(Combined(tracks, "DM_Board", f), kIdentity) << f;
        EXPECT_EQ(Combined(tracks, "_______", f), kIdentity) << f;
    }
    // A step of 7 from 580 lands exactly on 2001, so the last frame is sampled too.
    for (int f = 580; f <= 2001; f += 7)
        for (const char* foot : {"BN_AshiKou", "BN_AshiKouL"}) {
            const Matrix m = Combined(tracks, foot, f);
            EXPECT_GT(m[14], 3.0f) << foot << " " << f;  // above the deck
            EXPECT_LT(m[14], 12.0f) << foot << " " << f;
            EXPECT_LT(std::fabs(m[12]), 10.0f) << foot << " " << f;  // within the rails
            EXPECT_LT(std::fabs(m[13]), 48.0f) << foot << " " << f;  // nose to tail
        }
}

TEST(ModelAnimation, knees_bend_forward_about_their_own_z_and_a_little_while_riding) {
    const std::vector<Track> tracks = Tracks();
    for (const Track& t : tracks)
        if (t.frame == "BN_Sune" || t.frame == "BN_SuneL") {
            // With row vectors, element 1 of a turn about z is the sine of its angle.
            for (const Matrix& m : t.keys) EXPECT_GE(m[1], 0.0f) << t.frame;  // sin of a positive turn about z
            // A sine of 0.1 is a bend of nearly six degrees, the least allowed while riding.
            for (int f = 800; f <= 1950; f += 10) EXPECT_GT(Sample(t, f)[1], 0.1f) << t.frame << " " << f;
        }
}

TEST(ModelAnimation, the_waiting_loop_and_the_paddling_loop_join_cleanly) {
    const std::vector<Track> tracks = Tracks();
    for (const Track& t : tracks) {
        // Frames 320 and 330 are the ends of one loop, 500 and 580 those of the other. Matching
        // local matrices on every track is enough, because model-space placement is only their
        // product.
        const Matrix a = Sample(t, 320), b = Sample(t, 330), c = Sample(t, 500), d = Sample(t, 580);
        for (size_t i = 0; i < 16; ++i) {
            EXPECT_NEAR(a[i], b[i], 1e-3f) << t.frame;
            EXPECT_NEAR(c[i], d[i], 1e-3f) << t.frame;
        }
    }
}

}  // namespace
