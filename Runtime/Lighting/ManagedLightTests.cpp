// The managed Light as scripts use it, through the real internal-call registrations, on a
// light of a game object: the clamping rules of the setters, the reads of the shared light
// data, copy-on-write while culling holds the block, listener notification and the null
// checks; and the light-baking descriptions filled from such lights.
#include "KolviEngine/Experimental/GlobalIllumination/Lightmapping.h"
#include "KolviEngine/Light.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightScriptBindings.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformBindings.h"
#include "xk/exception.h"

#include <cmath>
#include <limits>

namespace managed_light_tests
{
    using KolviEngine::Color;
    using xk::Ref;

    struct ChangeCounter : LightManager::LightListener
    {
        int changed = 0;
        void OnLightAdded(Light&) override {}
        void OnLightRemoved(Light&) override {}
        void OnLightChanged(Light&) override { ++changed; }
    };

    // A point light on an active game object ("Lamp") with its managed wrapper.
    class ManagedLightTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            // Before the scripting manager is made: it maps native types to managed classes
            // by their type index when it starts.
            RegisterLightingClasses();
            ScriptingTest::SetUp();
            // Every registrar added so far: the lighting classes' (lights, graphics settings)
            // among them.
            RegisterAllInternalCalls();
            RegisterLightInternalCalls();
            RegisterObjectBindings();
            RegisterGameObjectBindings();
            RegisterDebugBindings();
            RegisterMathBindings();
            RegisterTransformBindings();
            // Remembered because UseLinearIntensity replaces the context's settings; TearDown puts
            // this object back.
            m_PreviousSettings = GetManagerFromContext(kGraphicsSettings);
            m_Object = GameObjectUtility::CreateGameObject("Lamp", "Transform", "Light", nullptr);
            m_Native = m_Object->QueryComponent<Light>();
            m_Light = Ref<KolviEngine::Light>::FromRaw(Scripting::GetManagedWrapperForObject(m_Native));
        }
        void TearDown() override
        {
            // Null when the test destroyed the object itself; without this check it would be
            // destroyed twice.
            if (m_Object != nullptr)
                GameObjectUtility::DestroyObjectHighLevel(m_Object);
            m_Light = Ref<KolviEngine::Light>();
            // The delegate is static state, so a replacement left behind would reach the next
            // test.
            KolviEngine::Experimental::GlobalIllumination::Lightmapping::ResetDelegate();
            // The old settings go back into the context before m_Settings is destroyed, so the
            // context does not keep a pointer to a freed object.
            SetManagerInContext(kGraphicsSettings, m_PreviousSettings);
            if (m_Settings != nullptr)
                Object::DestroyAndFree(m_Settings);
            ScriptingTest::TearDown();
        }

        // Graphics settings of this test with the light intensity mode given.
        void UseLinearIntensity(bool linear)
        {
            if (m_Settings == nullptr)
            {
                m_Settings = Object::Produce<GraphicsSettings>();
                m_Settings->Reset();
            }
            m_Settings->SetLightsUseLinearIntensity(linear);
            SetManagerInContext(kGraphicsSettings, m_Settings);
        }

        GameObject* m_Object = nullptr;
        // Belongs to m_Object and dangles once that is destroyed.
        Light* m_Native = nullptr;
        Ref<KolviEngine::Light> m_Light;
        // Null until UseLinearIntensity runs; owned by the fixture and freed in TearDown.
        GraphicsSettings* m_Settings = nullptr;
        Object* m_PreviousSettings = nullptr;
    };

    // Each value is set through the managed property and then read twice, through the getter and
    // in the native shadow data, so that a clamp done in the getter alone would fail. 1.5 must be
    // stored as 1 and -1 as 0, each with one warning that quotes the value asked for.
    TEST_F(ManagedLightTest, ShadowStrengthIsClampedWithAWarningNamingTheValueAsked)
    {
        // NaN fails every ordered comparison, so a clamp has to choose an end for it; the expected
        // one is 1. Its warning is matched without the number because the printed form of NaN
        // differs between C libraries.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        struct Case
        {
            float asked;
            float stored;
            const char* warning; // null: no warning
        } cases[] = {
            {0.5f, 0.5f, nullptr},
            {0.0f, 0.0f, nullptr},
            {1.0f, 1.0f, nullptr},
            {1.5f, 1.0f, "Shadow strength 1.500000 was clamped to 0..1 range."},
            {-1.0f, 0.0f, "Shadow strength -1.000000 was clamped to 0..1 range."},
            {nan, 1.0f, "was clamped to 0..1 range."},
        };
        for (const Case& c : cases)
        {
            Logs().clear();
            m_Light->set_shadowStrength(c.asked);
            EXPECT_EQ(c.stored, m_Light->get_shadowStrength()) << c.asked;
            EXPECT_EQ(c.stored, m_Native->GetLightData().m_Shadows.m_Strength) << c.asked;
            if (c.warning == nullptr)
            {
                EXPECT_EQ(0, CountLogsContaining("Shadow strength")) << c.asked;
                continue;
            }
            // Ends the test on failure, since the loop below would otherwise check nothing and
            // pass.
            ASSERT_EQ(1, CountLogsContaining(c.warning)) << c.asked;
            for (const CapturedLogEntry& entry : Logs())
            {
                if (entry.message.find(c.warning) != std::string::npos)
                {
                    EXPECT_EQ(m_Native->GetInstanceID(), entry.instanceID);
                }
            }
        }
    }

    // -2 is stored as 0 without a log entry, unlike an out-of-range shadow strength. The colour
    // parts are exact binary fractions, so equality is a fair test, and the alpha of 0.75 shows
    // that the fourth part is carried through too.
    TEST_F(ManagedLightTest, IntensityAndColourRoundTrip)
    {
        struct Case
        {
            float asked;
            float stored;
        } cases[] = {{2.0f, 2.0f}, {-2.0f, 0.0f}, {0.0f, 0.0f}};
        for (const Case& c : cases)
        {
            Logs().clear();
            m_Light->set_intensity(c.asked);
            EXPECT_EQ(c.stored, m_Light->get_intensity()) << c.asked;
            EXPECT_EQ(0u, Logs().size()) << "a negative intensity is no caller error";
        }
        m_Light->set_color(Color(1.0f, 0.5f, 0.25f, 0.75f));
        const Color color = m_Light->get_color();
        EXPECT_EQ(Color(1.0f, 0.5f, 0.25f, 0.75f), color);
        EXPECT_EQ(ColorRGBAf(1.0f, 0.5f, 0.25f, 0.75f), m_Native->GetColor());
    }

    // Here the native side writes and the managed side reads, the reverse of the tests above. The
    // bounce intensity is not set, so the 1 expected for it is the light's default.
    TEST_F(ManagedLightTest, ReadsFollowTheEngineLight)
    {
        m_Native->SetType(kLightSpot);
        m_Native->SetSpotAngle(45.0f);
        m_Native->SetRange(7.0f);
        m_Native->SetShadowType(kShadowSoft);
        EXPECT_EQ(KolviEngine::LightType::Spot, m_Light->get_type());
        EXPECT_EQ(45.0f, m_Light->get_spotAngle());
        EXPECT_EQ(7.0f, m_Light->get_range());
        EXPECT_EQ(KolviEngine::LightShadows::Soft, m_Light->get_shadows());
        EXPECT_EQ(1.0f, m_Light->get_bounceIntensity());

        // Area lights answer with their derived bounding range, not the stored range.
        for (int type : {int(kLightRectangle), int(kLightDisc)})
        {
            m_Native->SetType(type);
            EXPECT_EQ(int32_t(type), int32_t(m_Light->get_type()));
            EXPECT_EQ(m_Native->GetLightData().m_AreaBoundingRange, m_Light->get_range()) << type;
        }
    }

    // A setter that finds the block shared has to give the light a new block and leave the shared
    // one as it was. The held block is compared field by field with a copy taken beforehand.
    TEST_F(ManagedLightTest, SettersLeaveABlockThatCullingHoldsUntouched)
    {
        using Setter = void (*)(KolviEngine::Light&);
        const Setter setters[] = {
            [](KolviEngine::Light& l) { l.set_intensity(3.0f); },
            [](KolviEngine::Light& l) { l.set_color(Color(0, 1, 0, 1)); },
            [](KolviEngine::Light& l) { l.set_shadowStrength(0.25f); },
        };
        for (Setter set : setters)
        {
            SharedLightData* held = m_Native->GetSharedLightData();
            // The extra reference raises the count from 1 to 2, which is what makes the setter
            // copy. Afterwards the light's reference has moved to the new block, so both blocks
            // must show a count of 1.
            held->AddRef(); // as a frame's culling results hold it
            const SharedLightData before(*held);
            set(*m_Light);
            EXPECT_NE(held, m_Native->GetSharedLightData());
            EXPECT_EQ(1, held->GetRefCount());
            EXPECT_EQ(1, m_Native->GetSharedLightData()->GetRefCount());
            EXPECT_EQ(before.m_Intensity, held->m_Intensity);
            EXPECT_EQ(before.m_Color, held->m_Color);
            EXPECT_EQ(before.m_Shadows.m_Strength, held->m_Shadows.m_Strength);
            // Gives back the last reference, so held must not be read after this.
            held->Release();
        }
    }

    // Three setter calls must give three notices. The shadow strength of 2 is clamped to 1 and
    // still counts, so clamping may not skip the notice.
    TEST_F(ManagedLightTest, SettersTellTheLightListeners)
    {
        ChangeCounter counter;
        GetLightManager().AddListener(counter);
        m_Light->set_intensity(2.0f);
        m_Light->set_color(Color(1, 0, 0, 1));
        m_Light->set_shadowStrength(2.0f);
        // The counter lives on the stack and has to leave the manager's list before the test
        // returns.
        GetLightManager().RemoveListener(counter);
        EXPECT_EQ(3, counter.changed);
    }

    // Destroying the game object frees the native light while m_Light keeps the managed wrapper
    // alive, so the calls run on a wrapper with nothing behind it.
    TEST_F(ManagedLightTest, ALightWithoutItsEngineObjectRaisesNullReference)
    {
        GameObjectUtility::DestroyObjectHighLevel(m_Object);
        m_Object = nullptr;
        using Call = void (*)(KolviEngine::Light&);
        const Call calls[] = {
            [](KolviEngine::Light& l) { l.get_type(); },
            [](KolviEngine::Light& l) { l.get_color(); },
            [](KolviEngine::Light& l) { l.set_color(Color(1, 1, 1, 1)); },
            [](KolviEngine::Light& l) { l.set_intensity(1.0f); },
            [](KolviEngine::Light& l) { l.get_range(); },
            [](KolviEngine::Light& l) { l.set_shadowStrength(2.0f); },
        };
        Logs().clear();
        for (Call call : calls)
            EXPECT_THROW(call(*m_Light), xk::Thrown<System::NullReferenceException>);
        // The strength of 2 would log a clamp warning if it got as far as the native setter, so a
        // count of 0 shows that the null check comes first.
        EXPECT_EQ(0, CountLogsContaining("Shadow strength")) << "nothing reaches the engine";
    }

    namespace gi = KolviEngine::Experimental::GlobalIllumination;

    // The expected colour has its largest channel at 1, with the brightness moved into the
    // intensity. In the second case (0.5, 0.25, 0) times 2 gives (1, 0.5, 0); in linear space that
    // is (lin1, lin05, 0), and dividing by lin1 leaves (1, lin05 / lin1, 0) with intensity lin1.
    // Black has no largest channel to divide by, so even intensity 3 must give four zeros.
    TEST_F(ManagedLightTest, LinearColorsFollowTheIntensityMode)
    {
        const float lin05 = GammaToLinearSpace(0.5f);
        const float lin025 = GammaToLinearSpace(0.25f);
        const float lin1 = GammaToLinearSpace(1.0f);
        struct Case
        {
            bool linearIntensity;
            Color color;
            float intensity;
            float expected[4];
        } cases[] = {
            {true, Color(1, 0.5f, 0.25f, 1), 2.0f, {1.0f, lin05, lin025, 2.0f}},
            // Scaled first: (1, 0.5, 0), then to linear space.
            {false, Color(0.5f, 0.25f, 0, 1), 2.0f, {1.0f, lin05 / lin1, 0.0f, lin1}},
            {true, Color(0, 0, 0, 1), 3.0f, {0, 0, 0, 0}},
            {false, Color(1, 1, 1, 1), 0.0f, {0, 0, 0, 0}},
        };
        for (const Case& c : cases)
        {
            // Convert has no mode argument; it goes by the graphics settings in the context, so
            // they are set first.
            UseLinearIntensity(c.linearIntensity);
            const gi::LinearColor result = gi::LinearColor::Convert(c.color, c.intensity);
            EXPECT_NEAR(c.expected[0], result.red, 1e-5f) << c.linearIntensity;
            EXPECT_NEAR(c.expected[1], result.green, 1e-5f) << c.linearIntensity;
            EXPECT_NEAR(c.expected[2], result.blue, 1e-5f) << c.linearIntensity;
            EXPECT_NEAR(c.expected[3], result.intensity, 1e-5f) << c.linearIntensity;
        }
    }

    // Follows a spot light from the native object into a description and then into the baking
    // record. Angles change unit on the way: the light holds 90 degrees, the description 1.5708
    // radians, and the inner cone of 1.2464 radians (about 71 degrees) lies inside it.
    TEST_F(ManagedLightTest, ExtractionReadsTheLightAndItsTransform)
    {
        UseLinearIntensity(true);
        m_Object->QueryComponent<Transform>()->SetLocalPosition(Vector3f(1, 2, 3));
        m_Native->SetType(kLightSpot);
        m_Native->SetSpotAngle(90.0f);
        m_Native->SetRange(7.0f);
        m_Native->SetShadowType(kShadowHard);
        EXPECT_NEAR(1.2464f, gi::LightExtraction::ExtractInnerCone(m_Light), 1e-4f);

        gi::SpotLight spot;
        gi::LightExtraction::Extract(m_Light, spot);
        EXPECT_EQ(m_Native->GetInstanceID(), spot.instanceID);
        EXPECT_TRUE(spot.shadow);
        EXPECT_EQ(KolviEngine::Vector3(1, 2, 3), spot.position);
        EXPECT_FLOAT_EQ(7.0f, spot.range);
        EXPECT_NEAR(90.0f * 0.017453292f, spot.coneAngle, 1e-6f);
        EXPECT_EQ(gi::kFalloffInverseSquared, spot.falloff);

        gi::LightDataGI record;
        record.Init(spot);
        EXPECT_EQ(gi::kLightTypeGISpot, record.type);
        EXPECT_EQ(1, record.shadow);
        EXPECT_FLOAT_EQ(spot.innerConeAngle, record.innerConeAngle);

        EXPECT_THROW(gi::LightExtraction::ExtractInnerCone(Ref<KolviEngine::Light>()),
                     xk::Thrown<System::NullReferenceException>);
    }

    // The array holds the lamp, the sun and the lamp again, so records that follow the array order
    // can be told from records grouped by type.
    TEST_F(ManagedLightTest, RequestedLightsFillOneRecordEachByType)
    {
        UseLinearIntensity(true);
        GameObject* other = GameObjectUtility::CreateGameObject("Sun", "Transform", "Light", nullptr);
        Light* sun = other->QueryComponent<Light>();
        sun->SetType(kLightDirectional);
        m_Native->SetType(kLightPoint);
        m_Native->SetRange(4.0f);
        Ref<xk::Array<Ref<KolviEngine::Light>>> lights = xk::Array<Ref<KolviEngine::Light>>::New(3);
        (*lights)[0] = m_Light;
        (*lights)[1] = Ref<KolviEngine::Light>::FromRaw(Scripting::GetManagedWrapperForObject(sun));
        (*lights)[2] = m_Light;

        gi::LightDataGI records[3];
        gi::Lightmapping::RequestLights(lights, records, 3);
        EXPECT_EQ(gi::kLightTypeGIPoint, records[0].type);
        EXPECT_FLOAT_EQ(4.0f, records[0].range);
        EXPECT_EQ(gi::kFalloffInverseSquared, records[0].falloff);
        EXPECT_EQ(sun->GetInstanceID(), records[1].instanceID);
        EXPECT_EQ(gi::kLightTypeGIDirectional, records[1].type);
        EXPECT_EQ(gi::kFalloffUndefined, records[1].falloff);
        EXPECT_FLOAT_EQ(0.0f, records[1].range);

        // A kind the baking does not know: the record only names the light, unbaked.
        m_Native->UnshareLightData();
        // The type is written past SetType, straight into the block, so the light must own the
        // block alone first; otherwise other holders would see the change.
        m_Native->GetSharedLightData()->m_Type = 5;
        gi::Lightmapping::RequestLights(lights, records, 3);
        EXPECT_EQ(m_Native->GetInstanceID(), records[0].instanceID);
        EXPECT_EQ(gi::kLightModeUnknown, records[0].mode);
        m_Native->SetType(kLightPoint);

        // Fewer records than lights: the first light without one raises.
        EXPECT_THROW(gi::Lightmapping::RequestLights(lights, records, 2), xk::Thrown<System::IndexOutOfRangeException>);
        GameObjectUtility::DestroyObjectHighLevel(other);
    }

    TEST_F(ManagedLightTest, TheConversionDelegateIsReplaceableAndResets)
    {
        using Delegate = gi::Lightmapping::RequestLightsDelegate;
        const Ref<Delegate> original = gi::Lightmapping::GetDelegate();
        ASSERT_NE(nullptr, original.raw());
        int calls = 0;
        // The lambda refers to the local counter, so the delegate must be uninstalled before the
        // test returns; ResetDelegate below does that.
        Ref<Delegate> mine = xk::MakeDelegate<Delegate>(
            [&calls](Ref<xk::Array<Ref<KolviEngine::Light>>>, Kolvi::Collections::NativeArray<gi::LightDataGI> out)
            {
                ++calls;
                // The lights array is empty, yet one record arrives: the length comes from the
                // count passed to RequestLights.
                EXPECT_EQ(1, out.get_Length());
            });
        gi::Lightmapping::SetDelegate(mine);
        EXPECT_EQ(mine.raw(), gi::Lightmapping::GetDelegate().raw());
        gi::LightDataGI record;
        gi::Lightmapping::RequestLights(xk::Array<Ref<KolviEngine::Light>>::New(0), &record, 1);
        EXPECT_EQ(1, calls);
        gi::Lightmapping::SetDelegate(Ref<Delegate>());
        EXPECT_EQ(original.raw(), gi::Lightmapping::GetDelegate().raw());
        // Installed again so that ResetDelegate has something to undo; after the null above the
        // default is already in place.
        gi::Lightmapping::SetDelegate(mine);
        gi::Lightmapping::ResetDelegate();
        EXPECT_EQ(original.raw(), gi::Lightmapping::GetDelegate().raw());
    }
} // namespace managed_light_tests
