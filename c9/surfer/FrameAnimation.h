// The key sampler of an animation node's own tracks by time in ticks (4,800 a second), used when
// no clip queue or pose drives the model.
#pragma once

#include "d3dx9.h"

struct SkinFrame;

// Sets the node's target frame's localTransform from the node's tracks at `ticks`, each track
// looping over its last key's time: the nearer matrix key, or scale, rotation and position.
void SampleFrameAnimation(SkinFrame* node, double ticks);

// The same sampling into `out` without touching the target; false when the node has no key
// that applies (the target would be left as it is).
bool SampleFrameKeys(const SkinFrame* node, double ticks, D3DXMATRIX* out);
