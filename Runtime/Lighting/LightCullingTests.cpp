/*
 * Checks CullLights end to end by placing real lights in front of a small orthographic camera,
 * culling them and reading the resulting VisibleLightSet. The shared fixture turns other lights
 * off, builds the camera, waits for the culling fence and maps a Light back to its entry by
 * instance ID. Individual tests then narrow the planes, switch to stereo or perspective, set scene
 * masks or register a callback that adds lights. Expected rectangles, fades and positions follow
 * by hand from the camera's extents and the light's position and range. Several tests also read
 * reference counts, because an entry keeps its light data alive until the set is cleared.
 */
#include "Runtime/Lighting/LightCulling.h"

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/SceneManagerServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/SceneManager/KolviScene.h"

#include <string>

namespace
{
    // Holds the camera and the output set for one test. The tests change the camera freely, since
    // GoogleTest builds a new fixture object for each test and SetUp fills it again.
    class LightCullingTest : public LightingTest::Fixture
    {
      protected:
        void SetUp() override
        {
            LightingTest::Fixture::SetUp();
            // Only this test's lights are culled.
            dynamic_array<Light*> existing(kMemTempAlloc);
            GetLightManager().GetLights(existing);
            for (Light* light : existing)
                light->SetEnabled(false);
            // The list is copied into a member because the temp-allocated array ends with SetUp,
            // while TearDown needs the same lights to enable them again.
            m_Disabled.assign(existing.begin(), existing.end());
            // An orthographic camera at the origin looking down -z over x, y in -10..10.
            Matrix4x4f projection;
            // The view is 20 units wide and high, so a world x maps to viewport (x + 10) / 20: x =
            // 5 lands at 0.75. The rectangle checks rely on this.
            projection.SetOrtho(-10, 10, -10, 10, 0.1f, 100.0f);
            SetupLightCullingCameraData(camera, projection, Matrix4x4f(), 0.1f, 100.0f);
        }
        void TearDown() override
        {
            // Entries hold references to light data, so the set is emptied before the base fixture
            // tears down.
            visible.Clear();
            LightingTest::Fixture::TearDown();
            for (Light* light : m_Disabled)
                light->SetEnabled(true);
        }

        void Cull()
        {
            // The set is built in a completion job, so nothing may read it until the fence has
            // completed.
            JobFence fence = CullLights(camera, visible);
            fence.Complete();
        }

        // Index of the entry for `light`, -1 when culled.
        int Find(Light* light) const
        {
            // An entry stores the shared light data and not the Light, so the match goes through
            // the owner's instance ID. Every entry must have light data here, as it is
            // dereferenced unchecked.
            for (size_t i = 0; i < visible.lights.size(); ++i)
                if (visible.lights[i].light->m_OwnerInstanceID == light->GetInstanceID())
                    return int(i);
            return -1;
        }

        // Each case's light: listed or culled, on screen or near the view, and its fade.
        template <class Case, size_t N> void CheckCases(const Case (&cases)[N], const std::vector<Light*>& lights) const
        {
            // lights[i] must be the light made for cases[i]; the two are matched by index only.
            for (size_t i = 0; i < N; ++i)
            {
                SCOPED_TRACE(cases[i].name);
                const int index = Find(lights[i]);
                // A failed ASSERT leaves only this helper, so the calling test carries on after
                // it.
                ASSERT_EQ(index >= 0, cases[i].listed);
                if (index < 0)
                    continue;
                const VisibleLight& v = visible.lights[size_t(index)];
                EXPECT_EQ(v.onScreen, cases[i].onScreen);
                // A listed light is either on screen or near the view, so one flag is expected to
                // be the inverse of the other.
                EXPECT_EQ(v.offScreen, cases[i].onScreen ? 0 : 1);
                EXPECT_NEAR(v.fade, cases[i].fade, 1e-6f);
            }
        }

        LightCullingCameraData camera;
        VisibleLightSet visible;
        std::vector<Light*> m_Disabled;
    };

