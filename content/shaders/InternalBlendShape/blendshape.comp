// One blend shape frame added to the mesh's vertices in place, scaled by its weight: one
// shape vertex per invocation, 64 to a group. NORMALS and TANGENTS are given per kernel.
//
// inOutMeshVertices: 10 floats per vertex whatever the kernel: the position (3), the normal
// (3) and the tangent (4, its w untouched).
// inBlendShapeVertices: per shape vertex 10 words: the mesh vertex it moves (uint), then the
// position, normal and tangent deltas (3 floats each). Shape vertices g_FirstVert ..
// g_FirstVert + g_VertCount - 1 are applied.
layout(local_size_x = 64) in;

layout(std430, binding = 0) buffer inOutMeshVertices { float vertices[]; };
layout(std430, binding = 1) readonly buffer inBlendShapeVertices { uint shape[]; };
uniform int g_FirstVert;
uniform int g_VertCount;
uniform float g_Weight;

const uint kStride = 10u;

void main()
{
    uint i = gl_GlobalInvocationID.x;
    if (int(i) >= g_VertCount)
        return;
    uint entry = (uint(g_FirstVert) + i) * 10u;
    uint at = shape[entry] * kStride;
    for (uint c = 0u; c < 3u; ++c)
        vertices[at + c] += g_Weight * uintBitsToFloat(shape[entry + 1u + c]);
#if NORMALS
    for (uint c = 0u; c < 3u; ++c)
        vertices[at + 3u + c] += g_Weight * uintBitsToFloat(shape[entry + 4u + c]);
#endif
#if TANGENTS
    for (uint c = 0u; c < 3u; ++c)
        vertices[at + 6u + c] += g_Weight * uintBitsToFloat(shape[entry + 7u + c]);
#endif
}
