// The breaking wave: its age tables, the ellipse profile, the strip it deforms every frame and
// the crest sprays it places along its lip.
#include "Z9WaveForm.h"

#include <Assets.h>

#include <cmath>
#include <cstring>
#include <new>

#include "C8MenuData.h"
#include "C8SprayGenerator.h"
#include "CParameter.h"
#include "Log.h"
#include "StaticMeshes.h"
#include "Z9WaveFace.h"

namespace {

// Bends a flat strip mesh over a tilted ellipse whose shape depends on local age, giving one
// travelling, breaking wave. StartWave sets place, travel and age, Update advances them until the
// wave fades, and Animate runs the strip through ApplyWaveProfile into a system-memory copy that
// it then uploads. GetAreaPolygons reads that same copy, so it answers for the last animated
// frame. The profile queries overwrite radius, eccentricity, tilt and arcSpan with the shape at
// the point asked about, so those fields hold no lasting value for the whole wave.
constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;

constexpr D3DVERTEXELEMENT9 kWaveDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

constinit const ShaderDescriptor kWaveShaders[] = {
    {2, kWaveDeclaration, WaveFormVertexShaderAsset.stream, WaveFormVertexShaderAssetSize},
    {4, kWaveDeclaration, WaveFormPixelShaderAsset.stream, WaveFormPixelShaderAssetSize},
};

// Z write on, no blending, no fog, both sides; the fog colour is filled at start-up.
StateBlockScript waveScript[] = {
    D3DRS_ZWRITEENABLE,
    1,
    D3DRS_ALPHABLENDENABLE,
    0,
    D3DRS_SRCBLEND,
    D3DBLEND_SRCALPHA,
    D3DRS_DESTBLEND,
    D3DBLEND_INVSRCALPHA,
    D3DRS_FOGENABLE,
    0,
    D3DRS_FOGCOLOR,
    0,
    D3DRS_CULLMODE,
    D3DCULL_NONE,
    -1,
};

// The faces GetAreaPolygons hands out: three indices each, shared by every wave.
uint16_t areaFaces[C4VertexObject::kMaxAreaFaces * 3];

// Both 0 and 1 can come out, since rand() in the Microsoft runtime ends at 32767.
float Random01() { return static_cast<float>(rand()) / 32767.0f; }

// The ellipse of one shape: the other semi-axis, the foot angle and the lift to height 0.
struct Ellipse {
    float R, e, theta, w, B, phi0, H, W;
};

// H equals sqrt(B²cos²theta + R²sin²theta), the ellipse's full vertical reach from its centre, so
// lifting by it puts the lowest point at height 0. At local age 3 with waveScale 2, R = B = 2,
// theta = 0.393, phi0 = 1.178, H = 2 and W = 1.571. R and theta must not be 0, because both end up
// in a divisor.
Ellipse ShapeOf(const Z9WaveForm& wave) {
    Ellipse s;
    s.R = wave.radius;
    s.e = wave.eccentricity;
    s.theta = wave.tilt;
    s.w = wave.arcSpan;
    s.B = s.R * std::sqrt(1.0f - s.e * s.e);
    s.phi0 = std::atan(s.B / (s.R * std::tan(s.theta)));
    s.H = s.B * std::cos(s.theta) / std::sin(s.phi0);
    s.W = s.w * kHalfPi;
    return s;
}

// The back slope's travel coordinate and height above the flat sea for z behind the face.
void BackSlope(const Ellipse& s, float z, float* outZ, float* outY) {
    const float gamma = s.theta + std::atan(s.H / (2.0f * s.R));
    const float rc = s.R * std::cos(gamma), bs = s.B * std::sin(gamma);
    const float L = std::sqrt(rc * rc + bs * bs);
    const float K = 2.0f * s.R / L;
    // Runs from 0 at z = -R, where the face ends, to 2 at z = -3R.
    const float sv = -(z + s.R) / s.R;
    // At sv = 0 this gives W - pi/2 with m = 1, the same point as the face at A = -W, so the two
    // curves join without a gap. At sv = 1, m is K and the point lies 2R from the ellipse's
    // centre.
    const float a = (s.W - kHalfPi) - sv * (s.W - kHalfPi + gamma);
    const float m = 1.0f + sv * sv * (K - 1.0f);
    *outY = m * (s.B * std::sin(a) * std::cos(s.theta) + s.R * std::cos(a) * std::sin(s.theta)) + s.H;
    *outZ = m * (s.B * std::sin(a) * std::sin(s.theta) - s.R * std::cos(a) * std::cos(s.theta));
}

float FaceZ(const Ellipse& s, float A) {
    const float alpha = A - kHalfPi;
    return s.B * std::sin(alpha) * std::sin(s.theta) + s.R * std::cos(alpha) * std::cos(s.theta);
}

}  // namespace

