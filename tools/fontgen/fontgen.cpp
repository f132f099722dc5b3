// Build-time generator of the font image: a 512x512 24-bit BMP of 16 x 16 cells of 32 x 32,
// dark glyphs on a light background, codes 32 to 122.
//
// Usage: bt_fontgen OUT.bmp FONT.ttf
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSize = 512, kCell = 32;
constexpr uint8_t kBackground = 235, kInk = 16;

void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bt_fontgen OUT.bmp FONT.ttf\n");
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, argv[2], 0, &face) || FT_Set_Pixel_Sizes(face, 40, 30)) {
        std::fprintf(stderr, "bt_fontgen: cannot load %s\n", argv[2]);
        return 1;
    }
    // Glyphs are drawn 4/3 wider than tall: a text line shows a cell 1.33 times taller than wide,
    // so they come out in their natural shape and fill their cells.
    // Coverage 0..255 per texel, rows from the top.
    std::vector<uint8_t> ink(kSize * kSize, 0);
    const int baseline = 24;
    for (int code = 33; code <= 122; ++code) {
        if (FT_Load_Char(face, code, FT_LOAD_RENDER)) continue;
        const FT_GlyphSlot g = face->glyph;
        const int cellX = (code % 16) * kCell, cellY = (code / 16) * kCell;
        const int originX = cellX + (kCell - static_cast<int>(g->advance.x >> 6)) / 2 + g->bitmap_left;
        const int originY = cellY + baseline - g->bitmap_top;
        for (unsigned r = 0; r < g->bitmap.rows; ++r)
            for (unsigned c = 0; c < g->bitmap.width; ++c) {
                const int x = originX + static_cast<int>(c), y = originY + static_cast<int>(r);
                // Glyphs stay inside their own cell so neighbours never bleed into each other.
                if (x < cellX || x >= cellX + kCell || y < cellY || y >= cellY + kCell) continue;
                ink[y * kSize + x] = g->bitmap.buffer[r * g->bitmap.pitch + c];
            }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const uint32_t rowBytes = kSize * 3, pixelBytes = rowBytes * kSize;
    std::vector<uint8_t> bmp;
    bmp.push_back('B');
    bmp.push_back('M');
    Put32(bmp, 54 + pixelBytes);
    Put32(bmp, 0);
    Put32(bmp, 54);
    Put32(bmp, 40);
    Put32(bmp, kSize);
    Put32(bmp, kSize);  // positive height: rows stored bottom-up
    Put16(bmp, 1);
    Put16(bmp, 24);
    Put32(bmp, 0);
    Put32(bmp, pixelBytes);
    Put32(bmp, 2835);
    Put32(bmp, 2835);
    Put32(bmp, 0);
    Put32(bmp, 0);
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; ++x) {
            const int a = ink[y * kSize + x];
            const uint8_t v = static_cast<uint8_t>((kBackground * (255 - a) + kInk * a) / 255);
            bmp.insert(bmp.end(), {v, v, v});
        }
    FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(bmp.data(), 1, bmp.size(), out) != bmp.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "bt_fontgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
