; The sky dome: position times the transposed world-view-projection in c0-c3, texture
; coordinate 0 the vertex's, fog 1.
vs_1_1
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
def c5, 1.0, 0.0, 0.0, 0.0
mov r0.xyz, v0
mov r0.w, c5.x
dp4 oPos.x, r0, c0
dp4 oPos.y, r0, c1
dp4 oPos.z, r0, c2
dp4 oPos.w, r0, c3
mov oT0.xy, v2
mov oFog, c5.x
