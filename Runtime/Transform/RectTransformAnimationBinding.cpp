/*
 * Keeps a fixed table of float accessors for the rect transform and hands a single instance of it
 * to the animation registry. An attribute name is resolved to a table index once, by hash, and
 * that index then selects the getter or setter for each read or write. The index is simply the
 * order of registration in the constructor. The registry callbacks must be stored before the
 * create step runs, because without a register callback no binding is built. Both the registry and
 * the instance are file statics with no locking.
 */
#include "Runtime/Transform/RectTransformAnimationBinding.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Core/Seams/Seams.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstring>

namespace
{
    // Both callbacks start null; the create and destroy steps read this copy at the time they run.
    UI::AnimationBindingRegistry s_Registry;
    // Owned here, while the registry gets the raw pointer. Non-null makes a second create call do
    // nothing.
    UI::RectTransformPropertyBinding* s_Binding = nullptr;

    using UI::RectTransform;

    // Each setter passes the other component unchanged and re-applies driven properties
    // only when the value really changed.
    template <bool (RectTransform::*Set)(const Vector2f&), const Vector2f& (RectTransform::*Get)() const, int Axis>
    void SetStoredComponent(RectTransform& t, float value)
    {
        // A copy, because the getter returns a reference to the stored member. Writing through
        // that would change the value before the setter could compare it.
        Vector2f v = (t.*Get)();
        (Axis == 0 ? v.x : v.y) = value;
        // The setter answers false for a value within its tolerance, so a curve holding a steady
        // value causes no repeated re-apply.
        if ((t.*Set)(v))
            t.SendReapplyDrivenProperties();
    }
    template <const Vector2f& (RectTransform::*Get)() const, int Axis> float GetStoredComponent(RectTransform& t)
    {
        const Vector2f& v = (t.*Get)();
        return Axis == 0 ? v.x : v.y;
    }

    // Separate from the stored version because GetAnchoredPosition is not const and returns by
    // value: it may first fold in a pending transform move.
    template <int Axis> float GetAnchoredComponent(RectTransform& t)
    {
        Vector2f v = t.GetAnchoredPosition();
        return Axis == 0 ? v.x : v.y;
    }
    template <int Axis> void SetAnchoredComponent(RectTransform& t, float value)
    {
        // Reading through the getter keeps the untouched axis current. With (3, 4) stored, writing
        // 7 to axis 0 passes (7, 4) to the setter.
        Vector2f v = t.GetAnchoredPosition();
        (Axis == 0 ? v.x : v.y) = value;
        if (t.SetAnchoredPosition(v))
            t.SendReapplyDrivenProperties();
    }

    float GetLocalZ(RectTransform& t)
    {
        return t.GetLocalPosition().z;
    }
    // Layout derives only the x and y of the local position, so z is written through the Transform
    // and not through a layout setter.
    void SetLocalZ(RectTransform& t, float value)
    {
        Vector3f p = t.GetLocalPosition();
        // An exact comparison, unlike the tolerance of the layout setters: the smallest difference
        // in z is written.
        if (p.z == value)
            return;
        p.z = value;
        t.SetLocalPositionWithExtra(p, 0);
        t.AwakeFromLoad(kAnimationAwakeFromLoad);
    }
} // namespace

namespace UI
{
    RectTransformPropertyBinding::RectTransformPropertyBinding()
    {
        // The order of these calls fixes the property indices: 0 is the local z, 1 and 2 the
        // anchored position, up to 10 for the pivot's y. Inserting an entry shifts the later ones.
        Register("m_LocalPosition.z", &GetLocalZ, &SetLocalZ);
        Register("m_AnchoredPosition.x", &GetAnchoredComponent<0>, &SetAnchoredComponent<0>);
        Register("m_AnchoredPosition.y", &GetAnchoredComponent<1>, &SetAnchoredComponent<1>);
        Register("m_AnchorMin.x", &GetStoredComponent<&RectTransform::GetAnchorMin, 0>,
                 &SetStoredComponent<&RectTransform::SetAnchorMin, &RectTransform::GetAnchorMin, 0>);
        Register("m_AnchorMin.y", &GetStoredComponent<&RectTransform::GetAnchorMin, 1>,
                 &SetStoredComponent<&RectTransform::SetAnchorMin, &RectTransform::GetAnchorMin, 1>);
        Register("m_AnchorMax.x", &GetStoredComponent<&RectTransform::GetAnchorMax, 0>,
                 &SetStoredComponent<&RectTransform::SetAnchorMax, &RectTransform::GetAnchorMax, 0>);
        Register("m_AnchorMax.y", &GetStoredComponent<&RectTransform::GetAnchorMax, 1>,
                 &SetStoredComponent<&RectTransform::SetAnchorMax, &RectTransform::GetAnchorMax, 1>);
        Register("m_SizeDelta.x", &GetStoredComponent<&RectTransform::GetSizeDelta, 0>,
                 &SetStoredComponent<&RectTransform::SetSizeDelta, &RectTransform::GetSizeDelta, 0>);
        Register("m_SizeDelta.y", &GetStoredComponent<&RectTransform::GetSizeDelta, 1>,
                 &SetStoredComponent<&RectTransform::SetSizeDelta, &RectTransform::GetSizeDelta, 1>);
        Register("m_Pivot.x", &GetStoredComponent<&RectTransform::GetPivot, 0>,
                 &SetStoredComponent<&RectTransform::SetPivot, &RectTransform::GetPivot, 0>);
        Register("m_Pivot.y", &GetStoredComponent<&RectTransform::GetPivot, 1>,
                 &SetStoredComponent<&RectTransform::SetPivot, &RectTransform::GetPivot, 1>);
    }

