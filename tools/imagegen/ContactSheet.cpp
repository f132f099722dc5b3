// The contact sheet: thumbnails through stb_image_resize, labels through stb_easy_font, the
// PNG through stb_image_write. Images with alpha are shown over a checkerboard.
#include "ContactSheet.h"

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_easy_font.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace imagegen {
namespace {

// A cell is the thumbnail plus margins and a label strip: 128 + 2 * 6 = 140 wide, and 4 + 128 + 4
// + 16 = 152 high.
struct Layout {
    int thumb, cellWidth, cellHeight, columns;
};

// Rows run from the top, three bytes per pixel without padding. put drops whatever falls outside
// the sheet, so a long label in the last column is cut instead of writing past the buffer.
struct Sheet {
    int width, height;
    std::vector<uint8_t> rgb;
    void put(int x, int y, const float* c) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        for (int k = 0; k < 3; ++k) rgb[(size_t(y) * width + x) * 3 + k] = ToByte(c[k]);
    }
};

// The zero strides mean tightly packed rows, and 4 is the number of floats per texel.
Image Shrink(const Image& from, int w, int h) {
    Image to(w, h);
    stbir_resize_float(from.texels.data(), from.width, from.height, 0, to.texels.data(), w, h, 0, 4);
    return to;
}

void Blit(Sheet& sheet, const Image& image, int left, int top, Preview preview) {
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const float* p = image.at(x, y);
            float c[3] = {p[0], p[1], p[2]};
            if (preview == Preview::Alpha) {
                // Squares of 8 pixels, counted within the thumbnail: x = 8, y = 0 is light, x = 8,
                // y = 8 is dark again.
                const float check = ((x / 8 + y / 8) & 1) ? 0.45f : 0.3f;
                for (float& v : c) v = v * p[3] + check * (1 - p[3]);
            } else if (preview == Preview::Cloud) {
                static constexpr float kSky[3] = {0.25f, 0.45f, 0.95f}, kShadow[3] = {0.35f, 0.4f, 0.48f};
                // Red is opacity and green is rim light: opacity 0 shows the sky, opacity 1 runs
                // from shadow at rim 0 to white at rim 1.
                for (int k = 0; k < 3; ++k) c[k] = Lerp(kSky[k], Lerp(kShadow[k], 1.0f, p[1]), p[0]);
            }
            sheet.put(left + x, top + y, c);
        }
}

void Label(Sheet& sheet, const std::string& text, int left, int top) {
    // One static buffer serves every call, so labels cannot be drawn from two threads at once.
    static char buffer[60000];
    unsigned char colour[4] = {255, 255, 255, 255};
    std::string copy = text;
    const int quads = stb_easy_font_print(0, 0, copy.data(), colour, buffer, sizeof buffer);
    const float white[3] = {0.9f, 0.9f, 0.9f};
    for (int q = 0; q < quads; ++q) {
        // stb_easy_font writes four 16-byte vertices per quad, 64 bytes in all. Vertices 0 and 2
        // are opposite corners, enough to fill the rectangle.
        const float* v0 = reinterpret_cast<const float*>(buffer + q * 64);
        const float* v2 = reinterpret_cast<const float*>(buffer + q * 64 + 32);
        for (int y = int(v0[1]); y < int(v2[1]); ++y)
            for (int x = int(v0[0]); x < int(v2[0]); ++x) sheet.put(left + x, top + y, white);
    }
}

}  // namespace

bool WriteContactSheet(const std::vector<Generated>& images, const std::string& path, bool large) {
    const Layout layout = large ? Layout{384, 396, 408, 5} : Layout{128, 140, 152, 14};
    const int kThumb = layout.thumb, kCellWidth = layout.cellWidth, kCellHeight = layout.cellHeight,
              kColumns = layout.columns;
    // Rounds up so a partly filled last row gets its space: 15 images in 14 columns give 28 / 14 =
    // 2 rows.
    const int rows = (int(images.size()) + kColumns - 1) / kColumns;
    Sheet sheet{kColumns * kCellWidth, rows * kCellHeight, {}};
    sheet.rgb.assign(size_t(sheet.width) * sheet.height * 3, 24);
    for (size_t i = 0; i < images.size(); ++i) {
        const Generated& g = images[i];
        // With small thumbnails, image 15 lands in column 1 of row 1: left = 140 + 6 = 146, top =
        // 152 + 4 = 156.
        const int left = int(i % kColumns) * kCellWidth + 6, top = int(i / kColumns) * kCellHeight + 4;
        if (g.kind == FileKind::CubeDxt1) {
            // The cross: -X, +Z, +X, -Z in a row, +Y above and -Y below +Z.
            const int kFace = kThumb / 4;
            // Column and row of each face in the order +X, -X, +Y, -Y, +Z, -Z; g.faces must follow
            // the same order.
            static constexpr int kPlace[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
            for (int f = 0; f < 6; ++f)
                Blit(sheet, Shrink(g.faces[f], kFace, kFace), left + kPlace[f][0] * kFace, top + 16 + kPlace[f][1] * kFace, g.preview);
        } else {
            const Image& image = g.faces[0];
            const float scale = std::min(float(kThumb) / image.width, float(kThumb) / image.height);
            // The minimum height keeps very flat images visible: 1024x16 scales by 0.125 to 128x2
            // and is stretched to 128x12.
            const int w = std::max(1, int(image.width * scale)), h = std::max(12, int(image.height * scale));
            Blit(sheet, Shrink(image, w, h), left + (kThumb - w) / 2, top + (kThumb - h) / 2, g.preview);
        }
        std::string label = g.name;
        // The size test keeps a name that is nothing but the suffix from becoming an empty label.
        if (label.size() > 5 && label.compare(label.size() - 5, 5, "Asset") == 0) label.resize(label.size() - 5);
        Label(sheet, label, left, top + kThumb + 4);
    }
    // stb_image_write returns 0 on failure, which the caller sees as false.
    return stbi_write_png(path.c_str(), sheet.width, sheet.height, 3, sheet.rgb.data(), sheet.width * 3) != 0;
}

}  // namespace imagegen
