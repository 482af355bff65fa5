#pragma once
// PhysicsMaterial2D: the friction and bounciness of 2D collision surfaces. Colliders read it
// when they build or refresh their fixtures; the solver mixes the two sides of a contact
// (friction the square root of the product, restitution the larger). Main thread.
#include "Runtime/BaseClasses/NamedObject.h"

class PhysicsMaterial2D : public NamedObject
{
    DECLARE_OBJECT_CLASS(PhysicsMaterial2D, NamedObject)
    DECLARE_OBJECT_SERIALIZE()

  public:
    PhysicsMaterial2D(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;

    float GetFriction() const { return m_Friction; }
    void SetFriction(float friction);
    float GetBounciness() const { return m_Bounciness; }
    void SetBounciness(float bounciness);

  protected:
    ~PhysicsMaterial2D() override;

  private:
    float m_Friction = 0.4f;
    float m_Bounciness = 0.0f;
};

DECLARE_REGISTER_CLASS(PhysicsMaterial2D)
