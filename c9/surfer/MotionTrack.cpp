// The clip queue and the frame-indexed matrix sampler.
#include "MotionTrack.h"

#include <algorithm>

#include "C7TexturePanel.h"
#include "FrameAnimation.h"
#include "Log.h"
#include "SceneGlobals.h"
#include "SkinFrame.h"

namespace {

constexpr float kFramesPerSecond = 30.0f;
// Clips count frames at 30 a second and keys count ticks at 4,800 a second, so one frame is 4,800
// / 30 = 160 ticks. The two constants must change together.
constexpr uint32_t kTicksPerFrame = 160;
constexpr int kTraceLine = 17;

void Trace(const char* text) {
    if (C7TexturePanel* line = TextLines[kTraceLine]) line->Printf("%s", text);
}

// Element by element, without re-orthogonalising: (1 - d) a + d b.
D3DXMATRIX* Mix(D3DXMATRIX* out, const D3DXMATRIX& a, const D3DXMATRIX& b, float d) {
    // d is not clamped: 0 gives a, 1 gives b, and a value outside that range carries on along the
    // same line, which SampleTrack relies on past the last key.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out->m[r][c] = (1.0f - d) * a.m[r][c] + d * b.m[r][c];
    return out;
}

}  // namespace

ClipSequencer::ClipSequencer() : currentPose(new PoseBlend{}) {}

ClipSequencer::~ClipSequencer() { DestroyClips(); }

void ClipSequencer::QueueClips(float startTime, AnimClip* records, int32_t count) {
    // tail addresses the link to fill, not a clip, so an empty queue needs no case of its own: the
    // link is then headClip itself.
    AnimClip** tail = &headClip;
    while (*tail) tail = &(*tail)->nextClip;
    for (int32_t k = 0; k < count; ++k) {
        // For a clip behind the head this time is provisional, since AdvanceClips overwrites it
        // when the clip becomes the head.
        records[k].startTime = startTime;
        *tail = &records[k];
        tail = &records[k].nextClip;
    }
    *tail = nullptr;
}

int32_t ClipSequencer::CountClips() const {
    int32_t n = 0;
    for (const AnimClip* c = headClip; c; c = c->nextClip) ++n;
    return n;
}

float ClipSequencer::Duration(const AnimClip* clip) const {
    // Signed, so that a reversed range plays for no time instead of for years.
    const auto frames = static_cast<int64_t>(clip->endFrame) - static_cast<int64_t>(clip->startFrame);
    // Frames 500 to 580 at rate 1.5 last 80 / 30 / 1.5 = 1.78 seconds. The rate is read at each
    // call, so changing it also rescales the clip now playing.
    return static_cast<float>(frames) / kFramesPerSecond / playbackRate;
}

int32_t ClipSequencer::AdvanceClips(float now) {
    AnimClip* h = headClip;
    if (!h) return clipState = kEmpty;
    const float t = now - h->startTime;
    const float duration = Duration(h);
    if (t <= duration) {
        Trace("Event in First");
        return clipState = kPlaying;
    }
    AnimClip* n = h->nextClip;
    // The head stays queued when nothing follows it, so GetClipPose still has an end frame to
    // hold.
    if (!n) {
        Trace("Event End Up");
        return clipState = kHolding;
    }
    const float blend = n->blendIn / playbackRate;
    // If the 1.78-second clip is followed by one with blendIn 0.1, the fade lasts 0.1 / 1.5 = 0.07
    // seconds and the head is dropped after about 1.84.
    if (t <= duration + blend) {
        Trace("Event Next Interval");
        return clipState = kBlending;
    }
    Trace("Event Drop First Event");
    // The new head starts when the fade was due to end, not at `now`, so a late frame does not
    // delay the clips after it. This reads h and must come before the delete.
    n->startTime = h->startTime + duration + blend;
    if (h->owned == 1) delete h;
    headClip = n;
    return clipState = kPlaying;
}

D3DXMATRIX* ClipSequencer::GetClipPose(D3DXMATRIX* out, float now, SkinFrame* node) {
    PoseBlend spare;
    // DestroyClips leaves currentPose null; the local pose then takes its place.
    PoseBlend& pose = currentPose ? *currentPose : spare;
    const AnimClip* h = headClip;
    // Only AdvanceClips refreshes the state after a clip is queued, so it must run first: a clip
    // added to an empty queue shows the default pose until then.
    int32_t state = h ? clipState : kEmpty;
    if (state == kBlending && !h->nextClip) state = kHolding;
    pose.frameB = 0.0f;
    pose.weight = 0.0f;
    switch (state) {
        case kPlaying:
            // With startFrame 320, 0.1 seconds in at rate 1.5 gives 320 + 4.5 = 324.5; the
            // fraction lets SampleTrack blend between keys.
            pose.frameA = (now - h->startTime) * playbackRate * kFramesPerSecond + static_cast<float>(h->startFrame);
            break;
        case kBlending: {
            const AnimClip* n = h->nextClip;
            const float blend = n->blendIn / playbackRate;
            pose.frameA = static_cast<float>(h->endFrame);
            pose.frameB = static_cast<float>(n->startFrame);
            // A blend of zero would divide by zero, so it goes straight to the next clip's first
            // frame.
            const float w = blend > 0.0f ? (now - h->startTime - Duration(h)) / blend : 1.0f;
            pose.weight = w > 0.0f ? std::min(w, 1.0f) : 0.0f;  // a NaN weight shows frameA
            break;
        }
        case kHolding:
            pose.frameA = static_cast<float>(h->endFrame);
            break;
        default:
            pose.frameA = 500.0f;  // the stand-in pose of an empty queue
            break;
    }
    return SamplePose(&pose, out, node);
}

