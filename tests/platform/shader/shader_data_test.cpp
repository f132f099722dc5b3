// Runs the data files of tests/shaders: each file is one test, each "=== name" block one case.
// A case assembles text and compares tokens or the error, or renders and probes pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "gl_harness.h"
#include "shader/shader.h"

namespace {

namespace fs = std::filesystem;

// line is where the "===" header stands in the data file. It goes into failure messages so that a
// case can be found. sections maps a section name to its raw text.
struct Case {
    std::string name;
    int line = 0;
    std::map<std::string, std::string> sections;
};

constexpr const char* kSections[] = {"assembly", "tokens", "error", "vertex", "pixel", "setup", "probes"};

// Reads line by line, with current naming the section that receives text. A "===" line starts a
// new case and clears current, so lines between it and the first section header are dropped.
std::vector<Case> ReadCases(const fs::path& file) {
    std::ifstream in(file);
    std::vector<Case> cases;
    std::string line, current;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        if (line.rfind("===", 0) == 0) {
            cases.push_back({line.substr(line.find_first_not_of("= ")), n, {}});
            current.clear();
            continue;
        }
        // Lines before the first case are dropped, which also keeps cases.back() valid below. A
        // leading # marks a comment except in the three shader sections, where the line is passed
        // on as shader text.
        if (cases.empty() ||
            (line.rfind("#", 0) == 0 && current != "assembly" && current != "vertex" && current != "pixel"))
            continue;
        // A header has to be the whole line, so "tokens:" opens a section while "tokens: 1" counts
        // as content.
        bool header = false;
        for (const char* s : kSections)
            if (line == std::string(s) + ":") current = s, header = true;
        if (header) {
            // Creates the entry even if no text follows, so that count() finds a section left
            // empty.
            cases.back().sections[current];
            continue;
        }
        if (!current.empty()) cases.back().sections[current] += line + "\n";
    }
    return cases;
}

// Tokens are compared as text so that a mismatch prints readable hex words.
std::string Hex(const std::vector<uint32_t>& t) {
    std::string s;
    char buf[16];
    for (size_t i = 0; i < t.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%08X", t[i]);
        s += (i ? " " : "") + std::string(buf);
    }
    return s;
}

// Words may be spread over several lines. std::stoul throws on a word that does not start as a hex
// number.
std::vector<uint32_t> ParseHex(const std::string& text) {
    std::istringstream in(text);
    std::vector<uint32_t> out;
    std::string w;
    while (in >> w) out.push_back(uint32_t(std::stoul(w, nullptr, 16)));
    return out;
}

std::string Trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    return s;
}

// The bytecode must survive the parser, and its dump must assemble to the same tokens.
void CheckRoundTrip(const std::string& where, const std::vector<uint32_t>& tokens) {
    shader::Program p;
    std::string error;
    // ASSERT leaves only this helper, not its caller, so a caller that needs the program must
    // parse and check for itself, as AssembleCase does.
    ASSERT_TRUE(shader::Parse(tokens, p, error)) << where << ": parse: " << error;
    std::vector<uint32_t> again;
    std::string dump = shader::Dump(p);
    ASSERT_TRUE(shader::Assemble(dump, again, error))
        << where << ": dump does not assemble: " << error << dump;
    EXPECT_EQ(Hex(tokens), Hex(again)) << where << ": dump round trip\n" << dump;
}

// Every text that assembles also gives GLSL the driver accepts.
void CheckGlslCompiles(const std::string& where, const std::vector<uint32_t>& tokens) {
    std::string why, error;
    // Without GL this check is passed over quietly, so the token tests still count on such a
    // machine.
    if (!shader_test::Available(why)) return;
    shader::Program p;
    ASSERT_TRUE(shader::Parse(tokens, p, error)) << where << ": " << error;
    bool vertex = p.stage == shader::Stage::Vertex;
    std::string glsl = vertex ? shader::WriteVertexGlsl(p) : shader::WritePixelGlsl(p, shader::ShaderKey{});
    EXPECT_TRUE(shader_test::CompileGlsl(vertex, glsl, error)) << where << ": " << error;
}

