#pragma once
// The collision meshes of a Mesh: its positions and triangles taken out for cooking, its
// cooked bytes (the layer's own checked format) and a collision mesh made back from such
// bytes. Cooked bytes are outside input: bad ones give no mesh and one error.
// Threads: main thread.
#include "platform/physics3d/Mesh.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/dynamic_array.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Mesh;

namespace MeshCooking
{
    // A MeshCollider's cooking option bits; the default set is all three (14).
    enum CookingOption : int32_t
    {
        kCookForFasterSimulation = 2,
        kEnableMeshCleaning = 4,
        // Vertices at one position stay apart (else they become one).
        kKeepIdenticalVertices = 8,
    };

    // What a mesh collider starts with and what a mesh's shared collision meshes are cooked with.
    constexpr int32_t kDefaultCookingOptions = kCookForFasterSimulation | kEnableMeshCleaning | kKeepIdenticalVertices;

    // A live collision mesh of the mesh (its convex hull or its triangles, not scaled) with
    // the given options; null with `error` saying why (empty when the mesh's data is not
    // readable, which was logged already).
    std::shared_ptr<const p3::Mesh> CookMesh(const Mesh& mesh, bool convex, int32_t options, std::string& error);

    // As CookMesh, with the positions first multiplied by the upper-left 3 x 3 part of
    // `matrix` when `transformFlags` (a transform's type flags) is not zero; an odd negative
    // scale among them also reverses the triangles' winding, so their faces keep pointing out.
    std::shared_ptr<const p3::Mesh> CreateMesh(const Mesh& mesh, bool convex, int32_t options, const Matrix4x4f& matrix,
                                               uint8_t transformFlags, std::string& error);

    // How messages name a mesh: Mesh asset path "" Mesh name "<name>".
    std::string MeshDetailsText(const Mesh& mesh);

    // The positions and 32-bit triangle indices of every sub-mesh. False, with the error
    // "CollisionMeshData couldn't be created because the mesh has been marked as
    // non-accessible." (then the path of the mesh's owner and the mesh's details), for a mesh
    // whose data is not readable.
    bool ExtractDataFromMesh(const Mesh& mesh, int32_t options, std::vector<p3::Vec3>& vertices,
                             std::vector<uint32_t>& indices);

    // The cooked bytes of the mesh's convex hull or triangles (identical vertices welded), or
    // an empty array. A failed hull logs "Failed to create Convex Mesh from source mesh
    // "<name>"" with the reason.
    bool CookMeshToBytes(const Mesh& mesh, bool convex, dynamic_array<uint8_t>& bytes);

    std::shared_ptr<const p3::Mesh> CreateMeshFromCookedData(const uint8_t* data, size_t size);
    // As above for bytes stored as one kind: a convex hull (`convex`) or a triangle mesh; bytes
    // of the other kind are refused with one error.
    std::shared_ptr<const p3::Mesh> CreateMeshFromCookedData(bool convex, const uint8_t* data, size_t size);
} // namespace MeshCooking
