// The Metal form of skinning.comp: the same layouts, kernels and group size (64).
#include <metal_stdlib>
using namespace metal;

struct KolviComputeGlobals
{
    int g_VertCount;
};

constant uint kStride = 10u;

static void Accumulate(float4x4 m, float weight, float3 position, float3 normal, float3 tangent, thread float3& p,
                       thread float3& n, thread float3& t)
{
    p += weight * (m * float4(position, 1.0)).xyz;
    const float3x3 rotation = float3x3(m[0].xyz, m[1].xyz, m[2].xyz);
    n += weight * (rotation * normal);
    t += weight * (rotation * tangent);
}

kernel void computeMain(device const float4x4* inMatrices [[buffer(0)]], device const float* inVertices [[buffer(1)]],
                        device const uint* inSkin [[buffer(2)]], device float* outVertices [[buffer(3)]],
                        constant KolviComputeGlobals& globals [[buffer(4)]], uint v [[thread_position_in_grid]])
{
    if (int(v) >= globals.g_VertCount)
        return;
    const uint at = v * kStride;
    const float3 position = float3(inVertices[at], inVertices[at + 1u], inVertices[at + 2u]);
    float3 normal = float3(0.0);
    float4 tangent = float4(0.0);
#if NORMALS
    normal = float3(inVertices[at + 3u], inVertices[at + 4u], inVertices[at + 5u]);
#endif
#if TANGENTS
    tangent = float4(inVertices[at + 6u], inVertices[at + 7u], inVertices[at + 8u], inVertices[at + 9u]);
#endif
    float3 p = float3(0.0), n = float3(0.0), t = float3(0.0);
#if BONES == 1
    Accumulate(inMatrices[inSkin[v]], 1.0, position, normal, tangent.xyz, p, n, t);
#elif BONES == 2 || BONES == 4
    const uint base = v * uint(2 * BONES);
    for (uint i = 0u; i < uint(BONES); ++i)
        Accumulate(inMatrices[inSkin[base + uint(BONES) + i]], as_type<float>(inSkin[base + i]), position, normal,
                   tangent.xyz, p, n, t);
#else
    const uint first = inSkin[2u * v];
    const uint count = inSkin[2u * v + 1u];
    for (uint i = 0u; i < count; ++i)
        Accumulate(inMatrices[inSkin[first + 2u * i + 1u]], as_type<float>(inSkin[first + 2u * i]), position, normal,
                   tangent.xyz, p, n, t);
#endif
    outVertices[at] = p.x;
    outVertices[at + 1u] = p.y;
    outVertices[at + 2u] = p.z;
#if NORMALS
    outVertices[at + 3u] = n.x;
    outVertices[at + 4u] = n.y;
    outVertices[at + 5u] = n.z;
#endif
#if TANGENTS
    outVertices[at + 6u] = t.x;
    outVertices[at + 7u] = t.y;
    outVertices[at + 8u] = t.z;
    outVertices[at + 9u] = tangent.w;
#endif
}
