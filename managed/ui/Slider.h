/*
 * Declares the slider's settings, its cached scene references and the drag state in one class.
 * Value setters funnel into the virtual Set, whose flag decides whether listeners are told, so an
 * override of Set sees both the notifying and the silent route. Direction is stored once, and the
 * private helpers derive axis and reversal from it on demand, so there is no second copy to keep
 * in step.
 */
#pragma once
// KolviEngine.UI.Slider: a value between a minimum and a maximum (optionally whole
// numbers), shown by a fill rect (or a filled image) and a handle driven through their
// anchors. Dragging the handle keeps the grab point; pressing the track jumps there; move
// events step the value along the slider's axis. Main thread.

#include "KolviEngine/Events/KolviEvent.h"
#include "ui/AxisDrag.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/Image.h"
#include "ui/Selectable.h"

namespace KolviEngine::UI
{
    class Slider : public Selectable,
                   public EventSystems::IDragHandler,
                   public EventSystems::IInitializePotentialDragHandler,
                   public ICanvasElement
    {
        XK_CLASS(Slider, Selectable)
      public:
        enum class Direction : int32_t
        {
            LeftToRight = 0,
            RightToLeft = 1,
            BottomToTop = 2,
            TopToBottom = 3,
        };
        class SliderEvent : public Events::KolviEvent1<float>
        {
            XK_CLASS(SliderEvent, Events::KolviEvent1<float>)
        };

        Ref<RectTransform> m_FillRect;
        Ref<RectTransform> m_HandleRect;
        Direction m_Direction = Direction::LeftToRight;
        float m_MinValue;
        float m_MaxValue = 1.0f;
        bool m_WholeNumbers;
        // The raw stored value. Readers should use get_value, which applies whole-number rounding.
        float m_Value;
        Ref<SliderEvent> m_OnValueChanged;
        // This and the transforms and containers below are derived by UpdateCachedReferences from
        // the two serialized rects; they are stale until it runs after a change.
        Ref<Image> m_FillImage;
        Ref<Transform> m_FillTransform;
        Ref<RectTransform> m_FillContainerRect;
        Ref<Transform> m_HandleTransform;
        Ref<RectTransform> m_HandleContainerRect;
        // Grab point of the current handle drag, zero when the press landed on the track. It is
        // subtracted from the cursor position on each drag event.
        Vector2 m_Offset;
        DrivenRectTransformTracker m_Tracker;

        void ctor();

        Ref<RectTransform> get_fillRect() { return m_FillRect; }
        void set_fillRect(Ref<RectTransform> value);
        Ref<RectTransform> get_handleRect() { return m_HandleRect; }
        void set_handleRect(Ref<RectTransform> value);
        Direction get_direction() { return m_Direction; }
        void set_direction(Direction value);
        float get_minValue() { return m_MinValue; }
        void set_minValue(float value);
        float get_maxValue() { return m_MaxValue; }
        void set_maxValue(float value);
        bool get_wholeNumbers() { return m_WholeNumbers; }
        void set_wholeNumbers(bool value);
        virtual float get_value();
        virtual void set_value(float value) { Set(value, true); }
        virtual void SetValueWithoutNotify(float input) { Set(input, false); }
        float get_normalizedValue();
        void set_normalizedValue(float value);
        Ref<SliderEvent> get_onValueChanged() { return m_OnValueChanged; }
        // Replaces the whole event object, and with it the listeners held by the old one. Set
        // invokes it without a null check, so it must not be null.
        void set_onValueChanged(Ref<SliderEvent> value) { m_OnValueChanged = value; }
        float get_stepSize();

        // The canvas rebuild steps have nothing to do here, because UpdateVisuals changes anchors
        // and fill amount at once instead of queueing the work.
        void Rebuild(CanvasUpdate) override {}
        void LayoutComplete() override {}
        void GraphicUpdateComplete() override {}
        Ref<Transform> get_transform() override { return Component::get_transform(); }
        bool IsDestroyed() override { return UIBehaviour::IsDestroyed(); }

        virtual void Set(float input, bool sendCallback);
        void SetDirection(Direction direction, bool includeRectLayouts);

        void OnPointerDown(Ref<EventSystems::PointerEventData> eventData) override;
        void OnDrag(Ref<EventSystems::PointerEventData> eventData) override;
        void OnMove(Ref<EventSystems::AxisEventData> eventData) override;
        void OnInitializePotentialDrag(Ref<EventSystems::PointerEventData> eventData) override;
        // Automatic navigation does not leave the control along its axis.
        KOLVI_AXIS_CONTROL_NAVIGATION()

        void OnEnable() override;
        void OnDisable() override;
        void OnDidApplyAnimationProperties() override;
        void OnRectTransformDimensionsChange() override;

      private:
        // 0 is horizontal and 1 vertical, the index used to pick a Vector2 component.
        int32_t get_axis()
        {
            return m_Direction == Direction::LeftToRight || m_Direction == Direction::RightToLeft ? 0 : 1;
        }
        // True when the value grows against the axis, that is towards the left or downwards;
        // positions are then mirrored as 1 - n.
        bool get_reverseValue()
        {
            return m_Direction == Direction::RightToLeft || m_Direction == Direction::TopToBottom;
        }
        float ClampValue(float input);
        // Must run after either rect changes and before UpdateVisuals, which trusts the cached
        // containers.
        void UpdateCachedReferences();
        void UpdateVisuals();
        void UpdateDrag(Ref<EventSystems::PointerEventData> eventData, Ref<Camera> cam);
    };
} // namespace KolviEngine::UI

XK_ENUM_DECL(KolviEngine::UI::Slider::Direction)
