// The packer's compute form: a folder's compute.json and kernel sources become a stored
// ComputeShader, and malformed folders are refused with their reason.
#include "tools/shaderpack/ShaderPacker.h"

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShadersModule.h"

#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
    // Gives each test an empty folder of its own to write compute.json and sources into, and a way
    // to turn packed bytes back into an object that can be inspected.
    class ComputePackerTest : public shadertest::ShaderTest
    {
      protected:
        void SetUp() override
        {
            // The base fixture is set up first and torn down last, so the registrations and the
            // folder exist only inside its lifetime.
            ShaderTest::SetUp();
            RegisterObjectModelClasses();
            RegisterShaderClasses();
            // The process ID keeps test programs that run side by side from sharing a folder.
            // Tests within one process run one after another, and TearDown removes the folder
            // between them.
            m_Folder = std::filesystem::temp_directory_path() / ("kolvi-compute-pack-" + std::to_string(::getpid()));
            std::filesystem::create_directories(m_Folder);
        }
        void TearDown() override
        {
            std::filesystem::remove_all(m_Folder);
            ShaderTest::TearDown();
        }
        void Write(const char* file, const std::string& text)
        {
            // The stream is a temporary, so it is closed at the end of the statement and the text
            // is on disk before the packer opens the file. Truncation lets a later case replace
            // compute.json.
            std::ofstream(m_Folder / file, std::ios::binary | std::ios::trunc) << text;
        }
        // The stored bytes read back into a shader (not awoken: no device here).
        ComputeShader* ReadBack(const PackedShader& packed)
        {
            // Nothing else owns the returned shader, so the caller has to free it with
            // Object::DestroyAndFree.
            auto* shader = Object::Produce<ComputeShader>();
            ReadObjectFromVector(*shader, packed.bytes);
            return shader;
        }
        std::filesystem::path m_Folder;
    };

    // The skinning shader of the content folder: sixteen kernels in numbering order, each the
    // GLSL ES 3.10 text with its defines first and the group size the source declares, and the
    // same sixteen in Metal form (defines, source, the group size as the code's last twelve
    // bytes) with their bindings stored.
    TEST_F(ComputePackerTest, ContentKernelsPackInTheirOrderWithTheirDefines)
    {
        PackedShader packed;
        std::string error;
        const std::string folder = shadertest::ShaderContentFolder("InternalSkinning");
        ASSERT_TRUE(IsComputeShaderFolder(folder));
        ASSERT_TRUE(PackComputeShaderFolder(folder, packed, error)) << error;
        EXPECT_EQ("Internal-Skinning.compute", packed.name);
        EXPECT_EQ(300, packed.localID);
        EXPECT_EQ(kComputeShaderClassID, packed.classID);
        ComputeShader* shader = ReadBack(packed);
        EXPECT_STREQ("Internal-Skinning.compute", shader->GetName());
        ASSERT_EQ(2u, shader->GetVariants().size());
        // A reference into the shader's own variant list, as is the Metal one below, so both are
        // valid only until the shader is destroyed.
        const ComputeShaderVariant& variant = shader->GetVariants()[0];
        EXPECT_EQ(int32_t(kGfxRendererOpenGLES3x), variant.targetRenderer);
        // The OpenGL ES form stores no bindings, whereas the Metal form does and is therefore
        // expected to be marked as resolved.
        EXPECT_FALSE(variant.resourcesResolved);
        ASSERT_EQ(16u, variant.kernels.size());
        const char* names[4] = {"SkinVariable", "SkinOneBone", "SkinTwoBones", "SkinFourBones"};
        const char* channels[4] = {"", "Normals", "Tangents", "NormalsTangents"};
        const int bones[4] = {0, 1, 2, 4};
        // The kernel number encodes its variant: k / 4 picks the bone count and k % 4 the
        // channels, with bit 0 for normals and bit 1 for tangents. For k = 6 that is
        // SkinOneBoneTangents with BONES 1, NORMALS 0 and TANGENTS 1.
        for (int k = 0; k < 16; ++k)
        {
            const ComputeShaderKernel& kernel = variant.kernels[size_t(k)];
            EXPECT_EQ(FastPropertyName((std::string(names[k / 4]) + channels[k % 4]).c_str()), kernel.name) << k;
            const std::string code(kernel.code.begin(), kernel.code.end());
            const std::string head = "#version 310 es\n#define BONES " + std::to_string(bones[k / 4]) +
                                     "\n#define NORMALS " + std::to_string(k & 1) + "\n#define TANGENTS " +
                                     std::to_string((k >> 1) & 1) + "\n";
            // Searching backwards from position 0 can match only at the start, so this is a test
            // that the code begins with the head. The start of the code is printed on a mismatch.
            EXPECT_EQ(0u, code.rfind(head, 0)) << k << "\n" << code.substr(0, 120);
            EXPECT_EQ(64u, kernel.threadGroupSize[0]) << k;
            EXPECT_EQ(1u, kernel.threadGroupSize[1]) << k;
            EXPECT_EQ(1u, kernel.threadGroupSize[2]) << k;
        }
        const ComputeShaderVariant& metal = shader->GetVariants()[1];
        EXPECT_EQ(int32_t(kGfxRendererMetal), metal.targetRenderer);
        EXPECT_TRUE(metal.resourcesResolved);
        ASSERT_EQ(1u, metal.constantBuffers.size());
        ASSERT_EQ(1u, metal.constantBuffers[0].params.size());
        EXPECT_EQ(FastPropertyName("g_VertCount"), metal.constantBuffers[0].params[0].name);
        EXPECT_EQ(int32_t(kComputeParamInt), metal.constantBuffers[0].params[0].type);
        ASSERT_EQ(16u, metal.kernels.size());
        for (int k = 0; k < 16; ++k)
        {
            const ComputeShaderKernel& kernel = metal.kernels[size_t(k)];
            // Both variants must number their kernels alike, so the same index has to give the
            // same name in each.
            EXPECT_EQ(variant.kernels[size_t(k)].name, kernel.name) << k;
            const std::string code(kernel.code.begin(), kernel.code.end());
            // The same defines as in the GLSL form but with no #version line, which belongs to
            // GLSL alone.
            const std::string head = "#define BONES " + std::to_string(bones[k / 4]) + "\n#define NORMALS " +
                                     std::to_string(k & 1) + "\n#define TANGENTS " + std::to_string((k >> 1) & 1) +
                                     "\n";
            EXPECT_EQ(0u, code.rfind(head, 0)) << k;
            EXPECT_NE(std::string::npos, code.find("kernel void computeMain")) << k;
            // Checked before the read below, since a shorter code would make the start of the last
            // twelve bytes fall before the buffer.
            ASSERT_GE(kernel.code.size(), 12u);
            uint32_t groups[3];
            // Copied rather than read through a cast pointer, because source text of arbitrary
            // length comes before the three numbers and they need not be aligned.
            std::memcpy(groups, kernel.code.data() + kernel.code.size() - 12, sizeof(groups));
            EXPECT_EQ(64u, groups[0]) << k;
            EXPECT_EQ(1u, groups[1]) << k;
            // The bind points form one sequence over the kinds of buffer: the third input is at 2,
            // the output at 3 and the constant buffer at 4.
            ASSERT_EQ(3u, kernel.inBuffers.size()) << k;
            EXPECT_EQ(FastPropertyName("inSkin"), kernel.inBuffers[2].name) << k;
            EXPECT_EQ(2, kernel.inBuffers[2].bindPoint) << k;
            ASSERT_EQ(1u, kernel.outBuffers.size()) << k;
            EXPECT_EQ(3, kernel.outBuffers[0].bindPoint) << k;
            ASSERT_EQ(1u, kernel.cbs.size()) << k;
            EXPECT_EQ(4, kernel.cbs[0].bindPoint) << k;
        }
        Object::DestroyAndFree(shader);

        // A shader folder is not a compute folder; either packs through the one entry.
        const std::string plain = shadertest::ShaderContentFolder("UnlitColor");
        // The folder kind is decided by compute.json, which a plain shader folder lacks, so
        // PackAnyShaderFolder takes the other route and yields the shader class ID.
        EXPECT_FALSE(IsComputeShaderFolder(plain));
        PackedShader other;
        ASSERT_TRUE(PackAnyShaderFolder(plain, other, error)) << error;
        EXPECT_EQ(kShaderClassID, other.classID);
    }

    TEST_F(ComputePackerTest, MalformedFoldersAreRefusedWithTheirReason)
    {
        // One malformed compute.json and a part of the message it must give. The message is
        // searched for inside the error, because the packer puts the file's path in front.
        struct Case
        {
            const char* json;
            const char* message;
        };
        // Each case has to get past the checks that come before the one it aims at. The Metal
        // cases, for example, carry a valid kernel list because the kernels are read before the
        // "metal" block.
        const Case cases[] = {
            {"{", "compute.json: "},
            {R"({"name": "A.compute", "localID": 900})", "expected a non-empty \"kernels\" list"},
            {R"({"name": "A.compute", "localID": 900, "kernels": []})", "expected a non-empty \"kernels\" list"},
            {R"({"name": "A.compute", "kernels": [{"name": "K", "source": "k.comp"}]})",
             "expected \"resource\" or a positive \"localID\""},
            {R"({"name": "A.compute", "localID": 900, "kernels": [{"name": "K"}]})",
             "a kernel needs a \"name\" and a \"source\""},
            {R"({"name": "A.compute", "localID": 900, "kernels": [{"name": "K", "source": "k.comp"},
             {"name": "K", "source": "k.comp"}]})",
             "two kernels are named 'K'"},
            {R"({"name": "A.compute", "localID": 900, "kernels": [{"name": "K", "source": "missing.comp"}]})",
             "missing.comp: cannot be read"},
            {R"({"name": "A.compute", "localID": 900, "kernels": [{"name": "K", "source": "k.comp",
             "defines": {"X": "one"}}]})",
             "define 'X' is not an integer"},
            {R"({"name": "A.compute", "localID": 900, "kernels": [{"name": "K", "source": "k.comp", "defines": [1]}]})",
             "\"defines\" must be an object of numbers"},
            {R"({"name": "A.compute", "localID": 900, "kernels": [{"name": "K", "source": "k.comp"}], "metal": {}})",
             "\"metal\" needs a \"source\""},
            {R"({"name": "A.compute", "localID": 900, "kernels": [{"name": "K", "source": "k.comp"}],
             "metal": {"source": "k.metal", "inBuffers": [{"name": "B"}]}})",
             "a Metal \"inBuffers\" entry needs a \"name\" and a \"bind\""},
            {R"({"name": "A.compute", "localID": 900, "kernels": [{"name": "K", "source": "k.comp"}],
             "metal": {"source": "k.metal", "constantBuffer": {"name": "C", "bind": 1, "size": 4,
                       "params": [{"name": "x", "type": "int", "offset": 4}]}}})",
             "a Metal constant needs a \"name\", a \"type\" and an \"offset\" inside its buffer"},
            {R"({"name": "A.compute", "localID": 900, "kernels": [{"name": "K", "source": "k.comp"}],
             "metal": {"source": "k.metal", "constantBuffer": {"name": "C", "bind": 1, "size": 4,
                       "params": [{"name": "x", "type": "double", "offset": 0}]}}})",
             "Metal constant type 'double' is not float, int or uint"},
            {R"({"name": "A.compute", "localID": 900, "kernels": [{"name": "K", "source": "k.comp"}],
             "metal": {"source": "none.metal"}})",
             "none.metal: cannot be read"},
        };
        // Both sources are valid and shared by the cases, so a refusal comes from the JSON. The
        // names missing.comp and none.metal are deliberately never written.
        Write("k.metal", "kernel void computeMain() {}\n");
        Write("k.comp", "layout(local_size_x = 8, local_size_y = 2) in;\nvoid main() {}\n");
        for (const Case& c : cases)
        {
            Write("compute.json", c.json);
            // A fresh result and error for each case, so a message left by the previous case
            // cannot satisfy the check.
            PackedShader packed;
            std::string error;
            EXPECT_FALSE(PackComputeShaderFolder(m_Folder.string(), packed, error)) << c.json;
            EXPECT_NE(std::string::npos, error.find(c.message)) << c.json << "\n" << error;
        }

        // The group size an axis leaves out is 1.
        Write("compute.json",
              R"({"name": "A.compute", "localID": 900, "kernels": [{"name": "K", "source": "k.comp"}]})");
        PackedShader packed;
        std::string error;
        ASSERT_TRUE(PackComputeShaderFolder(m_Folder.string(), packed, error)) << error;
        // The sizes are checked on the object read back from the stored bytes, so this covers both
        // the parsing of the source and the serialisation.
        ComputeShader* shader = ReadBack(packed);
        ASSERT_EQ(1u, shader->GetVariants().at(0).kernels.size());
        const uint32_t* size = shader->GetVariants()[0].kernels[0].threadGroupSize;
        // k.comp declares x = 8 and y = 2 and says nothing of z, which gives 8, 2, 1.
        EXPECT_EQ(8u, size[0]);
        EXPECT_EQ(2u, size[1]);
        EXPECT_EQ(1u, size[2]);
        Object::DestroyAndFree(shader);
    }

} // namespace