Z9WaveForm::Z9WaveForm() {
    SetName("Z9WaveForm");
    flags |= alwaysVisible;
    // The sea draws every active wave with the matrices of this frame, so the wave must never
    // skip its matrices and its mesh for being far from the eye.
    neverDistanceCull = 1;
    // The strip is drawn as a list of all its faces.
    useStrips = 0;
    AddMeshRecord(&WaveStripMeshRecord);
    shaderTable = kWaveShaders;
    shaderCount = 2;
    // Entry 11 is the value behind D3DRS_FOGCOLOR; inserting a state before it means changing this
    // index too.
    waveScript[11] = static_cast<StateBlockScript>(PackHorizonColor(GetHorizonColor()));
    stateBlockScript = waveScript;
}

// The copy is plain memory of the wave's own.
Z9WaveForm::~Z9WaveForm() { delete[] vertexCopy; }

int Z9WaveForm::InitDeviceObjects() {
    // Runs again after every device change; the generators already in the world stay.
    for (C8SprayGenerator*& g : sprayGenerators) {
        if (g) continue;
        // A failed allocation leaves a null slot, which Update and PlaceCrestSprays skip and the
        // next run tries again.
        g = new (std::nothrow) C8SprayGenerator;
        if (!g) continue;
        g->pool = CurrentSea ? CurrentSea->waveSprays : nullptr;
        if (CurrentApp && CurrentApp->world) CurrentApp->world->AddChild(g);
    }
    return C4VertexObject::InitDeviceObjects();
}

MeshVertex* Z9WaveForm::AllocateCopy(size_t count) { return new (std::nothrow) MeshVertex[count](); }

// On failure vertexCopy is null, which Animate and GetAreaPolygons both test before touching it.
int Z9WaveForm::MakeVertexCopy() {
    delete[] vertexCopy;
    vertexCopy = AllocateCopy(size_t(meshRecords[0].vertexCount) + 10);
    if (!vertexCopy) return FATAL_CHECK(E_OUTOFMEMORY);
    return 0;
}

// The base restore goes first, and its failure returns before the wave makes anything of its own.
int Z9WaveForm::RestoreDeviceObjects() {
    int hr = C4VertexObject::RestoreDeviceObjects();
    if (hr) return hr;
    hr = CurrentApp->device->CreateVertexBuffer(meshRecords[0].vertexCount * sizeof(MeshVertex),
                                                D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                                &vertexBuffer, nullptr);
    if (FATAL_CHECK(hr)) return hr;
    return MakeVertexCopy();
}

// A default-pool buffer must be released before the device can be reset; clearing the pointers
// makes a second call harmless.
int Z9WaveForm::InvalidateDeviceObjects() {
    if (vertexBuffer) vertexBuffer->Release();
    vertexBuffer = nullptr;
    delete[] vertexCopy;
    vertexCopy = nullptr;
    C4VertexObject::InvalidateDeviceObjects();
    return 0;
}

int Z9WaveForm::DeleteDeviceObjects() {
    C4VertexObject::DeleteDeviceObjects();
    return 0;
}

