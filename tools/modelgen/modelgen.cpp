// Build-time generator of the surfer model: writes the X file split into the four chunk files
// that the packer embeds, and the model's three images.
//
// Usage: bt_modelgen OUTDIR        (SurferModel0..3.bin, hair1.dds, eye1.bmp, 29map.dds)
//        bt_modelgen --sheet OUT.png
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "model.h"

namespace modelgen {
bool WriteModelFile(const Model& model, std::vector<uint8_t>& out);
std::vector<uint8_t> HairImage();
std::vector<uint8_t> EyeImage();
std::vector<uint8_t> BodyMapImage();
bool WritePoseSheet(const Model& model, const std::string& path);
}  // namespace modelgen

namespace {

constexpr size_t kChunkBytes = 2u << 20;  // every chunk but the last expands to exactly this

bool Save(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--sheet") {
        const modelgen::Model model = modelgen::BuildModel();
        return modelgen::WritePoseSheet(model, argv[2]) ? 0 : 1;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: bt_modelgen OUTDIR | --sheet OUT.png\n");
        return 2;
    }
    const std::string dir = argv[1];
    const modelgen::Model model = modelgen::BuildModel();
    std::vector<uint8_t> file;
    if (!modelgen::WriteModelFile(model, file)) {
        std::fprintf(stderr, "bt_modelgen: the model does not fit its templates\n");
        return 1;
    }
    if (file.size() <= 3 * kChunkBytes || file.size() > 4 * kChunkBytes) {
        std::fprintf(stderr, "bt_modelgen: the model is %zu bytes, not four chunks\n", file.size());
        return 1;
    }
    for (size_t i = 0; i < 4; ++i) {
        const size_t begin = i * kChunkBytes, size = std::min(kChunkBytes, file.size() - begin);
        if (!Save(dir + "/SurferModel" + std::to_string(i) + ".bin", file.data() + begin, size)) return 1;
    }
    const std::vector<uint8_t> hair = modelgen::HairImage(), eye = modelgen::EyeImage(), map = modelgen::BodyMapImage();
    if (!Save(dir + "/hair1.dds", hair.data(), hair.size()) || !Save(dir + "/eye1.bmp", eye.data(), eye.size()) ||
        !Save(dir + "/29map.dds", map.data(), map.size()))
        return 1;
    return 0;
}
