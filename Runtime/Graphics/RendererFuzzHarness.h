#pragma once
// What the fuzz target of the renderer components runs, shared with the test that writes and
// replays its corpus: a stored MeshRenderer (the Renderer fields, then its own) read by the
// plain reader, checked and woken without a game object, then asked what the render paths
// ask (slots, bounds, sorting key). Also the seeds of the corpus.
//
// Test and fuzz support only.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <string>
#include <utility>
#include <vector>

namespace RendererFuzz
{
    typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds;

    inline void Setup()
    {
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterObjectModelClasses();
        RegisterMeshClass();
        RegisterMeshRendererClass();
        TypeManager::InitializeAllTypes();
    }

    inline void ReadStoredMeshRenderer(const uint8_t* data, size_t size)
    {
        Setup();
        std::vector<uint8_t> bytes(data, data + size);
        MeshRenderer* renderer = Object::Produce<MeshRenderer>();
        ReadObjectFromVector(*renderer, bytes);
        renderer->CheckConsistency();
        renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
        for (int i = 0; i < renderer->GetMaterialCount(); ++i)
            renderer->GetMaterial(i);
        renderer->UpdateLocalAABB();
        renderer->UpdateSortingKey(0);
        renderer->GetStaticBatchMeshID();
        Object::DestroyAndFree(renderer);
    }

    inline Seeds MeshRendererSeeds()
    {
        Setup();
        Seeds seeds;
        const struct
        {
            const char* name;
            int slots;
            uint16_t firstSubMesh, subMeshCount;
            int16_t order;
        } kinds[] = {{"one-slot", 1, 0, 0, 0}, {"batched-three-slots", 3, 1, 2, -7}};
        for (const auto& kind : kinds)
        {
            MeshRenderer* renderer = Object::Produce<MeshRenderer>();
            renderer->SetMaterialCount(kind.slots);
            renderer->SetStaticBatchInfo(kind.firstSubMesh, kind.subMeshCount);
            renderer->SetSortingOrder(kind.order);
            renderer->SetShadowCastingMode(2);
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*renderer, bytes);
            seeds.emplace_back(kind.name, std::move(bytes));
            Object::DestroyAndFree(renderer);
        }
        return seeds;
    }
} // namespace RendererFuzz
