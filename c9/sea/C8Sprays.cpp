// The particle pool: spawning in a ring, free flight with the bounce on the water, the squares
// of the frame and their one draw.
#include "C8Sprays.h"

#include <cmath>
#include <cstring>
#include <new>

#include "C3Camera.h"
#include "CParameter.h"
#include "Log.h"
#include "Z9WaveFace.h"

namespace {

// The corners of a square: the doubled first and last make the joins between squares degenerate.
constexpr float kCorners[C8Sprays::kVerticesPerParticle][2] = {{0, 0}, {0, 0}, {0, 1},
                                                               {1, 0}, {1, 1}, {1, 1}};

// The vertices start zeroed. A failed allocation gives null, which WriteSquare and DrawSprays both
// check for.
SprayVertex* NewSquareArray() {
    return new (std::nothrow)
        SprayVertex[size_t(C8Sprays::kParticleCount) * C8Sprays::kVerticesPerParticle]();
}

// The transposed matrix as shader rows; false when its first row holds a value that is not a number.
bool ShaderRows(const D3DXMATRIX& m, D3DXMATRIX* out) {
    D3DXMatrixTranspose(out, &m);
    for (int i = 0; i < 4; ++i)
        if (std::isnan(out->m[0][i])) return false;
    return true;
}

}  // namespace

void SprayParticle::Spawn(const D3DXVECTOR3& at, const D3DXVECTOR3& launch, float birth, float lifeTime) {
    birthTime = birth;
    velocity = launch;
    position = at;
    life = lifeTime;
    alive = 1;
    phase = 0;
}

void SprayParticle::Update(float now, float prev) {
    if (alive && birthTime + life < now) {
        alive = 0;
        return;
    }
    const float dt = now - prev;
    // The phase runs on in dead slots too; Spawn sets it back to zero.
    phase += 20.0f * dt;
    if (!alive) return;
    D3DXVECTOR3 water(position.x, 0, position.z), n(0, 1, 0);
    const bool hasSea = owner && owner->sea;
    if (hasSea) owner->sea->GetWaterHeight(&water, &n, now);
    velocity.y -= C8Sprays::kGravity * dt;
    position += velocity * dt;
    // Without a sea there is no water to bounce on.
    const float into = D3DXVec3Dot(&n, &velocity);
    // Only a particle moving into the surface is turned; without that test one already rising, but
    // still under the water, would be reflected down again. With a vertical normal and velocity.y
    // = -2, into is -2, the reflection gives +2 and the damping leaves 0.4.
    if (hasSea && position.y < water.y && into < 0) {
        velocity -= 2.0f * into * n;
        velocity.y *= 0.2f;
    }
}

C8Sprays::C8Sprays() {
    SetName("C8Sprays");
    flags |= alwaysVisible;
    vertices = NewSquareArray();
}

// Plain memory of the pool's own; the buffer went back at the device steps.
C8Sprays::~C8Sprays() {
    FreeParticles();
    delete[] vertices;
}

SprayParticle* C8Sprays::NewParticle() { return new (std::nothrow) SprayParticle; }

void C8Sprays::FreeParticles() {
    for (SprayParticle*& p : particles) {
        delete p;
        p = nullptr;
    }
}

int C8Sprays::InitDeviceObjects() {
    if (!vertices) vertices = NewSquareArray();
    // A second run without a delete keeps the particles that exist.
    for (int i = 0; i < kParticleCount; ++i) {
        if (particles[i]) continue;
        particles[i] = NewParticle();
        // A slot whose allocation failed stays null: the pool's loops skip it, and the next run
        // tries it again.
        if (!particles[i]) continue;
        particles[i]->owner = this;
        particles[i]->index = i;
    }
    return C4VertexObject::InitDeviceObjects();
}

int C8Sprays::RestoreDeviceObjects() {
    if (!vertexBuffer) {
        // Default-pool memory has to be released before a device reset, which
        // InvalidateDeviceObjects does. The size, 3000 * 6 * 32 = 576000 bytes, equals the full
        // square array, so the copy in DrawSprays fits at any drawnCount.
        const HRESULT hr = CurrentApp->device->CreateVertexBuffer(
            kBufferBytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vertexBuffer, nullptr);
        if (FATAL_CHECK(hr)) return hr;
    }
    return C4VertexObject::RestoreDeviceObjects();
}