void ClipSequencer::DestroyClips() {
    for (AnimClip* c = headClip; c;) {
        AnimClip* next = c->nextClip;
        // Records not marked as owned are only unlinked; whoever queued them keeps them.
        if (c->owned == 1) delete c;
        c = next;
    }
    headClip = nullptr;
    clipState = kEmpty;
    delete currentPose;
    currentPose = nullptr;
}

D3DXMATRIX* SamplePose(const PoseBlend* pose, D3DXMATRIX* out, SkinFrame* node) {
    const PoseBlend p = pose ? *pose : PoseBlend{};
    SampleTrack(out, p.frameA, node);
    // GetClipPose writes exactly 0 outside a fade, so playing and holding cost one track sample
    // instead of two.
    if (p.weight != 0.0f) {
        D3DXMATRIX b;
        SampleTrack(&b, p.frameB, node);
        const D3DXMATRIX a = *out;
        Mix(out, a, b, p.weight);
    }
    return out;
}

D3DXMATRIX* SampleTrack(D3DXMATRIX* out, float frame, SkinFrame* node) {
    if (!node || !node->matrixKeys || node->matrixKeyCount <= 0) {
        // No matrix track: the node's own tracks by time, or the target as it stands.
        if (!SampleFrameKeys(node, static_cast<double>(frame) * kTicksPerFrame, out)) {
            if (node && node->targetFrame)
                *out = node->targetFrame->localTransform;
            else
                D3DXMatrixIdentity(out);
        }
        return out;
    }
    // The index is not checked against the keys again, so code that replaces matrixKeys must call
    // BuildKeyIndex itself.
    if (!node->keyBefore) BuildKeyIndex(node);
    if (node->trackFrames == 0) {
        // The whole track lies within one frame: it holds its first key.
        *out = D3DXMATRIX(node->matrixKeys[0].m);
        return out;
    }
    // Only the lookup is clamped, while the blend below uses the unclamped frame. Negative and NaN
    // frames look up entry 0, which avoids converting them to an unsigned number.
    const uint32_t last = node->trackFrames - 1;
    uint32_t i = 0;
    if (frame >= static_cast<float>(last))
        i = last;
    else if (frame > 0.0f)
        i = static_cast<uint32_t>(frame);
    const MatrixKey& a = node->matrixKeys[node->keyBefore[i]];
    const MatrixKey& b = node->matrixKeys[node->keyAfter[i]];
    float d = 0.0f;
    // Keys at ticks 1600 and 1920 give frame 11 (tick 1760) d = 160 / 320 = 0.5. Equal times would
    // divide by zero, so d stays 0 and the first key shows.
    if (a.time != b.time)
        d = static_cast<float>((static_cast<double>(frame) * kTicksPerFrame - a.time) /
                               (static_cast<double>(b.time) - a.time));
    return Mix(out, D3DXMATRIX(a.m), D3DXMATRIX(b.m), d);
}

void BuildKeyIndex(SkinFrame* node) {
    if (!node) return;
    delete[] node->keyBefore;
    delete[] node->keyAfter;
    const int32_t count = node->matrixKeys ? node->matrixKeyCount : 0;
    // The last key's time sets the length: tick 16000 gives 100 entries, 0 to 99. Below tick 160
    // there are none, the case SampleTrack answers with the first key.
    const uint32_t frames = count > 0 ? node->matrixKeys[count - 1].time / kTicksPerFrame : 0;
    node->trackFrames = frames;
    LogLine("-%d\n", static_cast<int>(frames));
    // The arrays exist even for zero frames, so SampleTrack's null test does not rebuild the index
    // at every sample.
    node->keyBefore = new int32_t[frames + 10]();
    node->keyAfter = new int32_t[frames + 10]();
    // The first key later than frame i's time, found in one pass: it is the first key whose
    // running maximum of times passes that time, which also holds for keys out of order.
    int32_t j = 0;
    uint32_t runningMax = count > 0 ? node->matrixKeys[0].time : 0;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint64_t t = static_cast<uint64_t>(i) * kTicksPerFrame;
        // j never moves back, so the pass costs keys plus frames. With keys at 0, 320 and 480,
        // frames 0 and 1 lie between keys 0 and 1, and frame 2 between keys 1 and 2.
        while (j < count && runningMax <= t) {
            if (++j < count) runningMax = std::max(runningMax, node->matrixKeys[j].time);
        }
        if (j < count) {
            node->keyAfter[i] = j;
            // A frame before the first key gets that key on both sides, and the equal times make
            // SampleTrack hold it.
            node->keyBefore[i] = j > 0 ? j - 1 : 0;
        }
    }
}
