// The engine's demo: a small world of moving objects stepped through its clocks, until the
// saver's own entry and the device exist. Prints what the world does each second of scene time.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "C3Camera.h"
#include "C8MenuData.h"
#include "CParameter.h"

namespace {

// A box that drifts across the camera's view.
class Drifter : public C3Visible {
public:
    Drifter() {
        boundsMin = D3DXVECTOR3(-1, -1, -1);
        boundsMax = D3DXVECTOR3(1, 1, 1);
        speed = 4.0f;
        rotY = 3.1415927f;  // heading +x
        position = D3DXVECTOR3(-30, 0, 20);
        std::snprintf(name, sizeof name, "Drifter");
    }
};

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 600;
    CParameter app;
    CurrentApp = &app;
    app.backBufferDesc.Width = 800;
    app.backBufferDesc.Height = 600;

    C3Camera* camera = new (std::nothrow) C3Camera;
    camera->position = D3DXVECTOR3(0, 2, -10);
    app.world->AddChild(camera);
    CurrentCamera = camera;
    Drifter* drifter = new (std::nothrow) Drifter;
    app.world->AddChild(drifter);

    app.world->InitDeviceObjects();
    for (int frame = 1; frame <= frames; ++frame) {
        app.world->FrameMove(1.0f / 60.0f);
        if (frame % 60 == 0)
            std::printf("t=%5.2f s  drifter x=%6.2f  %s\n", app.world->sceneClock.GetNow(), drifter->position.x,
                        (drifter->flags & C3Object::culled) ? "out of view" : "in view");
    }
    CurrentCamera = nullptr;
    app.world->FinalCleanup();
    delete app.world;
    app.world = nullptr;
    CurrentApp = nullptr;
    return 0;
}
