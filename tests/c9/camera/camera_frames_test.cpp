// Frames of the saver's whole scene from every camera type at one scene time, each framing the
// scene's own surfer, gathered on one captioned sheet; and the projection after the user resizes
// the window.
#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "C7Surfer.h"
#include "C7TexturePanel.h"
#include "C8MenuData.h"
#include "CParameter.h"
#include "OperatorCamera.h"
#include "SceneGlobals.h"
#include "scene_run.h"
#include "scratch_dir.h"

namespace {

constexpr uint32_t kTileWidth = 320, kTileHeight = 180;
constexpr int kColumns = 4;
constexpr int kTypes = 13;
constexpr double kSceneTime = 4.0;

struct Frame {
    scenerun::Image image;
    D3DXVECTOR3 eye{0, 0, 0}, look{0, 0, 0};
    // Where the followed surfer stood, and the origin of its eye frame.
    D3DXVECTOR3 surfer{0, 0, 0}, surferEye{0, 0, 0};
    float surferScale = 0;
};

class CameraFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = bttest::ScratchDir("bt_camera_frames_");
        setenv("TMPDIR", root.c_str(), 1);
        std::fill(std::begin(Surfers), std::end(Surfers), nullptr);
        SurferTotal = 0;
    }
    void TearDown() override {
        run.Stop();
        std::fill(std::begin(Surfers), std::end(Surfers), nullptr);
        SurferTotal = 0;
        OperatorCamera::stickyTarget = D3DXVECTOR3(0, 0, 0);
        OperatorCamera::lastRetargetTime = -10.0f;
        unsetenv("TMPDIR");
        std::filesystem::remove_all(root);
    }

    // One run of the scene from a camera type; the frame carries the type's caption.
    void Render(int type, Frame& out) {
        OperatorCamera::stickyTarget = D3DXVECTOR3(0, 0, 0);
        OperatorCamera::lastRetargetTime = -10.0f;
        scenerun::Options options;
        options.width = kTileWidth;
        options.height = kTileHeight;
        options.frameStep = 0.05;
        options.camera = type;
        std::string error;
        ASSERT_TRUE(run.Start(options, error)) << error;
        auto* camera = dynamic_cast<OperatorCamera*>(CurrentCamera);
        ASSERT_NE(camera, nullptr);
        // Every type frames the scene's own surfer: the assembly makes him.
        ASSERT_GT(SurferTotal, 0);
        ASSERT_NE(Surfers[0], nullptr);
        ASSERT_TRUE(run.AdvanceTo(kSceneTime - 0.1));
        if (C7TexturePanel* caption = TextLines[2]) {
            caption->y = 0.97f;
            caption->charSize = 0.09f;
            caption->SetText(1.0f, "%d %s", type, CameraTypeCaption(type));
        }
        ASSERT_TRUE(run.AdvanceTo(kSceneTime));
        ASSERT_TRUE(run.ReadBackBuffer(out.image));
        out.eye = camera->smoothedEye;
        out.look = camera->smoothedLook;
        ASSERT_NE(Surfers[0], nullptr);
        out.surfer = Surfers[0]->position;
        out.surferScale = Surfers[0]->scale;
        D3DXMATRIX eyeFrame;
        const D3DXVECTOR3 origin(0, 0, 0);
        D3DXVec3TransformCoord(&out.surferEye, &origin, Surfers[0]->GetEyeMatrix(&eyeFrame));
        run.Stop();
    }

    // The sheet of every type's frame, four to a row, written into the scratch folder and into
    // BT_FRAME_DIR when that is set.
    void WriteSheet(const std::vector<Frame>& frames) {
        const int rows = (kTypes + kColumns - 1) / kColumns;
        const uint32_t width = kTileWidth * kColumns, height = kTileHeight * rows;
        std::vector<uint8_t> rgb(size_t(width) * height * 3, 0);
        for (int t = 0; t < kTypes; ++t) {
            const scenerun::Image& image = frames[size_t(t)].image;
            const uint32_t ox = kTileWidth * uint32_t(t % kColumns), oy = kTileHeight * uint32_t(t / kColumns);
            for (uint32_t y = 0; y < image.height; ++y)
                for (uint32_t x = 0; x < image.width; ++x) {
                    const uint32_t c = image.pixels[size_t(y) * image.width + x];
                    uint8_t* o = &rgb[(size_t(oy + y) * width + ox + x) * 3];
                    o[0] = uint8_t(c >> 16), o[1] = uint8_t(c >> 8), o[2] = uint8_t(c);
                }
        }
        std::vector<std::filesystem::path> places = {root};
        if (const char* dir = std::getenv("BT_FRAME_DIR")) places.emplace_back(dir);
        for (const auto& place : places)
            EXPECT_NE(stbi_write_png((place / "camera_types.png").c_str(), int(width), int(height), 3, rgb.data(),
                                     int(width) * 3),
                      0);
    }

    std::filesystem::path root;
    scenerun::SceneRun run;
};

