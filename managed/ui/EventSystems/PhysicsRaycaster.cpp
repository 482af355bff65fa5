/*
 * Casts a ray from the event camera through the pointer and appends one result per collider hit,
 * for 3D and for 2D physics. Both Raycast methods take the same path: ComputeRayAndDistance turns
 * the pointer into a ray and a reach or rejects the event, QueryHits fills a hit buffer, and the
 * hits are copied into results. The physics queries are reached through a shared cache of
 * callables and may be absent, which counts as no hits. The buffer and the last limit are kept
 * between calls so that a fixed limit reuses its array.
 */
#include "ui/EventSystems/PhysicsRaycaster.h"

#include "KolviEngine/Display.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Transform.h"
#include "ui/ClassTables.h"
#include "ui/ReflectionMethodsCache.h"

#include <cmath>

using KolviEngine::EventSystems::Physics2DRaycaster;
using KolviEngine::EventSystems::PhysicsRaycaster;

// clang-format off
XK_BEGIN_CLASS(PhysicsRaycaster::RaycastHitComparer, "KolviEngine.UI.dll", "", "RaycastHitComparer", xk::TA_NestedPublic | xk::TA_Sealed)
    XK_NESTED_IN(PhysicsRaycaster)
    XK_STATIC_FIELD(instance, xk::FA_Public)
    XK_CCTOR()
    XK_CTOR()
    XK_METHOD(Compare, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(PhysicsRaycaster, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "PhysicsRaycaster", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU(u"Event/Physics Raycaster"_s), KOLVI_UI_REQUIRES(KolviEngine::Camera))
    XK_FIELD(m_EventCamera, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_EventMask, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_MaxRayIntersections, xk::FA_Family, KOLVI_UI_SERIALIZED)
    XK_FIELD(m_LastMaxRayIntersections, xk::FA_Family | xk::FA_NotSerialized)
    XK_FIELD(m_Hits, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(get_eventCamera, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_depth, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_finalEventMask, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_eventMask, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_eventMask, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_maxRayIntersections, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_maxRayIntersections, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(ComputeRayAndDistance, xk::MA_Family)
    XK_METHOD(Raycast, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
XK_BEGIN_CLASS(Physics2DRaycaster, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "Physics2DRaycaster", xk::TA_Public)
    XK_CLASS_ATTRS(KOLVI_UI_MENU(u"Event/Physics 2D Raycaster"_s), KOLVI_UI_REQUIRES(KolviEngine::Camera))
    XK_FIELD(m_Hits2D, xk::FA_Private | xk::FA_NotSerialized)
    XK_CTOR()
    XK_METHOD(Raycast, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::EventSystems
{
    namespace
    {
        // The hits of one ray: with no limit, the all-hits query's new array; with a limit,
        // the non-allocating query into `buffer`, made again only when the limit changed,
        // its answer read no further than the buffer. 0 when the query is absent.
        template <class Hit, class AllQuery, class NonAllocQuery>
        int32_t QueryHits(const Ref<AllQuery>& all, const Ref<NonAllocQuery>& nonAlloc, const Ray& ray, float distance,
                          int32_t mask, int32_t limit, int32_t& lastLimit, Ref<xk::Array<Hit>>& buffer)
        {
            // A limit of 0 means unlimited, and that case allocates through the query each time. A
            // non-zero limit trades completeness for a reused array.
            if (limit == 0)
            {
                if (!all.raw())
                    return 0;
                // The answer is no buffer of the limit's size: the next limit makes one.
                buffer = all->Invoke(ray, distance, mask);
                // Forces a new array when a limit returns. With limits 8, 0, 8 and three hits in
                // the middle call, the buffer is left three long; if lastLimit still said 8, the
                // third call would reuse it and could report no more than three hits.
                lastLimit = 0;
                return buffer.raw() ? buffer->get_Length() : 0;
            }
            if (!nonAlloc.raw())
                return 0;
            if (lastLimit != limit)
            {
                buffer = xk::Array<Hit>::New(limit);
                lastLimit = limit;
            }
            const int32_t count = nonAlloc->Invoke(ray, buffer, distance, mask);
            // Callers index the buffer unchecked up to this count, so it has to lie between 0 and
            // the length. With a buffer of 4, an answer of -1 becomes 0 and 6 becomes 4.
            return count < 0 ? 0 : (count > buffer->get_Length() ? buffer->get_Length() : count);
        }
    } // namespace

    // Creates the instance when the class is initialised; Shared also creates it on demand, so
    // either may come first.
    void PhysicsRaycaster::RaycastHitComparer::cctor()
    {
        Shared();
    }

    Ref<PhysicsRaycaster::RaycastHitComparer> PhysicsRaycaster::RaycastHitComparer::Shared()
    {
        if (!instance.raw())
            instance = xk::New<RaycastHitComparer>();
        return instance;
    }

    // Orders by distance, nearest first: 2.0 against 5.0 gives -1. Comparing rather than
    // subtracting matters because a difference such as 0.3 would become 0 as an integer.
    int32_t PhysicsRaycaster::RaycastHitComparer::Compare(RaycastHit x, RaycastHit y)
    {
        const float a = x.get_distance(), b = y.get_distance();
        return a < b ? -1 : (b < a ? 1 : 0);
    }

    // Prefers the camera on this object and remembers it. The main camera is a fallback that is
    // not stored, so a camera added here later is still found. The result can be null, and the
    // callers test for it.
    Ref<Camera> PhysicsRaycaster::get_eventCamera()
    {
        if (!m_EventCamera)
            m_EventCamera = GetComponent<Camera>();
        return m_EventCamera ? m_EventCamera : Camera::get_main();
    }

    int32_t PhysicsRaycaster::get_depth()
    {
        Ref<Camera> camera = get_eventCamera();
        // The conversion drops the fraction, so camera depths 1.2 and 1.9 both give 1. With no
        // camera the value is 16777215.
        return camera ? int32_t(camera->get_depth()) : 0xFFFFFF;
    }

    int32_t PhysicsRaycaster::get_finalEventMask()
    {
        Ref<Camera> camera = get_eventCamera();
        // A layer must be in both masks to be hit: a culling mask of binary 0111 and an event mask
        // of 0101 leave 0101.
        return camera ? camera->get_cullingMask() & m_EventMask : kNoEventMaskSet;
    }

    // Returns false when there is no camera, the pointer is on another display or it lies outside
    // the camera's rectangle. The ray and distance are written only on success. The display index
    // is written only when a display position was reported, so callers start it at 0.
    bool PhysicsRaycaster::ComputeRayAndDistance(Ref<PointerEventData> eventData, Ray& ray, int32_t& eventDisplayIndex,
                                                 float& distanceToClipPlane)
    {
        Ref<Camera> camera = get_eventCamera();
        if (!camera)
            return false;
        Vector3 eventPosition = Display::RelativeMouseAt(Vector3(eventData->position));
        if (eventPosition != Vector3::get_zero())
        {
            // The z of the relative position carries the display number, while x and y are the
            // position on that display. This test comes before the rectangle test, since the
            // rectangle means nothing for another display's coordinates.
            eventDisplayIndex = int32_t(eventPosition.z);
            if (eventDisplayIndex != camera->get_targetDisplay())
                return false;
        }
        else
        {
            // The platform reports no displays: the pointer position as it is.
            eventPosition = Vector3(eventData->position);
        }
        if (!camera->get_pixelRect().Contains(eventPosition))
            return false;
        ray = camera->ScreenPointToRay(eventPosition);
        const float projectionDirection = ray.get_direction().z;
        // Stretches the depth between the clip planes along a slanted ray: near 0.3, far 1000.3
        // and a z direction of 0.5 give 1000 / 0.5 = 2000. The absolute value keeps it positive
        // for a negative z, and a z close to 0 gives infinity instead of a division by almost
        // nothing.
        distanceToClipPlane =
            Mathf::Approximately(0.0f, projectionDirection)
                ? INFINITY
                : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / projectionDirection);
        return true;
    }

    void PhysicsRaycaster::Raycast(Ref<PointerEventData> eventData, Ref<xk::List<RaycastResult>> resultAppendList)
    {
        Ray ray;
        int32_t displayIndex = 0;
        float distanceToClipPlane = 0;
        if (!ComputeRayAndDistance(eventData, ray, displayIndex, distanceToClipPlane))
            return;
        Ref<UI::ReflectionMethodsCache> physics = UI::ReflectionMethodsCache::get_Singleton();
        const int32_t hitCount =
            QueryHits(physics->raycast3DAll, physics->getRaycastNonAlloc, ray, distanceToClipPlane,
                      get_finalEventMask(), m_MaxRayIntersections, m_LastMaxRayIntersections, m_Hits);
        // Besides saving work, this keeps m_Hits from being touched when there are no hits, as it
        // may then be null.
        if (hitCount > 1)
        {
            RaycastHit* hits = m_Hits->data();
            Ref<RaycastHitComparer> nearestFirst = RaycastHitComparer::Shared();
            // Insertion sort in the buffer itself: nothing allocated, and the hit counts are small.
            for (int32_t i = 1; i < hitCount; ++i)
            {
                RaycastHit hit = hits[i];
                int32_t j = i - 1;
                // Moves farther hits one place right until the slot for this one is open:
                // distances 5, 2, 4 become 2, 5, 4 and then 2, 4, 5. The strict comparison leaves
                // equally distant hits in the order the query gave them.
                while (j >= 0 && nearestFirst->Compare(hit, hits[j]) < 0)
                {
                    hits[j + 1] = hits[j];
                    --j;
                }
                hits[j + 1] = hit;
            }
        }
        for (int32_t b = 0; b < hitCount; ++b)
        {
            const RaycastHit& hit = m_Hits->at_unchecked(b);
            // A hit without a collider has no game object to report, so it yields no result.
            if (!hit.get_collider())
                continue;
            RaycastResult result;
            result.m_GameObject = hit.get_collider()->get_gameObject();
            result.module = this;
            result.distance = hit.get_distance();
            result.worldPosition = hit.get_point();
            result.worldNormal = hit.get_normal();
            result.screenPosition = eventData->position;
            result.displayIndex = displayIndex;
            // Read before the Add, so it equals the position the result takes in the list. The
            // list may already hold results: with three in it, the first one here gets index 3.
            result.index = float(resultAppendList->get_Count());
            result.sortingLayer = 0;
            result.sortingOrder = 0;
            resultAppendList->Add(result);
        }
    }

    // Unlike the 3D version it leaves the hits in the order the query returned them. The limit
    // fields are inherited, but the buffer is its own because the hit type differs.
    void Physics2DRaycaster::Raycast(Ref<PointerEventData> eventData, Ref<xk::List<RaycastResult>> resultAppendList)
    {
        Ray ray;
        int32_t displayIndex = 0;
        float distanceToClipPlane = 0;
        if (!ComputeRayAndDistance(eventData, ray, displayIndex, distanceToClipPlane))
            return;
        Ref<UI::ReflectionMethodsCache> physics = UI::ReflectionMethodsCache::get_Singleton();
        const int32_t hitCount =
            QueryHits(physics->getRayIntersectionAll, physics->getRayIntersectionAllNonAlloc, ray, distanceToClipPlane,
                      get_finalEventMask(), m_MaxRayIntersections, m_LastMaxRayIntersections, m_Hits2D);
        Ref<Camera> camera = get_eventCamera();
        for (int32_t b = 0; b < hitCount; ++b)
        {
            const RaycastHit2D& hit = m_Hits2D->at_unchecked(b);
            if (!hit.get_collider())
                continue;
            Ref<GameObject> go = hit.get_collider()->get_gameObject();
            Ref<Renderer> renderer = go->GetComponent<Renderer>();
            // 2D hits have no depth, so the point is placed on the plane z = 0.
            const Vector3 point(hit.get_point().x, hit.get_point().y, 0.0f);
            RaycastResult result;
            result.m_GameObject = go;
            result.module = this;
            // Measured from the camera to that point, not taken from the hit: a camera at (0, 0,
            // -10) and a hit at (3, 4) give the root of 125, about 11.18.
            result.distance = Vector3::Distance(camera->get_transform()->get_position(), point);
            result.worldPosition = point;
            result.worldNormal = Vector3(hit.get_normal().x, hit.get_normal().y, 0.0f);
            result.screenPosition = eventData->position;
            result.displayIndex = displayIndex;
            result.index = float(resultAppendList->get_Count());
            // The renderer is optional. A collider without one reports layer 0 and order 0, the
            // same values the 3D raycaster gives every hit.
            result.sortingLayer = renderer ? renderer->get_sortingLayerID() : 0;
            result.sortingOrder = renderer ? renderer->get_sortingOrder() : 0;
            resultAppendList->Add(result);
        }
    }
} // namespace KolviEngine::EventSystems
