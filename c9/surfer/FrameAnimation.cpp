// The key sampler of an animation node's own tracks: each track loops over its last key's time.
#include "FrameAnimation.h"

#include <cmath>
#include <cstdint>

#include "SkinFrame.h"

namespace {

// The keys around a time and the fraction of the way from the earlier to the later.
struct KeyPair {
    int32_t earlier = 0;
    int32_t later = 0;
    float fraction = 0.0f;
};

// The later key is the first whose time is greater than the looped time, the earlier the one
// ahead of it. A track whose last key sits at 0 (a single key) cannot loop: its first key
// stands for the whole track.
template <class Key>
KeyPair FindKeyPair(const Key* keys, int32_t count, double ticks) {
    KeyPair pair;
    const double last = keys[count - 1].time;
    if (count == 1 || last == 0.0) return pair;
    const double t = std::fmod(ticks, last);
    int32_t later = 0;
    while (later < count && !(keys[later].time > t)) ++later;
    if (later == count) later = count - 1;  // only a time that is not a number gets here
    pair.later = later;
    pair.earlier = later > 0 ? later - 1 : 0;
    const double t0 = keys[pair.earlier].time;
    const double t1 = keys[pair.later].time;
    if (t1 != t0) pair.fraction = static_cast<float>((t - t0) / (t1 - t0));
    return pair;
}

float Blend(float a, float b, float f) { return a + (b - a) * f; }

D3DXQUATERNION Quaternion(const RotationKey& k) { return D3DXQUATERNION(k.x, k.y, k.z, k.w); }

}  // namespace

bool SampleFrameKeys(const SkinFrame* node, double ticks, D3DXMATRIX* out) {
    if (!node) return false;
    if (node->matrixKeys && node->matrixKeyCount > 0) {
        const KeyPair p = FindKeyPair(node->matrixKeys, node->matrixKeyCount, ticks);
        *out = D3DXMATRIX(node->matrixKeys[p.fraction > 0.5f ? p.later : p.earlier].m);
        return true;
    }

    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    bool applied = false;
    if (node->scaleKeys && node->scaleKeyCount > 0) {
        const KeyPair p = FindKeyPair(node->scaleKeys, node->scaleKeyCount, ticks);
        const ScaleKey& a = node->scaleKeys[p.earlier];
        const ScaleKey& b = node->scaleKeys[p.later];
        D3DXMATRIX s;
        D3DXMatrixScaling(&s, Blend(a.x, b.x, p.fraction), Blend(a.y, b.y, p.fraction), Blend(a.z, b.z, p.fraction));
        m = m * s;
        applied = true;
    }
    if (node->rotationKeys && node->rotationKeyCount > 0) {
        const int32_t n = node->rotationKeyCount;
        const KeyPair p = FindKeyPair(node->rotationKeys, n, ticks);
        const int32_t before = p.earlier > 0 ? p.earlier - 1 : n - 1;
        const int32_t after = p.later + 1 < n ? p.later + 1 : 0;
        const D3DXQUATERNION q0 = Quaternion(node->rotationKeys[before]);
        const D3DXQUATERNION q1 = Quaternion(node->rotationKeys[p.earlier]);
        const D3DXQUATERNION q2 = Quaternion(node->rotationKeys[p.later]);
        const D3DXQUATERNION q3 = Quaternion(node->rotationKeys[after]);
        D3DXQUATERNION a, b, c, q;
        D3DXQuaternionSquadSetup(&a, &b, &c, &q0, &q1, &q2, &q3);
        D3DXQuaternionSquad(&q, &q1, &a, &b, &c, p.fraction);
        q.w = -q.w;  // the file's quaternions turn the other way
        D3DXMATRIX r;
        D3DXMatrixRotationQuaternion(&r, &q);
        m = m * r;
        applied = true;
    }
    D3DXMATRIX t;
    if (node->positionKeys && node->positionKeyCount > 0) {
        const KeyPair p = FindKeyPair(node->positionKeys, node->positionKeyCount, ticks);
        const PositionKey& a = node->positionKeys[p.earlier];
        const PositionKey& b = node->positionKeys[p.later];
        D3DXMatrixTranslation(&t, Blend(a.x, b.x, p.fraction), Blend(a.y, b.y, p.fraction),
                              Blend(a.z, b.z, p.fraction));
    } else if (applied) {
        // Scale or rotation alone keeps the frame where the file put it.
        const SkinFrame* target = node->targetFrame;
        D3DXMatrixIdentity(&t);
        if (target) D3DXMatrixTranslation(&t, target->restTransform._41, target->restTransform._42,
                                          target->restTransform._43);
    } else {
        return false;
    }
    *out = m * t;
    return true;
}

void SampleFrameAnimation(SkinFrame* node, double ticks) {
    if (!node || !node->targetFrame) return;
    D3DXMATRIX m;
    if (SampleFrameKeys(node, ticks, &m)) node->targetFrame->localTransform = m;
}
