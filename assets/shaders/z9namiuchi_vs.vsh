; The shore waves: clip position, the foam ten times along the shore and shifted across the
; strip by c4.x, and a brightness fading to nothing at the strip's v = 1 edge.
vs_1_1
dcl_position v0
dcl_texcoord0 v2
def c5, 1.0, 10.0, 0.0, 0.0
m4x4 oPos, v0, c0
mul r0.x, v2.x, c5.y
add r0.y, v2.y, c4.x
mov oT0.xy, r0
add oD0.xyz, c5.x, -v2.y
mov oD0.w, c5.x
mov oFog, c5.x
