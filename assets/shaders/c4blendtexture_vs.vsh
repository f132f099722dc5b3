; The water textures' screen quad: clip-space position through, texture coordinate k the quad's
; plus the offset ck.xy (k = 0 to 3), fog 1.
vs_1_1
dcl_position v0
dcl_texcoord0 v1
def c90, 1.0, 0.0, 0.0, 0.0
mov oPos.xyz, v0
mov oPos.w, c90.x
add oT0.xy, v1, c0
add oT1.xy, v1, c1
add oT2.xy, v1, c2
add oT3.xy, v1, c3
mov oFog, c90.x
