#pragma once
// What the stored-force-source fuzz target shares with its seeds: a ParticleSystemForceField
// or a WindZone read from any bytes, then the field's kernel (or the wind's, with the zone's
// strength, pulse and radius) run on a few particles inside and around it, so that every
// stored value goes through the band, the jitter, the curves and the wind pulse.
//
// Input layout: one byte, bit 0 choosing the reader (0 the plain stream reader, 1 the
// type-tree reader with the current tree) and bit 1 the class (0 the force field, 1 the wind
// zone); then the stored bytes. Test and fuzz builds only.

#include "Modules/ParticleSystem/ExternalForcesModule.h"
#include "Modules/ParticleSystem/ParticleSystemForceField.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Modules/ParticleSystem/WindZone.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

#include <vector>

namespace ParticleForceSourceFuzz
{
    template <class T> void ReadInto(T& object, const std::vector<uint8_t>& bytes, bool safe)
    {
        MemoryCacheReader source(bytes);
        if (safe)
        {
            TypeTree tree;
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer(CommonString(Base), T::GetTypeString(), nullptr, kNoTransferFlags);
            object.VirtualRedirectTransfer(builder);
            builder.EndTransfer();
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
            reader.BeginTransfer(CommonString(Base), T::GetTypeString(), nullptr, false);
            object.VirtualRedirectTransfer(reader);
            reader.EndTransfer();
        }
        else
        {
            BinaryStreamRead reader;
            reader.Init(0).InitRead(source, 0, bytes.size());
            object.VirtualRedirectTransfer(reader);
        }
    }

    inline ParticleSystemParticles Probes()
    {
        ParticleSystemParticles p;
        const float at[8][3] = {{0, 0, 0}, {0.5f, 0, 0}, {0, 1, 0},    {0, -1, 0.2f},
                                {2, 2, 2}, {0, 0, -3},   {1e6f, 0, 0}, {0.7f, 0.7f, 0}};
        p.Resize(8);
        for (size_t i = 0; i < 8; ++i)
        {
            p.positionX[i] = at[i][0];
            p.positionY[i] = at[i][1];
            p.positionZ[i] = at[i][2];
            p.velocityX[i] = 1.0f;
            p.velocityY[i] = p.velocityZ[i] = 0.0f;
            p.animatedVelocityX[i] = p.animatedVelocityY[i] = p.animatedVelocityZ[i] = 0.0f;
            p.agePercent[i] = 12.5f * float(i);
            p.randomSeed[i] = 2654435761u * uint32_t(i + 1);
            p.startSizeX[i] = 0.5f;
        }
        return p;
    }

    inline void ReadStoredForceSource(const uint8_t* data, size_t size)
    {
        static bool registered =
            (RegisterObjectModelClasses(), ParticleSystemModuleRegistration::RegisterClasses(), true);
        (void)registered;
        if (size < 1)
            return;
        const bool safe = (data[0] & 1) != 0;
        const bool wind = (data[0] & 2) != 0;
        const std::vector<uint8_t> bytes(data + 1, data + size);
        ParticleSystemParticles p = Probes();
        const float dt[4] = {0.02f, 0.02f, 0.02f, 0.02f};
        MinMaxCurve multiplier;
        multiplier.Reset(MinMaxCurveMode::Constant, 1.0f);
        if (wind)
        {
            WindZone* zone = Object::Produce<WindZone>();
            ReadInto(*zone, bytes, safe);
            const WindZoneData& z = zone->GetData();
            const float strength = PulsedWindStrength(z.windMain, z.windPulseMagnitude, z.windPulseFrequency, 3.0f);
            const float strengths[4] = {strength, strength, strength, strength};
            ApplyDirectionalWind(p, 0, p.array_size(), Vector3f(0, 0, 1), strengths, multiplier);
            ApplySphericalWind(p, 0, p.array_size(), Vector3f(0, 0, 0), strengths, multiplier, z.radius);
            Object::DestroyAndFree(zone);
            return;
        }
        ParticleSystemForceField* field = Object::Produce<ParticleSystemForceField>();
        ReadInto(*field, bytes, safe);
        Matrix4x4f scaled;
        scaled.SetScale(Vector3f(2.0f, 1.0f, 0.5f));
        Matrix4x4f inverse;
        Matrix4x4f::InvertAffine(scaled, inverse);
        ApplyForceField(p, 0, p.array_size(), inverse, scaled, field->GetParameters(), dt, multiplier);
        Object::DestroyAndFree(field);
    }

    // The stored bytes of a force field (class bit 0) or wind zone (class bit 1) as seeds for
    // both readers.
    template <class T> std::vector<std::vector<uint8_t>> SeedsOf(T& object, uint8_t classBit)
    {
        const std::vector<uint8_t> bytes = WriteParticleValue(object);
        std::vector<std::vector<uint8_t>> seeds;
        for (uint8_t mode : {uint8_t(0), uint8_t(1)})
        {
            std::vector<uint8_t> seed(1, uint8_t(mode | classBit));
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            seeds.push_back(seed);
        }
        return seeds;
    }
} // namespace ParticleForceSourceFuzz