    // With range 2 the expected fades follow 2 - distance / range, capped at 1: a distance of 2
    // gives 1, 3 gives 0.5, and 4 gives 0, at which point the light is dropped. A light exactly
    // one range away already counts as near the view and not as on screen.
    TEST_F(LightCullingTest, DistanceToTheViewDecidesVisibleNearAndDropped)
    {
        // One culling plane, x >= 0: a light's distance to the view is how far its centre lies
        // on the negative side.
        camera.planeCount = 1;
        // Only the first plane is read once planeCount is 1, so the planes SetUp derived from the
        // projection no longer take part.
        camera.planes[0] = Plane(Vector3f(1, 0, 0), 0.0f);
        struct Case
        {
            const char* name;
            float x;
            bool onScreen;
            bool listed;
            float fade;
        } cases[] = {
            {"centre inside", 1.0f, true, true, 1.0f},
            {"distance = radius", -2.0f, false, true, 1.0f},
            {"distance = 1.5 radius", -3.0f, false, true, 0.5f},
            {"distance = 2 radius", -4.0f, false, false, 0.0f},
        };
        std::vector<Light*> lights;
        for (const Case& c : cases)
        {
            Light* light = MakeLight(c.name, kLightPoint, Vector3f(c.x, 0, -10));
            light->SetRange(2.0f);
            lights.push_back(light);
        }
        Cull();
        // The light at x = -4 appears in neither count, because a dropped light gets no entry.
        EXPECT_EQ(visible.visiblePointCount, 1);
        EXPECT_EQ(visible.offScreenPointCount, 2);
        CheckCases(cases, lights);
    }

    // With range 2, the centre at (-1, -5) takes the smaller distance 1 and stays visible,
    // although 5 alone would drop it. The centre at (-6, -3) takes 3 and fades to 2 - 3 / 2 = 0.5.
    // The centre at (-4, -4) has 4 either way and is dropped.
    TEST_F(LightCullingTest, PastACornerTheLeastOutsideDistanceIsTheDistanceToTheView)
    {
        // Two culling planes, x >= 0 and y >= 0: a centre outside both is as far from the view
        // as the nearer of the two planes.
        camera.planeCount = 2;
        camera.planes[0] = Plane(Vector3f(1, 0, 0), 0.0f);
        camera.planes[1] = Plane(Vector3f(0, 1, 0), 0.0f);
        struct Case
        {
            const char* name;
            float x, y;
            bool onScreen;
            bool listed;
            float fade;
        } cases[] = {
            {"1 and 5 outside", -1.0f, -5.0f, true, true, 1.0f},
            {"3 and 6 outside", -6.0f, -3.0f, false, true, 0.5f},
            {"4 and 4 outside", -4.0f, -4.0f, false, false, 0.0f},
        };
        std::vector<Light*> lights;
        for (const Case& c : cases)
        {
            Light* light = MakeLight(c.name, kLightPoint, Vector3f(c.x, c.y, -10));
            light->SetRange(2.0f);
            lights.push_back(light);
        }
        // Every eye sees the whole view, so a visible light keeps its rectangle.
        camera.fullScreenLights = true;
        Cull();
        EXPECT_EQ(visible.visiblePointCount, 1);
        EXPECT_EQ(visible.offScreenPointCount, 1);
        CheckCases(cases, lights);
    }

    // All four lights stand in the middle of the view, so position cannot be what removes them.
    // Each has one disqualifying value: a tiny range, a zero range, an intensity under 0.001 or an
    // empty culling mask.
    TEST_F(LightCullingTest, LightsWithoutAVolumeOrIntensityAreNeverGathered)
    {
        Light* spot = MakeLight("Thin spot", kLightSpot, Vector3f(0, 0, -10));
        spot->SetRange(0.0005f);
        Light* point = MakeLight("Zero point", kLightPoint, Vector3f(0, 0, -10));
        point->SetRange(0.0f);
        Light* dark = MakeLight("Dark", kLightPoint, Vector3f(0, 0, -10));
        dark->SetIntensity(0.0005f);
        Light* masked = MakeLight("Masked", kLightPoint, Vector3f(0, 0, -10));
        masked->SetCullingMask(0);
        Cull();
        // An empty set also rules out near-view entries, which a check of the visible counts alone
        // would not.
        EXPECT_TRUE(visible.lights.empty());
    }

