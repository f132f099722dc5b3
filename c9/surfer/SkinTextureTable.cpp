// The embedded images of the model and the shared texture slots.
#include "SkinTextureTable.h"

#include <Assets.h>

const EmbeddedTextureRow EmbeddedTextureTable[4] = {
    {"hair1.bmp", SurferHairAsset.stream, SurferHairAssetSize},
    {"eye1.bmp", SurferEyeAsset.stream, SurferEyeAssetSize},
    {"29map.bmp", SurferBodyMapAsset.stream, SurferBodyMapAssetSize},
    {nullptr, nullptr, 0},
};

SkinTextureTableData SkinTextureTable{};
