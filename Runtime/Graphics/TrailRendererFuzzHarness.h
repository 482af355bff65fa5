#pragma once
// What the fuzz target of stored trail renderers runs, shared with the test that writes and
// replays its corpus: a stored TrailRenderer (the Renderer fields, its lifetime, shape
// parameters and switches) read by the plain reader, checked and woken without a game
// object; then a few points are recorded and aged, and the ribbon is gathered and, when
// small, built on the CPU as a geometry job would build it. Also the seeds of the corpus.
//
// Test and fuzz support only.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <string>
#include <utility>
#include <vector>

namespace TrailRendererFuzz
{
    typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds;

    // Strips above this many bytes are only counted.
    constexpr uint64_t kMaxBuiltBytes = 1u << 20;

    inline void Setup()
    {
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterObjectModelClasses();
        RegisterTrailRendererClass();
        TypeManager::InitializeAllTypes();
    }

    inline void ReadStoredTrailRenderer(const uint8_t* data, size_t size)
    {
        Setup();
        std::vector<uint8_t> bytes(data, data + size);
        TrailRenderer* trail = Object::Produce<TrailRenderer>();
        ReadObjectFromVector(*trail, bytes);
        trail->CheckConsistency();
        trail->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Points a second apart along a bend; the stored lifetime ages them.
        for (int i = 0; i < 4; ++i)
            trail->AddPositionIfFarEnough(Vector3f(float(i), float(i * i % 3), 0.0f), float(i));
        trail->RemoveOldPoints(false, 3.5f);
        trail->ComputeLocalAABB();
        int pointCount = 0;
        uint32_t vertexCount = 0;
        trail->CalculateVertexCount(pointCount, vertexCount);
        const uint32_t stride = GetLineVertexStride(trail->GetParameters());
        if (vertexCount > 0 && uint64_t(vertexCount) * stride <= kMaxBuiltBytes)
        {
            const dynamic_array<TrailPoint>& ring = trail->GetPointsRecord().points;
            std::vector<Vector3f> positions(static_cast<size_t>(pointCount));
            std::vector<float> widths(static_cast<size_t>(pointCount));
            GatherTrailPoints(ring.data(), int(ring.size()), trail->GetOldestIndex(), pointCount - 1, Vector3f(4, 0, 0),
                              trail->GetEmitting(), 3.5f, trail->GetTime(), positions.data(), widths.data());
            std::vector<uint8_t> strip(size_t(vertexCount) * stride + 16);
            uint8_t* output = strip.data();
            Matrix4x4f worldToView;
            worldToView.SetTranslate(Vector3f(0, 0, 10));
            Matrix4x4f viewToWorld;
            viewToWorld.SetTranslate(Vector3f(0, 0, -10));
            BuildLine(output, trail->GetParameters(), worldToView, viewToWorld, positions.data(), widths.data(),
                      pointCount, false, 0.5f);
        }
        Object::DestroyAndFree(trail);
    }

    inline Seeds TrailRendererSeeds()
    {
        Setup();
        Seeds seeds;
        const struct
        {
            const char* name;
            float time, minDistance;
            int corners, caps;
            bool emitting, lighting, autodestruct;
        } kinds[] = {{"comet", 5.0f, 0.1f, 0, 0, true, false, false},
                     {"rounded-lit", 1.5f, 0.5f, 3, 2, true, true, true},
                     {"paused", 2.0f, 0.0f, 1, 4, false, false, false}};
        for (const auto& kind : kinds)
        {
            TrailRenderer* trail = Object::Produce<TrailRenderer>();
            trail->Reset();
            trail->SetTime(kind.time);
            trail->SetMinVertexDistance(kind.minDistance);
            trail->SetEmitting(kind.emitting);
            trail->SetAutodestruct(kind.autodestruct);
            LineParameters& parameters = trail->GetWritableParameters();
            parameters.numCornerVertices = kind.corners;
            parameters.numCapVertices = kind.caps;
            parameters.generateLightingData = kind.lighting;
            parameters.SetEndWidth(0.0f);
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*trail, bytes);
            seeds.emplace_back(kind.name, std::move(bytes));
            Object::DestroyAndFree(trail);
        }
        return seeds;
    }
} // namespace TrailRendererFuzz
