/*
 * Turns a set of outline paths into convex solver shapes or into outlines for a composite. The
 * path setters, the sprite outline and the default pentagon all edit m_Points and then call
 * RecreateShapes; GenerateShapes and GenerateCompositePaths read m_Points. While tiling is active,
 * both first go through TiledPaths, which derives a tiled and merged outline in the collider's own
 * units and leaves m_Points as it is. The shape transform and the offset are applied once, at the
 * last conversion.
 */
#include "Modules/Physics2D/Public/PolygonCollider2D.h"

#include "Modules/Physics2D/ColliderPathClipping.h"
#include "Modules/Physics2D/Physics2DTransfer.h"
#include "Modules/Physics2D/PolygonDecomposition2D.h"
#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/2D/SpriteTiling/TilingShapeGenerator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
    void RegisterPolygonCollider2DRenames()
    {
        // Maps stored data that calls the field m_Poly to m_Points, the name Transfer uses.
        RegisterFieldRename("PolygonCollider2D", "m_Poly", "m_Points");
    }

    struct StoredTilingBorder
    {
        // Written out as x, y, z, w in index order, the same order From and ToProperty use for the
        // border.
        float v[4] = {0, 0, 0, 0};
        static const char* GetTypeString() { return "Vector4f"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(v[0], "x");
            transfer.Transfer(v[1], "y");
            transfer.Transfer(v[2], "z");
            transfer.Transfer(v[3], "w");
        }
    };

    // The stored sprite tiling record ("SpriteTilingProperty"), in its stored field order.
    struct StoredSpriteTiling
    {
        StoredTilingBorder border;
        Physics2DTransfer::StoredPoint pivot{Vector2f(0.0f, 0.0f)};
        Physics2DTransfer::StoredPoint oldSize{Vector2f(0.0f, 0.0f)};
        Physics2DTransfer::StoredPoint newSize{Vector2f(0.0f, 0.0f)};
        float adaptiveTilingThreshold = 0.0f;
        int32_t drawMode = 0;
        bool adaptiveTiling = false;
        static const char* GetTypeString() { return "SpriteTilingProperty"; }
        static bool MightContainPPtr() { return false; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(border, "border");
            transfer.Transfer(pivot, "pivot");
            transfer.Transfer(oldSize, "oldSize");
            transfer.Transfer(newSize, "newSize");
            transfer.Transfer(adaptiveTilingThreshold, "adaptiveTilingThreshold");
            transfer.Transfer(drawMode, "drawMode");
            transfer.Transfer(adaptiveTiling, "adaptiveTiling");
            transfer.Align();
        }

        // From and ToProperty must cover the same fields. One missing in From is stored as its
        // default, and one missing in ToProperty is lost on reading.
        static StoredSpriteTiling From(const SpriteTilingProperty& p)
        {
            StoredSpriteTiling s;
            s.border.v[0] = p.border.x;
            s.border.v[1] = p.border.y;
            s.border.v[2] = p.border.z;
            s.border.v[3] = p.border.w;
            s.pivot.v = p.pivot;
            s.oldSize.v = p.oldSize;
            s.newSize.v = p.newSize;
            s.adaptiveTilingThreshold = p.adaptiveTilingThreshold;
            s.drawMode = p.drawMode;
            s.adaptiveTiling = p.adaptiveTiling;
            return s;
        }
        SpriteTilingProperty ToProperty() const
        {
            SpriteTilingProperty p;
            p.border = Vector4f(border.v[0], border.v[1], border.v[2], border.v[3]);
            p.pivot = pivot.v;
            p.oldSize = oldSize.v;
            p.newSize = newSize.v;
            p.adaptiveTilingThreshold = adaptiveTilingThreshold;
            p.drawMode = drawMode;
            p.adaptiveTiling = adaptiveTiling;
            return p;
        }
    };

    // The outline traced from a sprite without physics outlines of its own: the alpha an
    // opaque pixel has at least and how far the outline may stray from the pixels.
    constexpr int kSpriteOutlineAlphaThreshold = 200;
    constexpr float kSpriteOutlineTolerance = 0.25f;

    // The tiling generator's minimum point count and the weld distance of its output.
    constexpr int kTiledPathMinPoints = 3;
    constexpr float kTiledPathMergeDistance = 0.0025f;
} // namespace

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(PolygonCollider2D, "PolygonCollider2D", "Physics2D", 60,
                                        &RegisterPolygonCollider2DRenames, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D)

PolygonCollider2D::PolygonCollider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_Points(label) {}

PolygonCollider2D::~PolygonCollider2D() = default;

void PolygonCollider2D::Reset()
{
    Super::Reset();
    ColliderTilingExtension::Reset();
    m_Points.Clear();
}

