/*
 * Checks a material's two stores of values against each other: the saved maps, which are written
 * to files and counted by the CRC, and the built sheet in the reference-counted shared data that
 * rendering holds. Most tests load an error shader first, make a material from a content shader,
 * change it through its setters and then compare both stores. Tests that acquire shared data
 * release it again, because an extra reference makes the next change copy the data instead of
 * writing in place. The later tests leave materials aside and feed hand-made stored layouts to the
 * saved sheet's reader, or inspect the bytes it writes. The default error shader, the rebuild
 * queue and the cached built-in materials are process-wide, so tests that depend on them set or
 * clear them themselves.
 */
#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/SerializedFileWriter.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Serialize/Tests/StoredBytes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace shadertest;

namespace
{
    // Objects passed to Own, like the shaders and materials the helpers load, belong to the
    // fixture through m_Objects. A test that destroys one itself has to take it off that list
    // first.
    class MaterialTest : public ShaderAssetTest
    {
      protected:
        static FastPropertyName N(const char* name) { return FastPropertyName(name); }
        // The material written into a serialized file and read back into a new one.
        Material* RoundTrip(Material& material)
        {
            // The writer and the reader share nothing but the byte vector, so whatever the
            // returned material holds came from the file. The object is written under file ID 1
            // and read back by the same ID.
            SerializedFileWriter writer;
            writer.WriteObject(material, 1);
            std::vector<uint8_t> bytes;
            writer.Write(bytes);
            SerializedFile* file = KOLVI_NEW(SerializedFile, kMemSerialization)(kMemSerialization);
            MemoryCacheReader* source = KOLVI_NEW(MemoryCacheReader, kMemSerialization)(bytes);
            EXPECT_EQ(kOpenSucceeded, file->OpenForReading(source, "material.assets", 0));
            Material* back = Own(Object::Produce<Material>());
            // This only fills the new material's fields. Callers run AwakeFromLoad themselves, as
            // a load would, before they rely on built state.
            file->ReadObject(1, kLoadOnMainThread, true, *back, nullptr, nullptr);
            file->Release();
            return back;
        }
    };

