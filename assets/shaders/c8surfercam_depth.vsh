; The water patch's depth from a cube face: clip position by c0-c3, d = w / 20 limited to 0..1,
; scaled by the codec's encode vector c4 into t1 = (d * c4.x, d * c4.y, d * c4.z, 0.5).
vs_1_1
dcl_position v0
dcl_normal v1
dcl_texcoord0 v2
def c5, 0.05, 0.0, 1.0, 0.5
dp4 r0.x, v0, c0
dp4 r0.y, v0, c1
dp4 r0.z, v0, c2
dp4 r0.w, v0, c3
mov oPos, r0
mul r1.x, r0.w, c5.x
max r1.x, r1.x, c5.y
min r1.x, r1.x, c5.z
mul oT1.xyz, r1.x, c4
mov oT1.w, c5.w
mov oFog, c5.z
