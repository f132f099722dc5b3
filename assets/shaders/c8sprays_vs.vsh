; A spray square: the particle's place taken into view space, the corner's offset from the
; centre times the side added there, so the square always faces the eye; then projected.
; c0-c3 the transposed view, c4-c7 the transposed projection.
; v1: x animation coordinate, y brightness, z side. v2: the corner (u, v).
vs_1_1
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
def c8, 1.0, 0.0, 0.0, 0.0
def c9, 0.5, 0.5, 0.0, 0.0
mov r0.xyz, v0
mov r0.w, c8.x
dp4 r1.x, r0, c0
dp4 r1.y, r0, c1
dp4 r1.z, r0, c2
dp4 r1.w, r0, c3
sub r2.xy, v2, c9
mad r1.xy, r2, v1.z, r1
dp4 oPos.x, r1, c4
dp4 oPos.y, r1, c5
dp4 oPos.z, r1, c6
dp4 oPos.w, r1, c7
mov oT0.x, v2.x
sub oT0.y, c8.x, v2.y
mov oT0.z, v1.x
mov oT1.x, v1.y
mov oFog, c8.x
