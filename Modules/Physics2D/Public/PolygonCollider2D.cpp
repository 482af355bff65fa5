#include "Modules/Physics2D/Public/PolygonCollider2D.h"

#include "Modules/Physics2D/Physics2DTransfer.h"
#include "Modules/Physics2D/PolygonDecomposition2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/TransferNameConversions.h"

#include <cmath>

namespace
{
    void RegisterPolygonCollider2DRenames()
    {
        RegisterFieldRename("PolygonCollider2D", "m_Poly", "m_Points");
    }

    struct StoredTilingBorder
    {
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

    // The stored sprite tiling record ("SpriteTilingProperty"). No tiled sprite drawing
    // reaches the collider, so auto tiling never applies; the record is kept for the format.
    struct StoredSpriteTiling
    {
        StoredTilingBorder border;
        Physics2DTransfer::StoredPoint pivot{Vector2f(0.5f, 0.5f)};
        Physics2DTransfer::StoredPoint oldSize{Vector2f(0.0f, 0.0f)};
        Physics2DTransfer::StoredPoint newSize{Vector2f(0.0f, 0.0f)};
        float adaptiveTilingThreshold = 0.5f;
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
    };
} // namespace

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(PolygonCollider2D, "PolygonCollider2D", "Physics2D", 60,
                                        &RegisterPolygonCollider2DRenames, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D)

PolygonCollider2D::PolygonCollider2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_Points(label) {}

PolygonCollider2D::~PolygonCollider2D() = default;

void PolygonCollider2D::Reset()
{
    Super::Reset();
    m_AutoTiling = false;
    m_Points.Clear();
}

void PolygonCollider2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Points.ReplaceNonFinitePoints();
}

template <class TransferFunction> void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    StoredSpriteTiling tiling;
    transfer.Transfer(tiling, "m_SpriteTilingProperty");
    transfer.Transfer(m_AutoTiling, "m_AutoTiling");
    transfer.Align();
    Physics2DTransfer::TransferPolygon(transfer, m_Points, "m_Points");
    transfer.Align();
}

void PolygonCollider2D::SetPathCount(size_t count)
{
    m_Points.SetPathCount(count);
    m_Points.ReplaceNonFinitePoints();
    RecreateShapes(nullptr);
}

void PolygonCollider2D::SetPath(size_t index, const Vector2f* points, size_t count)
{
    if (points == nullptr || count == 0)
        return;
    m_Points.SetPath(index, points, count);
    m_Points.ReplaceNonFinitePoints();
    RecreateShapes(nullptr);
}

void PolygonCollider2D::SetDefaultShape()
{
    Polygon2D::TPath pentagon(m_Points.GetMemoryLabel());
    for (int i = 0; i < 5; ++i)
    {
        const float a = 2.0f * 3.14159265f * float(i) / 5.0f;
        pentagon.push_back(Vector2f(-std::sin(a), std::cos(a)));
    }
    m_Points.Clear();
    m_Points.SetPath(0, pentagon.data(), pentagon.size());
    RecreateShapes(nullptr);
}

bool PolygonCollider2D::GenerateShapes(ShapeList& shapes, const Matrix4x4f& shapeTransform)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return false;
    if (m_Points.IsEmpty() || m_Points.GetPath(0).size() < 3)
        return false;
    dynamic_array<b2PolygonShape> pieces(kMemTempAlloc);
    if (!PolygonDecomposition2D::DecomposePaths(m_Points.m_Paths, shapeTransform, GetOffset(), pieces))
        return false;
    for (const b2PolygonShape& piece : pieces)
        shapes.push_back(std::make_unique<b2PolygonShape>(piece));
    return true;
}
