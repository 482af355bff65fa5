#pragma once
// EyedropperMarker: the marker the user drags over the picture while the studio's eyedropper
// is open. It follows the finger, samples the eyedropper's screenshot under its own position
// every frame, shows the sampled colour in its first child and the current drawing colour in
// its second, and on acceptance hands the sampled colour to the drawing tools. A drag starts at
// once on the marker (threshold 5 pixels) and only after 200 pixels elsewhere. Main thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/Vector3.h"
#include "ui/EventSystems/EventInterfaces.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/EventSystems/UIBehaviour.h"

namespace studio
{
    struct StudioContext;
    using xk::Ref;

    class EyedropperMarker : public KolviEngine::EventSystems::UIBehaviour,
                             public KolviEngine::EventSystems::IPointerDownHandler,
                             public KolviEngine::EventSystems::IPointerUpHandler,
                             public KolviEngine::EventSystems::IDragHandler
    {
        XK_CLASS(EyedropperMarker, KolviEngine::EventSystems::UIBehaviour)
      public:
        // The drawing screen every EyedropperMarker works with (null: it went).
        static void Attach(StudioContext* studio);
        Ref<KolviEngine::EventSystems::EventSystem> eventSystem;
        KolviEngine::Color sampledColour;
        KolviEngine::Vector3 markerPosition;

        void Update();
        void OnEnable() override;
        void ResetMarker();
        void OnPointerDown(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
        void OnDrag(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
        void OnPointerUp(Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
        void FollowPointer(KolviEngine::Vector2 pointer);
        // UI operation: the marker's accept control.
        void AcceptColour();

      private:
        void SampleAt(KolviEngine::Vector3 screenPoint);
    };
} // namespace studio
