#pragma once
// What the fuzz target of stored particle modules runs, shared with the test that writes
// and replays its corpus: a stored emission module read by the plain reader and, over the
// same bytes, by the checked reader with the module's own type tree; then made consistent
// and asked for the counts of a few steps, as a system's update asks. Also the seeds.
//
// Test and fuzz support only.

#include "Modules/ParticleSystem/EmissionModule.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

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

    inline void ReadStoredEmissionModule(const uint8_t* data, size_t size)
    {
        std::vector<uint8_t> bytes(data, data + size);
        {
            EmissionModule module;
            MemoryCacheReader source(bytes);
            BinaryStreamRead reader;
            reader.Init(0).InitRead(source, 0, bytes.size());
            module.Transfer(reader);
            reader.GetCachedReader().End();
            CountSteps(module);
        }
        {
            EmissionModule module;
            TypeTree tree;
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", EmissionModule::GetTypeString(), nullptr, kNoTransferFlags);
            module.Transfer(builder);
            builder.EndTransfer();
            MemoryCacheReader source(bytes);
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
            reader.BeginTransfer(CommonString(Base), EmissionModule::GetTypeString(), nullptr, false);
            module.Transfer(reader);
            reader.EndTransfer();
            reader.GetCachedReader().End();
            CountSteps(module);
        }
    }

    inline std::vector<uint8_t> WriteEmissionModule(EmissionModule& module)
    {
        std::vector<uint8_t> bytes;
        MemoryCacheWriter sink(bytes);
        BinaryStreamWrite writer;
        writer.Init(0).InitWrite(sink);
        module.Transfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        return bytes;
    }

    // The default module; bursts of every kind with a curve rate; a two-constant rate
    // over distance.
    inline Seeds EmissionModuleSeeds()
    {
        Seeds seeds;
        EmissionModule plain;
        seeds.emplace_back("default", WriteEmissionModule(plain));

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
        seeds.emplace_back("bursts", WriteEmissionModule(bursts));

        EmissionModule distance;
        distance.GetData().rateOverDistance.Reset(MinMaxCurveMode::TwoCurves, 3.0f);
        seeds.emplace_back("distance", WriteEmissionModule(distance));
        return seeds;
    }
} // namespace ParticleModulesFuzz
