#pragma once
// KolviEngine.UI.GraphicRaycaster: the raycaster of a canvas's graphics. It tests every
// registered graphic of its canvas that is drawn, a raycast target, not culled, under the
// pointer and accepted by its own hit test, greatest depth first; graphics turned away
// from the camera can be ignored, and on a canvas that is not an overlay 2-D or 3-D
// physics objects in front can block them. Main thread.

#include "KolviEngine/Canvas.h"
#include "ui/EventSystems/BaseRaycaster.h"
#include "ui/Graphic.h"

namespace KolviEngine::UI
{
    class GraphicRaycaster : public EventSystems::BaseRaycaster
    {
        XK_CLASS(GraphicRaycaster, EventSystems::BaseRaycaster)
      public:
        enum class BlockingObjects : int32_t
        {
            None = 0,
            TwoD = 1,
            ThreeD = 2,
            All = 3,
        };

        bool m_IgnoreReversedGraphics = true;
        BlockingObjects m_BlockingObjects = BlockingObjects::None;
        int32_t m_BlockingMask = -1;
        Ref<Canvas> m_Canvas;
        Ref<xk::List<Ref<Graphic>>> m_RaycastResults;
        static inline constinit Ref<xk::List<Ref<Graphic>>> s_SortedGraphics;

        void ctor();

        int32_t get_sortOrderPriority() override;
        int32_t get_renderOrderPriority() override;
        bool get_ignoreReversedGraphics() { return m_IgnoreReversedGraphics; }
        void set_ignoreReversedGraphics(bool value) { m_IgnoreReversedGraphics = value; }
        BlockingObjects get_blockingObjects() { return m_BlockingObjects; }
        void set_blockingObjects(BlockingObjects value) { m_BlockingObjects = value; }
        int32_t get_blockingMask() { return m_BlockingMask; }
        void set_blockingMask(int32_t value) { m_BlockingMask = value; }
        Ref<Canvas> get_canvas();
        Ref<Camera> get_eventCamera() override;
        void Raycast(Ref<EventSystems::PointerEventData> eventData,
                     Ref<xk::List<EventSystems::RaycastResult>> resultAppendList) override;

        // The graphics under the point, greatest depth first, appended to results.
        static void Raycast(Ref<Canvas> canvas, Ref<Camera> eventCamera, Vector2 pointerPosition,
                            Ref<xk::List<Ref<Graphic>>> foundGraphics, Ref<xk::List<Ref<Graphic>>> results);
    };
} // namespace KolviEngine::UI

XK_ENUM_DECL(KolviEngine::UI::GraphicRaycaster::BlockingObjects)
