// Writes the seed corpus of every fuzz target from the test inputs:
//   fuzz_seeds SOURCE_DIR OUT_DIR
// assembler: the shader texts of tests/shaders/*.test; bytecode: those that assemble, as tokens;
// tex_decode: the images the loader tests build; reg_file: the sample files in fuzz/seeds/reg.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <d3d9.h>

#include "shader/shader.h"
#include "test_images.h"

namespace fs = std::filesystem;

namespace {

// Builds one corpus directory per fuzz target by running three independent generators in turn.
// Each creates its own directories under the output path and sends its finished bytes through
// Write, which adds to this count for the closing message. Shader texts are cut out of test data
// files, images are built in memory from fixed patterns, and registry samples are copied byte for
// byte.
int written = 0;

// The directory must already exist. Binary mode keeps newline translation away from tokens and
// images, and a file of the same name is replaced.
void Write(const fs::path& dir, const std::string& name, const void* data, size_t size) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    ++written;
}

// The texts of the assembly:, vertex: and pixel: sections of one data file.
std::vector<std::string> ShaderTexts(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> texts;
    std::string line;
    bool inText = false;
    while (std::getline(in, line)) {
        // A heading is a line starting with "===" or one that ends in a colon and has no space.
        // Any heading ends the current text, but only the three names below start a new one.
        if (line.rfind("===", 0) == 0 || (!line.empty() && line.back() == ':' && line.find(' ') == std::string::npos)) {
            inText = line == "assembly:" || line == "vertex:" || line == "pixel:";
            if (inText) texts.emplace_back();
            continue;
        }
        // getline drops the newline, so it is put back to keep the line structure of the text.
        if (inText) texts.back() += line + "\n";
    }
    return texts;
}

void ShaderSeeds(const fs::path& source, const fs::path& out) {
    const fs::path asmDir = out / "assembler", tokDir = out / "bytecode";
    fs::create_directories(asmDir);
    fs::create_directories(tokDir);
    for (const auto& entry : fs::directory_iterator(source / "tests/shaders")) {
        if (entry.path().extension() != ".test") continue;
        int n = 0;
        for (const std::string& text : ShaderTexts(entry.path())) {
            // The number advances for every text, so a bytecode seed has the same name as the text
            // it came from: the third text of a file ends in "-2".
            const std::string name = entry.path().stem().string() + "-" + std::to_string(n++);
            Write(asmDir, name, text.data(), text.size());
            std::vector<uint32_t> tokens;
            std::string error;
            // Text that is refused still stays as an assembler seed; it just has no bytecode twin.
            if (shader::Assemble(text, tokens, error)) Write(tokDir, name, tokens.data(), tokens.size() * 4);
        }
    }
}

void ImageSeeds(const fs::path& out) {
    using namespace testimages;
    const fs::path dir = out / "tex_decode";
    fs::create_directories(dir);
    // In a 6 by 4 image this gives opaque red at the top left, half-transparent green below it and
    // a fainter blue on the right, so a flipped or mirrored decode shows.
    auto quadrants = [](uint32_t x, uint32_t y) { return x < 3 ? (y < 2 ? 0xFFFF0000u : 0x8000FF00u) : 0x400000FFu; };
    auto save = [&](const std::string& name, const std::vector<uint8_t>& v) { Write(dir, name, v.data(), v.size()); };
    save("bmp24", Bmp(6, 4, 24, quadrants));
    // The pixels are palette indices here: x % 4 stays within the four colours given.
    save("bmp8", Bmp(6, 4, 8, [](uint32_t x, uint32_t) { return x % 4; }, {0, 0x123456, 0xABCDEF, 0x00FF00}));
    save("tga-bottom", Tga32(6, 4, false, quadrants));
    save("tga-top", Tga32(5, 3, true, quadrants));
    std::vector<uint8_t> argb = DdsHeader(2, 2, 0, true, 1, false);
    for (uint32_t c : {0x80FF0000u, 0x4000FF00u, 0xFF0000FFu, 0x00FFFFFFu}) Put32(argb, c);
    save("dds-argb", argb);
    for (uint32_t fourCC : {uint32_t(D3DFMT_DXT1), uint32_t(D3DFMT_DXT2), uint32_t(D3DFMT_DXT3)}) {
        std::vector<uint8_t> v = DdsHeader(8, 4, fourCC, false, 1, false);
        for (uint16_t colour : {uint16_t(0xF800), uint16_t(0x001F)}) {
            // DXT2 and DXT3 blocks put 8 bytes of 4-bit alpha before the colour block; 0x88 sets
            // each texel to 8 of 15. An 8 by 4 image needs two blocks.
            if (fourCC != D3DFMT_DXT1)
                for (int i = 0; i < 8; ++i) v.push_back(0x88);
            Dxt1Block(v, colour);
        }
        // Joins the first and last characters of the code as decimal numbers: DXT1 gives 'D' = 68
        // and '1' = 49, so "dds-fourcc-6849".
        save("dds-fourcc-" + std::to_string(fourCC & 0xFF) + std::to_string(fourCC >> 24), v);
    }
    std::vector<uint8_t> mips = DdsHeader(8, 8, D3DFMT_DXT1, false, 4, false);
    // The 8 by 8 level takes four blocks; the 4, 2 and 1 texel levels take one each, since a block
    // is the smallest unit.
    for (int block = 0; block < 4 + 1 + 1 + 1; ++block) Dxt1Block(mips, uint16_t(0x07E0 * block));
    save("dds-dxt1-mips", mips);
    std::vector<uint8_t> cube = DdsHeader(2, 2, 0, false, 1, true);
    // Six faces of four texels, each face its own grey: face 5 gives 0xFFD2D2D2, with no carry
    // between channels.
    for (uint32_t face = 0; face < 6; ++face)
        for (int texel = 0; texel < 4; ++texel) Put32(cube, 0xFF000000u | face * 0x2A2A2Au);
    save("dds-cube", cube);
}

void RegSeeds(const fs::path& source, const fs::path& out) {
    const fs::path dir = out / "reg_file";
    fs::create_directories(dir);
    for (const auto& entry : fs::directory_iterator(source / "fuzz/seeds/reg")) {
        // Read as binary so that line endings and any encoding marks reach the corpus unchanged.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        Write(dir, entry.path().filename().string(), s.data(), s.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds SOURCE_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path source = argv[1], out = argv[2];
    ShaderSeeds(source, out);
    ImageSeeds(out);
    RegSeeds(source, out);
    std::printf("%d seeds in %s\n", written, out.c_str());
    return 0;
}