// Passes position, two texture coordinates and two colours straight through. The harness has
// defaults for position, texcoord0 and the first colour; the other two inputs read 0, 0, 0, 1
// unless the setup gives them.
constexpr const char* kDefaultVertex = R"(vs_1_1
dcl_position v0
dcl_texcoord0 v1
dcl_texcoord1 v2
dcl_color v3
dcl_color1 v4
mov oPos, v0
mov oT0, v1
mov oT1, v2
mov oD0, v3
mov oD1, v4
)";
// Shows the vertex colour, which is white unless an attr line replaces it.
constexpr const char* kDefaultPixel = "ps_2_0\ndcl v0\nmov oC0, v0\n";

// The pairs are usage and usage index, and must match what VertexInputs reports, or the harness
// will not find the attribute. texcoord0 to texcoord3 share usage 5 and differ in the index.
const std::map<std::string, std::pair<uint8_t, uint8_t>> kUsages = {
    {"position", {0, 0}},    {"normal", {3, 0}},       {"texcoord0", {5, 0}}, {"texcoord1", {5, 1}},
    {"texcoord2", {5, 2}},   {"texcoord3", {5, 3}},    {"color0", {10, 0}},   {"color1", {10, 1}},
    {"blendweight", {1, 0}}, {"blendindices", {2, 0}},
};

// Numbers missing at the end of the line stay 0, so "1 0.5" gives 1, 0.5, 0, 0.
std::array<float, 4> Vec(std::istringstream& in) {
    std::array<float, 4> v{};
    for (float& f : v) in >> f;
    return v;
}

// Reads the setup lines into the harness's draw description and the pixel-shader key.
void ReadSetup(const std::string& text, shader_test::DrawSetup& s, shader::ShaderKey& key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string cmd;
        // Skips blank lines.
        if (!(in >> cmd)) continue;
        if (cmd == "size")
            in >> s.width >> s.height;
        else if (cmd == "clear")
            s.clear = Vec(in);
        else if (cmd == "vsconst" || cmd == "psconst") {
            int reg;
            in >> reg;
            (cmd == "vsconst" ? s.vsConstants : s.psConstants).push_back({reg, Vec(in)});
        } else if (cmd == "texture") {
            shader_test::Texture t;
            std::string type;
            in >> t.stage >> type >> t.width >> t.height;
            t.type = type == "cube"     ? shader::SamplerType::Cube
                     : type == "volume" ? shader::SamplerType::Volume
                                        : shader::SamplerType::Tex2D;
            // Only a volume has a depth on its line. For the other types the next word is already
            // the first texel.
            if (t.type == shader::SamplerType::Volume) in >> t.depth;
            std::string w;
            while (in >> w) t.texels.push_back(uint32_t(std::stoul(w, nullptr, 16)));
            // The key gets the same type as the texture, so the generated GLSL samples the kind of
            // target that Upload binds. The stage has to be a valid index into samplers.
            key.samplers[size_t(t.stage)] = t.type;
            s.textures.push_back(t);
        } else if (cmd == "attr") {
            std::string usage;
            in >> usage;
            shader_test::Attribute a;
            // at() throws for a usage name that is not in the table.
            auto u = kUsages.at(usage);
            a.usage = u.first;
            a.usageIndex = u.second;
            a.corners[0] = Vec(in);
            // One vector serves all four corners: "attr color0 1 0 0 1" makes the whole quad red.
            a.corners[1] = a.corners[2] = a.corners[3] = a.corners[0];
            float probe;
            // A fifth number means that the line lists all four corners. The stream is then
            // rewound, the two leading words are read again, and the vectors are taken in the
            // order top-left, top-right, bottom-left, bottom-right.
            if (in >> probe) {
                in.seekg(0);
                in >> cmd >> usage;
                for (auto& c : a.corners) c = Vec(in);
            }
            s.attributes.push_back(a);
        } else if (cmd == "fog") {
            // Fog needs both halves: the key makes the writer generate the fog code, and the setup
            // supplies the colour for its uniform.
            key.fogEnable = true;
            s.fogColor = Vec(in);
        } else if (cmd == "alphatest") {
            // Read as an int first, because extracting into a uint8_t would take the character:
            // "7" would become 55.
            int func;
            in >> func >> s.alphaRef;
            key.alphaFunc = uint8_t(func);
        } else {
            ADD_FAILURE() << "unknown setup command '" << cmd << "'";
        }
    }
}

