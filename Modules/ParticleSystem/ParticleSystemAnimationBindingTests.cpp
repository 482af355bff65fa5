// Animated module properties through the particle binding: each field's write rule, a clip
// driving a system, and clip writes waiting for the system's update jobs.

#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/RavelonAnimation.h"
#include "Modules/ParticleSystem/ParticleSystemAnimationBinding.h"
#include "Modules/ParticleSystem/ParticleSystemTestFixture.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace particle_system_tests
{
    // Animated module properties: each write applies its field's rule, reads give the stored
    // value, and a name no module declares does not bind but keeps its hash.
    TEST_F(ParticleSystemFixture, AnimatedPropertiesWriteThroughTheirRules)
    {
        ParticleSystem* system = MakeSystem("animated");
        const ParticleSystemPropertyBinding& binding = GetParticleSystemPropertyBinding();
        BoundCurve bound;
        bound.targetObject = system;
        const auto bind = [&](const char* name)
        {
            GenericBinding generic;
            EXPECT_TRUE(binding.GenerateBinding(name, false, generic)) << name;
            EXPECT_NE(nullptr, binding.BindValue(*system, generic, bound)) << name;
        };
        struct Case
        {
            const char* name;
            float written;
            float read;
        };
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const Case cases[] = {
            {"EmissionModule.enabled", 0.0005f, 0.0f},
            {"EmissionModule.enabled", -0.002f, 1.0f},
            {"EmissionModule.rateOverTime.scalar", -3.0f, 0.0f},
            // A NaN passes every clamp (and is no int): a property written one keeps its value.
            {"EmissionModule.rateOverTime.scalar", nan, 0.0f},
            {"EmissionModule.m_Bursts.Array.data[3].cycleCount", 2.9f, 2.0f},
            {"EmissionModule.m_Bursts.Array.data[3].cycleCount", -1.5f, 0.0f},
            {"EmissionModule.m_Bursts.Array.data[7].probability", 3.0f, 1.0f},
            {"EmissionModule.m_Bursts.Array.data[7].probability", nan, 1.0f},
            {"EmissionModule.m_BurstCount", 12.0f, 8.0f},
            {"EmissionModule.m_BurstCount", nan, 8.0f},
            {"ShapeModule.angle", 120.0f, 90.0f},
            {"ShapeModule.angle", nan, 90.0f},
            {"ShapeModule.arc.value", 400.0f, 360.0f},
            {"ShapeModule.radius.value", -1.0f, 0.0001f},
            {"ShapeModule.m_Scale.y", -2.5f, -2.5f},
            {"InitialModule.startLifetime.scalar", 0.0f, 0.0001f},
            {"InitialModule.startSize.minScalar", -4.0f, 0.0f},
            {"InitialModule.startColor.maxColor.g", 7.0f, 7.0f},
            {"simulationSpeed", 500.0f, 100.0f},
            {"simulationSpeed", nan, 100.0f},
            {"looping", 0.0f, 0.0f},
            {"startDelay", 1.5f, 1.5f},
            {"SizeModule.enabled", 1.0f, 1.0f},
            {"SizeModule.y.scalar", -2.0f, -2.0f},
            {"SizeBySpeedModule.range.x", -3.0f, 0.0f},
            {"RotationModule.curve.minScalar", 4.0f, 4.0f},
            {"RotationBySpeedModule.range.y", 6.0f, 6.0f},
            {"ColorModule.gradient.maxColor.b", 0.25f, 0.25f},
            {"ColorBySpeedModule.range.y", -1.0f, 0.0f},
            {"VelocityModule.orbitalOffsetZ.scalar", 3.0f, 3.0f},
            {"VelocityModule.speedModifier.minScalar", 0.5f, 0.5f},
            {"ForceModule.randomizePerFrame", 1.0f, 1.0f},
            {"ForceModule.z.scalar", -9.0f, -9.0f},
            {"ClampVelocityModule.magnitude.scalar", -1.0f, 0.0f},
            {"ClampVelocityModule.dampen", 2.0f, 1.0f},
            {"ClampVelocityModule.drag.scalar", 3e5f, 100000.0f},
            {"InheritVelocityModule.m_Curve.minScalar", -2e5f, -100000.0f},
            {"CustomDataModule.vector1_3.scalar", 7.0f, 7.0f},
            {"CustomDataModule.color0.maxColor.a", 0.5f, 0.5f},
            {"CollisionModule.m_Bounce.scalar", 3.0f, 2.0f},
            {"CollisionModule.radiusScale", 0.0f, 0.0001f},
            {"CollisionModule.collidesWithDynamic", 0.0f, 0.0f},
            {"NoiseModule.enabled", 1.0f, 1.0f},
            {"NoiseModule.frequency", 0.0f, 0.0001f},
            {"NoiseModule.octaveScale", 9.0f, 4.0f},
            {"NoiseModule.octaveMultiplier", -1.0f, 0.0f},
            {"NoiseModule.damping", 0.0f, 0.0f},
            {"NoiseModule.damping", 0.0005f, 1.0f},
            {"NoiseModule.sizeAmount.minScalar", 2.0f, 2.0f},
            {"NoiseModule.remapZ.scalar", -3.0f, -3.0f},
            {"NoiseModule.strength.scalar", 2e5f, 100000.0f},
            {"NoiseModule.strengthZ.minScalar", -3e5f, -100000.0f},
            {"NoiseModule.scrollSpeed.scalar", 2e5f, 100000.0f},
            {"NoiseModule.remapY.minScalar", -2e5f, -100000.0f},
            {"NoiseModule.positionAmount.scalar", 2e5f, 2e5f},
            // The largest int reads back as the float nearest it, 2^31.
            {"EmissionModule.m_Bursts.Array.data[2].cycleCount", 2147483648.0f, 2147483648.0f},
            {"ShapeModule.m_MeshMaterialIndex", 3e9f, 2147483648.0f},
            {"ExternalForcesModule.multiplierCurve.minScalar", -2.0f, 0.0f},
            {"TriggerModule.radiusScale", -1.0f, 0.0001f},
            {"UVModule.frameOverTime.scalar", 1.5f, 0.9999f},
            {"UVModule.startFrame.minScalar", -1.0f, 0.0f},
            {"UVModule.fps", 0.0f, 0.0001f},
            {"UVModule.speedRange.x", -1.0f, 0.0f},
            {"TrailModule.ratio", 1.5f, 1.0f},
            {"TrailModule.lifetime.scalar", 2.0f, 1.0f},
            {"TrailModule.minVertexDistance", -1.0f, 0.0f},
            {"TrailModule.inheritParticleColor", 0.0005f, 0.0f},
            {"TrailModule.colorOverTrail.minColor.g", 0.25f, 0.25f},
            {"TrailModule.widthOverTrail.minScalar", -2.0f, 0.0f},
            {"TrailModule.shadowBias", 3.0f, 3.0f},
            {"LightsModule.ratio", 1.5f, 1.0f},
            {"LightsModule.alphaAffectsIntensity", 0.0f, 0.0f},
            {"LightsModule.rangeCurve.minScalar", -1.0f, 0.0f},
        };
        for (const Case& c : cases)
        {
            bind(c.name);
            binding.SetFloatValue(bound, c.written);
            EXPECT_EQ(c.read, binding.GetFloatValue(bound)) << c.name << " = " << c.written;
        }
        EXPECT_TRUE(system->GetModules().emission.GetEnabled());
        EXPECT_EQ(8, system->GetModules().emission.GetData().m_BurstCount);
        EXPECT_EQ(1.5f, system->GetState().startDelay);

        // One box component written: every component comes back into [0, 1].
        system->GetModules().shape.boxThickness = Vector3f(-1.0f, 0.5f, 3.0f);
        bind("ShapeModule.boxThickness.y");
        binding.SetFloatValue(bound, 2.0f);
        EXPECT_EQ(Vector3f(0.0f, 1.0f, 1.0f), system->GetModules().shape.boxThickness);

        GenericBinding unknown;
        EXPECT_FALSE(binding.GenerateBinding("NoSuchModule.enabled", false, unknown));
        EXPECT_EQ(CRC32::Compute("NoSuchModule.enabled", 20), unknown.attribute);
        // Binding it fails, with the hash still kept as the curve's.
        BoundCurve unbound;
        EXPECT_EQ(nullptr, binding.BindValue(*system, unknown, unbound));
        EXPECT_EQ(unknown.attribute, unbound.customValue);
        // An object-reference curve of a module property is still the binding's own (no other
        // binding gets it), and binding it to a system is refused.
        GenericBinding reference;
        reference.isPPtrCurve = 1;
        EXPECT_TRUE(binding.GenerateBinding("ShapeModule.angle", true, reference));
        EXPECT_EQ(CRC32::Compute("ShapeModule.angle", 17), reference.attribute);
        EXPECT_EQ(nullptr, binding.BindValue(*system, reference, bound));
        EXPECT_FALSE(binding.GenerateBinding("NoSuchModule.enabled", true, unknown));
        const ParticlePropertyEntry* enabled = binding.Find(CRC32::Compute("EmissionModule.enabled", 22));
        ASSERT_NE(nullptr, enabled);
        EXPECT_TRUE(enabled->isBool);
        EXPECT_EQ(0, enabled->index);
        // Each row's index is its place in its module's table.
        const std::pair<const char*, int32_t> rows[] = {{"NoiseModule.frequency", 7},
                                                        {"NoiseModule.damping", 8},
                                                        {"NoiseModule.scrollSpeed.scalar", 11},
                                                        {"NoiseModule.sizeAmount.minScalar", 24},
                                                        {"ShapeModule.m_TextureClipThreshold", 36},
                                                        {"EmissionModule.m_BurstCount", 53},
                                                        {"TrailModule.shadowBias", 27}};
        for (const auto& [name, index] : rows)
        {
            const ParticlePropertyEntry* row = binding.Find(CRC32::Compute(name, std::strlen(name)));
            ASSERT_NE(nullptr, row) << name;
            EXPECT_EQ(index, row->index) << name;
        }
        EXPECT_EQ(system->GetModules().shape.meshMaterialIndex, std::numeric_limits<int32_t>::max());
        EXPECT_EQ(-2.0f, system->GetModules().size.y.GetScalar());
        EXPECT_TRUE(system->GetModules().force.randomizePerFrame);
        // Every name of the tables is reachable: no two share a hash. Emission, initial and
        // shape (30 + 54 + 37), size and size by speed (7 + 9), rotation and rotation by
        // speed (7 + 9), colour and colour by speed (9 + 11), velocity, force and limit
        // velocity (23 + 8 + 12), inherit velocity (3), custom data (33), collision (12),
        // noise (25), external forces (3), trigger (2), texture sheet (8), trail (28), lights (10).
        EXPECT_EQ(340u, binding.GetEntries().size());
        for (size_t i = 1; i < binding.GetEntries().size(); ++i)
            EXPECT_NE(binding.GetEntries()[i - 1].hash, binding.GetEntries()[i].hash);

        // The animation module takes it as custom binding 27 when it runs.
        RegisterParticleSystemAnimationBinding();
        const bool running = !IAnimation::IsNull();
        if (!running)
            RavelonAnimation::Publish();
        ASSERT_NE(nullptr, GenericAnimationBindingCache::Get());
        EXPECT_EQ(&GetParticleSystemPropertyBinding(),
                  GenericAnimationBindingCache::Get()->GetCustomBinding(kParticleSystemBindingNumber));
        if (!running)
            RavelonAnimation::Withdraw();
    }

    // A clip animating a size factor and an emission rate: each frame the clip's values go
    // through the particle binding, and the system emits and sizes by them.
    TEST_F(ParticleSystemFixture, AClipAnimatesSizeAndEmissionRateThroughTheBinding)
    {
        ParticleSystem* system =
            MakeSystem("clip",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 5.0f);
                           s.GetModules().initial.startSize.Reset(MinMaxCurveMode::Constant, 1.0f);
                           s.GetModules().size.enabled = true;
                           s.GetModules().size.curve.Reset(MinMaxCurveMode::Constant, 1.0f);
                       });
        // The clip: rate 0 -> 60 a second and size factor 1 -> 3 over one second, linear.
        AnimationCurve rate, size;
        for (AnimationCurve* c : {&rate, &size})
        {
            const float from = c == &rate ? 0.0f : 1.0f, to = c == &rate ? 60.0f : 3.0f;
            KeyframeTpl<float> a(0.0f, from), b(1.0f, to);
            a.inSlope = a.outSlope = b.inSlope = b.outSlope = to - from;
            c->AddKey(a);
            c->AddKey(b);
        }
        const ParticleSystemPropertyBinding& binding = GetParticleSystemPropertyBinding();
        BoundCurve rateBound, sizeBound;
        for (auto [name, bound] : {std::pair{"EmissionModule.rateOverTime.scalar", &rateBound},
                                   std::pair{"SizeModule.curve.scalar", &sizeBound}})
        {
            GenericBinding generic;
            ASSERT_TRUE(binding.GenerateBinding(name, false, generic)) << name;
            bound->targetObject = system;
            ASSERT_NE(nullptr, binding.BindValue(*system, generic, *bound)) << name;
        }
        const float dt = 0.1f;
        struct Row
        {
            int frame;
            float rate, size;
        } table[] = {{1, 6, 1.2f}, {3, 18, 1.6f}, {5, 30, 2.0f}, {8, 48, 2.6f}, {10, 60, 3.0f}};
        size_t row = 0;
        for (int frame = 1; frame <= 10; ++frame)
        {
            const float t = frame * dt;
            binding.SetFloatValue(rateBound, rate.Evaluate(t));
            binding.SetFloatValue(sizeBound, size.Evaluate(t));
            Frame(dt);
            if (row < std::size(table) && table[row].frame == frame)
            {
                EXPECT_NEAR(system->GetModules().emission.GetData().rateOverTime.GetScalar(), table[row].rate, 1e-3f);
                EXPECT_NEAR(binding.GetFloatValue(sizeBound), table[row].size, 1e-4f);
                const ParticleSystemParticles& p = system->GetParticles();
                for (size_t i = 0; i < p.array_size(); ++i)
                    EXPECT_NEAR(p.sizeX[i], table[row].size, 1e-4f) << "frame " << frame;
                ++row;
            }
        }
        // Emitted over the frames at the clip's rates: 0.1 s × (6 + 12 + ... + 60) = 33, the
        // last one possibly still in the accumulator's fraction.
        EXPECT_NEAR(double(system->GetParticleCount()), 33.0, 1.0);
    }

    // A hundred systems update in jobs on four workers while a clip writes their module
    // properties between the frame steps: each write waits for its system's job (the thread
    // sanitizer runs this).
    TEST_F(ParticleSystemFixture, ClipWritesWaitForTheSystemsJobs)
    {
        TestWorkers workers(4);
        std::vector<ParticleSystem*> systems;
        for (int i = 0; i < 100; ++i)
            systems.push_back(MakeSystem(("many" + std::to_string(i)).c_str(),
                                         [](ParticleSystem& s)
                                         {
                                             Rate(s, 200);
                                             ParticleModuleSet& m = s.GetModules();
                                             m.size.enabled = m.rotation.enabled = m.color.enabled = true;
                                             m.velocity.enabled = m.force.enabled = m.clampVelocity.enabled = true;
                                             m.sizeBySpeed.enabled = m.rotationBySpeed.enabled = true;
                                             m.colorBySpeed.enabled = m.noise.enabled = true;
                                             m.noise.sizeAmount.Reset(MinMaxCurveMode::Constant, 1.0f);
                                         }));
        const ParticleSystemPropertyBinding& binding = GetParticleSystemPropertyBinding();
        // The main settings first: the job steps with them too.
        const char* const names[] = {"looping",
                                     "simulationSpeed",
                                     "startDelay",
                                     "SizeModule.curve.scalar",
                                     "VelocityModule.x.scalar",
                                     "ForceModule.y.scalar",
                                     "ClampVelocityModule.dampen",
                                     "RotationModule.curve.scalar",
                                     "ColorModule.gradient.maxColor.r",
                                     "SizeBySpeedModule.range.y",
                                     "VelocityModule.orbitalY.scalar",
                                     "NoiseModule.strength.scalar",
                                     "NoiseModule.frequency",
                                     "UVModule.fps",
                                     "TrailModule.widthOverTrail.scalar",
                                     "LightsModule.rangeCurve.scalar"};
        std::vector<BoundCurve> bounds;
        for (ParticleSystem* system : systems)
            for (const char* name : names)
            {
                GenericBinding generic;
                binding.GenerateBinding(name, false, generic);
                BoundCurve bound;
                bound.targetObject = system;
                ASSERT_NE(nullptr, binding.BindValue(*system, generic, bound)) << name;
                bounds.push_back(bound);
            }
        for (int frame = 0; frame < 6; ++frame)
        {
            ParticleSystem::ScheduleUpdates(kFrame, kFrame);
            // The jobs run now; the writes come while they may still be running.
            for (const BoundCurve& bound : bounds)
                binding.SetFloatValue(bound, 0.5f + 0.1f * float(frame));
            ParticleSystem::EndUpdateAll();
        }
        for (ParticleSystem* system : systems)
        {
            EXPECT_GT(system->GetParticleCount(), 0u);
            EXPECT_NEAR(system->GetModules().size.curve.GetScalar(), 1.0f, 1e-6f);
        }
    }
} // namespace particle_system_tests
