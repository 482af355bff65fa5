/*
 * Registers the rect transform types and derives offsets, corners and axis sizing from five native
 * values: the two anchors, anchored position, size delta and pivot. Plain accessors go straight to
 * internal calls, and the derived methods are built on those accessors, so they hold no state of
 * their own. The offset setters write the size first and the position second, and world corners
 * are the local corners carried through the transform's matrix. The one piece of managed state is
 * the static event, which native code raises through SendReapplyDrivenProperties.
 */
#include "KolviEngine/RectTransform.h"

#include "KolviEngine/Debug.h"
#include "xk/icall.h"
#include "xk/register.h"

using namespace xk::literals;

// clang-format off
XK_BEGIN_CLASS(KolviEngine::ReapplyDrivenProperties, "KolviEngine.CoreModule.dll", "", "ReapplyDrivenProperties", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(KolviEngine::RectTransform)
    XK_CTOR()
    XK_METHOD(Invoke, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::RectTransform, "KolviEngine.CoreModule.dll", "KolviEngine", "RectTransform", xk::TA_Public | xk::TA_Sealed)
    XK_STATIC_FIELD(reapplyDrivenProperties, xk::FA_Private)
    XK_METHOD(add_reapplyDrivenProperties, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(remove_reapplyDrivenProperties, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SendReapplyDrivenProperties, xk::MA_Assembly)
    XK_METHOD(get_rect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_anchorMin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_anchorMin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_anchorMax, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_anchorMax, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_anchoredPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_anchoredPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_sizeDelta, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_sizeDelta, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_pivot, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_pivot, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_offsetMin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_offsetMax, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_offsetMax, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetLocalCorners, xk::MA_Public)
    XK_METHOD(GetWorldCorners, xk::MA_Public)
    XK_METHOD(SetSizeWithCurrentAnchors, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_rect_Injected, "KolviEngine.RectTransform::get_rect_Injected(KolviEngine.Rect&)", void(Ref<Self>, KolviEngine::Rect*))
    XK_INTERNAL_CALL(get_anchorMin_Injected, "KolviEngine.RectTransform::get_anchorMin_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
    XK_INTERNAL_CALL(set_anchorMin_Injected, "KolviEngine.RectTransform::set_anchorMin_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
    XK_INTERNAL_CALL(get_anchorMax_Injected, "KolviEngine.RectTransform::get_anchorMax_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
    XK_INTERNAL_CALL(set_anchorMax_Injected, "KolviEngine.RectTransform::set_anchorMax_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
    XK_INTERNAL_CALL(get_anchoredPosition_Injected, "KolviEngine.RectTransform::get_anchoredPosition_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
    XK_INTERNAL_CALL(set_anchoredPosition_Injected, "KolviEngine.RectTransform::set_anchoredPosition_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
    XK_INTERNAL_CALL(get_sizeDelta_Injected, "KolviEngine.RectTransform::get_sizeDelta_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
    XK_INTERNAL_CALL(set_sizeDelta_Injected, "KolviEngine.RectTransform::set_sizeDelta_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
    XK_INTERNAL_CALL(get_pivot_Injected, "KolviEngine.RectTransform::get_pivot_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
    XK_INTERNAL_CALL(set_pivot_Injected, "KolviEngine.RectTransform::set_pivot_Injected(KolviEngine.Vector2&)", void(Ref<Self>, KolviEngine::Vector2*))
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::RectTransform::Axis, "KolviEngine.CoreModule.dll", "", "Axis", xk::TA_NestedPublic)
    XK_NESTED_IN(KolviEngine::RectTransform)
    XK_ENUM_VALUE(Horizontal) XK_ENUM_VALUE(Vertical)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::DrivenRectTransformTracker, "KolviEngine.CoreModule.dll", "KolviEngine", "DrivenRectTransformTracker", xk::TA_Public)
    XK_METHOD(Add, xk::MA_Public)
    XK_METHOD(Clear, xk::MA_Public)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    void RectTransform::add_reapplyDrivenProperties(Ref<ReapplyDrivenProperties> handler)
    {
        xk::EventAdd(reapplyDrivenProperties, handler);
    }
    void RectTransform::remove_reapplyDrivenProperties(Ref<ReapplyDrivenProperties> handler)
    {
        xk::EventRemove(reapplyDrivenProperties, handler);
    }
    void RectTransform::SendReapplyDrivenProperties(Ref<RectTransform> driven)
    {
        // The local reference makes the null test and the call use the same delegate. If another
        // thread removes the last handler in between, the field becomes null but the delegate held
        // here stays alive and is still invoked.
        if (Ref<ReapplyDrivenProperties> handlers = reapplyDrivenProperties; handlers.raw())
            handlers->Invoke(driven);
    }

    Rect RectTransform::get_rect()
    {
        Rect ret;
        XK_CALL(get_rect_Injected)(this, &ret);
        return ret;
    }

// Stamps out a getter and setter for one Vector2 property, pasting the name into the matching
// _Injected internal call. Those calls take a pointer, so the getter passes a local to be filled
// and the setter passes the address of its own by-value parameter. A name used here needs both
// internal calls in the table above.
#define KOLVI_RECT_VALUE(name)                                                                                         \
    Vector2 RectTransform::get_##name()                                                                                \
    {                                                                                                                  \
        Vector2 ret;                                                                                                   \
        XK_CALL(get_##name##_Injected)(this, &ret);                                                                    \
        return ret;                                                                                                    \
    }                                                                                                                  \
    void RectTransform::set_##name(Vector2 value)                                                                      \
    {                                                                                                                  \
        XK_CALL(set_##name##_Injected)(this, &value);                                                                  \
    }
    // Only the values stored natively are generated. The offsets are computed from these, so their
    // methods are written out below.
    KOLVI_RECT_VALUE(anchorMin)
    KOLVI_RECT_VALUE(anchorMax)
    KOLVI_RECT_VALUE(anchoredPosition)
    KOLVI_RECT_VALUE(sizeDelta)
    KOLVI_RECT_VALUE(pivot)
#undef KOLVI_RECT_VALUE

    void RectTransform::set_offsetMin(Vector2 value)
    {
        // The lower-left corner is the anchored position minus size times pivot, and offset is how
        // far that corner has to move. With position (0, 0), size (100, 50) and pivot (0.5, 0.5)
        // the corner is (-50, -25), so a value of (-40, -25) gives an offset of (10, 0).
        Vector2 offset = value - (get_anchoredPosition() - Vector2::Scale(get_sizeDelta(), get_pivot()));
        // Moving the lower corner up by offset takes the same amount off the size: (100, 50)
        // becomes (90, 50). The offset was computed beforehand because it depends on the old size.
        set_sizeDelta(get_sizeDelta() - offset);
        // Shifting the position by offset times (1 - pivot) keeps the upper-right corner in place.
        // In the example the position becomes (5, 0): the right edge is 5 + 45 = 50 as before, and
        // the left edge is 5 - 45 = -40 as asked.
        set_anchoredPosition(get_anchoredPosition() + Vector2::Scale(offset, Vector2::get_one() - get_pivot()));
    }

    Vector2 RectTransform::get_offsetMax()
    {
        // The part of the size beyond the pivot lies above the anchored position: position (0, 0),
        // size (100, 50) and pivot (0.5, 0.5) give (50, 25).
        return get_anchoredPosition() + Vector2::Scale(get_sizeDelta(), Vector2::get_one() - get_pivot());
    }

    void RectTransform::set_offsetMax(Vector2 value)
    {
        // Distance from the present upper-right corner to the wanted one, taken before the size
        // changes. From a corner at (50, 25), a value of (60, 25) gives (10, 0).
        Vector2 offset =
            value - (get_anchoredPosition() + Vector2::Scale(get_sizeDelta(), Vector2::get_one() - get_pivot()));
        // Here the size grows with the offset, the opposite sign to set_offsetMin: 100 wide
        // becomes 110.
        set_sizeDelta(get_sizeDelta() + offset);
        // The weight is the pivot itself, which holds the lower-left corner still. The position
        // moves to (5, 0), so the left edge stays at 5 - 55 = -50 while the right edge reaches 5 +
        // 55 = 60.
        set_anchoredPosition(get_anchoredPosition() + Vector2::Scale(offset, get_pivot()));
    }

    void RectTransform::GetLocalCorners(Ref<xk::Array<Vector3>> fourCornersArray)
    {
        // The writes below use unchecked element access, so the length must be settled here. A
        // longer array is accepted and its elements from index 4 on are not touched.
        if (!fourCornersArray.raw() || fourCornersArray->get_Length() < 4)
        {
            Debug::LogError(u"Calling GetLocalCorners with an array that is null or has fewer than 4 elements."_s);
            return;
        }
        Rect r = get_rect();
        const float x0 = r.get_x();
        const float y0 = r.get_y();
        const float x1 = r.get_x() + r.get_width();
        const float y1 = r.get_y() + r.get_height();
        // For a rectangle at (-50, -25) sized 100 by 50 the corners are (-50, -25), (-50, 25),
        // (50, 25) and (50, -25). A negative width or height swaps sides, and the order then no
        // longer starts at the lower left.
        fourCornersArray->at_unchecked(0) = Vector3(x0, y0, 0.0f);
        fourCornersArray->at_unchecked(1) = Vector3(x0, y1, 0.0f);
        fourCornersArray->at_unchecked(2) = Vector3(x1, y1, 0.0f);
        fourCornersArray->at_unchecked(3) = Vector3(x1, y0, 0.0f);
    }

    void RectTransform::GetWorldCorners(Ref<xk::Array<Vector3>> fourCornersArray)
    {
        // Repeats the test of GetLocalCorners because that method only logs and returns, so the
        // loop below would still run over a bad array. It also lets the message name the method
        // that was called.
        if (!fourCornersArray.raw() || fourCornersArray->get_Length() < 4)
        {
            Debug::LogError(u"Calling GetWorldCorners with an array that is null or has fewer than 4 elements."_s);
            return;
        }
        // The caller's array serves as working storage: it first receives the local corners, which
        // the loop then replaces one by one with world positions.
        GetLocalCorners(fourCornersArray);
        Matrix4x4 m = get_transform()->get_localToWorldMatrix();
        for (int32_t i = 0; i < 4; ++i)
            fourCornersArray->at_unchecked(i) = m.MultiplyPoint(fourCornersArray->at_unchecked(i));
    }

    void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size)
    {
        // The enum value is used directly as the vector index: Horizontal is 0 for x, Vertical is
        // 1 for y.
        const int32_t index = int32_t(axis);
        Vector2 sizeDelta = get_sizeDelta();
        Vector2 parentSize = GetParentSize();
        // The size along an axis is the parent's size times the anchor span, plus the size delta,
        // and this solves for the delta. With a parent 200 wide, anchors at 0.25 and 0.75 and a
        // wanted size of 150, the delta is 150 - 200 * 0.5 = 50. The other axis keeps the delta
        // read above.
        sizeDelta.set_Item(index, size - parentSize.get_Item(index) *
                                             (get_anchorMax().get_Item(index) - get_anchorMin().get_Item(index)));
        set_sizeDelta(sizeDelta);
    }

    Vector2 RectTransform::GetParentSize()
    {
        // The parent may be absent or an ordinary transform. Either way the size counts as zero,
        // the anchor term in SetSizeWithCurrentAnchors vanishes and the size delta equals the
        // requested size.
        Ref<RectTransform> parent = xk::As<RectTransform>(GetParent());
        if (!parent)
            return Vector2::get_zero();
        return parent->get_rect().get_size();
    }
} // namespace KolviEngine
