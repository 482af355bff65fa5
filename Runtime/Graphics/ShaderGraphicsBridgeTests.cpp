/*
 * Checks the graphics bridge against the null service by running the same queries through each and
 * comparing the answers. The fixture supplies what the bridge reads: a QualitySettings object
 * placed in the manager context, generated default textures and the render buffer pool.
 * ScopedService swaps the installed service for one loop pass, so the queries reach whichever
 * implementation that pass selected.
 */
#include "Runtime/Graphics/ShaderGraphicsBridge.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/TextureTestFixture.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Shaders/MaterialTextures.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

void RegisterClass_QualitySettings();

namespace
{
    // The shaders below the graphics area see its textures and settings only through the
    // service: each case asks once through the implementation the texture classes install
    // and once with the null one (a player without textures or settings).
    class ShaderGraphicsBridgeTest : public TextureTest
    {
      protected:
        void SetUp() override
        {
            TextureTest::SetUp();
            RegisterClass_QualitySettings();
            SetPlayerPrefsStore(nullptr);
            // The current manager is remembered before it is replaced, so TearDown can put it back
            // for tests that run later in the same process.
            m_PreviousQuality = GetManagerFromContext(kQualitySettings);
            m_Quality = Object::Produce<QualitySettings>();
            m_Quality->Reset();
            SetManagerInContext(kQualitySettings, m_Quality);
            InitializeGeneratedTextures();
            RenderBufferManager::Initialize();
        }
        void TearDown() override
        {
            // Undoes SetUp in reverse order: the buffer pool goes before the generated textures,
            // and the base fixture last.
            RenderBufferManager::Cleanup();
            CleanupGeneratedTextures();
            // The context must stop pointing at m_Quality before the next line frees it, or later
            // lookups would reach a destroyed object.
            SetManagerInContext(kQualitySettings, m_PreviousQuality);
            Object::DestroyAndFree(m_Quality);
            TextureTest::TearDown();
        }

        QualitySettings* m_Quality = nullptr;
        Object* m_PreviousQuality = nullptr;
    };

    TEST_F(ShaderGraphicsBridgeTest, TheTextureClassesInstallIt)
    {
        EXPECT_FALSE(ShaderGraphicsService::IsNull());
        // Compares addresses, which works because GetGraphicsShaderBridge returns the same static
        // object on each call.
        EXPECT_EQ(&GetGraphicsShaderBridge(), &ShaderGraphicsService::Get());
    }

    TEST_F(ShaderGraphicsBridgeTest, TexturesAreDescribedOnlyThroughTheInstalledBridge)
    {
        // Width and height differ so that a swap of the two would fail the checks below.
        Texture2D* texture = NewTexture2D(8, 4, kTexFormatRGBA32);
        ASSERT_NE(texture, nullptr);
        texture->SetUsageMode(kTexUsageNormalmapPlain);

        for (const bool real : {true, false})
        {
            SCOPED_TRACE(real ? "real" : "null");
            // A null argument selects the null service for this pass. The scope ends with the loop
            // body, so the second pass starts from the original service again.
            ScopedService<ShaderGraphicsService> installed(real ? &GetGraphicsShaderBridge() : nullptr);
            ShaderGraphicsService& service = ShaderGraphicsService::Get();

            ShaderTextureSource source;
            // The expected result is `real` itself: the same valid texture is described by the
            // bridge and refused by the null service.
            EXPECT_EQ(real, DescribeTextureForSheet(texture->GetInstanceID(), source));
            if (real)
            {
                EXPECT_EQ(int32_t(texture->GetTextureID().m_ID), source.textureID);
                EXPECT_EQ(int32_t(kTexDim2D), source.dimension);
                EXPECT_EQ(8.0f, source.width);
                EXPECT_EQ(4.0f, source.height);
                // 1/8 is 0.125, which a float holds exactly, so an exact comparison is sound here.
                EXPECT_EQ(1.0f / 8.0f, source.texelWidth);
                EXPECT_EQ(int(kTexUsageNormalmapPlain), source.usageMode);
            }
            // No texture behind the ID, or an object that is not a texture: nothing described.
            EXPECT_FALSE(DescribeTextureForSheet(0, source));
            // QualitySettings is a live object with a valid instance ID, so this reaches the type
            // check rather than the failed lookup.
            EXPECT_FALSE(DescribeTextureForSheet(m_Quality->GetInstanceID(), source));

            EXPECT_EQ(real, service.IsTexture(*texture));
            EXPECT_FALSE(service.IsTexture(*m_Quality));
            EXPECT_FALSE(service.IsMemorylessTexture(texture->GetTextureID().m_ID));
            EXPECT_FALSE(service.IsMemorylessTexture(0));

            // The null service has no default textures, so its expected ID is 0.
            const uint32_t cube = real ? GetDefaultTextureID(kTexDimCUBE).m_ID : 0u;
            EXPECT_EQ(cube, service.DefaultTextureID(kTexDimCUBE));
            EXPECT_EQ(int32_t(cube), service.DefaultTextureValue(kTexDimCUBE, false).texture.textureID);
            // kTexDimAny has no default texture even with the bridge installed, so 0 is expected
            // in both passes.
            EXPECT_EQ(0, service.DefaultTextureValue(kTexDimAny, false).texture.textureID);
        }
    }

    TEST_F(ShaderGraphicsBridgeTest, SettingsAndConstantBuffersComeFromTheGraphicsArea)
    {
        // Makes level 1 current. The loop edits GetLevels()[1], so the two indices have to stay
        // equal for SoftVegetation to see the change.
        m_Quality->SetCurrentIndexInternal(1);
        const struct
        {
            bool real;
            bool softVegetationOn;
            bool expectedSoftVegetation;
        } kCases[] = {
            {true, true, true},
            {true, false, false},
            // Without quality settings every pass draws, as before the settings load.
            {false, false, true},
        };
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(testing::Message() << (c.real ? "real" : "null") << " soft " << c.softVegetationOn);
            // The third case leaves soft vegetation off in the settings but expects true, which
            // shows that the null service does not read them.
            ScopedService<ShaderGraphicsService> installed(c.real ? &GetGraphicsShaderBridge() : nullptr);
            ShaderGraphicsService& service = ShaderGraphicsService::Get();
            m_Quality->GetLevels()[1].softVegetation = c.softVegetationOn;
            EXPECT_EQ(c.expectedSoftVegetation, service.SoftVegetation());
            // No graphics settings in this context: no pipeline asset, the default HDR mode.
            EXPECT_EQ(0, service.RenderPipelineAssetID());
            EXPECT_EQ(0, service.ActiveTierHDRMode());

            // Only the bridge can reach the pool that SetUp created. With the null service the
            // buffer is null, and the release below is then called with that null pointer.
            GfxBuffer* buffer = service.GetTempConstantBuffer(64);
            EXPECT_EQ(c.real, buffer != nullptr);
            service.ReleaseTempConstantBuffer(buffer);
        }
    }
} // namespace
