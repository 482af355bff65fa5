#pragma once
// Collision meshes and their cooked bytes, the project's own format:
//
//   u32 magic "KCM1" (0x314D434B little endian), u32 version (1), u32 kind (1 convex hull,
//   2 triangles), u32 vertex count, u32 index count, vertex count x 3 floats, index count
//   x u32; nothing after.
//
// A convex hull holds 4..255 points already pulled in by the hull margin (so the margin the
// simulation adds around it lands on the source surface) and no indices. A triangle mesh
// holds at least one triangle; its index count is a multiple of 3 and every index names a
// vertex. Every coordinate is finite. Cooked bytes are outside input: the reader checks all
// of the above and answers no mesh and one reason for anything else.
//
// Threads: any; a mesh is immutable once made and shared by the shapes that use it.
#include "platform/physics3d/Common.h"
#include "platform/physics3d/Stream.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace p3
{
    enum class MeshKind : uint32_t
    {
        ConvexHull = 1,
        Triangles = 2,
    };

    constexpr uint32_t kCookedMeshMagic = 0x314D434Bu;
    constexpr uint32_t kCookedMeshVersion = 1;
    constexpr uint32_t kMaxHullVertices = 255;
    constexpr uint32_t kMaxMeshVertices = 1u << 22;
    constexpr uint32_t kMaxMeshIndices = 3u * (1u << 22);
    // How far the simulation keeps around a convex hull; cooking pulls the points in by it.
    constexpr float kHullMargin = 0.04f;

    struct MeshBackend;

    class Mesh
    {
      public:
        Mesh(MeshKind kind, std::vector<Vec3> vertices, std::vector<uint32_t> indices);
        ~Mesh();
        Mesh(const Mesh&) = delete;
        Mesh& operator=(const Mesh&) = delete;

        MeshKind kind() const { return m_Kind; }
        const std::vector<Vec3>& vertices() const { return m_Vertices; }
        const std::vector<uint32_t>& indices() const { return m_Indices; }
        uint32_t triangleCount() const { return static_cast<uint32_t>(m_Indices.size() / 3); }

        // The cooked bytes of this mesh (reading them back gives an equal mesh).
        std::vector<uint8_t> write() const;
        // The same bytes, to a stream.
        void write(PxOutputStream& out) const;

        // The kit's own shape data, made on first use (internal to the layer).
        MeshBackend& backend() const;

      private:
        MeshKind m_Kind;
        std::vector<Vec3> m_Vertices;
        std::vector<uint32_t> m_Indices;
        mutable std::unique_ptr<MeshBackend> m_Backend;
    };

    // Why a convex cook failed.
    enum class ConvexCookResult : uint32_t
    {
        Success = 0,
        // Fewer than 4 points, or points that span no volume.
        ZeroAreaTestFailed = 1,
        // More than kMaxHullVertices corners left after the corners were thinned out.
        PolygonsLimitReached = 2,
        Failure = 3,
    };

    // The hull of `points` (any count, any order), pulled in by kHullMargin but never past a
    // quarter of its inner radius; a hull of more than kMaxHullVertices corners is replaced
    // by the hull of as many of its corners, spread as widely as they go. None with a reason
    // when the points are not finite or span no volume.
    std::shared_ptr<const Mesh> CookConvex(const std::vector<Vec3>& points, std::string& error);
    std::shared_ptr<const Mesh> CookConvex(const std::vector<Vec3>& points, std::string& error,
                                           ConvexCookResult& result);

    // A triangle mesh of `vertices` and `indices` (three per triangle). None with a reason
    // for a non-finite vertex, an index past the vertices, no triangle or too many.
    std::shared_ptr<const Mesh> CookTriangles(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices,
                                              std::string& error);

    // Cooked bytes back into a mesh; none with a reason when the bytes break the format.
    std::shared_ptr<const Mesh> ReadCookedMesh(const uint8_t* data, size_t size, std::string& error);
    // The same from a stream, which must end where the mesh does. Bytes are taken as they
    // arrive, so a header claiming a huge mesh costs no more memory than the stream holds.
    std::shared_ptr<const Mesh> ReadCookedMesh(PxInputStream& in, std::string& error);
    // The kit's mesh makers over a stream: the same reader, refusing a mesh of the other kind.
    std::shared_ptr<const Mesh> createConvexMesh(PxInputStream& in, std::string& error);
    std::shared_ptr<const Mesh> createTriangleMesh(PxInputStream& in, std::string& error);
} // namespace p3
