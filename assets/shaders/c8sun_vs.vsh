; A sun layer: the centre c8 taken into view space by c0-c3, moved across the view by the quad's
; (u - 0.5, v - 0.5) times c9.x, projected by c4-c7; texture coordinate (u, 1 - v), fog 1.
vs_1_1
dcl_position v0
dcl_texcoord0 v1
def c10, 1.0, 0.0, 0.0, 0.0
def c11, 0.5, 0.5, 0.0, 0.0
mov r1, c8
dp4 r0.x, r1, c0
dp4 r0.y, r1, c1
dp4 r0.z, r1, c2
dp4 r0.w, r1, c3
add r2.xy, v1, -c11
mad r0.xy, r2, c9.x, r0
dp4 oPos.x, r0, c4
dp4 oPos.y, r0, c5
dp4 oPos.z, r0, c6
dp4 oPos.w, r0, c7
mov oT0.x, v1.x
add oT0.y, c10.x, -v1.y
mov oFog, c10.x
