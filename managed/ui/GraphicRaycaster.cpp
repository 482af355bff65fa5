/*
 * Turns a pointer event into RaycastResult entries for the graphics of one canvas. The instance
 * Raycast settles the display, position and camera, and on a canvas that is not an overlay asks
 * physics for the distance of a blocking object. It then passes the canvas's registered graphics
 * to the static Raycast, which filters and sorts them through a list shared by the whole class. Of
 * those, it drops the ones that face away, lie behind the ray's origin or are no nearer than the
 * blocker. The rest are appended to the caller's list, whose earlier entries stay.
 */
#include "ui/GraphicRaycaster.h"

#include "KolviEngine/Display.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/RectTransformUtility.h"
#include "KolviEngine/Screen.h"
#include "ui/ClassTables.h"
#include "ui/GraphicRegistry.h"
#include "ui/ReflectionMethodsCache.h"

#include <cfloat>
#include <cmath>

using KolviEngine::EventSystems::PointerEventData;
using KolviEngine::EventSystems::RaycastResult;
using KolviEngine::UI::GraphicRaycaster;

// clang-format off
XK_BEGIN_ENUM(GraphicRaycaster::BlockingObjects, "KolviEngine.UI.dll", "", "BlockingObjects", xk::TA_NestedPublic)
    XK_NESTED_IN(GraphicRaycaster)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(TwoD) XK_ENUM_VALUE(ThreeD) XK_ENUM_VALUE(All)