void PolygonCollider2D::ResetFromContext()
{
    // The outline comes from the sprite if it yields one, else from the default pentagon; the
    // refresh from the sprite renderer runs after either.
    Super::ResetFromContext();
    if (!SetShapeFromSprite())
        SetDefaultShape();
    RefreshFromSpriteRenderer(*this);
}

void PolygonCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    // Loaded points have not passed through the setters, so they are checked here before shapes
    // are built from them.
    m_Points.ReplaceNonFinitePoints();
}

template <class TransferFunction> void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Starts from the current member, so writing stores its values. The order of the calls below
    // is the layout of the stored data and must not change.
    StoredSpriteTiling tiling = StoredSpriteTiling::From(m_SpriteTilingProperty);
    transfer.Transfer(tiling, "m_SpriteTilingProperty", Physics2DTransfer::kTilingRecord);
    // A safe binary read may not find the field; the member is then left alone. Any other read
    // copies the record back.
    if (transfer.IsReading() && (!transfer.IsSafeBinaryRead() || transfer.DidReadLastProperty()))
        m_SpriteTilingProperty = tiling.ToProperty();
    transfer.Transfer(m_AutoTiling, "m_AutoTiling", Physics2DTransfer::kNotAnimatable);
    transfer.Align();
    Physics2DTransfer::TransferPolygon(transfer, m_Points, "m_Points");
    transfer.Align();
}

void PolygonCollider2D::SetPathCount(size_t count)
{
    // The order matters here and in the other setters: non-finite points are replaced before
    // RecreateShapes can use them.
    m_Points.SetPathCount(count);
    m_Points.ReplaceNonFinitePoints();
    RecreateShapes(nullptr);
}

void PolygonCollider2D::SetPath(size_t index, const Vector2f* points, size_t count)
{
    // An empty path is ignored rather than stored, so this call cannot clear a path.
    if (points == nullptr || count == 0)
        return;
    m_Points.SetPath(index, points, count);
    m_Points.ReplaceNonFinitePoints();
    RecreateShapes(nullptr);
}

// Builds a regular pentagon around the renderer's bounds, taken into local space, or around the
// origin with radius 1 when there is no renderer or transform.
void PolygonCollider2D::SetDefaultShape()
{
    float radius = 1.0f;
    Vector2f centre(0.0f, 0.0f);
    if (GameObject* go = GetGameObjectPtr())
    {
        Renderer* renderer = go->QueryComponent<Renderer>();
        Transform* transform = go->QueryComponent<Transform>();
        if (renderer != nullptr && transform != nullptr)
        {
            AABB local;
            TransformAABB(renderer->GetWorldAABB(), transform->GetWorldToLocalMatrix(), local);
            // The extent is half the size, so local bounds 1 wide and 4 high give radius 2. Flat
            // zero bounds fall back to 1, which keeps the five points apart.
            const float extent = std::max(local.GetExtent().x, local.GetExtent().y);
            radius = extent > 0.0f ? extent : 1.0f;
            centre = Vector2f(local.GetCenter().x, local.GetCenter().y);
        }
    }
    Polygon2D::TPath pentagon(m_Points.GetMemoryLabel());
    for (int i = 0; i < 5; ++i)
    {
        const float a = 2.0f * 3.14159265f * float(i) / 5.0f;
        // Point 0 sits straight above the centre and the others follow counter-clockwise: with
        // radius 1 at the origin, (0, 1), then about (-0.95, 0.31).
        pentagon.push_back(Vector2f(centre.x - radius * std::sin(a), centre.y + radius * std::cos(a)));
    }
    m_Points.Clear();
    m_Points.SetPath(0, pentagon.data(), pentagon.size());
    RecreateShapes(nullptr);
}

bool PolygonCollider2D::SetShapeFromSprite()
{
    GameObject* go = GetGameObjectPtr();
    const SpriteRenderer* renderer = go != nullptr ? go->QueryComponent<SpriteRenderer>() : nullptr;
    Sprite* sprite = renderer != nullptr ? renderer->GetSprite() : nullptr;
    if (sprite == nullptr)
        return false;
    OutlinePaths paths;
    // Copied out because the generated outline below arrives in the same container, so one loop
    // can store either.
    for (const dynamic_array<Vector2f>& path : sprite->GetPhysicsShape())
        paths.emplace_back(path.begin(), path.end());
    if (paths.empty())
        sprite->GenerateOutlinePhysicsShape(kSpriteOutlineAlphaThreshold, true, paths, 0, kSpriteOutlineTolerance);
    // The old points are cleared only after this check, so a false return leaves the collider
    // unchanged.
    if (paths.empty())
        return false;
    m_Points.Clear();
    m_Points.SetPathCount(paths.size());
    // An empty path is skipped but keeps its index, so sprite path 2 is still collider path 2.
    for (size_t i = 0; i < paths.size(); ++i)
        if (!paths[i].empty())
            m_Points.SetPath(i, paths[i].data(), paths[i].size());
    m_Points.ReplaceNonFinitePoints();
    RecreateShapes(nullptr);
    return true;
}

