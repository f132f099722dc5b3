// Build-time generator of the static scenery meshes.
//
// Usage: bt_meshgen --source HEADER SOURCE   writes the meshes as C++ arrays
//        bt_meshgen --sheet OUT.png          draws a contact sheet of them
#include <cstdio>
#include <cstring>

#include "mesh.h"

int main(int argc, char** argv) {
    const bool source = argc == 4 && std::strcmp(argv[1], "--source") == 0;
    const bool sheet = argc == 3 && std::strcmp(argv[1], "--sheet") == 0;
    if (!source && !sheet) {
        std::fprintf(stderr, "usage: bt_meshgen --source HEADER SOURCE | --sheet OUT.png\n");
        return 2;
    }
    const auto meshes = meshgen::BuildAllMeshes();
    const bool ok = source ? meshgen::WriteSources(meshes, argv[2], argv[3])
                           : meshgen::WriteContactSheet(meshes, argv[2]);
    return ok ? 0 : 1;
}
