#pragma once
// TrackedPointerProbe: a tracked controller pointing at the UI of a world-space canvas, for the
// UI input module's tracked pointers. On its target graphic (an Image on a canvas with a
// TrackedDeviceRaycaster). Each press of T (the legacy input's key) steps it: the first adds an
// XR controller to the input package at the position of `eye` (a camera) and aims it at the target's
// middle, the second turns it straight ahead, past the canvas, the next aims again. The target
// shows green while a pointer is over it, grey otherwise.
//   [Tracked] controller added id=<device id>
//   [Tracked] aimed at <target> / [Tracked] aimed away
//   [Tracked] enter <target> kind=<pointer kind> screen=(<x>, <y>)   (the module's hover)
//   [Tracked] exit <target>
// Every line names the frame ("frame=<n>").

#include "KolviEngine/Camera.h"
#include "KolviEngine/MonoBehaviour.h"
#include "ui/EventSystems/EventInterfaces.h"

namespace TestBundle
{
    class TrackedPointerProbe : public KolviEngine::MonoBehaviour,
                                public KolviEngine::EventSystems::IPointerEnterHandler,
                                public KolviEngine::EventSystems::IPointerExitHandler
    {
        XK_CLASS(TrackedPointerProbe, KolviEngine::MonoBehaviour)
      public:
        // Where the controller is held: this camera's position.
        xk::Ref<KolviEngine::Camera> eye;
        int32_t m_DeviceId;
        bool m_Aimed;

        void Start();
        void Update();
        void OnPointerEnter(xk::Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
        void OnPointerExit(xk::Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;

      private:
        void Aim(bool atTarget);
    };
} // namespace TestBundle
