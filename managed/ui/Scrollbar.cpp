/*
 * Turns drags, track presses and move events into a scrollbar value, and shows that value by
 * setting the handle's anchors inside its parent rectangle. These inputs end in Set, which stores
 * the raw number, redraws through UpdateVisuals and, when asked, raises m_OnValueChanged with the
 * snapped number from get_value. The handle's parent is cached in m_ContainerRect, so
 * UpdateCachedReferences must run before UpdateVisuals when the handle changes. The pointer
 * handlers share isPointerDownAndNotDragging: a press sets it and starts the ClickRepeat
 * coroutine, and a release or the start of a drag clears it, which ends the paging.
 */
#include "ui/Scrollbar.h"

#include "KolviEngine/Mathf.h"
#include "KolviEngine/RectTransformUtility.h"
#include "KolviEngine/YieldInstruction.h"
#include "ui/AxisDrag.h"
#include "ui/ClassTables.h"
#include "ui/MultipleDisplayUtilities.h"
#include "ui/SetPropertyUtility.h"

using KolviEngine::UI::Scrollbar;
namespace ES = KolviEngine::EventSystems;

// clang-format off
XK_BEGIN_ENUM(Scrollbar::Direction, "KolviEngine.UI.dll", "", "Direction", xk::TA_NestedPublic)
    XK_NESTED_IN(Scrollbar)
    XK_ENUM_VALUE(LeftToRight) XK_ENUM_VALUE(RightToLeft) XK_ENUM_VALUE(BottomToTop) XK_ENUM_VALUE(TopToBottom)
