// The sea box: drawn only by its host, with the host's shaders.
#include "Z9Seabox.h"

#include "StaticMeshes.h"

Z9Seabox::Z9Seabox() {
    SetName("Z9Seabox");
    flags |= alwaysVisible;
    useStrips = 0;
    AddMeshRecord(&SeaBoxMeshRecord);
}

int Z9Seabox::Render() {
    if (renderHost) renderHost->RenderMember(this);
    return 0;
}
