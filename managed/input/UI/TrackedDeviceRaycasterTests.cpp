// The tracked-device raycaster on the widget tests' fixture: a world-space canvas 10 units in
// front of a camera at the origin, 8 x 6 units, with a panel over its whole face and a smaller
// front image on it, both drawn (a frame gives them their depths). A tracked pointer's ray
// runs from its position along its orientation's forward axis.
#include "KolviEngine/Camera.h"
#include "KolviEngine/GameObject.h"
#include "KolviEngine/Transform.h"
#include "Runtime/ScriptingBackend/ScriptingTypes.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "managed/ui/tests/WidgetTestFixture.h"
#include "input/UI/PointerModel.h"
#include "input/UI/TrackedDeviceRaycaster.h"
#include "ui/EventSystems/EventSystem.h"
#include "ui/Image.h"
#include "ui/ReflectionMethodsCache.h"
#include "xk/string.h"
#include "xk/test/collect.h"
#include "xk/test/kept.h"

#include <gtest/gtest.h>

#include <string>

namespace tracked_raycaster_tests
{
    using namespace KolviEngine::EventSystems;
    using KolviEngine::Camera;
    using KolviEngine::GameObject;
    using KolviEngine::Quaternion;
    using KolviEngine::Ray;
    using KolviEngine::RaycastHit;
    using KolviEngine::RaycastHit2D;
    using KolviEngine::Vector2;
    using KolviEngine::Vector3;
    using KolviEngine::InputSystem::UI::DevicePointerEventData;
    using KolviEngine::InputSystem::UI::PointerKind;
    using KolviEngine::InputSystem::UI::TrackedDeviceRaycaster;
    using KolviEngine::UI::ReflectionMethodsCache;
    using xk::Ref;

