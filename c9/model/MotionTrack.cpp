// The clip queue and the frame-indexed matrix sampler.
#include "MotionTrack.h"

#include "SkinFrame.h"

// Answers each pose request with the identity matrix, written to the caller's out and returned.
// Queueing, destroying and key indexing have no effect, counts and durations are 0, and
// AdvanceClips returns clipState as it stands. The constructor allocates a zeroed PoseBlend for
// currentPose.
ClipSequencer::ClipSequencer() : currentPose(new PoseBlend{}) {}

void ClipSequencer::QueueClips(float, AnimClip*, int32_t) {}

int32_t ClipSequencer::CountClips() const { return 0; }

int32_t ClipSequencer::AdvanceClips(float) { return clipState; }

D3DXMATRIX* ClipSequencer::GetClipPose(D3DXMATRIX* out, float, SkinFrame*) { return D3DXMatrixIdentity(out); }

void ClipSequencer::DestroyClips() {}

float ClipSequencer::Duration(const AnimClip*) const { return 0.0f; }

D3DXMATRIX* SamplePose(const PoseBlend*, D3DXMATRIX* out, SkinFrame*) { return D3DXMatrixIdentity(out); }

D3DXMATRIX* SampleTrack(D3DXMATRIX* out, float, SkinFrame*) { return D3DXMatrixIdentity(out); }

void BuildKeyIndex(SkinFrame*) {}
