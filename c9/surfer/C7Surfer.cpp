// The surfer: world matrix, animation with the legs on the board, board spray, skin colours and
// the queries of the referee, the sea and the cameras.
#include "C7Surfer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "C3World.h"
#include "C7TexturePanel.h"
#include "C8MenuData.h"
#include "C8SprayGenerator.h"
#include "CParameter.h"
#include "Log.h"
#include "C8SurferSprays.h"
#include "MotionTrack.h"
#include "SceneGlobals.h"
#include "SurferAI.h"
#include "Z9WaveForm.h"


namespace {

// Places, poses and draws one surfer, and passes the referee's wave orders on to his state object.
// Update first runs the state in aiState, which may hand over to a successor, then the base class
// update, then the board spray, which reads the resulting world matrix. Move builds that matrix
// except while riding. Animate poses the skeleton and, while riding, bends the legs so that the
// feet follow the board, which boardMatrix places separately from the body.
constexpr float kPi = 3.14159265358979f;
// Below this a length or a cross product counts as zero.
constexpr float kTiny = 1e-6f;

C8Sprays* PoolOf(C8SurferSprays* sprays) { return sprays; }

// Rounding can carry a cosine or sine a hair outside its domain; beyond reach it is far outside.
float Clamped(float v) { return std::clamp(v, -1.0f, 1.0f); }

// The matrix that exchanges y and z: the model is z-up, the scene y-up.
const D3DXMATRIX& SwapYZ() {
    // The matrix is its own inverse: (1, 2, 3) becomes (1, 3, 2), and a second pass restores it.
    // So SwapYZ * delta * SwapYZ applies a delta given in scene axes to something held in model
    // axes.
    static const D3DXMATRIX s(1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1);
    return s;
}

D3DXVECTOR3 Origin(const D3DXMATRIX& m) { return D3DXVECTOR3(m._41, m._42, m._43); }

D3DXVECTOR4 ColourOf(uint32_t argb) {
    return D3DXVECTOR4(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                       float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
}

}  // namespace

C7Surfer::C7Surfer(int surferNumber) {
    SetName("C7Surfer");
    scale = 0.02f;
    userValue = surferNumber;
    flags &= ~alwaysVisible;
    D3DXMatrixIdentity(&boardDelta);
    D3DXMatrixIdentity(&boardMatrix);
}

bool C7Surfer::Riding() const { return aiState && aiState->kind == SurferAI::kRiding; }

SkinFrame* C7Surfer::Root() const { return currentModel ? currentModel->rootFrame : nullptr; }

int C7Surfer::InitDeviceObjects() {
    LoadEmbeddedModel();
    // The eye camera reads the eye frame before this surfer's first update, and only an update
    // that finds him in view animates him: placed and posed now, its first view is from his head,
    // not from the identity frames at his feet (which looks past him and leaves him culled).
    if (!Riding()) ComputeSurferWorld(&world);
    framemove();
    if (!aiState && !poseBlend) poseBlend = new PoseBlend;
    // The world keeps the generators across device changes: they are made once.
    if (!boardGenerators[0]) {
        // The world gets each generator as a child and FinalCleanup does not delete them; the
        // array only keeps pointers for EmitBoardSpray to set.
        for (C8SprayGenerator*& g : boardGenerators) {
            g = new C8SprayGenerator;
            g->emissionRate = 0;
            g->pool = PoolOf(surferSprays);
            g->interpolate = 1;
            CurrentApp->world->AddChild(g);
        }
    }
    const float e = 2.0f / scale;
    boundsMin = D3DXVECTOR3(-e, -e, -e);
    boundsMax = D3DXVECTOR3(e, e, e);
    return 0;
}

void C7Surfer::Update(float now, float prev) {
    if (aiState) {
        // A state returns its successor, or null to stay. The surfer owns the state and deletes
        // the old one after the call, so a state must not delete itself.
        SurferAI* next = aiState->Update(now, prev, this);
        if (next) {
            delete aiState;
            aiState = next;
            // A state that ends at once hands over too: installed, the one it ended freed.
            if (SurferAI* after = aiState->Update(now, prev, this)) {
                delete aiState;
                aiState = after;
            }
        }
    } else {
        if (!poseBlend) poseBlend = new PoseBlend;
        poseBlend->frameA = 1000;
        poseBlend->frameB = 1000;
        poseBlend->weight = 0;
        if (TextLines[10])
            TextLines[10]->Printf("Anim: %.3f [%.0f-%.0f]", poseBlend->weight, poseBlend->frameA,
                                  poseBlend->frameB);
    }
    C7SkinObject::Update(now, prev);
    recordedCulled = (flags & culled) ? 1 : 0;
    EmitBoardSpray(now, prev);
}

int C7Surfer::Render() {
    for (LoadedModel* m = modelList; m; m = m->nextModel) {
        const HRESULT hr = DrawFrameTree(m->rootFrame, nullptr);
        if (hr) return hr;
    }
    return 0;
}

int C7Surfer::FinalCleanup() {
    delete aiState;
    aiState = nullptr;
    delete poseBlend;
    poseBlend = nullptr;
    if (clipSequencer) {
        clipSequencer->DestroyClips();
        delete clipSequencer;
        clipSequencer = nullptr;
    }
    C4VertexObject::FinalCleanup();
    return 0;
}

int C7Surfer::Move(float, float) {
    if (!Riding()) {
        ComputeSurferWorld(&world);
        D3DXMatrixIdentity(&boardDelta);
    }
    const D3DXVECTOR3 ahead(-1, 0, 0);
    D3DXVec3TransformCoord(&forward, &ahead, &rotation);
    return 1;
}

D3DXMATRIX* C7Surfer::ComputeSurferWorld(D3DXMATRIX* out) {
    D3DXMATRIX a, b, c, s, t;
    D3DXMatrixRotationY(&a, kPi);
    D3DXMatrixRotationX(&b, std::sin(rotY) * rotZ);
    D3DXMatrixRotationY(&c, -kPi / 2 - rotY);
    // Row vectors meet the leftmost matrix first. With rotY = 0 the tilt is sin(0) * rotZ = 0 and
    // the two turns add up to 90 degrees about y, so Move gets +z as forward; with rotY at 90
    // degrees the tilt is the full rotZ.
    rotation = a * b * c;
    D3DXMatrixScaling(&s, scale, scale, scale);
    D3DXMatrixTranslation(&t, position.x, position.y, position.z);
    *out = s * rotation * t;
    return out;
}

void C7Surfer::Animate(float now, float) {
    AdvanceAnimation(now);
    framemove();
    if (!Riding()) return;
    D3DXMATRIX inverse;
    if (!D3DXMatrixInverse(&inverse, nullptr, &world)) return;
    // Chosen so that boardDelta * world equals boardMatrix: what is moved by the delta and then
    // drawn with world ends up where boardMatrix puts it.
    boardDelta = boardMatrix * inverse;
    LegIK(&boardDelta, "BN_Koshi", "BN_Momo", "BN_Sune", "BN_AshiKou");
    LegIK(&boardDelta, "BN_Koshi", "BN_MomoL", "BN_SuneL", "BN_AshiKouL");
    ApplyBoardDelta(&boardDelta, "DM_Board");
    SkinFrame* root = Root();
    SkinFrame* right = root ? FindFrameByName(root, "BN_AshiKou") : nullptr;
    SkinFrame* left = root ? FindFrameByName(root, "BN_AshiKouL") : nullptr;
    D3DXMATRIX rightFoot, leftFoot;
    // LegIK changed only local transforms, so the combined ones still hold the animated feet. They
    // are copied before framemove recomputes them from the bent legs; set again afterwards, the
    // feet keep their stance on the board instead of tilting with the shins.
    if (right) rightFoot = right->combinedTransform;
    if (left) leftFoot = left->combinedTransform;
    framemove();
    if (right) SetFrameCombined(&boardDelta, "BN_AshiKou", &rightFoot);
    if (left) SetFrameCombined(&boardDelta, "BN_AshiKouL", &leftFoot);
}

void C7Surfer::LegIK(const D3DXMATRIX* delta, const char* hipName, const char* thighName,
                     const char* shinName, const char* footName) {
    SkinFrame* root = Root();
    if (!root) return;
    SkinFrame* hip = FindFrameByName(root, hipName);
    SkinFrame* thigh = FindFrameByName(root, thighName);
    SkinFrame* shin = FindFrameByName(root, shinName);
    SkinFrame* foot = FindFrameByName(root, footName);
    if (!hip || !thigh || !shin || !foot) return;

    // Where the foot goes when it moves with the board, in the scene's axes and back.
    D3DXVECTOR3 joint = Origin(foot->combinedTransform), target;
    std::swap(joint.y, joint.z);
    D3DXVec3TransformCoord(&target, &joint, delta);
    std::swap(target.y, target.z);

    D3DXMATRIX hipInverse;
    if (!D3DXMatrixInverse(&hipInverse, nullptr, &hip->combinedTransform)) return;
    // Reads the thigh's current local transform, so it has to be called again after the thigh is
    // turned. hipInverse can be reused, because the hip's combined transform does not change here.
    auto targetInThigh = [&](D3DXVECTOR3* out) {
        D3DXMATRIX thighInverse;
        if (!D3DXMatrixInverse(&thighInverse, nullptr, &thigh->localTransform)) return false;
        D3DXVECTOR3 h;
        D3DXVec3TransformCoord(&h, &target, &hipInverse);
        D3DXVec3TransformCoord(out, &h, &thighInverse);
        return true;
    };
    auto footInThigh = [&]() {
        const D3DXVECTOR3 o = Origin(foot->localTransform);
        D3DXVECTOR3 p;
        D3DXVec3TransformCoord(&p, &o, &shin->localTransform);
        return p;
    };

    D3DXVECTOR3 l;
    if (!targetInThigh(&l)) return;
    const float d = D3DXVec3Length(&l);
    const float a = BoneLength(root, footName);  // the shin: the foot's offset from the knee
    const float b = BoneLength(root, shinName);  // the thigh: the knee's offset from the hip joint
    D3DXVECTOR3 p = footInThigh();
    const float pl = D3DXVec3Length(&p);
    // Nothing has been changed yet, so a zero length leaves the leg in its animated pose instead
    // of dividing by zero.
    if (d < kTiny || a < kTiny || b < kTiny || pl < kTiny) return;

    // Law of cosines: alpha is the angle at the hip joint between thigh and target. With a = b = d
    // = 1 it is acos(0.5) = 60 degrees. With d = 3 the quotient 1.5 is clamped to 1, so alpha is 0
    // and the leg stretches straight.
    const float alpha = std::acos(Clamped((d * d + b * b - a * a) / (2 * b * d)));
    // The same angle in the current pose, measured from the thigh's x axis, along which the bone
    // is taken to lie.
    const float beta = std::asin(Clamped(std::sqrt(p.y * p.y + p.z * p.z) / pl));
    D3DXMATRIX r;
    D3DXMatrixRotationZ(&r, beta - alpha);
    thigh->localTransform = r * thigh->localTransform;
    // By the law of sines, b * sin(alpha) / a is the sine of the angle at the foot, and its acos
    // is 90 degrees minus that angle. Each bracket is thus a knee bend less 90 degrees, and their
    // difference is the bend to add. From a straight leg with a = b = d = 1: (60 - 30) - (0 - 90)
    // = 120 degrees.
    const float kappa = (alpha - std::acos(Clamped(b * std::sin(alpha) / a))) -
                        (beta - std::acos(Clamped(b * std::sin(beta) / a)));
    D3DXMatrixRotationZ(&r, kappa);
    shin->localTransform = r * shin->localTransform;

    // Aim: turn the thigh so that the foot's direction meets the target's.
    if (!targetInThigh(&l)) return;
    p = footInThigh();
    if (D3DXVec3Length(&l) < kTiny || D3DXVec3Length(&p) < kTiny) return;
    D3DXVECTOR3 pn, ln, axis;
    D3DXVec3Normalize(&pn, &p);
    D3DXVec3Normalize(&ln, &l);
    D3DXVec3Cross(&axis, &pn, &ln);
    // Parallel directions have no axis to turn about, and need no turn.
    if (D3DXVec3Length(&axis) < kTiny) return;
    // Turning about the common perpendicular carries pn onto ln. Multiplied on the left, the turn
    // acts in the thigh's own space, where both were measured.
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &axis, std::acos(Clamped(D3DXVec3Dot(&pn, &ln))));
    D3DXMatrixRotationQuaternion(&r, &q);
    thigh->localTransform = r * thigh->localTransform;
}

