; The menu's colour swatch: clip-space positions through, texture coordinate 0 copied, fog 1.
vs_1_1
dcl_position v0
dcl_texcoord0 v1
def c95, 1.0, 0.0, 0.0, 0.0
mov oPos.xyz, v0
mov oPos.w, c95.x
mov oT0.xy, v1
mov oFog, c95.x