    TEST_F(LightCullingTest, TheBrightestDirectionalLightLeadsAndRenderMode2NeverDoes)
    {
        Light* older = MakeLight("Older", kLightDirectional);
        Light* newer = MakeLight("Newer", kLightDirectional);
        Cull();
        // Equal brightness: the first in the light list (the newest) is the main light.
        ASSERT_EQ(visible.directionalCount, 2);
        EXPECT_TRUE(visible.hasMainLight);
        EXPECT_EQ(Find(newer), 0);
        EXPECT_EQ(Find(older), 1);

        // Brightness now outweighs list order, so the older light moves ahead of the newer one
        // that won the tie.
        older->SetIntensity(3.0f);
        Cull();
        EXPECT_EQ(Find(older), 0);

        // Render mode 2 only bars a light from being the main one. Both lights stay listed as
        // directional lights, which the count below confirms.
        older->SetRenderMode(kLightRenderModeNotImportant);
        newer->SetRenderMode(kLightRenderModeNotImportant);
        Cull();
        EXPECT_FALSE(visible.hasMainLight);
        EXPECT_EQ(visible.directionalCount, 2);
        // With no main light the first entry is an ordinary directional light. It has no hull to
        // project, and its rectangle is still the whole viewport.
        const VisibleLight& entry = visible.lights[0];
        EXPECT_EQ(entry.screenRects[0], Rectf(0, 0, 1, 1));
        EXPECT_TRUE(entry.shadowCandidate);
        // The render mode rule holds even with onlyActive false, so with both lights excluded the
        // result is null.
        EXPECT_EQ(FindBrightestDirectionalLight(false, 1), nullptr);
        older->SetRenderMode(kLightRenderModeAuto);
        EXPECT_EQ(FindBrightestDirectionalLight(true, 1), older);
    }

    TEST_F(LightCullingTest, ScreenRectanglesPerEyeAndTheEntryOrder)
    {
        Light* point = MakeLight("Point", kLightPoint, Vector3f(5, 0, -10));
        point->SetRange(1.0f);
        Light* spot = MakeLight("Spot", kLightSpot, Vector3f(-5, 0, -10));
        Light* sun = MakeLight("Sun", kLightDirectional);
        Cull();
        ASSERT_EQ(visible.lights.size(), 3u);
        EXPECT_EQ(Find(sun), 0);
        EXPECT_EQ(Find(spot), 1); // spot lights before point lights
        EXPECT_EQ(Find(point), 2);
        const VisibleLight& v = visible.lights[2];
        // The point light spans x 4..6 and y -1..1. That gives x = (4 + 10) / 20 = 0.7, y = (-1 +
        // 10) / 20 = 0.45, and 2 / 20 = 0.1 for both width and height.
        EXPECT_NEAR(v.screenRects[0].x, 0.7f, 1e-5f);
        EXPECT_NEAR(v.screenRects[0].y, 0.45f, 1e-5f);
        EXPECT_NEAR(v.screenRects[0].width, 0.1f, 1e-5f);
        EXPECT_NEAR(v.screenRects[0].height, 0.1f, 1e-5f);
        EXPECT_EQ(v.boundsExtents, Vector3f(1, 1, 1));

        camera.stereo = true;
        // The second eye sees 40 units across, so the same light starts at (4 + 20) / 40 = 0.6 and
        // is 2 / 40 = 0.05 wide.
        camera.viewProjection[1].SetOrtho(-20, 20, -20, 20, 0.1f, 100.0f);
        Cull();
        // Each cull clears and refills the set, so references to earlier entries such as `v` must
        // not be used any more and the entry is looked up again.
        const VisibleLight& stereo = visible.lights[size_t(Find(point))];
        EXPECT_TRUE(stereo.stereo);
        EXPECT_NEAR(stereo.screenRects[1].x, 0.6f, 1e-5f);
        EXPECT_NEAR(stereo.screenRects[1].width, 0.05f, 1e-5f);

        // Every visible light covers the whole view when the camera asks for it.
        camera.stereo = false;
        camera.fullScreenLights = true;
        Cull();
        EXPECT_EQ(visible.lights[size_t(Find(point))].screenRects[0], Rectf(0, 0, 1, 1));
    }

