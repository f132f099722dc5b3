// The snapshot tool run as a program: the picture it writes, its repeatability and its refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "scene_run.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A load that fails leaves the sizes at 0 or rgb empty, so a test must check for that before it
// indexes or compares: two failed loads would otherwise count as equal pictures.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Each test gets its own folder, made in SetUp and deleted with all its contents in TearDown, so
// files from one test cannot satisfy another.
class SnapshotTool : public ::testing::Test {
protected:
    void SetUp() override { root = bttest::ScratchDir("bt_snapshot_"); }
    void TearDown() override { fs::remove_all(root); }

    // The tool's exit code; its scratch folders go below the test's folder.
    int Run(const std::string& args) {
        // The TMPDIR prefix applies to this one command only. args stays unquoted so the shell
        // splits it into separate options, which is why callers put their own quotes around the
        // output path.
        const std::string command = "TMPDIR='" + root.string() + "' '" BT_SNAPSHOT_TOOL "' " + args + " >'" +
                                    (root / "output.txt").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not an exit code. -1 matches neither the 0 nor the 2
        // the tests expect, so an abnormal end fails them.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    Picture Load(const fs::path& file) {
        Picture p;
        int channels = 0;
        // The final 3 makes stb_image deliver RGB whatever the file holds; channels only receives
        // the file's own count.
        if (stbi_uc* data = stbi_load(file.c_str(), &p.width, &p.height, &channels, 3)) {
            p.rgb.assign(data, data + size_t(p.width) * size_t(p.height) * 3);
            stbi_image_free(data);
        }
        return p;
    }

    fs::path root;
};

TEST_F(SnapshotTool, writes_the_scenes_frame_at_the_asked_size_seed_and_time) {
    const fs::path out = root / "scene.png";
    ASSERT_EQ(Run("--size 160x90 --seed 1 --time 4 --camera 0 '" + out.string() + "'"), 0);
    const Picture p = Load(out);
    ASSERT_EQ(p.width, 160);
    ASSERT_EQ(p.height, 90);
    // The same run in this process: the picture is exactly the frame the scene draws.
    scenerun::SceneRun run;
    // These values must stay in step with the command line above, or the two pictures differ for
    // no fault of the tool.
    scenerun::Options options;
    options.width = 160;
    options.height = 90;
    options.seed = 1;
    options.camera = 0;
    std::string error;
    ASSERT_TRUE(run.Start(options, error)) << error;
    ASSERT_TRUE(run.AdvanceTo(4.0));
    scenerun::Image frame;
    ASSERT_TRUE(run.ReadBackBuffer(frame));
    run.Stop();
    ASSERT_EQ(frame.pixels.size(), size_t(160 * 90));
    size_t differing = 0;
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        // Red sits in bits 16 to 23, green in 8 to 15, blue in 0 to 7: 0x00FF8040 stands for 255,
        // 128, 64.
        const uint32_t c = frame.pixels[i];
        differing += p.rgb[i * 3] != ((c >> 16) & 0xFF) || p.rgb[i * 3 + 1] != ((c >> 8) & 0xFF) ||
                     p.rgb[i * 3 + 2] != (c & 0xFF);
    }
    EXPECT_EQ(differing, 0u);
    // The run's own registry and log folder are gone again.
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_TRUE(entry.path() == out || entry.path().filename() == "output.txt") << entry.path();
}

TEST_F(SnapshotTool, the_same_seed_and_time_give_the_same_picture) {
    ASSERT_EQ(Run("--size 96x64 --seed 7 --time 3.5 '" + (root / "a.png").string() + "'"), 0);
    ASSERT_EQ(Run("--size 96x64 --seed 7 --time 3.5 '" + (root / "b.png").string() + "'"), 0);
    const Picture a = Load(root / "a.png"), b = Load(root / "b.png");
    ASSERT_FALSE(a.rgb.empty());
    EXPECT_EQ(a.rgb, b.rgb);
}

TEST_F(SnapshotTool, refuses_bad_options_and_writes_no_file) {
    // The last case has no value of its own, so the output path follows it directly.
    const char* const cases[] = {
        "--size 0x10", "--size 64", "--size 64x36x2", "--camera 13", "--camera x", "--time -1", "--seed -2",
        "--step 0", "--bogus 1", "--time",
    };
    for (const char* args : cases) {
        const fs::path out = root / "refused.png";
        EXPECT_EQ(Run(std::string(args) + " '" + out.string() + "'"), 2) << args;
        EXPECT_FALSE(fs::exists(out)) << args;
    }
    EXPECT_EQ(Run("--size 64x36"), 2) << "no output file";
}

}  // namespace