// Returns false so that RunRender can stop, which an ASSERT in a called function cannot bring
// about. The text also goes through the round-trip check before it is parsed for the caller.
bool AssembleCase(const std::string& where, const std::string& text, std::vector<uint32_t>& tokens,
                  shader::Program& program) {
    std::string error;
    if (!shader::Assemble(text, tokens, error)) {
        ADD_FAILURE() << where << ": " << error;
        return false;
    }
    CheckRoundTrip(where, tokens);
    if (!shader::Parse(tokens, program, error)) {
        ADD_FAILURE() << where << ": " << error;
        return false;
    }
    return true;
}

void RunRender(const std::string& where, const Case& c) {
    std::string why;
    // The skip returns from this function only. The test is marked as skipped, while the loop in
    // TestBody goes on to the next case.
    if (!shader_test::Available(why)) GTEST_SKIP() << "no GL 4.5: " << why;
    // The fallback applies only when the section is absent. One that is present but empty gives
    // empty text.
    auto text = [&](const char* s, const char* fallback) {
        auto it = c.sections.find(s);
        return it == c.sections.end() ? std::string(fallback) : it->second;
    };
    std::vector<uint32_t> vt, pt;
    shader::Program vs, ps;
    if (!AssembleCase(where + " vertex", text("vertex", kDefaultVertex), vt, vs)) return;
    if (!AssembleCase(where + " pixel", text("pixel", kDefaultPixel), pt, ps)) return;
    shader_test::DrawSetup setup;
    shader::ShaderKey key;
    // Has to come before WritePixelGlsl, since the setup fills the key that shapes the pixel
    // shader.
    ReadSetup(text("setup", ""), setup, key);
    std::vector<uint32_t> rgba;
    std::string error;
    std::string vsGlsl = shader::WriteVertexGlsl(vs), psGlsl = shader::WritePixelGlsl(ps, key);
    ASSERT_TRUE(shader_test::Draw(vsGlsl, vs, psGlsl, setup, rgba, error)) << where << ": " << error;
    // Characters that are not letters or digits, such as the colon and spaces in where, become
    // underscores to give a plain file name.
    std::string png = where;
    for (char& ch : png)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    shader_test::WritePng(png, setup.width, setup.height, rgba);
    std::istringstream lines(text("probes", ""));
    std::string line;
    int probes = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        int x, y;
        // A line that does not begin with two integers is passed over and not counted as a probe.
        if (!(in >> x >> y)) continue;
        ++probes;
        std::array<float, 4> want{};
        std::string first;
        in >> first;
        if (first == "clear") {
            // The setup gives the clear colour from 0 to 1 and pixels are compared from 0 to 255,
            // so 0.5 becomes 127.5 and rounds to 128.
            for (int i = 0; i < 4; ++i) want[size_t(i)] = std::round(setup.clear[size_t(i)] * 255);
        } else {
            want[0] = std::stof(first);
            in >> want[1] >> want[2] >> want[3];
        }
        // Stays at 2 if the line ends before a tolerance.
        float tol = 2;
        in >> tol;
        // Row 0 is the top, so in an image 4 wide the pixel (1, 2) is entry 9. Coordinates must
        // lie inside the image. Red is taken from the low byte, matching the order in which
        // glReadPixels stored it.
        uint32_t px = rgba[size_t(y) * setup.width + x];
        std::array<float, 4> got{float(px & 0xFF), float((px >> 8) & 0xFF), float((px >> 16) & 0xFF),
                                 float(px >> 24)};
        bool ok = true;
        for (int i = 0; i < 4; ++i) ok &= std::fabs(got[size_t(i)] - want[size_t(i)]) <= tol;
        EXPECT_TRUE(ok) << where << ": pixel (" << x << ", " << y << ") is " << got[0] << " " << got[1] << " "
                        << got[2] << " " << got[3] << ", expected " << want[0] << " " << want[1] << " "
                        << want[2] << " " << want[3] << " within " << tol << "\n--- pixel GLSL\n"
                        << psGlsl;
    }
    // Keeps a case without usable probe lines from passing without having checked anything.
    EXPECT_GT(probes, 0) << where << ": a render case needs probes";
}