void Z9WaveForm::Update(float now, float prev) {
    if (active) {
        const float dt = now - prev;
        age += dt;
        position += direction * dt;
        rotY = GetWaveHeading();
        // StartWave begins at -20, so a wave lives 50 time units. PlaceCrestSprays sets the
        // emission rates, so they are zeroed here or the generators would keep their last value.
        if (age > kFadeAge) {
            active = 0;
            LogLine("Wave Fade Away.\n");
            for (C8SprayGenerator* g : sprayGenerators)
                if (g) g->emissionRate = 0;
        }
    }
    C4VertexObject::Update(now, prev);
}

int Z9WaveForm::Render() {
    if (active && renderHost) renderHost->RenderMember(this);
    return 0;
}

// Animate already adds the position to each vertex, so the world matrix must stay the identity or
// the offset would be applied twice.
int Z9WaveForm::Move(float, float) {
    D3DXMatrixIdentity(&world);
    D3DXMatrixIdentity(&rotation);
    forward = D3DXVECTOR3(-1, 0, 0);
    return 1;
}

// Scaling z by the same radius factor that scales R keeps z / R, and so the face angle, constant
// for a mesh row along the whole crest. With waveScale 2, a row at z = 1 has A = W / 2 at any
// local age.
void Z9WaveForm::Animate(float, float) {
    if (!active || !vertexCopy) return;
    const MeshRecord& strip = meshRecords[0];
    const auto* source = static_cast<const MeshVertex*>(strip.vertices);
    for (uint32_t i = 0; i < strip.vertexCount; ++i) {
        MeshVertex& v = vertexCopy[i];
        v = source[i];
        float x = v.position.x, y = v.position.y, z = v.position.z;
        // The long edges stay where they are; the rows between close up with the radius.
        if (z != 10.0f && z != -10.0f) z *= GetRadiusFactor(GetLocalAge(x));
        // Added only after the comparison with 10 and -10, which needs the mesh's exact values.
        z += 0.0001f;
        D3DXVECTOR3 p(x, y, z), t;
        D3DXVec3TransformCoord(&t, &p, &world);
        // Taken from the point before the profile bends it, so the texture stretches with the
        // surface.
        v.u = t.x / 3.0f;
        v.v = t.z / 3.0f;
        D3DXVECTOR3 q, n;
        ApplyWaveProfile(&q, p, &n);
        v.position = {q.x + position.x, q.y + position.y, q.z + position.z};
        v.normal = {n.x, n.y, n.z};
    }
    if (!vertexBuffer) return;
    void* locked = nullptr;
    const UINT bytes = strip.vertexCount * sizeof(MeshVertex);
    // Discarding hands back memory with undefined contents, so the whole strip is written each
    // time.
    if (FATAL_CHECK(vertexBuffer->Lock(0, bytes, &locked, D3DLOCK_DISCARD))) return;
    std::memcpy(locked, vertexCopy, bytes);
    vertexBuffer->Unlock();
}

// Collects the faces whose three corners all lie in the square of half-side h around (x, z);
// height is ignored. The returned faces live in the shared areaFaces array and last only until the
// next call on any wave. A limit of 0 or a missing copy gives 0 faces.
int Z9WaveForm::GetAreaPolygons(float x, float, float z, float h, IDirect3DVertexBuffer9** outVertexBuffer,
                                uint32_t* outVertexCount, uint16_t** outFaces, int32_t* inOutFaceCount) {
    int32_t limit = *inOutFaceCount;
    if (limit > kMaxAreaFaces) {
        LogLine("VIRU Max Area FCount\n");
        limit = kMaxAreaFaces;
    }
    const MeshRecord& strip = meshRecords[0];
    const auto* source = static_cast<const MeshVertex*>(strip.vertices);
    // The normal test uses the flat source mesh, the position test the deformed copy.
    auto taken = [&](uint16_t i) {
        const MeshVertex& moved = vertexCopy[i];
        return source[i].normal.y >= 0 && std::fabs(moved.position.x - x) <= h &&
               std::fabs(moved.position.z - z) <= h;
    };
    int32_t found = 0;
    for (int32_t f = 0; vertexCopy && source && limit > 0 && f < strip.indexCount; ++f) {
        // indexCount counts triangles here, so face f starts at index 3f.
        const uint16_t* face = strip.indices + size_t(f) * 3;
        if (!(taken(face[0]) && taken(face[1]) && taken(face[2]))) continue;
        std::memcpy(&areaFaces[size_t(found) * 3], face, 6);
        if (++found >= limit) {
            LogLine("VIRU GetAreaPolygons MAXF\n");
            break;
        }
    }
    *inOutFaceCount = found;
    *outVertexBuffer = vertexBuffer;
    *outVertexCount = strip.vertexCount;
    *outFaces = areaFaces;
    return 0;
}