void PolygonCollider2D::SetPolygon(const Polygon2D& polygon)
{
    if (polygon.IsEmpty())
        return;
    // Only the first path of the given polygon is used, and it replaces path 0; further paths of
    // the collider stay.
    const Polygon2D::TPath& path = polygon.GetPath(0);
    if (m_Points.IsEmpty())
        m_Points.SetPathCount(1);
    m_Points.SetPath(0, path.data(), path.size());
    m_Points.ReplaceNonFinitePoints();
    RecreateShapes(nullptr);
}

void PolygonCollider2D::OnTilingChanged()
{
    RecreateShapes(nullptr);
}

// Runs the tiling generator over m_Points and merges the resulting tiles, so that touching tiles
// become one outline. Returns false when nothing is left after the merge.
bool PolygonCollider2D::TiledPaths(Polygon2D::TPaths& out) const
{
    // Not TempAlloc: the generator's last job fills this outline on a worker, and a temp block
    // belongs to the thread that took it, so the main thread could not give it back.
    TilingOutline tiled(kMemDefault);
    JobFence fence;
    GenerateTilingShape(fence, m_SpriteTilingProperty, kTiledPathMinPoints, m_Points.m_Paths, tiled,
                        kTiledPathMergeDistance);
    // The jobs write into tiled, so it must not be read, or go out of scope, before the fence
    // completes.
    CompleteFence(fence);
    ClipperLib::Paths integer, merged;
    // Identity and zero offset keep the result in local units. The callers add the transform and
    // the offset; applying them here too would count an offset of (1, 0) twice.
    ColliderPathClipping::ConvertPathsToClipper(tiled, integer, Matrix4x4f::identity, Vector2f(0.0f, 0.0f));
    ColliderPathClipping::UnionPaths(integer, merged);
    if (merged.empty())
        return false;
    ColliderPathClipping::ConvertPathsFromClipper(merged, out, 1.0f / ColliderPathClipping::kClipperScale);
    return !out.empty();
}

bool PolygonCollider2D::GenerateCompositePaths(ClipperLib::Paths& paths, const Matrix4x4f& shapeTransform) const
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return false;
    // Only path 0 is tested: with fewer than three points there, the collider gives no outline
    // even if later paths are complete.
    if (m_Points.IsEmpty() || m_Points.GetPath(0).size() < 3)
        return false;
    // The list may already hold outlines, so success means growth: from 2 paths to 3 is true, from
    // 2 to 2 is false.
    const size_t first = paths.size();
    if (IsTilingActive())
    {
        // Temp memory works for this list because TiledPaths fills it on the calling thread, after
        // the jobs are done.
        Polygon2D::TPaths tiled(kMemTempAlloc);
        if (!TiledPaths(tiled))
            return false;
        ClipperLib::Paths integer;
        ColliderPathClipping::ConvertPathsToClipper(tiled, integer, shapeTransform, GetOffset());
        ColliderPathClipping::UnionPaths(integer, paths);
    }
    else
    {
        ColliderPathClipping::ConvertPathsToClipper(m_Points.m_Paths, paths, shapeTransform, GetOffset());
    }
    return paths.size() > first;
}

bool PolygonCollider2D::GenerateShapes(ShapeList& shapes, const Matrix4x4f& shapeTransform)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return false;
    if (m_Points.IsEmpty() || m_Points.GetPath(0).size() < 3)
        return false;
    Polygon2D::TPaths tiled(kMemTempAlloc);
    // A failed tiling gives no shapes; the untiled outline is not used in its place.
    if (IsTilingActive() && !TiledPaths(tiled))
        return false;
    const Polygon2D::TPaths& paths = IsTilingActive() ? tiled : m_Points.m_Paths;
    dynamic_array<b2PolygonShape> pieces(kMemTempAlloc);
    // Solver polygons must be convex and have few vertices, so the paths are split into pieces,
    // with transform and offset applied on the way.
    if (!PolygonDecomposition2D::DecomposePaths(paths, shapeTransform, GetOffset(), pieces))
        return false;
    // A refused piece ends the build with false, but the pieces added before it stay in the list.
    for (const b2PolygonShape& piece : pieces)
        if (shapes.Add(piece) == nullptr)
            return false;
    return true;
}
