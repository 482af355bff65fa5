#pragma once
// PhysicsProbe: reports what 3D physics tells its game object, one line each:
//   [Physics] OnCollisionEnter <own> other=<other's game object> contacts=<n> frame=<n>
//   [Physics] OnCollisionExit <own> other=<...> frame=<n>
//   [Physics] <own> frame=<restFrame> y=<position y, 3 decimals>
//   [Physics] OnMouseDown <own> frame=<n>           (the camera's pick of a press)
//   [Physics] pointer down <own> by <raycaster's game object> frame=<n>   (the event system)
// A ray cast straight down from 3 m above it at the rest frame logs what it hits:
//   [Physics] ray down hit=<game object> distance=<2 decimals>
//
// ShotProbe: a body without gravity that its script gives the collision detection mode
// `mode` and a throw of 300 m/s along -x at its start, then reports where it got:
//   [Physics] <own> mode=<mode as the body reads it back> frame=<reportFrame> x=<2 decimals>
//
// PauseProbe: its first child is a body without gravity that it throws at 2 m/s along +x at
// its start, switches off at frame `offFrame` and on again the frame after, then reports the
// child's velocity and how far it got (a body switched off and on goes on as it went):
//   [Physics] <child> frame=<reportFrame> vx=<2 decimals> x=<2 decimals>

#include "KolviEngine/Collision.h"
#include "KolviEngine/MonoBehaviour.h"
#include "ui/EventSystems/EventInterfaces.h"

namespace TestBundle
{
    // "<prefix>pointer down <own> by <raycaster's game object> frame=<n>", for the physics
    // probes' pointer-down handlers.
    void LogPhysicsPointerDown(const char* prefix, xk::Ref<System::String> own,
                               xk::Ref<KolviEngine::EventSystems::PointerEventData> eventData);

    class PhysicsProbe : public KolviEngine::MonoBehaviour, public KolviEngine::EventSystems::IPointerDownHandler
    {
        XK_CLASS(PhysicsProbe, KolviEngine::MonoBehaviour)
      public:
        int32_t restFrame = 90;
        void Update();
        void OnCollisionEnter(xk::Ref<KolviEngine::Collision> collision);
        void OnCollisionExit(xk::Ref<KolviEngine::Collision> collision);
        void OnMouseDown();
        void OnPointerDown(xk::Ref<KolviEngine::EventSystems::PointerEventData> eventData) override;
    };

    class ShotProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ShotProbe, KolviEngine::MonoBehaviour)
      public:
        int32_t mode = 0;
        int32_t reportFrame = 60;
        void Start();
        void Update();
    };

    class PauseProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(PauseProbe, KolviEngine::MonoBehaviour)
      public:
        int32_t offFrame = 20;
        int32_t reportFrame = 60;
        void Start();
        void Update();
    };
} // namespace TestBundle
