/*
 * Checks two stages of the light path: how SceneLights collects light records, and how records and
 * visible lights become GIKitLight values. The SceneLights tests register a set with the light
 * manager but swap in a conversion that copies a few light properties and counts its calls, so the
 * set asks no script for its records. A typical test makes or edits a light, calls Update, then
 * reads the list's length and hash; without the Update the edit would not show. The kit light
 * tests use no fixture and call the conversion and key functions on hand-built data.
 */
#include "Runtime/GI/SceneLights.h"

#include "Runtime/GI/GILightFalloff.h"
#include "Runtime/GI/GILights.h"
#include "Runtime/Lighting/LightingTestFixture.h"
#include "Runtime/Lighting/SharedLightData.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
    // Scene lights with a conversion of the test's own: each light's colour, intensity,
    // position and rotation into its record, the mode chosen per light by the test.
    class SceneLightsTest : public LightingTest::Fixture
    {
      protected:
        void SetUp() override
        {
            LightingTest::Fixture::SetUp();
            MakeSceneLights(true);
        }

        void TearDown() override
        {
            // Taken out before the base fixture goes, in the reverse order of SetUp, while the set
            // can still be removed from the light manager.
            DropSceneLights();
            LightingTest::Fixture::TearDown();
        }

        // Any earlier set must be dropped first: replacing m_Lights directly would destroy a set
        // the light manager still has as a listener.
        void MakeSceneLights(bool realtimeOnly)
        {
            m_Lights.reset(new SceneLights("SceneLightsTest", realtimeOnly));
            m_Lights->SetConversion(
                [this](const std::vector<Light*>& lights, GILightRecord* records)
                {
                    ++m_Conversions;
                    // The call is counted before the failure is decided, so a failed attempt
                    // counts too; the flag clears itself, so just one conversion fails.
                    if (m_FailNext)
                    {
                        m_FailNext = false;
                        return false;
                    }
                    for (size_t i = 0; i < lights.size(); ++i)
                        records[i] = Describe(*lights[i]);
                    return true;
                });
            GetLightManager().AddListener(*m_Lights);
        }

        void DropSceneLights()
        {
            if (!m_Lights)
                return;
            GetLightManager().RemoveListener(*m_Lights);
            m_Lights.reset();
        }

        // Copies only what the tests vary. Fields not set here keep their defaults, so two lights
        // differ in hash only by colour, intensity, position, rotation or mode.
        GILightRecord Describe(Light& light)
        {
            GILightRecord record;
            record.instanceID = light.GetInstanceID();
            const SharedLightData& data = light.GetLightData();
            record.indirectColor[0] = data.m_Color.r;
            record.indirectColor[1] = data.m_Color.g;
            record.indirectColor[2] = data.m_Color.b;
            record.indirectColor[3] = data.m_Intensity;
            Transform* transform = light.QueryComponent<Transform>();
            const Vector3f position = transform->GetPosition();
            const Quaternionf rotation = transform->GetRotation();
            record.position[0] = position.x;
            record.position[1] = position.y;
            record.position[2] = position.z;
            record.orientation[0] = rotation.x;
            record.orientation[1] = rotation.y;
            record.orientation[2] = rotation.z;
            record.orientation[3] = rotation.w;
            record.type = 1;
            auto mode = m_Modes.find(light.GetInstanceID());
            // Lights the test gave no mode are realtime, which the set made in SetUp keeps.
            record.mode = mode != m_Modes.end() ? mode->second : 0;
            return record;
        }

        Hash128 ListHash(size_t* count = nullptr)
        {
            Hash128 hash;
            const std::vector<GILightRecord>& list = m_Lights->GetLights(true, hash);
            if (count != nullptr)
                *count = list.size();
            return hash;
        }

        std::unique_ptr<SceneLights> m_Lights;
        std::map<int32_t, uint8_t> m_Modes;
        int m_Conversions = 0;
        bool m_FailNext = false;
    };

    const Hash128 kAllOnes(~uint64_t(0), ~uint64_t(0));

    TEST_F(SceneLightsTest, NoLightsGiveAnEmptyListWhoseHashIsAllOnes)
    {
        m_Lights->Update();
        // Starts at a value the list can't have, so the check proves ListHash wrote it.
        size_t count = 99;
        EXPECT_EQ(kAllOnes, ListHash(&count));
        EXPECT_EQ(0u, count);
        // Not wanted: no records and a zero hash, lights or not.
        MakeLight("Lamp", kLightPoint);
        m_Lights->Update();
        Hash128 hash(1, 1);
        EXPECT_TRUE(m_Lights->GetLights(false, hash).empty());
        EXPECT_FALSE(hash.IsValid());
    }

    // The conversion count is the evidence here: 0 after the light is made, 1 after the first
    // Update, still 1 after the second.
    TEST_F(SceneLightsTest, ANewLightIsConvertedOnTheNextUpdateAndAnUnchangedOneNotAgain)
    {
        Light* lamp = MakeLight("Lamp", kLightPoint, Vector3f(1, 2, 3));
        EXPECT_EQ(0, m_Conversions) << "converted on update, not when added";
        m_Lights->Update();
        EXPECT_EQ(1, m_Conversions);
        size_t count = 0;
        const Hash128 first = ListHash(&count);
        EXPECT_EQ(1u, count);
        EXPECT_NE(kAllOnes, first);
        EXPECT_TRUE(m_Lights->IsTracked(lamp->GetInstanceID()));
        m_Lights->Update();
        EXPECT_EQ(1, m_Conversions) << "nothing changed";
    }

    TEST_F(SceneLightsTest, MovingALightChangesTheHashAndReapplyingItsValuesDoesNot)
    {
        Light* lamp = MakeLight("Lamp", kLightPoint, Vector3f(1, 2, 3));
        m_Lights->Update();
        const Hash128 before = ListHash();
        lamp->QueryComponent<Transform>()->SetLocalPosition(Vector3f(4, 5, 6));
        m_Lights->Update();
        const Hash128 moved = ListHash();
        EXPECT_NE(before, moved);

        // A property set to the value it had is converted again, to the same record.
        const int conversions = m_Conversions;
        // Setting the property flags the light even though nothing differs, so the conversion
        // count rises while the equal record leaves the hash alone.
        lamp->SetIntensity(lamp->GetIntensity());
        m_Lights->Update();
        EXPECT_EQ(conversions + 1, m_Conversions);
        EXPECT_EQ(moved, ListHash());
        lamp->SetIntensity(2.0f);
        m_Lights->Update();
        EXPECT_NE(moved, ListHash());
    }

    // A and B share their data and differ only in instance ID, which the hash leaves out: three
    // lights give two records, and moving C onto them gives one.
    TEST_F(SceneLightsTest, TwoLightsWithIdenticalDataAppearOnce)
    {
        MakeLight("A", kLightPoint, Vector3f(1, 1, 1));
        MakeLight("B", kLightPoint, Vector3f(1, 1, 1));
        Light* other = MakeLight("C", kLightPoint, Vector3f(2, 1, 1));
        m_Lights->Update();
        size_t count = 0;
        ListHash(&count);
        EXPECT_EQ(2u, count);
        other->QueryComponent<Transform>()->SetLocalPosition(Vector3f(1, 1, 1));
        m_Lights->Update();
        ListHash(&count);
        EXPECT_EQ(1u, count);
    }

    TEST_F(SceneLightsTest, DisablingALightRemovesItThoughItsTransformNeverChanged)
    {
        Light* lamp = MakeLight("Lamp", kLightPoint);
        m_Lights->Update();
        size_t count = 0;
        ListHash(&count);
        ASSERT_EQ(1u, count);
        // The light leaves through the removal callback, not through a conversion: Update converts
        // only lights that are still tracked.
        lamp->SetEnabled(false);
        EXPECT_FALSE(m_Lights->IsTracked(lamp->GetInstanceID()));
        m_Lights->Update();
        EXPECT_EQ(kAllOnes, ListHash(&count));
        EXPECT_EQ(0u, count);
        // Enabled again, it is converted again.
        lamp->SetEnabled(true);
        m_Lights->Update();
        ListHash(&count);
        EXPECT_EQ(1u, count);
    }

    TEST_F(SceneLightsTest, AFailedConversionChangesNothingAndIsTriedOnTheNextUpdate)
    {
        MakeLight("Lamp", kLightPoint);
        // The first Update fails and leaves the list empty; the second, with nothing touched in
        // between, converts the light because the failure flagged it again. That makes two
        // conversions for one record.
        m_FailNext = true;
        m_Lights->Update();
        size_t count = 9;
        ListHash(&count);
        EXPECT_EQ(0u, count);
        m_Lights->Update();
        EXPECT_EQ(2, m_Conversions);
        ListHash(&count);
        EXPECT_EQ(1u, count);
    }

    // Which modes each switch keeps: realtime only keeps 0 and anything past 3; the other keeps
    // the baked modes 1 and 2 (and past 3).
    TEST_F(SceneLightsTest, TheRealtimeSwitchDecidesWhichModesStay)
    {
        struct Case
        {
            bool realtimeOnly;
            uint8_t mode;
            bool kept;
        };
        // Mode 3 is dropped by both settings and modes above 3 pass both, hence the rows for 4 and
        // 5.
        const Case cases[] = {{true, 0, true},   {true, 1, false},  {true, 2, false}, {true, 3, false},
                              {true, 4, true},   {false, 0, false}, {false, 1, true}, {false, 2, true},
                              {false, 3, false}, {false, 5, true}};
        for (const Case& c : cases)
        {
            // The switch is fixed at construction, so a case needs a set of its own.
            DropSceneLights();
            MakeSceneLights(c.realtimeOnly);
            Light* lamp = MakeLight("Lamp", kLightPoint);
            // Set after the light exists, since the map is keyed by its instance ID, and before
            // Update, which is when the conversion reads it.
            m_Modes[lamp->GetInstanceID()] = c.mode;
            m_Lights->Update();
            size_t count = 0;
            ListHash(&count);
            EXPECT_EQ(c.kept ? 1u : 0u, count) << c.realtimeOnly << " mode " << int(c.mode);
            // A kept light converted with a dropped mode later goes.
            if (c.kept)
            {
                // Picks a mode the current set drops: 1 for realtime only, 0 for the other.
                m_Modes[lamp->GetInstanceID()] = c.realtimeOnly ? 1 : 0;
                // Editing m_Modes tells SceneLights nothing; changing the intensity is what gets
                // the light converted again.
                lamp->SetIntensity(3.0f);
                m_Lights->Update();
                ListHash(&count);
                EXPECT_EQ(0u, count) << c.realtimeOnly << " mode " << int(c.mode);
            }
            lamp->SetEnabled(false);
        }
    }

    // --- Kit lights ---

    TEST(GIKitLights, RecordsConvertByTypeByteAndNeedAnIntensity)
    {
        struct Case
        {
            int8_t typeByte;
            float intensity;
            bool converts;
            int32_t type;
        };
        // Type bytes 0 to 3 convert. 4 (a disc) and -1 don't, and a point light with intensity 0
        // is refused although its type is valid.
        const Case cases[] = {{0, 1.0f, true, kLightDirectional},
                              {1, 1.0f, true, kLightPoint},
                              {2, 1.0f, true, kLightSpot},
                              {3, 1.0f, true, kLightRectangle},
                              {4, 1.0f, false, 0},
                              {-1, 1.0f, false, 0},
                              {1, 0.0f, false, 0}};
        for (const Case& c : cases)
        {
            GILightRecord record;
            record.type = c.typeByte;
            record.indirectColor[0] = 0.5f;
            record.indirectColor[1] = 1.0f;
            record.indirectColor[2] = 0.25f;
            record.indirectColor[3] = c.intensity;
            // Turned a quarter about y: the forward axis is +x.
            record.orientation[1] = 0.7071068f;
            // Half of the 90 degree turn goes into the quaternion, so y and w are sin 45 and cos
            // 45. Forward x is then 2 * w * y = 2 * 0.7071 * 0.7071 = 1, and forward z is 0.
            record.orientation[3] = 0.7071068f;
            record.position[0] = 7.0f;
            record.range = 3.0f;
            record.coneAngle = 0.5f;
            record.innerConeAngle = 0.25f;
            record.falloff = 1;
            GIKitLight light;
            ASSERT_EQ(c.converts, KitLightFromRecord(record, light)) << int(c.typeByte);
            if (!c.converts)
                continue;
            EXPECT_EQ(c.type, light.type);
            EXPECT_NEAR(1.0f, light.direction[0], 1e-5f);
            EXPECT_NEAR(0.0f, light.direction[2], 1e-5f);
            EXPECT_FLOAT_EQ(0.5f * c.intensity, light.colour[0]);
            EXPECT_FLOAT_EQ(1.0f, light.colour[3]);
            EXPECT_FLOAT_EQ(7.0f, light.position[0]);
            EXPECT_FLOAT_EQ(3.0f, light.range);
            EXPECT_FLOAT_EQ(0.5f, light.spotAngle);
            EXPECT_EQ(1, light.falloffModel);
        }
    }

    TEST(GIKitLights, AVisibleLightSendsItsBounceColourInLinearSpace)
    {
        SharedLightData data(kMemDefault);
        data.m_Type = kLightSpot;
        data.m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        data.m_Intensity = 1.0f;
        data.m_SpotAngle = 90.0f;
        const GIKitLight light = KitLightFromVisibleLight(data, false);
        // The sRGB curve takes 0.5 to ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
        EXPECT_NEAR(0.214f, light.colour[0], 0.001f);
        EXPECT_FLOAT_EQ(1.0f, light.colour[3]) << "alpha unconverted";
        // 90 degrees is pi / 2 radians: the light data holds its spot angle in degrees, the kit
        // light in radians.
        EXPECT_NEAR(3.1415927f / 2.0f, light.spotAngle, 1e-5f);
        EXPECT_EQ(3, light.falloffModel);
        EXPECT_EQ(0, light.extra);
        data.m_BounceIntensity = 0.5f;
        EXPECT_LT(KitLightFromVisibleLight(data, false).colour[0], light.colour[0]);
    }

    TEST(GIKitLights, AVisibleLightsKeyFollowsItsBakeWords)
    {
        SharedLightData data(kMemDefault);
        const Hash128 realtime = VisibleLightKey(data, false);
        // Asking twice with the same input first shows that the key is repeatable, so the later
        // difference comes from the bake words.
        EXPECT_EQ(realtime, VisibleLightKey(data, false));
        data.m_BakingOutput.isBaked = true;
        data.m_BakingOutput.lightmapBakeMode.lightmapBakeType = kLightBakeMixed;
        EXPECT_NE(realtime, VisibleLightKey(data, false));
        // A disc is always counted as baked; a rectangle unless realtime area lights are on.
        SharedLightData rectangle(kMemDefault);
        rectangle.m_Type = kLightRectangle;
        // Only the switch differs between the two calls, so differing keys show that it goes into
        // a rectangle's key; for the disc below it must make no difference.
        EXPECT_NE(VisibleLightKey(rectangle, false), VisibleLightKey(rectangle, true));
        SharedLightData disc(kMemDefault);
        disc.m_Type = kLightDisc;
        EXPECT_EQ(VisibleLightKey(disc, false), VisibleLightKey(disc, true));
    }

} // namespace
