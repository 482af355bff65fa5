#pragma once
// What the sprite-atlas fuzz target runs, shared with the test that writes and replays its
// corpus: a stored atlas read by the plain reader, woken, and asked for a sprite by key and
// for every record it holds (a sprite takes each placement). Also the corpus seeds.
//
// Test and fuzz support only.

#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <string>
#include <utility>
#include <vector>

namespace SpriteAtlasFuzz
{
    typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> Seeds;

    inline void Setup()
    {
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RegisterObjectModelClasses();
        RegisterTextureClasses();
        RegisterSpriteClass();
    }

    // Returns the number of records the atlas held after loading.
    inline size_t ReadStoredAtlas(const uint8_t* data, size_t size)
    {
        Setup();
        std::vector<uint8_t> bytes(data, data + size);
        SpriteAtlas* atlas = Object::Produce<SpriteAtlas>();
        ReadObjectFromVector(*atlas, bytes);
        atlas->AwakeFromLoad(kDefaultAwakeFromLoad);
        Sprite* sprite = Object::Produce<Sprite>();
        for (const auto& entry : atlas->GetRenderDataMap())
        {
            sprite->SetRenderDataKey(entry.first);
            sprite->SetSpriteAtlasReference(atlas);
            sprite->ApplyAtlasRenderData(false);
            sprite->GetOuterUVs();
            sprite->GetInnerUVs();
        }
        const size_t records = atlas->GetRenderDataMap().size();
        Object::DestroyAndFree(sprite);
        Object::DestroyAndFree(atlas);
        return records;
    }

    inline Seeds AtlasSeeds()
    {
        Setup();
        Seeds seeds;
        const struct
        {
            const char* name;
            const char* tag;
            int records;
        } kinds[] = {{"empty", "", 0}, {"three-records", "ui", 3}};
        for (const auto& kind : kinds)
        {
            SpriteAtlas* atlas = Object::Produce<SpriteAtlas>();
            atlas->SetTag(kind.tag);
            Sprite* sprite = Object::Produce<Sprite>();
            for (int i = 0; i < kind.records; ++i)
            {
                sprite->SetRenderDataKey(SpriteRenderDataKey{GUID(0x10, 0x20, 0x30, uint32_t(i)), 100 + i});
                SpriteAtlasData data;
                data.textureRect = Rectf(float(16 * i), 0, 16, 16);
                data.uvTransform = Vector4f(100, float(16 * i + 8), 100, 8);
                data.settingsRaw = kSpritePacked | (uint32_t(i) << 2);
                atlas->AddPackedSprite(*sprite, ("s" + std::to_string(i)).c_str(), data);
            }
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*atlas, bytes);
            seeds.emplace_back(kind.name, std::move(bytes));
            Object::DestroyAndFree(sprite);
            Object::DestroyAndFree(atlas);
        }
        return seeds;
    }
} // namespace SpriteAtlasFuzz
