; The sand: clip position, the sand coordinates, the ripple coordinates at twice their density,
; the world height for the under-water terms, and the sun in the tangent frame of the normal
; (t = n x (1, 0, 0), b = t x n) packed into colour 1.
vs_1_1
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
def c10, 1.0, 2.0, 0.5, 0.0
def c11, 1.0, 0.0, 0.0, 0.0
m4x4 oPos, v0, c0
mov oT0.xy, v2
mul oT1.xy, v2, c10.y
; the world height
m4x4 r0, v0, c4
rcp r0.w, r0.w
mul oT2.x, r0.y, r0.w
; t = n x (1, 0, 0), b = t x n, both scaled by the bump scale
mul r1.xyz, v1.yzx, c11.zxy
mad r1.xyz, -v1.zxy, c11.yzx, r1
mul r2.xyz, r1.yzx, v1.zxy
mad r2.xyz, -r1.zxy, v1.yzx, r2
mul r1.xyz, r1, c9.w
mul r2.xyz, r2, c9.w
; the light in that frame
dp3 r3.x, -r1, c8
dp3 r3.y, r2, c8
dp3 r3.z, v1, c8
mad oD1.xyz, r3, c10.z, c10.z
mov oD1.w, c10.x
mov oFog, c10.x
