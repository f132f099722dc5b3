// The ten static meshes in their start-up order.
#include "builders.h"

namespace meshgen {

// Builds the shore first because the resort takes its ground level from the finished sand. The
// contact sheet colours meshes by their position here, so reordering them changes their colours.
std::vector<Mesh> BuildAllMeshes() {
    ShoreMeshes shore = BuildShore();
    std::vector<Mesh> meshes;
    meshes.push_back(BuildSea());
    meshes.push_back(BuildWaveStrip());
    meshes.push_back(BuildSkyDome());
    meshes.push_back(shore.sand);
    meshes.push_back(BuildResort(shore.sand));
    meshes.push_back(BuildPalms());
    meshes.push_back(shore.shoreWaves);
    meshes.push_back(BuildSphere());
    meshes.push_back(BuildShaftBox());
    meshes.push_back(shore.seaBox);
    return meshes;
}

}  // namespace meshgen
