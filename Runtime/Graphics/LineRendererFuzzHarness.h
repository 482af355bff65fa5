#pragma once
// What the fuzz target of stored line renderers runs, shared with the test that writes and
// replays its corpus: a stored LineRenderer (the Renderer fields, its points, its shape
// parameters and switches) read by the plain reader, checked and woken without a game
// object, then its strip counted and, when small, built on the CPU as a geometry job would
// build it. Also the seeds of the corpus.
//
// Test and fuzz support only.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <string>
#include <utility>
#include <vector>

namespace LineRendererFuzz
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
        RegisterLineRendererClass();
        TypeManager::InitializeAllTypes();
    }

    inline void ReadStoredLineRenderer(const uint8_t* data, size_t size)
    {
        Setup();
        std::vector<uint8_t> bytes(data, data + size);
        LineRenderer* line = Object::Produce<LineRenderer>();
        ReadObjectFromVector(*line, bytes);
        line->CheckConsistency();
        line->AwakeFromLoad(kDefaultAwakeFromLoad);
        line->ComputeLocalAABB();
        int pointCount = 0;
        uint32_t vertexCount = 0;
        line->CalculateVertexCount(pointCount, vertexCount);
        const uint32_t stride = GetLineVertexStride(line->GetParameters());
        if (vertexCount > 0 && uint64_t(vertexCount) * stride <= kMaxBuiltBytes)
        {
            std::vector<uint8_t> strip(size_t(vertexCount) * stride + 16);
            uint8_t* output = strip.data();
            Matrix4x4f worldToView;
            worldToView.SetTranslate(Vector3f(0, 0, 10));
            Matrix4x4f viewToWorld;
            viewToWorld.SetTranslate(Vector3f(0, 0, -10));
            BuildLine(output, line->GetParameters(), worldToView, viewToWorld, line->GetPositions(), nullptr,
                      pointCount, line->GetLoop(), 0.5f);
        }
        Object::DestroyAndFree(line);
    }

    inline Seeds LineRendererSeeds()
    {
        Setup();
        Seeds seeds;
        const struct
        {
            const char* name;
            int points;
            int corners, caps;
            bool loop, worldSpace, lighting;
        } kinds[] = {{"stroke", 5, 0, 0, false, true, false},
                     {"rounded-loop", 4, 3, 2, true, false, true},
                     {"capped", 3, 1, 4, false, true, false}};
        for (const auto& kind : kinds)
        {
            LineRenderer* line = Object::Produce<LineRenderer>();
            line->Reset();
            line->SetPositionCount(kind.points);
            for (int i = 0; i < kind.points; ++i)
                line->SetPosition(i, Vector3f(float(i), float(i * i % 3), 0.5f * float(i)));
            line->SetLoop(kind.loop);
            line->SetUseWorldSpace(kind.worldSpace);
            LineParameters& parameters = line->GetWritableParameters();
            parameters.numCornerVertices = kind.corners;
            parameters.numCapVertices = kind.caps;
            parameters.generateLightingData = kind.lighting;
            line->SetEndWidth(0.25f);
            line->SetEndColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*line, bytes);
            seeds.emplace_back(kind.name, std::move(bytes));
            Object::DestroyAndFree(line);
        }
        return seeds;
    }
} // namespace LineRendererFuzz
