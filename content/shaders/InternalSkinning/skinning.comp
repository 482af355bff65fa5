// Bone skinning of one vertex per invocation, 64 to a group. BONES (0: a variable count per
// vertex, else 1, 2 or 4), NORMALS and TANGENTS are given per kernel.
//
// inVertices / outVertices: 10 floats per vertex whatever the kernel: the position (3), the
// normal (3) and the tangent (4, its w kept). A kernel without normals or tangents neither
// reads nor writes them.
// inSkin, per vertex: BONES 1: the bone index; 2: two weights, two indices; 4: four weights,
// four indices; 0: {first word, count} for every vertex, then at each vertex's first word
// `count` pairs {weight, index}. Weights are float bits in the uint words.
// inMatrices: the bones' matrices, column by column.
layout(local_size_x = 64) in;

layout(std430, binding = 0) readonly buffer inMatrices { mat4 bones[]; };
layout(std430, binding = 1) readonly buffer inVertices { float source[]; };
layout(std430, binding = 2) readonly buffer inSkin { uint skin[]; };
layout(std430, binding = 3) writeonly buffer outVertices { float skinned[]; };
uniform int g_VertCount;

const uint kStride = 10u;

void Accumulate(uint bone, float weight, vec3 position, vec3 normal, vec3 tangent, inout vec3 p, inout vec3 n,
                inout vec3 t)
{
    mat4 m = bones[bone];
    p += weight * (m * vec4(position, 1.0)).xyz;
    n += weight * (mat3(m) * normal);
    t += weight * (mat3(m) * tangent);
}

void main()
{
    uint v = gl_GlobalInvocationID.x;
    if (int(v) >= g_VertCount)
        return;
    uint at = v * kStride;
    vec3 position = vec3(source[at], source[at + 1u], source[at + 2u]);
    vec3 normal = vec3(0.0);
    vec4 tangent = vec4(0.0);
#if NORMALS
    normal = vec3(source[at + 3u], source[at + 4u], source[at + 5u]);
#endif
#if TANGENTS
    tangent = vec4(source[at + 6u], source[at + 7u], source[at + 8u], source[at + 9u]);
#endif
    vec3 p = vec3(0.0), n = vec3(0.0), t = vec3(0.0);
#if BONES == 1
    Accumulate(skin[v], 1.0, position, normal, tangent.xyz, p, n, t);
#elif BONES == 2 || BONES == 4
    uint base = v * uint(2 * BONES);
    for (uint i = 0u; i < uint(BONES); ++i)
        Accumulate(skin[base + uint(BONES) + i], uintBitsToFloat(skin[base + i]), position, normal, tangent.xyz, p, n,
                   t);
#else
    uint first = skin[2u * v];
    uint count = skin[2u * v + 1u];
    for (uint i = 0u; i < count; ++i)
        Accumulate(skin[first + 2u * i + 1u], uintBitsToFloat(skin[first + 2u * i]), position, normal, tangent.xyz,
                   p, n, t);
#endif
    skinned[at] = p.x;
    skinned[at + 1u] = p.y;
    skinned[at + 2u] = p.z;
#if NORMALS
    skinned[at + 3u] = n.x;
    skinned[at + 4u] = n.y;
    skinned[at + 5u] = n.z;
#endif
#if TANGENTS
    skinned[at + 6u] = t.x;
    skinned[at + 7u] = t.y;
    skinned[at + 8u] = t.z;
    skinned[at + 9u] = tangent.w;
#endif
}
