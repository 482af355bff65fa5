#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"

namespace
{
    class BuiltinPassMaterialTest : public shadertest::ShaderAssetTest
    {
      protected:
        void SetUp() override
        {
            ShaderAssetTest::SetUp();
            RegisterLightingClasses();
            settings = Own(Object::Produce<GraphicsSettings>());
            settings->Reset();
        }
        GraphicsSettings* settings = nullptr;
    };

    TEST_F(BuiltinPassMaterialTest, TheCachedMaterialFollowsTheSettingsShader)
    {
        LoadErrorShader();
        Shader* clear = LoadContentShader("Clear");      // eight passes
        Shader* color = LoadContentShader("UnlitColor"); // one pass
        BuiltinShaderSettings& halo = settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo);
        Material* cache = nullptr;

        // No shader: the cache stays empty.
        halo.GetMaterial(cache, 1);
        EXPECT_EQ(cache, nullptr);

        halo.m_Shader = PPtr<Shader>(color);
        halo.GetMaterial(cache, 1);
        ASSERT_NE(cache, nullptr);
        Own(cache);
        EXPECT_EQ(cache->GetShader(), color);
        EXPECT_EQ(cache->GetHideFlags(), 61u);

        // Another shader: the same material switches to it.
        Material* first = cache;
        halo.m_Shader = PPtr<Shader>(clear);
        halo.GetMaterial(cache, 2);
        EXPECT_EQ(cache, first);
        EXPECT_EQ(cache->GetShader(), clear);

        // Too few passes: an error, and the material is left as it was.
        shadertest::ShaderLogCapture log;
        halo.m_Shader = PPtr<Shader>(color);
        halo.GetMaterial(cache, 3);
        EXPECT_EQ(log.Count("This custom render path shader needs to have at least 3 passes."), 1u);
        EXPECT_EQ(cache->GetShader(), clear);
    }

} // namespace
