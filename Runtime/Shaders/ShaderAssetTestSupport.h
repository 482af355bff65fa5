#pragma once
// Shared helpers of the shader asset tests: shaders packed by the shader packer from the
// project's own shader folders (content/shaders) or from parts a test builds, read back
// into Shader objects the way a loaded file gives them.
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTestFixture.h"
#include "tools/shaderpack/ShaderPacker.h"

#include <string>
#include <vector>

namespace shadertest
{
    // content/shaders of this source tree.
    inline std::string ShaderContentFolder(const char* name)
    {
        std::string file = __FILE__; // .../Runtime/Shaders/ShaderAssetTestSupport.h
        std::string root = file.substr(0, file.rfind("/Runtime/Shaders/"));
        return root + "/content/shaders/" + name;
    }

    class ShaderAssetTest : public ShaderTest
    {
      protected:
        void SetUp() override
        {
            ShaderTest::SetUp();
            RegisterObjectModelClasses();
            RegisterShaderClasses();
            m_PreviousDefault = Shader::GetDefaultIfLoaded();
        }
        void TearDown() override
        {
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                Object::DestroyAndFree(*it);
            m_Objects.clear();
            Shader::SetDefault(m_PreviousDefault);
            ShaderTest::TearDown();
        }

        // A Shader read from packed bytes and awoken, owned by the fixture.
        Shader* LoadShader(const std::vector<uint8_t>& bytes)
        {
            Shader* shader = Object::Produce<Shader>();
            m_Objects.push_back(shader);
            ReadObjectFromVector(*shader, bytes);
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            return shader;
        }
        std::vector<uint8_t> Pack(const char* folder)
        {
            PackedShader packed;
            std::string error;
            EXPECT_TRUE(PackShaderFolder(ShaderContentFolder(folder), packed, error)) << error;
            return packed.bytes;
        }
        Shader* LoadContentShader(const char* folder) { return LoadShader(Pack(folder)); }
        // The error shader of the content folder, made the process's error shader.
        Shader* LoadErrorShader()
        {
            Shader* error = LoadContentShader("ErrorShader");
            Shader::SetDefault(error);
            return error;
        }
        Material* NewMaterial(Shader* shader)
        {
            Material* material = Material::CreateMaterialFromShader(shader, 0);
            m_Objects.push_back(material);
            return material;
        }
        template <class T> T* Own(T* object)
        {
            m_Objects.push_back(object);
            return object;
        }

        std::vector<Object*> m_Objects;
        Shader* m_PreviousDefault = nullptr;
    };
} // namespace shadertest
