// File images of generated pictures: BMP, TGA and DDS bytes as the texture loaders read them.
#pragma once

#include <cstdint>
#include <vector>

#include "Image.h"

namespace imagegen {

// The whole file of one generated image.
std::vector<uint8_t> EncodeFile(const Generated& image);
const char* FileExtension(FileKind kind);

// One DXT colour block from 16 RGBA texels (row by row), always in the four-colour mode
// (colour 0 above colour 1): a three-colour block would read index 3 as transparent black.
void EncodeColourBlock(const uint8_t rgba[16][4], uint8_t block[8]);

}  // namespace imagegen
