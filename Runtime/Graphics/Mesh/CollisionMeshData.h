#pragma once
// The collision meshes a Mesh keeps for its mesh colliders: its convex hull and its triangle
// mesh, each cooked by the physics module on first request and shared by every collider
// that takes the default cooking options. A collider holds its own reference, so letting a
// cached mesh go never pulls one out from under a shape.
//
// When the mesh's data changes while either is cooked, the cache is flagged dirty and the
// next request cooks afresh. Threads: main thread (as the mesh).
#include <cstdint>
#include <memory>

class Mesh;
namespace p3
{
    class Mesh;
}

class CollisionMeshData
{
  public:
    // The mesh's collision request bits (its usage flags) that ask for cooking ahead.
    enum RequestBits : int32_t
    {
        kRequestConvexMesh = 8,
        kRequestTriangleMesh = 16,
    };

    // Lets both cooked meshes go.
    void Cleanup();
    // The mesh changed: dirty when either is cooked.
    void FlagDirtyIfCooked();
    bool IsDirty() const { return m_Dirty; }
    bool HasConvexMesh() const { return m_ConvexMesh != nullptr; }
    bool HasTriangleMesh() const { return m_TriangleMesh != nullptr; }

    // The cached mesh, cooked now when missing or dirty (null, without a word, when it cannot
    // be; a later call tries again).
    std::shared_ptr<const p3::Mesh> GetConvexMesh(const Mesh& mesh);
    std::shared_ptr<const p3::Mesh> GetTriangleMesh(const Mesh& mesh);
    // Cooks what `requestBits` asks for and is not cached yet.
    void CookMeshes(const Mesh& mesh, int32_t requestBits);
    // The collision mesh stored with the mesh, built from its cooked bytes when it loads: it
    // stands for the cook until the mesh changes. Null keeps the cache as it is.
    void SetStoredMesh(bool convex, std::shared_ptr<const p3::Mesh> stored);

  private:
    std::shared_ptr<const p3::Mesh> Get(const Mesh& mesh, bool convex);

    std::shared_ptr<const p3::Mesh> m_ConvexMesh;
    std::shared_ptr<const p3::Mesh> m_TriangleMesh;
    bool m_Dirty = false;
};
