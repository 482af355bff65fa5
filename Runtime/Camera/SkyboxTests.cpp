#include "Runtime/Camera/Skybox.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace
{
    // Keeps the ranges of every draw from a buffer.
    class SkyboxDrawDevice : public GfxDeviceRecorder
    {
      public:
        void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                         const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                         VertexDeclaration* vertexDecl) override
        {
            for (int i = 0; i < rangeCount; ++i)
                draws.push_back({vertexBuffers[0], vertexStrides[0], ranges[i]});
            GfxDeviceRecorder::DrawBuffers(indexBuffer, indexStride, vertexBuffers, vertexStrides, streamCount, ranges,
                                           rangeCount, vertexDecl);
        }
        struct Draw
        {
            GfxBuffer* buffer;
            uint32_t stride;
            DrawBuffersRange range;
        };
        std::vector<Draw> draws;
        std::vector<Matrix4x4f> projections;
        void SetProjectionMatrix(const Matrix4x4f& matrix) override
        {
            projections.push_back(matrix);
            GfxDeviceRecorder::SetProjectionMatrix(matrix);
        }
    };

    class SkyboxTest : public shadertest::ShaderAssetTest
    {
      protected:
        void SetUp() override
        {
            ShaderAssetTest::SetUp();
            RegisterTransformModule();
            RegisterCameraClass();
            m_PreviousDevice = GetGfxDeviceUnchecked();
            SetGfxDevice(&m_Device);
            LoadErrorShader();
            m_Eye = GameObjectUtility::CreateGameObject("SkyEye", "Transform", "Camera", nullptr);
            m_Camera = m_Eye->QueryComponent<Camera>();
            m_Camera->SetTargetSizeOverride(64, 32);
        }
        void TearDown() override
        {
            ReleaseSkyboxGeometry();
            GameObjectUtility::DestroyObjectHighLevel(m_Eye);
            SetGfxDevice(m_PreviousDevice);
            std::filesystem::remove_all(m_Folder);
            ShaderAssetTest::TearDown();
        }

        // The unlit colour shader with its one pass repeated `passes` times, each with the
        // light mode given.
        Shader* RepeatedPassShader(int passes, const char* lightMode)
        {
            m_Folder = std::filesystem::temp_directory_path() / ("kolvi-skybox-" + std::to_string(::getpid()));
            std::filesystem::remove_all(m_Folder);
            std::filesystem::create_directories(m_Folder);
            const std::filesystem::path source = shadertest::ShaderContentFolder("UnlitColor");
            for (const char* file : {"program.glsl", "program_es2.glsl", "program.metal"})
                std::filesystem::copy_file(source / file, m_Folder / file);
            std::ofstream json(m_Folder / "shader.json");
            json
                << R"({"name": "Test/Repeated", "localID": 29001, "properties": [], "subShaders": [{"tags": {}, "passes": [)";
            for (int i = 0; i < passes; ++i)
                json
                    << (i ? "," : "") << R"({"name": "P)" << i << R"(", "tags": {"LightMode": ")" << lightMode
                    << R"("}, "state": {}, "variants": [{"keywords": [], "gles3": "program.glsl", "gles2": "program_es2.glsl", "metal": "program.metal"}]})";
            json << "]}]}";
            json.close();
            PackedShader packed;
            std::string error;
            EXPECT_TRUE(PackShaderFolder(m_Folder.string(), packed, error)) << error;
            return LoadShader(packed.bytes);
        }

        SkyboxDrawDevice m_Device;
        GfxDevice* m_PreviousDevice = nullptr;
        GameObject* m_Eye = nullptr;
        Camera* m_Camera = nullptr;
        std::filesystem::path m_Folder;
    };
} // namespace

TEST_F(SkyboxTest, SixPassesDrawTheCubeFacesFromOneStaticBuffer)
{
    Material* sky = NewMaterial(RepeatedPassShader(6, "Always"));
    RenderSkybox(sky, *m_Camera);
    ASSERT_EQ(6u, m_Device.draws.size());
    for (uint32_t face = 0; face < 6; ++face)
    {
        EXPECT_EQ(m_Device.draws[0].buffer, m_Device.draws[face].buffer);
        EXPECT_EQ(24u, m_Device.draws[face].stride);
        EXPECT_EQ(face * 6, m_Device.draws[face].range.firstVertex);
        EXPECT_EQ(6u, m_Device.draws[face].range.vertexCount);
    }
    // The buffer is made once and kept for the next frame.
    GfxBuffer* buffer = m_Device.draws[0].buffer;
    m_Device.draws.clear();
    RenderSkybox(sky, *m_Camera);
    ASSERT_EQ(6u, m_Device.draws.size());
    EXPECT_EQ(buffer, m_Device.draws[0].buffer);
}

