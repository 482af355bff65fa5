#pragma once
// Physics2DProbe: reports what the 2D queries and the event system tell its game object:
//   [Physics2D] <own> frame=<restFrame> ray down hits=<n> first=<game object> distance=<2 decimals> second=<game
//   object> [Physics2D] pointer down <own> by <raycaster's game object> frame=<n>
// The ray is cast at the rest frame straight down from 3 units above the object, into an
// array of 4 through Physics2D.Raycast with a filter of every layer. With `addEdge`, Start
// adds an edge collider to the object (sized by the object's renderer); with `sideRays` not 0,
// the rest frame also casts down at that distance left and right of the object:
//   [Physics2D] <own> side ray x=<offset, 2 decimals> first=<game object> distance=<2 decimals>

#include "KolviEngine/MonoBehaviour.h"
#include "ui/EventSystems/EventInterfaces.h"

namespace TestBundle
{
    class Physics2DProbe : public KolviEngine::MonoBehaviour, public KolviEngine::EventSystems::IPointerDownHandler
    {
        XK_CLASS(Physics2DProbe, KolviEngine::MonoBehaviour)
      public:
        int32_t restFrame = 60;
        bool addEdge = false;
        float sideRays = 0.0f;
        void Start();
        void Update();
        void OnPointerDown(xk::Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
    };
} // namespace TestBundle
