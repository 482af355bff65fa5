/*
 * Cooks point clouds and triangle lists into immutable meshes, stores them as a flat byte format
 * and reads that format back. The cooking functions and the readers share the same checks, so a
 * mesh from either path has finite vertices, and a triangle mesh also has valid indices and at
 * least one triangle with an area. The stream reader only gathers bytes and leaves the parsing to
 * the memory reader. Bullet's own triangle structures are not stored: backend() builds them from
 * the mesh's arrays on first use.
 */
#include "platform/physics3d/Mesh.h"

#include "platform/physics3d/Backend.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace p3
{
    bool IsFinite(const Vec3& v)
    {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }

    bool IsFinite(const Quat& q)
    {
        return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    }

    Mesh::Mesh(MeshKind kind, std::vector<Vec3> vertices, std::vector<uint32_t> indices)
        : m_Kind(kind), m_Vertices(std::move(vertices)), m_Indices(std::move(indices))
    {
    }

    Mesh::~Mesh() = default;

    // Built lazily, so a mesh that is only cooked and written never pays for the tree. A convex
    // hull gets an empty backend.
    MeshBackend& Mesh::backend() const
    {
        // One mutex serves all meshes: two threads asking for the same mesh cannot both build it,
        // but builds of different meshes also wait for each other.
        static std::mutex s_Mutex;
        std::lock_guard<std::mutex> lock(s_Mutex);
        if (!m_Backend)
        {
            m_Backend = std::make_unique<MeshBackend>();
            if (m_Kind == MeshKind::Triangles)
            {
                btIndexedMesh part;
                part.m_numTriangles = static_cast<int>(triangleCount());
                // Bullet reads the vertices and indices in place and copies neither, so both
                // vectors must stay unchanged for as long as the backend lives.
                part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_Indices.data());
                part.m_triangleIndexStride = 3 * sizeof(uint32_t);
                part.m_numVertices = static_cast<int>(m_Vertices.size());
                part.m_vertexBase = reinterpret_cast<const unsigned char*>(m_Vertices.data());
                part.m_vertexStride = sizeof(Vec3);
                part.m_indexType = PHY_INTEGER;
                part.m_vertexType = PHY_FLOAT;
                m_Backend->triangles = std::make_unique<btTriangleIndexVertexArray>();
                m_Backend->triangles->addIndexedMesh(part, PHY_INTEGER);
                // The shape keeps a pointer to the vertex array object, which is why the backend
                // owns both. The flag asks for a quantized tree, which takes less memory.
                m_Backend->bvh = std::make_unique<btBvhTriangleMeshShape>(m_Backend->triangles.get(), true);
            }
        }
        return *m_Backend;
    }

    namespace
    {
        // Lowest byte first whatever the machine's order: 0x01020304 is stored as 04 03 02 01.
        // GetWord is the inverse.
        void PutWord(std::vector<uint8_t>& out, uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }

        uint32_t GetWord(const uint8_t* p)
        {
            return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }

        float GetFloat(const uint8_t* p)
        {
            const uint32_t bits = GetWord(p);
            float f;
            // Copying the bits is the defined way to reinterpret them; a pointer cast would break
            // the aliasing rules.
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }

        // Must pass before anything looks up a vertex through an index. With no vertices at all,
        // the first index already fails.
        bool CheckTriangles(size_t vertexCount, const std::vector<uint32_t>& indices, std::string& error)
        {
            if (indices.empty() || indices.size() % 3 != 0)
            {
                error = "a triangle mesh needs a positive multiple of 3 indices";
                return false;
            }
            if (indices.size() > kMaxMeshIndices || vertexCount > kMaxMeshVertices)
            {
                error = "the mesh is too large";
                return false;
            }
            for (uint32_t index : indices)
                if (index >= vertexCount)
                {
                    error = "a triangle names a vertex the mesh does not have";
                    return false;
                }
            return true;
        }

        // A triangle with an area: its two edges from the first corner are not parallel (their
        // angle's sine above a millionth, so that rounding on a line of points does not count).
        bool HasArea(const Vec3& a, const Vec3& b, const Vec3& c)
        {
            // Widened before subtracting: the test below needs fourth powers of the edge lengths,
            // which could overflow a float for large coordinates and vanish for tiny ones.
            const double e1[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
            const double e2[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
            const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                 e1[0] * e2[1] - e1[1] * e2[0]};
            const double cross2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            const double edges2 =
                (e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]) * (e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
            // The squared cross product equals the squared edge lengths times the sine squared, so
            // 1e-12 is a millionth squared and the test does not depend on scale. Edges (1, 0, 0)
            // and (0, 2, 0) give 4 against 4e-12 and pass; a zero edge gives 0 and fails.
            return cross2 > 1e-12 * edges2 && cross2 > 0;
        }

        // Bullet finds no contact with a mesh of no area at all: bodies pass through it as if
        // there were no collider, so such a mesh is refused with its reason instead.
        bool CheckSomeArea(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices, std::string& error)
        {
            // One triangle with an area is enough; degenerate ones beside it are kept in the mesh.
            for (size_t i = 0; i + 2 < indices.size(); i += 3)
                if (HasArea(vertices[indices[i]], vertices[indices[i + 1]], vertices[indices[i + 2]]))
                    return true;
            error = "every triangle of the mesh is degenerate (it has no area)";
            return false;
        }

        bool CheckFinite(const std::vector<Vec3>& points, std::string& error)
        {
            for (const Vec3& v : points)
                if (!IsFinite(v))
                {
                    error = "a vertex is not a finite number";
                    return false;
                }
            return true;
        }
    } // namespace

    std::vector<uint8_t> Mesh::write() const
    {
        std::vector<uint8_t> out;
        // Five header words take 20 bytes, a vertex 12 and an index 4. One triangle with 3
        // vertices takes 20 + 36 + 12 = 68 bytes.
        out.reserve(20 + m_Vertices.size() * 12 + m_Indices.size() * 4);
        // The order of these words is fixed by ReadCookedMesh, which finds them at offsets 0, 4,
        // 8, 12 and 16. A change here needs the same change there and in both header sizes.
        PutWord(out, kCookedMeshMagic);
        PutWord(out, kCookedMeshVersion);
        PutWord(out, static_cast<uint32_t>(m_Kind));
        PutWord(out, static_cast<uint32_t>(m_Vertices.size()));
        PutWord(out, static_cast<uint32_t>(m_Indices.size()));
        for (const Vec3& v : m_Vertices)
            for (float f : {v.x, v.y, v.z})
            {
                // The float's exact bits are stored, so reading back gives the same value with no
                // rounding.
                uint32_t bits;
                std::memcpy(&bits, &f, sizeof bits);
                PutWord(out, bits);
            }
        for (uint32_t index : m_Indices)
            PutWord(out, index);
        return out;
    }

    void Mesh::write(PxOutputStream& out) const
    {
        const std::vector<uint8_t> bytes = write();
        out.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }

    namespace
    {
        // `count` of the outer hull's corners of `points`, each next one the farthest from
        // those taken, starting from the one farthest from their centre.
        std::vector<Vec3> SpreadCorners(const std::vector<Vec3>& points, uint32_t count)
        {
            // Shrink is 0 here, so these are the hull's plain corners; CookConvex applies the
            // margin later. `points` must not be empty, as its first element is addressed.
            btConvexHullComputer outer;
            outer.compute(&points[0].x, sizeof(Vec3), static_cast<int>(points.size()), 0.0f, 0.0f);
            std::vector<Vec3> corners;
            for (int i = 0; i < outer.vertices.size(); ++i)
                corners.push_back(FromBt(outer.vertices[i]));
            if (corners.size() <= count)
                return corners;
            const auto distance2 = [](const Vec3& a, const Vec3& b)
            { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z); };
            Vec3 centre{0, 0, 0};
            for (const Vec3& c : corners)
                centre = Vec3{centre.x + c.x, centre.y + c.y, centre.z + c.z};
            const float n = float(corners.size());
            centre = Vec3{centre.x / n, centre.y / n, centre.z / n};
            std::vector<float> nearest(corners.size());
            size_t next = 0;
            for (size_t i = 0; i < corners.size(); ++i)
            {
                // Borrowed here for distances to the centre, only to find the first corner; it is
                // refilled below before it takes its real meaning.
                nearest[i] = distance2(corners[i], centre);
                if (nearest[i] > nearest[next])
                    next = i;
            }
            // From here on nearest[i] is the squared distance from corner i to the closest corner
            // taken.
            std::fill(nearest.begin(), nearest.end(), std::numeric_limits<float>::max());
            std::vector<Vec3> taken;
            taken.reserve(count);
            while (taken.size() < count)
            {
                taken.push_back(corners[next]);
                size_t farthest = 0;
                for (size_t i = 0; i < corners.size(); ++i)
                {
                    // Only the newest corner can bring the distance down, so one comparison per
                    // corner and round is enough. A taken corner drops to 0 and loses to any
                    // corner that lies apart from those taken.
                    nearest[i] = std::min(nearest[i], distance2(corners[i], taken.back()));
                    if (nearest[i] > nearest[farthest])
                        farthest = i;
                }
                next = farthest;
            }
            return taken;
        }
    } // namespace

    std::shared_ptr<const Mesh> CookConvex(const std::vector<Vec3>& points, std::string& error)
    {
        // For callers who need only the mesh and the text; the result code is discarded.
        ConvexCookResult result;
        return CookConvex(points, error, result);
    }

    std::shared_ptr<const Mesh> CookConvex(const std::vector<Vec3>& points, std::string& error,
                                           ConvexCookResult& result)
    {
        // Set ahead of the checks, so an early return without a code of its own, as for a
        // non-finite point, reports a plain failure.
        result = ConvexCookResult::Failure;
        if (!CheckFinite(points, error))
            return nullptr;
        if (points.size() < 4)
        {
            result = ConvexCookResult::ZeroAreaTestFailed;
            error = "a convex hull needs at least 4 points";
            return nullptr;
        }
        btConvexHullComputer hull;
        // The faces are moved inwards by kHullMargin, but by no more than a quarter of the hull's
        // inner radius, so a small or thin body is not shrunk away.
        hull.compute(&points[0].x, sizeof(Vec3), static_cast<int>(points.size()), kHullMargin, 0.25f);
        // Flat, straight or coinciding points end up here: a solid needs at least 4 corners and 4
        // faces.
        if (hull.vertices.size() < 4 || hull.faces.size() < 4)
        {
            result = ConvexCookResult::ZeroAreaTestFailed;
            error = "the points span no volume";
            return nullptr;
        }
        // A round mesh has more corners than a hull may keep: the hull of the corners that
        // are spread widest stands in for it, as a convex mesh collider of a sphere expects.
        for (uint32_t keep = kMaxHullVertices;
             static_cast<uint32_t>(hull.vertices.size()) > kMaxHullVertices && keep >= 8; keep -= keep / 8)
        {
            // Each round starts again from the full point set with a smaller target: 255, 224,
            // 196, 172 and so on down to 8. More than one round can be needed because moving the
            // faces inwards may split a corner where more than three of them meet.
            const std::vector<Vec3> corners = SpreadCorners(points, keep);
            hull.compute(&corners[0].x, sizeof(Vec3), static_cast<int>(corners.size()), kHullMargin, 0.25f);
        }
        if (static_cast<uint32_t>(hull.vertices.size()) > kMaxHullVertices)
        {
            result = ConvexCookResult::PolygonsLimitReached;
            error = "the convex hull has more than 255 corners";
            return nullptr;
        }
        // `error` is left as it was on success; the returned pointer tells the outcome.
        result = ConvexCookResult::Success;
        std::vector<Vec3> corners;
        corners.reserve(hull.vertices.size());
        for (int i = 0; i < hull.vertices.size(); ++i)
            corners.push_back(FromBt(hull.vertices[i]));
        return std::make_shared<const Mesh>(MeshKind::ConvexHull, std::move(corners), std::vector<uint32_t>());
    }

    std::shared_ptr<const Mesh> CookTriangles(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices,
                                              std::string& error)
    {
        // The order matters: the area check looks up vertices through the indices and relies on
        // CheckTriangles having bounded them.
        if (!CheckFinite(vertices, error) || !CheckTriangles(vertices.size(), indices, error) ||
            !CheckSomeArea(vertices, indices, error))
            return nullptr;
        return std::make_shared<const Mesh>(MeshKind::Triangles, vertices, indices);
    }

    std::shared_ptr<const Mesh> ReadCookedMesh(const uint8_t* data, size_t size, std::string& error)
    {
        constexpr size_t kHeader = 20;
        if (!data || size < kHeader)
        {
            error = "the cooked mesh is shorter than its header";
            return nullptr;
        }
        if (GetWord(data) != kCookedMeshMagic)
        {
            error = "the bytes are no cooked mesh";
            return nullptr;
        }
        if (GetWord(data + 4) != kCookedMeshVersion)
        {
            error = "the cooked mesh has an unknown version";
            return nullptr;
        }
        // Kept as a number until compared, so a value that is no MeshKind is never cast to one.
        const uint32_t kind = GetWord(data + 8);
        const uint32_t vertexCount = GetWord(data + 12);
        const uint32_t indexCount = GetWord(data + 16);
        if (kind != static_cast<uint32_t>(MeshKind::ConvexHull) && kind != static_cast<uint32_t>(MeshKind::Triangles))
        {
            error = "the cooked mesh has an unknown kind";
            return nullptr;
        }
        // Checked before the vectors below are allocated, so a damaged count cannot ask for a huge
        // block.
        if (vertexCount > kMaxMeshVertices || indexCount > kMaxMeshIndices)
        {
            error = "the mesh is too large";
            return nullptr;
        }
        // Computed in size_t, and the size must match exactly. This one test keeps all the reads
        // below within the data and also refuses trailing bytes.
        const size_t expected = kHeader + size_t(vertexCount) * 12 + size_t(indexCount) * 4;
        if (size != expected)
        {
            error = "the cooked mesh's length does not match its counts";
            return nullptr;
        }
        std::vector<Vec3> vertices(vertexCount);
        const uint8_t* p = data + kHeader;
        for (Vec3& v : vertices)
        {
            v = Vec3{GetFloat(p), GetFloat(p + 4), GetFloat(p + 8)};
            p += 12;
        }
        std::vector<uint32_t> indices(indexCount);
        for (uint32_t& index : indices)
        {
            index = GetWord(p);
            p += 4;
        }
        if (!CheckFinite(vertices, error))
            return nullptr;
        if (kind == static_cast<uint32_t>(MeshKind::ConvexHull))
        {
            // The stored corners are taken as they are. Building the hull again would shrink it by
            // the margin a second time.
            if (vertexCount < 4 || vertexCount > kMaxHullVertices || indexCount != 0)
            {
                error = "a cooked convex hull needs 4 to 255 points and no indices";
                return nullptr;
            }
            return std::make_shared<const Mesh>(MeshKind::ConvexHull, std::move(vertices), std::move(indices));
        }
        if (!CheckTriangles(vertexCount, indices, error) || !CheckSomeArea(vertices, indices, error))
            return nullptr;
        return std::make_shared<const Mesh>(MeshKind::Triangles, std::move(vertices), std::move(indices));
    }

    // Reads to the stream's end: the cooked mesh has to be the last thing in it.
    std::shared_ptr<const Mesh> ReadCookedMesh(PxInputStream& in, std::string& error)
    {
        constexpr uint32_t kHeader = 20;
        constexpr uint32_t kChunk = 64 * 1024;
        std::vector<uint8_t> bytes(kHeader);
        if (in.read(bytes.data(), kHeader) != kHeader)
        {
            error = "the cooked mesh is shorter than its header";
            return nullptr;
        }
        const uint32_t vertexCount = GetWord(bytes.data() + 12);
        const uint32_t indexCount = GetWord(bytes.data() + 16);
        // The counts set how much is read, so they are bounded here as well, before the parser
        // sees the header's other words.
        if (vertexCount > kMaxMeshVertices || indexCount > kMaxMeshIndices)
        {
            error = "the mesh is too large";
            return nullptr;
        }
        const size_t expected = kHeader + size_t(vertexCount) * 12 + size_t(indexCount) * 4;
        // Growing chunk by chunk keeps the buffer's length within 64 KiB of what has arrived, even
        // if the header promises far more than the stream holds.
        while (bytes.size() < expected)
        {
            const size_t have = bytes.size();
            const uint32_t want = static_cast<uint32_t>(std::min<size_t>(kChunk, expected - have));
            bytes.resize(have + want);
            const uint32_t got = in.read(bytes.data() + have, want);
            // Cut to the bytes received. A short read counts as the end of the stream, and the
            // parser then refuses the length.
            bytes.resize(have + got);
            if (got < want)
                break;
        }
        // Probes for data past the mesh. With 68 bytes expected, one more makes 69, and the
        // parser's length test fails.
        uint8_t extra;
        if (bytes.size() == expected && in.read(&extra, 1) != 0)
            bytes.push_back(extra);
        return ReadCookedMesh(bytes.data(), bytes.size(), error);
    }

    namespace
    {
        std::shared_ptr<const Mesh> ReadCookedMeshOfKind(PxInputStream& in, MeshKind kind, std::string& error)
        {
            // A failed read keeps its own message; the kind is compared only for a mesh that was
            // read whole.
            std::shared_ptr<const Mesh> mesh = ReadCookedMesh(in, error);
            if (mesh && mesh->kind() != kind)
            {
                error = kind == MeshKind::ConvexHull ? "the cooked mesh is no convex hull"
                                                     : "the cooked mesh is no triangle mesh";
                return nullptr;
            }
            return mesh;
        }
    } // namespace

    std::shared_ptr<const Mesh> createConvexMesh(PxInputStream& in, std::string& error)
    {
        return ReadCookedMeshOfKind(in, MeshKind::ConvexHull, error);
    }

    std::shared_ptr<const Mesh> createTriangleMesh(PxInputStream& in, std::string& error)
    {
        return ReadCookedMeshOfKind(in, MeshKind::Triangles, error);
    }
} // namespace p3