void C7Surfer::ApplyBoardDelta(const D3DXMATRIX* delta, const char* frameName) {
    SkinFrame* root = Root();
    SkinFrame* f = root ? FindFrameByName(root, frameName) : nullptr;
    if (!f) return;
    // The product is stored in place, so a second call on the same pose would move the board
    // twice.
    f->localTransform = f->localTransform * SwapYZ() * *delta * SwapYZ();
}

void C7Surfer::SetFrameCombined(const D3DXMATRIX* delta, const char* frameName, const D3DXMATRIX* matrix) {
    SkinFrame* root = Root();
    SkinFrame* f = root ? FindFrameByName(root, frameName) : nullptr;
    if (!f) return;
    f->combinedTransform = *matrix * SwapYZ() * *delta * SwapYZ();
}

D3DXMATRIX* C7Surfer::GetEyeMatrix(D3DXMATRIX* out) {
    SkinFrame* root = Root();
    SkinFrame* eye = root ? FindFrameByName(root, "LeftEye") : nullptr;
    if (!eye) {
        LogLine("VIRU!! NULL pdeHead\n");
        *out = world;
        return out;
    }
    D3DXMATRIX m = eye->combinedTransform;
    // Swapping the second and third columns equals multiplying by SwapYZ on the right: the z-up
    // result then suits the y-up world.
    for (int row = 0; row < 4; ++row) std::swap(m.m[row][1], m.m[row][2]);
    *out = m * world;
    return out;
}

