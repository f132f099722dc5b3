// Where every camera type puts the eye, against the scenery meshes: above the sand and the sea
// box's floor, and outside every part of the shore buildings (by more than the near plane).
#include <string>

#include "StaticMeshes.h"
#include "Z9Resort.h"
#include "camera_fixture.h"
#include "scenery_geometry.h"

namespace {

using ClearanceTest = CameraTest;

constexpr float kNearPlane = 0.1f;
constexpr float kFloorClearance = 0.3f;

TEST_F(ClearanceTest, no_camera_eye_stands_in_the_ground_under_the_sea_floor_or_in_a_building) {
    Z9Resort resort;
    const MeshRecord& buildings = resort.meshRecords[0];
    const D3DXMATRIX resortWorld = scenery::Placement(resort.position, resort.scale);
    const D3DXMATRIX identity = scenery::Identity();
    // Where the surfer rides: where waves are born, the surf zone's middle, and close in.
    const D3DXVECTOR3 surferPlaces[] = {{0, 0, -20}, {0, 0, 0}, {10, 0, 20}};
    Bring();
    for (const D3DXVECTOR3& at : surferPlaces) {
        PlaceSurfer(at);
        for (int type = 0; type <= 11; ++type) {
            cam->SetCameraType(type);
            cam->orbitCarrier->Update(1.0f, 0.0f);
            D3DXVECTOR3 eye = IdealEye();
            eye.y = cam->ApplyMinimumHeight(eye.y);
            SCOPED_TRACE("type " + std::to_string(type) + " " + CameraTypeCaption(type) + " eye (" +
                         std::to_string(eye.x) + ", " + std::to_string(eye.y) + ", " + std::to_string(eye.z) +
                         ")");
            if (const auto sand = scenery::SurfaceAt(SandMeshRecord, eye.x, eye.z, 1, identity))
                EXPECT_GT(eye.y, *sand + kFloorClearance) << "below the sand";
            if (const auto floor = scenery::SurfaceAt(SeaBoxMeshRecord, eye.x, eye.z, -1, identity))
                EXPECT_GT(eye.y, *floor + kFloorClearance) << "below the sea box's floor";
            const D3DXVECTOR3 nudges[] = {{0, 0, 0},          {kNearPlane, 0, 0}, {-kNearPlane, 0, 0},
                                          {0, kNearPlane, 0}, {0, -kNearPlane, 0}, {0, 0, kNearPlane},
                                          {0, 0, -kNearPlane}};
            for (int32_t k = 0; k < buildings.attributeCount; ++k) {
                const D3DXATTRIBUTERANGE& part = buildings.attributeRanges[k];
                if (part.FaceStart == DWORD(-1)) continue;
                for (const D3DXVECTOR3& nudge : nudges)
                    EXPECT_FALSE(scenery::InsidePart(buildings, part, resortWorld, eye + nudge))
                        << "within the near plane of building part " << k;
            }
        }
    }
}

}  // namespace
