/*
 * Calls the native script bindings directly and checks what they return, log and leave behind in a
 * material. The tests share one piece of process-wide state, the shader and vertex channels that
 * Shader remembers for immediate drawing, so the fixture puts it back after each test. Expected
 * errors are counted with a log capture whose scope decides which messages belong to a check,
 * since a new capture starts by emptying the shared message list.
 */
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShaderScriptBindings.h"

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/ShaderImpl/FastPropertyName.h"

using namespace shadertest;

namespace
{
    // Both halves of the remembered pass are saved together, because SetScriptingSetPass only
    // writes them as a pair.
    class ShaderScriptBindingsTest : public ShaderAssetTest
    {
      protected:
        void SetUp() override
        {
            ShaderAssetTest::SetUp();
            m_SavedShader = Shader::GetScriptingSetPassShader();
            m_SavedChannels = Shader::GetScriptingSetPassChannels();
        }
        void TearDown() override
        {
            // Restored before the base class tears down, so a later test does not find an instance
            // ID remembered from a shader of this one.
            Shader::SetScriptingSetPass(m_SavedShader, m_SavedChannels);
            ShaderAssetTest::TearDown();
        }

      private:
        int32_t m_SavedShader = 0;
        int m_SavedChannels = -1;
    };

    TEST_F(ShaderScriptBindingsTest, SetPassOutsideTheSubShaderLogsAndRemembersNothing)
    {
        LoadErrorShader();
        Material* material = NewMaterial(LoadContentShader("UnlitColor"));
        material->SetName("Ink");
        // 4242 and 7 are marker values: if a refused pass wrote either half, the two checks in the
        // loop would see it.
        Shader::SetScriptingSetPass(4242, 7);
        // The two passes lie directly on either side of the valid range. UnlitColor has one pass,
        // so only 0 is valid and the loop tries -1 and 1.
        for (int pass : {-1, material->GetPassCount()})
        {
            ShaderLogCapture log;
            EXPECT_FALSE(ShaderScriptBindings::SetPass(*material, pass));
            EXPECT_EQ(1u, log.Count("Trying to access pass " + std::to_string(pass) +
                                    ", but material 'Ink' subshader (0) has only 1 valid passes."));
            EXPECT_EQ(4242, Shader::GetScriptingSetPassShader());
            EXPECT_EQ(7, Shader::GetScriptingSetPassChannels());
        }
        // A pass inside the sub-shader is remembered with what its activation gave (no
        // device here: nothing is bound).
        EXPECT_FALSE(ShaderScriptBindings::SetPass(*material, 0));
        // The false result above does not mean that nothing was remembered: for a pass inside the
        // sub-shader the shader is recorded and the channels become -1. Only a pass outside it
        // keeps the old pair.
        EXPECT_EQ(material->GetShader()->GetInstanceID(), Shader::GetScriptingSetPassShader());
        EXPECT_EQ(-1, Shader::GetScriptingSetPassChannels());
    }

    TEST_F(ShaderScriptBindingsTest, RebuildingTheRememberedShaderForgetsItsChannels)
    {
        LoadErrorShader();
        Shader* shader = LoadContentShader("UnlitColor");
        Shader* other = LoadContentShader("UnlitTexture");
        Shader::SetScriptingSetPass(shader->GetInstanceID(), 3);
        // The remembered channels are tied to one shader by its instance ID, so building another
        // shader must leave the 3 alone, and building the remembered one must reset it to -1.
        other->Build();
        EXPECT_EQ(3, Shader::GetScriptingSetPassChannels()) << "another shader's rebuild";
        shader->Build();
        EXPECT_EQ(-1, Shader::GetScriptingSetPassChannels());
    }

    TEST_F(ShaderScriptBindingsTest, MaterialsFromTextNullCopiesAndKeywordLists)
    {
        Shader* error = LoadErrorShader();
        EXPECT_EQ(-1, ShaderScriptBindings::PropertyToID(nullptr));
        Material* fromText = nullptr;
        {
            // The inner scope ends this capture before the one further down is made; both write to
            // the same static list.
            ShaderLogCapture log;
            fromText = Own(ShaderScriptBindings::CreateWithString());
            EXPECT_EQ(1u, log.Count("Trying to create a material from string - this is no longer supported."));
        }
        EXPECT_EQ(error, fromText->GetShader());

        Material* material = Own(ShaderScriptBindings::CreateWithShader(LoadContentShader("UnlitColor")));
        // The names go in as B, A and come back as A, B, so callers cannot rely on the order they
        // passed.
        ShaderScriptBindings::SetShaderKeywords(*material, {"_KW_B", "_KW_A"});
        EXPECT_EQ((std::vector<std::string>{"_KW_A", "_KW_B"}), material->GetShaderKeywords());
        Material* copy = Own(ShaderScriptBindings::CreateWithMaterial(*material));
        EXPECT_EQ(material->GetShaderKeywords(), copy->GetShaderKeywords());

        ShaderLogCapture log;
        // The checksum stands for the whole content of the material: if it is equal before and
        // after, the refused copy changed nothing.
        const uint32_t before = copy->ComputeCRC();
        ShaderScriptBindings::CopyPropertiesFromMaterial(*copy, nullptr);
        EXPECT_EQ(1u, log.Count("Trying to copy properties from null material."));
        EXPECT_EQ(before, copy->ComputeCRC());
    }

    TEST_F(ShaderScriptBindingsTest, TextureOffsetAndScaleEachKeepTheOtherHalf)
    {
        LoadErrorShader();
        Material* material = NewMaterial(LoadContentShader("TextSDF"));
        const int32_t mainTex = FastPropertyName("_MainTex").index;
        // The scale is written first, then the offset, then the scale again, so each setter runs
        // once over a value the other one wrote: (2, 3, 0.5, 0.25) becomes (4, 5, 0.5, 0.25).
        ShaderScriptBindings::SetTextureScale(*material, mainTex, Vector2f(2, 3));
        ShaderScriptBindings::SetTextureOffset(*material, mainTex, Vector2f(0.5f, 0.25f));
        EXPECT_EQ(Vector4f(2, 3, 0.5f, 0.25f), ShaderScriptBindings::GetTextureScaleAndOffset(*material, mainTex));
        ShaderScriptBindings::SetTextureScale(*material, mainTex, Vector2f(4, 5));
        EXPECT_EQ(Vector4f(4, 5, 0.5f, 0.25f), ShaderScriptBindings::GetTextureScaleAndOffset(*material, mainTex));

        // A property the shader does not have reads as zero (scripts get (0, 0) for both halves)
        // and is logged.
        ShaderLogCapture log;
        EXPECT_EQ(Vector4f(0, 0, 0, 0),
                  ShaderScriptBindings::GetTextureScaleAndOffset(*material, FastPropertyName("_NoSuchTex").index));
        EXPECT_EQ(1u, log.Count("Material doesn't have a texture property '_NoSuchTex'"));
        EXPECT_EQ(nullptr, ShaderScriptBindings::GetTexture(*material, FastPropertyName("_NoSuchTex").index));
    }

    TEST_F(ShaderScriptBindingsTest, FindWithoutARegisteredNameGivesNull)
    {
        // An unknown name gives null and not the error shader; the switch to the error shader
        // happens later, when a material is made with that null.
        EXPECT_EQ(nullptr, ShaderScriptBindings::Find("No/Such Shader"));
        EXPECT_EQ(nullptr, ShaderScriptBindings::Find(""));
    }

} // namespace
