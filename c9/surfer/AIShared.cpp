// The AI states' shared helpers and the steering they all use.
#include "AIShared.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "C4Collection.h"
#include "C7Surfer.h"
#include "C7TexturePanel.h"
#include "C8SurferSprays.h"
#include "SceneGlobals.h"
#include "SurferAI.h"


namespace ai {

// Gives the riding, paddling and other AI states their common steering, crowd-avoidance and trace
// helpers. A state calls SteerToward each frame with its own place and target: it turns only the
// heading, returns 1 once inside the radius, and leaves the movement to the state. Angles here
// have cosine +x and sine -z.
float WrapAngle(float a) { return std::remainder(a, 2.0f * kPi); }

void ShowLine(int line, const char* format, ...) {
    if (line < 0 || line >= kTextLineCount || !TextLines[line]) return;
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    TextLines[line]->Printf("%s", buffer);
}

void SetSprayWave(C7Surfer* surfer, Z9WaveForm* wave) {
    if (surfer && surfer->surferSprays) surfer->surferSprays->currentWave = wave;
}

void SeparationFrom(const C4Collection* group, C7Surfer* self, float* outX, float* outZ) {
    float sx = 0, sz = 0;
    int n = 0;
    if (group && self) {
        for (int32_t i = 0; i < group->count; ++i) {
            const C3Object* other = group->items[i];
            if (!other || other == self) continue;
            const float dx = self->position.x - other->position.x, dz = self->position.z - other->position.z;
            const float d = std::sqrt(dx * dx + dz * dz);
            // Surfers on the same spot give no direction, and dividing by d would make NaN, so
            // they don't count in the mean either.
            if (!(d > 0)) continue;
            // One d makes the offset a unit vector and the rest sets its length to 2 / (d + 1): 1
            // at d = 1, 0.5 at d = 3.
            const float k = 2.0f / (d + 1.0f) / d;
            sx += dx * k;
            sz += dz * k;
            ++n;
        }
    }
    *outX = n ? sx / float(n) : 0.0f;
    *outZ = n ? sz / float(n) : 0.0f;
}

}  // namespace ai

int32_t SurferAI::SteerToward(float now, float prev, float tx, float tz, float x, float z, float radius,
                              float bx, float bz) {
    const float dx = tx - x, dz = tz - z;
    const float dist = std::sqrt(dx * dx + dz * dz);
    if (dist <= radius) return 1;
    const float nx = dx / dist + bx, nz = dz / dist + bz;
    const float len = std::sqrt(nx * nx + nz * nz);
    // A push that cancels the direction gives no direction: keep heading rather than turn to NaN.
    if (!(len > 0) || !std::isfinite(len)) {
        turn = 0;
        return 0;
    }
    float t = std::acos(std::clamp(nx / len, -1.0f, 1.0f));
    // acos loses the side, so the sign of nz restores it: a target towards -z gives +pi/2.
    if (!(nz < 0)) t = -t;
    turn = t - heading;
    if (turn > ai::kPi)
        turn -= 2 * ai::kPi;
    else if (turn < -ai::kPi)
        turn += 2 * ai::kPi;
    // At 1/60 s a tenth of the turn is taken; the cap at 1 stops a long frame from overshooting.
    heading = ai::WrapAngle(heading + turn * std::min(6.0f * (now - prev), 1.0f));
    return 0;
}
