// What the surfing AI and the slow-motion shot need of the scene camera: the type it shows, a
// switch to another type, and the surfer it follows.
//
// With the scene camera class in the build these reach `CurrentCamera` when it is one; otherwise
// (and for any other camera) they keep a stand-in record, so the shot's logic runs alike.
#pragma once

#include <cstdint>

// The camera type in use.
int32_t SceneCameraType();
// Switches the camera type (the orbiting view is 5).
void SetSceneCameraType(int32_t type);
// The number (`userValue`) of the surfer the camera follows.
int32_t FollowedSurferIndex();
