/*
 * Turns a Mesh into a physics collision mesh, either directly or by way of a byte array that can
 * be read back later. Both routes start in ExtractDataFromMesh, which fills a position list and an
 * index list. CreateMesh may then transform the positions before cooking them, while
 * CookMeshToBytes cooks them as they are and writes the result through a MemoryStream.
 * CreateMeshFromCookedData is the way back from such bytes. Nothing is kept between calls: the
 * lists are locals of the caller, and a failure comes back as false or a null pointer.
 */
#include "Modules/Physics/MeshCooking.h"

#include "Modules/Physics/MemoryStream.h"

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace
{
    // Each text opens with a full stop because CookMeshToBytes appends it directly after the
    // closing quote of the mesh name. The default branch gives any result not listed here a text
    // too.
    const char* ConvexCookReason(p3::ConvexCookResult result)
    {
        switch (result)
        {
        case p3::ConvexCookResult::ZeroAreaTestFailed:
            return ". Couldn't pick 4 vertices that don't form a single zero-area triangle.";
        case p3::ConvexCookResult::PolygonsLimitReached:
            return ". Reached the maximum polygons limit (256). Consider simplifying your mesh.";
        case p3::ConvexCookResult::Failure:
            return ". An internal unspecified error has occured that could mean the Quickhull algorithm found the "
                   "input mesh topologically challenging. ";
        default:
            return ". Unexpected error happened.";
        }
    }
} // namespace

namespace MeshCooking
{
    std::string MeshDetailsText(const Mesh& mesh)
    {
        // Meshes have no asset path in the player.
        return std::string("Mesh asset path \"\" Mesh name \"") + mesh.GetName() + "\"";
    }

    bool ExtractDataFromMesh(const Mesh& mesh, int32_t options, std::vector<p3::Vec3>& vertices,
                             std::vector<uint32_t>& indices)
    {
        // Emptied before the first check, so both false returns leave the caller with empty lists
        // rather than data from an earlier mesh.
        vertices.clear();
        indices.clear();
        // Nothing to cook is no fault of the mesh's access: no data, and no word about it.
        if (mesh.GetVertexCount() == 0)
            return false;
        if (!mesh.IsReadable())
        {
            const std::string text =
                std::string("CollisionMeshData couldn't be created because the mesh has been marked as "
                            "non-accessible. ") +
                GameObjectUtility::GetHierarchyPathText(FindObjectByInstanceID(mesh.GetOwnerInstanceID())).c_str() +
                ", " + MeshDetailsText(mesh);
            ErrorStringObject(text.c_str(), mesh.GetInstanceID());
            return false;
        }
        std::vector<Vector3f> positions(mesh.GetVertexCount());
        if (!positions.empty())
            mesh.GetVertices(positions.data());
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        mesh.GetTriangles(triangles);
        if ((options & kKeepIdenticalVertices) != 0)
        {
            // Every position is kept in its own place, so the triangle indices can be copied
            // without renumbering.
            for (const Vector3f& p : positions)
                vertices.push_back(p3::Vec3{p.x, p.y, p.z});
            indices.assign(triangles.begin(), triangles.end());
            return true;
        }
        // Each position once, in the order first met; the triangles name the kept ones.
        std::map<std::tuple<float, float, float>, uint32_t> seen;
        // Maps an original vertex number to its number in the welded list. Positions (0,0,0),
        // (1,0,0), (0,0,0) give two vertices and a remap of 0, 1, 0, so a triangle corner that
        // named vertex 2 names vertex 0 afterwards.
        std::vector<uint32_t> remap(positions.size());
        for (size_t i = 0; i < positions.size(); ++i)
        {
            const Vector3f& p = positions[i];
            // A position that is not a number equals none (and would break the map's order):
            // it stays, for the cooking to refuse.
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            {
                remap[i] = uint32_t(vertices.size());
                vertices.push_back(p3::Vec3{p.x, p.y, p.z});
                continue;
            }
            // The size before the push is the index the new vertex will get. When the position is
            // already in the map, emplace changes nothing and returns the old entry, so at->second
            // is right in both cases. 0.0 and -0.0 compare equal and therefore weld.
            auto [at, added] = seen.emplace(std::make_tuple(p.x, p.y, p.z), uint32_t(vertices.size()));
            if (added)
                vertices.push_back(p3::Vec3{p.x, p.y, p.z});
            remap[i] = at->second;
        }
        indices.reserve(triangles.size());
        // An index past the end of the positions is passed on unchanged. The welded list is never
        // longer than remap, so such an index is still out of range there and does not turn into a
        // valid vertex.
        for (uint32_t index : triangles)
            indices.push_back(index < remap.size() ? remap[index] : index);
        return true;
    }

