/*
 * Tests the sky drawing through recording devices, so the checks read draw ranges, matrices and
 * light values instead of an image. A generated shader with a chosen number of passes and light
 * mode steers the renderer to the cube or the sphere, and the recorder's lists then show which one
 * was drawn. The stereo tests add a fake VR device, render settings and eye textures, and capture
 * the matrices held at the moment the sphere is drawn. The fixtures replace global state such as
 * the current device, the graphics caps and the settings manager, so each SetUp has a TearDown
 * that puts it back in a deliberate order.
 */
#include "Runtime/Camera/Skybox.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ReflectionProbeCapture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/XRServiceTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/RenderLoop/RenderLoop.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderAssetTestSupport.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

namespace
{
    // Keeps the ranges of every draw from a buffer.
    class SkyboxDrawDevice : public GfxDeviceRecorder
    {
      public:
        // Logs first and then forwards, so the recorder underneath still sees the call unchanged.
        void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                         const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                         VertexDeclaration* vertexDecl) override
        {
            // One entry per range, holding just the first vertex stream, which is the one stream
            // the sky uses.
            for (int i = 0; i < rangeCount; ++i)
                draws.push_back({vertexBuffers[0], vertexStrides[0], ranges[i]});
            GfxDeviceRecorder::DrawBuffers(indexBuffer, indexStride, vertexBuffers, vertexStrides, streamCount, ranges,
                                           rangeCount, vertexDecl);
        }
        struct Draw
        {
            // Kept for comparing identity between draws; the tests do not read through it.
            GfxBuffer* buffer;
            uint32_t stride;
            DrawBuffersRange range;
        };
        std::vector<Draw> draws;
        // Every projection in the order it was set, so front() is the first one a sky draw asked
        // for.
        std::vector<Matrix4x4f> projections;
        void SetProjectionMatrix(const Matrix4x4f& matrix) override
        {
            projections.push_back(matrix);
            GfxDeviceRecorder::SetProjectionMatrix(matrix);
        }
    };

    // Provides one camera on a recording device, plus a factory for shaders with a given pass
    // layout.
    class SkyboxTest : public shadertest::ShaderAssetTest
    {
      protected:
        void SetUp() override
        {
            ShaderAssetTest::SetUp();
            // The classes are registered before the game object below is created from their names.
            RegisterTransformModule();
            RegisterCameraClass();
            // Saved so that TearDown can hand it back; the recorder is a member and dies with the
            // fixture.
            m_PreviousDevice = GetGfxDeviceUnchecked();
            SetGfxDevice(&m_Device);
            LoadErrorShader();
            m_Eye = GameObjectUtility::CreateGameObject("SkyEye", "Transform", "Camera", nullptr);
            m_Camera = m_Eye->QueryComponent<Camera>();
            m_Camera->SetTargetSizeOverride(64, 32);
        }
        void TearDown() override
        {
            // The sky's geometry is static and outlives a test. Releasing it before the previous
            // device returns keeps a recorder's buffers from being passed to that device, and lets
            // the next test start without geometry.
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
            // The process id keeps test programs running at the same time apart. Calls within one
            // process share the folder, which is why it is emptied first.
            m_Folder = std::filesystem::temp_directory_path() / ("kolvi-skybox-" + std::to_string(::getpid()));
            std::filesystem::remove_all(m_Folder);
            std::filesystem::create_directories(m_Folder);
            const std::filesystem::path source = shadertest::ShaderContentFolder("UnlitColor");
            // Every variant written below names these three files, so they must lie beside the
            // JSON.
            for (const char* file : {"program.glsl", "program_es2.glsl", "program.metal"})
                std::filesystem::copy_file(source / file, m_Folder / file);
            std::ofstream json(m_Folder / "shader.json");
            json
                << R"({"name": "Test/Repeated", "localID": 29001, "properties": [], "subShaders": [{"tags": {}, "passes": [)";
            // The comma goes before every pass but the first, and the passes are named P0, P1 and
            // so on.
            for (int i = 0; i < passes; ++i)
                json
                    << (i ? "," : "") << R"({"name": "P)" << i << R"(", "tags": {"LightMode": ")" << lightMode
                    << R"("}, "state": {}, "variants": [{"keywords": [], "gles3": "program.glsl", "gles2": "program_es2.glsl", "metal": "program.metal"}]})";
            json << "]}]}";
            // Closing flushes the text to disk; PackShaderFolder reads the folder next.
            json.close();
            PackedShader packed;
            std::string error;
            // EXPECT rather than ASSERT, because a fatal assertion returns without a value and
            // this function has to return a shader.
            EXPECT_TRUE(PackShaderFolder(m_Folder.string(), packed, error)) << error;
            return LoadShader(packed.bytes);
        }

        // The player's start installs the render loop before any camera is made; the cameras made
        // here are made and deleted inside this scope.
        ScopedService<CameraRenderLoopService> m_RenderLoopService{&GetCameraRenderLoopService()};
        // The device under test for the plain tests; the stereo fixture installs its own recorder
        // in its place.
        SkyboxDrawDevice m_Device;
        GfxDevice* m_PreviousDevice = nullptr;
        GameObject* m_Eye = nullptr;
        Camera* m_Camera = nullptr;
        std::filesystem::path m_Folder;
    };

    TEST_F(SkyboxTest, SixPassesDrawTheCubeFacesFromOneStaticBuffer)
    {
        // Six passes with no lighting light mode are what selects the cube.
        Material* sky = NewMaterial(RepeatedPassShader(6, "Always"));
        RenderSkybox(sky, *m_Camera);
        // Fatal on a wrong count, since the loop below indexes all six entries.
        ASSERT_EQ(6u, m_Device.draws.size());
        for (uint32_t face = 0; face < 6; ++face)
        {
            EXPECT_EQ(m_Device.draws[0].buffer, m_Device.draws[face].buffer);
            EXPECT_EQ(24u, m_Device.draws[face].stride);
            // Face 5 starts at vertex 30 and ends at 35, the last of the 36.
            EXPECT_EQ(face * 6, m_Device.draws[face].range.firstVertex);
            EXPECT_EQ(6u, m_Device.draws[face].range.vertexCount);
        }
        // The buffer is made once and kept for the next frame.
        GfxBuffer* buffer = m_Device.draws[0].buffer;
        // Cleared so that the second count covers the second frame alone.
        m_Device.draws.clear();
        RenderSkybox(sky, *m_Camera);
        ASSERT_EQ(6u, m_Device.draws.size());
        EXPECT_EQ(buffer, m_Device.draws[0].buffer);
    }

    TEST_F(SkyboxTest, OtherShadersDrawTheSphereWithTheirUnlitAndBasePassesOnly)
    {
        // The light mode matters as much as the count: six ForwardBase passes have the cube's pass
        // count but use lighting, so the whole sphere is drawn six times. ForwardAdd passes are
        // filtered out, leaving no draw at all.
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
            // Drops the geometry of the previous case, so each one that draws has to build the
            // sphere itself.
            ReleaseSkyboxGeometry();
            std::filesystem::remove_all(m_Folder);
            m_Device.draws.clear();
            RenderSkybox(NewMaterial(RepeatedPassShader(c.passes, c.lightMode)), *m_Camera);
            // For the ForwardAdd case this is the whole check, as the loop below has nothing to
            // visit.
            ASSERT_EQ(c.draws, m_Device.draws.size());
            for (const SkyboxDrawDevice::Draw& draw : m_Device.draws)
            {
                // A stride of 28 marks the sphere's vertices; the cube's have 24.
                EXPECT_EQ(28u, draw.stride);
                EXPECT_EQ(0u, draw.range.firstVertex);
                // Each draw covers the complete vertex list, not a sixth of it as a cube face
                // would.
                EXPECT_EQ(uint32_t(GetSkyboxSphereVertices().size()), draw.range.vertexCount);
            }
        }
    }

    // The far plane goes to infinity; an orthographic camera starts from identity.
    TEST_F(SkyboxTest, InfiniteProjection)
    {
        Material* sky = NewMaterial(RepeatedPassShader(1, "Always"));
        // The default path would start from the camera's own projection; this switches the
        // renderer to identity.
        m_Camera->SetOrthographic(true);
        RenderSkybox(sky, *m_Camera);
        ASSERT_FALSE(m_Device.projections.empty());
        // A reference into the recorded list, valid because nothing is rendered after this point.
        const Matrix4x4f& orthographic = m_Device.projections.front();
        // This and the next line repeat the renderer's own scaling, so a change there has to be
        // made here as well.
        const float nearPlane = m_Camera->GetNear() * 0.01f;
        const float e = GetGraphicsCaps().skyboxProjectionEpsilon * 0.000001f;
        EXPECT_FLOAT_EQ(e - 1.0f, orthographic.Get(2, 2));
        EXPECT_FLOAT_EQ(nearPlane * (e - 2.0f), orthographic.Get(2, 3));
        EXPECT_EQ(-1.0f, orthographic.Get(3, 2));
        // These entries show that the matrix started from identity: the projection step does not
        // touch them, and a perspective matrix would hold 0 at (3, 3).
        EXPECT_EQ(1.0f, orthographic.Get(0, 0));
        EXPECT_EQ(1.0f, orthographic.Get(1, 1));
        EXPECT_EQ(1.0f, orthographic.Get(3, 3));
    }

    // The brightest directional light lights the sky: its colour and its direction become the
    // main light's; without one the colour is black and the direction (0, 0, -1).
    TEST_F(SkyboxTest, TheSunLightsTheSky)
    {
        // Needed here because the base fixture registers just the transform and camera classes,
        // and this test creates a light.
        RegisterLightingClasses();
        GetManagerContext().InitializeClasses();
        Material* sky = NewMaterial(RepeatedPassShader(1, "Always"));
        // A reference to the device's live values, so the reads after each later render see what
        // that render wrote.
        const BuiltinShaderParamValues& builtins = m_Device.GetBuiltinParamValues();
        // Rendered before any light exists, to see the defaults.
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
        // The light's data must reflect the rotation set above before the sky reads its forward
        // direction.
        Light::EnsureTransformUpToDate(*sun);
        RenderSkybox(sky, *m_Camera);
        const Vector4f colour = builtins.GetVectorParam(kShaderVecLightColor0Forward);
        // Compared with the record the renderer reads rather than with the colour set above, so
        // the test does not depend on how the light derives one from the other.
        const ColorRGBAf& expected = sun->GetLightData().m_ShaderRecord.color;
        EXPECT_EQ(Vector4f(expected.r, expected.g, expected.b, expected.a), colour);
        // Rules out a match in which both colours are black.
        EXPECT_GT(colour.x, 0.0f);
        const Vector4f direction = builtins.GetVectorParam(kShaderVecWorldSpaceLightPos0);
        // Turning forward (0, 0, 1) by 90 degrees about x gives (0, -1, 0), and the renderer
        // negates it to (0, 1, 0).
        EXPECT_NEAR(1.0f, direction.y, 1e-5f);
        EXPECT_EQ(0.0f, direction.w);

        // Captured into a reflection probe, the sky keeps the sun's direction but not its colour.
        m_Camera->SetCameraType(kReflectionProbeCameraType);
        // The colour was above zero after the last render, so the zero below proves that this one
        // wrote it.
        RenderSkybox(sky, *m_Camera);
        EXPECT_EQ(Vector4f(0, 0, 0, 0), builtins.GetVectorParam(kShaderVecLightColor0Forward));
        EXPECT_NEAR(1.0f, builtins.GetVectorParam(kShaderVecWorldSpaceLightPos0).y, 1e-5f);
        // TearDown destroys the camera's object only, so the sun has to go here.
        GameObjectUtility::DestroyObjectHighLevel(sunObject);
    }

    // Uses no fixture, since the table needs neither a device nor a camera.
    TEST(Skybox, CubemapFaceBasisIsARotationPerFace)
    {
        // One index past each end of the range 0 to 5.
        EXPECT_EQ(nullptr, GetCubemapFaceBasis(6));
        EXPECT_EQ(nullptr, GetCubemapFaceBasis(-1));
        // Face 0 (+X): its third row, the camera's backward axis, is -X.
        EXPECT_EQ(Vector3f(-1, 0, 0), GetCubemapFaceBasis(0)[2]);
        for (int face = 0; face < 6; ++face)
        {
            const Vector3f* rows = GetCubemapFaceBasis(face);
            // Orthonormal rows of a proper rotation.
            EXPECT_EQ(1.0f, SqrMagnitude(rows[0]));
            // Exact comparisons work because every entry is 0, 1 or -1.
            EXPECT_EQ(0.0f, Dot(rows[0], rows[1]));
            // Plus one means right-handed; a mirrored basis would give -1. For face 0, (0, 0, -1)
            // x (0, -1, 0) = (-1, 0, 0), which is its third row.
            EXPECT_EQ(1.0f, Dot(Cross(rows[0], rows[1]), rows[2])) << face;
        }
    }

    // A VR device with eye textures the test makes, its eyes 3 cm either side of the camera
    // (derived from the camera's view, as a device without tracking does) with frustums of
    // their own; it answers the stereo path and the sky query it is given.
    class SkyTestVRDevice : public IVRDevice
    {
      public:
        bool GetActive() const override { return true; }
        // The first texture decides: the device counts as having eye textures once it is set.
        bool RendersToEyeTextures() const override { return eyes[0] != nullptr; }
        // The right eye falls back to the left eye's texture when it has none of its own. Tests
        // rely on this for a double-wide texture and for a two-slice array, both of which the eyes
        // share.
        RenderTexture* GetEyeTexture(int eye) const override { return eyes[eye == 1 && eyes[1] != nullptr ? 1 : 0]; }
        // Reads the first eye texture without a check, so a test must set it before rendering.
        RenderTextureDesc GetEyeTextureDesc() const override { return eyes[0]->GetRenderTextureDesc(); }
        int GetStereoRenderingPath(const Camera*) const override { return path; }
        bool GetStereoSkybox() const override { return stereoSky; }
        Matrix4x4f GetEyeViewMatrix(Camera* camera, int eye) const override
        {
            Matrix4x4f view = camera->GetWorldToCameraMatrix();
            // An eye moved to the left sees the world shifted to the right, hence plus 0.03 for
            // eye 0 and minus 0.03 for eye 1.
            view.Get(0, 3) += eye == 0 ? 0.03f : -0.03f;
            return view;
        }
        // As real devices do, with the camera's clip planes.
        Matrix4x4f GetEyeProjectionMatrix(Camera* camera, int eye) const override
        {
            Matrix4x4f projection;
            // The fields of view differ on purpose: entry (0, 0) is 1.19 for 80 degrees and 0.84
            // for 100, so a sky drawn with the wrong eye's frustum is noticed.
            projection.SetPerspective(eye == 0 ? 80.0f : 100.0f, 1.0f, camera->GetNear(), camera->GetFar());
            return projection;
        }

        // Not owned here; the fixture creates and destroys the textures.
        RenderTexture* eyes[2] = {nullptr, nullptr};
        int path = kStereoRenderingMultiPass;
        bool stereoSky = true;
    };

    // What the device holds when the sky sphere (the only draw of stride 28) is drawn.
    class SkyMatricesDevice : public SkyboxDrawDevice
    {
      public:
        // The matrices are copied at the draw itself, because RenderSkybox restores the earlier
        // ones as soon as its sky is done.
        void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers,
                         const uint32_t* vertexStrides, int streamCount, const DrawBuffersRange* ranges, int rangeCount,
                         VertexDeclaration* vertexDecl) override
        {
            if (vertexStrides[0] == 28)
            {
                SkyDraw draw;
                draw.world = GetWorldMatrix();
                draw.projection = GetProjectionMatrix();
                draw.view = GetViewMatrix();
                draw.singlePass = GetSinglePassStereo();
                // The slice comes from the latest SetRenderTargets, as the draw call does not
                // carry it.
                draw.slice = lastSlice;
                for (int eye = 0; eye < 2; ++eye)
                {
                    GetStereoMatrix(eye, kShaderMatProj, draw.eyeProjection[eye]);
                    GetStereoMatrix(eye, kShaderMatView, draw.eyeView[eye]);
                    GetStereoMatrix(eye, kShaderMatWorldToCamera, draw.eyeWorldToCamera[eye]);
                    GetStereoMatrix(eye, kShaderMatCameraToWorld, draw.eyeCameraToWorld[eye]);
                    GetStereoMatrix(eye, kShaderMatCameraProjection, draw.eyeCameraProjection[eye]);
                    GetStereoMatrix(eye, kShaderMatCameraInvProjection, draw.eyeCameraInvProjection[eye]);
                }
                skyDraws.push_back(draw);
            }
            SkyboxDrawDevice::DrawBuffers(indexBuffer, indexStride, vertexBuffers, vertexStrides, streamCount, ranges,
                                          rangeCount, vertexDecl);
        }
        void SetRenderTargets(const RenderTargetSetup& setup) override
        {
            // Remembered until the next draw of the sphere picks it up.
            lastSlice = setup.depthSlice;
            SkyboxDrawDevice::SetRenderTargets(setup);
        }
        int lastSlice = 0;
        void SetStereoViewport(int eye, const RectInt& rect) override
        {
            // Keeps the index inside the two-element array; any other eye value is still
            // forwarded.
            if (eye == 0 || eye == 1)
                eyeViewports[eye] = rect;
            SkyboxDrawDevice::SetStereoViewport(eye, rect);
        }
        RectInt eyeViewports[2];
        // One copied snapshot per sphere draw. The mono matrices and those of both eyes are stored
        // together, and the test chooses which set applies to its stereo path.
        struct SkyDraw
        {
            Matrix4x4f world, projection, view, eyeProjection[2], eyeView[2];
            Matrix4x4f eyeWorldToCamera[2], eyeCameraToWorld[2], eyeCameraProjection[2], eyeCameraInvProjection[2];
            int singlePass = 0;
            int slice = 0;
        };
        std::vector<SkyDraw> skyDraws;
    };

    // A stereo camera clearing to the render settings' sky, drawn into the fake device's eyes.
    class StereoSkyboxTest : public SkyboxTest
    {
      protected:
        void SetUp() override
        {
            // The base fixture creates the camera first; the lines after it replace the device and
            // add what stereo rendering needs.
            SkyboxTest::SetUp();
            SetGfxDevice(&m_Matrices);
            // The real device is a separate global from the current one, so it is saved and
            // replaced on its own.
            m_PreviousReal = GetRealGfxDeviceAlt();
            SetRealGfxDevice(&m_Matrices);
            // A full copy, so tests may change any cap and TearDown undoes it in one assignment.
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().singlePassStereoMode = kStereoRenderingSinglePass;
            GetGraphicsCaps().InitializeDefaultFormats(0, 0);
            RegisterRenderTextureClass();
            RegisterRenderSettingsClass();
            // Both are set up before a test creates its eye textures, and cleaned up after those
            // are destroyed.
            RenderTextureMap::Initialize();
            RenderBufferManager::Initialize();
            m_PreviousSettings = GetManagerFromContext(kRenderSettings);
            m_Settings = Object::Produce<RenderSettings>();
            m_Settings->Reset();
            // A single Always pass selects the sphere, whose stride is what SkyMatricesDevice
            // looks for.
            m_Settings->m_SkyboxMaterial = NewMaterial(RepeatedPassShader(1, "Always"));
            SetManagerInContext(kRenderSettings, m_Settings);
            m_XR.emplace(&m_VR);
            m_Camera->SetClearFlags(1);
            // Together with the near plane below, this fixes the expected numbers: a mono sky is
            // scaled to 22.86 and an infinite one to 400.
            m_Camera->SetFar(40.0f);
            m_Camera->SetNear(0.5f);
            // Away from the origin, so a sky that is not centred on the camera shows up in the
            // world matrix.
            m_Eye->QueryComponent<Transform>()->SetPosition(Vector3f(1, 2, 3));
        }
        void TearDown() override
        {
            // Ends the VR registration first, while the device it refers to is still whole.
            m_XR.reset();
            // Swapped back before the settings object is destroyed, so the manager slot does not
            // point at freed memory.
            SetManagerInContext(kRenderSettings, m_PreviousSettings);
            Object::DestroyAndFree(m_Settings);
            for (RenderTexture* texture : m_Textures)
                Object::DestroyAndFree(texture);
            RenderBufferManager::Cleanup();
            RenderTextureMap::Cleanup();
            GetGraphicsCaps() = m_SavedCaps;
            SetRealGfxDevice(m_PreviousReal);
            SetGfxDevice(&m_Device);
            SkyboxTest::TearDown();
        }
        // Makes an eye texture 32 pixels high. The fixture's list owns it, so a test need not
        // destroy it.
        RenderTexture* NewEye(int width)
        {
            RenderTexture* texture = Object::Produce<RenderTexture>();
            m_Textures.push_back(texture);
            texture->Reset();
            texture->SetWidth(width);
            texture->SetHeight(32);
            // Comes after the size is set, so the texture wakes up with its final width and
            // height.
            texture->AwakeFromLoad(kDefaultAwakeFromLoad);
            return texture;
        }

        SkyMatricesDevice m_Matrices;
        SkyTestVRDevice m_VR;
        GfxDevice* m_PreviousReal = nullptr;
        // Optional so that it can begin inside SetUp and end inside TearDown instead of following
        // the fixture's lifetime.
        std::optional<ScopedXRDevice> m_XR;
        Object* m_PreviousSettings = nullptr;
        RenderSettings* m_Settings = nullptr;
        GraphicsCaps m_SavedCaps;
        std::vector<RenderTexture*> m_Textures;
    };

    // A device asking for a mono sky gets one sky held inside the far plane, drawn through the
    // eyes' own finite frustums; otherwise every eye's sky goes through its infinite projection.
    // A camera drawing no eyes keeps the infinite sky whatever the device asks. A pass per eye
    // takes each eye from the camera's own view, not the right eye from the left eye's.
    TEST_F(StereoSkyboxTest, AMonoSkyIsACubeInsideTheFarPlaneThroughTheEyesOwnFrustums)
    {
        // The table crosses the device's answer with the stereo path and adds two plain renders.
        // Two passes give two sky draws, while side by side gives one draw covering both eyes.
        struct Case
        {
            const char* name;
            bool device;    // registered as the engine's VR device
            bool eyes;      // the camera draws the device's eyes (else a plain render)
            bool stereoSky; // what the device answers
            int path;
            size_t draws; // sky draws in all
        } const cases[] = {
            {"mono sky, a pass per eye", true, true, false, kStereoRenderingMultiPass, 2},
            {"stereo sky, a pass per eye", true, true, true, kStereoRenderingMultiPass, 2},
            {"mono sky, both eyes side by side", true, true, false, kStereoRenderingSinglePass, 1},
            {"stereo sky, both eyes side by side", true, true, true, kStereoRenderingSinglePass, 1},
            {"mono sky asked, the camera draws no eyes", true, false, false, kStereoRenderingMultiPass, 1},
            {"no device", false, false, true, kStereoRenderingMultiPass, 1},
        };
        // Must equal the far plane given to the camera in SetUp.
        const float farPlane = 40.0f;
        const float e = GetGraphicsCaps().skyboxProjectionEpsilon * 0.000001f;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            for (RenderTexture* texture : m_Textures)
                Object::DestroyAndFree(texture);
            // Emptied after destroying the textures, or TearDown would destroy them a second time.
            m_Textures.clear();
            const bool sideBySide = c.path == kStereoRenderingSinglePass;
            // Side by side needs one texture of twice the width, 64 instead of 32, with the second
            // slot null so that both eyes resolve to the same texture.
            m_VR.eyes[0] = NewEye(sideBySide ? 64 : 32);
            m_VR.eyes[1] = sideBySide ? nullptr : NewEye(32);
            m_VR.path = c.path;
            m_VR.stereoSky = c.stereoSky;
            m_Matrices.skyDraws.clear();
            // Taken before rendering, so the eyes are measured against the view the camera started
            // with.
            const Matrix4x4f cameraView = m_Camera->GetWorldToCameraMatrix();
            // Null stands for an engine without a VR device.
            m_XR->Set(c.device ? &m_VR : nullptr);
            if (c.eyes)
                Camera::RenderStereoEyes(m_Camera, m_VR);
            else
            {
                CullResults cullResults;
                // A plain render takes its cull results from the caller, so they are produced
                // first.
                Camera::StandaloneCull(m_Camera, cullResults, 0);
                Camera::Render(m_Camera, cullResults, GetDefaultPassContext(), nullptr,
                               Camera::kRenderFlagSetRenderTarget, &Camera::DefaultPerformRenderFunction());
            }
            m_XR->Set(&m_VR);
            ASSERT_EQ(c.draws, m_Matrices.skyDraws.size());
            // The device's answer counts only while the camera draws eyes, so the fifth case
            // expects an infinite sky although it asks for a mono one.
            const bool mono = c.eyes && !c.stereoSky;
            for (size_t i = 0; i < c.draws; ++i)
            {
                const SkyMatricesDevice::SkyDraw& draw = m_Matrices.skyDraws[i];
                // A plain render is expected to report the multi-pass value, whatever the path of
                // the case.
                EXPECT_EQ(c.eyes && sideBySide ? kStereoRenderingSinglePass : kStereoRenderingMultiPass,
                          draw.singlePass);
                EXPECT_EQ(Vector3f(1, 2, 3), draw.world.GetPosition());
                // With far 40 this is 22.86 for a mono sky and 400 otherwise, far enough apart to
                // tell the two modes from each other.
                EXPECT_FLOAT_EQ(mono ? farPlane * 0.99f * 0.57735026f : farPlane * 10.0f, draw.world.Get(0, 0));
                if (!c.eyes)
                {
                    EXPECT_FLOAT_EQ(e - 1.0f, draw.projection.Get(2, 2)) << "the far plane at infinity";
                    continue;
                }
                // The eye (or, side by side, both eyes) this draw went through; the device keeps the
                // eyes' projections in its own clip space.
                for (int eye = 0; eye < (sideBySide ? 2 : 1); ++eye)
                {
                    // Side by side, one draw holds both eyes; with a pass per eye, draw 0 is the
                    // left eye and draw 1 the right.
                    const int which = sideBySide ? eye : int(i);
                    SCOPED_TRACE(which);
                    // Each eye from its own place: the right eye's view is not the left eye's moved.
                    const Matrix4x4f& view = sideBySide ? draw.eyeView[eye] : draw.view;
                    EXPECT_NEAR(cameraView.Get(0, 3) + (which == 0 ? 0.03f : -0.03f), view.Get(0, 3), 1e-5f);
                    const Matrix4x4f& used = sideBySide ? draw.eyeProjection[eye] : draw.projection;
                    // Starts as the eye's finite projection, which is the complete expectation for
                    // a mono sky.
                    Matrix4x4f expected = m_VR.GetEyeProjectionMatrix(m_Camera, which);
                    if (!mono)
                    {
                        // The same two entries SkyboxProjection replaces; (3, 2) is already -1 in
                        // a perspective matrix.
                        const float nearPlane = m_Camera->GetNear() * 0.01f;
                        expected.Get(2, 2) = e - 1.0f;
                        expected.Get(2, 3) = nearPlane * (e - 2.0f);
                    }
                    if (sideBySide)
                        m_Matrices.CalculateDeviceProjectionMatrix(expected,
                                                                   GetGraphicsCaps().hasMinusOneToOneClipDepth, false);
                    EXPECT_FLOAT_EQ(expected.Get(0, 0), used.Get(0, 0)) << "the eye's own field of view";
                    // Before any clip-space conversion, near 0.5 and far 40 give -40.5 / 39.5 =
                    // -1.0253 for the finite frustum, against epsilon - 1 for the infinite one.
                    EXPECT_NEAR(expected.Get(2, 2), used.Get(2, 2), 1e-5f) << (mono ? "finite" : "infinite");
                    EXPECT_NEAR(expected.Get(2, 3), used.Get(2, 3), 1e-5f) << (mono ? "finite" : "infinite");
                }
            }
        }
    }

    // Both eyes in one pass give each eye's shaders its own camera: the eye's view as its
    // world-to-camera (the stereo shaders turn its z themselves), the inverse of that (the
    // eye's position), and the eye's projection with its inverse; each eye draws in its half.
    TEST_F(StereoSkyboxTest, BothEyesInOnePassGetTheirOwnShaderCameraMatrices)
    {
        // The second slot stays null, so both eyes share this double-wide texture.
        m_VR.eyes[0] = NewEye(64);
        m_VR.path = kStereoRenderingSinglePass;
        Camera::RenderStereoEyes(m_Camera, m_VR);
        // A device that names no eye rectangles gets the halves of the double-wide texture:
        // the viewport the target holds would draw both eyes over the whole of it.
        EXPECT_EQ(RectInt(0, 0, 32, 32), m_Matrices.eyeViewports[0]);
        // The right half starts at 32, half of the 64-pixel width.
        EXPECT_EQ(RectInt(32, 0, 32, 32), m_Matrices.eyeViewports[1]);
        ASSERT_EQ(1u, m_Matrices.skyDraws.size());
        const SkyMatricesDevice::SkyDraw& draw = m_Matrices.skyDraws[0];
        ASSERT_EQ(kStereoRenderingSinglePass, draw.singlePass);
        for (int eye = 0; eye < 2; ++eye)
        {
            SCOPED_TRACE(eye);
            // The expected matrices come straight from the fake device, separately for each eye.
            const Matrix4x4f view = m_VR.GetEyeViewMatrix(m_Camera, eye);
            const Matrix4x4f projection = m_VR.GetEyeProjectionMatrix(m_Camera, eye);
            Matrix4x4f unit;
            // Multiplying the two recorded matrices must give identity, which proves the inverse
            // without computing one in the test.
            MultiplyMatrices4x4(draw.eyeWorldToCamera[eye], draw.eyeCameraToWorld[eye], unit);
            Matrix4x4f projected;
            // Here the recorded inverse is multiplied with the device's own projection, so it has
            // to belong to this eye.
            MultiplyMatrices4x4(draw.eyeCameraInvProjection[eye], projection, projected);
            for (int row = 0; row < 4; ++row)
                for (int column = 0; column < 4; ++column)
                {
                    const float identity = row == column ? 1.0f : 0.0f;
                    EXPECT_NEAR(view.Get(row, column), draw.eyeWorldToCamera[eye].Get(row, column), 1e-5f)
                        << "world to camera " << row << "," << column;
                    // The products get a wider tolerance than the direct comparisons, since
                    // rounding adds up over the multiplication.
                    EXPECT_NEAR(identity, unit.Get(row, column), 1e-4f) << "camera to world " << row << "," << column;
                    EXPECT_NEAR(projection.Get(row, column), draw.eyeCameraProjection[eye].Get(row, column), 1e-5f)
                        << "projection " << row << "," << column;
                    EXPECT_NEAR(identity, projected.Get(row, column), 1e-4f)
                        << "inverse projection " << row << "," << column;
                }
        }
    }

    // Eyes drawn a pass each into one two-slice eye texture draw into their own slice: into
    // slice 0 both, the second eye would overwrite the first and leave its own slice empty.
    TEST_F(StereoSkyboxTest, EyesDrawnAPassEachIntoAnArrayTakeTheirOwnSlice)
    {
        // Raised so that the two-slice texture below fits; TearDown restores it with the other
        // caps.
        GetGraphicsCaps().maxTextureArraySlices = 16;
        RenderTexture* eyes = NewEye(32);
        // NewEye makes an ordinary texture, so the array dimension and its two slices are set
        // afterwards.
        eyes->SetDimension(kTexDim2DArray);
        eyes->SetVolumeDepth(2);
        // Both eyes resolve to this one texture, which leaves the slice as the thing that
        // separates their output.
        m_VR.eyes[0] = eyes;
        m_VR.path = kStereoRenderingMultiPass;
        Camera::RenderStereoEyes(m_Camera, m_VR);
        ASSERT_EQ(2u, m_Matrices.skyDraws.size());
        // The slice recorded with each draw is the one from the render target set last before it.
        EXPECT_EQ(0, m_Matrices.skyDraws[0].slice);
        EXPECT_EQ(1, m_Matrices.skyDraws[1].slice);
    }

} // namespace
