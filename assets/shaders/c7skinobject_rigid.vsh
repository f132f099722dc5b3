; A rigid mesh: its frame's matrix in c81-c84.
; Constants: c0-c3 world-view-projection, c4-c7 world, c8 eye, c9 to the sun, c10 diffuse,
; c11 emissive, c12 specular, c13/c14 point light position/colour, c15.x scale, c16-c19 shadow
; look-up, c20-c23 shadow projection, c24 on the bone rows (three a bone), c81-c84 frame matrix.
; The model is z-up: y and z are exchanged after skinning, before the world transform.
vs_2_0
dcl_position v0
dcl_normal v3
dcl_texcoord0 v4
def c85, 255.003, 3.0, 1.0, 0.0
def c86, 0.5, -0.5, 0.05, 10.0
def c87, 20.0, 0.01, 1e-12, 0.0
m4x3 r4.xyz, v0, c81
m3x3 r5.xyz, v3, c81
mov r7.xyz, r4.xzy
mov r7.w, c85.z
mov r8.xyz, r5.xzy
; Scene-axis position r7 (w 1) and normal r8: clip position, coordinates, light colours.
m4x4 r9, r7, c0
mov oPos, r9
rcp r10.w, r9.w
mul r10.xy, r9.xy, r10.w
mov oT0.xy, v4
mul oT0.z, r9.z, r10.w
mad oT2.xy, r10.xy, c86.xy, c86.x
mul r11.x, r9.w, c86.z
max r11.x, r11.x, c85.w
min oT2.z, r11.x, c85.z
m4x4 oT3, r7, c16
m4x4 r11, r7, c20
sub r11.z, r11.z, c87.y
mov oT4, r11
mul r11.xyz, v0, c15.x
mul oT5.xyz, r11, c86.w
m4x3 r1.xyz, r7, c4
m3x3 r2.xyz, r8, c4
dp3 r2.w, r2, r2
max r2.w, r2.w, c87.z
rsq r2.w, r2.w
mul r2.xyz, r2, r2.w
dp3 r3.x, r2, c9
max r3.y, r3.x, c85.w
min r3.y, r3.y, c85.z
sub r4.xyz, c13, r1
dp3 r4.w, r4, r4
max r4.w, r4.w, c87.z
rsq r5.x, r4.w
mul r6.xyz, r4, r5.x
dp3 r6.w, r2, r6
max r6.w, r6.w, c85.w
min r6.w, r6.w, c85.z
rcp r0.x, r4.w
mul r6.w, r6.w, r0.x
mul r0, c14, r6.w
mad r0, c10, r3.y, r0
add oD0, r0, c11
sub r4.xyz, c8, r1
dp3 r4.w, r4, r4
max r4.w, r4.w, c87.z
rsq r4.w, r4.w
mul r4.xyz, r4, r4.w
add r4.xyz, r4, c9
dp3 r4.w, r4, r4
max r4.w, r4.w, c87.z
rsq r4.w, r4.w
mul r4.xyz, r4, r4.w
dp3 r5.x, r2, r4
max r5.x, r5.x, c85.w
pow r5.x, r5.x, c87.x
slt r5.y, c85.w, r3.x
mul r5.x, r5.x, r5.y
mul oD1.xyz, c12, r5.x
mov oD1.w, r3.x
mov oFog, c85.z
