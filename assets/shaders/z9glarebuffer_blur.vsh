; One group of four blur taps: the clip-space position with w = 1, and texture coordinate k the
; quad's own moved by the tap offset ck (x and y), for k = 0..3; fog 1.
vs_1_1
dcl_position v0
dcl_texcoord0 v1
def c4, 1.0, 0.0, 0.0, 0.0
mov oPos.xyz, v0
mov oPos.w, c4.x
add oT0.xy, v1, c0
add oT1.xy, v1, c1
add oT2.xy, v1, c2
add oT3.xy, v1, c3
mov oFog, c4.x
