/*
 * Gives animation float access to single components of a rect transform's vectors. A setter reads
 * the current vector, replaces one component and hands the whole vector back, and follow-up work
 * runs only if something changed. Templates produce a plain getter and setter for each field and
 * axis, and one table, built on first use, pairs them with property names. The registrar and the
 * public accessor share that table.
 */
#include "Modules/Animation/Bindings/RectTransformAnimationBinding.h"

#include "Modules/Animation/Public/AnimationInterface.h"
#include "Modules/Animation/Public/GenericPropertyBinding.h"
#include "Runtime/Transform/RectTransform.h"

namespace
{
    using UI::RectTransform;

    // No type check is made, so the target must be a rect transform.
    RectTransform& AsRect(Object& target)
    {
        return static_cast<RectTransform&>(target);
    }

    // Each setter passes the other component unchanged and re-applies driven properties
    // only when the value really changed.
    template <bool (RectTransform::*Set)(const Vector2f&), const Vector2f& (RectTransform::*Get)() const, int Axis>
    void SetStoredComponent(Object& target, float value)
    {
        RectTransform& t = AsRect(target);
        // A copy is edited, so the stored vector changes only through the setter, whose result
        // decides the follow-up: value 0.5 on axis 1 of (0, 1) passes (0, 0.5).
        Vector2f v = (t.*Get)();
        (Axis == 0 ? v.x : v.y) = value;
        if ((t.*Set)(v))
            t.SendReapplyDrivenProperties();
    }
    // The field getter and the axis are template arguments, so each combination is a plain
    // function whose address the table can hold.
    template <const Vector2f& (RectTransform::*Get)() const, int Axis> float GetStoredComponent(Object& target)
    {
        const Vector2f& v = (AsRect(target).*Get)();
        return Axis == 0 ? v.x : v.y;
    }

    template <int Axis> float GetAnchoredComponent(Object& target)
    {
        Vector2f v = AsRect(target).GetAnchoredPosition();
        return Axis == 0 ? v.x : v.y;
    }
    template <int Axis> void SetAnchoredComponent(Object& target, float value)
    {
        RectTransform& t = AsRect(target);
        Vector2f v = t.GetAnchoredPosition();
        (Axis == 0 ? v.x : v.y) = value;
        // The result is tested here as well, so setting the position a curve already holds does
        // not re-apply the driven properties.
        if (t.SetAnchoredPosition(v))
            t.SendReapplyDrivenProperties();
    }

    float GetLocalZ(Object& target)
    {
        return AsRect(target).GetLocalPosition().z;
    }
    void SetLocalZ(Object& target, float value)
    {
        RectTransform& t = AsRect(target);
        Vector3f p = t.GetLocalPosition();
        // An equal value leaves before anything is written, so a constant curve does not run
        // AwakeFromLoad on each sample.
        if (p.z == value)
            return;
        p.z = value;
        // The position is stored first, so that AwakeFromLoad runs with the new z already in
        // place.
        t.SetLocalPositionWithExtra(p, 0);
        t.AwakeFromLoad(kAnimationAwakeFromLoad);
    }

    typedef GenericPropertyBindingT<16> RectTransformPropertyBinding;

    // Built once, on the first call; the registrar and the accessor both come through here, so
    // either may be first.
    RectTransformPropertyBinding& Binding()
    {
        static RectTransformPropertyBinding* s_Binding = []
        {
            static RectTransformPropertyBinding binding(TypeOf<RectTransform>());
            binding.Register("m_LocalPosition.z", &GetLocalZ, &SetLocalZ);
            binding.Register("m_AnchoredPosition.x", &GetAnchoredComponent<0>, &SetAnchoredComponent<0>);
            binding.Register("m_AnchoredPosition.y", &GetAnchoredComponent<1>, &SetAnchoredComponent<1>);
            // A setter reads through its Get argument and writes through its Set argument, so both
            // must name the same field, and the axis must match the name's suffix; a mix would
            // copy one field into another.
            binding.Register("m_AnchorMin.x", &GetStoredComponent<&RectTransform::GetAnchorMin, 0>,
                             &SetStoredComponent<&RectTransform::SetAnchorMin, &RectTransform::GetAnchorMin, 0>);
            binding.Register("m_AnchorMin.y", &GetStoredComponent<&RectTransform::GetAnchorMin, 1>,
                             &SetStoredComponent<&RectTransform::SetAnchorMin, &RectTransform::GetAnchorMin, 1>);
            binding.Register("m_AnchorMax.x", &GetStoredComponent<&RectTransform::GetAnchorMax, 0>,
                             &SetStoredComponent<&RectTransform::SetAnchorMax, &RectTransform::GetAnchorMax, 0>);
            binding.Register("m_AnchorMax.y", &GetStoredComponent<&RectTransform::GetAnchorMax, 1>,
                             &SetStoredComponent<&RectTransform::SetAnchorMax, &RectTransform::GetAnchorMax, 1>);
            binding.Register("m_SizeDelta.x", &GetStoredComponent<&RectTransform::GetSizeDelta, 0>,
                             &SetStoredComponent<&RectTransform::SetSizeDelta, &RectTransform::GetSizeDelta, 0>);
            binding.Register("m_SizeDelta.y", &GetStoredComponent<&RectTransform::GetSizeDelta, 1>,
                             &SetStoredComponent<&RectTransform::SetSizeDelta, &RectTransform::GetSizeDelta, 1>);
            binding.Register("m_Pivot.x", &GetStoredComponent<&RectTransform::GetPivot, 0>,
                             &SetStoredComponent<&RectTransform::SetPivot, &RectTransform::GetPivot, 0>);
            binding.Register("m_Pivot.y", &GetStoredComponent<&RectTransform::GetPivot, 1>,
                             &SetStoredComponent<&RectTransform::SetPivot, &RectTransform::GetPivot, 1>);
            return &binding;
        }();
        return *s_Binding;
    }

    void RegisterRectTransformBinding(IAnimation& animation)
    {
        animation.RegisterIAnimationBinding(TypeOf<RectTransform>(), UI::kRectTransformBindingNumber, &Binding());
    }
} // namespace

namespace UI
{
    IAnimationBinding& GetRectTransformAnimationBinding()
    {
        return Binding();
    }

    void RegisterRectTransformAnimationBinding()
    {
        AddAnimationBindingRegistrar(&RegisterRectTransformBinding);
    }
} // namespace UI
