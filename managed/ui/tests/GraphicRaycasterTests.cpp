// The graphic raycaster over a world-space canvas seen by a camera: graphics turned away
// from the camera, physics objects in front of the canvas (3D, 2D or both blocking), a
// pointer on another display, graphics beyond the far clip distance, and hits ordered by
// depth without a raycast allocating anything.
#include "KolviEngine/Camera.h"
#include "KolviEngine/Canvas.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Quaternion.h"
#include "KolviEngine/RectTransform.h"
#include "WidgetEnvironment.h"
#include "WidgetTestFixture.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/GraphicRaycaster.h"
#include "ui/Image.h"
#include "ui/ReflectionMethodsCache.h"
#include "xk/test/collect.h"
#include "xk/test/kept.h"

#include <gc/gc.h>

#include <string>

namespace graphic_raycaster_tests
{
    using namespace KolviEngine::EventSystems;
    using KolviEngine::Camera;
    using KolviEngine::GameObject;
    using KolviEngine::Quaternion;
    using KolviEngine::Ray;
    using KolviEngine::RaycastHit;
    using KolviEngine::RaycastHit2D;
    using KolviEngine::RectTransform;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using KolviEngine::UI::GraphicRaycaster;
    using KolviEngine::UI::Image;
    using KolviEngine::UI::ReflectionMethodsCache;
    using xk::Ref;
    using Blocking = GraphicRaycaster::BlockingObjects;

    class GraphicRaycasterTest : public widget_tests::WidgetTest
    {
      protected:
        // A camera at the origin looking along +z at a 4 x 4 world-space canvas 10 units
        // away, with a 2 x 2 image "Front" in its middle.
        void SetUp() override
        {
            WidgetTest::SetUp();
            // The cache is a singleton that outlives the test, so its two delegates are saved
            // before they are cleared. With both null no physics object can block, which is the
            // starting state of each test.
            m_Cache = ReflectionMethodsCache::get_Singleton();
            m_Saved3DAll.Keep(m_Cache->raycast3DAll);
            m_Saved2DAll.Keep(m_Cache->getRayIntersectionAll);
            m_Cache->raycast3DAll = nullptr;
            m_Cache->getRayIntersectionAll = nullptr;
            // The event system comes early because each PointerEventData made later is built on
            // it.
            m_Events = Add<EventSystem>(MakeUI("EventSystem"), "EventSystems.EventSystem");
            Ref<GameObject> cameraObject = MakeUI("Camera");
            AddNative(cameraObject, "Camera");
            m_Camera = cameraObject->GetComponent<Camera>();
            m_World = MakeUI("World");
            AddNative(m_World, "Canvas");
            Ref<KolviEngine::Canvas> canvas = m_World->GetComponent<KolviEngine::Canvas>();
            canvas->set_renderMode(KolviEngine::RenderMode::WorldSpace);
            canvas->set_worldCamera(m_Camera);
            Rect(m_World)->set_sizeDelta(Vector2(4, 4));
            // The canvas lies 10 units along the camera's axis. Blocking distances and far clip
            // distances in the tests are to be read against this 10.
            Rect(m_World)->set_position(Vector3(0, 0, 10));
            m_Raycaster = Add<GraphicRaycaster>(m_World, "GraphicRaycaster");
            m_Front = MakeImage("Front", 2);
        }
        void TearDown() override
        {
            // The delegates go back before the base class tears down, so later tests do not meet
            // the lambdas set by BlockAt. The reported pointer display is put back to -1 for the
            // same reason.
            m_Cache->raycast3DAll = m_Saved3DAll.Get();
            m_Cache->getRayIntersectionAll = m_Saved2DAll.Get();
            widget_tests::ReportPointerDisplay(-1);
            WidgetTest::TearDown();
        }

        static Ref<RectTransform> Rect(Ref<GameObject> go) { return xk::Cast<RectTransform>(go->get_transform()); }

