#pragma once
// What the stored-sprite fuzz target runs, shared with the test that writes and replays the
// render-target corpora: a stored sprite read by the plain reader and woken (its load-time
// checks and queries run), and the seeds of its corpus.
//
// Test and fuzz support only.

#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Graphics/RenderTargetFuzzHarness.h"

namespace RenderTargetFuzz
{
    inline void SetupSprites()
    {
        Setup();
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterSpriteClass();
    }

    inline void ReadStoredSprite(const uint8_t* data, size_t size)
    {
        SetupSprites();
        std::vector<uint8_t> bytes(data, data + size);
        Sprite* sprite = Object::Produce<Sprite>();
        ReadObjectFromVector(*sprite, bytes);
        sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
        sprite->GetBounds(true, false, true);
        sprite->GetInnerUVs();
        sprite->GetPadding();
        // The woken geometry is read as drawing would: UVs from the texture rectangle.
        sprite->PrepareRenderData(false);
        Object::DestroyAndFree(sprite);
    }

    inline Seeds SpriteSeeds()
    {
        SetupSprites();
        Seeds seeds;
        for (int polygon = 0; polygon < 2; ++polygon)
        {
            Sprite* sprite = Object::Produce<Sprite>();
            sprite->SetRect(Rectf(2, 4, 32, 16));
            sprite->SetPivot(Vector2f(0.25f, 0.5f));
            sprite->SetBorder(Vector4f(1, 2, 3, 4));
            SpriteRenderData& rd = sprite->GetRenderData();
            rd.textureRect = Rectf(2, 4, 30, 16);
            rd.GenerateQuadMesh(rd.textureRect, sprite->GetOffset(), 100);
            rd.settingsRaw = polygon ? uint32_t(kSpriteMeshTypeTight) : 0u;
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*sprite, bytes);
            seeds.emplace_back(polygon ? "tight" : "full-rect", std::move(bytes));
            Object::DestroyAndFree(sprite);
        }
        return seeds;
    }
} // namespace RenderTargetFuzz
