#include "Modules/Physics2D/PhysicsMaterial2D.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(PhysicsMaterial2D, "PhysicsMaterial2D", "Physics2D", 62, nullptr, nullptr,
                                        nullptr)
IMPLEMENT_OBJECT_SERIALIZE(PhysicsMaterial2D)

namespace
{
    float ClampMaterial2DValue(float value)
    {
        return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 100000.0f);
    }
} // namespace

PhysicsMaterial2D::PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode) : Super(label, mode) {}

PhysicsMaterial2D::~PhysicsMaterial2D() = default;

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    m_Friction = 0.4f;
    m_Bounciness = 0.0f;
}

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Friction = ClampMaterial2DValue(m_Friction);
    m_Bounciness = ClampMaterial2DValue(m_Bounciness);
}

void PhysicsMaterial2D::SetFriction(float friction)
{
    m_Friction = ClampMaterial2DValue(friction);
}

void PhysicsMaterial2D::SetBounciness(float bounciness)
{
    m_Bounciness = ClampMaterial2DValue(bounciness);
}

template <class TransferFunction> void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Friction, "friction");
    transfer.Transfer(m_Bounciness, "bounciness");
}
