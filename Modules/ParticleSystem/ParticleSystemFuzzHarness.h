#pragma once
// What the stored-particle-system fuzz target shares with its seeds: a ParticleSystem
// component read from any bytes, made consistent, played and updated for a few steps, so
// that whatever settings, curves and bursts the bytes hold go through emission and the step.
// The particle limit is held at 10000 so one input stays small.
//
// Input layout: one byte, bit 0 choosing the reader (0 the plain stream reader, 1 the
// type-tree reader with the current tree); then the stored bytes. Test and fuzz builds only.

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemManager.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

#include <algorithm>
#include <vector>

namespace ParticleSystemFuzz
{
    inline void ReadStoredParticleSystem(const uint8_t* data, size_t size)
    {
        static bool registered = (RegisterObjectModelClasses(), ParticleSystemModuleRegistration::RegisterClasses(),
                                  CreateParticleSystemManager(), true);
        (void)registered;
        if (size < 1)
            return;
        const bool safe = (data[0] & 1) != 0;
        const std::vector<uint8_t> bytes(data + 1, data + size);
        ParticleSystem* system = Object::Produce<ParticleSystem>();
        MemoryCacheReader source(bytes);
        if (safe)
        {
            TypeTree tree;
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer(CommonString(Base), "ParticleSystem", nullptr, kNoTransferFlags);
            system->VirtualRedirectTransfer(builder);
            builder.EndTransfer();
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
            reader.BeginTransfer(CommonString(Base), "ParticleSystem", nullptr, false);
            system->VirtualRedirectTransfer(reader);
            reader.EndTransfer();
        }
        else
        {
            BinaryStreamRead reader;
            reader.Init(0).InitRead(source, 0, bytes.size());
            system->VirtualRedirectTransfer(reader);
        }
        system->CheckConsistency();
        InitialModule& initial = system->GetModules().initial;
        initial.maxNumParticles = std::min(initial.maxNumParticles, int32_t(10000));
        system->ResetSeeds();
        system->GetState().playState = ParticleSystemPlayState::Playing;
        for (float dt : {0.02f, 0.1f, 0.5f})
            ParticleSystem::UpdateImmediate(*system, 0, dt);
        system->Emit(3);
        std::vector<uint32_t> colors(system->GetParticleCount());
        system->ComputeRenderColors(colors.data(), colors.size(), false);
        Object::DestroyAndFree(system);
    }

    // The stored bytes of a system as a seed for both readers.
    inline std::vector<std::vector<uint8_t>> SeedsOf(ParticleSystem& system)
    {
        const std::vector<uint8_t> bytes = WriteParticleValue(system);
        std::vector<std::vector<uint8_t>> seeds;
        for (uint8_t mode : {uint8_t(0), uint8_t(1)})
        {
            std::vector<uint8_t> seed(1, mode);
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            seeds.push_back(seed);
        }
        return seeds;
    }
} // namespace ParticleSystemFuzz
