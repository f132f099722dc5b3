; The palm trees: clip position, the image coordinates and the sun on the world normal in
; colour 0 (a zero normal gives black, not NaN).
vs_1_1
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
def c9, 1.0, 0.0, 0.0, 0.0
def c10, 1e-12, 0.0, 0.0, 0.0
m4x4 oPos, v0, c0
mov oT0.xy, v2
m3x3 r0.xyz, v1, c4
dp3 r0.w, r0, r0
max r0.w, r0.w, c10.x
rsq r0.w, r0.w
mul r0.xyz, r0, r0.w
dp3 r1.x, c8, r0
max r1.x, r1.x, c9.y
min r1.x, r1.x, c9.x
mov oD0.xyz, r1.x
mov oD0.w, c9.x
mov oFog, c9.x