    // Covers colours, texture scale and offset, the keyword string and the queue. The colour and
    // vector components are exact binary fractions, so the comparisons can be exact.
    TEST_F(MaterialTest, SavedPropertiesRoundTripThroughTheFileWriterAndReader)
    {
        LoadErrorShader();
        Shader* shader = LoadContentShader("UIDefault");
        Material* material = NewMaterial(shader);
        material->SetColor(N("_Color"), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        material->SetTextureScaleAndOffset(N("_MainTex"), Vector2f(2, 3), Vector2f(0.5f, 0.25f));
        // The uneven blanks and the reversed order are deliberate: the stored string comes out
        // sorted, with one blank between names and none at the ends.
        material->SetShaderKeywords("  _MAT_KW_B _MAT_KW_A ");
        material->SetFloat(N("_NotInTheShader"), 5.0f); // not saved: no saved entry exists
        material->SetCustomRenderQueue(3100);
        EXPECT_EQ("_MAT_KW_A _MAT_KW_B", material->GetShaderKeywordString());

        Material* back = RoundTrip(*material);
        // Awake has to come before the checks on built state below; the saved maps alone would
        // already be filled by the read.
        back->AwakeFromLoad(kDefaultAwakeFromLoad);
        const KolviPropertySheet& saved = back->GetSavedProperties();
        ASSERT_EQ(1u, saved.colors.count(N("_Color")));
        EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), saved.colors.at(N("_Color")));
        ASSERT_EQ(1u, saved.texEnvs.count(N("_MainTex")));
        EXPECT_EQ(Vector2f(2, 3), saved.texEnvs.at(N("_MainTex")).scale);
        EXPECT_EQ(Vector2f(0.5f, 0.25f), saved.texEnvs.at(N("_MainTex")).offset);
        EXPECT_EQ(0u, saved.floats.count(N("_NotInTheShader")));
        EXPECT_EQ("_MAT_KW_A _MAT_KW_B", back->GetShaderKeywordString());
        // Scale fills x and y, offset fills z and w: scale (2, 3) with offset (0.5, 0.25) reads as
        // (2, 3, 0.5, 0.25).
        EXPECT_EQ(3100, back->GetCustomRenderQueue());
        // Reading builds the material: its sheet holds the saved values.
        EXPECT_EQ(Vector4f(2, 3, 0.5f, 0.25f), back->GetTextureScaleAndOffset(N("_MainTex")));
        // The file does not hold the shader: without it the material keeps its keyword string
        // but enables nothing, until it has its shader again.
        EXPECT_FALSE(back->IsKeywordEnabled("_MAT_KW_A"));
        // Assigning the shader applies the kept keyword string again, so both names become enabled
        // without another call to SetShaderKeywords.
        back->SetShader(shader);
        EXPECT_TRUE(back->IsKeywordEnabled("_MAT_KW_A"));
        EXPECT_TRUE(back->IsKeywordEnabled("_MAT_KW_B"));
    }

    // Building starts from the saved values and takes a shader default only for a property that
    // has none saved. That is why the green set under the first shader is still there under the
    // second.
    TEST_F(MaterialTest, BuildingKeepsSavedValuesAndAddsOnlyMissingDefaults)
    {
        LoadErrorShader();
        Shader* shader = LoadContentShader("UnlitColor");
        Material* material = NewMaterial(shader);
        EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), material->GetColor(N("_Color"))) << "the shader's default";
        material->SetColor(N("_Color"), ColorRGBAf(0, 1, 0, 1));
        // A float only the saved maps know stays saved and never reaches the sheet.
        material->SetShader(LoadContentShader("UnlitTexture"));
        // -1 is the member's initial value and means no custom queue; changing the shader leaves
        // it alone.
        EXPECT_EQ(-1, material->GetCustomRenderQueue());
        EXPECT_EQ(ColorRGBAf(0, 1, 0, 1), material->GetColor(N("_Color"))) << "saved values survive a shader change";
        EXPECT_TRUE(material->HasProperty(N("_MainTex")));

        ShaderLogCapture log;
        // A missing float reads as 0 and logs one message naming the property, so a caller gets a
        // usable value rather than a failure.
        EXPECT_FLOAT_EQ(0.0f, material->GetFloat(N("_NoSuchFloat")));
        EXPECT_EQ(1u, log.Count("Material doesn't have a float or range property '_NoSuchFloat'"));
        // The fallback for an unknown texture is scale 1 and offset 0, which leaves texture
        // coordinates unchanged.
        EXPECT_EQ(Vector4f(1, 1, 0, 0), material->GetTextureScaleAndOffset(N("_NoSuchTex")));
    }

    // In a linear project a colour is stored linear in the built sheet, kept as set in the
    // saved map and read back as set; a texture set under a name the shader lacks reaches the
    // sheet only, so reading it reports the missing property.
    TEST_F(MaterialTest, ColoursReadBackAsSetInALinearProjectAndSetOnlyTexturesAreNotSaved)
    {
        LoadErrorShader();
        // The colour space has to be switched before the material is built and the colour set,
        // since the conversion happens when a value enters the sheet.
        ScopedShaderColorSpace linear(1);
        Material* material = NewMaterial(LoadContentShader("UnlitColor"));
        material->SetColor(N("_Color"), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
        // Nothing else holds the shared data in this test, so SetTexture further down changes it
        // in place and this reference stays valid. With a second holder the material would move to
        // a copy and the reference would show the old sheet.
        const ShaderPropertySheet& sheet = material->GetSharedMaterialData()->properties;
        const int index = sheet.FindPropertyIndex(N("_Color"), kShaderPropVector);
        ASSERT_GE(index, 0);
        Vector4f stored;
        std::memcpy(&stored, sheet.GetValueData(index), sizeof(stored));
        // The sRGB curve takes 0.5 to ((0.5 + 0.055) / 1.055)^2.4, about 0.214. Alpha is not a
        // colour channel and stays 1.
        EXPECT_NEAR(0.214f, stored.x, 0.001f);
        EXPECT_FLOAT_EQ(1.0f, stored.w);
        EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), material->GetSavedProperties().colors.at(N("_Color")));
        const ColorRGBAf back = material->GetColor(N("_Color"));
        // GetColor converts the sheet's linear value back, which can lose the last bits, hence the
        // tolerance here while the saved map above is compared exactly.
        EXPECT_NEAR(0.5f, back.r, 1e-5f);
        EXPECT_NEAR(0.5f, back.b, 1e-5f);
        EXPECT_FLOAT_EQ(1.0f, back.a);

        ShaderLogCapture log;
        material->SetTexture(N("_OnlySetTex"), 0);
        EXPECT_NE(nullptr, sheet.FindTexture(N("_OnlySetTex")));
        // GetTexture answers from the saved entry, and SetTexture made none. The 0 is therefore
        // the fallback, and the log line tells it apart from a stored 0.
        EXPECT_EQ(0, material->GetTexture(N("_OnlySetTex")));
        EXPECT_EQ(1u, log.Count("Material doesn't have a texture property '_OnlySetTex'"));
    }

    // Shows the copy on change from both sides: the holder keeps red while the material moves on
    // to blue in new data.
    TEST_F(MaterialTest, ChangesCopySharedDataThatRenderingHolds)
    {
        LoadErrorShader();
        Material* material = NewMaterial(LoadContentShader("UnlitColor"));
        material->SetColor(N("_Color"), ColorRGBAf(1, 0, 0, 1));
        // The extra reference is what forces the copy in the next SetColor; without it the
        // material would overwrite the data in place and both pointers would stay equal.
        SharedMaterialData* held = material->AcquireSharedMaterialData();
        material->SetColor(N("_Color"), ColorRGBAf(0, 0, 1, 1));
        EXPECT_NE(held, material->GetSharedMaterialData());
        int index = held->properties.FindPropertyIndex(N("_Color"), kShaderPropVector);
        EXPECT_EQ(Vector4f(1, 0, 0, 1), held->properties.GetVector(index)) << "the holder still sees the old value";
        held->Release();
        // The CRC follows the saved maps, not the sheet. SetVector writes green to the sheet only,
        // so the CRC stays; SetColor with the same green replaces the saved blue, so it changes.
        uint32_t before = material->ComputeCRC();
        material->SetVector(N("_Color"), Vector4f(0, 1, 0, 1)); // touches no saved map
        EXPECT_EQ(before, material->ComputeCRC());
        material->SetColor(N("_Color"), ColorRGBAf(0, 1, 0, 1));
        EXPECT_NE(before, material->ComputeCRC());
    }

    // Walks the shared data through current, stale and current again, and separates what makes the
    // key stale from what goes into it.
    TEST_F(MaterialTest, TheShadowCasterKeyFollowsTheCasterPassAndWhatItReads)
    {
        LoadErrorShader();
        Shader* lit = LoadContentShader("LitDiffuse");
        ASSERT_NE(nullptr, lit->GetFirstShadowCasterPass());
        // Acquiring brings stale keys up to date, so the key is read between acquire and release.
        // Releasing at once leaves the material as sole holder, which the reference count at the
        // end relies on.
        const auto keyOf = [](Material* material)
        {
            SharedMaterialData* data = material->AcquireSharedMaterialData();
            const uint32_t key = data->shadowCasterKey;
            data->Release();
            return key;
        };
        EXPECT_EQ(0u, keyOf(NewMaterial(LoadContentShader("UnlitColor")))) << "no shadow-caster pass";
        Material* material = NewMaterial(lit);
        const uint32_t key = keyOf(material);
        EXPECT_NE(0u, key);
        // The acquire inside keyOf built the data and computed its keys, so a job could now take
        // it as it is.
        EXPECT_TRUE(material->IsSharedMaterialDataReady());

        // A value only the caster pass reads makes the keys stale; one nobody reads does not.
        material->SetColor(N("_Color"), ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
        EXPECT_TRUE(material->IsSharedMaterialDataReady());
        // Listing the property in the caster pass is enough to make the next change to it mark the
        // keys dirty. The value set below also differs from the current one, so it is a real
        // change.
        lit->GetFirstShadowCasterPass()->usedProperties.push_back(N("_Color").index);
        material->SetColor(N("_Color"), ColorRGBAf(0.25f, 0.5f, 0.5f, 1));
        EXPECT_FALSE(material->IsSharedMaterialDataReady());
        // A stale material gives null and takes no reference, so there is nothing to release here.
        EXPECT_EQ(nullptr, material->TryAcquireBuiltSharedMaterialData());
        // The list decides only when to compute the key again, not its result: the new computation
        // gives the same number because the programs themselves read nothing from the material.
        EXPECT_EQ(key, keyOf(material)) << "the caster's programs read no material value";
        EXPECT_TRUE(material->IsSharedMaterialDataReady());

        material->EnableKeyword("SHADOWS_SOFT");
        EXPECT_FALSE(material->IsSharedMaterialDataReady()) << "keywords re-key";
        EXPECT_NE(key, keyOf(material)) << "the keywords are part of the key";
        SharedMaterialData* taken = material->TryAcquireBuiltSharedMaterialData();
        ASSERT_NE(nullptr, taken);
        EXPECT_EQ(material->GetSharedMaterialData(), taken);
        // One reference is the material's own and one is this test's.
        EXPECT_EQ(2, taken->GetRefCount());
        taken->Release();
    }

    // The rebuild queue runs every frame: with nothing queued no material is walked and data
    // rendering holds stays shared; after a queued shader every material is walked (the held
    // data is copied) and keeps its shader.
    TEST_F(MaterialTest, ARebuildWalksTheMaterialsOnlyAfterAShaderWasQueued)
    {
        // Shaders of earlier tests that failed to build queued themselves: start from none.
        Shader::ClearRebuildQueue();
        // The queue is cleared above before any shader is loaded, so a shader that queues itself
        // while loading here would not be lost.
        LoadErrorShader();
        Shader* shader = LoadContentShader("UnlitColor");
        Material* material = NewMaterial(shader);
        for (const bool queued : {false, true})
        {
            SCOPED_TRACE(queued ? "a queued shader that stays supported" : "an empty queue");
            // Each round takes its own reference and drops it at the end, so the second round
            // starts again from data that only the material holds.
            SharedMaterialData* held = material->AcquireSharedMaterialData();
            ASSERT_EQ(held, material->GetSharedMaterialData());
            if (queued)
                Shader::QueueForRebuild(shader);
            Shader::ProcessRebuildQueue();
            // The pointers differ exactly when a walk took place: repointing a material's shared
            // data copies it first while it is held, even if the shader ends up the same.
            EXPECT_EQ(queued, held != material->GetSharedMaterialData());
            EXPECT_EQ(shader, material->GetShader());
            EXPECT_EQ(shader, material->GetSharedMaterialData()->shader);
            EXPECT_TRUE(shader->IsSupported());
            held->Release();
        }
    }

    // A shader whose every sub-shader fails its support check at a rebuild draws as the error
    // shader, without a shadow caster of its own (not the error shader's), and its materials
    // keep it as their shader.
    TEST_F(MaterialTest, AShaderThatLosesEverySubShaderAtARebuildKeepsItsMaterials)
    {
        // An error shader with a shadow-caster pass, so that taking its caster would show.
        Shader* error = LoadContentShader("LitDiffuse");
        Shader::SetDefault(error);
        ASSERT_NE(nullptr, error->GetFirstShadowCasterPass());
        // A second load of the same content is a separate shader with its own passes. Marking
        // those unsupported leaves the error shader usable, and the comparison of implementations
        // below means something.
        Shader* lit = LoadContentShader("LitDiffuse");
        Material* material = NewMaterial(lit);
        // Every pass of every sub-shader has to be marked, because one sub-shader that still
        // passes its check would keep the shader supported.
        for (SubShader* sub : lit->GetShaderImpl()->subShaders)
            for (int i = 0; i < sub->GetPassCount(); ++i)
                sub->GetPass(i)->state.unsupported = true;
        Shader::QueueForRebuild(lit);
        Shader::ProcessRebuildQueue();
        EXPECT_FALSE(lit->IsSupported());
        // The shader borrows the error shader's implementation but stays a distinct object, so
        // materials go on pointing at it and need no repointing.
        EXPECT_EQ(error->GetShaderImpl(), lit->GetShaderImpl());
        EXPECT_EQ(nullptr, lit->GetFirstShadowCasterPass());
        EXPECT_EQ(lit, material->GetShader());
        EXPECT_EQ(lit, material->GetSharedMaterialData()->shader);
    }

    // A shader made on the main thread draws as the error shader until it is built, the
    // error shader's shadow caster included; one made on a loading thread takes its caster at
    // its awake, and has none before.
    TEST_F(MaterialTest, AShaderMadeOnTheMainThreadCastsShadowsAsTheErrorShaderUntilBuilt)
    {
        Shader* error = LoadContentShader("LitDiffuse");
        Shader::SetDefault(error);
        ASSERT_NE(nullptr, error->GetFirstShadowCasterPass());
        // The default error shader must be set before this line, since a shader made on the main
        // thread takes its implementation and caster at creation.
        Shader* made = Own(Object::Produce<Shader>());
        EXPECT_FALSE(made->IsSupported());
        EXPECT_EQ(error->GetFirstShadowCasterPass(), made->GetFirstShadowCasterPass());
        // Only the creation mode says that a loading thread makes the object; the call itself runs
        // on the test's thread. Awake is not run, so the caster is still unset.
        Shader* loading = Own(
            static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemBaseObject, kCreateObjectFromNonMainThread)));
        EXPECT_EQ(nullptr, loading->GetFirstShadowCasterPass());
    }

    // The arrays are set under names the shader does not declare, which shows that the sheet
    // accepts them without a saved entry or a shader property.
    TEST_F(MaterialTest, ArraysGoToTheSheetAndClearingTheBuiltSheetBuildsAgain)
    {
        LoadErrorShader();
        Material* material = NewMaterial(LoadContentShader("UnlitColor"));
        const float floats[3] = {1, 2, 3};
        const Vector4f vectors[2] = {Vector4f(1, 2, 3, 4), Vector4f(5, 6, 7, 8)};
        material->SetFloatArray(N("_Weights"), floats, 3);
        material->SetVectorArray(N("_Points"), vectors, 2);
        SharedMaterialData* held = material->AcquireSharedMaterialData();
        const int weights = held->properties.FindPropertyIndex(N("_Weights"), kShaderPropFloat);
        ASSERT_GE(weights, 0);
        EXPECT_EQ(3, held->properties.GetArraySize(weights));
        const int points = held->properties.FindPropertyIndex(N("_Points"), kShaderPropVector);
        ASSERT_GE(points, 0);
        // GetValueData points at the first element and the elements lie one after another, so
        // index 1 is the second vector.
        EXPECT_EQ(Vector4f(5, 6, 7, 8), reinterpret_cast<const Vector4f*>(held->properties.GetValueData(points))[1]);

        // Clearing obeys the same rule as any other change: because the data is held, the material
        // empties a new one and the holder keeps its arrays.
        material->ClearBuiltProperties();
        EXPECT_NE(held, material->GetSharedMaterialData()) << "the held data is left as it was";
        EXPECT_GE(held->properties.FindPropertyIndex(N("_Weights"), kShaderPropFloat), 0);
        held->Release();
        EXPECT_FALSE(material->IsSharedMaterialDataReady());
        EXPECT_EQ(0, material->GetSharedMaterialData()->properties.GetPropertyCount());
        // Reading the colour triggers the build. No colour was saved, so the shader's default
        // white returns.
        EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), material->GetColor(N("_Color"))) << "the next use builds again";
    }

    // Runs one layout entry at a time through the conversion and compares the whole buffer, so a
    // write in the wrong place shows as clearly as a wrong value.
    TEST_F(MaterialTest, PerMaterialValuesConvertByComponentType)
    {
        ShaderPropertySheet sheet(kMemTempAlloc);
        sheet.SetFloat(N("_One"), 1.0f);
        sheet.SetFloat(N("_Zero"), 0.0f);
        sheet.SetFloat(N("_Max"), 65504.0f);
        sheet.SetFloat(N("_NegZero"), -0.0f);
        sheet.SetFloat(N("_Minus"), -2.75f);
        sheet.SetVector(N("_Vec"), Vector4f(1.5f, -1.0f, 300.0f, 7.9f));
        struct Case
        {
            // The kind selects which sheet property is looked up, 0 for a float and 1 for a
            // vector. The count is in components and the offset in bytes.
            const char* name;
            int kind, offset, count, type;
            // The bytes expected from the offset on, lowest byte first. An empty list means the
            // entry must leave the buffer untouched.
            std::vector<uint8_t> bytes;
        };
        // 1.0 as a half is 0x3C00, stored 00 3C, and 65504 is 0x7BFF, the largest finite half. As
        // a 16-bit integer, -2.75 loses its fraction to give -2, 0xFFFE. For the vector as 32-bit
        // values, 1.5 becomes 1, -1 becomes all ones and 300 becomes 0x12C; as 8-bit values, 300
        // keeps only its low byte 0x2C and 7.9 becomes 7. The last entry needs bytes 12 to 28 of a
        // 16-byte buffer, so nothing of it is written.
        const Case cases[] = {
            {"_One", 0, 0, 1, 3, {0x00, 0x3C}},
            {"_Zero", 0, 0, 1, 3, {0x00, 0x00}},
            {"_Max", 0, 0, 1, 3, {0xFF, 0x7B}},
            {"_NegZero", 0, 0, 1, 3, {0x00, 0xC0}},
            {"_One", 0, 4, 1, 0, {0x00, 0x00, 0x80, 0x3F}},
            {"_Minus", 0, 0, 1, 4, {0xFE, 0xFF}},
            {"_Minus", 0, 0, 1, 2, {0xFE}},
            {"_Vec", 1, 0, 3, 1, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x2C, 0x01, 0, 0}},
            {"_Vec", 1, 0, 4, 2, {1, 0xFF, 0x2C, 7}},
            {"_Vec", 0, 0, 1, 0, {}},     // not a float property: untouched
            {"_Missing", 0, 0, 1, 0, {}}, // not in the sheet
            {"_One", 0, 0, 1, 6, {}},     // no such component type
            {"_Vec", 1, 12, 4, 0, {}},    // past the end of the buffer
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(c.type));
            const int32_t size = 16;
            // Filling with 0xAB instead of 0 makes a stray zero visible. The function is told 16
            // bytes while 20 exist, so a write past the end lands in the tail and fails the
            // comparison.
            std::vector<uint8_t> buffer(size_t(size) + 4, 0xAB); // the tail guards the end
            std::vector<PerMaterialLayoutEntry> layout = {
                PerMaterialLayoutEntry{N(c.name).index, c.kind, c.offset, c.count, 0, c.type}};
            WritePerMaterialValues(sheet, layout, size, buffer.data());
            std::vector<uint8_t> expected(size_t(size) + 4, 0xAB);
            std::copy(c.bytes.begin(), c.bytes.end(), expected.begin() + c.offset);
            EXPECT_EQ(expected, buffer);
        }
    }

    // A material without a shader of its own builds and draws with the error shader, but the
    // error shader lends it nothing else: keyword operations do nothing, no property is
    // reported missing and its state keys stay 0. Stand-ins with state properties and with a
    // shadow-caster pass show that none of theirs is taken.
    TEST_F(MaterialTest, AMaterialWithoutAShaderBuildsWithTheErrorShader)
    {
        // Each round sets a different shader as the default and builds a new empty material, so
        // one that leaked state or a caster key would show under its own trace.
        for (const char* standIn : {"ErrorShader", "UIDefault", "LitDiffuse"})
        {
            SCOPED_TRACE(standIn);
            Shader* error = LoadContentShader(standIn);
            Shader::SetDefault(error);
            Material* material = Own(Material::CreateEmpty());
            EXPECT_EQ(error, material->GetShader());
            // Asking for the pass count gives the error shader's passes, so such a material can
            // still be drawn.
            EXPECT_GE(material->GetPassCount(), 1);
            material->EnableKeyword("_ANY");
            EXPECT_FALSE(material->IsKeywordEnabled("_ANY"));
            // With no shader of its own there is no keyword map to apply the names to, so even the
            // string stays empty. Compare the round trip above, where a string read from a file is
            // kept.
            material->SetShaderKeywords("_ANY _OTHER");
            EXPECT_TRUE(material->GetShaderKeywords().empty());
            EXPECT_EQ("", material->GetShaderKeywordString());

            ShaderLogCapture log;
            EXPECT_EQ(0.0f, material->GetFloat(N("_NoSuchFloat")));
            EXPECT_EQ(ColorRGBAf(0, 0, 0, 0), material->GetColor(N("_NoSuchColor")));
            EXPECT_EQ(0, material->GetTexture(N("_NoSuchTex")));
            // The three reads above return zero values silently; with an assigned shader each of
            // them would log a message.
            EXPECT_EQ(0u, log.Count("Material doesn't have"));

            // Setting a value under the name of a stencil state property is the case that could
            // mark the keys dirty, if the error shader's properties were consulted.
            material->SetFloat(N("_Stencil"), 3.0f);
            const SharedMaterialData* built = material->GetSharedMaterialData();
            ASSERT_NE(nullptr, built);
            EXPECT_EQ(0, built->flags & kSharedMaterialStateDirty);
            EXPECT_EQ(0u, built->stateKey);
            EXPECT_EQ(0u, built->shadowCasterKey);
        }
    }

    // Keywords from a list of names, override tags by ID, and the memory a built material
    // reports.
    TEST_F(MaterialTest, KeywordListsTagIDsAndTheRuntimeSize)
    {
        LoadErrorShader();
        Material* material = NewMaterial(LoadContentShader("UIDefault"));
        // The list is joined as "_LIST_B _LIST_A" and then handled like a string, which sorts it.
        material->SetShaderKeywordList({"_LIST_B", "_LIST_A"});
        EXPECT_EQ("_LIST_A _LIST_B", material->GetShaderKeywordString());
        EXPECT_TRUE(material->IsKeywordEnabled("_LIST_A"));
        material->SetShaderKeywordList({});
        EXPECT_EQ("", material->GetShaderKeywordString());

        const ShaderTagID renderType = GetShaderTagID("RenderType");
        const ShaderTagID opaque = GetShaderTagID("Opaque");
        using Tags = std::vector<std::pair<ShaderTagID, ShaderTagID>>;
        material->SetOverrideTagID(renderType, opaque);
        EXPECT_EQ((Tags{{renderType, opaque}}), material->GetSharedMaterialData()->overrideTags);
        // ID 0 is not a value, so the entry is removed rather than stored with an empty value.
        material->SetOverrideTagID(renderType, 0);
        EXPECT_EQ(Tags{}, material->GetSharedMaterialData()->overrideTags);

        const ShaderPropertySheet& sheet = material->GetSharedMaterialData()->properties;
        ASSERT_GT(sheet.GetPropertyCount(), 0);
        // The expected size is the base object's, the bytes of the sheet's values, 8 bytes for
        // each property and a fixed 196. A sheet with 10 properties and 200 bytes of values thus
        // adds 200 + 80 + 196 = 476. Naming Object explicitly bypasses the override, which would
        // otherwise be compared with itself.
        EXPECT_EQ(material->Object::GetRuntimeMemorySize() + sheet.GetValues().size() +
                      8 * size_t(sheet.GetPropertyCount()) + 196,
                  material->GetRuntimeMemorySize());
        // This material has never been built, so nothing is added to the base size.
        Material* unbuilt = Own(Object::Produce<Material>());
        EXPECT_EQ(unbuilt->Object::GetRuntimeMemorySize(), unbuilt->GetRuntimeMemorySize());
    }

    // A texture set with its texel size reaches the built sheet only when it has a device
    // texture; its saved entry takes it either way.
    TEST_F(MaterialTest, ATextureWithItsTexelSizeNeedsADeviceTexture)
    {
        // Knows two textures: ID 5 with device texture 55, and ID 6, which is described but has
        // device texture 0. Any other ID is reported as unknown.
        struct Describing : NullShaderGraphicsService
        {
            bool DescribeTexture(int32_t id, ShaderTextureSource& out) override
            {
                if (id != 5 && id != 6)
                    return false;
                out = ShaderTextureSource();
                out.textureID = id == 5 ? 55 : 0;
                out.texelWidth = 0.25f;
                out.texelHeight = 0.5f;
                out.width = 4;
                out.height = 2;
                return true;
            }
        } describing;
        // Declared after the service it installs, so it is destroyed first and the replaced
        // service is back before the local object goes away.
        ScopedService<ShaderGraphicsService> service(&describing);
        LoadErrorShader();
        Material* material = NewMaterial(LoadContentShader("UIDefault"));
        // The setter updates a saved entry and the test needs one to exist, so this stops early if
        // the shader gave the material none.
        ASSERT_EQ(1u, material->GetSavedProperties().texEnvs.count(N("_MainTex")));
        // Looks the shared data up again on each call, so the answer stays right even if a change
        // has moved the material to a copy.
        const auto sheetTexture = [&]()
        { return material->GetSharedMaterialData()->properties.FindTexture(N("_MainTex"))->texture.textureID; };
        const int32_t before = sheetTexture();
        material->SetTextureWithTexelSize(N("_MainTex"), 6);
        // GetTexture gives the saved instance ID, while sheetTexture gives the device ID. For
        // texture 5 the two are 5 and 55.
        EXPECT_EQ(6, material->GetTexture(N("_MainTex")));
        EXPECT_EQ(before, sheetTexture()) << "no device texture: the sheet keeps its own";
        material->SetTextureWithTexelSize(N("_MainTex"), 5);
        EXPECT_EQ(5, material->GetTexture(N("_MainTex")));
        EXPECT_EQ(55, sheetTexture());
        const ShaderPropertySheet& sheet = material->GetSharedMaterialData()->properties;
        const int texel = sheet.FindPropertyIndex(N("_MainTex_TexelSize"), kShaderPropVector);
        ASSERT_GE(texel, 0);
        // The texel size holds one texel's width and height followed by the size in texels: (1/4,
        // 1/2, 4, 2) for a 4 by 2 texture.
        EXPECT_EQ(Vector4f(0.25f, 0.5f, 4, 2), sheet.GetVector(texel));
    }

    // An instance is tied to its renderer by instance ID. Asking again for the same renderer gives
    // the same object, and asking for another renderer copies the instance.
    TEST_F(MaterialTest, RendererInstancesAreMadeOncePerRenderer)
    {
        LoadErrorShader();
        Material* shared = NewMaterial(LoadContentShader("UnlitColor"));
        shared->SetName("Paint");
        shared->SetColor(N("_Color"), ColorRGBAf(0, 0, 1, 1));
        shared->SetCustomRenderQueue(3001);
        // Any Object serves as the renderer here, since the function takes a plain Object and the
        // material records only its instance ID.
        TextAsset* rendererA = Own(Object::Produce<TextAsset>());
        TextAsset* rendererB = Own(Object::Produce<TextAsset>());

        Material* instance = nullptr;
        {
            // The capture has its own block so that its messages stay apart from those counted
            // later. The error is expected only outside play mode.
            ShaderLogCapture log;
            instance = Own(Material::GetInstanceForRenderer(shared, *rendererA));
            EXPECT_EQ(IsPlaying() ? 0u : 1u, log.Count("This will leak materials into the scene"));
        }
        EXPECT_NE(shared, instance);
        EXPECT_STREQ("Paint (Instance)", instance->GetName());
        EXPECT_EQ(rendererA->GetInstanceID(), instance->GetOwnerRendererID());
        EXPECT_EQ(ColorRGBAf(0, 0, 1, 1), instance->GetColor(N("_Color")));
        EXPECT_EQ(3001, instance->GetCustomRenderQueue());
        EXPECT_EQ(1u, instance->GetSavedProperties().colors.count(N("_Color")));
        EXPECT_NE(shared->GetSharedMaterialData(), instance->GetSharedMaterialData());
        // The copy has its own shared data, marked with the copy's own ID rather than the
        // source's.
        EXPECT_EQ(instance->GetInstanceID(), instance->GetSharedMaterialData()->ownerID);

        ShaderLogCapture quiet;
        // Not passed to Own, since the call returns the object that is already owned.
        EXPECT_EQ(instance, Material::GetInstanceForRenderer(instance, *rendererA, true));
        Material* other = Own(Material::GetInstanceForRenderer(instance, *rendererB, true));
        EXPECT_NE(instance, other);
        // The source here is itself an instance, and the suffix is added to whatever name the
        // source has.
        EXPECT_STREQ("Paint (Instance) (Instance)", other->GetName());
        EXPECT_EQ(0u, quiet.Count("leak"));

        instance->SetColor(N("_Color"), ColorRGBAf(1, 0, 0, 1));
        EXPECT_EQ(ColorRGBAf(0, 0, 1, 1), shared->GetColor(N("_Color"))) << "the instance is a copy";
    }

    // The source gets a value for each part that is copied: a saved colour, a property only in the
    // sheet, keywords, a queue and an override tag.
    TEST_F(MaterialTest, CopyingPropertiesTakesSavedBuiltAndSettings)
    {
        LoadErrorShader();
        Shader* shader = LoadContentShader("UnlitColor");
        Material* source = NewMaterial(shader);
        source->SetColor(N("_Color"), ColorRGBAf(0.5f, 0, 0, 1));
        // SetVector makes no saved entry, so this property can reach the target only through the
        // copied sheet.
        source->SetVector(N("_OnlyBuilt"), Vector4f(1, 2, 3, 4));
        source->SetShaderKeywords("_KW_COPY");
        source->SetCustomRenderQueue(2500);
        source->SetOverrideTag("RenderType", "Opaque");
        Material* target = NewMaterial(shader);
        target->CopyPropertiesFromMaterial(*source);
        EXPECT_EQ(ColorRGBAf(0.5f, 0, 0, 1), target->GetSavedProperties().colors.at(N("_Color")));
        EXPECT_TRUE(target->HasProperty(N("_OnlyBuilt"))) << "the built sheet is copied too";
        EXPECT_TRUE(target->IsKeywordEnabled("_KW_COPY"));
        EXPECT_EQ(2500, target->GetCustomRenderQueue());
        EXPECT_EQ(source->GetSharedMaterialData()->overrideTags, target->GetSharedMaterialData()->overrideTags);
        EXPECT_EQ(source->ComputeCRC(), target->ComputeCRC());

        // Copying onto itself has to leave the values intact, so source and target being the same
        // object must not clear anything before it is read.
        target->CopyPropertiesFromMaterial(*target);
        EXPECT_EQ(ColorRGBAf(0.5f, 0, 0, 1), target->GetColor(N("_Color"))) << "copying from itself changes nothing";
    }

    // The built-in materials are cached in static state, so this test both fills the caches and
    // empties them again.
    TEST_F(MaterialTest, BuiltinMaterialsAreHiddenMadeOnceAndFallBackToTheErrorShader)
    {
        Shader* error = LoadErrorShader();
        // Own makes the fixture responsible for the cached object. The second request below
        // returns the same pointer and is therefore not owned again.
        Material* standard = Own(Material::GetDefaultStandardMaterial());
        EXPECT_EQ(standard, Material::GetDefaultStandardMaterial());
        // No pipeline asset is active here, so the pipeline's default falls through to the
        // standard material.
        EXPECT_EQ(standard, Material::GetDefaultMaterialForRenderPipeline());
        EXPECT_EQ(error, standard->GetShader()) << "no \"Standard\" shader is packed";
        EXPECT_EQ(61u, uint32_t(standard->GetHideFlags()));
        Material* stencil = Own(Material::GetStencilWriteMaterial());
        EXPECT_NE(standard, stencil);

        Material::CreateDefaultMaterial();
        // Unlike the standard material, this one is not made on request: CreateDefaultMaterial has
        // to run first, and the getter only returns what it made.
        Material* empty = Own(Material::GetDefaultMaterial());
        ASSERT_NE(nullptr, empty);
        EXPECT_EQ(error, empty->GetShader());
        EXPECT_EQ(1, empty->GetPassCount()) << "built with the error shader";

        // An instance for no material is one of the pipeline's default.
        TextAsset* renderer = Own(Object::Produce<TextAsset>());
        Material* instance = Own(Material::GetInstanceForRenderer(nullptr, *renderer, true));
        EXPECT_STREQ((std::string(standard->GetName()) + " (Instance)").c_str(), instance->GetName());
        // Run before the test ends because the fixture owns these objects; a cache left filled
        // would go on pointing at them once they are destroyed.
        Material::ForgetBuiltinMaterials();
        EXPECT_EQ(nullptr, Material::GetDefaultMaterial());
    }

    // Destroying a shader repoints the materials that use it, and data held elsewhere is copied
    // before that change.
    TEST_F(MaterialTest, MaterialsLeaveADestroyedShaderForTheErrorShader)
    {
        Shader* error = LoadErrorShader();
        Shader* shader = LoadContentShader("UnlitColor");
        Material* material = NewMaterial(shader);
        ASSERT_EQ(shader, material->GetSharedMaterialData()->shader);
        SharedMaterialData* held = material->AcquireSharedMaterialData();
        // The shader is taken off the fixture's list because the next line destroys it, and the
        // fixture must not destroy it a second time.
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), shader));
        Object::DestroyAndFree(shader);
        EXPECT_EQ(error, material->GetSharedMaterialData()->shader);
        // The shader is already gone, so the held pointer is only compared here and must not be
        // followed.
        EXPECT_EQ(shader, held->shader) << "data rendering holds was copied first, not changed";
        held->Release();
    }

    // Saved properties in the layout of version 2: entries keyed by a "FastPropertyName"
    // node with the name inside (or, for `Nameless`, without it).
    struct NameNode
    {
        std::string name;
        static const char* GetTypeString() { return "FastPropertyName"; }
        static bool MightContainPPtr() { return false; }
        template <class T> void Transfer(T& transfer) { transfer.Transfer(name, "name"); }
    };
    // Reports the same type name as NameNode but transfers nothing, so the stored node exists
    // without a child for the reader to find.
    struct NamelessNode
    {
        std::string name;
        static const char* GetTypeString() { return "FastPropertyName"; }
        static bool MightContainPPtr() { return false; }
        template <class T> void Transfer(T&) {}
    };
    // One map entry as it is stored. Keeping the entries in a vector of pairs, written under the
    // type name "map", allows repeated keys and a chosen order that a real map could not hold.
    template <class Key, class Value> struct StoredPair
    {
        Key first;
        Value second;
        static const char* GetTypeString() { return "pair"; }
        static bool MightContainPPtr() { return false; }
        template <class T> void Transfer(T& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second");
        }
    };
    // Writes the scale and nothing else of a texture entry, so the reader has to supply the offset
    // itself.
    struct StoredScaleOnlyTexEnv
    {
        float x = 1, y = 1;
        static const char* GetTypeString() { return "KolviTexEnv"; }
        static bool MightContainPPtr() { return false; }
        template <class T> void Transfer(T& transfer)
        {
            kolvi_property_sheet_detail::Vector2Proxy scale{Vector2f(x, y)};
            transfer.Transfer(scale, "m_Scale");
        }
    };
    struct StoredOffsetOnlyTexEnv
    {
        static const char* GetTypeString() { return "KolviTexEnv"; }
        static bool MightContainPPtr() { return false; }
        template <class T> void Transfer(T& transfer)
        {
            kolvi_property_sheet_detail::Vector2Proxy offset{Vector2f(0.5f, 0.5f)};
            transfer.Transfer(offset, "m_Offset");
        }
    };
    // The version has to match the key type: 2 for keys that are name nodes, 3 for plain strings.
    // Colours are left out on purpose, to see what happens to a map that is not stored.
    template <class Key, int Version, class TexEnv = StoredScaleOnlyTexEnv> struct StoredSheet
    {
        std::vector<StoredPair<Key, TexEnv>> texEnvs;
        std::vector<StoredPair<Key, float>> floats;
        static const char* GetTypeString() { return "KolviPropertySheet"; }
        static bool MightContainPPtr() { return false; }
        template <class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(Version);
            transfer.TransferWithTypeString(texEnvs, "m_TexEnvs", "map");
            transfer.TransferWithTypeString(floats, "m_Floats", "map");
        }
    };

    // Writes the stored type's own tree and bytes, then reads them as a real sheet. The reader
    // compares the two layouts by name, which is how older or incomplete data is accepted.
    template <class Stored> KolviPropertySheet ReadThroughTree(Stored& stored)
    {
        TypeTree tree;
        GenerateTypeTree(stored, tree, 0, "KolviPropertySheet");
        std::vector<uint8_t> bytes = StoredBytesOf(stored);

        KolviPropertySheet sheet;
        // An entry present before the read shows whether a map missing from the data is left alone
        // or cleared.
        sheet.colors[FastPropertyName("_Kept")] = ColorRGBAf(1, 1, 1, 1);
        MemoryCacheReader source(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, bytes.size(), 0).InitRead(source, 0, bytes.size());
        // The sheet's Transfer expects the reader to stand inside the root node, so the root is
        // opened by hand here and closed after it.
        reader.BeginTransfer(CommonString(Base), KolviPropertySheet::GetTypeString(), nullptr, false);
        sheet.Transfer(reader);
        reader.EndTransfer();
        return sheet;
    }

    // Reads the version 2 and version 3 key layouts through the same path, along with a repeated
    // name and an entry without a name.
    TEST_F(MaterialTest, StoredTreesOfEitherKeyLayoutReadEntryByEntry)
    {
        StoredSheet<NameNode, 2> old;
        old.texEnvs = {{{"_MainTex"}, {2, 2}}, {{"_Second"}, {3, 3}}};
        // "_Gloss" appears twice, so three stored entries give two in the map, and the later 0.75
        // is dropped.
        old.floats = {{{"_Gloss"}, 0.25f}, {{"_Gloss"}, 0.75f}, {{"_Other"}, 1.0f}};
        KolviPropertySheet sheet = ReadThroughTree(old);
        ASSERT_EQ(2u, sheet.texEnvs.size());
        EXPECT_EQ(Vector2f(2, 2), sheet.texEnvs.at(N("_MainTex")).scale);
        EXPECT_EQ(Vector2f(0, 0), sheet.texEnvs.at(N("_MainTex")).offset) << "not stored: the prepared default";
        EXPECT_EQ(Vector2f(3, 3), sheet.texEnvs.at(N("_Second")).scale);
        ASSERT_EQ(2u, sheet.floats.size());
        EXPECT_FLOAT_EQ(0.25f, sheet.floats.at(N("_Gloss"))) << "the first of equal names wins";
        EXPECT_EQ(1u, sheet.colors.size()) << "a map that is not stored stays as it was";

        StoredSheet<std::string, 3> current;
        current.floats = {{"_A", 1.0f}, {"_B", 2.0f}};
        sheet = ReadThroughTree(current);
        EXPECT_FLOAT_EQ(2.0f, sheet.floats.at(N("_B")));

        // An old entry whose name node holds no name keeps the id before it (-1 at first).
        StoredSheet<NamelessNode, 2> nameless;
        nameless.floats = {{{}, 5.0f}};
        sheet = ReadThroughTree(nameless);
        ASSERT_EQ(1u, sheet.floats.size());
        // With no name read, the key keeps the index of an unset property name, and the value is
        // still stored under it.
        EXPECT_EQ(-1, sheet.floats.begin()->first.index);
    }

    // Two entries are needed: the second shows that the prepared scale of (1, 1) is in place for
    // each entry and not only for the first.
    TEST_F(MaterialTest, AStoredTreeWithoutAFieldGivesThePreparedValue)
    {
        StoredSheet<std::string, 3, StoredOffsetOnlyTexEnv> stored;
        stored.texEnvs = {{"_A", {}}, {"_B", {}}};
        KolviPropertySheet sheet = ReadThroughTree(stored);
        ASSERT_EQ(2u, sheet.texEnvs.size());
        EXPECT_EQ(Vector2f(1, 1), sheet.texEnvs.at(N("_A")).scale);
        EXPECT_EQ(Vector2f(0.5f, 0.5f), sheet.texEnvs.at(N("_B")).offset);
        EXPECT_EQ(Vector2f(1, 1), sheet.texEnvs.at(N("_B")).scale);
    }

    // Ordering by name keeps the output independent of the order in which names were registered,
    // which can differ between runs.
    TEST_F(MaterialTest, SavedPropertiesAreWrittenInNameOrderWhateverTheirIds)
    {
        // Ids in registration order: "_Zz..." has the lower id, so the map holds it first.
        KolviPropertySheet sheet;
        const FastPropertyName late("_ZzWrittenSecond");
        const FastPropertyName early("_AaWrittenFirst");
        // The test proves something only if ID order and name order disagree. Neither name may
        // therefore be registered earlier in the opposite order, and the unusual spellings help
        // with that.
        ASSERT_LT(late.index, early.index);
        sheet.floats[late] = 1.0f;
        sheet.floats[early] = 2.0f;
        sheet.texEnvs[FastPropertyName("_WrittenTexEnv")] = KolviTexEnv{0, Vector2f(2, 3), Vector2f(4, 5)};
        std::vector<uint8_t> bytes = StoredBytesOf(sheet);

        const std::string text(bytes.begin(), bytes.end());
        const size_t first = text.find("_AaWrittenFirst");
        const size_t second = text.find("_ZzWrittenSecond");
        ASSERT_NE(std::string::npos, first);
        ASSERT_NE(std::string::npos, second);
        EXPECT_LT(first, second);
        // Each value right after its padded name; the texture environment's scale then offset.
        auto floatAt = [&](size_t at)
        {
            float v;
            std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        // Steps over the name's characters, rounded up to a multiple of 4: "_AaWrittenFirst" has
        // 15 and "_ZzWrittenSecond" has 16, and both take 16 bytes.
        auto afterName = [](size_t at, size_t length) { return at + (length + 3) / 4 * 4; };
        EXPECT_EQ(2.0f, floatAt(afterName(first, std::strlen("_AaWrittenFirst"))));
        EXPECT_EQ(1.0f, floatAt(afterName(second, std::strlen("_ZzWrittenSecond"))));
        const float scaleOffset[4] = {2, 3, 4, 5};
        // Searching for all 16 bytes at once checks that the scale and the offset lie next to each
        // other, in that order.
        const std::string wanted(reinterpret_cast<const char*>(scaleOffset), sizeof(scaleOffset));
        EXPECT_NE(std::string::npos, text.find(wanted));

        KolviPropertySheet back;
        MemoryCacheReader source(bytes);
        // This reader has no type tree and takes the fields in the order the sheet transfers them,
        // so reading back depends on the writer using exactly that layout.
        BinaryStreamRead reader;
        reader.Init(0).InitRead(source, 0, bytes.size());
        back.Transfer(reader);
        reader.GetCachedReader().End();
        // The map orders its entries by ID again, so writing by name makes no difference to the
        // loaded sheet.
        EXPECT_EQ(sheet.floats, back.floats);
        EXPECT_EQ(Vector2f(4, 5), back.texEnvs.at(FastPropertyName("_WrittenTexEnv")).offset);
    }

    // Both ends of the valid range and values just outside it are tried, and the kind is printed
    // when a check fails.
    TEST_F(MaterialTest, WithoutAnActivePipelineAssetNoKindHasAPipelineDefaultMaterial)
    {
        // Kinds outside 0..7, negative ones too, are refused before any pipeline is asked; the
        // known kinds find no active asset here.
        for (int kind : {-1, 0, 1, 4, 7, 8, 1000})
            EXPECT_EQ(nullptr, Material::GetRenderPipelineDefaultMaterial(kind)) << kind;
    }

} // namespace
