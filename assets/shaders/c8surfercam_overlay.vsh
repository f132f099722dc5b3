; The capture overlay on the water patch: clip position by c0-c3, the bump coordinate in t0, the
; direction from the world position to the eye (c12) in t1, the shadow map's lookup (c13-c16) in
; t2 and the light-space position (c17-c20) in t3, the world rotation's rows (c4-c6) in t4-t6.
vs_1_1
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
def c21, 1.0, 0.0, 0.0, 0.0
m4x4 oPos, v0, c0
mov oT0.xy, v2
m4x4 r0, v0, c4
add r1.xyz, c12, -r0
dp3 r1.w, r1, r1
rsq r1.w, r1.w
mul oT1.xyz, r1, r1.w
m4x4 oT2, r0, c13
m4x4 oT3, r0, c17
mov oT4.xyz, c4
mov oT5.xyz, c5
mov oT6.xyz, c6
mov oFog, c21.x
