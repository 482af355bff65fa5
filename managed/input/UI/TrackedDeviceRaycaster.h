#pragma once
// KolviEngine.InputSystem.UI.TrackedDeviceRaycaster: the raycaster of a canvas's graphics for
// tracked pointers (a controller's world position and orientation instead of a point on the
// screen). The ray starts at the device and runs along its forward axis up to `maxDistance`,
// or to the first 3-D or 2-D physics object on `blockingMask` when those checks are on; each
// drawn graphic whose rectangle the ray crosses and whose own hit test takes the crossing's
// screen point counts, greatest depth first. Other pointers get nothing from it. The UI input
// module asks the enabled ones (`instances`, in the order of enabling) for tracked pointers
// itself. Main thread: the sorting scratch list is shared by every instance.

#include "KolviEngine/Canvas.h"
#include "KolviEngine/Ray.h"
#include "ui/EventSystems/BaseRaycaster.h"
#include "ui/Graphic.h"

namespace KolviEngine::InputSystem::UI
{
    class DevicePointerEventData;

    class TrackedDeviceRaycaster : public EventSystems::BaseRaycaster
    {
        XK_CLASS(TrackedDeviceRaycaster, EventSystems::BaseRaycaster)
      public:
        struct RaycastHitData
        {
            XK_STRUCT(RaycastHitData)
            Ref<KolviEngine::UI::Graphic> m_Graphic;
            Vector3 worldHitPosition;
            Vector2 screenPosition;
            float distance = 0;

            Ref<KolviEngine::UI::Graphic> get_graphic() const { return m_Graphic; }
        };

        Ref<xk::List<RaycastHitData>> m_RaycastResultsCache;
        bool m_IgnoreReversedGraphics = false;
        bool m_CheckFor2DOcclusion = false;
        bool m_CheckFor3DOcclusion = false;
        float m_MaxDistance = 1000.0f;
        int32_t m_BlockingMask = 0;
        Ref<Canvas> m_Canvas;
        // The enabled instances, in the order they were enabled.
        static inline constinit Ref<xk::List<Ref<TrackedDeviceRaycaster>>> s_Instances;
        static inline constinit Ref<xk::List<RaycastHitData>> s_SortedGraphics;

        void ctor();

        bool get_ignoreReversedGraphics() { return m_IgnoreReversedGraphics; }
        void set_ignoreReversedGraphics(bool value) { m_IgnoreReversedGraphics = value; }
        bool get_checkFor2DOcclusion() { return m_CheckFor2DOcclusion; }
        void set_checkFor2DOcclusion(bool value) { m_CheckFor2DOcclusion = value; }
        bool get_checkFor3DOcclusion() { return m_CheckFor3DOcclusion; }
        void set_checkFor3DOcclusion(bool value) { m_CheckFor3DOcclusion = value; }
        float get_maxDistance() { return m_MaxDistance; }
        void set_maxDistance(float value) { m_MaxDistance = value; }
        int32_t get_blockingMask() { return m_BlockingMask; }
        void set_blockingMask(int32_t value) { m_BlockingMask = value; }
        Ref<Canvas> get_canvas();
        // The canvas's world camera; none without a canvas.
        Ref<Camera> get_eventCamera() override;

        void OnEnable() override;
        void OnDisable() override;
        // Only a tracked DevicePointerEventData gets results.
        void Raycast(Ref<EventSystems::PointerEventData> eventData,
                     Ref<xk::List<EventSystems::RaycastResult>> resultAppendList) override;
        void PerformRaycast(Ref<DevicePointerEventData> eventData,
                            Ref<xk::List<EventSystems::RaycastResult>> resultAppendList);

        // The enabled instances (the live list; none before the first is enabled).
        static Ref<xk::List<Ref<TrackedDeviceRaycaster>>> get_instances() { return s_Instances; }

      private:
        void CollectGraphicHits(Ref<Canvas> canvas, Ray ray, Ref<xk::List<RaycastHitData>> hits);
        // Where the ray crosses the rectangle's plane inside its four corners; (0, 0, 0) and 0
        // with false when it does not.
        static bool RayHitsRectangle(Ref<RectTransform> rect, Ray ray, Vector3& worldPosition, float& distance);
    };
} // namespace KolviEngine::InputSystem::UI
