; The fog's full-screen quad: the position with w = 1, the texture coordinate to t0-t3, fog 1.
vs_1_1
dcl_position v0
dcl_texcoord0 v1
def c0, 1.0, 0.0, 0.0, 0.0
mov oPos.xyz, v0
mov oPos.w, c0.x
mov oT0.xy, v1
mov oT1.xy, v1
mov oT2.xy, v1
mov oT3.xy, v1
mov oFog, c0.x
