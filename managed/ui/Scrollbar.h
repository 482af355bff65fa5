/*
 * Declares the scrollbar control, its serialized settings and the state kept during a press or
 * drag. Public setters and input handlers change the settings and lead to the private update
 * methods, which recompute the handle. The axis and the reversal are derived from m_Direction on
 * each call, so there is no second copy to keep in step.
 */
#pragma once
// KolviEngine.UI.Scrollbar: a value between 0 and 1 (optionally snapped to a number of
// steps) and a handle whose length is the visible fraction. Dragging moves the handle
// under the pointer; pressing the track pages by one handle length at once and then once
// per frame while held. The value is stored unclamped (paging past the end can leave it
// outside 0..1); the handle is drawn clamped. Main thread.

#include "KolviEngine/Events/KolviEvent.h"
#include "ui/AxisDrag.h"
#include "ui/CanvasUpdateRegistry.h"
#include "ui/Selectable.h"
#include "xk/iterator.h"

namespace KolviEngine::UI
{
    class Scrollbar : public Selectable,
                      public EventSystems::IBeginDragHandler,
                      public EventSystems::IDragHandler,
                      public EventSystems::IInitializePotentialDragHandler,
                      public ICanvasElement
    {
        XK_CLASS(Scrollbar, Selectable)
      public:
        // The name gives the way the value grows from 0 to 1. The first two run along x and the
        // last two along y.
        enum class Direction : int32_t
        {
            LeftToRight = 0,
            RightToLeft = 1,
            BottomToTop = 2,
            TopToBottom = 3,
        };
        class ScrollEvent : public Events::KolviEvent1<float>
        {
            XK_CLASS(ScrollEvent, Events::KolviEvent1<float>)
        };

        Ref<RectTransform> m_HandleRect;
        Direction m_Direction = Direction::LeftToRight;
        // Raw value before snapping; read it through get_value to get the stepped one.
        float m_Value;
        // Handle length as a fraction of the container, kept within 0..1 by set_size.
        float m_Size = 0.2f;
        // Snapping needs at least 2 steps; with 0 or 1 the value moves smoothly.
        int32_t m_NumberOfSteps;
        Ref<ScrollEvent> m_OnValueChanged;
        // Parent rectangle of the handle, derived by UpdateCachedReferences and null when there is
        // none.
        Ref<RectTransform> m_ContainerRect;
        // Where the handle was grabbed, relative to its centre; OnBeginDrag sets it and UpdateDrag
        // subtracts it.
        Vector2 m_Offset;
        DrivenRectTransformTracker m_Tracker;
        Ref<Coroutine> m_PointerDownRepeat;
        // True from an accepted press until release or the start of a drag; ClickRepeat runs while
        // it holds.
        bool isPointerDownAndNotDragging;

        void ctor();

        Ref<RectTransform> get_handleRect() { return m_HandleRect; }
        void set_handleRect(Ref<RectTransform> value);
        Direction get_direction() { return m_Direction; }
        void set_direction(Direction value);
        float get_value();
        void set_value(float value) { Set(value, true); }
        // Stores and redraws like set_value but raises no event, which suits code that mirrors a
        // value and must not trigger its own listener.
        virtual void SetValueWithoutNotify(float input) { Set(input, false); }
        float get_size() { return m_Size; }
        void set_size(float value);
        int32_t get_numberOfSteps() { return m_NumberOfSteps; }
        void set_numberOfSteps(int32_t value);
        Ref<ScrollEvent> get_onValueChanged() { return m_OnValueChanged; }
        void set_onValueChanged(Ref<ScrollEvent> value) { m_OnValueChanged = value; }
        // Distance of one directional move: 5 steps give 1 / 4 = 0.25, and an unstepped scrollbar
        // moves by 0.1.
        float get_stepSize() { return m_NumberOfSteps > 1 ? 1.0f / float(m_NumberOfSteps - 1) : 0.1f; }

        // The canvas rebuild callbacks are empty because UpdateVisuals sets the anchors directly.
        void Rebuild(CanvasUpdate) override {}
        void LayoutComplete() override {}
        void GraphicUpdateComplete() override {}
        Ref<Transform> get_transform() override { return Component::get_transform(); }
        bool IsDestroyed() override { return UIBehaviour::IsDestroyed(); }

        void Set(float input, bool sendCallback);
        void SetDirection(Direction direction, bool includeRectLayouts);

        void OnBeginDrag(Ref<EventSystems::PointerEventData> eventData) override;
        void OnDrag(Ref<EventSystems::PointerEventData> eventData) override;
        void OnPointerDown(Ref<EventSystems::PointerEventData> eventData) override;
        void OnPointerUp(Ref<EventSystems::PointerEventData> eventData) override;
        void OnMove(Ref<EventSystems::AxisEventData> eventData) override;
        void OnInitializePotentialDrag(Ref<EventSystems::PointerEventData> eventData) override;
        // Automatic navigation does not leave the control along its axis.
        KOLVI_AXIS_CONTROL_NAVIGATION()

        void OnEnable() override;
        void OnDisable() override;
        void OnRectTransformDimensionsChange() override;

      protected:
        xk::Iterator ClickRepeat(Ref<EventSystems::PointerEventData> eventData);

      private:
        // Returns 0 for x and 1 for y, the index the AxisDrag helpers take.
        int32_t get_axis()
        {
            return m_Direction == Direction::LeftToRight || m_Direction == Direction::RightToLeft ? 0 : 1;
        }
        bool get_reverseValue()
        {
            return m_Direction == Direction::RightToLeft || m_Direction == Direction::TopToBottom;
        }
        void UpdateCachedReferences();
        void UpdateVisuals();
        void UpdateDrag(Ref<EventSystems::PointerEventData> eventData);
    };
} // namespace KolviEngine::UI

XK_ENUM_DECL(KolviEngine::UI::Scrollbar::Direction)
