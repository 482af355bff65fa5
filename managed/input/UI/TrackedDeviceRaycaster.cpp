/*
 * Casts a tracked pointer's ray at the graphics of the raycaster's canvas and appends what it hits
 * to the caller's list. The ray's length is first cut by the distance limit and the physics
 * blockers; then the canvas's graphics are tested, sorted by depth and filtered by that length.
 * Without a canvas or its world camera there are no results. The per-instance cache holds one
 * cast's hits, while the static list is scratch space shared by the instances, so a cast must not
 * start while another is collecting.
 */
#include "input/UI/TrackedDeviceRaycaster.h"

#include "KolviEngine/Plane.h"
#include "input/UI/PointerModel.h"
#include "ui/ClassTables.h"
#include "ui/GraphicRegistry.h"
#include "ui/ReflectionMethodsCache.h"

namespace kui = KolviEngine::InputSystem::UI;
using KolviEngine::EventSystems::PointerEventData;
using KolviEngine::EventSystems::RaycastResult;

// clang-format off
XK_BEGIN_STRUCT(kui::TrackedDeviceRaycaster::RaycastHitData, "Kolvi.InputSystem.dll", "", "RaycastHitData", xk::TA_NestedPrivate)
    XK_NESTED_IN(kui::TrackedDeviceRaycaster)
    XK_FIELD(m_Graphic, xk::FA_Private)
    XK_FIELD(worldHitPosition, xk::FA_Public)
    XK_FIELD(screenPosition, xk::FA_Public)
    XK_FIELD(distance, xk::FA_Public)
    XK_METHOD(get_graphic, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
XK_BEGIN_CLASS(kui::TrackedDeviceRaycaster, "Kolvi.InputSystem.dll", "KolviEngine.InputSystem.UI", "TrackedDeviceRaycaster", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU(u"Event/Tracked Device Raycaster"_s))
    XK_FIELD(m_RaycastResultsCache, xk::FA_Private | xk::FA_NotSerialized)
    XK_FIELD(m_IgnoreReversedGraphics, xk::FA_Private, KOLVI_UI_FORMERLY(u"ignoreReversedGraphics"_s))
    XK_FIELD(m_CheckFor2DOcclusion, xk::FA_Private, KOLVI_UI_FORMERLY(u"checkFor2DOcclusion"_s))
    XK_FIELD(m_CheckFor3DOcclusion, xk::FA_Private, KOLVI_UI_FORMERLY(u"checkFor3DOcclusion"_s))
    XK_FIELD(m_MaxDistance, xk::FA_Private, XK_ATTRS(XK_ATTR(KolviEngine::SerializeField), XK_ATTR(KolviEngine::TooltipAttribute, u"Maximum distance (in 3D world space) that rays are traced to find a hit."_s)))
    XK_FIELD(m_BlockingMask, xk::FA_Private, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_Canvas, xk::FA_Private | xk::FA_NotSerialized)
    XK_STATIC_FIELD(s_Instances, xk::FA_Assembly)
    XK_STATIC_FIELD(s_SortedGraphics, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(get_ignoreReversedGraphics, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_ignoreReversedGraphics, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_checkFor2DOcclusion, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_checkFor2DOcclusion, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_checkFor3DOcclusion, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_checkFor3DOcclusion, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_maxDistance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_maxDistance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_blockingMask, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_blockingMask, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_canvas, xk::MA_Private | xk::MA_SpecialName)
    XK_METHOD(get_eventCamera, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(OnEnable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD(OnDisable, xk::MA_Family | xk::MA_Virtual)
    XK_METHOD_SIG(Raycast, void(Ref<KolviEngine::EventSystems::PointerEventData>, Ref<xk::List<KolviEngine::EventSystems::RaycastResult>>), xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(PerformRaycast, xk::MA_Assembly)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::InputSystem::UI
{
    void TrackedDeviceRaycaster::ctor()
    {
        m_RaycastResultsCache = xk::New<xk::List<RaycastHitData>>();
    }

    // The canvas is looked up on the same object and kept; while none is found, the next call
    // looks again.
    Ref<Canvas> TrackedDeviceRaycaster::get_canvas()
    {
        if (m_Canvas)
            return m_Canvas;
        m_Canvas = GetComponent<Canvas>();
        return m_Canvas;
    }

    Ref<Camera> TrackedDeviceRaycaster::get_eventCamera()
    {
        Ref<Canvas> canvas = get_canvas();
        return canvas ? canvas->get_worldCamera() : Ref<Camera>();
    }

    // The list is made by the first instance enabled. Adding at the end means that an instance
    // disabled and enabled again goes behind the others.
    void TrackedDeviceRaycaster::OnEnable()
    {
        BaseRaycaster::OnEnable();
        if (!s_Instances.raw())
            s_Instances = xk::New<xk::List<Ref<TrackedDeviceRaycaster>>>();
        s_Instances->Add(Ref<TrackedDeviceRaycaster>(this));
    }

    void TrackedDeviceRaycaster::OnDisable()
    {
        if (s_Instances.raw())
            s_Instances->Remove(Ref<TrackedDeviceRaycaster>(this));
        BaseRaycaster::OnDisable();
    }

    // The cast gives null for plain event data, so both that and a device pointer of another kind
    // leave the list untouched.
    void TrackedDeviceRaycaster::Raycast(Ref<PointerEventData> eventData, Ref<xk::List<RaycastResult>> resultAppendList)
    {
        Ref<DevicePointerEventData> device = xk::As<DevicePointerEventData>(eventData);
        if (device.raw() && device->pointerKind == PointerKind::Tracked)
            PerformRaycast(device, resultAppendList);
    }

    void TrackedDeviceRaycaster::PerformRaycast(Ref<DevicePointerEventData> eventData,
                                                Ref<xk::List<RaycastResult>> resultAppendList)
    {
        Ref<Canvas> canvas = get_canvas();
        if (!canvas || !get_eventCamera())
            return;
        // The device's forward is +z turned by its orientation: with no rotation a pointer at the
        // origin runs along (0, 0, 1).
        const Ray ray(eventData->trackedPosition, eventData->trackedOrientation * Vector3(0, 0, 1));
        // Hits at or beyond this distance are dropped. It starts at the limit, and the checks
        // below can make it smaller but not larger.
        float hitDistance = m_MaxDistance;
        if (m_CheckFor3DOcclusion || m_CheckFor2DOcclusion)
        {
            // The physics queries are reached through delegates that may be null; a check that is
            // switched on is then passed over.
            Ref<KolviEngine::UI::ReflectionMethodsCache> physics =
                KolviEngine::UI::ReflectionMethodsCache::get_Singleton();
            if (m_CheckFor3DOcclusion && physics->raycast3DAll.raw())
            {
                // The query gets the current length, and the first element of its answer is the
                // one that shortens the ray.
                Ref<xk::Array<RaycastHit>> hits = physics->raycast3DAll->Invoke(ray, hitDistance, m_BlockingMask);
                if (hits.raw() && hits->get_Length() > 0 && hits->at_unchecked(0).get_distance() < hitDistance)
                    hitDistance = hits->at_unchecked(0).get_distance();
            }
            if (m_CheckFor2DOcclusion && physics->getRayIntersectionAll.raw())
            {
                // This runs after the 3-D check so that its fraction applies to the ray already
                // shortened: a 3-D hit at 20 and a fraction of 0.25 leave 20 * 0.25 = 5.
                Ref<xk::Array<RaycastHit2D>> hits =
                    physics->getRayIntersectionAll->Invoke(ray, hitDistance, m_BlockingMask);
                if (hits.raw() && hits->get_Length() > 0 &&
                    hitDistance * hits->at_unchecked(0).get_fraction() < hitDistance)
                    hitDistance *= hits->at_unchecked(0).get_fraction();
            }
        }

        // The cache still holds the previous cast's hits at this point.
        m_RaycastResultsCache->Clear();
        CollectGraphicHits(canvas, ray, m_RaycastResultsCache);
        const int32_t count = m_RaycastResultsCache->get_Count();
        for (int32_t i = 0; i < count; ++i)
        {
            const RaycastHitData hit = m_RaycastResultsCache->get_Item(i);
            // A graphic faces the pointer when its forward axis runs with the ray: looking along
            // +z at an unturned graphic gives a dot product of 1, while looking back along -z
            // gives -1 and the hit is skipped.
            Ref<GameObject> go = hit.m_Graphic->get_gameObject();
            // Edge-on counts as turned away.
            if (m_IgnoreReversedGraphics &&
                !(Vector3::Dot(ray.get_direction(), go->get_transform()->get_rotation() * Vector3(0, 0, 1)) > 0.0f))
                continue;
            // The comparison is strict: a graphic exactly as far away as the blocker or the limit
            // is dropped.
            if (!(hit.distance < hitDistance))
                continue;
            RaycastResult result;
            result.m_GameObject = go;
            result.module = this;
            result.distance = hit.distance;
            // The index counts on from the results already in the list, so a raycaster appending
            // to a list of 2 starts at 2.
            result.index = float(resultAppendList->get_Count());
            result.depth = hit.m_Graphic->get_depth();
            result.worldPosition = hit.worldHitPosition;
            result.worldNormal = Vector3(0, 0, 0);
            result.screenPosition = hit.screenPosition;
            resultAppendList->Add(result);
        }
    }

    // The caller must have checked that the canvas has a camera, since it is used here without a
    // test.
    void TrackedDeviceRaycaster::CollectGraphicHits(Ref<Canvas> canvas, Ray ray, Ref<xk::List<RaycastHitData>> hits)
    {
        if (!s_SortedGraphics.raw())
            s_SortedGraphics = xk::New<xk::List<RaycastHitData>>();
        Ref<xk::List<Ref<KolviEngine::UI::Graphic>>> graphics =
            KolviEngine::UI::GraphicRegistry::GetGraphicsForCanvas(canvas);
        Ref<Camera> camera = get_eventCamera();
        s_SortedGraphics->Clear();
        const int32_t count = graphics->get_Count();
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<KolviEngine::UI::Graphic> graphic = graphics->get_Item(i);
            // A depth of -1 marks a graphic that has not been drawn yet.
            if (graphic->get_depth() == -1)
                continue;
            Vector3 worldPosition;
            float distance = 0;
            // The rectangle test comes first because the graphic's own test needs the crossing's
            // screen point.
            if (!RayHitsRectangle(graphic->get_rectTransform(), ray, worldPosition, distance))
                continue;
            const Vector3 screen = camera->WorldToScreenPoint(worldPosition);
            const Vector2 screenPosition(screen.x, screen.y);
            if (!graphic->Raycast(screenPosition, camera))
                continue;
            RaycastHitData hit;
            hit.m_Graphic = graphic;
            hit.worldHitPosition = worldPosition;
            hit.screenPosition = screenPosition;
            hit.distance = distance;
            s_SortedGraphics->Add(hit);
        }
        // Greater depth goes first: depths 0, 2 and 1 come out as 2, 1, 0.
        s_SortedGraphics->Sort([](const RaycastHitData& g1, const RaycastHitData& g2)
                               { return g2.m_Graphic->get_depth() < g1.m_Graphic->get_depth(); });
        for (int32_t i = 0; i < s_SortedGraphics->get_Count(); ++i)
            hits->Add(s_SortedGraphics->get_Item(i));
        // Emptied again so that the static list does not hold on to graphics between casts.
        s_SortedGraphics->Clear();
    }

    // The corners must run round the rectangle, so that c1 and c3 are the neighbours of both c0
    // and c2.
    bool TrackedDeviceRaycaster::RayHitsRectangle(Ref<RectTransform> rect, Ray ray, Vector3& worldPosition,
                                                  float& distance)
    {
        worldPosition = Vector3(0, 0, 0);
        distance = 0;
        Ref<xk::Array<Vector3>> corners = xk::Array<Vector3>::New(4);
        rect->GetWorldCorners(corners);
        const Vector3 c0 = corners->at_unchecked(0);
        const Vector3 c1 = corners->at_unchecked(1);
        const Vector3 c2 = corners->at_unchecked(2);
        const Vector3 c3 = corners->at_unchecked(3);
        const Plane plane(c0, c1, c2);
        float enter = 0;
        if (!plane.Raycast(ray, enter))
            return false;
        const Vector3 p = ray.GetPoint(enter);
        // Two opposite corners with two edges each bound the rectangle, and a point on an edge
        // counts as inside. With corners (-4, -3), (-4, 3), (4, 3), (4, -3) and p at (4.5, 0), p -
        // c2 is (0.5, -3) and c1 - c2 is (-8, 0); their dot product of -4 rejects the point.
        if (Vector3::Dot(p - c0, c3 - c0) < 0.0f || Vector3::Dot(p - c0, c1 - c0) < 0.0f ||
            Vector3::Dot(p - c2, c1 - c2) < 0.0f || Vector3::Dot(p - c2, c3 - c2) < 0.0f)
            return false;
        worldPosition = p;
        distance = enter;
        return true;
    }
} // namespace KolviEngine::InputSystem::UI
