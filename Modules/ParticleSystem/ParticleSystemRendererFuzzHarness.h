#pragma once
// What the stored-particle-renderer fuzz target shares with its seeds: a
// ParticleSystemRenderer read from any bytes, made consistent, its vertex layout built from
// whatever stream list the bytes hold, and quads of a few particles written with that
// layout and the stored settings (render mode, alignment, pivot, flip, sizes), so that every
// stored value goes through the quad generators and the stream records.
//
// Input layout: one byte, bit 0 choosing the reader (0 the plain stream reader, 1 the
// type-tree reader with the current tree); then the stored bytes. Test and fuzz builds only.

#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemModuleRegistration.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleTransferTestSupport.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Serialize/SerializationCaching/CachedReader.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"

#include <vector>

namespace ParticleRendererFuzz
{
    inline void ReadStoredParticleRenderer(const uint8_t* data, size_t size)
    {
        static bool registered =
            (RegisterObjectModelClasses(), ParticleSystemModuleRegistration::RegisterClasses(), true);
        (void)registered;
        if (size < 1)
            return;
        const bool safe = (data[0] & 1) != 0;
        const std::vector<uint8_t> bytes(data + 1, data + size);
        ParticleSystemRenderer* renderer = Object::Produce<ParticleSystemRenderer>();
        MemoryCacheReader source(bytes);
        if (safe)
        {
            TypeTree tree;
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer(CommonString(Base), "ParticleSystemRenderer", nullptr, kNoTransferFlags);
            renderer->VirtualRedirectTransfer(builder);
            builder.EndTransfer();
            SafeBinaryRead reader;
            reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
            reader.BeginTransfer(CommonString(Base), "ParticleSystemRenderer", nullptr, false);
            renderer->VirtualRedirectTransfer(reader);
            reader.EndTransfer();
        }
        else
        {
            BinaryStreamRead reader;
            reader.Init(0).InitRead(source, 0, bytes.size());
            renderer->VirtualRedirectTransfer(reader);
        }
        renderer->CheckConsistency();
        const ParticleVertexLayout& layout = renderer->UpdateVertexLayout();
        ParticleDrawInput particles[3] = {};
        for (int i = 0; i < 3; ++i)
        {
            particles[i].position = Vector3f(float(i), 1.0f, 2.0f);
            particles[i].velocity = Vector3f(i == 1 ? 0.0f : 1.0f, 0.0f, float(i));
            particles[i].size = Vector3f(0.5f, 0.25f, 1.0f);
            particles[i].randomSeed = 77u * uint32_t(i);
            particles[i].agePercent = 40.0f * float(i);
            particles[i].invStartLifetime = 0.5f;
        }
        ParticleQuadSource quadSource;
        quadSource.particles = particles;
        quadSource.count = 3;
        quadSource.separateAxes = true;
        ParticleSystemGeometryParams params;
        params.cameraPosition = Vector3f(0, 0, -10);
        params.viewPlane = Vector4f(0, 0, 1, 10);
        params.flags = kParticleGeometryFlip;
        std::vector<uint32_t> order;
        SortParticles(params, renderer->GetSettings().sortMode, quadSource, order);
        std::vector<uint8_t> vertices(order.size() * 4 * layout.vertexStride);
        GenerateParticleQuads(params, renderer->GetSettings(), layout, quadSource, order.data(), order.size(),
                              vertices.data());
        Object::DestroyAndFree(renderer);
    }

    // The stored bytes of a renderer as a seed for both readers.
    inline std::vector<std::vector<uint8_t>> SeedsOf(ParticleSystemRenderer& renderer)
    {
        const std::vector<uint8_t> bytes = WriteParticleValue(renderer);
        std::vector<std::vector<uint8_t>> seeds;
        for (uint8_t mode : {uint8_t(0), uint8_t(1)})
        {
            std::vector<uint8_t> seed(1, mode);
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            seeds.push_back(seed);
        }
        return seeds;
    }
} // namespace ParticleRendererFuzz
