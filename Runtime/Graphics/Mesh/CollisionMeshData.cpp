#include "Runtime/Graphics/Mesh/CollisionMeshData.h"

#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

#include <string>

void CollisionMeshData::Cleanup()
{
    m_ConvexMesh.reset();
    m_TriangleMesh.reset();
    m_Dirty = false;
}

void CollisionMeshData::FlagDirtyIfCooked()
{
    if (m_ConvexMesh != nullptr || m_TriangleMesh != nullptr)
        m_Dirty = true;
}

std::shared_ptr<const p3::Mesh> CollisionMeshData::Get(const Mesh& mesh, bool convex)
{
    // A dirty cache is stale for both kinds: each is cooked afresh on its next request.
    if (m_Dirty)
        Cleanup();
    std::shared_ptr<const p3::Mesh>& cached = convex ? m_ConvexMesh : m_TriangleMesh;
    if (cached != nullptr)
        return cached;
    // A failed cook is not cached (the next request tries again) and says nothing: only the
    // cooked-bytes path explains a hull it cannot make.
    std::string error;
    cached = PhysicsService::Get().CookCollisionMesh(mesh, convex, error);
    return cached;
}

std::shared_ptr<const p3::Mesh> CollisionMeshData::GetConvexMesh(const Mesh& mesh)
{
    return Get(mesh, true);
}

std::shared_ptr<const p3::Mesh> CollisionMeshData::GetTriangleMesh(const Mesh& mesh)
{
    return Get(mesh, false);
}

void CollisionMeshData::SetStoredMesh(bool convex, std::shared_ptr<const p3::Mesh> stored)
{
    if (stored == nullptr)
        return;
    (convex ? m_ConvexMesh : m_TriangleMesh) = std::move(stored);
}

void CollisionMeshData::CookMeshes(const Mesh& mesh, int32_t requestBits)
{
    if ((requestBits & kRequestTriangleMesh) != 0 && (m_Dirty || m_TriangleMesh == nullptr))
        GetTriangleMesh(mesh);
    if ((requestBits & kRequestConvexMesh) != 0 && (m_Dirty || m_ConvexMesh == nullptr))
        GetConvexMesh(mesh);
}
