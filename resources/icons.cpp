// Icon 101: a 32x32 picture of a sun over a breaking wave, computed at compile time.
#include "resource_tables.h"

#include <array>

namespace btres {
namespace {

constexpr int kSize = 32;

// A wave crest as a parabola per column: water below it, a white lip along it, sky above.
constexpr uint32_t IconPixel(int x, int y) {
    const int dx = x - 22, dy = y - 9;
    const int crest = 14 + ((x - 10) * (x - 10)) / 24;  // the wave's top edge, lowest at x = 10
    if (y > crest + 1) return 0xFF1F6FB0u - static_cast<uint32_t>((y - crest) * 0x000302);
    if (y >= crest) return 0xFFF4FAFFu;
    if (dx * dx + dy * dy <= 25) return 0xFFFFD23Cu;
    return 0xFF8FD0F5u;
}

constexpr std::array<uint32_t, kSize * kSize> MakeIcon() {
    std::array<uint32_t, kSize * kSize> p{};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) p[y * kSize + x] = IconPixel(x, y);
    return p;
}

constexpr std::array<uint32_t, kSize* kSize> kIcon101 = MakeIcon();
constexpr IconImage kIcons[] = {{101, kSize, kSize, kIcon101.data()}};

}  // namespace

const IconImage* FindIcon(WORD id) {
    for (const auto& i : kIcons)
        if (i.id == id) return &i;
    return nullptr;
}

}  // namespace btres