TEST_F(SkyboxTest, OtherShadersDrawTheSphereWithTheirUnlitAndBasePassesOnly)
{
    struct Case
    {
        const char* name;
        int passes;
        const char* lightMode;
        size_t draws;
    } const cases[] = {
        {"one ALWAYS pass", 1, "Always", 1},
        {"six lit passes are not cube faces", 6, "ForwardBase", 6},
        {"FORWARDADD is never used", 2, "ForwardAdd", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReleaseSkyboxGeometry();
        std::filesystem::remove_all(m_Folder);
        m_Device.draws.clear();
        RenderSkybox(NewMaterial(RepeatedPassShader(c.passes, c.lightMode)), *m_Camera);
        ASSERT_EQ(c.draws, m_Device.draws.size());
        for (const SkyboxDrawDevice::Draw& draw : m_Device.draws)
        {
            EXPECT_EQ(28u, draw.stride);
            EXPECT_EQ(0u, draw.range.firstVertex);
            EXPECT_EQ(uint32_t(GetSkyboxSphereVertices().size()), draw.range.vertexCount);
        }
    }
}

// The far plane goes to infinity; an orthographic camera starts from identity.
TEST_F(SkyboxTest, InfiniteProjection)
{
    Material* sky = NewMaterial(RepeatedPassShader(1, "Always"));
    m_Camera->SetOrthographic(true);
    RenderSkybox(sky, *m_Camera);
    ASSERT_FALSE(m_Device.projections.empty());
    const Matrix4x4f& orthographic = m_Device.projections.front();
    const float nearPlane = m_Camera->GetNear() * 0.01f;
    const float e = GetGraphicsCaps().skyboxProjectionEpsilon * 0.000001f;
    EXPECT_FLOAT_EQ(e - 1.0f, orthographic.Get(2, 2));
    EXPECT_FLOAT_EQ(nearPlane * (e - 2.0f), orthographic.Get(2, 3));
    EXPECT_EQ(-1.0f, orthographic.Get(3, 2));
    EXPECT_EQ(1.0f, orthographic.Get(0, 0));
    EXPECT_EQ(1.0f, orthographic.Get(1, 1));
    EXPECT_EQ(1.0f, orthographic.Get(3, 3));
}

// The brightest directional light lights the sky: its colour and its direction become the
// main light's; without one the colour is black and the direction (0, 0, -1).
TEST_F(SkyboxTest, TheSunLightsTheSky)
{
    RegisterLightingClasses();
    GetManagerContext().InitializeClasses();
    Material* sky = NewMaterial(RepeatedPassShader(1, "Always"));
    const BuiltinShaderParamValues& builtins = m_Device.GetBuiltinParamValues();
    RenderSkybox(sky, *m_Camera);
    EXPECT_EQ(Vector4f(0, 0, 0, 0), builtins.GetVectorParam(kShaderVecLightColor0Forward));
    EXPECT_EQ(Vector4f(0, 0, -1, 0), builtins.GetVectorParam(kShaderVecWorldSpaceLightPos0));

    GameObject* sunObject = GameObjectUtility::CreateGameObject("Sun", "Transform", "Light", nullptr);
    // Pointing straight down: the light comes from above.
    sunObject->QueryComponent<Transform>()->SetLocalRotation(
        AxisAngleToQuaternion(Vector3f(1, 0, 0), 90.0f * kDeg2Rad));
    Light* sun = sunObject->QueryComponent<Light>();
    sun->SetType(kLightDirectional);
    sun->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    Light::EnsureTransformUpToDate(*sun);
    RenderSkybox(sky, *m_Camera);
    const Vector4f colour = builtins.GetVectorParam(kShaderVecLightColor0Forward);
    const ColorRGBAf& expected = sun->GetLightData().m_ShaderRecord.color;
    EXPECT_EQ(Vector4f(expected.r, expected.g, expected.b, expected.a), colour);
    EXPECT_GT(colour.x, 0.0f);
    const Vector4f direction = builtins.GetVectorParam(kShaderVecWorldSpaceLightPos0);
    EXPECT_NEAR(1.0f, direction.y, 1e-5f);
    EXPECT_EQ(0.0f, direction.w);
    GameObjectUtility::DestroyObjectHighLevel(sunObject);
}

TEST(Skybox, CubemapFaceBasisIsARotationPerFace)
{
    EXPECT_EQ(nullptr, GetCubemapFaceBasis(6));
    EXPECT_EQ(nullptr, GetCubemapFaceBasis(-1));
    // Face 0 (+X): its third row, the camera's backward axis, is -X.
    EXPECT_EQ(Vector3f(-1, 0, 0), GetCubemapFaceBasis(0)[2]);
    for (int face = 0; face < 6; ++face)
    {
        const Vector3f* rows = GetCubemapFaceBasis(face);
        // Orthonormal rows of a proper rotation.
        EXPECT_EQ(1.0f, SqrMagnitude(rows[0]));
        EXPECT_EQ(0.0f, Dot(rows[0], rows[1]));
        EXPECT_EQ(1.0f, Dot(Cross(rows[0], rows[1]), rows[2])) << face;
    }
}
