// The Metal form of blendshape.comp: the same layouts, kernels and group size (64).
#include <metal_stdlib>
using namespace metal;

struct KolviComputeGlobals
{
    int g_FirstVert;
    int g_VertCount;
    float g_Weight;
};

constant uint kStride = 10u;

kernel void computeMain(device float* inOutMeshVertices [[buffer(0)]],
                        device const uint* inBlendShapeVertices [[buffer(1)]],
                        constant KolviComputeGlobals& globals [[buffer(2)]], uint i [[thread_position_in_grid]])
{
    if (int(i) >= globals.g_VertCount)
        return;
    const uint entry = (uint(globals.g_FirstVert) + i) * 10u;
    const uint at = inBlendShapeVertices[entry] * kStride;
    for (uint c = 0u; c < 3u; ++c)
        inOutMeshVertices[at + c] += globals.g_Weight * as_type<float>(inBlendShapeVertices[entry + 1u + c]);
#if NORMALS
    for (uint c = 0u; c < 3u; ++c)
        inOutMeshVertices[at + 3u + c] += globals.g_Weight * as_type<float>(inBlendShapeVertices[entry + 4u + c]);
#endif
#if TANGENTS
    for (uint c = 0u; c < 3u; ++c)
        inOutMeshVertices[at + 6u + c] += globals.g_Weight * as_type<float>(inBlendShapeVertices[entry + 7u + c]);
#endif
}
