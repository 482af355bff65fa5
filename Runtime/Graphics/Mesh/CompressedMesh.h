#pragma once
// CompressedMesh: a mesh's vertices, indices and bone weights quantised into packed bit
// vectors with the widths of its compression level. Compress fills it from a mesh;
// Decompress checks the item counts (IsConsistent, FitsMesh) and rebuilds the mesh's channels,
// indices and bone weights. Stored as "m_CompressedMesh" of the mesh.
//
// Threading: used by the thread that loads or saves the mesh.

#include "Runtime/Graphics/Mesh/PackedBitVector.h"

class Mesh;
class SharedMeshData;

// Bits per position, normal/tangent, texture coordinate and colour, per compression level.
struct MeshCompressionBits
{
    int32_t position;
    int32_t normal;
    int32_t uv;
    int32_t color;
};
const MeshCompressionBits& GetMeshCompressionBits(int level);

class CompressedMesh
{
  public:
    PackedBitVector m_Vertices;
    PackedBitVector m_UV;
    PackedBitVector m_Normals;
    PackedBitVector m_Tangents;
    PackedBitVector m_Weights;
    PackedBitVector m_NormalSigns;
    PackedBitVector m_TangentSigns;
    PackedBitVector m_FloatColors;
    PackedBitVector m_BoneIndices;
    PackedBitVector m_Triangles;
    uint32_t m_UVInfo = 0;

    void Compress(Mesh& mesh, const MeshCompressionBits& bits);
    void Decompress(Mesh& mesh) const;
    bool IsConsistent() const;
    // The item counts stay within what the mesh's sub-meshes can draw: vertices up to the
    // furthest vertex any sub-mesh reaches, indices up to the furthest index, and the
    // per-vertex vectors (coordinates, weights, bone indices) within their most per vertex;
    // more than 65,536 vertices or indices only when a vector holds data for each of them.
    bool FitsMesh(const SharedMeshData& data) const;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};
