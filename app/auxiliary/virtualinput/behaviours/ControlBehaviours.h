#pragma once
// The on-screen controls as scene behaviours over their logic (OnScreenControls.h): the press
// button that drives an axis, the bridge from UI events to named buttons, the scroll-bar axis,
// the drag stick, the swipe pad, the tilt steering and the root that switches controls on. Pointer notifications come
// from the UI event system; the router reads the engine's frame counter, legacy input and log once any of them is
// enabled.
//
// Each behaviour keeps its control's logic in a table of its own kind, keyed by the
// behaviour, from its first enable to its destruction (managed objects run no destructors).
// Channel names default to the UI input module's "Horizontal" and "Vertical"; an empty name
// in the scene takes the default too.
//
// VirtualInputLog, for the end-to-end test, logs "[VirtualInput] <name>=<value>" for each of
// its axis names and "[VirtualInput] <name> down|up" for its button names when they change.
// Thread: main thread.

#include "KolviEngine/MonoBehaviour.h"
#include "ui/EventSystems/EventInterfaces.h"

namespace VirtualInputBehaviours
{
    using KolviEngine::EventSystems::PointerEventData;
    using xk::Ref;

    class AxisPressButton : public KolviEngine::MonoBehaviour,
                            public KolviEngine::EventSystems::IPointerDownHandler,
                            public KolviEngine::EventSystems::IPointerUpHandler
    {
        XK_CLASS(AxisPressButton, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> channelName;
        float targetValue = 1.0f;
        float approachRate = 3.0f;
        void ctor();
        void OnEnable();
        void OnDisable();
        void OnDestroy();
        void OnPointerDown(Ref<PointerEventData> eventData) override;
        void OnPointerUp(Ref<PointerEventData> eventData) override;
        void FindPartner();
    };

    class EventButtonBridge : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(EventButtonBridge, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> inputName;
        void OnPress();
        void OnRelease();
        void OnAxisPositive();
        void OnAxisNeutral();
        void OnAxisNegative();
    };

    class DragStick : public KolviEngine::MonoBehaviour,
                      public KolviEngine::EventSystems::IPointerDownHandler,
                      public KolviEngine::EventSystems::IPointerUpHandler,
                      public KolviEngine::EventSystems::IDragHandler
    {
        XK_CLASS(DragStick, KolviEngine::MonoBehaviour)
      public:
        int32_t reach = 100;
        int32_t channelsUsed = 0;
        Ref<System::String> xChannel;
        Ref<System::String> yChannel;
        void ctor();
        void OnEnable();
        void Start();
        void OnDisable();
        void OnDestroy();
        void OnPointerDown(Ref<PointerEventData> eventData) override;
        void OnDrag(Ref<PointerEventData> eventData) override;
        void OnPointerUp(Ref<PointerEventData> eventData) override;
    };

    class SwipePad : public KolviEngine::MonoBehaviour,
                     public KolviEngine::EventSystems::IPointerDownHandler,
                     public KolviEngine::EventSystems::IPointerUpHandler
    {
        XK_CLASS(SwipePad, KolviEngine::MonoBehaviour)
      public:
        int32_t channelsUsed = 0;
        int32_t padStyle = 0;
        Ref<System::String> xChannel;
        Ref<System::String> yChannel;
        float xGain = 1.0f;
        float yGain = 1.0f;
        void ctor();
        void OnEnable();
        void Start();
        void Update();
        void OnDisable();
        void OnDestroy();
        void OnPointerDown(Ref<PointerEventData> eventData) override;
        void OnPointerUp(Ref<PointerEventData> eventData) override;
    };

    // Feeds its axis from a UI value event whose value runs from 0 to 1 (a scroll bar's or a
    // slider's), wired in the scene: 0 reads -1, 1 reads 1.
    class ScrollbarAxis : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ScrollbarAxis, KolviEngine::MonoBehaviour)
      public:
        Ref<System::String> channelName;
        void OnScrollValue(float value);
    };

    // Where a tilt steering's value goes: outputKind is a TiltOutputKind (a soft axis by
    // channelName, or one coordinate of the virtual pointer).
    class TiltDelivery : public System::Object
    {
        XK_CLASS(TiltDelivery, System::Object)
      public:
        int32_t outputKind = 0;
        Ref<System::String> channelName;
        void ctor();
    };

    // The device's lean as a value of -1..1: tiltSense is a TiltAxisChoice; a lean of
    // fullLeanDegrees either way reads 1 or -1.
    class TiltSteering : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TiltSteering, KolviEngine::MonoBehaviour)
      public:
        Ref<TiltDelivery> delivery;
        int32_t tiltSense = 0;
        float fullLeanDegrees = 25.0f;
        float restOffsetDegrees = 0.0f;
        void ctor();
        void OnEnable();
        void Update();
        void OnDisable();
        void OnDestroy();
    };

    // Switches the controls below it (its direct children) on, and gives the scene the UI event
    // system the pointer controls hear from when it has none ("EventSystem", with the
    // standalone input module).
    class TouchControlsRoot : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TouchControlsRoot, KolviEngine::MonoBehaviour)
      public:
        void OnEnable();
        void Start();
        void ApplyControlsSetting();
        void SetControlsActive(bool active);
    };

    class VirtualInputLog : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(VirtualInputLog, KolviEngine::MonoBehaviour)
      public:
        Ref<xk::Array<Ref<System::String>>> axes;
        Ref<xk::Array<Ref<System::String>>> buttons;
        Ref<xk::List<float>> shownAxes;
        Ref<xk::List<bool>> shownButtons;
        void Update();
    };
} // namespace VirtualInputBehaviours
