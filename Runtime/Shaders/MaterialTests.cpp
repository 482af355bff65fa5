#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"

using namespace shadertest;

namespace
{
    class MaterialTest : public ShaderAssetTest
    {
      protected:
        static FastPropertyName N(const char* name) { return FastPropertyName(name); }
        // The material written into a serialized file and read back into a new one.
        Material* RoundTrip(Material& material)
        {
            SerializedFileWriter writer;
            writer.WriteObject(material, 1);
            std::vector<uint8_t> bytes;
            writer.Write(bytes);
            SerializedFile* file = KOLVI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
            MemoryCacheReader* source = KOLVI_NEW(MemoryCacheReader, kMemSerialization)(bytes);
            EXPECT_EQ(kOpenSucceeded, file->OpenForReading(source, "material.assets", 0));
            Material* back = Own(Object::Produce<Material>());
            file->ReadObject(1, kLoadOnMainThread, true, *back, nullptr, nullptr);
            file->Release();
            return back;
        }
    };
} // namespace

TEST_F(MaterialTest, SavedPropertiesRoundTripThroughTheFileWriterAndReader)
{
    LoadErrorShader();
    Shader* shader = LoadContentShader("UIDefault");
    Material* material = NewMaterial(shader);
    material->SetColor(N("_Color"), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    material->SetTextureScaleAndOffset(N("_MainTex"), Vector2f(2, 3), Vector2f(0.5f, 0.25f));
    material->SetShaderKeywords("  _MAT_KW_B _MAT_KW_A ");
    material->SetFloat(N("_NotInTheShader"), 5.0f); // not saved: no saved entry exists
    material->SetCustomRenderQueue(3100);
    EXPECT_EQ("_MAT_KW_A _MAT_KW_B", material->GetShaderKeywordString());

    Material* back = RoundTrip(*material);
    back->AwakeFromLoad(kDefaultAwakeFromLoad);
    const KolviPropertySheet& saved = back->GetSavedProperties();
    ASSERT_EQ(1u, saved.colors.count(N("_Color")));
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), saved.colors.at(N("_Color")));
    ASSERT_EQ(1u, saved.texEnvs.count(N("_MainTex")));
    EXPECT_EQ(Vector2f(2, 3), saved.texEnvs.at(N("_MainTex")).scale);
    EXPECT_EQ(Vector2f(0.5f, 0.25f), saved.texEnvs.at(N("_MainTex")).offset);
    EXPECT_EQ(0u, saved.floats.count(N("_NotInTheShader")));
    EXPECT_EQ("_MAT_KW_A _MAT_KW_B", back->GetShaderKeywordString());
    EXPECT_EQ(3100, back->GetCustomRenderQueue());
    // Reading builds the material: its sheet holds the saved values and the keywords.
    EXPECT_EQ(Vector4f(2, 3, 0.5f, 0.25f), back->GetTextureScaleAndOffset(N("_MainTex")));
    EXPECT_TRUE(back->IsKeywordEnabled("_MAT_KW_A"));
}

TEST_F(MaterialTest, BuildingKeepsSavedValuesAndAddsOnlyMissingDefaults)
{
    LoadErrorShader();
    Shader* shader = LoadContentShader("UnlitColor");
    Material* material = NewMaterial(shader);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), material->GetColor(N("_Color"))) << "the shader's default";
    material->SetColor(N("_Color"), ColorRGBAf(0, 1, 0, 1));
    // A float only the saved maps know stays saved and never reaches the sheet.
    material->SetShader(LoadContentShader("UnlitTexture"));
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
    EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), material->GetColor(N("_Color"))) << "saved values survive a shader change";
    EXPECT_TRUE(material->HasProperty(N("_MainTex")));

    ShaderLogCapture log;
    EXPECT_FLOAT_EQ(0.0f, material->GetFloat(N("_NoSuchFloat")));
    EXPECT_EQ(1u, log.Count("Material doesn't have a float or range property '_NoSuchFloat'"));
    EXPECT_EQ(Vector4f(1, 1, 0, 0), material->GetTextureScaleAndOffset(N("_NoSuchTex")));
}

TEST_F(MaterialTest, ChangesCopySharedDataThatRenderingHolds)
{
    LoadErrorShader();
    Material* material = NewMaterial(LoadContentShader("UnlitColor"));
    material->SetColor(N("_Color"), ColorRGBAf(1, 0, 0, 1));
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    material->SetColor(N("_Color"), ColorRGBAf(0, 0, 1, 1));
    EXPECT_NE(held, material->GetSharedMaterialData());
    int index = held->properties.FindPropertyIndex(N("_Color"), kShaderPropVector);
    EXPECT_EQ(Vector4f(1, 0, 0, 1), held->properties.GetVector(index)) << "the holder still sees the old value";
    held->Release();
    uint32_t before = material->ComputeCRC();
    material->SetVector(N("_Color"), Vector4f(0, 1, 0, 1)); // touches no saved map
    EXPECT_EQ(before, material->ComputeCRC());
    material->SetColor(N("_Color"), ColorRGBAf(0, 1, 0, 1));
    EXPECT_NE(before, material->ComputeCRC());
}

TEST_F(MaterialTest, AMaterialWithoutAShaderBuildsWithTheErrorShader)
{
    Shader* error = LoadErrorShader();
    Material* material = Own(Material::CreateEmpty());
    EXPECT_EQ(error, material->GetShader());
    EXPECT_EQ(1, material->GetPassCount());
    material->EnableKeyword("_ANY");
    EXPECT_TRUE(material->IsKeywordEnabled("_ANY"));
}
