#pragma once
// What the fuzz target of stored sprite renderers runs, shared with the test that writes
// and replays its corpus: a stored SpriteRenderer (the Renderer fields, its sprite
// reference, colour, flips, draw mode and size, tiling and mask settings) read by the plain
// reader, checked and woken without a game object, then its bounds and tiling record asked
// for in every draw mode. Also the seeds of the corpus.
//
// Test and fuzz support only.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <string>
#include <utility>
#include <vector>

namespace SpriteRendererFuzz
{
    typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds;

    inline void Setup()
    {
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterObjectModelClasses();
        RegisterSpriteRendererClass();
        TypeManager::InitializeAllTypes();
    }

    inline void ReadStoredSpriteRenderer(const uint8_t* data, size_t size)
    {
        Setup();
        std::vector<uint8_t> bytes(data, data + size);
        SpriteRenderer* renderer = Object::Produce<SpriteRenderer>();
        ReadObjectFromVector(*renderer, bytes);
        renderer->CheckConsistency();
        renderer->AwakeFromLoad(kDidLoadFromDisk);
        for (int32_t mode : {kSpriteDrawModeSimple, kSpriteDrawModeSliced, kSpriteDrawModeTiled})
            renderer->CalculateLocalAABB(mode);
        SpriteTilingProperty property;
        renderer->GetSpriteTilingProperty(property);
        renderer->PrepareRenderData(true);
        Object::DestroyAndFree(renderer);
    }

    inline Seeds SpriteRendererSeeds()
    {
        Setup();
        Seeds seeds;
        const struct
        {
            const char* name;
            int32_t drawMode;
            bool flipX, flipY;
            int32_t mask;
        } kinds[] = {{"simple", kSpriteDrawModeSimple, false, false, 0},
                     {"sliced-flipped", kSpriteDrawModeSliced, true, true, 1},
                     {"tiled-masked", kSpriteDrawModeTiled, false, true, 2}};
        for (const auto& kind : kinds)
        {
            SpriteRenderer* renderer = Object::Produce<SpriteRenderer>();
            renderer->Reset();
            renderer->SetDrawMode(kind.drawMode);
            renderer->SetSize(Vector2f(3.0f, 1.5f));
            renderer->SetFlipX(kind.flipX);
            renderer->SetFlipY(kind.flipY);
            renderer->SetMaskInteraction(kind.mask);
            renderer->SetColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*renderer, bytes);
            seeds.emplace_back(kind.name, std::move(bytes));
            Object::DestroyAndFree(renderer);
        }
        return seeds;
    }
} // namespace SpriteRendererFuzz
