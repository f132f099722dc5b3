; A fog member's face: clip position by c0-c3; its eye depth d = w * c5.x + c5.y (0 at the near
; distance, 1 at the fog's range, not clamped) scaled by the encode vector c4 into the codec's
; coordinates (t0: d * c4.x, d * c4.y; t1: d * c4.z); t3 the screen position for the scene depth.
vs_1_1
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
def c6, 0.5, -0.5, 1.0, 0.0
dp4 r0.x, v0, c0
dp4 r0.y, v0, c1
dp4 r0.z, v0, c2
dp4 r0.w, v0, c3
mov oPos, r0
mad r1.x, r0.w, c5.x, c5.y
mul oT0.xy, r1.x, c4.xy
mov oT0.zw, c6.z
mul oT1.x, r1.x, c4.z
mov oT1.yzw, c6.z
rcp r2.w, r0.w
mul r2.xy, r0.xy, r2.w
mad oT3.xy, r2.xy, c6.xy, c6.xx
mov oT3.zw, c6.z
mov oFog, c6.z
