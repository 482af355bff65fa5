#pragma once
// What the fuzz targets of the render-target side run, shared with the test that writes
// and replays their corpora: a stored sprite, render texture or quality settings object
// read by the plain reader and woken (its load-time checks and queries run). Also the
// seeds of the corpora.
//
// Test and fuzz support only.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <string>
#include <utility>
#include <vector>

void RegisterClass_QualitySettings();

namespace RenderTargetFuzz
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
        RegisterRenderTextureClass();
        RegisterSpriteClass();
        RegisterClass_QualitySettings();
    }

    inline void ReadStoredSprite(const uint8_t* data, size_t size)
    {
        Setup();
        std::vector<uint8_t> bytes(data, data + size);
        Sprite* sprite = Object::Produce<Sprite>();
        ReadObjectFromVector(*sprite, bytes);
        sprite->AwakeFromLoad(kDefaultAwakeFromLoad);
        sprite->GetBounds(true, false, true);
        sprite->GetInnerUVs();
        sprite->GetPadding();
        // The woken geometry is read as drawing would: UVs from the texture rectangle.
        sprite->PrepareRenderingData(false);
        Object::DestroyAndFree(sprite);
    }

    inline void ReadStoredRenderTexture(const uint8_t* data, size_t size)
    {
        Setup();
        std::vector<uint8_t> bytes(data, data + size);
        RenderTexture* texture = Object::Produce<RenderTexture>();
        ReadObjectFromVector(*texture, bytes);
        texture->AwakeFromLoad(kDefaultAwakeFromLoad);
        RenderTextureDesc desc = texture->GetRenderTextureDesc();
        RenderTexture::ValidateDesc(desc, GetGraphicsCaps(), nullptr);
        texture->GetImageCount();
        Object::DestroyAndFree(texture);
    }

    inline void ReadStoredQualitySettings(const uint8_t* data, size_t size)
    {
        Setup();
        std::vector<uint8_t> bytes(data, data + size);
        QualitySettings* settings = Object::Produce<QualitySettings>();
        ReadObjectFromVector(*settings, bytes);
        settings->CheckConsistency();
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        settings->GetShadowDistance();
        Object::DestroyAndFree(settings);
    }

    inline Seeds SpriteSeeds()
    {
        Setup();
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

    inline Seeds RenderTextureSeeds()
    {
        Setup();
        Seeds seeds;
        const struct
        {
            const char* name;
            int width, height, dimension, depth;
            bool mips;
        } kinds[] = {{"plain", 256, 128, kTexDim2D, 2, false}, {"cube-mips", 64, 64, kTexDimCUBE, 1, true}};
        for (const auto& kind : kinds)
        {
            RenderTexture* texture = Object::Produce<RenderTexture>();
            RenderTextureDesc desc;
            desc.width = kind.width;
            desc.height = kind.height;
            desc.dimension = kind.dimension;
            desc.depthFormat = kind.depth;
            desc.SetFlag(kRTFlagMipMap, kind.mips);
            texture->SetRenderTextureDesc(desc);
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*texture, bytes);
            seeds.emplace_back(kind.name, std::move(bytes));
            Object::DestroyAndFree(texture);
        }
        return seeds;
    }

    inline Seeds QualitySettingsSeeds()
    {
        Setup();
        Seeds seeds;
        QualitySettings* settings = Object::Produce<QualitySettings>();
        settings->Reset();
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*settings, bytes);
        seeds.emplace_back("six-levels", std::move(bytes));
        settings->GetLevels().resize_initialized(1);
        bytes.clear();
        WriteObjectToVector(*settings, bytes);
        seeds.emplace_back("one-level", std::move(bytes));
        Object::DestroyAndFree(settings);
        return seeds;
    }
} // namespace RenderTargetFuzz
