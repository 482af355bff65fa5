/*
 * Scrolls a content rectangle behind a view rectangle by wheel, drag, scrollbars or code, with
 * inertia and an elastic or hard limit at the edges. Input handlers move the content at once,
 * while LateUpdate adds glide and spring-back, then updates the scrollbars and raises the change
 * event. Nearly all of it rests on m_ViewBounds and m_ContentBounds, both in the view's local
 * space, so UpdateBounds has to run before they are used. During a layout rebuild, Rebuild caches
 * the scrollbar data first, SetLayoutHorizontal and SetLayoutVertical then fit the view around the
 * bars, and Rebuild finally records the result.
 */
#include "ui/ScrollRect.h"

#include "KolviEngine/Application.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/RectTransformUtility.h"
#include "KolviEngine/Time.h"
#include "ui/ClassTables.h"
#include "ui/LayoutRebuilder.h"

#include <cmath>

using KolviEngine::UI::ScrollRect;
namespace ES = KolviEngine::EventSystems;

// clang-format off
XK_BEGIN_ENUM(ScrollRect::MovementType, "KolviEngine.UI.dll", "", "MovementType", xk::TA_NestedPublic)
    XK_NESTED_IN(ScrollRect)
    XK_ENUM_VALUE(Unrestricted) XK_ENUM_VALUE(Elastic) XK_ENUM_VALUE(Clamped)
XK_END_CLASS()
XK_BEGIN_ENUM(ScrollRect::ScrollbarVisibility, "KolviEngine.UI.dll", "", "ScrollbarVisibility", xk::TA_NestedPublic)
    XK_NESTED_IN(ScrollRect)
    XK_ENUM_VALUE(Permanent) XK_ENUM_VALUE(AutoHide) XK_ENUM_VALUE(AutoHideAndExpandViewport)