// Travel should be horizontal and of length 1: the local coordinates are plain dot products with
// direction and crestDirection, and Update moves the wave by direction times the elapsed time.
void Z9WaveForm::StartWave(const D3DXVECTOR3& at, const D3DXVECTOR3& travel) {
    position = at;
    active = 1;
    direction = travel;
    crestDirection = D3DXVECTOR3(0 - travel.z, 0, travel.x);
    age = -20.0f;
}

float Z9WaveForm::GetWaveHeading() const { return std::atan2(direction.x, direction.z); }

// Points further along the crest are younger: at age 5, x = 10 gives 5 - 8 = -3. The limits matter
// because LookUpAgeTable extrapolates. At -18 the radius factor is still 0.2 and at 20 it is 0.01,
// so the radius that ShapeOf divides by never reaches 0 or turns negative.
float Z9WaveForm::GetLocalAge(float x) const {
    const float a = age - 0.8f * std::fabs(x);
    if (a < -18.0f) return -18.0f;
    if (a > 20.0f) return 20.0f;
    return a;
}

void Z9WaveForm::SetShapeForAge(float a) {
    eccentricity = LookUpAgeTable(WaveShapeTable, a, 1);
    radius = waveScale * LookUpAgeTable(WaveShapeTable, a, 2);
    tilt = LookUpAgeTable(WaveShapeTable, a, 3);
    arcSpan = LookUpAgeTable(WaveShapeTable, a, 4);
}

float Z9WaveForm::GetRadiusFactor(float a) { return LookUpAgeTable(WaveShapeTable, a, 2); }

// The emission strength stays 0 up to local age -2.9, then jumps to about 1, holds until 10 and
// falls to 0 at 20. Only the speed is random, by a factor from 0.8 to 1.2.
void Z9WaveForm::SetSprayForAge(float a) {
    spraySpeed = LookUpAgeTable(WaveSprayTable, a, 1) * (0.8f + 0.4f * Random01());
    sprayRate = LookUpAgeTable(WaveSprayTable, a, 2);
    sprayLife = LookUpAgeTable(WaveSprayTable, a, 3);
}

// Splits z into four stretches: flat sea ahead of the foot, the face, the back slope down to z =
// -3R, and flat sea again. Flat points come back unchanged, and only the face changes the upward
// normal.
void Z9WaveForm::ApplyWaveProfile(D3DXVECTOR3* out, const D3DXVECTOR3& in, D3DXVECTOR3* normal) {
    if (normal) *normal = D3DXVECTOR3(0, 1, 0);
    *out = in;
    SetShapeForAge(GetLocalAge(in.x));
    const Ellipse s = ShapeOf(*this);
    const float z = in.z;
    const float A = (z / s.R) * s.W;
    // At this angle the ellipse is at its lowest point, height 0 and slope 0, so the face meets
    // the flat sea smoothly.
    if (A > kHalfPi - s.phi0) return;
    if (A >= -s.W) {
        const float alpha = A - kHalfPi;
        out->z = FaceZ(s, A);
        out->y = in.y + s.B * std::sin(alpha) * std::cos(s.theta) -
                 s.R * std::cos(alpha) * std::sin(s.theta) + s.H;
        if (normal) {
            const float psi = -std::atan(s.B / (s.R * std::tan(alpha))) - s.theta;
            *normal = D3DXVECTOR3(0, std::cos(psi), -std::sin(psi));
        }
        return;
    }
    if (z <= -3.0f * s.R) return;
    float backZ, backY;
    BackSlope(s, z, &backZ, &backY);
    // Where the back slope would dip below the sea the point stays flat.
    if (backY <= 0) return;
    out->z = backZ;
    out->y = in.y + backY;
}

