/*
 * Turns a list of local points into one open solver chain. SetEdgeRadius and SetPoints bound their
 * input, store it and then call the base's RecreateShapes, while Reset and CheckConsistency change
 * the fields alone. ResetFromContext and SetPolygon go through SetPoints and so share its checks
 * and its rebuild. GenerateShapes leaves the stored points as they are, so welding affects just
 * the chain handed to the solver.
 */
#include "Modules/Physics2D/Public/EdgeCollider2D.h"

#include "Modules/Physics2D/Physics2DTransfer.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2DSolver/b2ChainShape.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(EdgeCollider2D, "EdgeCollider2D", "Physics2D", 68, nullptr, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(EdgeCollider2D)

namespace
{
    // GenerateShapes compares this with dx * dx + dy * dy, so the weld test needs no square root;
    // the distance itself is about 0.0071.
    constexpr float kEdgeWeldSquared = 5.0249997e-5f;

    // One bad coordinate replaces the whole point: (NaN, 3) becomes (0, 0), not (0, 3). The number
    // of points stays the same.
    Vector2f FiniteEdgePoint(const Vector2f& p)
    {
        return std::isfinite(p.x) && std::isfinite(p.y) ? p : Vector2f(0.0f, 0.0f);
    }
} // namespace

EdgeCollider2D::EdgeCollider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

EdgeCollider2D::~EdgeCollider2D() = default;

void EdgeCollider2D::Reset()
{
    Super::Reset();
    m_EdgeRadius = 0.0f;
    m_Points.clear();
    m_Points.push_back(Vector2f(-0.5f, 0.0f));
    m_Points.push_back(Vector2f(0.5f, 0.0f));
}

void EdgeCollider2D::ResetFromContext()
{
    Super::ResetFromContext();
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    Renderer* renderer = go->QueryComponent<Renderer>();
    Transform* transform = go->QueryComponent<Transform>();
    if (renderer == nullptr || transform == nullptr)
        return;
    const AABB drawn = renderer->ComputeLocalAABB();
    const Vector3f& drawnExtent = drawn.GetExtent();
    if (drawnExtent.x == 0.0f && drawnExtent.y == 0.0f && drawnExtent.z == 0.0f)
        return;
    // The drawn bounds in the world, then in the object's own space (a statically combined
    // renderer's geometry sits in its batch root's space).
    AABB world;
    TransformAABB(drawn, renderer->GetLocalToWorldMatrix(), world);
    AABB local;
    // Each of the two steps boxes the result along the axes, so for a rotated object the segment
    // can come out wider than the drawing.
    TransformAABB(world, transform->GetWorldToLocalMatrix(), local);
    const Vector3f& c = local.GetCenter();
    const Vector3f& e = local.GetExtent();
    if (e.x < kEdgeWeldSquared)
    {
        const Vector2f unit[] = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)};
        SetPoints(unit, 2);
        return;
    }
    // A centre of (1, 2) and a half-width of 3 give the points (-2, 2) and (4, 2).
    const Vector2f across[] = {Vector2f(c.x - e.x, c.y), Vector2f(c.x + e.x, c.y)};
    SetPoints(across, 2);
}

void EdgeCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // The finite test comes first because std::clamp would let NaN through. An infinite radius
    // becomes 0, not the upper limit.
    m_EdgeRadius = std::isfinite(m_EdgeRadius) ? std::clamp(m_EdgeRadius, 0.0f, 1000000.0f) : 0.0f;
    for (Vector2f& p : m_Points)
        p = FiniteEdgePoint(p);
}

template <class TransferFunction> void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_EdgeRadius, "m_EdgeRadius");
    Physics2DTransfer::TransferPoints(transfer, m_Points, "m_Points");
}

void EdgeCollider2D::SetEdgeRadius(float radius)
{
    m_EdgeRadius = std::isfinite(radius) ? std::clamp(radius, 0.0f, 1000000.0f) : 0.0f;
    RecreateShapes(nullptr);
}

bool EdgeCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    // Tested before the clear, so a refused call keeps the old points and shapes.
    if (points == nullptr || count < 2)
        return false;
    m_Points.clear();
    for (size_t i = 0; i < count; ++i)
        m_Points.push_back(FiniteEdgePoint(points[i]));
    RecreateShapes(nullptr);
    return true;
}

void EdgeCollider2D::SetPolygon(const Polygon2D& polygon)
{
    if (polygon.IsEmpty())
    {
        SetPoints(nullptr, 0);
        return;
    }
    const Polygon2D::TPath& path = polygon.GetPath(0);
    SetPoints(path.data(), path.size());
}

bool EdgeCollider2D::GenerateShapes(ShapeList& shapes, const Matrix4x4f& shapeTransform)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || m_Points.size() < 2)
        return false;
    dynamic_array<b2Vec2> kept(kMemTempAlloc);
    kept.reserve(m_Points.size());
    for (const Vector2f& point : m_Points)
    {
        // The offset is added before the matrix, so the matrix's scale and rotation apply to it
        // too.
        const Vector2f p = point + GetOffset();
        const Vector3f q = shapeTransform.MultiplyPoint3(Vector3f(p.x, p.y, 0.0f));
        // One non-finite result gives up the whole build, not just the point; nothing has been
        // added to the list yet.
        if (!std::isfinite(q.x) || !std::isfinite(q.y))
            return false;
        if (!kept.empty())
        {
            // Measured from the last kept point, so a run of tiny steps isn't lost as a whole: x
            // at 0, 0.004 and 0.008 keeps 0 and 0.008.
            const float dx = q.x - kept.back().x, dy = q.y - kept.back().y;
            if (dx * dx + dy * dy <= kEdgeWeldSquared)
                continue;
        }
        kept.push_back(b2Vec2(q.x, q.y));
    }
    // Points that were distinct before the matrix can weld into one under a small scale.
    if (kept.size() < 2)
        return false;
    b2ChainShape* chain = shapes.AddChain();
    if (chain == nullptr)
        return false;
    // The edge radius isn't scaled by the matrix. With a radius of 0 the chain still has the
    // solver's polygon radius.
    chain->m_radius = m_EdgeRadius + b2PolygonRadius();
    chain->CreateChain(kept.data(), int32_t(kept.size()));
    return true;
}
