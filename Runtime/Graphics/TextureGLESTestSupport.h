#pragma once
// A device test over a real OpenGL ES context that draws into textures through the engine's
// shaders: the GLES device with immediate-mode and dynamic-buffer hooks (blits draw their
// quads that way, as the player's device does), the texture classes, render textures and
// their pool, and content shaders packed from content/shaders. Objects a test makes through
// Own() are destroyed before the device goes.
#include "Runtime/GfxDevice/opengles/GLESDeviceTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceBackEnds.h"

#include "Runtime/GfxDevice/testing/ScopedGfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Graphics/ImmediateMode.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"

#include <vector>
#include <optional>

namespace glestest
{
    class TextureDeviceTest : public DeviceTest
    {
      protected:
        void SetUp() override
        {
            m_PreviousBackEnds = InstalledGfxBackEnds();
            m_PreviousServices.emplace();
            InstallDynamicVBOService();
            InstallImmediateModeService();
            DeviceTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            RegisterGfxDeviceGLES();
            m_Assets.SetUpAssets();
            RegisterTextureClasses();
            RegisterRenderTextureClass();
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                ReleaseDeviceObjects();
                RenderTexture::SetActive(nullptr);
                RenderBufferManager::Cleanup();
                for (Object* object : m_Objects)
                    Object::DestroyAndFree(object);
                RenderTextureMap::Cleanup();
                m_Assets.TearDownAssets();
            }
            DeviceTest::TearDown();
            m_PreviousBackEnds.Reinstall();
            m_PreviousServices.reset();
        }
        // What the code under test cached on the device (materials made on first use), let go
        // of before the fixture's objects and the device.
        virtual void ReleaseDeviceObjects() {}

        template <class T> T* Own(T* object)
        {
            m_Objects.push_back(object);
            return object;
        }
        Shader* LoadContentShader(const char* folder) { return m_Assets.LoadContentShader(folder); }
        RenderTexture* NewTarget(int width, int height)
        {
            RenderTexture* target = Own(Object::Produce<RenderTexture>());
            target->Reset();
            target->SetWidth(width);
            target->SetHeight(height);
            target->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_TRUE(target->Create());
            return target;
        }
        // The texture's device texels, bottom row first, packed as RGBA() does, read through a
        // scratch framebuffer.
        std::vector<uint32_t> DevicePixels(const Texture& texture)
        {
            const TextureGLES* record = TextureIdMapGLES::Query(texture.GetTextureID().m_ID);
            EXPECT_NE(nullptr, record);
            if (record == nullptr)
                return std::vector<uint32_t>(size_t(texture.GetDataWidth()) * size_t(texture.GetDataHeight()));
            GLint previousDraw = 0, previousRead = 0;
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
            GLuint fbo = 0;
            glGenFramebuffers(1, &fbo);
            glBindFramebuffer(GL_FRAMEBUFFER, fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->name, 0);
            EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
            std::vector<uint32_t> pixels = ReadPixelsRGBA(0, 0, texture.GetDataWidth(), texture.GetDataHeight());
            glDeleteFramebuffers(1, &fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
            glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
            return pixels;
        }

      private:
        struct Assets : public shadertest::ShaderAssetTest
        {
            void SetUpAssets() { SetUp(); }
            void TearDownAssets() { TearDown(); }
            using ShaderAssetTest::LoadContentShader;
            void TestBody() override {}
        } m_Assets;
        InstalledGfxBackEnds m_PreviousBackEnds;
        std::optional<ScopedGfxDeviceServices> m_PreviousServices;
        std::vector<Object*> m_Objects;
    };
} // namespace glestest