void ExpectSame(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const char* what) {
    EXPECT_FLOAT_EQ(a.x, b.x) << what;
    EXPECT_FLOAT_EQ(a.y, b.y) << what;
    EXPECT_FLOAT_EQ(a.z, b.z) << what;
}

// Sky: the dome's blue and the horizon's pale blue; clouds and sand are not.
bool IsSky(uint32_t c) {
    const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
    return b > 150 && b > r + 40 && b >= g;
}
// Sand: warm, red well above blue.
bool IsSand(uint32_t c) {
    const int r = int((c >> 16) & 0xFF), b = int(c & 0xFF);
    return r > 120 && r > b + 30;
}
// The shore buildings lit by the sun: plain light grey.
bool IsLitGrey(uint32_t c) {
    const int r = int((c >> 16) & 0xFF), g = int((c >> 8) & 0xFF), b = int(c & 0xFF);
    return std::min({r, g, b}) > 110 && std::max({r, g, b}) - std::min({r, g, b}) < 30;
}
// Faces that no light reaches.
bool IsDark(uint32_t c) { return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF) < 90; }
// The share of pixels of a kind in rows [top, bottom) of a frame.
template <typename Test>
float Share(const scenerun::Image& image, uint32_t top, uint32_t bottom, Test test) {
    int n = 0, of = 0;
    for (uint32_t y = top; y < bottom; ++y)
        for (uint32_t x = 0; x < image.width; ++x, ++of) n += test(image.pixels[size_t(y) * image.width + x]);
    return of ? float(n) / float(of) : 0.0f;
}

// The lowest row that is mostly sky: the horizon, or the far sea's band just below it, lies
// there (the near sea's bluish glints pass the sky test here and there, never across a row).
uint32_t LowestSkyRow(const scenerun::Image& image) {
    uint32_t lowest = 0;
    for (uint32_t y = 0; y < image.height; ++y)
        if (Share(image, y, y + 1, IsSky) > 0.5f) lowest = y;
    return lowest;
}

