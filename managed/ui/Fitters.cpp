/*
 * Two components that set the size of their own rectangle: one from the minimum or preferred size
 * of its content, the other from a width to height ratio. ContentSizeFitter does its work in the
 * layout pass: a changed setting marks the rectangle for rebuild, then SetLayoutHorizontal and
 * SetLayoutVertical apply one axis each, in that order. AspectRatioFitter works in UpdateRect,
 * which handles both axes at once and may read the parent's size. Both cache their RectTransform
 * on first use and record it in m_Tracker while they drive it, clearing the tracker when disabled.
 */
#include "ui/Fitters.h"

#include "ui/ClassTables.h"
#include "ui/LayoutRebuilder.h"
#include "ui/LayoutUtility.h"
#include "ui/SetPropertyUtility.h"

using namespace KolviEngine::UI;

// clang-format off
XK_BEGIN_ENUM(ContentSizeFitter::FitMode, "KolviEngine.UI.dll", "", "FitMode", xk::TA_NestedPublic)
    XK_NESTED_IN(ContentSizeFitter)
    XK_ENUM_VALUE(Unconstrained) XK_ENUM_VALUE(MinSize) XK_ENUM_VALUE(PreferredSize)
XK_END_CLASS()
XK_BEGIN_CLASS(ContentSizeFitter, "KolviEngine.UI.dll", "KolviEngine.UI", "ContentSizeFitter", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"Layout/Content Size Fitter"_s, 141), KOLVI_UI_REQUIRES(KolviEngine::RectTransform))
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutSelfController)
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutController)
    XK_FIELD(m_HorizontalFit, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_VerticalFit, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Rect, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Tracker, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(get_horizontalFit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontalFit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_verticalFit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalFit, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetLayoutHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutVertical, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnRectTransformDimensionsChange, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_ENUM(AspectRatioFitter::AspectMode, "KolviEngine.UI.dll", "", "AspectMode", xk::TA_NestedPublic)
    XK_NESTED_IN(AspectRatioFitter)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(WidthControlsHeight) XK_ENUM_VALUE(HeightControlsWidth) XK_ENUM_VALUE(FitInParent) XK_ENUM_VALUE(EnvelopeParent)
XK_END_CLASS()
XK_BEGIN_CLASS(AspectRatioFitter, "KolviEngine.UI.dll", "KolviEngine.UI", "AspectRatioFitter", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"Layout/Aspect Ratio Fitter"_s, 142), KOLVI_UI_SINGLE, KOLVI_UI_REQUIRES(KolviEngine::RectTransform))
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutSelfController)
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutController)
    XK_FIELD(m_AspectMode, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_AspectRatio, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Rect, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Tracker, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(get_aspectMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_aspectMode, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_aspectRatio, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_aspectRatio, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetLayoutHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutVertical, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnRectTransformDimensionsChange, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::UI
{
    void ContentSizeFitter::set_horizontalFit(FitMode value)
    {
        // SetStruct's result gates the rebuild, so assigning the value already held costs no
        // layout work.
        if (SetPropertyUtility::SetStruct(m_HorizontalFit, value))
            SetDirty();
    }
    void ContentSizeFitter::set_verticalFit(FitMode value)
    {
        if (SetPropertyUtility::SetStruct(m_VerticalFit, value))
            SetDirty();
    }
    Ref<RectTransform> ContentSizeFitter::get_rectTransform()
    {
        // Looked up on first use and kept. Code that reads m_Rect directly relies on this getter
        // having run before.
        if (!m_Rect)
            m_Rect = GetComponent<RectTransform>();
        return m_Rect;
    }
    void ContentSizeFitter::OnEnable()
    {
        UIBehaviour::OnEnable();
        SetDirty();
    }
    void ContentSizeFitter::OnDisable()
    {
        m_Tracker.Clear();
        // Marks the rebuild directly instead of through SetDirty, whose IsActive test could drop
        // the request while the component is being disabled. The layout can then settle without
        // this fitter.
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
        UIBehaviour::OnDisable();
    }
    // Sizes one axis, 0 for horizontal and 1 for vertical. An unconstrained axis is still entered
    // in the tracker, but its size is left alone.
    void ContentSizeFitter::HandleSelfFittingAlongAxis(int32_t axis)
    {
        FitMode fitting = axis == 0 ? m_HorizontalFit : m_VerticalFit;
        if (fitting == FitMode::Unconstrained)
        {
            m_Tracker.Add(this, get_rectTransform(), 0);
            return;
        }
        // The getter call here also fills m_Rect, which the size queries below read directly, so
        // it has to stay ahead of them.
        m_Tracker.Add(this, get_rectTransform(), 0);
        float size = fitting == FitMode::MinSize ? LayoutUtility::GetMinSize(m_Rect, axis)
                                                 : LayoutUtility::GetPreferredSize(m_Rect, axis);
        // Sets the resulting size whatever the anchors are: with PreferredSize and a preferred
        // width of 120, the rectangle becomes 120 wide. The axis number converts straight to the
        // enum.
        get_rectTransform()->SetSizeWithCurrentAnchors(RectTransform::Axis(axis), size);
    }
    void ContentSizeFitter::SetLayoutHorizontal()
    {
        // Only the horizontal step clears the tracker, as it starts the pass. Clearing in
        // SetLayoutVertical too would throw away the entry just made for the horizontal axis.
        m_Tracker.Clear();
        HandleSelfFittingAlongAxis(0);
    }
    void ContentSizeFitter::SetLayoutVertical()
    {
        HandleSelfFittingAlongAxis(1);
    }
    void ContentSizeFitter::SetDirty()
    {
        // An inactive component requests nothing; OnEnable calls SetDirty again, so changes made
        // in the meantime are picked up then.
        if (!IsActive())
            return;
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    }

    void AspectRatioFitter::set_aspectMode(AspectMode value)
    {
        if (SetPropertyUtility::SetStruct(m_AspectMode, value))
            SetDirty();
    }
    void AspectRatioFitter::set_aspectRatio(float value)
    {
        if (SetPropertyUtility::SetStruct(m_AspectRatio, value))
            SetDirty();
    }
    Ref<RectTransform> AspectRatioFitter::get_rectTransform()
    {
        if (!m_Rect)
            m_Rect = GetComponent<RectTransform>();
        return m_Rect;
    }
    void AspectRatioFitter::OnEnable()
    {
        UIBehaviour::OnEnable();
        SetDirty();
    }
    void AspectRatioFitter::OnDisable()
    {
        m_Tracker.Clear();
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
        UIBehaviour::OnDisable();
    }

    // Applies the current mode to the rectangle. The tracker is emptied first, so a switch to a
    // mode that drives nothing leaves no old entry behind.
    void AspectRatioFitter::UpdateRect()
    {
        if (!IsActive())
            return;
        m_Tracker.Clear();
        Ref<RectTransform> rect = get_rectTransform();
        switch (m_AspectMode)
        {
        case AspectMode::HeightControlsWidth:
            m_Tracker.Add(this, rect, 0);
            // Width follows height: a height of 50 with a ratio of 2 gives a width of 100.
            rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal,
                                            rect->get_rect().get_height() * m_AspectRatio);
            break;
        case AspectMode::WidthControlsHeight:
            m_Tracker.Add(this, rect, 0);
            // The inverse case: a width of 100 with a ratio of 2 gives a height of 50.
            rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical,
                                            rect->get_rect().get_width() / m_AspectRatio);
            break;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent:
        {
            m_Tracker.Add(this, rect, 0);
            // Stretches the anchors over the whole parent and centres the offset. This must come
            // before GetSizeDeltaToProduceSize, which reads the anchors back.
            rect->set_anchorMin(Vector2::get_zero());
            rect->set_anchorMax(Vector2::get_one());
            rect->set_anchoredPosition(Vector2::get_zero());
            Vector2 sizeDelta = Vector2::get_zero();
            Vector2 parentSize = GetParentSize();
            // The comparison is true when the parent is wider than the ratio asks for, and the
            // exclusive or flips it for FitInParent. Take a 200 by 100 parent and a ratio of 1.
            // FitInParent takes the else branch: x becomes 100 - 200 = -100, a 100 by 100
            // rectangle inside the parent. EnvelopeParent takes the first branch: y becomes 200 -
            // 100 = 100, a 200 by 200 rectangle covering it.
            if ((parentSize.y * m_AspectRatio < parentSize.x) ^ (m_AspectMode == AspectMode::FitInParent))
                sizeDelta.y = GetSizeDeltaToProduceSize(parentSize.x / m_AspectRatio, 1);
            else
                sizeDelta.x = GetSizeDeltaToProduceSize(parentSize.y * m_AspectRatio, 0);
            // Only one component was computed; the other stays zero, which with stretched anchors
            // means the parent's full size on that axis.
            rect->set_sizeDelta(sizeDelta);
            break;
        }
        default:
            break;
        }
    }

    // A rectangle's size is the parent's size times the anchor span, plus sizeDelta; this solves
    // for sizeDelta. For a size of 150 in a parent of 200 with anchors at 0.25 and 0.75, the
    // result is 150 - 200 * 0.5 = 50.
    float AspectRatioFitter::GetSizeDeltaToProduceSize(float size, int32_t axis)
    {
        Ref<RectTransform> rect = get_rectTransform();
        Vector2 parent = GetParentSize();
        float parentSize = axis == 0 ? parent.x : parent.y;
        float span = axis == 0 ? rect->get_anchorMax().x - rect->get_anchorMin().x
                               : rect->get_anchorMax().y - rect->get_anchorMin().y;
        return size - parentSize * span;
    }

    Vector2 AspectRatioFitter::GetParentSize()
    {
        Ref<RectTransform> parent = xk::As<RectTransform>(get_rectTransform()->get_parent());
        // A parent that is absent or not a RectTransform counts as zero size, so callers need no
        // null check of their own.
        return parent ? parent->get_rect().get_size() : Vector2::get_zero();
    }
} // namespace KolviEngine::UI
