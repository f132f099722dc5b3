// Which painter makes which record, and in which file kind.
#include "Catalogue.h"

#include <cstdio>

#include "Painters.h"

namespace imagegen {
namespace {

// Pads to two digits: "Flare" and 3 give "Flare03Asset". snprintf cuts anything beyond 63
// characters.
std::string Numbered(const char* stem, int i) {
    char text[64];
    std::snprintf(text, sizeof text, "%s%02dAsset", stem, i);
    return text;
}

template <typename F>
ImageJob One(std::string name, FileKind kind, F paint, Preview preview = Preview::Plain) {
    // Kinds listed here get the alpha preview even if the caller passed another one; Tga32 is not
    // among them and keeps what it was given.
    if (kind == FileKind::Dxt2 || kind == FileKind::Dxt3 || kind == FileKind::Argb32) preview = Preview::Alpha;
    // The painter is copied into the closure and runs only when the job's paint is called; its
    // single image becomes a one-element vector.
    return {std::move(name), kind, [paint] { return std::vector<Image>{paint()}; }, preview};
}

// The flare's grey sprites are palette images; its coloured rings, glow and streak are not.
bool FlareIsGrey(int i) { return i <= 4 || i >= 10; }

}  // namespace

// Building the list paints nothing. The order of the jobs is the order of the pushes below.
std::vector<ImageJob> Catalogue() {
    std::vector<ImageJob> jobs;
    jobs.push_back(One("SkyGradientAsset", FileKind::Bmp24, SkyGradient));
    jobs.push_back(One("SunRaysAsset", FileKind::Bmp24, SunRays));
    jobs.push_back(One("SunDiscAsset", FileKind::Bmp24, SunDisc));
    jobs.push_back(One("SunGlowAsset", FileKind::Bmp24, SunGlow));
    // Sprites 0 to 4 and 10 to 19 become Bmp8Grey, 5 to 9 Bmp24. The lambda copies i, since a
    // reference would dangle once the loop ends.
    for (int i = 0; i < 20; ++i)
        jobs.push_back(One(Numbered("Flare", i), FlareIsGrey(i) ? FileKind::Bmp8Grey : FileKind::Bmp24, [i] { return Flare(i); }));
    // These names carry no padding, as in "Cloud0Asset". Cloud indexes a table of ten sizes
    // without a check, so the bound must not grow alone.
    for (int i = 0; i < 10; ++i)
        jobs.push_back(One("Cloud" + std::to_string(i) + "Asset", FileKind::Bmp24, [i] { return Cloud(i); }, Preview::Cloud));
    jobs.push_back(One("CloudPerturbationAsset", FileKind::Bmp24, CloudPerturbation));
    jobs.push_back(One("SandAsset", FileKind::Dxt1, Sand));
    jobs.push_back(One("SandBumpAsset", FileKind::Dxt1, SandBump));
    jobs.push_back(One("FoamAsset", FileKind::Dxt1, Foam));
    jobs.push_back(One("RainbowAsset", FileKind::Dxt1, Rainbow));
    jobs.push_back(One("PalmBarkAsset", FileKind::Dxt1, PalmBark));
    jobs.push_back(One("PalmFrondAsset", FileKind::Dxt2, PalmFrond));
    jobs.push_back(One("PalmFrondStripAsset", FileKind::Dxt1, PalmFrondStrip));
    jobs.push_back(One("PalmCrownAsset", FileKind::Dxt3, PalmCrown));
    jobs.push_back(One("FogRampAsset", FileKind::Argb32, FogRamp));
    // SeaEnvironment already returns a vector of images, so it bypasses One and keeps the default
    // plain preview.
    jobs.push_back({"SeaEnvironmentAsset", FileKind::CubeDxt1, SeaEnvironment});
    for (int i = 0; i < 32; ++i) jobs.push_back(One(Numbered("BlendFrame", i), FileKind::Tga32, [i] { return BlendFrame(i); }));
    jobs.push_back(One("DistortionAsset", FileKind::Bmp24, Distortion));
    for (int i = 0; i < 79; ++i) jobs.push_back(One(Numbered("AniFrame", i), FileKind::Bmp8Grey, [i] { return AniFrame(i); }));
    return jobs;
}

}  // namespace imagegen