    TEST_F(LightCullingTest, AVisibleLightWhoseHullProjectsToNothingIsANearViewLight)
    {
        // A perspective camera; the light sits behind it and no plane rejects it.
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
        SetupLightCullingCameraData(camera, projection, Matrix4x4f(), 0.3f, 100.0f);
        // This has to follow the setup call, which fills in the planes. With no planes the
        // distance test rejects nothing, and the projected hull alone decides what is on screen.
        camera.planeCount = 0;
        // The camera looks down -z, so a light at z = 10 with range 1 lies wholly behind it and
        // gets no rectangle.
        Light* behind = MakeLight("Behind", kLightPoint, Vector3f(0, 0, 10));
        behind->SetRange(1.0f);
        Light* around = MakeLight("Around", kLightPoint, Vector3f(0, 0, 0));
        around->SetRange(1.0f);
        Cull();
        const VisibleLight& b = visible.lights[size_t(Find(behind))];
        EXPECT_FALSE(b.onScreen);
        // The light is not dropped, and it keeps full strength because no plane puts it at any
        // distance from the view.
        EXPECT_EQ(b.fade, 1.0f);
        EXPECT_EQ(b.screenRects[0], Rectf(0, 0, 0, 0));
        // A light around the camera reaches behind it: it covers the whole view.
        const VisibleLight& a = visible.lights[size_t(Find(around))];
        EXPECT_TRUE(a.onScreen);
        EXPECT_EQ(a.screenRects[0], Rectf(0, 0, 1, 1));
        EXPECT_EQ(visible.visiblePointCount, 1);
        EXPECT_EQ(visible.offScreenPointCount, 1);
    }

    TEST_F(LightCullingTest, ManyLocalLightsAreCulledInRangesInListOrder)
    {
        std::vector<Light*> lights;
        for (int i = 0; i < 50; ++i)
        {
            // x runs from -5 to 4, well inside the view, so all 50 lights must be listed. At no
            // fewer than 16 lights per job they fill at most three ranges, whose results have to
            // be joined in list order.
            Light* light =
                MakeLight(("L" + std::to_string(i)).c_str(), kLightPoint, Vector3f(float(i % 10) - 5, 0, -10));
            light->SetRange(0.5f);
            lights.push_back(light);
        }
        Cull();
        ASSERT_EQ(visible.visiblePointCount, 50);
        // Front of the light list first: the newest light leads.
        EXPECT_EQ(Find(lights.back()), 0);
        EXPECT_EQ(Find(lights.front()), 49);
        // Each entry holds a reference of its own.
        EXPECT_EQ(lights[0]->GetSharedLightData()->GetRefCount(), 2);
        visible.Clear();
        EXPECT_EQ(lights[0]->GetSharedLightData()->GetRefCount(), 1);
    }

    // Roots linked into real scenes without the scene manager's own bookkeeping.
    class RealSceneMasks : public NullTransformSceneService
    {
      public:
        // Passes on the scene's own mask, so that the value given to SetSceneCullingMask below
        // reaches the culling.
        uint64_t SceneCullingMask(const KolviScene& scene) override { return scene.GetSceneCullingMask(); }
    };