    // Each test runs on the scene that SetUp builds, and Cast turns the results into one short
    // string to compare. The physics delegates live in a singleton shared beyond the test, so they
    // are saved at the start and put back at the end.
    class TrackedDeviceRaycasterTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            // The delegates are kept before a test can replace them; TearDown relies on both being
            // held.
            m_Cache = ReflectionMethodsCache::get_Singleton();
            m_Saved3DAll.Keep(m_Cache->raycast3DAll);
            m_Saved2DAll.Keep(m_Cache->getRayIntersectionAll);
            Ref<GameObject> events = MakeUI("EventSystem");
            m_Events = Add<EventSystem>(events, "EventSystems.EventSystem");
            Ref<GameObject> cameraObject = MakePlain("Camera");
            AddNative(cameraObject, "Camera");
            m_Camera = cameraObject->GetComponent<Camera>();
            m_Canvas = MakeCanvas("World");
            Ref<KolviEngine::Canvas> canvas = m_Canvas->GetComponent<KolviEngine::Canvas>();
            // The raycaster needs a canvas with a world camera, because get_eventCamera reads that
            // camera and a cast without one ends early.
            canvas->set_renderMode(KolviEngine::RenderMode::WorldSpace);
            canvas->set_worldCamera(m_Camera);
            Ref<KolviEngine::RectTransform> rect = xk::Cast<KolviEngine::RectTransform>(m_Canvas->get_transform());
            // Centred at x = 0 and y = 0, the canvas spans x from -4 to 4 and y from -3 to 3 on
            // the plane z = 10.
            rect->set_sizeDelta(Vector2(8, 6));
            rect->set_position(Vector3(0, 0, 10));
            Ref<GameObject> panel = MakeUI("Panel", m_Canvas);
            Place(panel, 0, 0, 8, 6);
            AddNative(panel, "CanvasRenderer");
            Add<KolviEngine::UI::Image>(panel, "Image");
            // As a child of the panel the front image is drawn after it and gets the greater
            // depth. Centred at x = 2 and 2 units wide, it spans x from 1 to 3.
            Ref<GameObject> front = MakeUI("Front", panel);
            Place(front, 2, 0, 2, 2);
            AddNative(front, "CanvasRenderer");
            Add<KolviEngine::UI::Image>(front, "Image");
            m_Raycaster = AddRaycaster(m_Canvas);
            // Without this frame the images would still have depth -1 and the raycaster would skip
            // them.
            Frame();
        }
        // Replacement delegates capture locals of a test body by reference, so they must not stay
        // in the singleton after it. The base class's teardown runs last, once the cache is
        // restored.
        void TearDown() override
        {
            m_Cache->raycast3DAll = m_Saved3DAll.Get();
            m_Cache->getRayIntersectionAll = m_Saved2DAll.Get();
            WidgetTest::TearDown();
        }

        // The class is the input package's, not the widget library's.
        Ref<TrackedDeviceRaycaster> AddRaycaster(Ref<GameObject> go)
        {
            // When the assembly cannot be opened the class stays null rather than being looked up
            // in a null image.
            ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("Kolvi.InputSystem.dll");
            ScriptingClassPtr klass =
                assembly != nullptr ? ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(assembly),
                                                             "KolviEngine.InputSystem.UI", "TrackedDeviceRaycaster")
                                    : nullptr;
            return Ref<TrackedDeviceRaycaster>::FromRaw(AddScriptOfClass(go, klass));
        }
        // The default orientation is the identity, which aims the ray along +z.
        Ref<DevicePointerEventData> Tracked(Vector3 position, Quaternion orientation = Quaternion(0, 0, 0, 1))
        {
            Ref<DevicePointerEventData> data = xk::New<DevicePointerEventData>(m_Events);
            data->pointerKind = PointerKind::Tracked;
            data->trackedPosition = position;
            data->trackedOrientation = orientation;
            return data;
        }
        // Gives the hits as name@index joined by spaces, in result order, such as "Front@0
        // Panel@1", or an empty string for none. The results stay in m_Last for closer checks.
        std::string Cast(Ref<PointerEventData> data)
        {
            // A new list for each cast makes the indices start at 0.
            Ref<xk::List<RaycastResult>> results = xk::New<xk::List<RaycastResult>>();
            m_Raycaster->Raycast(data, results);
            m_Last = results;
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
        xk::test::Kept<ReflectionMethodsCache::RaycastAllCallback> m_Saved3DAll;
        xk::test::Kept<ReflectionMethodsCache::GetRayIntersectionAllCallback> m_Saved2DAll;
        Ref<EventSystem> m_Events;
        Ref<Camera> m_Camera;
        Ref<GameObject> m_Canvas;
        Ref<TrackedDeviceRaycaster> m_Raycaster;
        Ref<xk::List<RaycastResult>> m_Last;
    };

    // The expected values follow from the scene: the canvas plane is 10 units from the pointers at
    // z = 0, and a graphic is hit when the crossing lies within its span.
    TEST_F(TrackedDeviceRaycasterTest, TheRayFindsTheCanvasGraphicsDeepestFirstWithWhereItCrossesThem)
    {
        Run(
            [&]
            {
                EXPECT_EQ(m_Raycaster->get_maxDistance(), 1000.0f);
                EXPECT_FALSE(m_Raycaster->get_ignoreReversedGraphics());
                EXPECT_EQ(static_cast<void*>(m_Raycaster->get_eventCamera().raw()), static_cast<void*>(m_Camera.raw()));
                // Straight ahead from the camera: the panel's middle, only the panel.
                EXPECT_EQ(Cast(Tracked(Vector3(0, 0, 0))), "Panel@0");
                // The ray starts at the origin and meets the plane at (0, 0, 10), so it covers 10
                // units and misses the front image, which begins at x = 1. It follows the camera's
                // axis and lands in the middle of the screen, at (400, 300).
                const RaycastResult centre = m_Last->get_Item(0);
                EXPECT_NEAR(centre.distance, 10.0f, 1e-4f);
                EXPECT_NEAR(centre.worldPosition.z, 10.0f, 1e-4f);
                EXPECT_NEAR(centre.screenPosition.x, 400.0f, 0.5f);
                EXPECT_NEAR(centre.screenPosition.y, 300.0f, 0.5f);
                // The raycaster reports a zero normal rather than the plane's.
                EXPECT_EQ(centre.worldNormal, Vector3(0, 0, 0));
                EXPECT_EQ(static_cast<void*>(centre.module.raw()), static_cast<void*>(m_Raycaster.raw()));
                // Over the front image: both, the front one (drawn later, deeper) first.
                EXPECT_EQ(Cast(Tracked(Vector3(2, 0, 0))), "Front@0 Panel@1");
                EXPECT_GT(m_Last->get_Item(0).depth, m_Last->get_Item(1).depth);
                EXPECT_NEAR(m_Last->get_Item(0).worldPosition.x, 2.0f, 1e-4f);
                // The crossing is right of the camera's axis, so its screen point is right of the
                // middle at 400.
                EXPECT_GT(m_Last->get_Item(0).screenPosition.x, 400.0f);
                // Turned 90 degrees to the right from the same place the ray passes the canvas by.
                EXPECT_EQ(Cast(Tracked(Vector3(2, 0, 0), Quaternion::Euler(0, 90, 0))), "");
                // Beside the canvas and past its edge.
                EXPECT_EQ(Cast(Tracked(Vector3(4.5f, 0, 0))), "");
                // Aimed from the side at the front image's middle: it is hit where the ray meets it.
                const Vector3 from(-8, 0, 2);
                // The vector is (10, 0, 8), about 12.81 units long, and that length is the
                // expected distance.
                const Vector3 toward = Vector3(2, 0, 10) - from;
                EXPECT_EQ(Cast(Tracked(from, Quaternion::LookRotation(toward, Vector3(0, 1, 0)))), "Front@0 Panel@1");
                EXPECT_NEAR(m_Last->get_Item(0).distance, toward.get_magnitude(), 1e-3f);
                // A graphic made after the last frame has no depth yet and is never hit.
                Ref<GameObject> late = MakeUI("Late", m_Canvas);
                // Spans x from -3 to -1, beside the front image and over the panel.
                Place(late, -2, 0, 2, 2);
                AddNative(late, "CanvasRenderer");
                Add<KolviEngine::UI::Image>(late, "Image");
                EXPECT_EQ(Cast(Tracked(Vector3(-2, 0, 0))), "Panel@0");
                // The frame gives the new image its depth, after which the same ray finds it in
                // front of the panel.
                Frame();
                EXPECT_EQ(Cast(Tracked(Vector3(-2, 0, 0))), "Late@0 Panel@1");
            });
    }

    // Each cast is made where a tracked pointer would hit the panel, so an empty result comes from
    // the pointer's kind or the missing camera.
    TEST_F(TrackedDeviceRaycasterTest, OnlyTrackedPointersOnACanvasWithACameraGetHits)
    {
        Run(
            [&]
            {
                Ref<DevicePointerEventData> touch = Tracked(Vector3(0, 0, 0));
                touch->pointerKind = PointerKind::Touch;
                EXPECT_EQ(Cast(touch), "");
                // The screen position is over the panel, but data that is not a
                // DevicePointerEventData carries no tracked pose.
                Ref<PointerEventData> plain = xk::New<PointerEventData>(m_Events);
                plain->position = Vector2(400, 300);
                EXPECT_EQ(Cast(plain), "");
                m_Canvas->GetComponent<KolviEngine::Canvas>()->set_worldCamera(nullptr);
                EXPECT_FALSE(m_Raycaster->get_eventCamera().raw());
                EXPECT_EQ(Cast(Tracked(Vector3(0, 0, 0))), "");
            });
    }

    // The delegates set here answer in place of physics and record what they were asked. They read
    // blocker3D and fraction by reference, so each case changes the answer by setting the
    // variables.
    TEST_F(TrackedDeviceRaycasterTest, TheDistanceAndTheBlockersShortenTheRay)
    {
        Run(
            [&]
            {
                // -1 means that the query has not been called.
                float asked3D = -1;
                float blocker3D = 5;
                int32_t askedMask = 0;
                m_Cache->raycast3DAll = xk::MakeDelegate<ReflectionMethodsCache::RaycastAllCallback>(
                    [&](Ray, float distance, int32_t mask)
                    {
                        asked3D = distance;
                        askedMask = mask;
                        Ref<xk::Array<RaycastHit>> hits = xk::Array<RaycastHit>::New(2);
                        hits->at_unchecked(0).m_Distance = blocker3D;
                        // Only the first answer counts, even when a later one is nearer.
                        hits->at_unchecked(1).m_Distance = 1;
                        return hits;
                    });
                float fraction = 0.5f;
                float asked2D = -1;
                m_Cache->getRayIntersectionAll =
                    xk::MakeDelegate<ReflectionMethodsCache::GetRayIntersectionAllCallback>(
                        [&](Ray, float distance, int32_t)
                        {
                            asked2D = distance;
                            Ref<xk::Array<RaycastHit2D>> hits = xk::Array<RaycastHit2D>::New(1);
                            hits->at_unchecked(0).m_Fraction = fraction;
                            return hits;
                        });
                const Ref<DevicePointerEventData> ahead = Tracked(Vector3(0, 0, 0));
                // With both checks off no query runs and 1000 units count.
                EXPECT_EQ(Cast(ahead), "Panel@0");
                EXPECT_EQ(asked3D, -1.0f);
                EXPECT_EQ(asked2D, -1.0f);
                // The panel is 10 units away, just out of reach of 9.5.
                m_Raycaster->set_maxDistance(9.5f);
                EXPECT_EQ(Cast(ahead), "");
                m_Raycaster->set_maxDistance(1000);

                struct Case
                {
                    bool check3D;
                    bool check2D;
                    float blocker3D;
                    float fraction;
                    const char* names;
                };
                // The panel at 10 is hit when the length left to the ray is above 10. The six
                // cases leave 5, 20, 500, 5, 20 * 0.25 = 5 and 20 * 0.75 = 15.
                const Case cases[] = {
                    {true, false, 5, 0.5f, ""},         // a 3-D blocker nearer than the canvas
                    {true, false, 20, 0.5f, "Panel@0"}, // one behind it
                    {false, true, 5, 0.5f, "Panel@0"},  // half of 1000 still reaches it
                    {false, true, 5, 0.005f, ""},       // 5 units do not
                    {true, true, 20, 0.25f, ""},        // a quarter of the 3-D blocker's 20
                    {true, true, 20, 0.75f, "Panel@0"}, // three quarters of it
                };
                for (const Case& c : cases)
                {
                    m_Raycaster->set_checkFor3DOcclusion(c.check3D);
                    m_Raycaster->set_checkFor2DOcclusion(c.check2D);
                    m_Raycaster->set_blockingMask(0x30);
                    blocker3D = c.blocker3D;
                    fraction = c.fraction;
                    // Reset so that a value recorded by the previous case cannot pass for this
                    // one's.
                    asked2D = -1;
                    EXPECT_EQ(Cast(ahead), c.names) << c.blocker3D << " " << c.fraction;
                    if (c.check3D)
                    {
                        EXPECT_EQ(askedMask, 0x30);
                    }
                    // The 2-D query runs to where the 3-D one left the ray.
                    if (c.check2D)
                    {
                        EXPECT_EQ(asked2D, c.check3D ? c.blocker3D : 1000.0f);
                    }
                }
            });
    }

    // The panel's forward axis is +z, along the view from the camera. From behind, the ray runs
    // along -z and the dot product is -1, so the hit stays or goes with the flag.
    TEST_F(TrackedDeviceRaycasterTest, ReversedGraphicsAreDroppedOnlyWhenAsked)
    {
        Run(
            [&]
            {
                // From behind the canvas, looking back at the camera.
                const Ref<DevicePointerEventData> behind = Tracked(Vector3(0, 0, 20), Quaternion::Euler(0, 180, 0));
                EXPECT_EQ(Cast(behind), "Panel@0");
                m_Raycaster->set_ignoreReversedGraphics(true);
                EXPECT_EQ(Cast(behind), "");
                // With the flag still on, a hit from the front stays: the dot product is 1 there.
                EXPECT_EQ(Cast(Tracked(Vector3(0, 0, 0))), "Panel@0");
            });
    }

    // Follows the list through disabling, enabling and deactivating; the raycasters leave and join
    // it in OnDisable and OnEnable.
    TEST_F(TrackedDeviceRaycasterTest, TheEnabledInstancesAreListedInTheOrderOfEnabling)
    {
        Run(
            [&]
            {
                Ref<GameObject> other = MakeCanvas("Other");
                // Held so that the second raycaster stays on its canvas while the order is read.
                [[maybe_unused]] Ref<TrackedDeviceRaycaster> second = AddRaycaster(other);
                auto order = [&]
                {
                    std::string text;
                    Ref<xk::List<Ref<TrackedDeviceRaycaster>>> list = TrackedDeviceRaycaster::get_instances();
                    // The list is null until a first raycaster has been enabled, so it is tested
                    // before its count.
                    for (int32_t i = 0; list.raw() && i < list->get_Count(); ++i)
                        text += xk::test::Utf8(list->get_Item(i)->get_gameObject()->get_name().raw()) + " ";
                    return text;
                };
                EXPECT_EQ(order(), "World Other ");
                m_Raycaster->set_enabled(false);
                EXPECT_EQ(order(), "Other ");
                m_Raycaster->set_enabled(true);
                // Enabling again appends, so the first raycaster now stands behind the second.
                EXPECT_EQ(order(), "Other World ");
                // Deactivating the object disables its raycaster as well, which takes it out of
                // the list.
                other->SetActive(false);
                EXPECT_EQ(order(), "World ");
            });
    }
} // namespace tracked_raycaster_tests
