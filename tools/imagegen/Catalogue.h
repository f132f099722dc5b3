// The list of every generated image: record name, file kind and painter, in a fixed order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Image.h"

namespace imagegen {

struct ImageJob {
    std::string name;
    FileKind kind;
    std::function<std::vector<Image>()> paint;
    Preview preview = Preview::Plain;
};

std::vector<ImageJob> Catalogue();

}  // namespace imagegen
