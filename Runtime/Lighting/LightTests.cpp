/*
 * Drives Light components through their setters, the stream, the light manager and the animation
 * binding, then reads the outcome from the light's shared data block. That block is reference
 * counted: a setter writes in place while the light is its sole holder and otherwise moves the
 * light to a copy, so a block pointer taken before a write may no longer be the light's. Small
 * structs write older stored layouts for the upgrade tests, and a recording flare service notes
 * what a light asks for.
 */
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Modules/Animation/Bindings/LightAnimationBinding.h"
#include "Modules/Animation/Public/GenericPropertyBinding.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
    class LightTest : public LightingTest::Fixture
    {
    };

    // Counts what the light manager tells it.
    struct CountingListener : LightManager::LightListener
    {
        int added = 0, removed = 0, changed = 0;
        void OnLightAdded(Light&) override { ++added; }
        void OnLightRemoved(Light&) override { ++removed; }
        void OnLightChanged(Light&) override { ++changed; }
    };

    // A light as an older build stored it: version 5, no inner angle, no baking output
    // record (a lightmapped flag instead), no colour temperature.
    struct StoredLightV5
    {
        uint8_t enabled = 1;
        int32_t type = kLightRectangle;
        ColorRGBAf color{1, 0.5f, 0.25f, 1};
        float intensity = 0.5f;
        // Overwritten on reading: the upgrade derives sqrt(1 / 0.005 - 1) x 4 x 0.5 = 28.21 from
        // the doubled intensity and the area's 4. With the undoubled 0.5 it would be 19.90, so the
        // doubling has to come first.
        float range = 3.0f;
        float spotAngle = 60.0f;
        float cookieSize = 7.0f;
        // Turns into the baked type and the isBaked flag when read by the current Light.
        bool lightmapped = true;
        Vector2f area{4.0f, 2.0f};
        static const char* GetTypeString() { return "Light"; }
        // Serves twice: GenerateTypeTree takes the layout from it and WriteValue the bytes, so the
        // two agree. The names are what the reading side matches on, so a renamed field would no
        // longer reach its counterpart in Light.
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // Stored with the layout, so the reading side can tell which upgrades apply.
            transfer.SetVersion(5);
            MathTransfer::Color c{color};
            MathTransfer::Vector2 a{area};
            transfer.Transfer(enabled, "m_Enabled");
            // Pads after the one-byte field so that the four-byte type starts on an aligned
            // offset.
            transfer.Align();
            transfer.Transfer(type, "m_Type");
            transfer.Transfer(c, "m_Color");
            transfer.Transfer(intensity, "m_Intensity");
            transfer.Transfer(range, "m_Range");
            transfer.Transfer(spotAngle, "m_SpotAngle");
            transfer.Transfer(cookieSize, "m_CookieSize");
            transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
            transfer.Align();
            transfer.Transfer(a, "m_AreaSize");
        }
    };

    struct StoredBakingOutputV1
    {
        // The one field of this version; bake type, mixed mode and the baked flag are worked out
        // from its bits on reading.
        int32_t mask = 0;
        static const char* GetTypeString() { return "LightBakingOutput"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(mask, "lightmapBakeMask");
        }
    };

    // A held block serves as a snapshot, so a setter must leave it alone while somebody besides
    // the light has a reference.
    TEST_F(LightTest, ChangingASharedBlockCopiesItSoSnapshotsKeepTheirValues)
    {
        Light* light = MakeLight("Lamp", kLightPoint);
        SharedLightData* snapshot = light->GetSharedLightData();
        // Raises the count from 1 to 2, which is what makes the block shared.
        snapshot->AddRef();
        light->SetColor(ColorRGBAf(1, 0, 0, 1));
        EXPECT_NE(light->GetSharedLightData(), snapshot);
        EXPECT_EQ(snapshot->m_Color, ColorRGBAf(1, 1, 1, 1));
        EXPECT_EQ(light->GetColor(), ColorRGBAf(1, 0, 0, 1));
        // The light gave up its reference when it moved to the copy: 2 - 1 = 1, the test's own.
        EXPECT_EQ(snapshot->GetRefCount(), 1);
        // A private block is changed in place.
        SharedLightData* own = light->GetSharedLightData();
        light->SetRange(4.0f);
        EXPECT_EQ(light->GetSharedLightData(), own);
        // This is the last reference, so nothing may read `snapshot` after it.
        snapshot->Release();
    }

    // The override plays no part in the setter called here; a copy that carried over only the
    // changed or the commonly used fields would lose it.
    TEST_F(LightTest, ALightChangedWhileItsBlockIsHeldKeepsItsBoundingSphereOverride)
    {
        Light* light = MakeLight("Lamp", kLightPoint);
        SharedLightData* snapshot = light->GetSharedLightData();
        // Written straight into the block while the light is still its sole holder, so the later
        // copy has something to carry.
        snapshot->m_UseBoundingSphereOverride = true;
        snapshot->m_BoundingSphereOverride = Vector4f(1, 2, 3, 4);
        snapshot->AddRef();
        light->SetIntensity(2.0f);
        const SharedLightData& own = light->GetLightData();
        // Without a copy the checks below would read one block twice, hence ASSERT.
        ASSERT_NE(&own, snapshot);
        EXPECT_TRUE(own.m_UseBoundingSphereOverride);
        EXPECT_EQ(own.m_BoundingSphereOverride, Vector4f(1, 2, 3, 4));
        EXPECT_TRUE(snapshot->m_UseBoundingSphereOverride) << "the held block keeps its values too";
        snapshot->Release();
    }

    TEST_F(LightTest, SettersClampAndRederive)
    {
        Light* light = MakeLight("Lamp", kLightSpot);
        light->SetIntensity(-3.0f);
        EXPECT_EQ(light->GetIntensity(), 0.0f);
        light->SetIntensity(2.0f);
        light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
        // 0.5 x 2 = 1: with linear intensity off, the intensity multiplies the stored colour
        // directly.
        EXPECT_NEAR(light->GetLightData().m_FinalColor.r, 1.0f, 1e-6f);
        light->SetSpotAngle(90.0f);
        // Half of 90 degrees is 45, whose cotangent is 1. The shader record keeps the full angle,
        // so the setter has to refresh both.
        EXPECT_NEAR(light->GetLightData().m_CotanHalfSpotAngle, 1.0f, 1e-6f);
        EXPECT_EQ(light->GetLightData().m_ShaderRecord.spotAngle, 90.0f);
    }

    // A stored value no light can use takes its reset value before the block's own clamps,
    // which would pass a not-a-number on into every pixel the light reaches.
    TEST_F(LightTest, NonFiniteStoredValuesTakeTheirResetValues)
    {
        Light* light = MakeLight("Lamp", kLightSpot);
        // Goes around the setters so that CheckConsistency meets the raw values.
        SharedLightData& stored = *light->GetSharedLightData();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        stored.m_Range = nan;
        stored.m_Intensity = std::numeric_limits<float>::infinity();
        stored.m_SpotAngle = nan;
        stored.m_Color = ColorRGBAf(nan, 0.5f, 0.5f, 1);
        LightingTest::LogCapture log;
        light->CheckConsistency();
        const SharedLightData& data = light->GetLightData();
        // A plain clamp would not catch a NaN, because comparisons with it are false; it has to be
        // recognised and replaced first.
        EXPECT_EQ(10.0f, data.m_Range);
        EXPECT_EQ(1.0f, data.m_Intensity);
        EXPECT_EQ(30.0f, data.m_SpotAngle);
        EXPECT_EQ(ColorRGBAf(1, 0.5f, 0.5f, 1), data.m_Color) << "only the channel no light can use";
        // Derived from colour and intensity, so it is finite only if both were repaired before it
        // was worked out.
        EXPECT_TRUE(std::isfinite(data.m_FinalColor.r));
    }

    // Range 12 and intensity 3 differ from the reset values 10 and 1, so a field that the stream
    // dropped would show up in the copy.
    TEST_F(LightTest, StreamRoundTripKeepsEveryStoredField)
    {
        Light* light = MakeLight("Lamp", kLightSpot);
        light->SetColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1));
        light->SetIntensity(3.0f);
        light->SetRange(12.0f);
        light->SetCullingMask(0x0F);
        light->SetRenderMode(kLightRenderModeImportant);
        light->SetShadowType(kShadowSoft);
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*light, bytes);
        Light* copy = Object::Produce<Light>();
        copy->Reset();
        ReadObjectFromVector(*copy, bytes);
        const SharedLightData& a = light->GetLightData();
        const SharedLightData& b = copy->GetLightData();
        EXPECT_EQ(b.m_Type, kLightSpot);
        EXPECT_EQ(b.m_Color, a.m_Color);
        EXPECT_EQ(b.m_Intensity, 3.0f);
        EXPECT_EQ(b.m_Range, 12.0f);
        EXPECT_EQ(b.m_CullingMask, 0x0Fu);
        EXPECT_EQ(b.m_RenderMode, kLightRenderModeImportant);
        EXPECT_EQ(b.m_Shadows.m_Type, kShadowSoft);
        EXPECT_EQ(b.m_InnerSpotAngle, a.m_InnerSpotAngle);
        // Made with Produce instead of MakeLight, so the test destroys it itself.
        Object::DestroyAndFree(copy);

        TypeTree tree;
        ASSERT_TRUE(BuildObjectTypeTree(light, 0, tree));
        EXPECT_EQ(tree.Root().GetNode().m_Version, 9);
        std::vector<std::string> names;
        // Steps through the root's direct children, so m_Shadows and m_BakingOutput count as one
        // entry although they hold fields of their own.
        for (TypeTreeIterator c = tree.Root().Children(); !c.IsNull(); c = c.Next())
            names.push_back(c.Name());
        // Order matters as well as names, because the stream stores the values in this sequence. A
        // field added, dropped or moved fails here, next to the version check above.
        const std::vector<std::string> expected = {"m_GameObject",
                                                   "m_Enabled",
                                                   "m_Type",
                                                   "m_Color",
                                                   "m_Intensity",
                                                   "m_Range",
                                                   "m_SpotAngle",
                                                   "m_InnerSpotAngle",
                                                   "m_CookieSize",
                                                   "m_Shadows",
                                                   "m_Cookie",
                                                   "m_DrawHalo",
                                                   "m_BakingOutput",
                                                   "m_Flare",
                                                   "m_RenderMode",
                                                   "m_CullingMask",
                                                   "m_RenderingLayerMask",
                                                   "m_Lightmapping",
                                                   "m_LightShadowCasterMode",
                                                   "m_AreaSize",
                                                   "m_BounceIntensity",
                                                   "m_ColorTemperature",
                                                   "m_UseColorTemperature",
                                                   "m_BoundingSphereOverride",
                                                   "m_UseBoundingSphereOverride"};
        EXPECT_EQ(names, expected);
    }

    // The light reads the old bytes through the old layout: stored fields are matched by name, and
    // those absent from version 5 come from the upgrade or the reset state.
    TEST_F(LightTest, OlderStoredVersionsAreUpgraded)
    {
        StoredLightV5 stored;
        TypeTree tree;
        GenerateTypeTree(stored, tree, 0, "Light");
        std::vector<uint8_t> bytes = LightingTest::WriteValue(stored);
        Light* light = Object::Produce<Light>();
        light->Reset();
        LightingTest::SafeReadObject(*light, tree, bytes);
        const SharedLightData& d = light->GetLightData();
        // Intensity doubled (no linear colour space in this test).
        EXPECT_FLOAT_EQ(d.m_Intensity, 1.0f);
        // Derived from the stored 60 degree cone: tan 30° = 0.5774, times 0.71875 is 0.4150, whose
        // arctangent is 22.54 degrees, doubled to 45.07.
        EXPECT_NEAR(d.m_InnerSpotAngle, 2.0f * std::atan(0.71875f * std::tan(30.0f * 3.1415927f / 180.0f)) * 57.29578f,
                    1e-3f);
        EXPECT_EQ(d.m_CookieSize, 7.0f);
        EXPECT_EQ(d.m_BakingOutput.lightmapBakeMode.lightmapBakeType, kLightBakeBaked);
        EXPECT_TRUE(d.m_BakingOutput.isBaked);
        EXPECT_EQ(d.m_BakingOutput.probeOcclusionLightIndex, -1);
        EXPECT_EQ(d.m_ColorTemperature, 6570.0f);
        EXPECT_FALSE(d.m_UseColorTemperature);
        // Rectangle lights of version 8 or older get the range their intensity implies.
        EXPECT_NEAR(d.m_Range, std::sqrt(1.0f / 0.005f - 1.0f) * 4.0f * 0.5f, 1e-3f);
        Object::DestroyAndFree(light);
    }

    TEST_F(LightTest, VersionOneBakingOutputMasks)
    {
        struct Case
        {
            // Bit 1 gives type 2, while bits 2, 3 and 17 give type 1 with mixed mode 1, 2 and 0.
            // Bit 0 alone counts as baked but keeps type 4, the type of an empty mask; bit 17 is
            // tested together with bit 0.
            int mask;
            int bakeType, mixedMode;
            bool baked;
        } cases[] = {
            {0, 4, 2, false},     {1 << 1, 2, 2, true}, {1, 4, 2, true}, {1 | (1 << 17), 1, 0, true},
            {1 << 2, 1, 1, true}, {1 << 3, 1, 2, true},
        };
        for (const Case& c : cases)
        {
            // Adds the mask to a failure message, since the cases share the same check lines.
            SCOPED_TRACE(c.mask);
            StoredBakingOutputV1 stored;
            stored.mask = c.mask;
            TypeTree tree;
            GenerateTypeTree(stored, tree, 0, "LightBakingOutput");
            std::vector<uint8_t> bytes = LightingTest::WriteValue(stored);
            LightBakingOutput output;
            LightingTest::SafeReadValue(output, tree, bytes);
            EXPECT_EQ(output.lightmapBakeMode.lightmapBakeType, c.bakeType);
            EXPECT_EQ(output.lightmapBakeMode.mixedLightingMode, c.mixedMode);
            EXPECT_EQ(output.isBaked, c.baked);
            // Version 1 stored no such index, so it reads -1 whatever the mask.
            EXPECT_EQ(output.probeOcclusionLightIndex, -1);
        }
    }

    // New lights go to the front, and switching a light off and on counts as new: the order B, A
    // becomes A, B once A is enabled again.
    TEST_F(LightTest, EnabledLightsAreListedFrontFirst)
    {
        LightManager& manager = GetLightManager();
        // Counts are compared with this value, so the test does not assume an empty manager.
        const size_t before = manager.GetLightCount();
        Light* a = MakeLight("A", kLightPoint);
        Light* b = MakeLight("B", kLightPoint);
        dynamic_array<Light*> lights(kMemTempAlloc);
        manager.GetLights(lights);
        // Guards the two index accesses below.
        ASSERT_EQ(lights.size(), before + 2);
        EXPECT_EQ(lights[0], b);
        EXPECT_EQ(lights[1], a);

        a->SetEnabled(false);
        EXPECT_FALSE(a->GetLightListNode().IsLinked());
        EXPECT_EQ(manager.GetLightCount(), before + 1);
        a->SetEnabled(true);
        // The same array is passed again; finding A at the front shows that GetLights replaces the
        // contents instead of appending to them.
        manager.GetLights(lights);
        EXPECT_EQ(lights[0], a);
        // Deactivating the game object takes the light off the list just as disabling the
        // component does.
        b->GetGameObject().SetActive(false);
        EXPECT_EQ(manager.GetLightCount(), before + 1);
    }

    // Keeps the flare entries a light asks for; instance ID 77 is the one live flare.
    class RecordingFlares : public LightFlareService
    {
      public:
        bool IsFlare(int32_t flareInstanceID) override { return flareInstanceID == 77; }
        // Handles count up from 3 and are not reused, so a test can tell a kept entry (still 3)
        // from one deleted and made again (4).
        int32_t AddFlare() override
        {
            live.push_back(next);
            return next++;
        }
        // Records the handle, the flare and the colour, which the tests compare, and ignores the
        // other arguments.
        void SetFlare(int32_t handle, int32_t flareInstanceID, Transform*, bool, const ColorRGBAf& color, int32_t,
                      int32_t, float, float) override
        {
            lastSet = handle;
            lastFlare = flareInstanceID;
            lastColor = color;
        }
        void DeleteFlare(int32_t handle) override
        {
            // remove moves the kept handles forward and erase cuts off the tail; a handle that is
            // not listed changes nothing.
            live.erase(std::remove(live.begin(), live.end(), handle), live.end());
        }

        std::vector<int32_t> live;
        int32_t next = 3, lastSet = -1, lastFlare = 0;
        ColorRGBAf lastColor{0, 0, 0, 0};
    };

    TEST_F(LightTest, ALightKeepsOneFlareEntryWhileItsFlareIsLiveAndItIsEnabled)
    {
        RecordingFlares flares;
        // Declared after `flares`, so it is destroyed first and the service is uninstalled while
        // the object still exists.
        ScopedService<LightFlareService> installed(&flares);
        Light* light = MakeLight("Flared", kLightPoint);
        EXPECT_EQ(light->GetFlareHandle(), -1);

        // The request reaches the service at once: AddFlare hands out 3, the light stores it, and
        // SetFlare then gets that handle.
        light->SetFlareInstanceID(77);
        ASSERT_EQ(flares.live, std::vector<int32_t>{3});
        EXPECT_EQ(light->GetFlareHandle(), 3);
        EXPECT_EQ(flares.lastSet, 3);
        EXPECT_EQ(flares.lastFlare, 77);
        light->SetFlareInstanceID(77);
        EXPECT_EQ(flares.live, std::vector<int32_t>{3}) << "the entry is kept, not made again";

        // Disabling deletes the entry and resets the handle to -1, but the light remembers
        // instance 77, so enabling it asks for a new entry and gets 4.
        light->SetEnabled(false);
        EXPECT_TRUE(flares.live.empty());
        EXPECT_EQ(light->GetFlareHandle(), -1);
        light->SetEnabled(true);
        EXPECT_EQ(light->GetFlareHandle(), 4);

        // IsFlare accepts 77 alone, so this ID counts as no flare.
        light->SetFlareInstanceID(12345);
        EXPECT_TRUE(flares.live.empty()) << "a reference to no flare drops the entry";
        EXPECT_EQ(light->GetFlareHandle(), -1);
    }

    // The flare is handed the light's transform, so the light's own view of it must not lag.
    TEST_F(LightTest, AFlareUpdateBringsAMovedLightUpToDate)
    {
        RecordingFlares flares;
        ScopedService<LightFlareService> installed(&flares);
        Light* light = MakeLight("Flared", kLightPoint, Vector3f(1, 2, 3));
        light->QueryComponent<Transform>()->SetLocalPosition(Vector3f(4, 5, 6));
        // If the light had already caught up with its transform, the check after the flare update
        // would prove nothing.
        ASSERT_FALSE(GetLightManager().IsTransformUpToDate(*light));
        light->SetFlareInstanceID(77);
        EXPECT_TRUE(GetLightManager().IsTransformUpToDate(*light));
        EXPECT_EQ(light->GetLightData().GetWorldPosition(), Vector3f(4, 5, 6));
    }

    TEST_F(LightTest, ALinearProjectGivesTheFlareTheGammaEncodingOfTheFinalColour)
    {
        RecordingFlares flares;
        ScopedService<LightFlareService> installed(&flares);
        Object* previous = GetManagerFromContext(kPlayerSettings);
        PlayerSettings* settings = Object::Produce<PlayerSettings>();
        settings->m_ActiveColorSpace = 1;
        // Linear space has to be active before the flare is set, because the colour is encoded
        // when it is handed over.
        SetManagerInContext(kPlayerSettings, settings);
        Light* light = MakeLight("Flared", kLightPoint);
        // One rule per channel: -0.5 encodes as 0, 0.25 goes through the curve, 1 stays 1, and
        // alpha passes unencoded.
        light->SetColor(ColorRGBAf(-0.5f, 0.25f, 1.0f, 0.5f));
        light->SetFlareInstanceID(77);
        const ColorRGBAf& finalColor = light->GetLightData().m_FinalColor;
        EXPECT_EQ(flares.lastColor.r, 0.0f) << "a negative channel encodes as 0";
        EXPECT_FLOAT_EQ(flares.lastColor.g, LightLinearToGamma(finalColor.g));
        EXPECT_FLOAT_EQ(flares.lastColor.b, 1.0f);
        EXPECT_EQ(flares.lastColor.a, finalColor.a) << "alpha is not encoded";
        // The old settings go back first, so the context does not point at the object destroyed on
        // the next line.
        SetManagerInContext(kPlayerSettings, previous);
        Object::DestroyAndFree(settings);
    }

    TEST_F(LightTest, WithoutTheCameraModuleALightHoldsNoFlare)
    {
        // With no service installed the light has nobody to ask for an entry, so its handle stays
        // at -1.
        ScopedService<LightFlareService> withoutCameras(nullptr);
        Light* light = MakeLight("Flared", kLightPoint);
        light->SetFlareInstanceID(77);
        EXPECT_EQ(light->GetFlareHandle(), -1);
    }

    TEST_F(LightTest, ManagerListenersAndRepeatedAddsAndRemoves)
    {
        LightManager& manager = GetLightManager();
        Light* a = MakeLight("A", kLightPoint);
        CountingListener listener;
        manager.AddListener(listener);
        // The second call has no effect. The first one reports the lights already listed, so
        // `added` equals the light count and not twice that.
        manager.AddListener(listener);
        const int listed = int(manager.GetLightCount());
        EXPECT_EQ(listener.added, listed);

        const size_t count = manager.GetLightCount();
        // Adding a listed light leaves the count alone but still tells the listener, hence listed
        // + 1.
        manager.AddLight(*a);
        EXPECT_EQ(manager.GetLightCount(), count);
        EXPECT_EQ(listener.added, listed + 1);
        manager.RemoveLight(*a);
        // The second removal finds nothing to unlink, so the count falls by one in total, yet both
        // calls are reported.
        manager.RemoveLight(*a);
        EXPECT_EQ(listener.removed, 2);
        EXPECT_EQ(manager.GetLightCount(), count - 1);
        manager.AddLight(*a);

        a->SetColor(ColorRGBAf(0, 1, 0, 1));
        // At least one, so the test does not depend on how often a setter reports a change.
        EXPECT_GE(listener.changed, 1);
        const int removedBefore = listener.removed;
        manager.RemoveListener(listener);
        // Leaving mirrors joining: the listener is told of a removal for each listed light,
        // although the lights stay in the manager. The repeated RemoveListener below sends nothing
        // more.
        EXPECT_EQ(listener.removed, removedBefore + int(manager.GetLightCount()));
        manager.RemoveListener(listener);
        EXPECT_EQ(listener.removed, removedBefore + int(manager.GetLightCount()));
    }

    TEST_F(LightTest, MovedLightsAreRefreshedBeforeUse)
    {
        Light* light = MakeLight("Lamp", kLightPoint, Vector3f(1, 2, 3));
        EXPECT_EQ(light->GetLightData().GetWorldPosition(), Vector3f(1, 2, 3));
        LightManager& manager = GetLightManager();
        EXPECT_TRUE(manager.IsTransformUpToDate(*light));
        light->QueryComponent<Transform>()->SetLocalPosition(Vector3f(4, 5, 6));
        EXPECT_FALSE(manager.IsTransformUpToDate(*light));
        // A moved transform marks the light as out of date without writing to its block; this call
        // pulls the new placement in, and the shader record's position has to follow.
        Light::EnsureTransformUpToDate(*light);
        EXPECT_TRUE(manager.IsTransformUpToDate(*light));
        EXPECT_EQ(light->GetLightData().GetWorldPosition(), Vector3f(4, 5, 6));
        EXPECT_EQ(light->GetLightData().m_ShaderRecord.positionOrDirection.x, 4.0f);
    }

    TEST_F(LightTest, IntensityModeChangesRederiveEveryLight)
    {
        Light* light = MakeLight("Lamp", kLightPoint);
        light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
        light->SetIntensity(2.0f);
        EXPECT_NEAR(light->GetLightData().m_FinalColor.r, 1.0f, 1e-5f);
        GraphicsSettings& settings = InstallSettings();
        // Nobody touches the light, so the settings call itself has to re-derive it. In linear
        // mode the colour is converted first: 0.5 becomes about 0.214, and times 2 that is about
        // 0.428.
        settings.SetLightsUseLinearIntensity(true);
        EXPECT_NEAR(light->GetLightData().m_FinalColor.r, 0.42804f, 1e-4f);
        // Returning to 1 shows that the derivation starts from the stored colour and intensity,
        // not from the previous final colour.
        settings.SetLightsUseLinearIntensity(false);
        EXPECT_NEAR(light->GetLightData().m_FinalColor.r, 1.0f, 1e-5f);
    }

    // Clips animate a light's fields by their stored names; every write goes through the light's
    // own setter, so its rules (no negative intensity or range, derived values) hold for curves.
    // A property table takes no more entries than it holds: one more is refused and the table
    // keeps what it had, instead of writing past its slots.
    TEST_F(LightTest, AFullPropertyTableRefusesOneMore)
    {
        // The template argument is the capacity, so the third Register finds no slot left.
        GenericPropertyBindingT<2> table(TypeOf<Light>());
        const GenericPropertyBindingT<2>::Getter get = [](Object&) { return 1.0f; };
        const GenericPropertyBindingT<2>::Setter set = [](Object&, float) {};
        EXPECT_TRUE(table.Register("first", get, set));
        EXPECT_TRUE(table.Register("second", get, set));
        EXPECT_FALSE(table.Register("third", get, set));
        EXPECT_EQ(2u, table.GetCount());
        GenericBinding binding;
        // Looking the names up shows what the table kept: the second entry is still found and the
        // refused one left no trace.
        EXPECT_TRUE(table.GenerateBinding(core::string("second"), false, binding));
        EXPECT_FALSE(table.GenerateBinding(core::string("third"), false, binding));
    }

    TEST_F(LightTest, AnimatedPropertiesGoThroughTheLightsSetters)
    {
        Light* light = MakeLight("Lamp", kLightSpot);
        IAnimationBinding& binding = GetLightAnimationBinding();
        // Where written and read differ, a setter's rule shows: intensity -1 and range -3 stop at
        // 0, and a halo value of 0.0005 is close enough to zero to read back as off.
        struct Case
        {
            const char* attribute;
            float written;
            float read; // what the binding reads back
        } const cases[] = {
            {"m_Color.r", 0.25f, 0.25f},
            {"m_Color.a", 0.5f, 0.5f},
            {"m_CookieSize", 4.0f, 4.0f},
            {"m_DrawHalo", 1.0f, 1.0f},
            {"m_DrawHalo", 0.0005f, 0.0f},
            {"m_Intensity", 3.0f, 3.0f},
            {"m_Intensity", -1.0f, 0.0f},
            {"m_Range", 7.0f, 7.0f},
            {"m_Range", -3.0f, 0.0f},
            {"m_Shadows.m_Strength", 0.5f, 0.5f},
            {"m_Shadows.m_Bias", 0.125f, 0.125f},
            {"m_Shadows.m_NormalBias", 0.75f, 0.75f},
            {"m_Shadows.m_NearPlane", 0.5f, 0.5f},
            {"m_SpotAngle", 45.0f, 45.0f},
            {"m_ColorTemperature", 5000.0f, 5000.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.attribute);
            GenericBinding generic;
            // Follows a clip's path: the name becomes a GenericBinding, that is bound to this
            // light as a BoundCurve, and values then go through the curve.
            ASSERT_TRUE(binding.GenerateBinding(core::string(c.attribute), false, generic));
            BoundCurve bound;
            ASSERT_NE(binding.BindValue(*light, generic, bound), nullptr);
            // Filled in by the caller before the first write, because the curve's reads and writes
            // need a target.
            bound.targetObject = light;
            binding.SetFloatValue(bound, c.written);
            EXPECT_FLOAT_EQ(binding.GetFloatValue(bound), c.read);
        }
        // Still 0.25 after the m_Color.a case, so writing one channel keeps the others.
        EXPECT_FLOAT_EQ(light->GetColor().r, 0.25f);
        EXPECT_FLOAT_EQ(light->GetLightData().m_Shadows.m_NormalBias, 0.75f);
        // Half of the animated 45 degrees is 22.5, whose cotangent is 2.414; a write to the bare
        // field would have left the old value here.
        EXPECT_NEAR(light->GetLightData().m_CotanHalfSpotAngle, 1.0f / std::tan(22.5f * 3.14159265f / 180.0f), 1e-4f);

        GenericBinding unknown;
        // Being a stored field is not enough: m_BounceIntensity is in the stream but is not
        // offered to clips. m_Intensity is refused when requested as an object reference, since it
        // holds a float.
        EXPECT_FALSE(binding.GenerateBinding(core::string("m_BounceIntensity"), false, unknown));
        EXPECT_FALSE(binding.GenerateBinding(core::string("m_Intensity"), true, unknown));
        GenericBinding stored;
        ASSERT_TRUE(binding.GenerateBinding(core::string("m_Intensity"), false, stored));
        // The binding was generated as a float and is marked afterwards, so BindValue has to check
        // the flag itself.
        stored.isPPtrCurve = 1;
        BoundCurve bound;
        EXPECT_EQ(binding.BindValue(*light, stored, bound), nullptr) << "a stored object-reference curve";
    }

    // An animated spot angle runs the light's consistency rules: the cone stays within
    // 1..179 degrees and the inner cone within the cone.
    TEST_F(LightTest, AnAnimatedSpotAngleKeepsTheInnerConeWithinIt)
    {
        Light* light = MakeLight("Lamp", kLightSpot);
        IAnimationBinding& binding = GetLightAnimationBinding();
        GenericBinding generic;
        ASSERT_TRUE(binding.GenerateBinding(core::string("m_SpotAngle"), false, generic));
        BoundCurve bound;
        ASSERT_NE(binding.BindValue(*light, generic, bound), nullptr);
        bound.targetObject = light;
        // Derived from the default 30 degrees: tan 15° = 0.2679, times 0.71875 is 0.1926, whose
        // arctangent is 10.90 degrees, doubled to 21.80. That is wider than the 10 written next,
        // so the inner cone has to shrink.
        ASSERT_NEAR(light->GetLightData().m_InnerSpotAngle, 21.802f, 1e-3f);
        binding.SetFloatValue(bound, 10.0f);
        EXPECT_FLOAT_EQ(light->GetLightData().m_SpotAngle, 10.0f);
        EXPECT_FLOAT_EQ(light->GetLightData().m_InnerSpotAngle, 10.0f);
        // The limits keep the cotangent of the half angle usable: a cone of 180 degrees would
        // bring it to 0, and a cone of 0 would make it infinite.
        binding.SetFloatValue(bound, 200.0f);
        EXPECT_FLOAT_EQ(light->GetSpotAngle(), 179.0f);
        binding.SetFloatValue(bound, 0.5f);
        EXPECT_FLOAT_EQ(light->GetSpotAngle(), 1.0f);
        // The inner cone follows the clamped 1, not the 0.5 that was written.
        EXPECT_FLOAT_EQ(light->GetLightData().m_InnerSpotAngle, 1.0f);
    }

} // namespace
