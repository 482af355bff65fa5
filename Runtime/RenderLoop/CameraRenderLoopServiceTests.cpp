#include "Runtime/Camera/CameraTestFixture.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/testing/GfxDeviceRecorder.h"
#include "Runtime/RenderLoop/RenderLoop.h"
#include "Runtime/RenderLoop/RenderLoopContext.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // The player installs the render loop at its start and keeps it. A test binary starts no
    // player: installed before every round of the binary's tests, the render loop is there for
    // every camera a test makes, and the one a scope restores is the render loop's own.
    class CameraRenderLoopServiceEnvironment : public ::testing::Environment
    {
      public:
        void SetUp() override { CameraRenderLoopService::Set(&GetCameraRenderLoopService()); }
    };

    [[maybe_unused]] ::testing::Environment* const s_CameraRenderLoopServiceEnvironment =
        ::testing::AddGlobalTestEnvironment(new CameraRenderLoopServiceEnvironment);

    class CameraRenderLoopServiceTest : public CameraTestFixture
    {
      protected:
        void SetUp() override
        {
            CameraTestFixture::SetUp();
            m_PreviousDevice = GetGfxDeviceUnchecked();
            SetGfxDevice(&m_Recorder);
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().canClearPartialViewport = true;
            m_Recorder.SetViewport(RectInt(0, 0, 100, 50));
        }
        void TearDown() override
        {
            GetGraphicsCaps() = m_SavedCaps;
            SetGfxDevice(m_PreviousDevice);
            CameraTestFixture::TearDown();
        }

        int CountOperations(const char* prefix) const
        {
            int count = 0;
            for (const std::string& line : m_Recorder.GetOperations())
                count += line.rfind(prefix, 0) == 0 ? 1 : 0;
            return count;
        }

        GfxDeviceRecorder m_Recorder;
        GfxDevice* m_PreviousDevice = nullptr;
        GraphicsCaps m_SavedCaps;
    };

    // A camera reaches the render loop above it only through the service: with the render
    // loop's implementation a camera keeps a holder of its render, its render clears and draws
    // through the built-in loop, and an empty scene lets deferred shading draw both eyes at
    // once; with the null one (a player without a render loop) it keeps no holder, draws
    // nothing, and a stereo camera draws one eye at a time.
    TEST_F(CameraRenderLoopServiceTest, ACameraRendersThroughTheRenderLoopItsServiceGives)
    {
        const struct
        {
            const char* name;
            bool renderLoop;
        } kCases[] = {
            {"the render loop", true},
            {"no render loop", false},
        };
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(c.name);
            ScopedService<CameraRenderLoopService> installed(c.renderLoop ? &GetCameraRenderLoopService() : nullptr);
            CameraRenderLoopService& service = CameraRenderLoopService::Get();
            GameObject* object = GameObjectUtility::CreateGameObject("ServiceEye", "Transform", "Camera", nullptr);
            ASSERT_NE(nullptr, object);
            Camera& camera = *object->QueryComponent<Camera>();
            camera.SetTargetSizeOverride(100, 50);
            camera.SetClearFlags(2);

            RenderLoop* holder = camera.GetRenderLoop();
            EXPECT_EQ(c.renderLoop, holder != nullptr);
            if (holder != nullptr)
            {
                EXPECT_EQ(&camera, holder->camera);
                EXPECT_EQ(nullptr, holder->context);
            }

            m_Recorder.ClearLog();
            {
                CullResults cullResults;
                Camera::StandaloneCull(&camera, cullResults, 0);
                Camera::Render(&camera, cullResults, GetDefaultPassContext(), nullptr,
                               Camera::kRenderFlagSetRenderTarget, &Camera::DefaultPerformRenderFunction());
                if (holder != nullptr)
                {
                    // A record made for a render and released with it; a second release is
                    // nothing, as between renders.
                    service.CreateContext(camera, cullResults, *holder);
                    EXPECT_NE(nullptr, holder->context);
                    service.ReleaseHeldContext(*holder);
                    EXPECT_EQ(nullptr, holder->context);
                    service.ReleaseHeldContext(*holder);
                    EXPECT_EQ(nullptr, holder->context);
                }
            }
            EXPECT_EQ(c.renderLoop, CountOperations("Clear") > 0);
            EXPECT_FALSE(camera.IsRendering());
            EXPECT_EQ(c.renderLoop, service.DeferredShadingCanDrawStereoInstanced());
            GameObjectUtility::DestroyObjectHighLevel(object);
        }
    }
} // namespace