        // Images are centred on the canvas whatever their size, so the ray through the screen's
        // centre passes through each of them.
        Ref<Image> MakeImage(const char* name, float size)
        {
            Ref<GameObject> go = MakeUI(name, m_World);
            Place(go, 0, 0, size, size);
            AddNative(go, "CanvasRenderer");
            return Add<Image>(go, "Image");
        }

        // The names of the objects a raycast through the screen's centre hits.
        std::string Hits()
        {
            Ref<PointerEventData> pointer = xk::New<PointerEventData>(m_Events);
            // The centre of an 800 x 600 screen, where the camera's axis meets the middle of the
            // canvas.
            pointer->position = Vector2(400, 300);
            Ref<xk::List<RaycastResult>> results = xk::New<xk::List<RaycastResult>>();
            m_Raycaster->Raycast(pointer, results);
            std::string text;
            for (int32_t i = 0; i < results->get_Count(); ++i)
                text += (text.empty() ? "" : " ") + xk::test::Utf8(results->get_Item(i).m_GameObject->get_name().raw());
            return text;
        }

        // The 3D and 2D physics queries answer one hit at these distances (none below 0).
        void BlockAt(float distance3D, float distance2D)
        {
            m_Cache->raycast3DAll = xk::MakeDelegate<ReflectionMethodsCache::RaycastAllCallback>(
                [distance3D](Ray, float, int32_t)
                {
                    // No hit is an empty array, not null. A distance of 0 still counts as a hit.
                    Ref<xk::Array<RaycastHit>> hits = xk::Array<RaycastHit>::New(distance3D < 0 ? 0 : 1);
                    if (distance3D >= 0)
                        hits->at_unchecked(0).m_Distance = distance3D;
                    return hits;
                });
            m_Cache->getRayIntersectionAll = xk::MakeDelegate<ReflectionMethodsCache::GetRayIntersectionAllCallback>(
                [distance2D](Ray, float, int32_t)
                {
                    Ref<xk::Array<RaycastHit2D>> hits = xk::Array<RaycastHit2D>::New(distance2D < 0 ? 0 : 1);
                    if (distance2D >= 0)
                        hits->at_unchecked(0).m_Distance = distance2D;
                    return hits;
                });
        }

        Ref<ReflectionMethodsCache> m_Cache;
        // Holds the original 3D query from SetUp to TearDown, as the next field does for the 2D
        // one.
        xk::test::Kept<ReflectionMethodsCache::RaycastAllCallback> m_Saved3DAll;
        xk::test::Kept<ReflectionMethodsCache::GetRayIntersectionAllCallback> m_Saved2DAll;
        Ref<EventSystem> m_Events;
        Ref<Camera> m_Camera;
        Ref<GameObject> m_World;
        Ref<GraphicRaycaster> m_Raycaster;
        Ref<Image> m_Front;
    };

    TEST_F(GraphicRaycasterTest, AGraphicTurnedAwayIsHitOnlyWhenReversedGraphicsAreNotIgnored)
    {
        Run(
            [&]
            {
                Frame();
                ASSERT_EQ(Hits(), "Front");
                // Half a turn about the vertical axis leaves the image in the same place, so the
                // ray still crosses its rectangle and just the facing differs.
                m_Front->get_transform()->set_rotation(Quaternion::Euler(0, 180, 0));
                Frame();
                // Ignoring reversed graphics is the default; the hit that returns once it is off
                // shows that the facing alone had removed it.
                EXPECT_TRUE(m_Raycaster->get_ignoreReversedGraphics());
                EXPECT_EQ(Hits(), "");
                m_Raycaster->set_ignoreReversedGraphics(false);
                EXPECT_EQ(Hits(), "Front");
            });
    }

