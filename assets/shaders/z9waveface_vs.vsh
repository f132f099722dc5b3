; The sea surface and the waves: clip position through c0-c3, the bump basis (tangent, binormal,
; normal through the world rows c12-c14) in t3-t5, the offset to the eye (c19) in t2, the
; grazing weight in the alpha of colour 0, and fog fading from view depth 1 to 50 (c20).
; t2 stays unnormalised: the offset interpolates exactly across a cell, while a unit vector
; interpolated across the sea's wide cells bends towards a corner near the eye.
vs_1_1
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
def c22, 1.0, 0.0, 0.0, 0.0
def c23, 1.0, 0.0, 0.0, 0.0
m4x4 oPos, v0, c0
mov oT0.xy, v2
; the world normal, normalised
m3x3 r0.xyz, v1, c12
dp3 r0.w, r0, r0
rsq r0.w, r0.w
mul r0.xyz, r0, r0.w
; tangent t = n x (1, 0, 0), binormal b = t x n
mul r1.xyz, r0.yzx, c22.zxy
mad r1.xyz, -r0.zxy, c22.yzx, r1
mul r2.xyz, r1.yzx, r0.zxy
mad r2.xyz, -r1.zxy, r0.yzx, r2
m3x3 r3.xyz, r1, c12
mov oT3.xyz, r3
m3x3 r3.xyz, r2, c12
mov oT4.xyz, r3
m3x3 r3.xyz, r0, c12
mov oT5.xyz, r3
; the offset from the world position to the eye
m4x4 r4, v0, c12
rcp r4.w, r4.w
mul r4.xyz, r4, r4.w
add r5.xyz, c19, -r4
mov oT2.xyz, r5
dp3 r5.w, r5, r5
rsq r5.w, r5.w
mul r5.xyz, r5, r5.w
; colour 0: white, alpha saturate(1 - eye . normal)
dp3 r6.x, r5, v1
add r6.x, c22.x, -r6.x
max r6.x, r6.x, c22.y
min r6.x, r6.x, c22.x
mov oD0.xyz, c22.x
mov oD0.w, r6.x
; fog saturate((50 - view z) / 49)
dp4 r7.x, v0, c6
add r7.x, c20.y, -r7.x
mul r7.x, r7.x, c20.z
max r7.x, r7.x, c22.y
min r7.x, r7.x, c22.x
mov oFog, r7.x