void C7Surfer::EmitBoardSpray(float, float) {
    if (!surferSprays || !aiState) return;
    if (!Riding()) {
        for (C8SprayGenerator* g : boardGenerators)
            if (g) g->emissionRate = 0;
        return;
    }
    const float v = aiState->speed;
    if (v < 1.1f) return;
    // Twenty generators a side: a larger density setting cannot feed more.
    const int n = std::clamp(int(GetSetting(SettingId::SurferSpray)), 0, kBoardGenerators / 2);
    if (n == 0) return;
    D3DXVECTOR3 dir(0.3f * v, 0.15f * v, 0);
    float along = 0.8f;
    D3DXMATRIX turn;
    // The fan covers 2.04 radians, about 117 degrees, whatever n is: with n = 10 each pair points
    // 11.7 degrees further round than the one before.
    D3DXMatrixRotationY(&turn, -2.0420351f / float(n));
    // Cancels the scale in world, so the offsets below are in scene units: at scale 0.02, 0.15 *
    // 50 * 0.02 = 0.15.
    const float k = 1.0f / scale;
    for (int i = 0; i < n; ++i) {
        along += 0.02f;
        D3DXVECTOR3 turned;
        D3DXVec3TransformCoord(&turned, &dir, &turn);
        dir = turned;
        const D3DXVECTOR3 local[2] = {D3DXVECTOR3(0.15f * k, 0.1f * k, along * k),
                                      D3DXVECTOR3(-0.15f * k, 0.1f * k, along * k)};
        const D3DXVECTOR3 directions[2] = {dir, D3DXVECTOR3(-dir.x, dir.y, dir.z)};
        for (int side = 0; side < 2; ++side) {
            C8SprayGenerator* g = boardGenerators[i + side * (kBoardGenerators / 2)];
            if (!g) continue;
            D3DXVec3TransformCoord(&g->position, &local[side], &world);
            D3DXVec3TransformCoord(&g->launchDirection, &directions[side], &rotation);
            g->launchSpeed = 1.0f;
            g->emissionRate = 30;
            g->particleLife = 3.0f;
        }
    }
}

