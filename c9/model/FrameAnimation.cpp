// The key sampler of an animation node's own tracks.
#include "FrameAnimation.h"

#include "SkinFrame.h"

void SampleFrameAnimation(SkinFrame*, double) {}

bool SampleFrameKeys(const SkinFrame*, double, D3DXMATRIX*) { return false; }
