#pragma once
// Skinning on the processor: every vertex moved by the weighted sum of its bones' pose
// matrices (SkinMeshInfo: the pose matrices, the bone weights in the chosen form). Positions
// take the full matrices, normals and tangents their 3 x 3 parts (tangents keep w).
//
// The caller has checked that every bone index is below the bone count (Mesh::GetMaxBoneIndex);
// a variable-count array is checked here (VariableBoneCountWeights::IsValid), since its
// offsets decide what is read. Pure function; any thread.

#include <cstddef>
#include <cstdint>

struct SkinMeshInfo;
struct Vector3f;
struct Vector4f;

struct SkinVertexStreams
{
    const Vector3f* positions = nullptr;
    const Vector3f* normals = nullptr;
    const Vector4f* tangents = nullptr;
};

struct SkinVertexOutput
{
    Vector3f* positions = nullptr;
    Vector3f* normals = nullptr;
    Vector4f* tangents = nullptr;
};

// False, nothing written, for an unknown bones-per-vertex form, missing weights or a
// variable-count array that fails its checks. `wordCount` is the variable array's size.
bool SkinVerticesOnCPU(const SkinMeshInfo& info, const SkinVertexStreams& in, const SkinVertexOutput& out,
                       size_t wordCount = 0);
