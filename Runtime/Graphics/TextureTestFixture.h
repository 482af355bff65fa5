#pragma once
// The shared fixture of the texture and image tests: the recording device of the
// graphics-device tests (uploads and sampler states can be inspected), the texture classes
// registered, textures made through NewTexture2D and destroyed afterwards, and the
// process-wide texture state (master limit, anisotropic mode and limits) put back.
//
// Test-only header.

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Graphics/GLTextureSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureModule.h"

#include <string>
#include <vector>

class TextureTest : public GfxDeviceTest
{
  protected:
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        RegisterObjectModelClasses();
        RegisterTextureClasses();
        GetGraphicsCaps().npotSupport = 2;
        GetGraphicsCaps().maxTextureSize = 16384;
        // A device that samples, filters and reads back every format.
        for (uint32_t& usage : GetGraphicsCaps().formatUsage)
            usage = ~0u;
        GetGraphicsCaps().formatUsage[kFormatNone] = 0;
        GLTextureSettings::GetAnisoLimits(m_MinAniso, m_MaxAniso);
        m_AnisoMode = Texture::GetAnisotropicFilteringMode();
        m_MasterLimit = Texture::GetMasterTextureLimit();
    }
    void TearDown() override
    {
        for (Texture* texture : m_Textures)
            Object::DestroyAndFree(texture);
        m_Textures.clear();
        Texture::SetMasterTextureLimit(m_MasterLimit, false);
        Texture::SetAnisotropicFilteringMode(m_AnisoMode, false);
        GLTextureSettings::SetAnisoLimits(m_MinAniso, m_MaxAniso);
        GfxDeviceTest::TearDown();
    }

    Texture2D* NewTexture2D()
    {
        Texture2D* texture = Object::Produce<Texture2D>();
        m_Textures.push_back(texture);
        return texture;
    }

    // A created texture (CPU data filled with 205) or a failed test.
    Texture2D* NewTexture2D(int width, int height, TextureFormat format, uint32_t flags = 0, int mipCount = -1)
    {
        Texture2D* texture = NewTexture2D();
        EXPECT_TRUE(texture->InitTexture(width, height, format, flags, 1, mipCount)) << width << "x" << height;
        return texture;
    }

    void Forget(Texture* texture)
    {
        for (size_t i = 0; i < m_Textures.size(); ++i)
            if (m_Textures[i] == texture)
            {
                m_Textures.erase(m_Textures.begin() + long(i));
                return;
            }
    }

    // Device operations recorded since the last ClearLog that start with `prefix`.
    int CountRecorded(const std::string& prefix) const { return int(Recorded(prefix).size()); }

  private:
    std::vector<Texture*> m_Textures;
    int m_MinAniso = 1, m_MaxAniso = 16, m_AnisoMode = 1, m_MasterLimit = 0;
};
