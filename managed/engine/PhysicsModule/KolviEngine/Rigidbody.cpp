#include "KolviEngine/Rigidbody.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::ForceMode, "KolviEngine.PhysicsModule.dll", "KolviEngine", "ForceMode", xk::TA_Public)
    XK_ENUM_VALUE(Force) XK_ENUM_VALUE(Impulse) XK_ENUM_VALUE(VelocityChange) XK_ENUM_VALUE(Acceleration)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Rigidbody, "KolviEngine.PhysicsModule.dll", "KolviEngine", "Rigidbody", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(get_velocity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_useGravity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_position, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rotation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_rotation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(MovePosition, xk::MA_Public)
    XK_METHOD(MoveRotation, xk::MA_Public)
    XK_METHOD(AddForce, xk::MA_Public)
    XK_METHOD(AddRelativeForce, xk::MA_Public)
    XK_METHOD(AddExplosionForce, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_velocity_Injected, "KolviEngine.Rigidbody::get_velocity_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(set_useGravity, "KolviEngine.Rigidbody::set_useGravity(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(get_position_Injected, "KolviEngine.Rigidbody::get_position_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(get_rotation_Injected, "KolviEngine.Rigidbody::get_rotation_Injected(KolviEngine.Quaternion&)", void(Ref<Self>, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(set_rotation_Injected, "KolviEngine.Rigidbody::set_rotation_Injected(KolviEngine.Quaternion&)", void(Ref<Self>, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(MovePosition_Injected, "KolviEngine.Rigidbody::MovePosition_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(MoveRotation_Injected, "KolviEngine.Rigidbody::MoveRotation_Injected(KolviEngine.Quaternion&)", void(Ref<Self>, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(AddForce_Injected, "KolviEngine.Rigidbody::AddForce_Injected(KolviEngine.Vector3&,KolviEngine.ForceMode)", void(Ref<Self>, KolviEngine::Vector3*, int32_t))
    XK_INTERNAL_CALL(AddRelativeForce_Injected, "KolviEngine.Rigidbody::AddRelativeForce_Injected(KolviEngine.Vector3&,KolviEngine.ForceMode)", void(Ref<Self>, KolviEngine::Vector3*, int32_t))
    XK_INTERNAL_CALL(AddExplosionForce_Injected, "KolviEngine.Rigidbody::AddExplosionForce_Injected(System.Single,KolviEngine.Vector3&,System.Single,System.Single,KolviEngine.ForceMode)", void(Ref<Self>, float, KolviEngine::Vector3*, float, float, int32_t))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    Vector3 Rigidbody::get_velocity()
    {
        Vector3 value;
        XK_CALL(get_velocity_Injected)(this, &value);
        return value;
    }

    void Rigidbody::set_useGravity(bool value)
    {
        XK_CALL(set_useGravity)(this, value ? 1 : 0);
    }

    Vector3 Rigidbody::get_position()
    {
        Vector3 value;
        XK_CALL(get_position_Injected)(this, &value);
        return value;
    }

    Quaternion Rigidbody::get_rotation()
    {
        Quaternion value;
        XK_CALL(get_rotation_Injected)(this, &value);
        return value;
    }

    void Rigidbody::set_rotation(Quaternion value)
    {
        XK_CALL(set_rotation_Injected)(this, &value);
    }

    void Rigidbody::MovePosition(Vector3 position)
    {
        XK_CALL(MovePosition_Injected)(this, &position);
    }

    void Rigidbody::MoveRotation(Quaternion rotation)
    {
        XK_CALL(MoveRotation_Injected)(this, &rotation);
    }

    void Rigidbody::AddForce(Vector3 force, ForceMode mode)
    {
        XK_CALL(AddForce_Injected)(this, &force, int32_t(mode));
    }

    void Rigidbody::AddRelativeForce(Vector3 force, ForceMode mode)
    {
        XK_CALL(AddRelativeForce_Injected)(this, &force, int32_t(mode));
    }

    void Rigidbody::AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius,
                                      float upwardsModifier, ForceMode mode)
    {
        XK_CALL(AddExplosionForce_Injected)
        (this, explosionForce, &explosionPosition, explosionRadius, upwardsModifier, int32_t(mode));
    }
} // namespace KolviEngine
