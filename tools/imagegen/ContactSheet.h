// A PNG of every generated image, small and labelled, to look at.
#pragma once

#include <string>
#include <vector>

#include "Image.h"

namespace imagegen {

// `large` draws each image at 384 texels instead of 128.
bool WriteContactSheet(const std::vector<Generated>& images, const std::string& path, bool large);

}  // namespace imagegen
