; A cloud quad: position times the transposed world-view-projection in c1-c4; texture coordinate
; 0 the quad's, 1 the quad's scaled by c0.xy and moved by c0.zw; fog 1.
vs_1_1
dcl_position v0
dcl_texcoord0 v1
def c5, 1.0, 0.0, 0.0, 0.0
mov r0.xyz, v0
mov r0.w, c5.x
dp4 oPos.x, r0, c1
dp4 oPos.y, r0, c2
dp4 oPos.z, r0, c3
dp4 oPos.w, r0, c4
mov oT0.xy, v1
mad oT1.xy, v1, c0, c0.zwzw
mov oFog, c5.x