XK_END_CLASS()
XK_BEGIN_CLASS(GraphicRaycaster, "KolviEngine.UI.dll", "KolviEngine.UI", "GraphicRaycaster", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU(u"Event/Graphic Raycaster"_s), KOLVI_UI_REQUIRES(KolviEngine::Canvas))
    XK_FIELD(m_IgnoreReversedGraphics, xk::FA_Private, KOLVI_UI_FORMERLY(u"ignoreReversedGraphics"_s))
    XK_FIELD(m_BlockingObjects, xk::FA_Private, KOLVI_UI_FORMERLY(u"blockingObjects"_s))
    XK_FIELD(m_BlockingMask, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Canvas, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_RaycastResults, xk::FA_Private | xk::FA_NotSerialized)
    XK_STATIC_FIELD(s_SortedGraphics, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_sortOrderPriority, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_renderOrderPriority, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_ignoreReversedGraphics, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_ignoreReversedGraphics, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_blockingObjects, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_blockingObjects, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_canvas, xk::MA_Private | xk::MA_SpecialName)
    XK_METHOD(get_eventCamera, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD_SIG(Raycast, void(Ref<KolviEngine::EventSystems::PointerEventData>, Ref<xk::List<KolviEngine::EventSystems::RaycastResult>>), xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::UI
{
    namespace
    {
        // In place: a raycast allocates nothing, and a pointer is over few graphics at once.
        void SortGreatestDepthFirst(const Ref<xk::List<Ref<Graphic>>>& graphics)
        {
            const int32_t count = graphics->get_Count();
            // An insertion sort: each graphic is lifted out, the shallower ones before it move up
            // one place, and it drops into the gap. Depths 3, 7, 5 become 7, 3, 5 and then 7, 5,
            // 3. The strict comparison keeps graphics of equal depth in the order they were found.
            for (int32_t i = 1; i < count; ++i)
            {
                Ref<Graphic> graphic = graphics->get_Item(i);
                const int32_t depth = graphic->get_depth();
                int32_t j = i - 1;
                for (; j >= 0 && graphics->get_Item(j)->get_depth() < depth; --j)
                    graphics->set_Item(j + 1, graphics->get_Item(j));
                graphics->set_Item(j + 1, graphic);
            }
        }
    } // namespace

    void GraphicRaycaster::ctor()
    {
        // Made once and reused: Raycast clears and refills this list without testing it for null.
        m_RaycastResults = xk::New<xk::List<Ref<Graphic>>>();
    }

    // Looks the canvas up on this game object and keeps it. While none is held the lookup is
    // repeated on each call, so the result can be null. Raycast checks for that; the priority
    // getters and get_eventCamera need a canvas to be present.
    Ref<Canvas> GraphicRaycaster::get_canvas()
    {
        if (m_Canvas)
            return m_Canvas;
        m_Canvas = GetComponent<Canvas>();
        return m_Canvas;
    }

    int32_t GraphicRaycaster::get_sortOrderPriority()
    {
        if (get_canvas()->get_renderMode() == RenderMode::ScreenSpaceOverlay)
            return get_canvas()->get_sortingOrder();
        return BaseRaycaster::get_sortOrderPriority();
    }

    // An overlay canvas takes the render order of its root, so canvases nested under one root
    // report the same value here and differ only by get_sortOrderPriority.
    int32_t GraphicRaycaster::get_renderOrderPriority()
    {
        if (get_canvas()->get_renderMode() == RenderMode::ScreenSpaceOverlay)
            return get_canvas()->get_rootCanvas()->get_renderOrder();
        return BaseRaycaster::get_renderOrderPriority();
    }

    // Null means that no camera takes part and screen coordinates are used as they are. A
    // camera-space canvas without a camera counts as an overlay, while a world-space canvas
    // without one falls back to the main camera, which may itself be missing.
    Ref<Camera> GraphicRaycaster::get_eventCamera()
    {
        Ref<Canvas> c = get_canvas();
        RenderMode mode = c->get_renderMode();
        if (mode == RenderMode::ScreenSpaceOverlay || (mode == RenderMode::ScreenSpaceCamera && !c->get_worldCamera()))
            return nullptr;
        Ref<Camera> world = c->get_worldCamera();
        return world ? world : Camera::get_main();
    }

    void GraphicRaycaster::Raycast(Ref<PointerEventData> eventData, Ref<xk::List<RaycastResult>> resultAppendList)
    {
        Ref<Canvas> canvas = get_canvas();
        if (!canvas)
            return;
        // This is the registry's own list, not a copy, so graphics must not be registered or
        // unregistered on this canvas until the static Raycast has walked it.
        Ref<xk::List<Ref<Graphic>>> canvasGraphics = GraphicRegistry::GetGraphicsForCanvas(canvas);
        if (canvasGraphics->get_Count() == 0)
            return;

        Ref<Camera> currentEventCamera = get_eventCamera();
        int32_t displayIndex = canvas->get_renderMode() == RenderMode::ScreenSpaceOverlay || !currentEventCamera
                                   ? canvas->get_targetDisplay()
                                   : currentEventCamera->get_targetDisplay();
        // A zero vector is taken as "no answer": the event's own position is then used and no
        // display check is made. Otherwise x and y are relative to a display whose index is
        // carried in z.
        Vector3 eventPosition = Display::RelativeMouseAt(Vector3(eventData->position));
        if (eventPosition != Vector3::get_zero())
        {
            // An event on another display than this raycaster's is ignored.
            if (int32_t(eventPosition.z) != displayIndex)
                return;
        }
        else
            eventPosition = Vector3(eventData->position);

        Vector2 pos;
        // Brings the position into the range 0 to 1, so that one bounds test serves both cases.
        // Without a camera the divisor is the display's size: x 960 on a width of 1920 gives 0.5.
        if (!currentEventCamera)
        {
            float w = float(Screen::get_width());
            float h = float(Screen::get_height());
            Ref<xk::Array<Ref<Display>>> displays = Display::get_displays();
            // Display 0, or an index beyond the array, keeps the Screen size read above.
            if (displayIndex > 0 && displays.raw() && displayIndex < displays->get_Length())
            {
                w = float(displays->at_unchecked(displayIndex)->get_systemWidth());
                h = float(displays->at_unchecked(displayIndex)->get_systemHeight());
            }
            pos = Vector2(eventPosition.x / w, eventPosition.y / h);
        }
        else
        {
            Vector3 viewport = currentEventCamera->ScreenToViewportPoint(eventPosition);
            pos = Vector2(viewport.x, viewport.y);
        }
        if (pos.x < 0.0f || pos.x > 1.0f || pos.y < 0.0f || pos.y > 1.0f)
            return;

        // FLT_MAX stands for "nothing blocks", so that the distance test further down lets every
        // finite distance through.
        float hitDistance = FLT_MAX;
        Ray ray;
        if (currentEventCamera)
            ray = currentEventCamera->ScreenPointToRay(eventPosition);
        if (canvas->get_renderMode() != RenderMode::ScreenSpaceOverlay && m_BlockingObjects != BlockingObjects::None)
        {
            // The reach of the physics query when there is no camera to derive one from.
            float distanceToClipPlane = 100.0f;
            if (currentEventCamera)
            {
                float projectionDirection = ray.get_direction().z;
                // Lengthens the near-to-far span for a slanted ray: a span of 100 and a z
                // component of 0.5 give 200. A z component near zero would divide by almost
                // nothing, so the reach becomes infinite; the absolute value covers rays that
                // point towards negative z.
                distanceToClipPlane =
                    Mathf::Approximately(0.0f, projectionDirection)
                        ? INFINITY
                        : std::fabs((currentEventCamera->get_farClipPlane() - currentEventCamera->get_nearClipPlane()) /
                                    projectionDirection);
            }
            Ref<ReflectionMethodsCache> physics = ReflectionMethodsCache::get_Singleton();
            if (m_BlockingObjects == BlockingObjects::ThreeD || m_BlockingObjects == BlockingObjects::All)
            {
                // The physics calls go through cached delegates, and a null one simply means that
                // this kind of object does not block.
                if (physics->raycast3DAll.raw())
                {
                    Ref<xk::Array<RaycastHit>> hits =
                        physics->raycast3DAll->Invoke(ray, distanceToClipPlane, m_BlockingMask);
                    if (hits.raw() && hits->get_Length() > 0)
                        hitDistance = hits->at_unchecked(0).get_distance();
                }
            }
            if (m_BlockingObjects == BlockingObjects::TwoD || m_BlockingObjects == BlockingObjects::All)
            {
                if (physics->getRayIntersectionAll.raw())
                {
                    Ref<xk::Array<RaycastHit2D>> hits =
                        physics->getRayIntersectionAll->Invoke(ray, distanceToClipPlane, m_BlockingMask);
                    if (hits.raw() && hits->get_Length() > 0)
                        hitDistance = hits->at_unchecked(0).get_distance();
                }
            }
        }

        // The static overload only appends, so the previous event's graphics have to be removed
        // first.
        m_RaycastResults->Clear();
        Raycast(canvas, currentEventCamera, Vector2(eventPosition.x, eventPosition.y), canvasGraphics,
                m_RaycastResults);

        int32_t totalCount = m_RaycastResults->get_Count();
        for (int32_t index = 0; index < totalCount; ++index)
        {
            Ref<Graphic> graphic = m_RaycastResults->get_Item(index);
            Ref<GameObject> go = graphic->get_gameObject();
            bool appendGraphic = true;
            Vector3 graphicForward = graphic->get_transform()->get_forward();
            if (m_IgnoreReversedGraphics)
            {
                Vector3 cameraForward =
                    currentEventCamera ? currentEventCamera->get_transform()->get_forward() : Vector3::get_forward();
                // Positive when the graphic faces the same way as the camera looks. An edge-on
                // graphic gives 0 and is dropped along with the reversed ones.
                appendGraphic = Vector3::Dot(cameraForward, graphicForward) > 0.0f;
            }
            if (!appendGraphic)
                continue;
            float distance = 0.0f;
            if (currentEventCamera && canvas->get_renderMode() != RenderMode::ScreenSpaceOverlay)
            {
                Vector3 transForward = graphicForward;
                // Intersects the ray with the graphic's plane. With the origin at 0, ray and
                // forward both (0, 0, 1) and the graphic at z 10, the distance is 10 / 1 = 10. A
                // negative value means that the plane lies behind the origin.
                distance = Vector3::Dot(transForward, graphic->get_transform()->get_position() - ray.get_origin()) /
                           Vector3::Dot(transForward, ray.get_direction());
                if (distance < 0)
                    continue;
            }
            // A graphic exactly as far away as the blocker loses to it.
            if (distance >= hitDistance)
                continue;
            RaycastResult castResult;
            castResult.m_GameObject = go;
            castResult.module = this;
            castResult.distance = distance;
            castResult.screenPosition = Vector2(eventPosition.x, eventPosition.y);
            castResult.displayIndex = displayIndex;
            // The list's size before the add, hence this entry's own position in it, counting what
            // was there before this call.
            castResult.index = float(resultAppendList->get_Count());
            castResult.depth = graphic->get_depth();
            castResult.sortingLayer = canvas->get_sortingLayerID();
            castResult.sortingOrder = canvas->get_sortingOrder();
            castResult.worldPosition = ray.get_origin() + ray.get_direction() * distance;
            // A graphic's forward axis points away from its viewer, so the surface normal is its
            // opposite.
            castResult.worldNormal = -graphicForward;
            resultAppendList->Add(castResult);
        }
    }

    void GraphicRaycaster::Raycast(Ref<Canvas> canvas, Ref<Camera> eventCamera, Vector2 pointerPosition,
                                   Ref<xk::List<Ref<Graphic>>> foundGraphics, Ref<xk::List<Ref<Graphic>>> results)
    {
        if (!s_SortedGraphics.raw())
            s_SortedGraphics = xk::New<xk::List<Ref<Graphic>>>();
        int32_t totalCount = foundGraphics->get_Count();
        for (int32_t i = 0; i < totalCount; ++i)
        {
            Ref<Graphic> graphic = foundGraphics->get_Item(i);
            // Not yet drawn by the canvas, not a target, or culled.
            if (graphic->get_depth() == -1 || !graphic->get_raycastTarget() ||
                graphic->get_canvasRenderer()->get_cull())
                continue;
            // The plain rectangle test comes before the graphic's own Raycast, so that the filters
            // consulted there run only for graphics under the pointer.
            if (!RectTransformUtility::RectangleContainsScreenPoint(graphic->get_rectTransform(), pointerPosition,
                                                                    eventCamera))
                continue;
            // Judges the graphic by the position of its transform alone: if that lies beyond the
            // far plane, the whole graphic is skipped.
            if (eventCamera && eventCamera->WorldToScreenPoint(graphic->get_rectTransform()->get_position()).z >
                                   eventCamera->get_farClipPlane())
                continue;
            if (graphic->Raycast(pointerPosition, eventCamera))
                s_SortedGraphics->Add(graphic);
        }
        SortGreatestDepthFirst(s_SortedGraphics);
        for (int32_t i = 0; i < s_SortedGraphics->get_Count(); ++i)
            results->Add(s_SortedGraphics->get_Item(i));
        // The list is not cleared on entry, so emptying it here is what keeps these graphics out
        // of the next raycast, whichever raycaster makes it.
        s_SortedGraphics->Clear();
    }
} // namespace KolviEngine::UI
