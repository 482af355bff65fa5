/*
 * Turns input into a clamped value and draws that value through anchors. Presses and drags go
 * through UpdateDrag to set_normalizedValue and on to Set, while move events call Set directly;
 * Set clamps, stores, redraws and then notifies. UpdateVisuals works from the container rects that
 * UpdateCachedReferences finds, so the references have to be refreshed before a redraw whenever a
 * rect changes. Animation is the exception to this path: it writes the fields directly, and
 * OnDidApplyAnimationProperties works out afterwards whether the value moved.
 */
#include "ui/Slider.h"

#include "KolviEngine/Mathf.h"
#include "KolviEngine/RectTransformUtility.h"
#include "ui/AxisDrag.h"
#include "ui/ClassTables.h"
#include "ui/MultipleDisplayUtilities.h"
#include "ui/SetPropertyUtility.h"

using KolviEngine::UI::Slider;
namespace ES = KolviEngine::EventSystems;

// clang-format off
XK_BEGIN_ENUM(Slider::Direction, "KolviEngine.UI.dll", "", "Direction", xk::TA_NestedPublic)
    XK_NESTED_IN(Slider)
    XK_ENUM_VALUE(LeftToRight) XK_ENUM_VALUE(RightToLeft) XK_ENUM_VALUE(BottomToTop) XK_ENUM_VALUE(TopToBottom)
XK_END_CLASS()
XK_BEGIN_CLASS(Slider::SliderEvent, "KolviEngine.UI.dll", "", "SliderEvent", xk::TA_NestedPublic | xk::TA_Serializable)
    XK_NESTED_IN(Slider)
    XK_CTOR()