    TEST_F(GraphicRaycasterTest, PhysicsObjectsInFrontBlockAsTheSettingSays)
    {
        // One row: the kind of object allowed to block, the distance each query answers and the
        // names expected. A hit at 5 is nearer than the canvas at 10 and blocks; one at 15 lies
        // behind it and does not.
        struct Case
        {
            Blocking blocking;
            float distance3D, distance2D; // below 0: no hit
            const char* hits;
        };
        // The canvas is 10 units away.
        const Case cases[] = {
            {Blocking::None, 5, 5, "Front"},
            {Blocking::ThreeD, 5, -1, ""},
            {Blocking::ThreeD, 15, -1, "Front"},
            {Blocking::ThreeD, -1, 5, "Front"},
            {Blocking::TwoD, 5, -1, "Front"},
            {Blocking::TwoD, -1, 5, ""},
            {Blocking::All, -1, 5, ""},
            {Blocking::All, 5, -1, ""},
            // Any 2D hit replaces the 3D one, also a farther one.
            {Blocking::All, 5, 15, "Front"},
        };
        Run(
            [&]
            {
                Frame();
                for (const Case& c : cases)
                {
                    // The setting and both answers are replaced for each row, so rows do not
                    // depend on their order.
                    m_Raycaster->set_blockingObjects(c.blocking);
                    BlockAt(c.distance3D, c.distance2D);
                    EXPECT_EQ(Hits(), c.hits) << int(c.blocking) << " " << c.distance3D << " " << c.distance2D;
                }
                // Without physics queries nothing blocks.
                m_Cache->raycast3DAll = nullptr;
                m_Cache->getRayIntersectionAll = nullptr;
                m_Raycaster->set_blockingObjects(Blocking::All);
                EXPECT_EQ(Hits(), "Front");
            });
    }

    TEST_F(GraphicRaycasterTest, APointerOnAnotherDisplayAndAGraphicBeyondTheFarClipAreNotHit)
    {
        Run(
            [&]
            {
                Frame();
                // The camera shows display 0.
                widget_tests::ReportPointerDisplay(1);
                // The pointer's position is unchanged; the display alone rules out the hit.
                EXPECT_EQ(Hits(), "");
                widget_tests::ReportPointerDisplay(0);
                EXPECT_EQ(Hits(), "Front");
                // A report of -1 names no display, and the raycast goes on as it does for display
                // 0.
                widget_tests::ReportPointerDisplay(-1);
                EXPECT_EQ(Hits(), "Front");
                // The canvas at 10 lies beyond a far plane at 8 and within one at 12, so the same
                // image is dropped and then found again.
                m_Camera->set_farClipPlane(8);
                EXPECT_EQ(Hits(), "");
                m_Camera->set_farClipPlane(12);
                EXPECT_EQ(Hits(), "Front");
            });
    }

    TEST_F(GraphicRaycasterTest, HitsComeGreatestDepthFirstAndARaycastAllocatesNothing)
    {
        Run(
            [&]
            {
                // Drawn after Front, so deeper; then a third, deeper still.
                MakeImage("Over", 1);
                // The sizes 2, 1 and 0.5 nest around the same centre, so the ray meets all three
                // and just their depth decides the order.
                MakeImage("Top", 0.5f);
                Frame();
                EXPECT_EQ(Hits(), "Top Over Front");

                Ref<PointerEventData> pointer = xk::New<PointerEventData>(m_Events);
                pointer->position = Vector2(400, 300);
                Ref<xk::List<RaycastResult>> results = xk::New<xk::List<RaycastResult>>();
                // A first raycast outside the measurement lets the result list grow to hold three
                // entries, so that growth is not counted below.
                m_Raycaster->Raycast(pointer, results);
                ASSERT_EQ(results->get_Count(), 3);
                // The collector's running total of allocated bytes does not drop when memory is
                // freed, so a collection during the loop cannot hide an allocation. The physics
                // queries are still null from SetUp; the lambdas of BlockAt would allocate an
                // array per call.
                const size_t before = GC_get_total_bytes();
                for (int i = 0; i < 20; ++i)
                {
                    // The same list and pointer are reused, as new ones would be counted too.
                    results->Clear();
                    m_Raycaster->Raycast(pointer, results);
                }
                EXPECT_EQ(GC_get_total_bytes() - before, 0u);
                // Shows that the measured raycasts did their full work, and that the zero does not
                // come from finding nothing.
                EXPECT_EQ(results->get_Count(), 3);
            });
    }
} // namespace graphic_raycaster_tests
