// Every painter of the scene's images. Each returns its picture(s) at the size its file has.
#pragma once

#include <vector>

#include "Image.h"

namespace imagegen {

// Sky and sun.
Image SkyGradient();
Image SunRays();
Image SunDisc();
Image SunGlow();
std::vector<Image> SeaEnvironment();  // cube faces +X, -X, +Y, -Y, +Z, -Z

// Lens flare sprites 0 to 19.
Image Flare(int index);

// Clouds: entry 0 to 9 of the cloud table, and the perturbation noise.
Image Cloud(int index);
Image CloudPerturbation();

// Beach.
Image Sand();
Image SandBump();
Image Foam();
Image Rainbow();
Image FogRamp();
Image PalmBark();
Image PalmFrond();
Image PalmFrondStrip();
Image PalmCrown();

// Water and spray.
Image BlendFrame(int frame);
Image Distortion();
Image AniFrame(int index);

// The sky's red and green rules by distance from the gradient's centre (1 at the ring).
float SkyRed(float radius);
float SkyGreen(float radius);

}  // namespace imagegen