XK_END_CLASS()
XK_BEGIN_CLASS(Slider, "KolviEngine.UI.dll", "KolviEngine.UI", "Slider", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU_ORDER(u"UI/Slider"_s, 33), KOLVI_UI_REQUIRES(KolviEngine::RectTransform))
    XK_IMPLEMENTS(KolviEngine::EventSystems::IDragHandler)
    XK_IMPLEMENTS(KolviEngine::EventSystems::IInitializePotentialDragHandler)
    XK_IMPLEMENTS(KolviEngine::UI::ICanvasElement)
    XK_FIELD(m_FillRect, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_HandleRect, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Direction, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_MinValue, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_MaxValue, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_WholeNumbers, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Value, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_OnValueChanged, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_FillImage, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_FillTransform, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_FillContainerRect, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_HandleTransform, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_HandleContainerRect, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Offset, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_Tracker, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(get_fillRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_fillRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_handleRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_handleRect, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_direction, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_direction, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_minValue, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_minValue, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_maxValue, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_maxValue, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_wholeNumbers, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_wholeNumbers, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_value, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_value, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(SetValueWithoutNotify, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_normalizedValue, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_normalizedValue, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_stepSize, xk::MA_Family | xk::MA_SpecialName)
    XK_METHOD(get_onValueChanged, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_onValueChanged, xk::MA_Public | xk::MA_SpecialName)
    KOLVI_UI_CANVAS_ELEMENT_METHODS
    XK_METHOD(Set, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(SetDirection, xk::MA_Public)
    XK_METHOD(OnPointerDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnMove, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnInitializePotentialDrag, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FindSelectableOnLeft, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FindSelectableOnRight, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FindSelectableOnUp, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(FindSelectableOnDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDidApplyAnimationProperties, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnRectTransformDimensionsChange, xk::MA_Family | xk::MA_Virtual)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::UI
{
    // Own fields are filled in before the base constructor runs, so code reached from
    // Selectable::ctor already finds an event object and a maximum of 1.
    void Slider::ctor()
    {
        m_MaxValue = 1.0f;
        m_OnValueChanged = xk::New<SliderEvent>();
        Selectable::ctor();
    }

    // The cached container and image belong to the old rect, so they are looked up again before
    // the redraw. Assigning the slider's own RectTransform ends with m_FillRect null, because
    // UpdateCachedReferences rejects it.
    void Slider::set_fillRect(Ref<RectTransform> value)
    {
        if (SetPropertyUtility::SetClass(m_FillRect, value))
        {
            UpdateCachedReferences();
            UpdateVisuals();
        }
    }
    void Slider::set_handleRect(Ref<RectTransform> value)
    {
        if (SetPropertyUtility::SetClass(m_HandleRect, value))
        {
            UpdateCachedReferences();
            UpdateVisuals();
        }
    }
    void Slider::set_direction(Direction value)
    {
        if (SetPropertyUtility::SetStruct(m_Direction, value))
            UpdateVisuals();
    }
    // The new limit is already stored when Set runs, so the current value is clamped against it
    // and listeners hear of a change. With value 2, raising the minimum from 0 to 5 moves the
    // value to 5 and notifies.
    void Slider::set_minValue(float value)
    {
        if (SetPropertyUtility::SetStruct(m_MinValue, value))
        {
            Set(m_Value, true);
            // Set returns early when the value still fits, yet its place in the range has moved: 5
            // in 0..10 is drawn at 0.5, but in 4..10 at about 0.17. Hence the redraw here in
            // either case.
            UpdateVisuals();
        }
    }
    void Slider::set_maxValue(float value)
    {
        if (SetPropertyUtility::SetStruct(m_MaxValue, value))
        {
            Set(m_Value, true);
            UpdateVisuals();
        }
    }
    void Slider::set_wholeNumbers(bool value)
    {
        if (SetPropertyUtility::SetStruct(m_WholeNumbers, value))
        {
            // Switching whole numbers on rounds the stored value through ClampValue and notifies
            // if that changed it; switching it off leaves the rounded value as it is.
            Set(m_Value, true);
            UpdateVisuals();
        }
    }

    // Rounds on reading as well, since m_Value can be written without passing through ClampValue,
    // for instance by animation.
    float Slider::get_value()
    {
        return m_WholeNumbers ? Mathf::Round(m_Value) : m_Value;
    }

    float Slider::get_normalizedValue()
    {
        // An empty range has no meaningful position, so it reads as 0 instead of dividing by a
        // width of about zero.
        if (Mathf::Approximately(m_MinValue, m_MaxValue))
            return 0;
        return Mathf::InverseLerp(m_MinValue, m_MaxValue, get_value());
    }

    // Maps 0..1 back onto the range and takes the notifying route. For a range of 10..20, 0.25
    // becomes 12.5, which Set then rounds if whole numbers are on.
    void Slider::set_normalizedValue(float value)
    {
        set_value(Mathf::Lerp(m_MinValue, m_MaxValue, value));
    }

    // One move event changes the value by 1 for whole numbers, otherwise by a tenth of the range:
    // 0.5 for a range of 0..5.
    float Slider::get_stepSize()
    {
        return m_WholeNumbers ? 1.0f : (m_MaxValue - m_MinValue) * 0.1f;
    }

    // Limits first and rounds second. In 0..10 with whole numbers, 12.3 gives 10 and 3.7 gives 4.
    float Slider::ClampValue(float input)
    {
        float newValue = input < m_MinValue ? m_MinValue : (input > m_MaxValue ? m_MaxValue : input);
        if (m_WholeNumbers)
            newValue = Mathf::Round(newValue);
        return newValue;
    }

    void Slider::Set(float input, bool sendCallback)
    {
        float newValue = ClampValue(input);
        // The comparison is exact and made after clamping, so dragging on past an end, or moving
        // within one whole number, neither redraws nor notifies.
        if (m_Value == newValue)
            return;
        // The value is stored and drawn before the callback, so a listener that reads the slider
        // sees the new state. A listener that calls Set again with the same value stops at the
        // check above.
        m_Value = newValue;
        UpdateVisuals();
        if (sendCallback)
        {
            UISystemProfilerApi::AddMarker(u"Slider.value"_s, this);
            m_OnValueChanged->Invoke(newValue);
        }
    }

    // Finds the parents of the fill and handle rects, which are the areas their anchors are
    // relative to. A rect that is missing, or is the slider's own, is dropped along with its
    // container; UpdateVisuals and UpdateDrag treat a null container as "this part is absent".
    void Slider::UpdateCachedReferences()
    {
        // The slider must not drive its own RectTransform: UpdateVisuals would then overwrite the
        // anchors that place the whole control.
        if (m_FillRect && !KolviEngine::Object::op_Equality(m_FillRect, xk::As<RectTransform>(get_transform())))
        {
            m_FillTransform = m_FillRect->get_transform();
            m_FillImage = m_FillRect->GetComponent<Image>();
            if (m_FillTransform->get_parent())
                m_FillContainerRect = m_FillTransform->get_parent()->GetComponent<RectTransform>();
        }
        else
        {
            m_FillRect = nullptr;
            m_FillContainerRect = nullptr;
            m_FillImage = nullptr;
        }
        if (m_HandleRect && !KolviEngine::Object::op_Equality(m_HandleRect, xk::As<RectTransform>(get_transform())))
        {
            m_HandleTransform = m_HandleRect->get_transform();
            if (m_HandleTransform->get_parent())
                m_HandleContainerRect = m_HandleTransform->get_parent()->GetComponent<RectTransform>();
        }
        else
        {
            m_HandleRect = nullptr;
            m_HandleContainerRect = nullptr;
        }
    }

    void Slider::UpdateVisuals()
    {
        // Registrations are rebuilt on each redraw, so a rect that is no longer used stops being
        // tracked.
        m_Tracker.Clear();
        float n = get_normalizedValue();
        if (m_FillContainerRect)
        {
            m_Tracker.Add(this, m_FillRect, 0);
            // Anchors start out covering the whole container, and only one edge along the slider's
            // axis is moved. At n = 0.25 the fill spans 0..0.25, or 0.75..1 when reversed; across
            // the axis it stays stretched.
            Vector2 anchorMin = Vector2::get_zero();
            Vector2 anchorMax = Vector2::get_one();
            // A filled image shows the value by its fill amount, so its rect keeps the full
            // container. The direction is not consulted in this case.
            if (m_FillImage && m_FillImage->get_type() == Image::Type::Filled)
                m_FillImage->set_fillAmount(n);
            else if (get_reverseValue())
                AxisDrag::SetAlong(anchorMin, get_axis(), 1 - n);
            else
                AxisDrag::SetAlong(anchorMax, get_axis(), n);
            m_FillRect->set_anchorMin(anchorMin);
            m_FillRect->set_anchorMax(anchorMax);
        }
        if (m_HandleContainerRect)
        {
            m_Tracker.Add(this, m_HandleRect, 0);
            Vector2 anchorMin = Vector2::get_zero();
            Vector2 anchorMax = Vector2::get_one();
            // Both anchors get the same position along the axis, which pins the handle to a point
            // there. At n = 0.25 that point is 0.25, or 0.75 when reversed.
            float v = get_reverseValue() ? 1 - n : n;
            AxisDrag::SetAlong(anchorMin, get_axis(), v);
            AxisDrag::SetAlong(anchorMax, get_axis(), v);
            m_HandleRect->set_anchorMin(anchorMin);
            m_HandleRect->set_anchorMax(anchorMax);
        }
    }

    // Converts the pointer position to a fraction of the track and sets it as the normalized
    // value. The handle's container is the preferred track, with the fill's as the fallback.
    void Slider::UpdateDrag(Ref<ES::PointerEventData> eventData, Ref<Camera> cam)
    {
        Ref<RectTransform> clickRect = m_HandleContainerRect ? m_HandleContainerRect : m_FillContainerRect;
        // A track with no length along the axis would make the division below meaningless, so such
        // a drag is ignored.
        if (!clickRect || AxisDrag::Along(clickRect->get_rect().get_size(), get_axis()) <= 0)
            return;
        Vector2 localCursor;
        if (!AxisDrag::DragPointIn(clickRect, eventData, cam, localCursor))
            return;
        // Moves the origin from the rect's pivot to its lower left corner. On a track 200 wide
        // with rect position x = -100, a cursor at local x = 50 becomes 150, and with no offset
        // the result is 150 / 200 = 0.75, or 0.25 when reversed.
        localCursor = localCursor - clickRect->get_rect().get_position();
        float val = Mathf::Clamp01(AxisDrag::Along(localCursor - m_Offset, get_axis()) /
                                   AxisDrag::Along(clickRect->get_rect().get_size(), get_axis()));
        set_normalizedValue(get_reverseValue() ? 1.0f - val : val);
    }

    void Slider::OnPointerDown(Ref<ES::PointerEventData> eventData)
    {
        if (!AxisDrag::MayDrag(*this, eventData))
            return;
        Selectable::OnPointerDown(eventData);
        // Cleared on every accepted press, so that a press on the track does not inherit the grab
        // point of an earlier handle drag.
        m_Offset = Vector2::get_zero();
        bool inPlane = false;
        Vector2 localMousePos;
        if (m_HandleContainerRect && AxisDrag::PressOnHandle(m_HandleRect, eventData, inPlane, localMousePos))
        {
            // A press on the handle changes no value; it only remembers where the handle was
            // grabbed. UpdateDrag subtracts this, which keeps the handle from jumping to the
            // cursor on the first drag event.
            if (inPlane)
                m_Offset = localMousePos;
        }
        else
            UpdateDrag(eventData, eventData->get_pressEventCamera());
    }

    void Slider::OnDrag(Ref<ES::PointerEventData> eventData)
    {
        if (!AxisDrag::MayDrag(*this, eventData))
            return;
        UpdateDrag(eventData, eventData->get_pressEventCamera());
    }

    void Slider::OnMove(Ref<ES::AxisEventData> eventData)
    {
        int32_t sign = 0;
        // Moves the slider does not claim go to Selectable for navigation. A claimed move with
        // sign 0 is used up without changing the value.
        if (!AxisDrag::OwnMove(*this, eventData, get_axis(), get_reverseValue(), sign))
            Selectable::OnMove(eventData);
        else if (sign != 0)
            Set(get_value() + float(sign) * get_stepSize(), true);
    }

    void Slider::OnInitializePotentialDrag(Ref<ES::PointerEventData> eventData)
    {
        // Dragging starts with the first movement, without waiting for the event system's drag
        // threshold.
        eventData->useDragThreshold = false;
    }

    void Slider::SetDirection(Direction direction, bool includeRectLayouts)
    {
        // Axis and reversal are derived from m_Direction, so the old pair has to be read before
        // set_direction overwrites it; the layout flip needs both old and new.
        const int32_t oldAxis = get_axis();
        const bool oldReverse = get_reverseValue();
        set_direction(direction);
        if (includeRectLayouts)
            AxisDrag::FlipLayoutForDirection(xk::As<RectTransform>(get_transform()), oldAxis, oldReverse, get_axis(),
                                             get_reverseValue());
    }

    void Slider::OnEnable()
    {
        Selectable::OnEnable();
        // Containers must be known before anything is drawn. Set then clamps the stored value
        // silently, and the explicit redraw covers the usual case in which Set finds nothing to
        // change.
        UpdateCachedReferences();
        Set(m_Value, false);
        UpdateVisuals();
    }

    void Slider::OnDisable()
    {
        // Gives up the driven rects while disabled; OnEnable registers them again through
        // UpdateVisuals.
        m_Tracker.Clear();
        Selectable::OnDisable();
    }

    // Animation has already overwritten m_Value, so the previous value is recovered from what is
    // still drawn: the fill amount or the anchors. This has to happen before UpdateVisuals
    // replaces them.
    void Slider::OnDidApplyAnimationProperties()
    {
        m_Value = ClampValue(m_Value);
        // Starts as the new value, so a slider with neither fill nor handle container compares
        // equal below and sends no event.
        float oldNormalizedValue = get_normalizedValue();
        if (m_FillContainerRect)
        {
            if (m_FillImage && m_FillImage->get_type() == Image::Type::Filled)
                oldNormalizedValue = m_FillImage->get_fillAmount();
            else
                oldNormalizedValue = get_reverseValue() ? 1 - AxisDrag::Along(m_FillRect->get_anchorMin(), get_axis())
                                                        : AxisDrag::Along(m_FillRect->get_anchorMax(), get_axis());
        }
        else if (m_HandleContainerRect)
            oldNormalizedValue = get_reverseValue() ? 1 - AxisDrag::Along(m_HandleRect->get_anchorMin(), get_axis())
                                                    : AxisDrag::Along(m_HandleRect->get_anchorMin(), get_axis());
        UpdateVisuals();
        if (oldNormalizedValue != get_normalizedValue())
        {
            UISystemProfilerApi::AddMarker(u"Slider.value"_s, this);
            m_OnValueChanged->Invoke(m_Value);
        }
        Selectable::OnDidApplyAnimationProperties();
    }

    void Slider::OnRectTransformDimensionsChange()
    {
        Selectable::OnRectTransformDimensionsChange();
        // Size changes can arrive while the slider is inactive; the redraw is then left to
        // OnEnable.
        if (!IsActive())
            return;
        UpdateVisuals();
    }
} // namespace KolviEngine::UI