    TEST_F(LightCullingTest, LightsOfScenesOutsideTheCameraSceneMaskAreNotGathered)
    {
        RealSceneMasks masks;
        // Declared after `masks`, so it is destroyed first and the service is never left installed
        // after its object is gone.
        ScopedService<TransformSceneService> scenes(&masks);
        Light* ours = MakeLight("Ours", kLightPoint, Vector3f(1, 0, -10));
        Light* theirs = MakeLight("Theirs", kLightPoint, Vector3f(-1, 0, -10));
        Light* theirSun = MakeLight("TheirSun", kLightDirectional);
        theirSun->SetIntensity(5.0f);
        Light* ourSun = MakeLight("OurSun", kLightDirectional);
        KolviScene* other = KolviScene::Create(kMemSceneLoad, "Assets/Other.kolvi", 1);
        other->SetSceneCullingMask(1ull << 2);
        Transform* theirRoots[] = {theirs->GetGameObject().QueryComponent<Transform>(),
                                   theirSun->GetGameObject().QueryComponent<Transform>()};
        for (Transform* root : theirRoots)
            root->LinkIntoSceneRoots(*other);

        camera.sceneCullingMask = kDefaultSceneCullingMask;
        Cull();
        EXPECT_GE(Find(ours), 0) << "an object without a scene is seen by every mask";
        EXPECT_EQ(-1, Find(theirs));
        EXPECT_EQ(-1, Find(theirSun));
        // The sun of the other scene is brighter at intensity 5, but its scene shares no bit with
        // this mask, so the dimmer one wins.
        EXPECT_EQ(ourSun, FindBrightestDirectionalLight(false, kDefaultSceneCullingMask));
        // Our sun has no scene and so passes this mask too; the other one is chosen for its
        // brightness.
        EXPECT_EQ(theirSun, FindBrightestDirectionalLight(false, 1ull << 2));

        camera.sceneCullingMask = kDefaultSceneCullingMask | (1ull << 2);
        Cull();
        EXPECT_GE(Find(theirs), 0);
        EXPECT_EQ(0, Find(theirSun)) << "the brighter sun leads once its scene is seen";

        // The back pointers are cleared before the scene's reference is given up, so that neither
        // transform keeps pointing at it.
        for (Transform* root : theirRoots)
            root->m_Scene = nullptr;
        other->Release();
    }

    // Adds one light of each asked type, plus an entry without light data.
    struct CallbackLights
    {
        // Both pointers belong to the test, which creates the light data before registering the
        // callback and releases it at the end.
        SharedLightData* spot = nullptr;
        SharedLightData* point = nullptr;
        int calls = 0;
        const void* camera = nullptr;
        const void* pass = nullptr;

        // Static to fit the plain function pointer of the callback list; the object itself arrives
        // through userData. It runs once for each asked type, and any type other than spot is
        // answered with the point light.
        static void Add(const void* userData, const void* pass, const void* camera, void* record, int32_t type)
        {
            CallbackLights& self = *static_cast<CallbackLights*>(const_cast<void*>(userData));
            ++self.calls;
            self.camera = camera;
            self.pass = pass;
            LightCullingCallbackRecord& lights = *static_cast<LightCullingCallbackRecord*>(record);
            // Add takes the reference that the record must hold for the entry. The fields are
            // filled in before the push_back below, which may move the array and leave `added`
            // dangling.
            VisibleLight& added = lights.lights.Add(type == kLightSpot ? *self.spot : *self.point);
            added.type = type;
            added.onScreen = true;
            // The two ranges differ so that the test can tell that an entry's own values were
            // carried into the final set.
            added.range = type == kLightSpot ? 7.0f : 3.0f;
            lights.lights.lights.push_back(VisibleLight());
        }
    };