int C8Sprays::InvalidateDeviceObjects() {
    if (vertexBuffer) vertexBuffer->Release();
    vertexBuffer = nullptr;
    return C4VertexObject::InvalidateDeviceObjects();
}

int C8Sprays::DeleteDeviceObjects() {
    delete[] vertices;
    vertices = nullptr;
    drawnCount = 0;
    FreeParticles();
    return C4VertexObject::DeleteDeviceObjects();
}

int32_t C8Sprays::Emit(const D3DXVECTOR3& at, const D3DXVECTOR3& launch, int32_t count, float birth,
                       float lifeTime) {
    int32_t spawned = 0;
    if (count <= 0) return 0;
    // The search starts after the last slot filled, so slots are reused in turn. With lastEmitted
    // = 4, slot 5 alive and 6 and 7 dead, a count of 2 fills 6 and 7 and leaves lastEmitted at 7;
    // after 2999 it wraps to 0.
    int32_t i = (lastEmitted + 1) % kParticleCount;
    // One call visits a slot at most once, so a full pool ends the search instead of looping
    // forever.
    for (int tries = 0; tries < kParticleCount; ++tries) {
        SprayParticle* p = particles[i];
        if (p && !p->alive) {
            p->Spawn(at, launch, birth, lifeTime);
            lastEmitted = i;
            if (++spawned == count) return count;
        }
        i = (i + 1) % kParticleCount;
    }
    return spawned;
}

void C8Sprays::UpdateParticles(float now, float prev) {
    for (SprayParticle* p : particles)
        if (p) p->Update(now, prev);
}

bool C8Sprays::WriteSquare(const SprayParticle& p, const D3DXVECTOR3& shape) {
    if (!vertices || drawnCount >= kParticleCount) return false;
    SprayVertex* v = vertices + size_t(drawnCount) * kVerticesPerParticle;
    for (const auto& corner : kCorners) *v++ = SprayVertex{p.position, shape, corner[0], corner[1]};
    ++drawnCount;
    return true;
}

// One plane with a product of zero or less is enough to keep the point. Without a camera nothing
// is culled here.
bool C8Sprays::BehindCamera(const D3DXVECTOR3& d) {
    if (!CurrentCamera) return false;
    for (const D3DXVECTOR3& n : CurrentCamera->sidePlanes)
        if (D3DXVec3Dot(&d, &n) <= 0) return false;
    return true;
}

int C8Sprays::DrawSprays(IDirect3DBaseTexture9* texture) {
    // An empty frame must stop here: a lock of zero bytes would mean the whole buffer, and the
    // primitive count 0 * 6 - 2 would wrap to a huge unsigned number.
    if (drawnCount == 0 || !CurrentCamera || !vertexBuffer || !vertices) return 0;
    IDirect3DDevice9* device = CurrentApp->device;
    C3World* w = CurrentApp->world;
    w->sbServer->SetSB(stateBlock);
    D3DXMATRIX rows;
    // The view rows go to constants 0 to 3 and the projection rows to 4 to 7. A matrix that
    // ShaderRows rejects drops this frame's draw.
    if (!ShaderRows(CurrentCamera->view, &rows)) return 0;
    device->SetVertexShaderConstantF(0, &rows.m[0][0], 4);
    if (!ShaderRows(CurrentCamera->projection, &rows)) return 0;
    device->SetVertexShaderConstantF(4, &rows.m[0][0], 4);
    if (FATAL_CHECK(device->SetTexture(0, texture))) return 0;
    const UINT bytes = UINT(drawnCount) * kVerticesPerParticle * sizeof(SprayVertex);
    void* locked = nullptr;
    // Discarding hands back fresh memory, so the device can go on reading the last frame's
    // squares; the old contents are lost, which is why all squares are copied again.
    if (FATAL_CHECK(vertexBuffer->Lock(0, bytes, &locked, D3DLOCK_DISCARD))) return 0;
    std::memcpy(locked, vertices, bytes);
    vertexBuffer->Unlock();
    w->vbServer->SetStream(0, vertexBuffer, sizeof(SprayVertex), 1);
    w->vsServer->SetShaders(shaders[0], shaders[1], declarations[0]);
    DWORD passes = 0;
    FATAL_CHECK(device->ValidateDevice(&passes));
    // A strip of N vertices makes N - 2 triangles. Two squares are 12 vertices and 10 triangles,
    // of which 4 have an area and the rest are the degenerate joins.
    FATAL_CHECK(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, UINT(drawnCount) * kVerticesPerParticle - 2));
    return 0;
}
