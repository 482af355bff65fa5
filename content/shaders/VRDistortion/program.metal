// Metal stand-in for Hidden/VR/Internal-VRDistortion: the entry points the Metal device looks up.
#include <metal_stdlib>
using namespace metal;
struct v2f { float4 position [[position]]; float2 uv; float4 color; };
vertex v2f vs_main(uint vid [[vertex_id]]) { v2f o; o.position = float4(0.0); o.uv = float2(0.0); o.color = float4(1.0); return o; }
fragment float4 fs_main(v2f i [[stage_in]]) { return float4(1); }
