#pragma once
// KolviEngine.EventSystems.PhysicsRaycaster and Physics2DRaycaster: raycasters that cast
// the pointer's ray from their camera against 3-D (2-D) colliders through the physics
// queries the reflection cache found. Without a physics module those queries are absent
// and both raycasters append nothing. With maxRayIntersections above 0 the non-allocating
// query fills a buffer that is reallocated only when that number changes. Main thread.

#include "KolviEngine/Camera.h"
#include "ui/EventSystems/BaseRaycaster.h"
#include "ui/PhysicsHits.h"

namespace KolviEngine::EventSystems
{
    class PhysicsRaycaster : public BaseRaycaster
    {
        XK_CLASS(PhysicsRaycaster, BaseRaycaster)
      public:
        static constexpr int32_t kNoEventMaskSet = -1;

        // Orders 3-D hits nearest first.
        class RaycastHitComparer : public System::Object
        {
            XK_CLASS(RaycastHitComparer, System::Object)
          public:
            static inline constinit Ref<RaycastHitComparer> instance;
            // Makes `instance` when the class is first used, from a script or the raycaster.
            static void cctor();
            static Ref<RaycastHitComparer> Shared();
            int32_t Compare(RaycastHit x, RaycastHit y);
        };

        Ref<Camera> m_EventCamera;
        int32_t m_EventMask = kNoEventMaskSet;
        int32_t m_MaxRayIntersections = 0;
        int32_t m_LastMaxRayIntersections = 0;
        Ref<xk::Array<RaycastHit>> m_Hits;

        Ref<Camera> get_eventCamera() override;
        // The event camera's depth cut to an integer; 0xFFFFFF without a camera.
        virtual int32_t get_depth();
        // The camera's culling mask and the event mask; -1 without a camera.
        int32_t get_finalEventMask();
        int32_t get_eventMask() { return m_EventMask; }
        void set_eventMask(int32_t value) { m_EventMask = value; }
        int32_t get_maxRayIntersections() { return m_MaxRayIntersections; }
        void set_maxRayIntersections(int32_t value) { m_MaxRayIntersections = value; }

        // The camera's ray through the event position and the distance to its far clip
        // plane along it (infinite for a ray parallel to the view plane); false without a
        // camera, for an event on another display or outside the camera's pixel rectangle.
        bool ComputeRayAndDistance(Ref<PointerEventData> eventData, Ray& ray, int32_t& eventDisplayIndex,
                                   float& distanceToClipPlane);
        void Raycast(Ref<PointerEventData> eventData, Ref<xk::List<RaycastResult>> resultAppendList) override;
    };

    class Physics2DRaycaster : public PhysicsRaycaster
    {
        XK_CLASS(Physics2DRaycaster, PhysicsRaycaster)
      public:
        Ref<xk::Array<RaycastHit2D>> m_Hits2D;

        // 2-D hits keep the physics query's order.
        void Raycast(Ref<PointerEventData> eventData, Ref<xk::List<RaycastResult>> resultAppendList) override;
    };
} // namespace KolviEngine::EventSystems
