// Metal stand-in for Hidden/CubeBlend's flat pass: the entry points the Metal device looks up.
#include <metal_stdlib>
using namespace metal;
struct v2f { float4 position [[position]]; float3 uv; };
vertex v2f vs_main(uint vid [[vertex_id]]) { v2f o; o.position = float4(0.0); o.uv = float3(0.0); return o; }
fragment float4 fs_main(v2f i [[stage_in]]) { return float4(0); }
