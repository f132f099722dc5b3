// The surfer's movements as frame ranges of the model's one long animation: the clip queue that
// turns the scene time into a pose, and the frame-indexed matrix sampler that turns a pose into
// each animated frame's matrix.
#pragma once

#include <cstdint>

#include "d3dx9.h"

struct SkinFrame;

// One queued movement. The AI keeps tables of these and queues heap copies (`new AnimClip`).
struct AnimClip {
    uint32_t startFrame = 0;
    uint32_t endFrame = 0;
    float blendIn = 0.0f;   // seconds at rate 1: cross-fade from the previous clip's last frame
    int32_t owned = 0;      // 1: deleted when the sequencer drops it or is destroyed
    AnimClip* nextClip = nullptr;
    float startTime = 0.0f;  // scene time at which the range begins to play
};

// The pose to show: frameA, with frameB blended in by weight (0 = frameA alone).
struct PoseBlend {
    float frameA = 0.0f;
    float frameB = 0.0f;
    float weight = 0.0f;
};

// The clip queue. Frames play at 30 a second times playbackRate.
class ClipSequencer {
public:
    enum : int32_t { kPlaying = 0, kBlending = 1, kHolding = 2, kEmpty = 3 };

    ClipSequencer();
    ~ClipSequencer();  // as DestroyClips; a second call finds nothing left
    ClipSequencer(const ClipSequencer&) = delete;
    ClipSequencer& operator=(const ClipSequencer&) = delete;

    // Links `count` consecutive records at the end of the queue, each starting at startTime. The
    // records themselves are queued, not copies; an owned one must be a single `new AnimClip`.
    void QueueClips(float startTime, AnimClip* records, int32_t count);
    [[nodiscard]] int32_t CountClips() const;
    // Moves the state on to `now` (at most one clip dropped a call) and returns the new state.
    int32_t AdvanceClips(float now);
    // The pose of the state the last AdvanceClips left, sampled for one animation node.
    D3DXMATRIX* GetClipPose(D3DXMATRIX* out, float now, SkinFrame* node);
    // Deletes the owned clips and the pose; called just before the sequencer is freed.
    void DestroyClips();

    PoseBlend* currentPose;  // owned; rewritten by every GetClipPose
    AnimClip* headClip = nullptr;
    int32_t clipState = kEmpty;
    float playbackRate = 1.0f;

private:
    // Seconds the clip's range plays at the current rate.
    [[nodiscard]] float Duration(const AnimClip* clip) const;
};

// The node's matrix for a pose: one or two track samples, blended element by element.
D3DXMATRIX* SamplePose(const PoseBlend* pose, D3DXMATRIX* out, SkinFrame* node);
// The node's matrix at a frame number (fractions allowed), from its matrix track through the
// frame index; past the last key the blend extrapolates.
D3DXMATRIX* SampleTrack(D3DXMATRIX* out, float frame, SkinFrame* node);
// Fills the node's trackFrames, keyBefore and keyAfter from its matrix keys.
void BuildKeyIndex(SkinFrame* node);
