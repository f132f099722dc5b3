; The screen quad of the render-target effects: the clip-space position with w = 1, texture
; coordinate 0 passed on, fog 1 (no fog).
vs_1_1
dcl_position v0
dcl_texcoord0 v1
def c0, 1.0, 0.0, 0.0, 0.0
mov oPos.xyz, v0
mov oPos.w, c0.x
mov oT0.xy, v1
mov oFog, c0.x
