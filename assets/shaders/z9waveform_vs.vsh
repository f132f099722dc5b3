; The breaking wave's own pass: position through the transposed world-view-projection (c0-c3),
; texture coordinate 0 the depth factor min(1, w / 20) scaled by c4, fog 1.
vs_1_1
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
def c90, 0.05, 1.0, 0.0, 0.0
m4x4 r0, v0, c0
mov oPos, r0
mul r1.x, r0.w, c90.x
min r1.x, r1.x, c90.y
mul oT0, c4, r1.x
mov oFog, c90.y