D3DXVECTOR3* Z9WaveForm::ApplyWaveProfileAt(D3DXVECTOR3* out, const D3DXVECTOR3& p, D3DXVECTOR3* normal) {
    const D3DXVECTOR3 d = p - position;
    const D3DXVECTOR3 local(D3DXVec3Dot(&d, &crestDirection), 0, D3DXVec3Dot(&d, &direction));
    ApplyWaveProfile(out, local, normal);
    return out;
}

// The sea's height is sampled at the undeformed point and only its y is added. The profile gets -u
// because crestDirection points to -x when the wave travels along +z.
D3DXVECTOR3 Z9WaveForm::GetWavePoint(float u, float v, float time) {
    D3DXVECTOR3 q;
    ApplyWaveProfile(&q, D3DXVECTOR3(-u, 0, v), nullptr);
    D3DXVECTOR3 point = position + q;
    if (CurrentSea) {
        const D3DXVECTOR3 at = position + u * crestDirection + v * direction;
        D3DXVECTOR3 base;
        point.y += CurrentSea->SeaBasePoint(&base, at, time)->y;
    }
    return point;
}

// The same angle that tilts the normal in ApplyWaveProfile: 0 at the foot, -pi/2 - theta at the
// upper end, and 0 off the face.
float Z9WaveForm::GetFaceSlope(float u, float v) {
    SetShapeForAge(GetLocalAge(u));
    const Ellipse s = ShapeOf(*this);
    const float A = (v / s.R) * s.W;
    if (A > kHalfPi - s.phi0 || A < -s.W) return 0;
    const float psi = -std::atan(s.B / (s.R * std::tan(A - kHalfPi))) - s.theta;
    return psi < -kPi ? -kPi : psi;
}

// vn is v in units of the local radius. Flat stretches return 0, not v.
float Z9WaveForm::GetProfileOffsetZ(float vn, float u) {
    SetShapeForAge(GetLocalAge(u));
    const Ellipse s = ShapeOf(*this);
    const float v = vn * s.R;
    const float A = vn * s.W;
    if (A > kHalfPi - s.phi0) return 0;
    if (A > -s.W) return FaceZ(s, A);
    if (v <= -3.0f * s.R) return 0;
    float backZ, backY;
    BackSlope(s, v, &backZ, &backY);
    return backZ;
}

// Takes a local age, not a crest position. At local age 0 with waveScale 2, v = 1 gives 0.5 * pi/2
// = 0.785.
float Z9WaveForm::GetFaceAngleParam(float a, float v) {
    SetShapeForAge(a);
    return (v / radius) * arcSpan * kHalfPi;
}

// Undeformed coordinates, with v shifted by 0.4; ApplyWaveProfileAt projects without that shift.
D3DXVECTOR3 Z9WaveForm::WorldToWaveLocal(const D3DXVECTOR3& p) const {
    const D3DXVECTOR3 d = p - position;
    return D3DXVECTOR3(D3DXVec3Dot(&d, &crestDirection), 0, D3DXVec3Dot(&d, &direction) + 0.4f);
}

void Z9WaveForm::PlaceCrestSprays(float) {
    for (int k = -40; k < 40; ++k) {
        // While the radius factor is 1, waveScale behind the position is v = -R, the upper end of
        // the face.
        const D3DXVECTOR3 q = position - waveScale * direction + static_cast<float>(k) * crestDirection;
        SetSprayForAge(GetLocalAge(static_cast<float>(k)));
        D3DXVECTOR3 l;
        ApplyWaveProfileAt(&l, q, nullptr);
        l += position;
        C8SprayGenerator* g = sprayGenerators[k + 40];
        if (!g) continue;
        g->emissionRate = 4.0f * sprayRate;
        // The shift of up to half a unit either way hides the one-unit spacing of the generators.
        g->position = l + (Random01() - 0.5f) * crestDirection;
        g->particleLife = sprayLife;
        g->launchSpeed = spraySpeed;
        g->launchDirection = direction;
    }
}
