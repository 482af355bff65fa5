#include "Modules/Physics/BoxCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(BoxCollider, "BoxCollider", "Physics", 65, nullptr, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

namespace
{
    bool FiniteBoxVector(const Vector3f& v)
    {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    }
} // namespace

BoxCollider::BoxCollider(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

BoxCollider::~BoxCollider() = default;

void BoxCollider::Reset()
{
    Super::Reset();
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

template <class TransferFunction> void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    MathTransfer::Vector3 size{m_Size};
    transfer.Transfer(size, "m_Size");
    MathTransfer::Vector3 center{m_Center};
    transfer.Transfer(center, "m_Center");
}

void BoxCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (!FiniteBoxVector(m_Size))
        m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    if (!FiniteBoxVector(m_Center))
        m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    if (GetShape() != nullptr)
        GeometryChanged();
    Super::AwakeFromLoad(mode);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (!FiniteBoxVector(size))
    {
        ErrorStringObject("BoxCollider.size assign attempt for a value that is not finite. The size is kept.",
                          GetInstanceID());
        return;
    }
    m_Size = size;
    GeometryChanged();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (!FiniteBoxVector(center))
    {
        ErrorStringObject("BoxCollider.center assign attempt for a value that is not finite. The center is kept.",
                          GetInstanceID());
        return;
    }
    m_Center = center;
    GeometryChanged();
}

Vector3f BoxCollider::GetScaledHalfExtents(const Vector3f& extraScale) const
{
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    const Vector3f s = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    const auto half = [](float scale, float size)
    {
        const float h = std::fabs(scale * size * 0.5f);
        return std::isfinite(h) ? std::max(h, FLT_EPSILON) : FLT_EPSILON;
    };
    return Vector3f(half(s.x * extraScale.x, m_Size.x), half(s.y * extraScale.y, m_Size.y),
                    half(s.z * extraScale.z, m_Size.z));
}

bool BoxCollider::BuildGeometry(p3::Geometry& geometry)
{
    const Vector3f h = GetScaledHalfExtents(Vector3f(1, 1, 1));
    geometry = p3::Geometry::Box(p3::Vec3{h.x, h.y, h.z});
    return true;
}