XK_END_CLASS()
XK_BEGIN_CLASS(Scrollbar::ScrollEvent, "KolviEngine.UI.dll", "", "ScrollEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(Scrollbar)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(Scrollbar, "KolviEngine.UI.dll", "KolviEngine.UI", "Scrollbar", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Scrollbar"_s, 34), KOLVI_UI_REQUIRES(KolviEngine::RectTransform))
    XK_IMPLEMENTS(KolviEngine::EventSystems::IBeginDragHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IDragHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IInitializePotentialDragHandler)
    XK_IMPLEMENTS(KolviEngine::UI::ICanvasElement)
    XK_FIELD(m_HandleRect, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Direction, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Value, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Size, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_NumberOfSteps, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_OnValueChanged, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_ContainerRect, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Offset, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Tracker, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_PointerDownRepeat, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(isPointerDownAndNotDragging, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(get_handleRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_handleRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_direction, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_direction, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_value, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_value, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(SetValueWithoutNotify, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_size, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_size, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_numberOfSteps, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_numberOfSteps, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_stepSize, xk::MA_Family | xk::MA_SpecialName)
    XK_METHOD(get_onValueChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onValueChanged, xk::MA_Public | xk::MA_SpecialName)
    KOLVI_UI_CANVAS_ELEMENT_METHODS
    XK_METHOD(Set, xk::MA_Private)
    XK_METHOD(SetDirection, xk::MA_Public)
    XK_METHOD(OnBeginDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnPointerUp, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnMove, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnInitializePotentialDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FindSelectableOnLeft, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FindSelectableOnRight, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FindSelectableOnUp, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FindSelectableOnDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnRectTransformDimensionsChange, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(ClickRepeat, xk::MA_Family)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::UI
{
    void Scrollbar::ctor()
    {
        m_Size = 0.2f;
        // Set raises the event through this object, so it is created here, before any value can
        // change.
        m_OnValueChanged = xk::New<ScrollEvent>();
        Selectable::ctor();
    }

    void Scrollbar::set_handleRect(Ref<RectTransform> value)
    {
        if (SetPropertyUtility::SetClass(m_HandleRect, value))
        {
            // The container comes from the new handle's parent, and UpdateVisuals places the
            // handle by it, so the cache is refreshed first.
            UpdateCachedReferences();
            UpdateVisuals();
        }
    }
    void Scrollbar::set_direction(Direction value)
    {
        if (SetPropertyUtility::SetStruct(m_Direction, value))
            UpdateVisuals();
    }

    // Snaps on reading and leaves m_Value raw. With 5 steps there are 4 intervals, so a raw 0.3
    // gives 0.3 * 4 = 1.2, rounds to 1 and returns 0.25. With 0 or 1 steps the raw value is
    // returned, which also keeps the divisor from being zero.
    float Scrollbar::get_value()
    {
        float val = m_Value;
        if (m_NumberOfSteps > 1)
            val = Mathf::Round(val * float(m_NumberOfSteps - 1)) / float(m_NumberOfSteps - 1);
        return val;
    }

    void Scrollbar::set_size(float value)
    {
        // Clamping comes before the comparison, so setting 1.5 on a scrollbar whose size is
        // already 1 counts as no change.
        if (SetPropertyUtility::SetStruct(m_Size, Mathf::Clamp01(value)))
            UpdateVisuals();
    }

    void Scrollbar::set_numberOfSteps(int32_t value)
    {
        if (SetPropertyUtility::SetStruct(m_NumberOfSteps, value))
        {
            // Passes the unchanged raw value through Set because the new step count may snap it
            // elsewhere. A raw 0.3 with 5 steps now reads 0.25, which differs from 0.3, so
            // listeners receive 0.25.
            Set(m_Value, true);
            // Set returns before drawing when the snapped value equals the raw one, so the redraw
            // is requested here as well.
            UpdateVisuals();
        }
    }

    void Scrollbar::Set(float input, bool sendCallback)
    {
        float currentValue = m_Value;
        // Stored before the comparison because get_value reads m_Value. When the test below finds
        // no difference, the input stays stored but nothing is drawn or raised.
        m_Value = input;
        // The old raw value against the new snapped one.
        if (currentValue == get_value())
            return;
        UpdateVisuals();
        if (sendCallback)
        {
            UISystemProfilerApi::AddMarker(u"Scrollbar.value"_s, this);
            // Listeners get the snapped value, not the raw input.
            m_OnValueChanged->Invoke(get_value());
        }
    }

    // Leaves the container null when there is no handle, the handle has no parent, or the parent
    // has no RectTransform. Drawing and dragging test the container and do nothing without it.
    void Scrollbar::UpdateCachedReferences()
    {
        if (m_HandleRect && m_HandleRect->get_parent())
            m_ContainerRect = m_HandleRect->get_parent()->GetComponent<RectTransform>();
        else
            m_ContainerRect = nullptr;
    }

    // Places the handle with anchors alone, as fractions of the container. On the other axis the
    // anchors keep 0 and 1, so the handle spans the full thickness.
    void Scrollbar::UpdateVisuals()
    {
        // Cleared before the container test, so a scrollbar that has lost its container stops
        // driving the old handle.
        m_Tracker.Clear();
        if (!m_ContainerRect)
            return;
        m_Tracker.Add(this, m_HandleRect, 0);
        Vector2 anchorMin = Vector2::get_zero();
        Vector2 anchorMax = Vector2::get_one();
        // Only the part of the track not covered by the handle is available for travel. Size 0.2
        // and value 0.5 give 0.5 * 0.8 = 0.4, so the anchors become 0.4 and 0.6. Clamping here
        // keeps the handle on the track when the stored value lies outside 0..1.
        float movement = Mathf::Clamp01(get_value()) * (1 - m_Size);
        if (get_reverseValue())
        {
            // Measured from the far end: size 0.2 and value 0.25 give a movement of 0.2, so the
            // anchors become 0.6 and 0.8.
            AxisDrag::SetAlong(anchorMin, get_axis(), 1 - movement - m_Size);
            AxisDrag::SetAlong(anchorMax, get_axis(), 1 - movement);
        }
        else
        {
            AxisDrag::SetAlong(anchorMin, get_axis(), movement);
            AxisDrag::SetAlong(anchorMax, get_axis(), movement + m_Size);
        }
        m_HandleRect->set_anchorMin(anchorMin);
        m_HandleRect->set_anchorMax(anchorMax);
    }

    void Scrollbar::OnBeginDrag(Ref<ES::PointerEventData> eventData)
    {
        // Cleared before the drag is checked, so paging ends even when this drag is refused below.
        isPointerDownAndNotDragging = false;
        if (!AxisDrag::MayDrag(*this, eventData) || !m_ContainerRect)
            return;
        // A zero offset centres the handle on the pointer. It stays zero when the press was not on
        // the handle; otherwise the distance from the handle's centre is kept, so the handle does
        // not jump when grabbed.
        m_Offset = Vector2::get_zero();
        bool inPlane = false;
        Vector2 localMousePos;
        if (AxisDrag::PressOnHandle(m_HandleRect, eventData, inPlane, localMousePos) && inPlane)
            m_Offset = localMousePos - m_HandleRect->get_rect().get_center();
    }

    void Scrollbar::OnDrag(Ref<ES::PointerEventData> eventData)
    {
        if (!AxisDrag::MayDrag(*this, eventData))
            return;
        if (m_ContainerRect)
            UpdateDrag(eventData);
    }

    // Converts the pointer position into the handle's lower-left corner within the container, then
    // divides by the free track length. For LeftToRight with a width of 200 and size 0.2, a handle
    // centre 100 from the left edge has its corner at 80; the free length is 160, so the value is
    // 0.5.
    void Scrollbar::UpdateDrag(Ref<ES::PointerEventData> eventData)
    {
        if (eventData->button != ES::PointerEventData::InputButton::Left || !m_ContainerRect)
            return;
        Vector2 localCursor;
        if (!AxisDrag::DragPointIn(m_ContainerRect, eventData, eventData->get_pressEventCamera(), localCursor))
            return;
        Vector2 handleCenterRelativeToContainerCorner =
            localCursor - m_Offset - m_ContainerRect->get_rect().get_position();
        // Rect size minus sizeDelta is the span between the anchors, so half of it leads from the
        // centre to the corner of the anchored area, whatever padding sizeDelta adds.
        Vector2 handleCorner = handleCenterRelativeToContainerCorner -
                               (m_HandleRect->get_rect().get_size() - m_HandleRect->get_sizeDelta()) * 0.5f;
        float parentSize =
            get_axis() == 0 ? m_ContainerRect->get_rect().get_width() : m_ContainerRect->get_rect().get_height();
        float remainingSize = parentSize * (1 - m_Size);
        // A handle as long as the track has nowhere to go, and returning here also avoids dividing
        // by zero.
        if (remainingSize <= 0)
            return;
        switch (m_Direction)
        {
        case Direction::LeftToRight:
            Set(Mathf::Clamp01(handleCorner.x / remainingSize), true);
            break;
        case Direction::RightToLeft:
            Set(Mathf::Clamp01(1.0f - handleCorner.x / remainingSize), true);
            break;
        case Direction::BottomToTop:
            Set(Mathf::Clamp01(handleCorner.y / remainingSize), true);
            break;
        case Direction::TopToBottom:
            Set(Mathf::Clamp01(1.0f - handleCorner.y / remainingSize), true);
            break;
        }
    }

    void Scrollbar::OnPointerDown(Ref<ES::PointerEventData> eventData)
    {
        if (!AxisDrag::MayDrag(*this, eventData))
            return;
        Selectable::OnPointerDown(eventData);
        // Set before the coroutine starts, because ClickRepeat tests this flag before its first
        // step.
        isPointerDownAndNotDragging = true;
        m_PointerDownRepeat = StartCoroutine(ClickRepeat(eventData).enumerator());
    }

    xk::Iterator Scrollbar::ClickRepeat(Ref<ES::PointerEventData> eventData)
    {
        // No initial delay: one handle length at once, then once per frame while held and
        // not over the handle. Without a handle there is nothing to page towards.
        while (isPointerDownAndNotDragging)
        {
            // Uses the place of the press, not the current pointer position, so paging pauses once
            // the handle has reached the pressed point.
            const Vector2 press = eventData->pointerPressRaycast.screenPosition;
            Vector2 localMousePos;
            if (KolviEngine::Object::op_Implicit(m_HandleRect) &&
                !RectTransformUtility::RectangleContainsScreenPoint(m_HandleRect, press,
                                                                    eventData->get_enterEventCamera()) &&
                RectTransformUtility::ScreenPointToLocalPointInRectangle(
                    m_HandleRect, press, eventData->get_pressEventCamera(), localMousePos))
            {
                float axisCoordinate = AxisDrag::Along(localMousePos, get_axis());
                // A negative coordinate lies before the handle's pivot on the axis. At value 0.5
                // and size 0.2 such a press moves to 0.3 for LeftToRight, and to 0.7 for
                // RightToLeft, where the value grows the other way.
                float change = axisCoordinate < 0 ? m_Size : -m_Size;
                set_value(get_value() + (get_reverseValue() ? change : -change));
            }
            co_yield xk::New<WaitForEndOfFrame>();
        }
        if (m_PointerDownRepeat.raw())
            StopCoroutine(m_PointerDownRepeat);
    }

    void Scrollbar::OnPointerUp(Ref<ES::PointerEventData> eventData)
    {
        Selectable::OnPointerUp(eventData);
        // The coroutine is not stopped here; its loop sees the cleared flag when it next resumes.
        isPointerDownAndNotDragging = false;
    }

    // Moves that OwnMove does not claim go to the base class, which navigates to another control.
    // A claimed move shifts the value by one step, clamped to 0..1: with 5 steps, 0.25 becomes 0.5
    // for a sign of 1.
    void Scrollbar::OnMove(Ref<ES::AxisEventData> eventData)
    {
        int32_t sign = 0;
        if (!AxisDrag::OwnMove(*this, eventData, get_axis(), get_reverseValue(), sign))
            Selectable::OnMove(eventData);
        else if (sign != 0)
            Set(Mathf::Clamp01(get_value() + float(sign) * get_stepSize()), true);
    }

    void Scrollbar::OnInitializePotentialDrag(Ref<ES::PointerEventData> eventData)
    {
        // Lets the drag begin with the first movement instead of after the threshold distance, so
        // small adjustments register.
        eventData->useDragThreshold = false;
    }

    void Scrollbar::SetDirection(Direction direction, bool includeRectLayouts)
    {
        // Axis and reversal are derived from m_Direction, so the old pair must be read before
        // set_direction replaces it.
        const int32_t oldAxis = get_axis();
        const bool oldReverse = get_reverseValue();
        set_direction(direction);
        if (includeRectLayouts)
            AxisDrag::FlipLayoutForDirection(xk::As<RectTransform>(get_transform()), oldAxis, oldReverse, get_axis(),
                                             get_reverseValue());
    }

    void Scrollbar::OnEnable()
    {
        Selectable::OnEnable();
        UpdateCachedReferences();
        Set(m_Value, false);
        // Set usually sees the value it already holds and returns early, so the first draw after
        // enabling depends on this call.
        UpdateVisuals();
    }

    void Scrollbar::OnDisable()
    {
        // Releases the handle's driven properties while disabled; UpdateVisuals claims them again
        // on enabling.
        m_Tracker.Clear();
        Selectable::OnDisable();
    }

    void Scrollbar::OnRectTransformDimensionsChange()
    {
        Selectable::OnRectTransformDimensionsChange();
        // Size changes can arrive while the control is inactive; OnEnable draws it later in that
        // case.
        if (!IsActive())
            return;
        UpdateVisuals();
    }
} // namespace KolviEngine::UI