    // Stores the name pointer without copying the text, so the name must outlive the binding;
    // string literals do.
    void RectTransformPropertyBinding::Register(const char* name, Getter get, Setter set)
    {
        // A full table ignores further entries, and their names then resolve to -1.
        if (m_Count >= kMaxProperties)
            return;
        m_Properties[m_Count++] = Property{CRC32::Compute(name, std::strlen(name)), name, get, set};
    }

    float RectTransformPropertyBinding::GetFloatValue(Object& target, int propertyIndex) const
    {
        RectTransform* t = dynamic_kolvi_object_cast<RectTransform>(&target);
        // The bound is m_Count and not the array size, because slots beyond the count are never
        // filled.
        if (t == nullptr || propertyIndex < 0 || propertyIndex >= m_Count)
            return 0.0f;
        return m_Properties[propertyIndex].get(*t);
    }

    void RectTransformPropertyBinding::SetFloatValue(Object& target, int propertyIndex, float value) const
    {
        RectTransform* t = dynamic_kolvi_object_cast<RectTransform>(&target);
        if (t == nullptr || propertyIndex < 0 || propertyIndex >= m_Count)
            return;
        m_Properties[propertyIndex].set(*t, value);
    }

    int RectTransformPropertyBinding::GenerateBinding(const char* attribute) const
    {
        if (attribute == nullptr)
            return -1;
        // Must hash exactly as Register does, over the characters without the terminator.
        // "m_AnchoredPosition.x" matches the second entry and gives 1.
        uint32_t crc = CRC32::Compute(attribute, std::strlen(attribute));
        for (int i = 0; i < m_Count; ++i)
            if (m_Properties[i].nameCRC == crc)
                return i;
        return -1;
    }

    const char* RectTransformPropertyBinding::BindingToAttributeName(int propertyIndex) const
    {
        return propertyIndex >= 0 && propertyIndex < m_Count ? m_Properties[propertyIndex].name : nullptr;
    }

    // Only stores the callbacks. A binding that already exists is not registered again with the
    // new ones.
    void SetAnimationBindingRegistry(const AnimationBindingRegistry& registry)
    {
        s_Registry = registry;
    }

    const AnimationBindingRegistry& GetAnimationBindingRegistry()
    {
        return s_Registry;
    }

    void CreateRectTransformAnimationBinding()
    {
        if (s_Binding != nullptr || s_Registry.registerBinding == nullptr)
            return;
        s_Binding = KOLVI_NEW(RectTransformPropertyBinding, kMemAnimation)();
        s_Registry.registerBinding(TypeOf<RectTransform>(), RectTransformPropertyBinding::kBindingKind, s_Binding);
    }

    void DestroyRectTransformAnimationBinding()
    {
        if (s_Binding == nullptr)
            return;
        // Unregistering comes before the delete, so the registry is told to drop the pointer while
        // the object still exists.
        if (s_Registry.unregisterBinding)
            s_Registry.unregisterBinding(TypeOf<RectTransform>(), RectTransformPropertyBinding::kBindingKind);
        KOLVI_DELETE(s_Binding, kMemAnimation);
    }

    RectTransformPropertyBinding* GetRectTransformAnimationBinding()
    {
        return s_Binding;
    }
} // namespace UI

// The accessor returns a reference, so its address is that of s_Registry itself, the instance that
// create and destroy read.
KOLVI_SEAMS(UI::AnimationBindingRegistry, "AnimationBindingRegistry", &UI::GetAnimationBindingRegistry(),
            KOLVI_SEAM(UI::AnimationBindingRegistry, registerBinding, Subsystem::kAnimation),
            KOLVI_SEAM(UI::AnimationBindingRegistry, unregisterBinding, Subsystem::kAnimation))
