#pragma once
// The mesh combiner: one mesh built from several source meshes, each taken with one of its
// sub-meshes, a transform and lightmap scale-offsets. Vertices are appended in input order
// with the union of the sources' channels (normals and tangents following the transforms,
// the lightmap UVs remapped), bone data concatenated, and the indices merged into one
// sub-mesh or kept as one sub-mesh per input.
// Threading: main thread. Failures are logged; a refused target is left untouched.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <vector>

class Mesh;

struct CombineInstance
{
    Mesh* mesh = nullptr;
    // Same vertex count as `mesh`; its channels, where present, replace the mesh's own.
    Mesh* additionalVertexStreams = nullptr;
    int subMeshIndex = 0;
    Matrix4x4f transform = Matrix4x4f::identity;
    // (scale x, scale y, offset x, offset y), applied to UV1 and UV2.
    Vector4f lightmapScaleOffset = Vector4f(1, 1, 0, 0);
    Vector4f realtimeLightmapScaleOffset = Vector4f(1, 1, 0, 0);
};

void CombineMeshes(const std::vector<CombineInstance>& instances, Mesh& mesh, bool mergeSubMeshes, bool useMatrices);
