#include "Modules/Physics2D/Physics2DBindings.h"

#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/EdgeCollider2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"

#include <vector>

namespace
{
    template <class T> T& Physics2DSelf(ScriptingObjectPtr self)
    {
        T* object =
            self != nullptr ? dynamic_kolvi_object_cast<T>(Scripting::GetEngineObjectFromWrapper(self)) : nullptr;
        if (object == nullptr)
            Scripting::RaiseNullReferenceExceptionEmpty();
        return *object;
    }

    // A managed Vector2 array as points; null is empty.
    std::vector<Vector2f> Physics2DPoints(ScriptingArrayPtr array)
    {
        const int32_t count = ScriptingArrayLength(array);
        std::vector<Vector2f> points(size_t(count > 0 ? count : 0));
        for (int32_t i = 0; i < count; ++i)
            points[size_t(i)] = *static_cast<const Vector2f*>(ScriptingArrayElementPtr(array, i, sizeof(Vector2f)));
        return points;
    }

    void Rigidbody2D_set_velocity_Injected(ScriptingObjectPtr self, const Vector2f* value)
    {
        Physics2DSelf<Rigidbody2D>(self).SetVelocity(*value);
    }

    void Rigidbody2D_WakeUp(ScriptingObjectPtr self)
    {
        Physics2DSelf<Rigidbody2D>(self).WakeUp();
    }

    void Collider2D_set_isTrigger(ScriptingObjectPtr self, int32_t value)
    {
        Physics2DSelf<Collider2D>(self).SetIsTrigger(value != 0);
    }

    void Collider2D_set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
    {
        Collider2D& collider = Physics2DSelf<Collider2D>(self);
        PhysicsMaterial2D* native =
            material != nullptr
                ? dynamic_kolvi_object_cast<PhysicsMaterial2D>(Scripting::GetEngineObjectFromWrapper(material))
                : nullptr;
        collider.SetMaterial(PPtr<PhysicsMaterial2D>(native));
    }

    void EdgeCollider2D_set_points(ScriptingObjectPtr self, ScriptingArrayPtr points)
    {
        EdgeCollider2D& edge = Physics2DSelf<EdgeCollider2D>(self);
        const std::vector<Vector2f> copy = Physics2DPoints(points);
        edge.SetPoints(copy.empty() ? nullptr : copy.data(), copy.size());
    }

    void PolygonCollider2D_set_pathCount(ScriptingObjectPtr self, int32_t count)
    {
        PolygonCollider2D& polygon = Physics2DSelf<PolygonCollider2D>(self);
        // A negative count would become a huge unsigned resize.
        if (count < 0)
            Scripting::RaiseArgumentException("Path count cannot be negative.");
        polygon.SetPathCount(size_t(count));
    }

    void PolygonCollider2D_SetPath_Internal(ScriptingObjectPtr self, int32_t index, ScriptingArrayPtr points)
    {
        PolygonCollider2D& polygon = Physics2DSelf<PolygonCollider2D>(self);
        if (points == nullptr)
            Scripting::RaiseArgumentNullException("points");
        if (index < 0)
            Scripting::RaiseArgumentException("Path index cannot be negative.");
        const std::vector<Vector2f> copy = Physics2DPoints(points);
        if (!copy.empty())
            polygon.SetPath(size_t(index), copy.data(), copy.size());
    }
} // namespace

void RegisterPhysics2DBindings()
{
    using Scripting::RegisterInternalCall;
    RegisterInternalCall("KolviEngine.Rigidbody2D::set_velocity_Injected", &Rigidbody2D_set_velocity_Injected);
    RegisterInternalCall("KolviEngine.Rigidbody2D::WakeUp", &Rigidbody2D_WakeUp);
    RegisterInternalCall("KolviEngine.Collider2D::set_isTrigger", &Collider2D_set_isTrigger);
    RegisterInternalCall("KolviEngine.Collider2D::set_sharedMaterial", &Collider2D_set_sharedMaterial);
    RegisterInternalCall("KolviEngine.EdgeCollider2D::set_points", &EdgeCollider2D_set_points);
    RegisterInternalCall("KolviEngine.PolygonCollider2D::set_pathCount", &PolygonCollider2D_set_pathCount);
    RegisterInternalCall("KolviEngine.PolygonCollider2D::SetPath_Internal", &PolygonCollider2D_SetPath_Internal);
}
