// The packer's texture properties: flat unless the shader.json names another kind, a slot of
// any kind for the deferred lights' cookie (a point light's is a cube), and an unknown kind
// refused with its reason.
#include "tools/shaderpack/ShaderPacker.h"

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShadersModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
    // Each test packs a shader folder, reads the stored bytes back into a Shader object and looks
    // at its parsed form, so the expected values are those that survive both writing and reading.
    class PackerTexturePropertyTest : public shadertest::ShaderTest
    {
      protected:
        void SetUp() override
        {
            ShaderTest::SetUp();
            RegisterObjectModelClasses();
            RegisterShaderClasses();
            // The process ID keeps test processes running at the same time out of each other's
            // folders. Tests within one process share the path, which TearDown removes after each.
            m_Folder =
                std::filesystem::temp_directory_path() / ("kolvi-texture-property-pack-" + std::to_string(::getpid()));
            std::filesystem::create_directories(m_Folder);
            const std::filesystem::path unlit = shadertest::ShaderContentFolder("UnlitColor");
            // These are the three sources that the variant in WriteShader names, so they must lie
            // beside shader.json before anything is packed. Overwriting lets a folder left behind
            // by an aborted run be used again.
            for (const char* file : {"program.glsl", "program_es2.glsl", "program.metal"})
                std::filesystem::copy_file(unlit / file, m_Folder / file,
                                           std::filesystem::copy_options::overwrite_existing);
        }
        void TearDown() override
        {
            // The fixture owns the shaders that StoredDimension made, and frees them before the
            // base fixture is torn down.
            for (Object* object : m_Objects)
                Object::DestroyAndFree(object);
            m_Objects.clear();
            std::filesystem::remove_all(m_Folder);
            ShaderTest::TearDown();
        }
        // A one-pass shader whose one texture property carries `extra` after its default.
        void WriteShader(const std::string& extra)
        {
            // The stream is a temporary, so the file is flushed and closed at the end of this
            // statement, before the packer opens it. `extra` lands inside the property object
            // right after "white", so it must be empty or begin with a comma.
            std::ofstream(m_Folder / "shader.json", std::ios::trunc)
                << R"({"name": "Test/TextureKinds", "localID": 29011, "properties": [{"name": "_Tex", "type": "texture", "default": "white")"
                << extra
                << R"(}], "subShaders": [{"tags": {}, "passes": [{"name": "P", "tags": {}, "state": {}, "variants": [{"keywords": [], "gles3": "program.glsl", "gles2": "program_es2.glsl", "metal": "program.metal"}]}]}]})";
        }
        // The stored texture dimension of the folder's (or the content shader's) first property.
        int StoredDimension(const std::string& folder)
        {
            PackedShader packed;
            std::string error;
            EXPECT_TRUE(PackShaderFolder(folder, packed, error)) << error;
            auto* shader = Object::Produce<Shader>();
            // Recorded before the read, so TearDown frees the shader on the early return below
            // too.
            m_Objects.push_back(shader);
            ReadObjectFromVector(*shader, packed.bytes);
            const SerializedShader* parsed = shader->GetParsedForm();
            // Without this return, props[0] would be read from a missing or empty list; the
            // caller's comparison reports -100 instead.
            if (parsed == nullptr || parsed->propInfo.props.empty())
                return -100;
            return parsed->propInfo.props[0].defTexture.texDim;
        }
        std::filesystem::path m_Folder;
        std::vector<Object*> m_Objects;
    };

    TEST_F(PackerTexturePropertyTest, TheNamedKindIsStoredAndFlatIsTheDefault)
    {
        // The empty first case leaves "dimension" out and expects the same result as an explicit
        // "2d".
        const struct
        {
            const char* extra;
            int dimension;
        } cases[] = {
            {"", kTexDim2D},
            {R"(, "dimension": "2d")", kTexDim2D},
            {R"(, "dimension": "cube")", kTexDimCUBE},
            {R"(, "dimension": "any")", kTexDimAny},
        };
        for (const auto& c : cases)
        {
            // Replaces the shader.json of the previous case, so each case packs only its own
            // property.
            WriteShader(c.extra);
            EXPECT_EQ(c.dimension, StoredDimension(m_Folder.string())) << c.extra;
        }
    }

    TEST_F(PackerTexturePropertyTest, TheDeferredLightsTakeCookiesOfAnyKind)
    {
        // Their first property is "_LightTexture0": a spot or directional light's flat cookie, a
        // point light's cube.
        EXPECT_EQ(kTexDimAny, StoredDimension(shadertest::ShaderContentFolder("DeferredShading")));
        EXPECT_EQ(kTexDimAny, StoredDimension(shadertest::ShaderContentFolder("PrePassLighting")));
    }

    TEST_F(PackerTexturePropertyTest, AnUnknownKindIsRefusedWithItsReason)
    {
        // One value is a string that names no known kind, the other is not a string at all; both
        // must end in the same message.
        for (const char* extra : {R"(, "dimension": "volume")", R"(, "dimension": 3)"})
        {
            WriteShader(extra);
            PackedShader packed;
            std::string error;
            EXPECT_FALSE(PackShaderFolder(m_Folder.string(), packed, error)) << extra;
            // Searches for a part of the message, so text around it may change, but the property's
            // name must appear.
            EXPECT_NE(std::string::npos, error.find("texture property \"_Tex\" has an unknown \"dimension\"")) << error;
        }
    }

} // namespace
