// The particle lights: which particles carry one, what each record takes from its particle
// and from the template, the pool (records culling still holds stay active), a replaced
// template, the stored clamps, and what a camera pass is handed (at most maxLights records).

#include "Modules/ParticleSystem/ColorModule.h"
#include "Modules/ParticleSystem/LightsModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightingTestFixture.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace particle_lights_tests
{
    // n resting particles at x = 0, 1, 2, ..., one second of life, colour (r, g, b, a).
    void MakeLitParticles(ParticleSystemParticles& p, size_t n, uint32_t color = 0xFFFFFFFFu)
    {
        p.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            p.positionX[i] = float(i);
            // Position, velocity and animated velocity are all written out, so the lights tests
            // start from particles with no motion at all; the spot test depends on that.
            p.positionY[i] = p.positionZ[i] = 0.0f;
            p.velocityX[i] = p.velocityY[i] = p.velocityZ[i] = 0.0f;
            p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
            p.startSizeX[i] = 1.0f;
            p.agePercent[i] = 0.0f;
            p.invStartLifetime[i] = 1.0f;
            // Consecutive seeds give each particle a different one, so per-particle draws are not
            // all taken from the same seed.
            p.randomSeed[i] = uint32_t(7 + i);
            p.color[i] = color;
        }
    }

    // Widens the light bits to ints so a whole row of marks can be compared with a literal list
    // and printed readably when it differs.
    std::vector<int> Marks(const ParticleSystemParticles& p)
    {
        return std::vector<int>(p.lightBits.begin(), p.lightBits.end());
    }

    class ParticleLightsFixture : public LightingTest::Fixture
    {
      protected:
        void SetUp() override
        {
            LightingTest::Fixture::SetUp();
            // The classes are registered before a test creates game objects by component name, as
            // the camera pass test does with "ParticleSystem" and "ParticleSystemRenderer".
            ParticleSystemModuleRegistration::RegisterClasses();
            // An orthographic camera at the origin looking down -z over x, y in -100..100.
            Matrix4x4f projection;
            projection.SetOrtho(-100, 100, -100, 100, 0.1f, 100.0f);
            SetupLightCullingCameraData(camera, projection, Matrix4x4f(), 0.1f, 100.0f);
        }

        // A module with every particle lit by `templateLight`, updated once.
        void LightParticles(LightsModule& module, Light& templateLight, ParticleSystemParticles& p, size_t n = 50)
        {
            // The default of 50 particles lies above the module's default maxLights of 20, so a
            // test can tell records made from records handed to a camera. With x running from 0 to
            // 49 they all stay inside the camera's -100..100.
            MakeLitParticles(p, n);
            // MakeLitParticles leaves z at 0, which is in front of the near plane at 0.1. Moving
            // the particles to z = -10 puts them between the near and far planes.
            for (size_t i = 0; i < n; ++i)
                p.positionZ[i] = -10.0f;
            module.enabled = true;
            module.ratio = 1.0f;
            module.light = &templateLight;
            // The order matters: marking decides which particles carry a light, the template step
            // takes the reference to the light's data, and Update makes records from both. Update
            // without the earlier two has no marks or no template to work with.
            module.MarkParticlesWithLights(p, 0, n);
            module.UpdateTemplateLight();
            module.Update(p, 0, n, ParticleLightsContext());
        }

        LightCullingCameraData camera;
    };

    TEST_F(ParticleLightsFixture, TheRatioAndTheDistributionChooseTheLitParticles)
    {
        LightsModule module;
        ParticleSystemParticles p;
        MakeLitParticles(p, 6);
        // Ratio 0 draws nothing from the generator.
        module.ResetRandom(5);
        // A copy of the generator's state, not a reference, so that a draw made while marking
        // shows up as a difference below.
        const Rand before = module.random;
        module.MarkParticlesWithLights(p, 0, 6);
        EXPECT_EQ(Marks(p), (std::vector<int>{0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(module.random.x, before.x);
        EXPECT_EQ(module.random.w, before.w);
        // Ratio 1: every particle, the largest draw included.
        module.ratio = 1.0f;
        module.MarkParticlesWithLights(p, 0, 6);
        EXPECT_EQ(Marks(p), (std::vector<int>{1, 1, 1, 1, 1, 1}));
        // The even distribution counts across emissions: every second particle.
        module.randomDistribution = false;
        module.ratio = 0.5f;
        module.ResetRandom(5);
        module.MarkParticlesWithLights(p, 0, 3);
        EXPECT_EQ(Marks(p), (std::vector<int>{0, 1, 0, 0, 0, 0}));
        p.Resize(9);
        // The first three particles raise the count by 0.5 each: 0.5, 1.0 (lit), 0.5. The half
        // left over carries into this call, so particles 6 to 8 see 1.0, 0.5, 1.0 and get the
        // marks 1, 0, 1.
        module.MarkParticlesWithLights(p, 6, 3);
        EXPECT_EQ(Marks(p), (std::vector<int>{0, 1, 0, 0, 0, 0, 1, 0, 1}));
        // A reseed starts the count again.
        module.ResetRandom(5);
        // The same three particles are marked again from an empty count: 0.5, 1.0, 0.5 gives 0, 1,
        // 0, the reverse of the marks they had with the half carried over.
        module.MarkParticlesWithLights(p, 6, 3);
        EXPECT_EQ(Marks(p), (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 1, 0}));
    }

    TEST_F(ParticleLightsFixture, ARecordTakesItsParticlesPlaceColourAlphaAndSize)
    {
        Light* lamp = MakeLight("Lamp", kLightPoint);
        lamp->SetRange(3.0f);
        lamp->SetIntensity(2.0f);
        lamp->SetColor(ColorRGBAf(1, 0, 0, 1));
        // One row per combination of flags and emitter scale; what the particle and the lamp
        // supply stays the same, so a difference between rows comes from the row's own settings.
        struct Case
        {
            const char* what;
            bool color, range, intensity;
            Vector3f emitterScale;
            ColorRGBAf expectedColor;
            float expectedIntensity;
            float expectedRange;
        };
        // The particle: green at half alpha (128), size 2.
        const float alpha = 128.0f / 255.0f;
        // The lamp's range 3 times the particle size 2 gives 6, and its intensity 2 times the
        // alpha 128/255 gives about 1.004. The emitter scale counts even with the range flag off:
        // (2, 2, 2) doubles 6 to 12, while a zero on one axis leaves 3 * 1e-5 rather than a range
        // of 0.
        const Case cases[] = {
            {"every flag", true, true, true, Vector3f(1, 1, 1), ColorRGBAf(0, 1, 0, alpha), 2.0f * alpha, 6.0f},
            {"template colour, alpha intensity", false, true, true, Vector3f(1, 1, 1), ColorRGBAf(1, 0, 0, 1),
             2.0f * alpha, 6.0f},
            {"no size in the range", true, false, false, Vector3f(1, 1, 1), ColorRGBAf(0, 1, 0, alpha), 2.0f, 3.0f},
            {"emitter scale 8", true, true, true, Vector3f(2, 2, 2), ColorRGBAf(0, 1, 0, alpha), 2.0f * alpha, 12.0f},
            {"a flat emitter", true, false, true, Vector3f(1, 0, 1), ColorRGBAf(0, 1, 0, alpha), 2.0f * alpha,
             3.0f * 1e-5f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            LightsModule module;
            module.enabled = true;
            module.ratio = 1.0f;
            module.color = c.color;
            module.range = c.range;
            module.intensity = c.intensity;
            module.light = lamp;
            ParticleSystemParticles p;
            // The colour is packed with red in the lowest byte and alpha in the highest: 0x80 is
            // alpha 128, 0x00 blue, 0xFF green and 0x00 red.
            MakeLitParticles(p, 1, 0x8000FF00u);
            p.startSizeX[0] = 2.0f;
            p.positionY[0] = 4.0f;
            module.MarkParticlesWithLights(p, 0, 1);
            module.UpdateTemplateLight();
            ParticleLightsContext context;
            context.emitterScale = c.emitterScale;
            // The particle sits at (0, 4, 0) in simulation space, so moving the system by 10 along
            // x must put the record at (10, 4, 0). A record placed without the matrix would fail
            // on x.
            context.simulationToWorld.SetTranslate(Vector3f(10, 0, 0));
            module.Update(p, 0, 1, context);
            ASSERT_EQ(module.GetActiveLights().size(), 1u);
            const SharedLightData& record = *module.GetActiveLights()[0];
            EXPECT_EQ(record.m_Type, kLightPoint);
            EXPECT_FLOAT_EQ(record.m_Color.r, c.expectedColor.r);
            EXPECT_FLOAT_EQ(record.m_Color.g, c.expectedColor.g);
            EXPECT_FLOAT_EQ(record.m_Color.a, c.expectedColor.a);
            EXPECT_FLOAT_EQ(record.m_Intensity, c.expectedIntensity);
            // The tolerance is relative because the expected ranges run from 3e-5 to 12; a fixed
            // tolerance fit for 12 would let the flat emitter's row pass with almost any small
            // value.
            EXPECT_NEAR(record.m_Range, c.expectedRange, c.expectedRange * 1e-5f);
            EXPECT_EQ(record.GetWorldPosition(), Vector3f(10, 4, 0));
            // Records carry a run-time instance ID, which is negative, and must not share the
            // lamp's, or the copy could be taken for the lamp itself.
            EXPECT_LT(record.m_OwnerInstanceID, 0);
            EXPECT_NE(record.m_OwnerInstanceID, lamp->GetInstanceID());
            // Gives back the records and the template reference before the module goes out of
            // scope and the next row starts with a new one.
            module.ReleaseLights();
        }
    }

    TEST_F(ParticleLightsFixture, TheLightTakesTheColourTheParticleIsDrawnWith)
    {
        Light* lamp = MakeLight("Lamp", kLightPoint);
        LightsModule module;
        module.enabled = true;
        module.ratio = 1.0f;
        module.light = lamp;
        ParticleSystemParticles p;
        MakeLitParticles(p, 1, 0xFFFFFFFFu);
        module.MarkParticlesWithLights(p, 0, 1);
        module.UpdateTemplateLight();
        // Colour over lifetime: a single colour, (255, 0, 255) at alpha 127.
        ColorModule overLifetime;
        overLifetime.enabled = true;
        overLifetime.gradient.ResetColors(MinMaxGradientMode::Color);
        overLifetime.gradient.maxColor = ColorRGBAf(1.0f, 0.0f, 1.0f, 0.5f);
        ParticleLightsContext context;
        context.colorOverLifetime = &overLifetime;
        module.Update(p, 0, 1, context);
        ASSERT_EQ(module.GetActiveLights().size(), 1u);
        const SharedLightData& record = *module.GetActiveLights()[0];
        // The expected colour comes from the colour module's own multiply, starting from the
        // particle's white, so the test follows the same rounding to bytes as the drawn colour
        // instead of repeating it by hand.
        uint32_t drawn = 0xFFFFFFFFu;
        overLifetime.MultiplyParticleColor(p.randomSeed[0], 1.0f, 1.0f, drawn);
        EXPECT_FLOAT_EQ(record.m_Color.r, float(drawn & 0xFFu) / 255.0f);
        EXPECT_EQ(record.m_Color.g, 0.0f);
        EXPECT_FLOAT_EQ(record.m_Color.a, float(drawn >> 24) / 255.0f);
        // Guards against both sides being left at white: alpha 127 gives about 0.498, whereas an
        // untouched alpha of 1 would satisfy the comparison above but not this one.
        EXPECT_LT(record.m_Color.a, 0.51f);
        // The lamp's intensity is left as MakeLight set it, so the record's intensity comes down
        // to the particle's alpha alone, here the alpha after the gradient and not the 1.0 stored
        // in the particle.
        EXPECT_FLOAT_EQ(record.m_Intensity, float(drawn >> 24) / 255.0f);
        module.ReleaseLights();
    }

    TEST_F(ParticleLightsFixture, ASpotOnAParticleAtRestPointsAlongX)
    {
        Light* spot = MakeLight("Spot", kLightSpot);
        LightsModule module;
        ParticleSystemParticles p;
        // Both velocities are zero, so there is no direction of motion to turn the spot along and
        // the fallback direction is what gets tested.
        LightParticles(module, *spot, p, 1);
        ASSERT_EQ(module.GetActiveLights().size(), 1u);
        const Vector3f forward = module.GetActiveLights()[0]->GetWorldForward();
        EXPECT_NEAR(forward.x, 1.0f, 1e-5f);
        EXPECT_NEAR(forward.y, 0.0f, 1e-5f);
        EXPECT_NEAR(forward.z, 0.0f, 1e-5f);
        module.ReleaseLights();
    }

    TEST_F(ParticleLightsFixture, ACameraPassSeesAtMostMaxLightsOfItsType)
    {
        Light* lamp = MakeLight("Lamp", kLightPoint);
        LightsModule module;
        ParticleSystemParticles p;
        LightParticles(module, *lamp, p);
        // maxLights does not limit how many records are made: all 50 marked particles have one
        // although the limit stands at 20. The limit applies when a camera pass is served.
        EXPECT_EQ(module.GetActiveLights().size(), 50u);
        struct Case
        {
            int32_t maxLights;
            int32_t lightType;
            size_t shown;
        };
        // In turn: a limit below the number of records, a limit of zero, a limit above it (all 50
        // are shown), and a light type that none of the records has.
        for (const Case& c :
             {Case{20, kLightPoint, 20}, Case{0, kLightPoint, 0}, Case{80, kLightPoint, 50}, Case{20, kLightSpot, 0}})
        {
            SCOPED_TRACE(c.maxLights);
            module.maxLights = c.maxLights;
            // A new record for each row, so the lights counted below come from one submission
            // only.
            LightCullingCallbackRecord record;
            module.SubmitLightsForCulling(camera, record, c.lightType);
            ASSERT_EQ(record.lights.lights.size(), c.shown);
            for (size_t k = 0; k < c.shown; ++k)
            {
                // The lights are handed on in placing order, so a low limit keeps the first ones
                // and drops the later ones.
                EXPECT_EQ(record.lights.lights[k].light, module.GetActiveLights()[k]);
                EXPECT_TRUE(record.lights.lights[k].onScreen);
                EXPECT_EQ(record.lights.lights[k].position, Vector3f(float(k), 0, -10));
            }
            if (c.shown > 0)
            {
                // One reference belongs to the module and one to the culling record. The third row
                // finds 2 again, which shows that the first row's record gave its reference back
                // when it was destroyed.
                EXPECT_EQ(module.GetActiveLights()[0]->GetRefCount(), 2);
            }
        }
        // A record off the camera's view is examined, counted and not shown.
        module.maxLights = 20;
        // x = 1000 is far outside the camera's -100..100. The record follows only with the next
        // Update, which is why that call comes before the submission.
        p.positionX[0] = 1000.0f;
        module.Update(p, 0, 50, ParticleLightsContext());
        LightCullingCallbackRecord record;
        module.SubmitLightsForCulling(camera, record, kLightPoint);
        // The limit counts the records looked at: the first 20 are examined and one of them is off
        // screen, which leaves 19. The 30 records behind them are not used to fill the gap.
        EXPECT_EQ(record.lights.lights.size(), 19u);
        // Culling's references go first, so the module holds the last ones when it releases its
        // records.
        record.lights.Clear();
        module.ReleaseLights();
    }

    // A camera pass hands on the lights of the systems whose renderers it sees, and only
    // theirs: a system whose renderer is off the pass's visible list (culled, disabled or on
    // a hidden layer) lights nothing, nor does a renderer removed since the gathering.
    TEST_F(ParticleLightsFixture, APassShowsTheLightsOfTheSystemsWhoseRenderersItSees)
    {
        Light* lamp = MakeLight("Lamp", kLightPoint);
        ParticleSystem* systems[2];
        ParticleSystemParticles particles[2];
        // Sized once, up front: the pass keeps a raw pointer to these nodes, and a vector that
        // grew later would leave it dangling.
        std::vector<SceneNode> nodes(2);
        for (int k = 0; k < 2; ++k)
        {
            GameObject* go = GameObjectUtility::CreateGameObject(k == 0 ? "Seen" : "Unseen", "Transform",
                                                                 "ParticleSystem", "ParticleSystemRenderer", nullptr);
            ASSERT_NE(go, nullptr);
            m_Made.push_back(go);
            systems[k] = go->QueryComponent<ParticleSystem>();
            // The lights are placed from the test's own particle buffers, so the systems need not
            // be simulated. Both systems get three records, so the unseen one has lights it could
            // wrongly hand on.
            LightParticles(systems[k]->GetModules().lights, *lamp, particles[k], 3);
            nodes[size_t(k)].renderer = go->QueryComponent<ParticleSystemRenderer>();
        }
        CullResults pass;
        pass.sourceCount = 1;
        pass.sources[0].nodes = nodes.data();
        pass.sources[0].count = nodes.size();
        pass.sceneCullingOutput.Allocate(pass.sources.data(), 1);
        // Both nodes belong to the pass's only source, but just node 0 of source 0 is listed as
        // visible. Node 1 is there to show that having a node in the source is not enough.
        pass.rendererTypeNodes[kRendererParticleSystem].push_back(CullResults::PackVisibleNode(0, 0));

        LightCullingCallbackRecord record;
        SubmitParticleLightsOfPass(pass, camera, record, kLightPoint);
        const std::vector<SharedLightData*>& seen = systems[0]->GetModules().lights.GetActiveLights();
        ASSERT_EQ(record.lights.lights.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(record.lights.lights[i].light, seen[i]);
        // Emptied before the second submission; otherwise the first one's three lights would still
        // be in the list and the check for an empty list would mean nothing.
        record.lights.Clear();

        // The node stays on the visible list and only the flag changes, so an empty result can
        // come only from the removal check.
        nodes[0].flags |= kSceneNodeRemovalPendingBit;
        SubmitParticleLightsOfPass(pass, camera, record, kLightPoint);
        EXPECT_TRUE(record.lights.lights.empty());
        for (ParticleSystem* system : systems)
            system->GetModules().lights.ReleaseLights();
    }

    TEST_F(ParticleLightsFixture, RecordsCullingHoldsStayActiveAndANewTemplateFreesTheRest)
    {
        Light* lamp = MakeLight("Lamp", kLightPoint);
        LightsModule module;
        ParticleSystemParticles p;
        LightParticles(module, *lamp, p, 3);
        // A copy of the list, because the module moves records between its lists in the calls that
        // follow, while the test needs their original order.
        std::vector<SharedLightData*> first = module.GetActiveLights();
        first[1]->AddRef(); // culling still shows it
        module.ReturnIdleLightsToPool();
        EXPECT_EQ(module.GetActiveLights(), (std::vector<SharedLightData*>{first[1]}));
        EXPECT_EQ(module.GetPooledLights(), (std::vector<SharedLightData*>{first[0], first[2]}));
        // The next update reuses the pooled records behind the held one.
        module.Update(p, 0, 3, ParticleLightsContext());
        // One record is still held and three marked particles need one each, which makes four. The
        // pool supplies two, so the last is a new record.
        ASSERT_EQ(module.GetActiveLights().size(), 4u);
        EXPECT_EQ(module.GetActiveLights()[0], first[1]);
        EXPECT_EQ(module.GetActiveLights()[1], first[0]);
        EXPECT_EQ(module.GetActiveLights()[2], first[2]);
        // Gives back the test's own reference, so the module is the only holder when the template
        // changes. The pointers in `first` must not be used after that change.
        first[1]->Release();
        // Another template object: every record goes at the next preparation.
        Light* other = MakeLight("Other", kLightPoint);
        module.light = other;
        module.UpdateTemplateLight();
        EXPECT_TRUE(module.GetActiveLights().empty());
        EXPECT_TRUE(module.GetPooledLights().empty());
        module.Update(p, 0, 3, ParticleLightsContext());
        EXPECT_EQ(module.GetActiveLights().size(), 3u);
        // Without a template nothing is updated; idle records return to the pool.
        module.light = nullptr;
        module.UpdateTemplateLight();
        module.Update(p, 0, 3, ParticleLightsContext());
        EXPECT_TRUE(module.GetActiveLights().empty());
        // A null template differs from another template: the three records are kept in the pool
        // for later use and not freed.
        EXPECT_EQ(module.GetPooledLights().size(), 3u);
        module.ReleaseLights();
    }

    TEST_F(ParticleLightsFixture, StoredValuesClampOnReading)
    {
        struct Case
        {
            float ratio;
            int32_t maxLights;
            float rangeScalar;
            float expectedRatio;
            int32_t expectedMaxLights;
            float expectedRangeScalar;
        };
        // A stored NaN keeps the value held before the read (here the defaults 0 and 1).
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // The rows are below the limits, above them, and NaN. A maxLights of 7 and a range scalar
        // of 4 come back unchanged, which shows that a ratio of 3 is cut to 1 by a limit of its
        // own.
        for (const Case& c : {Case{-0.5f, -1, -2.0f, 0.0f, 0, 0.0f}, Case{3.0f, 7, 4.0f, 1.0f, 7, 4.0f},
                              Case{nan, 5, nan, 0.0f, 5, 1.0f}})
        {
            SCOPED_TRACE(c.ratio);
            LightsModule stored;
            stored.ratio = c.ratio;
            stored.maxLights = c.maxLights;
            stored.rangeCurve.SetScalar(c.rangeScalar);
            const std::vector<uint8_t> bytes = WriteParticleValue(stored);
            LightsModule plain;
            // Reading must consume exactly the bytes that were written; a clamp that skipped or
            // repeated a field would show up here.
            EXPECT_EQ(ReadParticleValue(plain, bytes), bytes.size());
            LightsModule checked;
            ReadParticleValueChecked(stored, checked);
            // Both ways of reading must end with the same clamped values.
            for (const LightsModule* m : {&plain, &checked})
            {
                EXPECT_EQ(m->ratio, c.expectedRatio);
                EXPECT_EQ(m->maxLights, c.expectedMaxLights);
                EXPECT_EQ(m->rangeCurve.GetScalar(), c.expectedRangeScalar);
            }
        }
    }
} // namespace particle_lights_tests
