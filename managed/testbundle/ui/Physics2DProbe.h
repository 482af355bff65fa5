#pragma once
// Physics2DProbe: reports what the 2D queries and the event system tell its game object:
//   [Physics2D] <own> frame=<restFrame> ray down hits=<n> first=<game object> distance=<2 decimals> second=<game
//   object> [Physics2D] pointer down <own> by <raycaster's game object> frame=<n>
// The ray is cast at the rest frame straight down from 3 units above the object, into an
// array of 4 through Physics2D.Raycast with a filter of every layer.

#include "KolviEngine/MonoBehaviour.h"
#include "ui/EventSystems/EventInterfaces.h"

namespace TestBundle
{
    class Physics2DProbe : public KolviEngine::MonoBehaviour, public KolviEngine::EventSystems::IPointerDownHandler
    {
        XK_CLASS(Physics2DProbe, KolviEngine::MonoBehaviour)
      public:
        int32_t restFrame = 60;
        void Update();
        void OnPointerDown(xk::Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
    };
} // namespace TestBundle
