#pragma once
// The on-screen controls as scene behaviours over their logic (OnScreenControls.h): the press
// button that drives an axis, the bridge from UI events to named buttons, the drag stick and
// the swipe pad. Pointer notifications come from the UI event system; the router reads the
// engine's frame counter, legacy input and log once any of them is enabled.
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
