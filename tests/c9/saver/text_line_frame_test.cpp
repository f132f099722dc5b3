// A text line drawn in the saver's scene at the small sizes of a preview or a test frame: every
// letter leaves ink in its own quad.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <Assets.h>

#include <cstring>

#include "C7TexturePanel.h"
#include "TextureCache.h"
#include "CParameter.h"
#include "SceneGlobals.h"
#include "scene_run.h"
#include "scratch_dir.h"

namespace {

class TextLineFrame : public ::testing::Test {
   protected:
    void SetUp() override {
        root = bttest::ScratchDir("bt_text_line_frame_");
        setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override {
        run.Stop();
        unsetenv("TMPDIR");
        std::filesystem::remove_all(root);
    }
    std::filesystem::path root;
    scenerun::SceneRun run;
};

int Luminance(uint32_t c) { return (int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF)) / 3; }

// The share of ink in a region: the font's background is 235 and its ink 16.
float Ink(int luminance) { return std::clamp((235.0f - float(luminance)) / 219.0f, 0.0f, 1.0f); }

// The ink of one character's quad in the frame, its corners taken from the line's own vertices;
// -1 when the quad does not lie wholly inside the frame.
float InkIn(const scenerun::Image& image, const C7TexturePanel& line, uint32_t k) {
    const C7TexturePanel::QuadVertex* q = &line.quadVertices[k * 4];
    auto px = [&](float x) { return (x + 1.0f) * 0.5f * float(image.width); };
    auto py = [&](float y) { return (1.0f - y) * 0.5f * float(image.height); };
    const int x0 = int(px(q[0].x) + 0.5f), x1 = int(px(q[2].x) + 0.5f);
    const int y0 = int(py(q[0].y) + 0.5f), y1 = int(py(q[1].y) + 0.5f);
    if (x0 < 0 || y0 < 0 || x1 > int(image.width) || y1 > int(image.height) || x1 <= x0 || y1 <= y0) return -1;
    float ink = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) ink += Ink(Luminance(image.pixels[size_t(y) * image.width + size_t(x)]));
    return ink / float((x1 - x0) * (y1 - y0));
}

// The ink of a character's 32 x 32 cell in the font image itself (a bottom-up 24-bit BMP).
float InkInFont(unsigned char c) {
    const void* bmp = nullptr;
    uint32_t size = 0;
    if (!InflateImageAsset(FontAsset.stream, FontAssetSize, &bmp, &size) || size < 54) return -1;
    const auto* bytes = static_cast<const uint8_t*>(bmp);
    uint32_t offset = 0;
    std::memcpy(&offset, bytes + 10, 4);
    float ink = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int row = 511 - (int(c / 16) * 32 + y), column = int(c % 16) * 32 + x;
            const size_t at = offset + (size_t(row) * 512 + size_t(column)) * 3;
            if (at >= size) return -1;
            ink += Ink(bytes[at]);
        }
    return ink / 1024.0f;
}

// Each cell is some 32 font texels shown on a few pixels: sampled from the top level alone, the
// samples can step over a letter's strokes ('r' went blank in the captions).
TEST_F(TextLineFrame, every_letter_of_a_small_line_leaves_ink_in_its_quad) {
    struct Case {
        uint32_t width, height;
        float charSize;
    } cases[] = {{320, 180, 0.09f}, {320, 180, 0.035f}, {640, 360, 0.03f}};
    const std::string letters = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " wide, size " + std::to_string(c.charSize));
        scenerun::Options options;
        options.width = c.width;
        options.height = c.height;
        options.frameStep = 0.05;
        options.camera = 10;
        std::string error;
        ASSERT_TRUE(run.Start(options, error)) << error;
        ASSERT_TRUE(run.AdvanceTo(0.3));
        C7TexturePanel* line = TextLines[2];
        ASSERT_NE(line, nullptr);
        line->y = 0.97f;
        line->x = -0.9f;
        line->charSize = c.charSize;
        line->SetText(1.0f, "%s", letters.c_str());
        for (int frame = 0; frame < 2; ++frame) {
            ASSERT_TRUE(run.Frame());
            scenerun::Image image;
            ASSERT_TRUE(run.ReadBackBuffer(image));
            // Each letter's ink in the frame over the ink of its cell in the font.
            std::vector<std::pair<char, float>> kept;
            for (uint32_t k = 0; k < letters.size(); ++k) {
                const float drawn = InkIn(image, *line, k);
                if (letters[k] == ' ' || drawn < 0) continue;
                const float font = InkInFont(static_cast<unsigned char>(letters[k]));
                ASSERT_GT(font, 0.05f) << letters[k];
                kept.emplace_back(letters[k], drawn / font);
            }
            const int shown = int(kept.size());
            ASSERT_GT(shown, 0);
            std::vector<float> ratios;
            for (const auto& k : kept) ratios.push_back(k.second);
            std::nth_element(ratios.begin(), ratios.begin() + shown / 2, ratios.end());
            const float median = ratios[size_t(shown / 2)];
            // Shrunk onto a few pixels every letter keeps about the share of ink of the others:
            // none loses its strokes between the samples.
            for (const auto& [letter, ratio] : kept)
                EXPECT_GT(ratio, 0.7f * median) << "'" << letter << "' frame " << frame;
            EXPECT_GE(shown, 26) << "the lower-case letters at least lie in the frame";
        }
        run.Stop();
    }
}

}  // namespace
