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

    TEST_F(BuiltinPassMaterialTest, AHeldMaterialDestroyedElsewhereIsMadeAgainNotReused)
    {
        LoadErrorShader();
        Shader* color = LoadContentShader("UnlitColor");
        BuiltinShaderSettings& halo = settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo);
        halo.m_Shader = PPtr<Shader>(color);
        BuiltinPassMaterial held;
        EXPECT_EQ(held.Current(), nullptr);

        Material* first = held.Get(halo, 1);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(held.Get(halo, 1), first);
        EXPECT_EQ(held.Current(), first);

        // What an unload of every object does to it: the holder must not hand it out again.
        const int32_t firstID = first->GetInstanceID();
        Object::DestroyAndFree(first);
        EXPECT_EQ(held.Current(), nullptr);
        Material* second = Own(held.Get(halo, 1));
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second->GetInstanceID(), firstID);
        EXPECT_EQ(second->GetShader(), color);

        // No shader named: nothing is made, and the one held is still handed out.
        halo.m_Shader = PPtr<Shader>();
        EXPECT_EQ(held.Get(halo, 1), second);
    }

} // namespace
