; A flare sprite in device coordinates: (u - 0.5, v - 0.5) scaled by c1.xy around c0.xy, depth
; and w from c0.zw; texture coordinate 0 the quad's, fog 1.
vs_1_1
dcl_position v0
dcl_texcoord0 v1
def c2, 0.5, 0.5, 0.0, 0.0
def c3, 1.0, 0.0, 0.0, 0.0
add r0.xy, v1, -c2
mul r0.xy, r0, c1
add oPos.xy, r0, c0
mov oPos.zw, c0
mov oT0.xy, v1
mov oFog, c3.x