    TEST_F(LightCullingTest, CallbackLightsFollowTheOnScreenLightsOfTheirType)
    {
        Light* spot = MakeLight("Spot", kLightSpot, Vector3f(-5, 0, -10));
        Light* point = MakeLight("Point", kLightPoint, Vector3f(5, 0, -10));
        point->SetRange(1.0f);
        // The view ends at y = -10, so this light is 2 units outside with range 1.5. That is more
        // than one range and less than two, which makes it a near-view light.
        Light* far = MakeLight("Far", kLightPoint, Vector3f(0, -12, -10));
        far->SetRange(1.5f);
        CallbackLights callback;
        callback.spot = SharedLightData::Create(kMemRenderer);
        callback.point = SharedLightData::Create(kMemRenderer);
        GlobalCallbacks::Get().lightCulling.Register(&CallbackLights::Add, &callback);
        dynamic_array<uint8_t> fullStrength(kMemTempAlloc);
        // A camera's pass hands its cull results on: other callbacks (the particle lights')
        // read their visible renderers.
        CullResults pass;
        JobFence fence = CullLights(camera, visible, &fullStrength, &pass);
        fence.Complete();
        // Unregistered before the first ASSERT, since an early return would otherwise leave the
        // callback list pointing at a destroyed local.
        GlobalCallbacks::Get().lightCulling.Unregister(&CallbackLights::Add, &callback);

        EXPECT_EQ(2, callback.calls);
        EXPECT_NE(nullptr, callback.camera);
        EXPECT_EQ(static_cast<const void*>(&pass), callback.pass);
        // Spot, callback spot, point, callback point, then the near-view light.
        ASSERT_EQ(5u, visible.lights.size());
        EXPECT_EQ(0, Find(spot));
        EXPECT_EQ(callback.spot, visible.lights[1].light);
        EXPECT_EQ(7.0f, visible.lights[1].range);
        EXPECT_EQ(2, Find(point));
        EXPECT_EQ(callback.point, visible.lights[3].light);
        EXPECT_EQ(4, Find(far));
        EXPECT_EQ(2, visible.visibleSpotCount);
        EXPECT_EQ(2, visible.visiblePointCount);
        EXPECT_EQ(1, visible.offScreenPointCount);
        // The near-view light has a flag as well, while the callback's lights have none, because
        // flags are written for gathered lights only.
        EXPECT_EQ(3u, fullStrength.size()) << "one flag per gathered local light";
        // The set holds the only references the callback's lights gained.
        EXPECT_EQ(2, callback.spot->GetRefCount());
        visible.Clear();
        EXPECT_EQ(1, callback.spot->GetRefCount());
        EXPECT_EQ(1, callback.point->GetRefCount());
        callback.spot->Release();
        callback.point->Release();
    }

    // A pass that gathers no local light is finished without a job; it must still take the
    // directional lights and other systems' lights, and leave no count of the last pass's.
    TEST_F(LightCullingTest, APassWithoutLocalLightsKeepsTheOtherLightsAndNoCountOfTheLastPass)
    {
        Light* sun = MakeLight("Sun", kLightDirectional);
        Light* spot = MakeLight("Spot", kLightSpot, Vector3f(-5, 0, -10));
        dynamic_array<uint8_t> fullStrength(kMemTempAlloc);
        // The first pass leaves a spot count and a shadow flag behind. The later passes reuse the
        // same set and flag array without clearing them here, so stale values would show.
        JobFence fence = CullLights(camera, visible, &fullStrength);
        fence.Complete();
        ASSERT_EQ(2u, visible.lights.size());
        EXPECT_EQ(1, visible.visibleSpotCount);
        EXPECT_EQ(1u, fullStrength.size());

        spot->SetEnabled(false);
        fence = CullLights(camera, visible, &fullStrength);
        fence.Complete();
        ASSERT_EQ(1u, visible.lights.size());
        EXPECT_EQ(0, Find(sun));
        EXPECT_EQ(1, visible.directionalCount);
        EXPECT_EQ(0u, visible.GetLocalCount());
        // The flag array is emptied even though there is no local light to write a flag for.
        EXPECT_TRUE(fullStrength.empty());

        CallbackLights callback;
        callback.spot = SharedLightData::Create(kMemRenderer);
        callback.point = SharedLightData::Create(kMemRenderer);
        GlobalCallbacks::Get().lightCulling.Register(&CallbackLights::Add, &callback);
        // The callback must still be asked for both types when nothing local was gathered, and its
        // lights then follow the directional one, spot before point.
        fence = CullLights(camera, visible, &fullStrength);
        fence.Complete();
        GlobalCallbacks::Get().lightCulling.Unregister(&CallbackLights::Add, &callback);
        EXPECT_EQ(2, callback.calls);
        ASSERT_EQ(3u, visible.lights.size());
        EXPECT_EQ(0, Find(sun));
        EXPECT_EQ(callback.spot, visible.lights[1].light);
        EXPECT_EQ(callback.point, visible.lights[2].light);
        EXPECT_EQ(1, visible.visibleSpotCount);
        EXPECT_EQ(1, visible.visiblePointCount);
        EXPECT_TRUE(fullStrength.empty());
        visible.Clear();
        callback.spot->Release();
        callback.point->Release();
    }

} // namespace
