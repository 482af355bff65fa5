// Warming up a shader variant collection on the OpenGL ES device: each listed variant of a
// pass type some pass has is applied (its GLSL program linked) and draws one triangle, once
// unless forced; pass types no pass has and sub-shaders above the maximum LOD draw nothing.
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/GfxDevice/GfxDeviceBackEnds.h"

#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Batching/InstancingBatcher.h"
#include "Runtime/RenderLoop/ShaderVariantWarmUp.h"
#include "Runtime/GfxDevice/opengles/GLESDeviceTestSupport.h"
#include "Runtime/Graphics/Mesh/DynamicVBO.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderProgram.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "tools/shaderpack/ShaderPacker.h"

using namespace glestest;

namespace
{
    class ShaderWarmUpGLESTest : public DeviceTest
    {
      protected:
        void SetUp() override
        {
            m_PreviousBackEnds = InstalledGfxBackEnds();
            DeviceTest::SetUp();
            if (IsSkipped() || HasFatalFailure())
                return;
            // The device's program factory, as device registration installs it.
            RegisterGfxDeviceGLES();
            InitializeShaderRegistries();
            RegisterObjectModelClasses();
            RegisterShaderClasses();
            InstallDynamicVBOService();
            ResolveStaticVertexFormats();
            m_PreviousDefault = Shader::GetDefaultIfLoaded();
            Shader::SetDefault(Load("ErrorShader"));
            m_Unlit = Load("UnlitColor");
            m_SavedLOD = GetGlobalMaximumShaderLOD();
            // Instanced variants draw once per batch size where the device instances (another
            // test may have left instancing on): these tests count one draw per variant.
            m_SavedInstancing = SetInstancingCapabilities(InstancingCapabilities());
        }
        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                SetInstancingCapabilities(m_SavedInstancing);
                SetGlobalMaximumShaderLOD(m_SavedLOD);
                Shader::SetDefault(m_PreviousDefault);
                for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                    Object::DestroyAndFree(*it);
                m_Objects.clear();
                ReleaseAllThreadTransientBuffers(*m_Device);
                m_Device->DestroyDynamicVBO();
            }
            DeviceTest::TearDown();
            m_PreviousBackEnds.Reinstall();
        }
        Shader* Load(const char* folder)
        {
            PackedShader packed;
            std::string error;
            EXPECT_TRUE(PackShaderFolder(shadertest::ShaderContentFolder(folder), packed, error)) << error;
            Shader* shader = Object::Produce<Shader>();
            m_Objects.push_back(shader);
            ReadObjectFromVector(*shader, packed.bytes);
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            return shader;
        }
        ShaderVariantCollection* Collection(std::vector<ShaderVariantRecord> variants)
        {
            auto* collection = Object::Produce<ShaderVariantCollection>();
            m_Objects.push_back(collection);
            ShaderVariantCollectionEntry entry;
            entry.shader.instanceID = m_Unlit->GetInstanceID();
            entry.variants = std::move(variants);
            collection->GetShaders().push_back(entry);
            return collection;
        }
        uint32_t Draws() const { return m_Device->GetFrameStats().counters.drawCalls; }
        InstalledGfxBackEnds m_PreviousBackEnds;
        std::vector<Object*> m_Objects;
        Shader* m_PreviousDefault = nullptr;
        Shader* m_Unlit = nullptr;
        int m_SavedLOD = 0;
        InstancingCapabilities m_SavedInstancing;
        // The collections draw through the render loop's warm-up, as the player's start wires it.
        ScopedService<ShaderWarmUpService> m_WarmUp{&ShaderVariantWarmUp::GetService()};
    };

    TEST_F(ShaderWarmUpGLESTest, ListedVariantsDrawOnceUnlessForced)
    {
        ShaderVariantCollection* collection =
            Collection({{"", kPassAlways}, {"INSTANCING_ON", kPassAlways}, {"", kPassShadowCaster}, {"", 99}});
        const uint32_t before = Draws();
        EXPECT_EQ(2, collection->WarmUp(false));
        EXPECT_EQ(before + 2, Draws());
        EXPECT_TRUE(collection->IsWarmedUp());
        // The device frame the warm-up opened is closed again.
        EXPECT_FALSE(m_Device->IsInsideFrame());

        EXPECT_EQ(0, collection->WarmUp(false));
        EXPECT_EQ(2, collection->WarmUp(true));

        SetGlobalMaximumShaderLOD(m_Unlit->GetShaderImpl()->GetSubShader(0).lod - 1);
        EXPECT_EQ(0, collection->WarmUp(true));

        // On the null device nothing is drawn.
        {
            SetGlobalMaximumShaderLOD(m_SavedLOD);
            GfxDeviceRecorder nullDevice;
            SetGfxDevice(&nullDevice);
            const int drawn = collection->WarmUp(true);
            SetGfxDevice(m_Device);
            EXPECT_EQ(0, drawn);
        }

        // A collection naming no live shader draws nothing.
        ShaderVariantCollection* missing = Collection({{"", kPassAlways}});
        missing->GetShaders()[0].shader.instanceID = 987654;
        EXPECT_EQ(0, missing->WarmUp(false));
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    TEST_F(ShaderWarmUpGLESTest, WithoutTheRenderLoopNothingIsDrawn)
    {
        ShaderVariantCollection* collection = Collection({{"", kPassAlways}});
        ScopedService<ShaderWarmUpService> withoutRenderLoop(nullptr);
        const uint32_t before = Draws();
        EXPECT_EQ(0, collection->WarmUp(false));
        EXPECT_EQ(before, Draws());
    }

    // An instanced variant draws once per batch size up to its programs' instance limit (the
    // unlit shader's arrays hold 128: sizes 32, 64, 96 and 128); without instancing on the device
    // it draws the plain triangle once; programs whose batch the device cannot bind draw nothing.
    TEST_F(ShaderWarmUpGLESTest, InstancedVariantsDrawOncePerBatchSize)
    {
        struct Case
        {
            const char* name;
            uint32_t flags;
            uint32_t maxConstantBufferSize;
            uint32_t draws;
        } cases[] = {
            {"instancing", kInstancingSupported, 0, 4},
            {"no instancing", 0, 0, 1},
            {"a batch buffer larger than the device binds", kInstancingSupported, 16, 0},
        };
        for (const Case& c : cases)
        {
            InstancingCapabilities capabilities;
            capabilities.flags = c.flags;
            capabilities.maxConstantBufferSize = c.maxConstantBufferSize;
            const InstancingCapabilities saved = SetInstancingCapabilities(capabilities);
            ShaderVariantCollection* collection = Collection({{"INSTANCING_ON", kPassAlways}});
            const uint32_t before = Draws();
            EXPECT_EQ(1, collection->WarmUp(false)) << c.name;
            EXPECT_EQ(before + c.draws, Draws()) << c.name;
            SetInstancingCapabilities(saved);
        }
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    class ShaderWarmUpGLESTestES32 : public ShaderWarmUpGLESTest
    {
      protected:
        ShaderWarmUpGLESTestES32() { m_DeviceLevel = kLevelES32; }
    };

    class ShaderWarmUpGLESTestES2 : public ShaderWarmUpGLESTest
    {
      protected:
        ShaderWarmUpGLESTestES2()
        {
            m_API = 2;
            m_DeviceLevel = kLevelES20;
        }
    };

    // Warms up every loaded shader and checks which of the unlit shader's four variants ({},
    // INSTANCING_ON and the two stereo ones) got their programs: programs are made on first
    // use, so none exists before. The instanced stereo variant is made only where the device
    // draws instanced stereo (a level below ES 3.2 could not compile it).
    void ExpectWarmUpMakesPrograms(Shader& unlit, GfxDeviceGLES& device, bool instancedStereo)
    {
        ShaderProgram* vertex = unlit.GetShaderImpl()->GetSubShader(0).GetPass(0)->state.programs[kShaderVertex];
        ASSERT_NE(nullptr, vertex);
        ASSERT_EQ(4u, vertex->GetSubProgramCount());
        for (size_t i = 0; i < vertex->GetSubProgramCount(); ++i)
            ASSERT_EQ(nullptr, vertex->GetSubProgram(i)->GetGpuProgram());
        const uint32_t before = device.GetFrameStats().counters.drawCalls;
        const int drawn = WarmupAllLoadedShaders();
        // The unlit shader's variants and the error shader's one at least (other live shaders
        // add theirs).
        EXPECT_LE(instancedStereo ? 5 : 4, drawn);
        EXPECT_EQ(before + uint32_t(drawn), device.GetFrameStats().counters.drawCalls);
        for (size_t i = 0; i < vertex->GetSubProgramCount(); ++i)
        {
            ShaderSubProgram* sub = vertex->GetSubProgram(i);
            const bool made = !sub->GetKeywords().IsEnabled(kKeywordStereoInstancingOn) || instancedStereo;
            EXPECT_EQ(made, sub->GetGpuProgram() != nullptr) << "variant " << i;
        }
        EXPECT_FALSE(device.IsInsideFrame());
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    TEST_F(ShaderWarmUpGLESTest, WarmingUpAllShadersOnES30MakesEveryVariantButInstancedStereo)
    {
        ASSERT_FALSE(GetGraphicsCaps().supportsInstancedStereo);
        LogCapture log;
        ExpectWarmUpMakesPrograms(*m_Unlit, *m_Device, false);
        EXPECT_EQ(std::string::npos, log.console().find("rror")) << log.console();
    }

    TEST_F(ShaderWarmUpGLESTestES32, WarmingUpAllShadersOnES32MakesEveryVariant)
    {
        ASSERT_TRUE(GetGraphicsCaps().supportsInstancedStereo);
        ExpectWarmUpMakesPrograms(*m_Unlit, *m_Device, true);
    }

    // A collection that lists the stereo variants draws each only where the device draws it:
    // ES 2.0 has no single-pass stereo, ES 3.0 side by side only, ES 3.2 both.
    TEST_F(ShaderWarmUpGLESTestES2, ListedStereoVariantsDrawOnlyWhereTheDeviceDrawsThem)
    {
        ShaderVariantCollection* collection =
            Collection({{"KOLVI_SINGLE_PASS_STEREO", kPassAlways}, {"STEREO_INSTANCING_ON", kPassAlways}});
        EXPECT_EQ(0, collection->WarmUp(false));
    }

    TEST_F(ShaderWarmUpGLESTest, ListedStereoVariantsDrawOnlyWhereTheDeviceDrawsThem)
    {
        ShaderVariantCollection* collection =
            Collection({{"KOLVI_SINGLE_PASS_STEREO", kPassAlways}, {"STEREO_INSTANCING_ON", kPassAlways}});
        EXPECT_EQ(1, collection->WarmUp(false));
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

    TEST_F(ShaderWarmUpGLESTestES32, ListedStereoVariantsDrawOnlyWhereTheDeviceDrawsThem)
    {
        ShaderVariantCollection* collection =
            Collection({{"KOLVI_SINGLE_PASS_STEREO", kPassAlways}, {"STEREO_INSTANCING_ON", kPassAlways}});
        EXPECT_EQ(2, collection->WarmUp(false));
        EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    }

} // namespace
