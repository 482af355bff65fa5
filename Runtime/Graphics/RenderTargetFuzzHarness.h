#pragma once
// What the fuzz targets of the render-target side run, shared with the test that writes
// and replays their corpora: a stored render texture or quality settings object read by
// the plain reader and woken (its load-time checks and queries run). Also the seeds of the
// corpora. The stored sprite's are beside the sprite (Runtime/2D/Sprite/SpriteFuzzHarness.h).
//
// Test and fuzz support only.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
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
        RegisterClass_QualitySettings();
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
        // Applying the level sets the textures' process-wide limit: the next input starts
        // from the value this one found.
        const int masterLimit = Texture::GetMasterTextureLimit();
        QualitySettings* settings = Object::Produce<QualitySettings>();
        ReadObjectFromVector(*settings, bytes);
        settings->CheckConsistency();
        settings->AwakeFromLoad(kDefaultAwakeFromLoad);
        settings->GetShadowDistance();
        Object::DestroyAndFree(settings);
        Texture::SetMasterTextureLimit(masterLimit, false);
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
