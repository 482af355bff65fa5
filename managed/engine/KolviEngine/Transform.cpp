/*
 * Gives managed code access to a native transform, which holds the position, rotation, scale and
 * place in the tree. Simple members make one internal call each; vectors, quaternions and matrices
 * cross by pointer, and booleans as 0 or 1. Euler angles, axis vectors, Translate and Rotate are
 * computed here from those calls, so one of them may cost several trips to the engine. Enumerating
 * children goes through a small separate object that holds the transform and an index, and asks
 * for the count and the child afresh each time.
 */
#include "KolviEngine/Transform.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/RectTransform.h"
#include "xk/icall.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Transform, "KolviEngine.CoreModule.dll", "KolviEngine", "Transform", xk::TA_Public)
    XK_IMPLEMENTS(System::Collections::IEnumerable)
    XK_METHOD(get_position, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_position, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_localPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_localPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rotation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_rotation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_localRotation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_localRotation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_localScale, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_localScale, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_lossyScale, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_eulerAngles, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_eulerAngles, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_localEulerAngles, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_localEulerAngles, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_up, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_forward, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_worldToLocalMatrix, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_localToWorldMatrix, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_parent, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_parent, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_parentInternal, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(set_parentInternal, xk::MA_Assembly | xk::MA_SpecialName)
    XK_METHOD(GetParent, xk::MA_Assembly)
    XK_METHOD_SIG(SetParent, void(Ref<KolviEngine::Transform>), xk::MA_Public)
    XK_METHOD_SIG(SetParent, void(Ref<KolviEngine::Transform>, bool), xk::MA_Public)
    XK_METHOD_SIG(Translate, void(KolviEngine::Vector3, KolviEngine::Space), xk::MA_Public)
    XK_METHOD_SIG(Translate, void(KolviEngine::Vector3), xk::MA_Public)
    XK_METHOD_SIG(Rotate, void(KolviEngine::Vector3, KolviEngine::Space), xk::MA_Public)
    XK_METHOD_SIG(Rotate, void(KolviEngine::Vector3), xk::MA_Public)
    XK_METHOD_SIG(Rotate, void(float, float, float), xk::MA_Public)
    XK_METHOD(RotateAround, xk::MA_Public)
    XK_METHOD_SIG(LookAt, void(Ref<KolviEngine::Transform>, KolviEngine::Vector3), xk::MA_Public)
    XK_METHOD_SIG(LookAt, void(Ref<KolviEngine::Transform>), xk::MA_Public)
    XK_METHOD_SIG(LookAt, void(KolviEngine::Vector3, KolviEngine::Vector3), xk::MA_Public)
    XK_METHOD(TransformDirection, xk::MA_Public)
    XK_METHOD(TransformPoint, xk::MA_Public)
    XK_METHOD(InverseTransformPoint, xk::MA_Public)
    XK_METHOD(get_childCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetChild, xk::MA_Public)
    XK_METHOD(SetAsFirstSibling, xk::MA_Public)
    XK_METHOD(SetSiblingIndex, xk::MA_Public)
    XK_METHOD(Find, xk::MA_Public)
    XK_METHOD(IsChildOf, xk::MA_Public)
    XK_METHOD(get_hasChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_hasChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetEnumerator, xk::MA_Public | xk::MA_Virtual)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_position_Injected, "KolviEngine.Transform::get_position_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(set_position_Injected, "KolviEngine.Transform::set_position_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(get_localPosition_Injected, "KolviEngine.Transform::get_localPosition_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(set_localPosition_Injected, "KolviEngine.Transform::set_localPosition_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(get_rotation_Injected, "KolviEngine.Transform::get_rotation_Injected(KolviEngine.Quaternion&)", void(Ref<Self>, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(set_rotation_Injected, "KolviEngine.Transform::set_rotation_Injected(KolviEngine.Quaternion&)", void(Ref<Self>, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(get_localRotation_Injected, "KolviEngine.Transform::get_localRotation_Injected(KolviEngine.Quaternion&)", void(Ref<Self>, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(set_localRotation_Injected, "KolviEngine.Transform::set_localRotation_Injected(KolviEngine.Quaternion&)", void(Ref<Self>, KolviEngine::Quaternion*))
    XK_INTERNAL_CALL(get_localScale_Injected, "KolviEngine.Transform::get_localScale_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(set_localScale_Injected, "KolviEngine.Transform::set_localScale_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(get_lossyScale_Injected, "KolviEngine.Transform::get_lossyScale_Injected(KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(get_worldToLocalMatrix_Injected, "KolviEngine.Transform::get_worldToLocalMatrix_Injected(KolviEngine.Matrix4x4&)", void(Ref<Self>, KolviEngine::Matrix4x4*))
    XK_INTERNAL_CALL(get_localToWorldMatrix_Injected, "KolviEngine.Transform::get_localToWorldMatrix_Injected(KolviEngine.Matrix4x4&)", void(Ref<Self>, KolviEngine::Matrix4x4*))
    XK_INTERNAL_CALL(GetParent, "KolviEngine.Transform::GetParent()", Ref<Self>(Ref<Self>))
    XK_INTERNAL_CALL(SetParent, "KolviEngine.Transform::SetParent(KolviEngine.Transform,System.Boolean)", void(Ref<Self>, Ref<Self>, int32_t))
    XK_INTERNAL_CALL(RotateAroundInternal_Injected, "KolviEngine.Transform::RotateAroundInternal_Injected(KolviEngine.Vector3&,System.Single)", void(Ref<Self>, KolviEngine::Vector3*, float))
    XK_INTERNAL_CALL(Internal_LookAt_Injected, "KolviEngine.Transform::Internal_LookAt_Injected(KolviEngine.Vector3&,KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(TransformDirection_Injected, "KolviEngine.Transform::TransformDirection_Injected(KolviEngine.Vector3&,KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(TransformPoint_Injected, "KolviEngine.Transform::TransformPoint_Injected(KolviEngine.Vector3&,KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(InverseTransformPoint_Injected, "KolviEngine.Transform::InverseTransformPoint_Injected(KolviEngine.Vector3&,KolviEngine.Vector3&)", void(Ref<Self>, KolviEngine::Vector3*, KolviEngine::Vector3*))
    XK_INTERNAL_CALL(get_childCount, "KolviEngine.Transform::get_childCount()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(SetAsFirstSibling, "KolviEngine.Transform::SetAsFirstSibling()", void(Ref<Self>))
    XK_INTERNAL_CALL(SetSiblingIndex, "KolviEngine.Transform::SetSiblingIndex(System.Int32)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(FindRelativeTransformWithPath, "KolviEngine.Transform::FindRelativeTransformWithPath(KolviEngine.Transform,System.String,System.Boolean)",
                     Ref<Self>(Ref<Self>, Ref<System::String>, int32_t))
    XK_INTERNAL_CALL(IsChildOf, "KolviEngine.Transform::IsChildOf(KolviEngine.Transform)", int32_t(Ref<Self>, Ref<Self>))
    XK_INTERNAL_CALL(get_hasChanged, "KolviEngine.Transform::get_hasChanged()", int32_t(Ref<Self>))
    XK_INTERNAL_CALL(set_hasChanged, "KolviEngine.Transform::set_hasChanged(System.Boolean)", void(Ref<Self>, int32_t))
    XK_INTERNAL_CALL(GetChild, "KolviEngine.Transform::GetChild(System.Int32)", Ref<Self>(Ref<Self>, int32_t))
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::TransformEnumerator, "KolviEngine.CoreModule.dll", "", "Enumerator", xk::TA_NestedPrivate)
    XK_NESTED_IN(KolviEngine::Transform)
    XK_IMPLEMENTS(System::Collections::IEnumerator)
    XK_FIELD(outer, xk::FA_Private)
    XK_FIELD(currentIndex, xk::FA_Private)
    XK_CTOR_SIG(void(Ref<KolviEngine::Transform>))
    XK_METHOD(get_Current, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(MoveNext, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(Reset, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Space, "KolviEngine.CoreModule.dll", "KolviEngine", "Space", xk::TA_Public)
    XK_ENUM_VALUE(World) XK_ENUM_VALUE(Self)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    // ---- values ----

    Vector3 Transform::get_position()
    {
        // The internal call returns void and writes its result through the pointer, so a local
        // receives it first. The other getters of vectors, quaternions and matrices follow this
        // pattern.
        Vector3 ret;
        XK_CALL(get_position_Injected)(this, &ret);
        return ret;
    }
    void Transform::set_position(Vector3 value)
    {
        // The pointer refers to this method's own copy of the argument, which lives just until the
        // method returns. The engine must take the value during the call.
        XK_CALL(set_position_Injected)(this, &value);
    }
    Vector3 Transform::get_localPosition()
    {
        Vector3 ret;
        XK_CALL(get_localPosition_Injected)(this, &ret);
        return ret;
    }
    void Transform::set_localPosition(Vector3 value)
    {
        XK_CALL(set_localPosition_Injected)(this, &value);
    }
    Quaternion Transform::get_rotation()
    {
        Quaternion ret;
        XK_CALL(get_rotation_Injected)(this, &ret);
        return ret;
    }
    void Transform::set_rotation(Quaternion value)
    {
        XK_CALL(set_rotation_Injected)(this, &value);
    }
    Quaternion Transform::get_localRotation()
    {
        Quaternion ret;
        XK_CALL(get_localRotation_Injected)(this, &ret);
        return ret;
    }
    void Transform::set_localRotation(Quaternion value)
    {
        XK_CALL(set_localRotation_Injected)(this, &value);
    }
    Vector3 Transform::get_localScale()
    {
        Vector3 ret;
        XK_CALL(get_localScale_Injected)(this, &ret);
        return ret;
    }
    void Transform::set_localScale(Vector3 value)
    {
        XK_CALL(set_localScale_Injected)(this, &value);
    }
    Vector3 Transform::get_lossyScale()
    {
        Vector3 ret;
        XK_CALL(get_lossyScale_Injected)(this, &ret);
        return ret;
    }
    // The angles are worked out from the quaternion on each read, so they need not match the
    // numbers last set. Setting (0, 370, 0) stores the same turn as (0, 10, 0), and the extra full
    // turn cannot be read back. Code that adds to an angle over time should keep its own total.
    Vector3 Transform::get_eulerAngles()
    {
        return get_rotation().get_eulerAngles();
    }
    void Transform::set_eulerAngles(Vector3 value)
    {
        set_rotation(Quaternion::Euler(value));
    }
    Vector3 Transform::get_localEulerAngles()
    {
        return get_localRotation().get_eulerAngles();
    }
    // Replaces the whole local rotation. Changing one angle means reading all three, and the two
    // others then pass through the quaternion and back.
    void Transform::set_localEulerAngles(Vector3 value)
    {
        set_localRotation(Quaternion::Euler(value));
    }
    // Turns the fixed up vector by the world rotation. Scale plays no part, so the length stays
    // that of the fixed vector even on a scaled object; get_forward works the same way.
    Vector3 Transform::get_up()
    {
        return get_rotation() * Vector3::get_up();
    }
    Vector3 Transform::get_forward()
    {
        return get_rotation() * Vector3::get_forward();
    }
    Matrix4x4 Transform::get_worldToLocalMatrix()
    {
        Matrix4x4 ret;
        XK_CALL(get_worldToLocalMatrix_Injected)(this, &ret);
        return ret;
    }
    Matrix4x4 Transform::get_localToWorldMatrix()
    {
        Matrix4x4 ret;
        XK_CALL(get_localToWorldMatrix_Injected)(this, &ret);
        return ret;
    }

    // ---- the tree ----

    Ref<Transform> Transform::get_parent()
    {
        return GetParent();
    }
    // The warning does not stop the assignment: a RectTransform is still moved to the new parent,
    // with its world placement kept.
    void Transform::set_parent(Ref<Transform> value)
    {
        // The comparison is for the exact class, so an object of a class derived from
        // RectTransform would not match.
        if (xk::ClassOfObject(Ref<Transform>(this)) == xk::ClassOf<RectTransform>())
            Debug::LogWarning(u"The parent of a RectTransform is set through the parent property, which keeps its "
                              u"world position, rotation and scale; SetParent(parent, false) keeps its local layout."_s,
                              this);
        SetParentUnchecked(value);
    }
    Ref<Transform> Transform::get_parentInternal()
    {
        return GetParent();
    }
    // The same change of parent as set_parent but without the RectTransform check, so it logs no
    // warning from here.
    void Transform::set_parentInternal(Ref<Transform> value)
    {
        SetParentUnchecked(value);
    }
    void Transform::SetParentUnchecked(Ref<Transform> parent)
    {
        // The 1 is the worldPositionStays argument, which makes this equal to SetParent(parent,
        // true).
        XK_CALL(SetParent)(this, parent, 1);
    }
    Ref<Transform> Transform::GetParent()
    {
        return XK_CALL(GetParent)(this);
    }
    void Transform::SetParent(Ref<Transform> p)
    {
        SetParent(p, true);
    }
    // The flag decides which values survive the move. Take a root at (1, 0, 0) and a new parent at
    // (5, 0, 0) with no rotation or scaling. With true the object stays at world (1, 0, 0) and its
    // local position becomes (-4, 0, 0); with false the local position stays (1, 0, 0) and the
    // object lands at world (6, 0, 0).
    void Transform::SetParent(Ref<Transform> parent, bool worldPositionStays)
    {
        // The registered signature takes an int32_t for the boolean, hence the explicit 1 or 0.
        XK_CALL(SetParent)(this, parent, worldPositionStays ? 1 : 0);
    }

    // ---- moves and turns ----

    void Transform::Translate(Vector3 translation, Space relativeTo)
    {
        Vector3 position = get_position();
        // The sum below is made in world space, so an offset along the own axes has to be turned
        // into a world offset first. For an object at (2, 0, 0) turned 90 degrees about y, a Self
        // move of (0, 0, 1) becomes (1, 0, 0) and the object ends at (3, 0, 0).
        if (relativeTo != Space::World)
            translation = TransformDirection(translation);
        set_position(position + translation);
    }
    void Transform::Translate(Vector3 translation)
    {
        Translate(translation, Space::Self);
    }
    void Transform::Rotate(Vector3 eulers, Space relativeTo)
    {
        Quaternion turn = Quaternion::Euler(eulers.x, eulers.y, eulers.z);
        // Any value but Self takes the world branch here, whereas Translate sends any value but
        // World to the own axes. The two agree on both named values.
        if (relativeTo == Space::Self)
            set_localRotation(get_localRotation() * turn);
        else
            set_rotation(get_rotation() * (Quaternion::Inverse(get_rotation()) * turn * get_rotation()));
    }
    void Transform::Rotate(Vector3 eulers)
    {
        Rotate(eulers, Space::Self);
    }
    void Transform::Rotate(float xAngle, float yAngle, float zAngle)
    {
        Rotate(Vector3(xAngle, yAngle, zAngle), Space::Self);
    }
    // Works in two steps: the position is swung around the point, then the object itself is turned
    // by the same angle. Without the second step it would orbit while still facing its old way.
    void Transform::RotateAround(Vector3 point, Vector3 axis, float angle)
    {
        Vector3 position = get_position();
        Quaternion turn = Quaternion::AngleAxis(angle, axis);
        // The offset from the point is what gets turned. With point (1, 0, 0), position (3, 0, 0)
        // and 90 degrees about z, the offset (2, 0, 0) becomes (0, 2, 0) and the new position is
        // (1, 2, 0).
        set_position(point + turn * (position - point));
        // The factor is pi / 180, so 90 degrees becomes about 1.5708. AngleAxis above takes the
        // angle in degrees, while the internal call takes radians; the two must not be mixed up.
        float radians = angle * 0.017453292f;
        XK_CALL(RotateAroundInternal_Injected)(this, &axis, radians);
    }
    // The target's position is sampled once, so following a moving target needs a new call after
    // each move. The inner call passes a Vector3 and so reaches the overload that does the work.
    void Transform::LookAt(Ref<Transform> target, Vector3 worldUp)
    {
        if (target)
            LookAt(target->get_position(), worldUp);
    }
    void Transform::LookAt(Ref<Transform> target)
    {
        if (target)
            LookAt(target->get_position(), Vector3::get_up());
    }
    void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp)
    {
        XK_CALL(Internal_LookAt_Injected)(this, &worldPosition, &worldUp);
    }

    // Applies rotation but not scale or position, which is why Translate can use it for offsets.
    Vector3 Transform::TransformDirection(Vector3 direction)
    {
        Vector3 ret;
        XK_CALL(TransformDirection_Injected)(this, &direction, &ret);
        return ret;
    }
    // Unlike TransformDirection, this applies scale, rotation and position. For an unrotated
    // transform at (10, 0, 0) with scale 2, the local point (1, 0, 0) maps to (12, 0, 0), and
    // InverseTransformPoint takes (12, 0, 0) back to (1, 0, 0).
    Vector3 Transform::TransformPoint(Vector3 position)
    {
        Vector3 ret;
        XK_CALL(TransformPoint_Injected)(this, &position, &ret);
        return ret;
    }
    Vector3 Transform::InverseTransformPoint(Vector3 position)
    {
        Vector3 ret;
        XK_CALL(InverseTransformPoint_Injected)(this, &position, &ret);
        return ret;
    }

    // ---- children ----

    int32_t Transform::get_childCount()
    {
        return XK_CALL(get_childCount)(this);
    }
    // The index is passed on as given, and the range check happens in the engine. An index is good
    // just as long as the sibling order stays the same.
    Ref<Transform> Transform::GetChild(int32_t index)
    {
        return XK_CALL(GetChild)(this, index);
    }
    // Moving this transform to the front shifts the siblings that stood before it, so indices held
    // for them, including that of a running enumerator, then point at other children.
    void Transform::SetAsFirstSibling()
    {
        XK_CALL(SetAsFirstSibling)(this);
    }
    void Transform::SetSiblingIndex(int32_t index)
    {
        XK_CALL(SetSiblingIndex)(this, index);
    }
    Ref<Transform> Transform::Find(Ref<System::String> n)
    {
        // Tests for a null reference only; an empty path is a valid argument and goes on to the
        // engine.
        if (!n.raw())
            xk::ThrowArgumentNull("n");
        // This transform is passed as the declared first parameter of the engine function, not as
        // a receiver: the registered name lists a transform, a string and a boolean, and just
        // these three are passed.
        return XK_CALL(FindRelativeTransformWithPath)(this, n, 0);
    }
    bool Transform::IsChildOf(Ref<Transform> parent)
    {
        return XK_CALL(IsChildOf)(this, parent) != 0;
    }
    // Reading sends no reset from here, so code that polls the flag has to call
    // set_hasChanged(false) once it has dealt with a change.
    bool Transform::get_hasChanged()
    {
        return XK_CALL(get_hasChanged)(this) != 0;
    }
    void Transform::set_hasChanged(bool value)
    {
        XK_CALL(set_hasChanged)(this, value ? 1 : 0);
    }
    // Each call makes a new enumerator with its own index, so nested loops over the same children
    // do not disturb each other.
    Ref<System::Collections::IEnumerator> Transform::GetEnumerator()
    {
        return xk::New<TransformEnumerator>(Ref<Transform>(this));
    }

    // Looks the child up on every read instead of keeping it, so a change in the order can alter
    // the result between two reads. Before the first MoveNext the index is -1, and after the end
    // it is at or past the count; GetChild raises for both.
    Ref<System::Object> TransformEnumerator::get_Current()
    {
        return outer->GetChild(currentIndex);
    }
    // The index moves before the comparison, so from -1 two children give 0 and true, 1 and true,
    // then 2 and false. The count is read afresh, but the index does not follow removals: if the
    // first of A, B, C is detached while current, the next step goes to index 1, which is now C,
    // and B is skipped. To detach children in a loop, collect them first or walk the indices from
    // the last down.
    bool TransformEnumerator::MoveNext()
    {
        const int32_t count = outer->get_childCount();
        return ++currentIndex < count;
    }
} // namespace KolviEngine