XK_END_CLASS()
XK_BEGIN_CLASS(ScrollRect::ScrollRectEvent, "KolviEngine.UI.dll", "", "ScrollRectEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(ScrollRect)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(ScrollRect, "KolviEngine.UI.dll", "KolviEngine.UI", "ScrollRect", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Scroll Rect"_s, 37), KOLVI_UI_SINGLE, KOLVI_UI_REQUIRES(KolviEngine::RectTransform))
    XK_IMPLEMENTS(KolviEngine::EventSystems::IInitializePotentialDragHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IBeginDragHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IEndDragHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IDragHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IScrollHandler)
    XK_IMPLEMENTS(KolviEngine::UI::ICanvasElement)
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutElement)
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutGroup)
    XK_IMPLEMENTS(KolviEngine::UI::ILayoutController)
    XK_FIELD(m_Content, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Horizontal, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Vertical, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_MovementType, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Elasticity, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Inertia, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_DecelerationRate, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ScrollSensitivity, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Viewport, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_HorizontalScrollbar, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_VerticalScrollbar, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_HorizontalScrollbarVisibility, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_VerticalScrollbarVisibility, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_HorizontalScrollbarSpacing, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_VerticalScrollbarSpacing, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_OnValueChanged, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_PointerStartLocalCursor, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_ContentStartPosition, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_ViewRect, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_ContentBounds, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_ViewBounds, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Velocity, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Dragging, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Scrolling, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_PrevPosition, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_PrevContentBounds, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_PrevViewBounds, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_HasRebuiltLayout, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_HSliderExpand, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_VSliderExpand, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_HSliderHeight, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_VSliderWidth, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Rect, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_HorizontalScrollbarRect, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_VerticalScrollbarRect, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Tracker, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Corners, xk::FA_Private | xk::FA_NotSerialized | xk::FA_InitOnly)
    XK_CTOR()
    XK_METHOD(get_content, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_content, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontal, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontal, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_vertical, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_vertical, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_movementType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_movementType, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_elasticity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_elasticity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_inertia, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_inertia, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_decelerationRate, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_decelerationRate, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_scrollSensitivity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_scrollSensitivity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_viewport, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_viewport, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalScrollbar, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontalScrollbar, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_verticalScrollbar, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalScrollbar, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalScrollbarVisibility, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontalScrollbarVisibility, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_verticalScrollbarVisibility, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalScrollbarVisibility, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalScrollbarSpacing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontalScrollbarSpacing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_verticalScrollbarSpacing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalScrollbarSpacing, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_onValueChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onValueChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_viewRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_velocity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_velocity, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_normalizedPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_normalizedPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_horizontalNormalizedPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_horizontalNormalizedPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_verticalNormalizedPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_verticalNormalizedPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetHorizontalNormalizedPosition, xk::MA_Private)
    XK_METHOD(SetVerticalNormalizedPosition, xk::MA_Private)
    KOLVI_UI_CANVAS_ELEMENT_METHODS
    XK_METHOD(StopMovement, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnScroll, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnInitializePotentialDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnBeginDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnEndDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetContentAnchoredPosition, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(LateUpdate, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(SetNormalizedPosition, xk::MA_Family | xk::MA_Virtual)
    KOLVI_UI_LAYOUT_ELEMENT_METHODS
    XK_METHOD(SetLayoutHorizontal, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(SetLayoutVertical, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(IsActive, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnRectTransformDimensionsChange, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::UI
{
    namespace
    {
        // These helpers let the per-axis code run for x (0) and y (1) alike. In the Vector2
        // versions any axis other than 0 means y.
        float At(Vector2 v, int32_t axis)
        {
            return axis == 0 ? v.x : v.y;
        }
        float At(Vector3 v, int32_t axis)
        {
            return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
        }
        void SetAt(Vector2& v, int32_t axis, float value)
        {
            (axis == 0 ? v.x : v.y) = value;
        }
        void SetAt(Vector3& v, int32_t axis, float value)
        {
            (axis == 0 ? v.x : (axis == 1 ? v.y : v.z)) = value;
        }
        using FloatAction = Events::KolviAction1<float>;
    } // namespace

    void ScrollRect::ctor()
    {
        m_Horizontal = true;
        m_Vertical = true;
        m_MovementType = MovementType::Elastic;
        // Smoothing time for the spring-back in LateUpdate; smaller values pull the content back
        // faster.
        m_Elasticity = 0.1f;
        m_Inertia = true;
        // The share of the velocity that is left after one second of gliding.
        m_DecelerationRate = 0.135f;
        m_ScrollSensitivity = 1.0f;
        m_OnValueChanged = xk::New<ScrollRectEvent>();
        m_Corners = xk::Array<Vector3>::New(4);
        UIBehaviour::ctor();
    }

    // Each bar drives one axis through its own setter. The listeners must mirror those in
    // RemoveScrollbarListeners.
    void ScrollRect::AddScrollbarListeners()
    {
        if (m_HorizontalScrollbar)
            m_HorizontalScrollbar->get_onValueChanged()->AddListener(
                xk::MakeDelegate<FloatAction>(this, &ScrollRect::SetHorizontalNormalizedPosition));
        if (m_VerticalScrollbar)
            m_VerticalScrollbar->get_onValueChanged()->AddListener(
                xk::MakeDelegate<FloatAction>(this, &ScrollRect::SetVerticalNormalizedPosition));
    }

    // Builds new delegates with the same target and method as those that were added, so removal
    // relies on the event matching by these and not by identity.
    void ScrollRect::RemoveScrollbarListeners()
    {
        if (m_HorizontalScrollbar)
            m_HorizontalScrollbar->get_onValueChanged()->RemoveListener(
                xk::MakeDelegate<FloatAction>(this, &ScrollRect::SetHorizontalNormalizedPosition));
        if (m_VerticalScrollbar)
            m_VerticalScrollbar->get_onValueChanged()->RemoveListener(
                xk::MakeDelegate<FloatAction>(this, &ScrollRect::SetVerticalNormalizedPosition));
    }

    void ScrollRect::set_viewport(Ref<RectTransform> value)
    {
        // get_viewRect may already hold an earlier result, in which case it goes on returning that
        // one.
        m_Viewport = value;
        SetDirtyCaching();
    }

    void ScrollRect::set_horizontalScrollbar(Ref<Scrollbar> value)
    {
        // The old bar is detached while the field still refers to it; otherwise it would go on
        // moving this content.
        if (m_HorizontalScrollbar)
            m_HorizontalScrollbar->get_onValueChanged()->RemoveListener(
                xk::MakeDelegate<FloatAction>(this, &ScrollRect::SetHorizontalNormalizedPosition));
        m_HorizontalScrollbar = value;
        if (m_HorizontalScrollbar)
            m_HorizontalScrollbar->get_onValueChanged()->AddListener(
                xk::MakeDelegate<FloatAction>(this, &ScrollRect::SetHorizontalNormalizedPosition));
        // The bar's rectangle, its size and the expand flags are cached, so a plain SetDirty would
        // lay out with the data of the old bar.
        SetDirtyCaching();
    }

    void ScrollRect::set_verticalScrollbar(Ref<Scrollbar> value)
    {
        if (m_VerticalScrollbar)
            m_VerticalScrollbar->get_onValueChanged()->RemoveListener(
                xk::MakeDelegate<FloatAction>(this, &ScrollRect::SetVerticalNormalizedPosition));
        m_VerticalScrollbar = value;
        if (m_VerticalScrollbar)
            m_VerticalScrollbar->get_onValueChanged()->AddListener(
                xk::MakeDelegate<FloatAction>(this, &ScrollRect::SetVerticalNormalizedPosition));
        SetDirtyCaching();
    }

    void ScrollRect::set_horizontalScrollbarVisibility(ScrollbarVisibility value)
    {
        m_HorizontalScrollbarVisibility = value;
        SetDirtyCaching();
    }
    void ScrollRect::set_verticalScrollbarVisibility(ScrollbarVisibility value)
    {
        m_VerticalScrollbarVisibility = value;
        SetDirtyCaching();
    }
    // Spacing is read straight from the field during layout and nothing is cached from it, so
    // SetDirty is enough here.
    void ScrollRect::set_horizontalScrollbarSpacing(float value)
    {
        m_HorizontalScrollbarSpacing = value;
        SetDirty();
    }
    void ScrollRect::set_verticalScrollbarSpacing(float value)
    {
        m_VerticalScrollbarSpacing = value;
        SetDirty();
    }

    Ref<RectTransform> ScrollRect::get_viewRect()
    {
        // Resolved once: a later change of the viewport does not change it.
        if (!m_ViewRect)
            m_ViewRect = m_Viewport;
        // With no viewport assigned, the component's own rectangle serves as the view.
        // UpdateCachedData then finds that the view is not a child of this transform, and
        // expansion stays off.
        if (!m_ViewRect)
            m_ViewRect = xk::As<RectTransform>(get_transform());
        return m_ViewRect;
    }

    Ref<RectTransform> ScrollRect::get_rectTransform()
    {
        if (!m_Rect)
            m_Rect = GetComponent<RectTransform>();
        return m_Rect;
    }

    // Acts on two of the stages and ignores the others. Prelayout must come before the SetLayout
    // methods, which use the cached sizes and flags; PostLayout measures what they produced.
    void ScrollRect::Rebuild(CanvasUpdate executing)
    {
        if (executing == CanvasUpdate::Prelayout)
            UpdateCachedData();
        if (executing == CanvasUpdate::PostLayout)
        {
            UpdateBounds();
            // A zero offset shows the bars at their full size, as if nothing were pulled past an
            // edge.
            UpdateScrollbars(Vector2::get_zero());
            // Recording the new state as the previous one keeps LateUpdate from reporting the
            // layout itself as a scroll.
            UpdatePrevData();
            m_HasRebuiltLayout = true;
        }
    }

    // Collects what the layout needs to know about the scrollbars, so that both SetLayout methods
    // work from the same values. It runs only at Prelayout, hence SetDirtyCaching after a change
    // to any of its inputs.
    void ScrollRect::UpdateCachedData()
    {
        Ref<Transform> transform = get_transform();
        m_HorizontalScrollbarRect =
            m_HorizontalScrollbar ? xk::As<RectTransform>(m_HorizontalScrollbar->get_transform()) : nullptr;
        m_VerticalScrollbarRect =
            m_VerticalScrollbar ? xk::As<RectTransform>(m_VerticalScrollbar->get_transform()) : nullptr;
        // The scrollbars may widen the viewport only when they and the view are direct children.
        bool viewIsChild = KolviEngine::Object::op_Equality(get_viewRect()->get_parent(), transform);
        // A missing bar counts as a child, so that a rectangle with just one bar can still expand.
        bool hScrollbarIsChild = !m_HorizontalScrollbarRect ||
                                 KolviEngine::Object::op_Equality(m_HorizontalScrollbarRect->get_parent(), transform);
        bool vScrollbarIsChild = !m_VerticalScrollbarRect ||
                                 KolviEngine::Object::op_Equality(m_VerticalScrollbarRect->get_parent(), transform);
        bool allAreChildren = viewIsChild && hScrollbarIsChild && vScrollbarIsChild;
        // A bar's flag also requires that bar to exist and to use the expanding mode, so the code
        // guarded by the flag can use the cached rectangle.
        m_HSliderExpand = allAreChildren && m_HorizontalScrollbarRect &&
                          m_HorizontalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
        m_VSliderExpand = allAreChildren && m_VerticalScrollbarRect &&
                          m_VerticalScrollbarVisibility == ScrollbarVisibility::AutoHideAndExpandViewport;
        // Zero without a bar, so the size reserved for it is then zero too.
        m_HSliderHeight = m_HorizontalScrollbarRect ? m_HorizontalScrollbarRect->get_rect().get_height() : 0;
        m_VSliderWidth = m_VerticalScrollbarRect ? m_VerticalScrollbarRect->get_rect().get_width() : 0;
    }

    void ScrollRect::OnEnable()
    {
        UIBehaviour::OnEnable();
        AddScrollbarListeners();
        // Registered directly instead of through SetDirtyCaching, which does nothing while there
        // is no content.
        CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this);
        SetDirty();
    }

    // Undoes OnEnable and drops the state of any motion, so that enabling again does not resume an
    // old drag or glide.
    void ScrollRect::OnDisable()
    {
        CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this);
        RemoveScrollbarListeners();
        m_Dragging = false;
        m_Scrolling = false;
        // Makes the next use after enabling wait for a fresh layout.
        m_HasRebuiltLayout = false;
        m_Tracker.Clear();
        m_Velocity = Vector2::get_zero();
        // The view may have been resized for the bars, so the layout is marked for another pass
        // now that the tracker has let go of it.
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
        UIBehaviour::OnDisable();
    }

    // Having content is part of being active: without it, wheel, drag and both SetDirty methods
    // return early and can use m_Content freely after this check.
    bool ScrollRect::IsActive()
    {
        return UIBehaviour::IsActive() && m_Content.raw() != nullptr;
    }

    // Brings positions and sizes up to date before the first use after enabling. During a layout
    // rebuild it does nothing, since forcing a canvas update there would re-enter the rebuild.
    void ScrollRect::EnsureLayoutHasRebuilt()
    {
        if (!m_HasRebuiltLayout && !CanvasUpdateRegistry::IsRebuildingLayout())
            Canvas::UpdateCanvasesNow();
    }

    void ScrollRect::OnScroll(Ref<ES::PointerEventData> data)
    {
        if (!IsActive())
            return;
        EnsureLayoutHasRebuilt();
        UpdateBounds();
        Vector2 delta = data->scrollDelta;
        // Down is positive for the wheel; content moves up.
        delta.y *= -1;
        // With a single axis enabled, the stronger of the two wheel directions drives it. For
        // vertical only, a delta of (3, -1) becomes (0, 3), so a sideways gesture still scrolls.
        if (m_Vertical && !m_Horizontal)
        {
            if (std::fabs(delta.x) > std::fabs(delta.y))
                delta.y = delta.x;
            delta.x = 0;
        }
        if (m_Horizontal && !m_Vertical)
        {
            if (std::fabs(delta.y) > std::fabs(delta.x))
                delta.x = delta.y;
            delta.y = 0;
        }
        // Remembered until the end of the next LateUpdate, which softens the spring-back while the
        // wheel is in use.
        if (data->IsScrolling())
            m_Scrolling = true;
        Vector2 position = m_Content->get_anchoredPosition();
        position = position + delta * m_ScrollSensitivity;
        // The offset is computed for the position about to be set, so clamped content stops at the
        // edge without first crossing it.
        if (m_MovementType == MovementType::Clamped)
            position = position + CalculateOffset(position - m_Content->get_anchoredPosition());
        SetContentAnchoredPosition(position);
        UpdateBounds();
    }

    // Stops a glide as soon as the button goes down, before it is known whether a drag follows.
    void ScrollRect::OnInitializePotentialDrag(Ref<ES::PointerEventData> eventData)
    {
        if (eventData->button != ES::PointerEventData::InputButton::Left)
            return;
        m_Velocity = Vector2::get_zero();
    }

    // Records where pointer and content are at the start. OnDrag works from these two values and
    // not from the previous event, so errors do not add up, and after an overshoot the content
    // lines up with the pointer again.
    void ScrollRect::OnBeginDrag(Ref<ES::PointerEventData> eventData)
    {
        if (eventData->button != ES::PointerEventData::InputButton::Left || !IsActive())
            return;
        UpdateBounds();
        // Gives the start point a defined value in case the conversion below does not deliver one;
        // its result is not checked.
        m_PointerStartLocalCursor = Vector2::get_zero();
        RectTransformUtility::ScreenPointToLocalPointInRectangle(
            get_viewRect(), eventData->position, eventData->get_pressEventCamera(), m_PointerStartLocalCursor);
        m_ContentStartPosition = m_Content->get_anchoredPosition();
        m_Dragging = true;
    }

    // Leaves m_Velocity alone, so that LateUpdate can carry on the motion of the drag as inertia.
    void ScrollRect::OnEndDrag(Ref<ES::PointerEventData> eventData)
    {
        if (eventData->button != ES::PointerEventData::InputButton::Left)
            return;
        m_Dragging = false;
    }

    void ScrollRect::OnDrag(Ref<ES::PointerEventData> eventData)
    {
        // m_Dragging is false if OnBeginDrag refused the drag or the component was disabled since;
        // the recorded start points would then be stale.
        if (!m_Dragging || eventData->button != ES::PointerEventData::InputButton::Left || !IsActive())
            return;
        Vector2 localCursor;
        if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(get_viewRect(), eventData->position,
                                                                      eventData->get_pressEventCamera(), localCursor))
            return;
        UpdateBounds();
        Vector2 pointerDelta = localCursor - m_PointerStartLocalCursor;
        Vector2 position = m_ContentStartPosition + pointerDelta;
        // CalculateOffset expects a shift relative to where the content is now, not to where the
        // drag began. Adding the result places the content exactly at the edge.
        Vector2 offset = CalculateOffset(position - m_Content->get_anchoredPosition());
        position = position + offset;
        // Elastic content may pass the edge by a damped amount. If the pointer is 100 too far to
        // the right, offset.x is -100; with a view 200 wide, RubberDelta gives about -43, and
        // subtracting it leaves the content about 43 past the edge instead of 100.
        if (m_MovementType == MovementType::Elastic)
        {
            if (offset.x != 0)
                position.x = position.x - RubberDelta(offset.x, m_ViewBounds.get_size().x);
            if (offset.y != 0)
                position.y = position.y - RubberDelta(offset.y, m_ViewBounds.get_size().y);
        }
        SetContentAnchoredPosition(position);
    }

    // Moves the content for wheel, drag and LateUpdate alike, and is where a disabled axis is held
    // at its present value. Callers can therefore pass both components without checking.
    void ScrollRect::SetContentAnchoredPosition(Vector2 position)
    {
        if (!m_Horizontal)
            position.x = m_Content->get_anchoredPosition().x;
        if (!m_Vertical)
            position.y = m_Content->get_anchoredPosition().y;
        if (position != m_Content->get_anchoredPosition())
        {
            m_Content->set_anchoredPosition(position);
            // Keeps the bounds in step with the new position, since later steps of the same frame
            // read them.
            UpdateBounds();
        }
    }

    // Per frame: spring-back or glide, then velocity tracking for a drag, then change detection,
    // then bar visibility. The detection has to follow the motion so that it sees the final
    // position of this frame.
    void ScrollRect::LateUpdate()
    {
        if (!m_Content)
            return;
        EnsureLayoutHasRebuilt();
        UpdateBounds();
        // Unscaled time keeps scrolling alive while the game's time scale is zero.
        float deltaTime = Time::get_unscaledDeltaTime();
        // With a zero shift this measures how far the content lies outside its limits right now;
        // it is zero inside them and in Unrestricted mode.
        Vector2 offset = CalculateOffset(Vector2::get_zero());
        // During a drag the pointer decides the position, so neither spring nor glide may act.
        if (!m_Dragging && (offset != Vector2::get_zero() || m_Velocity != Vector2::get_zero()))
        {
            Vector2 position = m_Content->get_anchoredPosition();
            for (int32_t axis = 0; axis < 2; ++axis)
            {
                // Decided per axis: content can spring back vertically while it still glides
                // horizontally. Anchored position plus offset is the nearest position within the
                // limits.
                if (m_MovementType == MovementType::Elastic && At(offset, axis) != 0)
                {
                    float speed = At(m_Velocity, axis);
                    float smoothTime = m_Elasticity;
                    // Three times the smoothing time, 0.3 instead of 0.1 by default, so the spring
                    // does not fight the wheel as hard.
                    if (m_Scrolling)
                        smoothTime *= 3.0f;
                    float anchored = At(m_Content->get_anchoredPosition(), axis);
                    SetAt(position, axis,
                          Mathf::SmoothDamp(anchored, anchored + At(offset, axis), speed, smoothTime, INFINITY,
                                            deltaTime));
                    // Cuts off the slow tail; once the velocity and the offset are both zero, the
                    // whole block is skipped.
                    if (std::fabs(speed) < 1)
                        speed = 0;
                    SetAt(m_Velocity, axis, speed);
                }
                else if (m_Inertia)
                {
                    // The decay depends on elapsed time and not on the number of frames: at 0.135,
                    // a velocity of 1000 is down to 135 after one second, whether that took 30
                    // frames or 120.
                    float v = At(m_Velocity, axis) * std::pow(m_DecelerationRate, deltaTime);
                    if (std::fabs(v) < 1)
                        v = 0;
                    SetAt(m_Velocity, axis, v);
                    SetAt(position, axis, At(position, axis) + v * deltaTime);
                }
                else
                    SetAt(m_Velocity, axis, 0);
            }
            // The glide may have carried the position past an edge; it is corrected before being
            // applied.
            if (m_MovementType == MovementType::Clamped)
            {
                offset = CalculateOffset(position - m_Content->get_anchoredPosition());
                position = position + offset;
            }
            SetContentAnchoredPosition(position);
        }
        if (m_Dragging && m_Inertia)
        {
            // Measured from the real movement of the content since the last recorded position, so
            // rubber-band resistance is already included.
            Vector2 newVelocity = (m_Content->get_anchoredPosition() - m_PrevPosition) / deltaTime;
            // Blending evens out jerky pointer input. With a frame of 0.02 seconds the weight is
            // 0.2, so a velocity of 0 moves to 100 when the content travels at 500.
            m_Velocity = Vector2::Lerp(m_Velocity, newVelocity, deltaTime * 10);
        }
        // Bounds are compared as well as the position, because a resize of the view or the content
        // changes the normalized position without any scrolling.
        if (m_ViewBounds != m_PrevViewBounds || m_ContentBounds != m_PrevContentBounds ||
            m_Content->get_anchoredPosition() != m_PrevPosition)
        {
            UpdateScrollbars(offset);
            UISystemProfilerApi::AddMarker(u"ScrollRect.value"_s, this);
            m_OnValueChanged->Invoke(get_normalizedPosition());
            // Comes after the event, so a move that a listener makes through the normalized
            // position is recorded too and is not reported again in the next frame.
            UpdatePrevData();
        }
        // Runs in every frame with content, since the need for a bar can change without a scroll.
        UpdateScrollbarVisibility();
        m_Scrolling = false;
    }

    // Takes the snapshot that LateUpdate uses both to detect changes and to derive the drag
    // velocity.
    void ScrollRect::UpdatePrevData()
    {
        m_PrevPosition = m_Content ? m_Content->get_anchoredPosition() : Vector2::get_zero();
        m_PrevViewBounds = m_ViewBounds;
        m_PrevContentBounds = m_ContentBounds;
    }

    // The handle size is the visible share of the content, reduced by the distance it is pulled
    // past an edge. With a view of 100 and content of 400 it is 0.25; pulled 20 too far it is 80 /
    // 400 = 0.2. Content without extent gives a full handle and avoids a division by zero.
    void ScrollRect::UpdateScrollbars(Vector2 offset)
    {
        if (m_HorizontalScrollbar)
        {
            m_HorizontalScrollbar->set_size(
                m_ContentBounds.get_size().x > 0
                    ? Mathf::Clamp01((m_ViewBounds.get_size().x - std::fabs(offset.x)) / m_ContentBounds.get_size().x)
                    : 1.0f);
            m_HorizontalScrollbar->set_value(get_horizontalNormalizedPosition());
        }
        if (m_VerticalScrollbar)
        {
            m_VerticalScrollbar->set_size(
                m_ContentBounds.get_size().y > 0
                    ? Mathf::Clamp01((m_ViewBounds.get_size().y - std::fabs(offset.y)) / m_ContentBounds.get_size().y)
                    : 1.0f);
            m_VerticalScrollbar->set_value(get_verticalNormalizedPosition());
        }
    }

    Vector2 ScrollRect::get_normalizedPosition()
    {
        return Vector2(get_horizontalNormalizedPosition(), get_verticalNormalizedPosition());
    }

    // Two independent moves; the second measures the bounds again after the first has shifted the
    // content.
    void ScrollRect::set_normalizedPosition(Vector2 value)
    {
        SetNormalizedPosition(value.x, 0);
        SetNormalizedPosition(value.y, 1);
    }

    // 0 means that the left edges of content and view meet, 1 that the right edges do. Content
    // pulled past an edge gives values outside this range.
    float ScrollRect::get_horizontalNormalizedPosition()
    {
        UpdateBounds();
        // Nothing is hidden here and the division below would be by zero or nearly so; the result
        // is one of the two ends, depending on which side the content is displaced to.
        if (m_ContentBounds.get_size().x <= m_ViewBounds.get_size().x ||
            Mathf::Approximately(m_ContentBounds.get_size().x, m_ViewBounds.get_size().x))
            return m_ViewBounds.get_min().x > m_ContentBounds.get_min().x ? 1.0f : 0.0f;
        // With the view's minimum at 0 and its width 100, and the content's minimum at -50 and its
        // width 300, this is 50 / 200 = 0.25.
        return (m_ViewBounds.get_min().x - m_ContentBounds.get_min().x) /
               (m_ContentBounds.get_size().x - m_ViewBounds.get_size().x);
    }

    // Same rule as for the horizontal axis, measured from below: 0 is the bottom of the content
    // and 1 its top.
    float ScrollRect::get_verticalNormalizedPosition()
    {
        UpdateBounds();
        if (m_ContentBounds.get_size().y <= m_ViewBounds.get_size().y ||
            Mathf::Approximately(m_ContentBounds.get_size().y, m_ViewBounds.get_size().y))
            return m_ViewBounds.get_min().y > m_ContentBounds.get_min().y ? 1.0f : 0.0f;
        return (m_ViewBounds.get_min().y - m_ContentBounds.get_min().y) /
               (m_ContentBounds.get_size().y - m_ViewBounds.get_size().y);
    }

    // The inverse of the normalized getters, and the common path for scrollbars and code. The
    // value is not limited here, so one outside 0 to 1 places the content beyond an edge.
    void ScrollRect::SetNormalizedPosition(float value, int32_t axis)
    {
        // Without content there is nothing to move (and the scrollbars' listeners that
        // call this would otherwise fail every frame).
        if (!m_Content)
            return;
        EnsureLayoutHasRebuilt();
        UpdateBounds();
        // The part of the content that does not fit the view. It is zero for content padded to
        // view size by UpdateBounds, and then every value leads to the same position.
        float hiddenLength = At(m_ContentBounds.get_size(), axis) - At(m_ViewBounds.get_size(), axis);
        // Where the content's lower edge has to lie: with a view minimum of 0, 200 hidden and a
        // value of 0.25 it is -50.
        float contentBoundsMinPosition = At(m_ViewBounds.get_min(), axis) - value * hiddenLength;
        Vector3 localPosition = m_Content->get_localPosition();
        // Shifts the position by the distance between the wanted and the present edge. The edges
        // are in the view's space and the position in that of the content's parent, so the two
        // need the same scale.
        float newLocalPosition =
            At(localPosition, axis) + contentBoundsMinPosition - At(m_ContentBounds.get_min(), axis);
        // A value that matches the present position, such as one a scrollbar passes back after
        // being updated, changes nothing and so does not cancel a glide below.
        if (std::fabs(At(localPosition, axis) - newLocalPosition) > 0.01f)
        {
            SetAt(localPosition, axis, newLocalPosition);
            m_Content->set_localPosition(localPosition);
            // An explicit jump ends the motion on this axis; otherwise the old velocity would
            // carry the content away from the place just set.
            SetAt(m_Velocity, axis, 0);
            UpdateBounds();
        }
    }

    // Turns the distance past an edge into a smaller one that grows ever more slowly and stays
    // below viewSize, with the sign kept. For 100 in a view of 200: 100 * 0.55 / 200 + 1 = 1.275,
    // and (1 - 1 / 1.275) * 200 is about 43.
    float ScrollRect::RubberDelta(float overStretching, float viewSize)
    {
        float sign = overStretching >= 0 ? 1.0f : -1.0f;
        return (1 - (1 / ((std::fabs(overStretching) * 0.55f / viewSize) + 1))) * viewSize * sign;
    }

    // Outside the running application every scrollbar counts as needed, so that none is hidden
    // while the content is being laid out.
    bool ScrollRect::get_hScrollingNeeded()
    {
        if (!Application::get_isPlaying())
            return true;
        // The margin of 0.01 keeps rounding errors from switching the bar on for content that just
        // fits.
        return m_ContentBounds.get_size().x > m_ViewBounds.get_size().x + 0.01f;
    }
    bool ScrollRect::get_vScrollingNeeded()
    {
        if (!Application::get_isPlaying())
            return true;
        return m_ContentBounds.get_size().y > m_ViewBounds.get_size().y + 0.01f;
    }

    // Finds the view size by trial: first the full area, then less wherever a bar turns out to be
    // needed. Each step measures again because one bar's space can make the other bar necessary.
    void ScrollRect::SetLayoutHorizontal()
    {
        // Starts each pass with no driven rectangles; this method and UpdateScrollbarLayout add
        // those that are still controlled.
        m_Tracker.Clear();
        Ref<RectTransform> view = get_viewRect();
        // Stretched anchors with a zero size delta make the view as large as its parent, the state
        // without bars. The content is laid out and measured at that size to learn whether it
        // fits.
        if (m_HSliderExpand || m_VSliderExpand)
        {
            m_Tracker.Add(this, view, 0);
            view->set_anchorMin(Vector2::get_zero());
            view->set_anchorMax(Vector2::get_one());
            view->set_sizeDelta(Vector2::get_zero());
            view->set_anchoredPosition(Vector2::get_zero());
            LayoutRebuilder::ForceRebuildLayoutImmediate(m_Content);
            m_ViewBounds = Bounds(Vector3(view->get_rect().get_center()), Vector3(view->get_rect().get_size()));
            m_ContentBounds = GetBounds();
        }
        if (m_VSliderExpand && get_vScrollingNeeded())
        {
            // With stretched anchors a negative delta makes the view narrower than its parent by
            // that amount. The narrower view can change the content's height, hence the new layout
            // and measurement.
            view->set_sizeDelta(Vector2(-(m_VSliderWidth + m_VerticalScrollbarSpacing), view->get_sizeDelta().y));
            LayoutRebuilder::ForceRebuildLayoutImmediate(m_Content);
            m_ViewBounds = Bounds(Vector3(view->get_rect().get_center()), Vector3(view->get_rect().get_size()));
            m_ContentBounds = GetBounds();
        }
        if (m_HSliderExpand && get_hScrollingNeeded())
        {
            // Only the height is reduced; the width settled above is carried over.
            view->set_sizeDelta(Vector2(view->get_sizeDelta().x, -(m_HSliderHeight + m_HorizontalScrollbarSpacing)));
            m_ViewBounds = Bounds(Vector3(view->get_rect().get_center()), Vector3(view->get_rect().get_size()));
            m_ContentBounds = GetBounds();
        }
        // The horizontal bar may have taken the height that the content needed. Take a view of 200
        // by 100, content of 250 by 95 and bars of 20: at first 95 fits into 100, but the
        // horizontal bar leaves 80, so the vertical bar is needed after all. A width delta of zero
        // shows that its space has not been reserved yet.
        if (m_VSliderExpand && get_vScrollingNeeded() && view->get_sizeDelta().x == 0 && view->get_sizeDelta().y < 0)
            view->set_sizeDelta(Vector2(-(m_VSliderWidth + m_VerticalScrollbarSpacing), view->get_sizeDelta().y));
    }

    // Places the bars using the bounds left by SetLayoutHorizontal, so it has to run after it, and
    // then measures the final view and content.
    void ScrollRect::SetLayoutVertical()
    {
        UpdateScrollbarLayout();
        Ref<RectTransform> view = get_viewRect();
        m_ViewBounds = Bounds(Vector3(view->get_rect().get_center()), Vector3(view->get_rect().get_size()));
        m_ContentBounds = GetBounds();
    }

    void ScrollRect::UpdateScrollbarVisibility()
    {
        UpdateOneScrollbarVisibility(get_vScrollingNeeded(), m_Vertical, m_VerticalScrollbarVisibility,
                                     m_VerticalScrollbar);
        UpdateOneScrollbarVisibility(get_hScrollingNeeded(), m_Horizontal, m_HorizontalScrollbarVisibility,
                                     m_HorizontalScrollbar);
    }

    void ScrollRect::UpdateOneScrollbarVisibility(bool xScrollingNeeded, bool xAxisEnabled,
                                                  ScrollbarVisibility scrollbarVisibility, Ref<Scrollbar> scrollbar)
    {
        if (!scrollbar)
            return;
        // A permanent bar follows its axis being enabled, whatever the content size. The two
        // hiding modes look only at whether the content overflows.
        bool wanted = scrollbarVisibility == ScrollbarVisibility::Permanent ? xAxisEnabled : xScrollingNeeded;
        // This is reached from every LateUpdate, so SetActive is called only for a real change.
        if (scrollbar->get_gameObject()->get_activeSelf() != wanted)
            scrollbar->get_gameObject()->SetActive(wanted);
    }

    // Fits each bar to the space that the other one leaves. The horizontal bar's length depends on
    // the vertical bar's expand flag and the reverse, which is why the conditions look crossed.
    void ScrollRect::UpdateScrollbarLayout()
    {
        if (m_VSliderExpand && m_HorizontalScrollbar)
        {
            m_Tracker.Add(this, m_HorizontalScrollbarRect, 0);
            m_HorizontalScrollbarRect->set_anchorMin(Vector2(0, m_HorizontalScrollbarRect->get_anchorMin().y));
            m_HorizontalScrollbarRect->set_anchorMax(Vector2(1, m_HorizontalScrollbarRect->get_anchorMax().y));
            m_HorizontalScrollbarRect->set_anchoredPosition(
                Vector2(0, m_HorizontalScrollbarRect->get_anchoredPosition().y));
            // The bar spans the parent's width, less the corner taken by the vertical bar: a width
            // of 20 and a spacing of -3 give -17. If the vertical bar is not needed, the full
            // width is used.
            float x = get_vScrollingNeeded() ? -(m_VSliderWidth + m_VerticalScrollbarSpacing) : 0;
            m_HorizontalScrollbarRect->set_sizeDelta(Vector2(x, m_HorizontalScrollbarRect->get_sizeDelta().y));
        }
        // The same for the vertical bar, with only the y components replaced so that its own width
        // and side are kept.
        if (m_HSliderExpand && m_VerticalScrollbar)
        {
            m_Tracker.Add(this, m_VerticalScrollbarRect, 0);
            m_VerticalScrollbarRect->set_anchorMin(Vector2(m_VerticalScrollbarRect->get_anchorMin().x, 0));
            m_VerticalScrollbarRect->set_anchorMax(Vector2(m_VerticalScrollbarRect->get_anchorMax().x, 1));
            m_VerticalScrollbarRect->set_anchoredPosition(
                Vector2(m_VerticalScrollbarRect->get_anchoredPosition().x, 0));
            float y = get_hScrollingNeeded() ? -(m_HSliderHeight + m_HorizontalScrollbarSpacing) : 0;
            m_VerticalScrollbarRect->set_sizeDelta(Vector2(m_VerticalScrollbarRect->get_sizeDelta().x, y));
        }
    }

    // Measures view and content afresh in the view's space, then pads small content. Anything that
    // moves the content has to call this before the bounds are read again.
    void ScrollRect::UpdateBounds()
    {
        Ref<RectTransform> view = get_viewRect();
        m_ViewBounds = Bounds(Vector3(view->get_rect().get_center()), Vector3(view->get_rect().get_size()));
        m_ContentBounds = GetBounds();
        if (!m_Content)
            return;
        Vector3 contentSize = m_ContentBounds.get_size();
        Vector3 contentPos = m_ContentBounds.get_center();
        // Size and centre are changed in local copies and written back together; after this the
        // content is at least as large as the view on x and y, which the offset and position code
        // relies on.
        AdjustBounds(m_ViewBounds, m_Content->get_pivot(), contentSize, contentPos);
        m_ContentBounds.set_size(contentSize);
        m_ContentBounds.set_center(contentPos);
    }

    void ScrollRect::AdjustBounds(Bounds viewBounds, Vector2 contentPivot, Vector3 & contentSize, Vector3 & contentPos)
    {
        // A content smaller than the view is treated as exactly view-sized, growing away
        // from its pivot.
        Vector3 excess = viewBounds.get_size() - contentSize;
        if (excess.x > 0)
        {
            // Shifts the centre so that the pivot side stays in place. For content from 0 to 60
            // with pivot 0 in a view 100 wide, the excess is 40 and the centre goes from 30 to 50,
            // giving 0 to 100; a pivot of 0.5 leaves the centre alone.
            contentPos.x -= excess.x * (contentPivot.x - 0.5f);
            contentSize.x = viewBounds.get_size().x;
        }
        if (excess.y > 0)
        {
            contentPos.y -= excess.y * (contentPivot.y - 0.5f);
            contentSize.y = viewBounds.get_size().y;
        }
    }

    // Takes all four corners into the view's space and encloses them, so rotated or scaled content
    // gets a proper surrounding box. Without content the result is a default Bounds.
    Bounds ScrollRect::GetBounds()
    {
        if (!m_Content)
            return Bounds();
        m_Content->GetWorldCorners(m_Corners);
        Matrix4x4 viewWorldToLocalMatrix = get_viewRect()->get_worldToLocalMatrix();
        // Starting from inverted infinities lets the first corner set both limits without a
        // special case.
        Vector3 vMin(INFINITY, INFINITY, INFINITY);
        Vector3 vMax(-INFINITY, -INFINITY, -INFINITY);
        for (int32_t j = 0; j < 4; ++j)
        {
            Vector3 v = viewWorldToLocalMatrix.MultiplyPoint3x4(m_Corners->at_unchecked(j));
            vMin = Vector3::Min(v, vMin);
            vMax = Vector3::Max(v, vMax);
        }
        // Begins as a point at the minimum and is then widened to the maximum.
        Bounds bounds(vMin, Vector3::get_zero());
        bounds.Encapsulate(vMax);
        return bounds;
    }

    // Returns the correction that would bring the content back over the view if it were first
    // moved by delta. With a view from 0 to 100 and content from -50 to 250, a delta of 80 puts
    // the left edge at 30, so the offset is -30; a delta of -200 puts the right edge at 50, so it
    // is 50. A disabled axis yields 0. The stored bounds are only read, not moved.
    Vector2 ScrollRect::CalculateOffset(Vector2 delta)
    {
        Vector2 offset = Vector2::get_zero();
        if (m_MovementType == MovementType::Unrestricted)
            return offset;
        Vector2 min(m_ContentBounds.get_min().x, m_ContentBounds.get_min().y);
        Vector2 max(m_ContentBounds.get_max().x, m_ContentBounds.get_max().y);
        if (m_Horizontal)
        {
            min.x += delta.x;
            max.x += delta.x;
            float maxOffset = m_ViewBounds.get_max().x - max.x;
            float minOffset = m_ViewBounds.get_min().x - min.x;
            // A gap on the left is closed before one on the right is considered. Deviations up to
            // 0.001 are ignored, so that rounding does not start a spring-back.
            if (minOffset < -0.001f)
                offset.x = minOffset;
            else if (maxOffset > 0.001f)
                offset.x = maxOffset;
        }
        if (m_Vertical)
        {
            min.y += delta.y;
            max.y += delta.y;
            float maxOffset = m_ViewBounds.get_max().y - max.y;
            float minOffset = m_ViewBounds.get_min().y - min.y;
            // Vertically the gap at the top is tested first, so content is aligned to the top
            // before the bottom.
            if (maxOffset > 0.001f)
                offset.y = maxOffset;
            else if (minOffset < -0.001f)
                offset.y = minOffset;
        }
        return offset;
    }

    // Requests a new layout with the cached scrollbar data unchanged; SetDirtyCaching is the one
    // to use when that data is out of date.
    void ScrollRect::SetDirty()
    {
        if (!IsActive())
            return;
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    }

    void ScrollRect::SetDirtyCaching()
    {
        if (!IsActive())
            return;
        // This registration is what brings the Prelayout call to Rebuild, and with it
        // UpdateCachedData; marking the layout alone would not refresh the cache.
        CanvasUpdateRegistry::RegisterCanvasElementForLayoutRebuild(this);
        LayoutRebuilder::MarkLayoutForRebuild(get_rectTransform());
    }
} // namespace KolviEngine::UI