void C7Surfer::MaterialHook(SkinMeshContainer*, uint32_t i, const char* name, D3DXVECTOR4* c0,
                            D3DXVECTOR4* c7) {
    IDirect3DDevice9* device = CurrentApp->device;
    if (name && std::strcmp(name, "Body") == 0 && i <= 1) {
        c0->x = 1.0f;
        const D3DXVECTOR4 diffuse = ColourOf(GetSetting(SettingId::SurferSkinDiffuse));
        const D3DXVECTOR4 emissive = ColourOf(GetSetting(SettingId::SurferSkinEmissive));
        device->SetVertexShaderConstantF(10, &diffuse.x, 1);
        device->SetVertexShaderConstantF(11, &emissive.x, 1);
        if (i == 1) c0->z = 0;
    }
    // Switched off for each material first, so that the blending set for hair does not carry over
    // to the next one.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    if (name && std::strstr(name, "Hair")) {
        c7->x = 1.0f;
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    }
}

int32_t C7Surfer::IsWaitingForWave() {
    return aiState && aiState->kind == SurferAI::kPaddle && aiState->committed == 0 && aiState->phase == 2;
}

int32_t C7Surfer::IsRiding() { return Riding() ? 1 : 0; }

int32_t C7Surfer::CanCatchWave(Z9WaveForm* wave) {
    if (!aiState || aiState->kind != SurferAI::kPaddle || !wave) return 0;
    return wave->active && wave->age < -10.0f ? 1 : 0;
}

int32_t C7Surfer::AssignWave(Z9WaveForm* wave) {
    if (!aiState || aiState->kind != SurferAI::kPaddle) return 0;
    // Only leaves the order in the state. Until the state's own Update acts on it, go tells the
    // referee that this surfer already has a wave.
    aiState->wave = wave;
    aiState->go = 1;
    return 1;
}

// Returns 1 only for a riding surfer. Riding and take-off get just the abort flag; a paddling
// surfer goes back to phase 0, so IsWaitingForWave is false until he reaches phase 2 again.
int32_t C7Surfer::YieldWave() {
    if (!aiState) return 0;
    switch (aiState->kind) {
        case SurferAI::kRiding:
            aiState->abort = 1;
            return 1;
        case SurferAI::kTakeOff:
            aiState->abort = 1;
            return 0;
        case SurferAI::kPaddle:
            aiState->wave = nullptr;
            aiState->committed = 0;
            aiState->phase = 0;
            return 0;
        default:
            return 0;
    }
}

int32_t C7Surfer::IsOnWave() {
    return aiState && (aiState->kind == SurferAI::kRiding || aiState->kind == SurferAI::kTakeOff) ? 1 : 0;
}
