#pragma once
// What the fuzz targets of stored particle modules run, shared with the test that writes
// and replays their corpora: a stored module read by the plain reader and, over the same
// bytes, by the checked reader with the module's own type tree; an emission module is then
// made consistent and asked for the counts of a few steps, an initial module's start
// values are sampled. Also the seeds.
//
// Test and fuzz support only.

#include "Modules/ParticleSystem/EmissionModule.h"
#include "Modules/ParticleSystem/InitialModule.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <string>
#include <utility>
#include <vector>

namespace ParticleModulesFuzz
{
    typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds;

    inline void CountSteps(EmissionModule& module)
    {
        EmissionModule::CheckConsistency(module, 5.0f);
        ParticleSystemEmissionState state;
        state.Seed(12345);
        int continuous = 0;
        const float steps[][2] = {{0.0f, 0.5f}, {0.5f, 2.0f}, {4.5f, 0.5f}};
        for (const auto& step : steps)
            EmissionModule::ComputeEmitCountOverTime(state, continuous, module.GetData(), step[0], step[1], 5.0f);
        EmissionModule::ComputeEmitCountOverDistance(state, module.GetData(), Vector3f(1, 2, 3), 1.0f, 0.1f, 5.0f);
    }

    inline void SampleStartValues(const InitialModule& module)
    {
        for (float t : {0.0f, 0.5f, 1.0f})
        {
            module.startLifetime.Evaluate(t, 0.5f);
            module.startSpeed.Evaluate(t, 0.25f);
            module.startSize.GetValueRange();
            module.gravityModifier.GetIntegralRange();
            module.startColor.Evaluate(t, 0.75f);
        }
    }

    // Reads the bytes into a new Module with both readers and hands each result to use.
    template <class Module, class Use> void ReadStoredModule(const uint8_t* data, size_t size, Use use)
    {
        std::vector<uint8_t> bytes(data, data + size);
        {
            Module module;
            MemoryCacheReader source(bytes);
            BinaryStreamRead reader;
            reader.Init(0).InitRead(source, 0, bytes.size());
            module.Transfer(reader);
            reader.GetCachedReader().End();
            use(module);
        }
        {
            Module module;
            TypeTree tree;
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", Module::GetTypeString(), nullptr, kNoTransferFlags);
            module.Transfer(builder);
            builder.EndTransfer();
            MemoryCacheReader source(bytes);
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
            reader.BeginTransfer(CommonString(Base), Module::GetTypeString(), nullptr, false);
            module.Transfer(reader);
            reader.EndTransfer();
            reader.GetCachedReader().End();
            use(module);
        }
    }

    inline void ReadStoredEmissionModule(const uint8_t* data, size_t size)
    {
        ReadStoredModule<EmissionModule>(data, size, [](EmissionModule& m) { CountSteps(m); });
    }

    inline void ReadStoredInitialModule(const uint8_t* data, size_t size)
    {
        ReadStoredModule<InitialModule>(data, size, [](InitialModule& m) { SampleStartValues(m); });
    }

    template <class Module> std::vector<uint8_t> WriteModule(Module& module)
    {
        return StoredBytesOf(module);
    }

    // The default module; bursts of every kind with a curve rate; a two-constant rate
    // over distance.
    inline Seeds EmissionModuleSeeds()
    {
        Seeds seeds;
        EmissionModule plain;
        seeds.emplace_back("default", WriteModule(plain));

        EmissionModule bursts;
        ParticleSystemEmissionData& data = bursts.GetData();
        data.rateOverTime.Reset(MinMaxCurveMode::Curve, 20.0f);
        data.m_BurstCount = 3;
        data.m_Bursts[0].time = 0.5f;
        data.m_Bursts[1].cycleCount = 0;
        data.m_Bursts[1].repeatInterval = 0.25f;
        data.m_Bursts[2].probability = 0.5f;
        data.m_Bursts[2].countCurve.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
        data.m_Bursts[2].countCurve.SetScalar(6.0f);
        seeds.emplace_back("bursts", WriteModule(bursts));

        EmissionModule distance;
        distance.GetData().rateOverDistance.Reset(MinMaxCurveMode::TwoCurves, 3.0f);
        seeds.emplace_back("distance", WriteModule(distance));
        return seeds;
    }

    // The default module; curves and a gradient pair in every slot that takes one.
    inline Seeds InitialModuleSeeds()
    {
        Seeds seeds;
        InitialModule plain;
        seeds.emplace_back("default", WriteModule(plain));
        InitialModule varied;
        varied.startLifetime.Reset(MinMaxCurveMode::TwoCurves, 3.0f);
        varied.startSpeed.Reset(MinMaxCurveMode::TwoConstants, 2.0f);
        varied.startColor.SetMode(MinMaxGradientMode::TwoGradients);
        varied.startSize.Reset(MinMaxCurveMode::Curve, 0.5f);
        varied.gravityModifier.Reset(MinMaxCurveMode::Curve, 1.0f);
        varied.size3D = varied.rotation3D = true;
        varied.maxNumParticles = 64;
        seeds.emplace_back("varied", WriteModule(varied));
        return seeds;
    }
} // namespace ParticleModulesFuzz