void RunCase(const std::string& where, const Case& c) {
    const auto& s = c.sections;
    // Any one of these sections makes it a render case, and the missing shader falls back to its
    // default.
    if (s.count("probes") || s.count("pixel") || s.count("vertex")) return RunRender(where, c);
    ASSERT_TRUE(s.count("assembly")) << where << ": a case needs assembly, or vertex/pixel and probes";
    bool wantsTokens = s.count("tokens"), wantsError = s.count("error");
    // The two flags must differ, so giving both or neither fails.
    ASSERT_TRUE(wantsTokens != wantsError) << where << ": give exactly one of tokens or error";
    std::vector<uint32_t> tokens;
    std::string error;
    bool ok = shader::Assemble(s.at("assembly"), tokens, error);
    if (wantsError) {
        EXPECT_FALSE(ok) << where << ": assembled, expected an error";
        // The whole message is compared, not a part of it. Only white space at the end is ignored,
        // which removes the newline ReadCases adds.
        EXPECT_EQ(Trimmed(s.at("error")), Trimmed(error)) << where;
        return;
    }
    ASSERT_TRUE(ok) << where << ": " << error;
    // The expected text is parsed and printed again, so letter case and line breaks in the data
    // file make no difference.
    EXPECT_EQ(Hex(ParseHex(s.at("tokens"))), Hex(tokens)) << where;
    CheckRoundTrip(where, tokens);
    CheckGlslCompiles(where, tokens);
}

class DataFile : public testing::Test {
   public:
    explicit DataFile(fs::path file) : file_(std::move(file)) {}
    // A failed ASSERT inside RunCase ends that case only, so the later cases of the file still
    // run. A file that cannot be opened yields no cases and fails here.
    void TestBody() override {
        std::vector<Case> cases = ReadCases(file_);
        ASSERT_FALSE(cases.empty()) << file_ << " has no cases";
        for (const Case& c : cases) {
            std::string where = file_.filename().string() + ":" + std::to_string(c.line) + " " + c.name;
            RunCase(where, c);
        }
    }

   private:
    fs::path file_;
};

// Runs while globals are initialised, because tests have to be registered before RUN_ALL_TESTS
// starts. The bool exists only to trigger this.
const bool registered = [] {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(BT_SHADER_TEST_DIR))
        if (e.path().extension() == ".test") files.push_back(e.path());
    // Directory order is unspecified, so sorting gives the tests the same order on each machine.
    std::sort(files.begin(), files.end());
    // The lambda copies the path, since files is gone by the time the test is created. GoogleTest
    // deletes the object it returns.
    for (const fs::path& f : files)
        testing::RegisterTest("ShaderData", f.stem().string().c_str(), nullptr, nullptr, __FILE__, __LINE__,
                              [f]() -> testing::Test* { return new DataFile(f); });
    return true;
}();

}  // namespace