    bool CookMeshToBytes(const Mesh& mesh, bool convex, dynamic_array<uint8_t>& bytes)
    {
        bytes.clear();
        std::vector<p3::Vec3> vertices;
        std::vector<uint32_t> indices;
        // Options of 0 leave the kKeepIdenticalVertices bit unset, which selects the welding path.
        if (!ExtractDataFromMesh(mesh, 0, vertices, indices))
            return false;
        std::string error;
        std::shared_ptr<const p3::Mesh> cooked;
        if (convex)
        {
            p3::ConvexCookResult result;
            cooked = p3::CookConvex(vertices, error, result);
            if (!cooked)
            {
                ErrorStringObject((std::string("Failed to create Convex Mesh from source mesh \"") + mesh.GetName() +
                                   "\"" + ConvexCookReason(result))
                                      .c_str(),
                                  mesh.GetInstanceID());
                return false;
            }
        }
        else
        {
            cooked = p3::CookTriangles(vertices, indices, error);
            if (!cooked)
                return false;
        }
        MemoryStream stream(nullptr, 0, kMemTempAlloc);
        cooked->write(stream);
        // Copied out here because the stream, and the buffer it allocated, end with this function.
        bytes.assign(stream.GetBuffer(), stream.GetBuffer() + stream.GetWrittenLength());
        return true;
    }

    std::shared_ptr<const p3::Mesh> CookMesh(const Mesh& mesh, bool convex, int32_t options, std::string& error)
    {
        // With these flags CreateMesh skips the matrix step, so the identity is only there to fill
        // the parameter.
        return CreateMesh(mesh, convex, options, Matrix4x4f::identity, kNoScaleTransformType, error);
    }

    std::shared_ptr<const p3::Mesh> CreateMesh(const Mesh& mesh, bool convex, int32_t options, const Matrix4x4f& matrix,
                                               uint8_t transformFlags, std::string& error)
    {
        error.clear();
        std::vector<p3::Vec3> vertices;
        std::vector<uint32_t> indices;
        if (!ExtractDataFromMesh(mesh, options, vertices, indices))
            return nullptr;
        if (transformFlags != kNoScaleTransformType)
            for (p3::Vec3& v : vertices)
            {
                const Vector3f p = matrix.MultiplyVector3(Vector3f(v.x, v.y, v.z));
                v = p3::Vec3{p.x, p.y, p.z};
            }
        if (convex)
            return p3::CookConvex(vertices, error);
        // A mirrored mesh has its faces turned inside out, and swapping two corners turns them
        // back: 0, 1, 2 becomes 0, 2, 1. The bound i + 2 keeps an incomplete last triple from
        // being read past the end. Hulls have returned already, as they are cooked from positions
        // alone.
        if ((transformFlags & kOddNegativeScaleTransformType) != 0)
            for (size_t i = 0; i + 2 < indices.size(); i += 3)
                std::swap(indices[i + 1], indices[i + 2]);
        return p3::CookTriangles(vertices, indices, error);
    }

    std::shared_ptr<const p3::Mesh> CreateMeshFromCookedData(const uint8_t* data, size_t size)
    {
        std::string error;
        // The stream takes a 32-bit length, and the cast below would cut a larger size short:
        // 4294967296 would become 0.
        if (size > UINT32_MAX)
        {
            ErrorString("The cooked collision mesh cannot be read: the mesh is too large");
            return nullptr;
        }
        // No bytes at all read as an empty stream (a null pointer would make the stream allocate).
        MemoryStream stream(data, data != nullptr ? static_cast<uint32_t>(size) : 0, kMemPhysics);
        // The kind word picks the kit's maker; a broken one is refused by the reader.
        const bool convex = data != nullptr && size >= 12 && data[8] == uint8_t(p3::MeshKind::ConvexHull) &&
                            data[9] == 0 && data[10] == 0 && data[11] == 0;
        // The four bytes at offset 8 are compared as a little-endian word, hence the minimum of 12
        // bytes. Input that is shorter, or of any other kind, goes to the triangle reader.
        std::shared_ptr<const p3::Mesh> mesh =
            convex ? p3::createConvexMesh(stream, error) : p3::createTriangleMesh(stream, error);
        if (!mesh)
            ErrorString(("The cooked collision mesh cannot be read: " + error).c_str());
        return mesh;
    }

    std::shared_ptr<const p3::Mesh> CreateMeshFromCookedData(bool convex, const uint8_t* data, size_t size)
    {
        std::shared_ptr<const p3::Mesh> mesh = CreateMeshFromCookedData(data, size);
        // A null mesh was already logged by the call above, so only a mesh that was read well but
        // has the wrong kind is reported here. Hull bytes with convex false compare true against
        // false and are refused.
        if (mesh != nullptr && (mesh->kind() == p3::MeshKind::ConvexHull) != convex)
        {
            ErrorString(convex ? "The cooked collision mesh cannot be read: it is a triangle mesh, not a convex hull"
                               : "The cooked collision mesh cannot be read: it is a convex hull, not a triangle mesh");
            return nullptr;
        }
        return mesh;
    }
} // namespace MeshCooking
