// Build-time generator of the scene's images: every image file of the content, or a contact
// sheet of all of them.
//
// Usage: bt_imagegen OUTDIR          writes OUTDIR/<record name>.<bmp|tga|dds>
//        bt_imagegen --sheet OUT.png [PREFIX]
//                                    writes the contact sheet; with a prefix, only the images
//                                    whose names start with it, larger
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Catalogue.h"
#include "ContactSheet.h"
#include "ImageFiles.h"

namespace {

// Paints every image, a few at a time on as many threads as the machine offers.
std::vector<imagegen::Generated> PaintAll() {
    const std::vector<imagegen::ImageJob> jobs = imagegen::Catalogue();
    std::vector<imagegen::Generated> done(jobs.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < jobs.size();) done[i] = {jobs[i].name, jobs[i].kind, jobs[i].paint(), jobs[i].preview};
    };
    const unsigned count = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < count; ++t) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    return done;
}

}  // namespace

int main(int argc, char** argv) {
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--sheet") {
        std::vector<imagegen::Generated> images = PaintAll();
        if (argc == 4)
            std::erase_if(images, [&](const imagegen::Generated& g) { return g.name.rfind(argv[3], 0) != 0; });
        if (!imagegen::WriteContactSheet(images, argv[2], argc == 4)) {
            std::fprintf(stderr, "bt_imagegen: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: bt_imagegen OUTDIR | bt_imagegen --sheet OUT.png [PREFIX]\n");
        return 2;
    }
    for (const imagegen::Generated& image : PaintAll()) {
        const std::string path = std::string(argv[1]) + "/" + image.name + "." + imagegen::FileExtension(image.kind);
        const std::vector<uint8_t> bytes = imagegen::EncodeFile(image);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "bt_imagegen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
