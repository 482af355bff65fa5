// The physics raycasters over the physics queries of the reflection cache. The cache binds
// the 3D and the 2D queries, and with no world the raycasters hit nothing; with stand-in
// queries put into the cache they must order, number and place their hits and reuse their
// buffers.
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/Physics2D/Physics2DModule.h"

#include "KolviEngine/Camera.h"
#include "KolviEngine/Collider.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Transform.h"
#include "WidgetTestFixture.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/EventSystems/PhysicsRaycaster.h"
#include "ui/ReflectionMethodsCache.h"
#include "xk/string.h"
#include "xk/test/collect.h"
#include "xk/test/kept.h"

#include <string>
#include <vector>

namespace physics_raycaster_tests
{
    using namespace KolviEngine::EventSystems;
    using KolviEngine::Camera;
    using KolviEngine::GameObject;
    using KolviEngine::Ray;
    using KolviEngine::RaycastHit;
    using KolviEngine::RaycastHit2D;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using KolviEngine::UI::ReflectionMethodsCache;
    using xk::Ref;

    // Fixture that lets a test swap the physics queries in the shared cache for lambdas of its
    // own. SetUp keeps the original delegates and TearDown puts them back; in between, a raycaster
    // calls whatever the test has placed there, so the hits are known exactly without a physics
    // world.
    class PhysicsRaycasterTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            // The colliders the stand-in hits name, and the queries' internal calls.
            PhysicsModule::Register();
            Physics2DModule::Register();
            WidgetTest::SetUp();
            m_Cache = ReflectionMethodsCache::get_Singleton();
            // These four are the delegates the tests overwrite. A test that replaces another one,
            // such as raycast2D, has to have it kept here and restored in TearDown as well.
            m_Saved3DAll.Keep(m_Cache->raycast3DAll);
            m_Saved3DNonAlloc.Keep(m_Cache->getRaycastNonAlloc);
            m_Saved2DAll.Keep(m_Cache->getRayIntersectionAll);
            m_Saved2DNonAlloc.Keep(m_Cache->getRayIntersectionAllNonAlloc);
            Ref<GameObject> events = MakeUI("EventSystem");
            m_Events = Add<EventSystem>(events, "EventSystems.EventSystem");
            m_CameraObject = MakeUI("Camera");
            AddNative(m_CameraObject, "Camera");
            // The index in m_Targets follows this order: 0 is Near, 1 is Middle, 2 is Far. The
            // tests pick targets by index and read them back by name.
            for (const char* name : {"Near", "Middle", "Far"})
            {
                m_Targets.push_back(MakeUI(name));
                // A 3D hit refers to a collider, not to an object, so each target needs one before
                // Hit3D can name it.
                AddNative(m_Targets.back(), "BoxCollider");
            }
        }
        void TearDown() override
        {
            // The cache is a singleton and outlives the test, while the replacement lambdas refer
            // to locals of the test body. Left in place, they would be called by a later raycast
            // after those locals are gone.
            m_Cache->raycast3DAll = m_Saved3DAll.Get();
            m_Cache->getRaycastNonAlloc = m_Saved3DNonAlloc.Get();
            m_Cache->getRayIntersectionAll = m_Saved2DAll.Get();
            m_Cache->getRayIntersectionAllNonAlloc = m_Saved2DNonAlloc.Get();
            WidgetTest::TearDown();
        }

        // A pointer at a position in screen pixels, with (400, 300) as the centre of the screen in
        // these tests.
        Ref<PointerEventData> PointerAt(float x, float y)
        {
            Ref<PointerEventData> data = xk::New<PointerEventData>(m_Events);
            data->position = Vector2(x, y);
            return data;
        }
        // Builds a hit as a query would report it. The collider is stored by instance ID, from
        // which the raycaster has to find its way back to the object, so the object must already
        // have a collider. Point and normal follow from the distance: 2 gives the point (0, 0, 2),
        // facing back along -z.
        static RaycastHit Hit3D(Ref<GameObject> go, float distance)
        {
            RaycastHit hit;
            Ref<KolviEngine::Component> collider = go->GetComponent(xk::TypeOf<KolviEngine::Collider>());
            hit.m_Collider = collider->GetInstanceID();
            hit.m_Distance = distance;
            hit.m_Point = Vector3(0, 0, distance);
            hit.m_Normal = Vector3(0, 0, -1);
            return hit;
        }
        // Turns results into text such as "Near@0 Far@1", name and index in list order, so that
        // one comparison covers which objects were hit, their order and their numbering.
        static std::string Names(const Ref<xk::List<RaycastResult>>& results)
        {
            std::string text;
            for (int32_t i = 0; i < results->get_Count(); ++i)
            {
                const RaycastResult& r = results->get_Item(i);
                text += (text.empty() ? "" : " ") + xk::test::Utf8(r.m_GameObject->get_name().raw()) + "@" +
                        std::to_string(int(r.index));
            }
            return text;
        }

        Ref<ReflectionMethodsCache> m_Cache;
        // One holder for each original delegate, filled in SetUp and read in TearDown.
        xk::test::Kept<ReflectionMethodsCache::RaycastAllCallback> m_Saved3DAll;
        xk::test::Kept<ReflectionMethodsCache::GetRaycastNonAllocCallback> m_Saved3DNonAlloc;
        xk::test::Kept<ReflectionMethodsCache::GetRayIntersectionAllCallback> m_Saved2DAll;
        xk::test::Kept<ReflectionMethodsCache::GetRayIntersectionAllNonAllocCallback> m_Saved2DNonAlloc;
        Ref<EventSystem> m_Events;
        Ref<GameObject> m_CameraObject;
        std::vector<Ref<GameObject>> m_Targets;
    };

    TEST_F(PhysicsRaycasterTest, NoWorldHitsNothing)
    {
        Run(
            [&]
            {
                // Both modules' queries are bound; neither has a world here.
                EXPECT_TRUE(m_Cache->raycast3DAll.raw());
                EXPECT_TRUE(m_Cache->getRaycastNonAlloc.raw());
                EXPECT_TRUE(m_Cache->raycast2D.raw());
                EXPECT_TRUE(m_Cache->getRayIntersectionAll.raw());
                EXPECT_TRUE(m_Cache->getRayIntersectionAllNonAlloc.raw());
                Ref<PhysicsRaycaster> raycaster3D =
                    Add<PhysicsRaycaster>(m_CameraObject, "EventSystems.PhysicsRaycaster");
                Ref<Physics2DRaycaster> raycaster2D =
                    Add<Physics2DRaycaster>(m_CameraObject, "EventSystems.Physics2DRaycaster");
                Ref<xk::List<RaycastResult>> results = xk::New<xk::List<RaycastResult>>();
                // The limit chooses the query: 0 takes the one that returns all hits in an array
                // of its own, a positive number the one that fills a buffer. Both paths have to
                // manage with no hits.
                for (int32_t max : {0, 5})
                {
                    raycaster3D->set_maxRayIntersections(max);
                    raycaster2D->set_maxRayIntersections(max);
                    // Both raycasters append to the same list, which is not cleared in between, so
                    // a count of zero speaks for both of them and for both limits.
                    raycaster3D->Raycast(PointerAt(400, 300), results);
                    raycaster2D->Raycast(PointerAt(400, 300), results);
                    EXPECT_EQ(results->get_Count(), 0) << max;
                }
                // The event system asks them with the graphic raycasters and finds nothing either.
                m_Events->RaycastAll(PointerAt(400, 300), results);
                EXPECT_EQ(results->get_Count(), 0);
            });
    }

    TEST_F(PhysicsRaycasterTest, HitsComeNearestFirstNumberedInAppendOrder)
    {
        Run(
            [&]
            {
                Ref<PhysicsRaycaster> raycaster =
                    Add<PhysicsRaycaster>(m_CameraObject, "EventSystems.PhysicsRaycaster");
                Ref<Camera> camera = m_CameraObject->GetComponent<Camera>();
                // Zero also means "not asked": the lambda overwrites it, and the end of the test
                // uses that to see whether the query ran at all.
                int32_t askedMask = 0;
                float askedDistance = 0;
                // No limit has been set on this raycaster, so by default it asks the all-hits
                // query; the buffer query is left as it was.
                m_Cache->raycast3DAll = xk::MakeDelegate<ReflectionMethodsCache::RaycastAllCallback>(
                    [&](Ray, float distance, int32_t mask)
                    {
                        askedDistance = distance;
                        askedMask = mask;
                        Ref<xk::Array<RaycastHit>> hits = xk::Array<RaycastHit>::New(3);
                        // The hits come out of order on purpose, at distances 5, 2 and 9. Sorted
                        // they are 2, 5, 9, that is Near, Middle, Far.
                        hits->at_unchecked(0) = Hit3D(m_Targets[1], 5);
                        hits->at_unchecked(1) = Hit3D(m_Targets[0], 2);
                        hits->at_unchecked(2) = Hit3D(m_Targets[2], 9);
                        return hits;
                    });
                // The camera sees every layer: the event mask is the query's.
                raycaster->set_eventMask(0x0F0F);
                // Only layers allowed by both the raycaster's mask and the camera's culling mask
                // count. With a camera that sees every layer, 0x0F0F comes through unchanged.
                EXPECT_EQ(raycaster->get_finalEventMask(), 0x0F0F & camera->get_cullingMask());

                Ref<xk::List<RaycastResult>> results = xk::New<xk::List<RaycastResult>>();
                // A result already in the list: the indices go on from it.
                RaycastResult earlier;
                earlier.m_GameObject = m_CameraObject;
                results->Add(earlier);
                raycaster->Raycast(PointerAt(400, 300), results);
                // A hit's index is the length of the list when it is appended: with one result
                // already there, Near gets 1, Middle 2 and Far 3.
                EXPECT_EQ(Names(results), "Camera@0 Near@1 Middle@2 Far@3");
                // The combined mask must also reach the query, not just be reported by the getter.
                EXPECT_EQ(askedMask, 0x0F0F & camera->get_cullingMask());
                // The ray through the screen's centre runs along the view axis: the far clip
                // distance less the near one.
                EXPECT_NEAR(askedDistance, camera->get_farClipPlane() - camera->get_nearClipPlane(), 1e-2f);
                // Item 0 is the result that was there before, so the nearest hit is item 1.
                const RaycastResult& nearest = results->get_Item(1);
                EXPECT_EQ(nearest.distance, 2.0f);
                EXPECT_EQ(nearest.worldPosition, Vector3(0, 0, 2));
                EXPECT_EQ(nearest.worldNormal, Vector3(0, 0, -1));
                EXPECT_EQ(nearest.screenPosition, Vector2(400, 300));
                // Identity is what counts here: the result must name this very raycaster, so both
                // sides are compared as plain addresses.
                EXPECT_EQ(static_cast<void*>(nearest.module.raw()), static_cast<void*>(raycaster.raw()));

                // Outside the camera's pixel rectangle nothing is asked.
                askedMask = 0;
                results->Clear();
                // x = 900 lies past the right edge of a screen whose centre is at 400. The mask
                // staying 0 shows that the query was never called, which an empty result alone
                // would not prove.
                raycaster->Raycast(PointerAt(900, 300), results);
                EXPECT_EQ(results->get_Count(), 0);
                EXPECT_EQ(askedMask, 0);
            });
    }

    TEST_F(PhysicsRaycasterTest, TheHitBufferIsMadeOnlyWhenItsSizeChanges)
    {
        Run(
            [&]
            {
                Ref<PhysicsRaycaster> raycaster3D =
                    Add<PhysicsRaycaster>(m_CameraObject, "EventSystems.PhysicsRaycaster");
                // The address of the buffer passed to each call, in call order. Comparing
                // neighbours shows whether the raycaster kept its buffer or made another.
                std::vector<void*> buffers3D;
                bool overcount = false;
                // The lambda holds its locals by reference, so the loop below can change overcount
                // between raycasts without installing a new delegate.
                m_Cache->getRaycastNonAlloc = xk::MakeDelegate<ReflectionMethodsCache::GetRaycastNonAllocCallback>(
                    [&](Ray, Ref<xk::Array<RaycastHit>> buffer, float, int32_t)
                    {
                        buffers3D.push_back(buffer.raw());
                        EXPECT_EQ(buffer->get_Length(), raycaster3D->get_maxRayIntersections());
                        // A reused buffer still holds the hits of the previous call, so it is
                        // wiped before this call's two are written. Two are written without bounds
                        // checks, so the limits used with this query must be at least 2.
                        for (int32_t i = 0; i < buffer->get_Length(); ++i)
                            buffer->at_unchecked(i) = RaycastHit();
                        // The far hit is written first, so "Near@0 Far@1" can only come from
                        // sorting.
                        buffer->at_unchecked(0) = Hit3D(m_Targets[2], 7);
                        buffer->at_unchecked(1) = Hit3D(m_Targets[0], 1);
                        // A count beyond the buffer is read no further than the buffer.
                        return overcount ? buffer->get_Length() + 4 : 2;
                    });
                // Without a limit the all-hits query answers an array of its own.
                m_Cache->raycast3DAll = xk::MakeDelegate<ReflectionMethodsCache::RaycastAllCallback>(
                    [&](Ray, float, int32_t)
                    {
                        // Only Middle is returned here, so the name in the result tells which of
                        // the two queries was used.
                        Ref<xk::Array<RaycastHit>> hits = xk::Array<RaycastHit>::New(1);
                        hits->at_unchecked(0) = Hit3D(m_Targets[1], 3);
                        return hits;
                    });
                Ref<xk::List<RaycastResult>> results = xk::New<xk::List<RaycastResult>>();
                struct Case
                {
                    // The limit to set before the raycast; 0 stands for no limit.
                    int32_t max;
                    bool newBuffer; // with a limit: the query got another buffer than last time
                    bool overcount;
                    const char* names;
                };
                // The cases run in order and each depends on the one before. Limit 5 makes a
                // buffer and then reuses it; so does limit 2, whose first call reports 2 + 4 = 6
                // hits for a buffer of two and must still give two results. After the unlimited
                // case, 2 needs a new buffer again although the last one had that size: passing
                // through 0 counts as a change.
                const Case cases[] = {
                    {5, true, false, "Near@0 Far@1"}, {5, false, false, "Near@0 Far@1"},
                    {2, true, true, "Near@0 Far@1"},  {2, false, false, "Near@0 Far@1"},
                    {0, false, false, "Middle@0"},    {2, true, false, "Near@0 Far@1"},
                };
                for (const Case& c : cases)
                {
                    raycaster3D->set_maxRayIntersections(c.max);
                    overcount = c.overcount;
                    results->Clear();
                    const size_t before = buffers3D.size();
                    // Before the first call there is no buffer to compare with; null differs from
                    // every real one, so the first counts as new.
                    void* last = before > 0 ? buffers3D.back() : nullptr;
                    raycaster3D->Raycast(PointerAt(100, 100), results);
                    EXPECT_EQ(Names(results), c.names) << c.max;
                    // Without a limit the buffer query must not be called, so there is no new
                    // address to compare.
                    if (c.max == 0)
                    {
                        EXPECT_EQ(buffers3D.size(), before);
                        continue;
                    }
                    // Exactly one query for each raycast. The assertion also guarantees that the
                    // list is not empty when its last element is read.
                    ASSERT_EQ(buffers3D.size(), before + 1) << c.max;
                    EXPECT_EQ(buffers3D.back() != last, c.newBuffer) << c.max;
                }

                // The 2-D raycaster keeps the query's order and measures from its camera.
                for (const Ref<GameObject>& target : m_Targets)
                    AddNative(target, "PolygonCollider2D");
                Ref<Physics2DRaycaster> raycaster2D =
                    Add<Physics2DRaycaster>(m_CameraObject, "EventSystems.Physics2DRaycaster");
                // The camera stands right behind the hit point used below: from (3, 4, -6) to (3,
                // 4, 0) is 6 units along z.
                m_CameraObject->get_transform()->set_position(Vector3(3, 4, -6));
                std::vector<void*> buffers2D;
                m_Cache->getRayIntersectionAllNonAlloc =
                    xk::MakeDelegate<ReflectionMethodsCache::GetRayIntersectionAllNonAllocCallback>(
                        [&](Ray, Ref<xk::Array<RaycastHit2D>> buffer, float, int32_t)
                        {
                            buffers2D.push_back(buffer.raw());
                            for (int32_t i = 0; i < 2; ++i)
                            {
                                RaycastHit2D& hit = buffer->at_unchecked(i);
                                // The first hit is Far and the second Middle, for i = 0 and 1.
                                hit.m_Collider = m_Targets[size_t(2 - i)]
                                                     ->GetComponent(xk::TypeOf<KolviEngine::Collider2D>())
                                                     ->GetInstanceID();
                                // Distances 10 and then 9, so the second hit is the nearer one by
                                // the query's own measure. If the raycaster sorted by it, the
                                // order of the names would turn round.
                                hit.m_Distance = float(10 - i);
                                hit.m_Point = Vector2(3, 4);
                                hit.m_Normal = Vector2(0, 1);
                            }
                            // The buffer has room for three but only two elements are filled; the
                            // count keeps the raycaster from reading the third.
                            return 2;
                        });
                raycaster2D->set_maxRayIntersections(3);
                // The same limit twice, so that the two recorded buffers can be compared.
                for (int run = 0; run < 2; ++run)
                {
                    results->Clear();
                    raycaster2D->Raycast(PointerAt(100, 100), results);
                    EXPECT_EQ(Names(results), "Far@0 Middle@1");
                }
                ASSERT_EQ(buffers2D.size(), 2u);
                EXPECT_EQ(buffers2D[0], buffers2D[1]);
                // 6, not the 10 the hit carried: the distance is worked out from the camera's
                // position to the hit point.
                EXPECT_EQ(results->get_Item(0).distance, 6.0f);
                // A 2D hit has no depth of its own, so point and normal are extended with z = 0.
                EXPECT_EQ(results->get_Item(0).worldPosition, Vector3(3, 4, 0));
                EXPECT_EQ(results->get_Item(0).worldNormal, Vector3(0, 1, 0));
            });
    }
} // namespace physics_raycaster_tests