TEST_F(CameraFramesTest, every_camera_type_frames_its_place_on_one_sheet) {
    std::vector<Frame> frames(kTypes);
    for (int t = 0; t < kTypes; ++t) {
        SCOPED_TRACE(CameraTypeCaption(t));
        Render(t, frames[size_t(t)]);
        ASSERT_EQ(frames[size_t(t)].image.width, kTileWidth);
    }
    WriteSheet(frames);

    const auto& f = frames;
    const uint32_t h = kTileHeight;
    // Beach stands on the sand, looking out over it to the sea.
    EXPECT_GT(Share(f[0].image, h * 9 / 10, h, IsSand), 0.7f);
    // Beach2 stands on the shore buildings' terrace, looking out over it and the sand to the sea,
    // into the sun (the flare's ring opposite the sun crosses its bottom rows): below it the
    // sunlit terrace or the sand, and the buildings show it their lit faces, never black ones.
    EXPECT_GT(Share(f[4].image, h * 9 / 10, h, [](uint32_t c) { return IsSand(c) || IsLitGrey(c); }), 0.7f);
    EXPECT_LT(Share(f[4].image, h / 2, h, IsDark), 0.02f);
    // UnderWater: the eye below the surface, looking up into the sky.
    EXPECT_LT(f[2].eye.y, -2.0f);
    EXPECT_GT(f[2].look.y, f[2].eye.y + 2.0f);
    EXPECT_GT(Share(f[2].image, h / 10, h / 2, IsSky), 0.3f);
    // Palm: high on the palm side, the horizon in the upper part and the shore below it.
    EXPECT_GT(f[3].eye.y, 20.0f);
    EXPECT_LT(f[3].eye.x, -70.0f);
    EXPECT_GT(Share(f[3].image, h / 2, h, IsSand), 0.2f);
    EXPECT_LT(LowestSkyRow(f[3].image), h / 2);
    // The follow types ride with the surfer, no lower than the minimum height.
    for (int t : {5, 6, 7, 8, 9, 10}) {
        D3DXVECTOR3 d = f[t].eye - f[t].surfer;
        EXPECT_LT(D3DXVec3Length(&d), 60.0f) << CameraTypeCaption(t);
        EXPECT_GE(f[t].eye.y, 0.7f - 1e-4f) << CameraTypeCaption(t);
    }
    // Chop looks down from high above: no horizon, no sky in the frame.
    EXPECT_GT(f[10].eye.y, 40.0f);
    EXPECT_LT(Share(f[10].image, h / 10, h, IsSky), 0.01f);
    // Eye: unsmoothed from the surfer's eye frame, which sits on his head, looking one unit of
    // that frame (the model's, 2 % of the scene's) ahead, out over the water to the horizon.
    // The camera updates before the surfer, so it reads his eye as the previous frame left it.
    const D3DXVECTOR3 lag = f[11].eye - f[11].surferEye;
    EXPECT_LT(D3DXVec3Length(&lag), 0.1f) << "the eye frame's origin";
    // Paddling or sitting, his head stands well above his feet on the board.
    EXPECT_GT(f[11].eye.y - f[11].surfer.y, 0.5f);
    EXPECT_LT(f[11].eye.y - f[11].surfer.y, 2.0f);
    EXPECT_LT(std::hypot(f[11].eye.x - f[11].surfer.x, f[11].eye.z - f[11].surfer.z), 0.5f);
    const D3DXVECTOR3 ahead = f[11].look - f[11].eye;
    EXPECT_NEAR(D3DXVec3Length(&ahead), f[11].surferScale, 1e-3f);
    EXPECT_LT(std::fabs(ahead.y), 0.5f * D3DXVec3Length(&ahead)) << "looking ahead, not up";
    EXPECT_GT(Share(f[11].image, 0, h / 2, IsSky), 0.1f);
    EXPECT_LT(LowestSkyRow(f[11].image), h / 2);
    // Rotation starts at its first type, Peak: the same eye and target, and the same sky above
    // the horizon (the sea's own animation is left out of the comparison).
    ExpectSame(f[12].eye, f[8].eye, "eye");
    ExpectSame(f[12].look, f[8].look, "look");
    int differing = 0;
    for (uint32_t y = h / 10; y < h * 4 / 10; ++y)
        for (uint32_t x = 0; x < kTileWidth; ++x)
            differing += f[8].image.pixels[y * kTileWidth + x] != f[12].image.pixels[y * kTileWidth + x];
    EXPECT_EQ(differing, 0) << "Rotation frames Peak";
    // Each fixed type's frame is its own.
    for (int a = 0; a < 5; ++a)
        for (int b = a + 1; b < 5; ++b) EXPECT_NE(f[a].image.pixels, f[b].image.pixels) << a << " " << b;
}

}  // namespace

namespace {

// The projection's aspect ratio: _22 / _11 of a perspective matrix.
float Aspect(const D3DXMATRIX& m) { return m._22 / m._11; }

TEST_F(CameraFramesTest, a_window_resize_rebuilds_the_projection_for_the_new_back_buffer) {
    scenerun::Options options;
    options.width = 320;
    options.height = 180;
    options.camera = 6;
    std::string error;
    ASSERT_TRUE(run.Start(options, error)) << error;
    ASSERT_TRUE(run.Frame());
    ASSERT_NE(CurrentCamera, nullptr);
    EXPECT_NEAR(Aspect(CurrentCamera->projection), 320.0f / 180.0f, 1e-4f);

    // The resize the user makes with the window frame: the shell resets the device at its end.
    HWND window = run.App()->window;
    RECT outer{0, 0, 240, 240};
    AdjustWindowRect(&outer, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE);
    SendMessageA(window, WM_ENTERSIZEMOVE, 0, 0);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageA(window, WM_EXITSIZEMOVE, 0, 0);
    ASSERT_EQ(run.App()->backBufferDesc.Width, 240u);
    ASSERT_EQ(run.App()->backBufferDesc.Height, 240u);
    EXPECT_NEAR(Aspect(CurrentCamera->projection), 1.0f, 1e-4f) << "rebuilt by the restore, before any frame";
    ASSERT_TRUE(run.Frame());
    EXPECT_NEAR(Aspect(CurrentCamera->projection), 1.0f, 1e-4f) << "and by the frame";
}

}  // namespace
