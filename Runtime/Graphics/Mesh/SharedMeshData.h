#pragma once
// SharedMeshData: a mesh's geometry (vertices, indices, sub-meshes, bind poses, bone
// weights) in one reference-counted block, so that other threads (the render thread,
// skinning jobs, pending uploads) keep a snapshot while the main thread edits a private
// copy (Mesh::MakeSharedDataUnique).
//
// Storage: allocated under the mesh's memory label; arrays under the same label.
// Threading: the count is atomic; holders only read; the last Release frees the block on
// the releasing thread. The caches of derived bone weights are filled on the main thread.
// Ownership: created with one reference (the mesh's).

#include "Runtime/Graphics/Mesh/BoneWeights.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

// A sub-mesh's topology is the device's primitive type (triangles, strip, quads, lines,
// line strip, points).
typedef GfxPrimitiveType MeshTopology;
constexpr int32_t kPrimitiveTypeCount = 6;

enum IndexFormat : int32_t
{
    kIndexFormatUInt16 = 0,
    kIndexFormatUInt32 = 1,
};

inline uint32_t GetIndexFormatSize(int32_t format)
{
    return format == kIndexFormatUInt32 ? 4 : 2;
}

struct SubMesh
{
    uint32_t triangulatedFirstByte = 0;
    uint32_t triangulatedIndexCount = 0;
    AABB localAABB{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kPrimitiveTriangles;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

class SharedMeshData : public ThreadSharedObject
{
  public:
    explicit SharedMeshData(MemLabelId label);
    // A private copy of source (reference count 1) under the label.
    static SharedMeshData* Clone(MemLabelId label, const SharedMeshData& source);
    static SharedMeshData* Create(MemLabelId label);

    MemLabelId GetLabel() const { return GetMemoryLabel(); }
    uint32_t GetIndexSize() const { return GetIndexFormatSize(indexFormat); }
    bool HasBoneWeights() const;
    void ClearBoneWeightCaches();
    // The bone weights in the requested form (1, 2, 4 bones, or 255 for the variable
    // words), converted once and cached; null without bone weights. outSize gets the bytes.
    const void* GetBoneWeights(int bonesPerVertex, size_t* outSize = nullptr);

    VertexData vertexData;
    dynamic_array<uint8_t> indexBuffer;
    dynamic_array<SubMesh> subMeshes;
    dynamic_array<Matrix4x4f> bindPoses;
    dynamic_array<BoneWeights1> boneWeights1;
    dynamic_array<BoneWeights2> boneWeights2;
    dynamic_array<BoneWeights4> boneWeights4;
    dynamic_array<uint32_t> variableBoneCountWeights;
    int32_t indexFormat = kIndexFormatUInt16;

  protected:
    ~SharedMeshData() override = default;
};
