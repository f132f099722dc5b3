; The perturbation quad: position with w 1, texture coordinate 0 the quad's, texture coordinate 1
; the quad's scaled by c0.xy and moved by c0.zw, fog 1.
vs_1_1
dcl_position v0
dcl_texcoord0 v1
def c1, 1.0, 0.0, 0.0, 0.0
mov oPos.xyz, v0
mov oPos.w, c1.x
mov oT0.xy, v1
mad oT1.xy, v1, c0, c0.zwzw
mov oFog, c1.x
