#include "Runtime/Camera/CameraTestFixture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Graphics/BaseRenderer.h"
#include "Runtime/Graphics/CullingCallbackCameraInfo.h"

#include <gtest/gtest.h>

namespace
{
    // The player has the cameras' service from the camera module's registration on. A test
    // binary registers no module, and a test that made the render manager inside a scope of
    // its own service left the process, once that scope restored the none it found, with a
    // manager but no service: every later test that asked for the camera rendering now saw
    // none, in whichever order the tests ran. Installed before every round of the binary's
    // tests, the service a scope restores is the cameras' own.
    class RendererCameraServiceEnvironment : public ::testing::Environment
    {
      public:
        void SetUp() override { RendererCameraService::Set(&GetRendererCameraService()); }
    };

    [[maybe_unused]] ::testing::Environment* const s_RendererCameraServiceEnvironment =
        ::testing::AddGlobalTestEnvironment(new RendererCameraServiceEnvironment);

    class ServiceProbeRenderer : public BaseRenderer
    {
      public:
        ServiceProbeRenderer() : BaseRenderer(kRendererMesh) {}
        int AddAsRenderNode(RenderNodeQueue&, const RenderNodePrepareRequest&) override { return -1; }
        int GetLayer() const override { return 0; }
        int GetMaterialCount() const override { return 0; }
        int32_t GetMaterialID(int) const override { return 0; }
    };

    struct ServiceWillRenderCalls
    {
        static void OnMesh(const void* renderers, int32_t count, const void* pass)
        {
            ++calls;
            renderer = *static_cast<const BaseRenderer* const*>(renderers);
            rendererCount = count;
            info = *static_cast<const CullingCallbackCameraInfo*>(pass);
        }
        static int calls;
        static int32_t rendererCount;
        static const BaseRenderer* renderer;
        static CullingCallbackCameraInfo info;
    };
    int ServiceWillRenderCalls::calls = 0;
    int32_t ServiceWillRenderCalls::rendererCount = 0;
    const BaseRenderer* ServiceWillRenderCalls::renderer = nullptr;
    CullingCallbackCameraInfo ServiceWillRenderCalls::info;

    // The graphics area asks the cameras for the camera rendering now through their service:
    // with the cameras' implementation it is the render manager's current camera, with the null
    // one (or no camera rendering) there is none.
    TEST_F(CameraTestFixture, TheGraphicsAreaSeesTheCameraRenderingNowThroughTheService)
    {
        ServiceProbeRenderer renderer;
        CallbackArrayT<const void*, int32_t, const void*>& willRender =
            GlobalCallbacks::Get().willRender[kRendererMesh];
        willRender.Register(&ServiceWillRenderCalls::OnMesh);
        const struct
        {
            const char* name;
            bool cameras;
            bool rendering;
        } kCases[] = {
            {"a camera renders", true, true},
            {"no camera renders", true, false},
            {"no cameras", false, true},
        };
        for (const auto& c : kCases)
        {
            SCOPED_TRACE(c.name);
            ScopedService<RendererCameraService> installed(c.cameras ? &GetRendererCameraService() : nullptr);
            RendererCameraService& service = RendererCameraService::Get();
            GetRenderManager().SetCurrentCamera(c.rendering ? m_Camera : nullptr);
            const bool expected = c.cameras && c.rendering;

            Rectf pixels(1, 2, 3, 4);
            EXPECT_EQ(expected, service.GetCurrentCameraPixelRect(pixels));
            EXPECT_EQ(expected ? m_Camera->GetPixelRect() : Rectf(1, 2, 3, 4), pixels);

            RenderTexture* builtin = reinterpret_cast<RenderTexture*>(uintptr_t(1));
            EXPECT_EQ(expected, service.GetCurrentCameraBuiltinRenderTexture(2, builtin));
            EXPECT_EQ(expected ? m_Camera->GetBuiltinRenderTexture(2) : reinterpret_cast<RenderTexture*>(uintptr_t(1)),
                      builtin);

            ServiceWillRenderCalls::calls = 0;
            renderer.InvokeWillRenderCallbacks();
            ASSERT_EQ(expected ? 1 : 0, ServiceWillRenderCalls::calls);
            if (expected)
            {
                EXPECT_EQ(&renderer, ServiceWillRenderCalls::renderer);
                EXPECT_EQ(1, ServiceWillRenderCalls::rendererCount);
                EXPECT_FALSE(ServiceWillRenderCalls::info.fromCullingData);
            }
        }
        GetRenderManager().SetCurrentCamera(nullptr);
        willRender.Unregister(&ServiceWillRenderCalls::OnMesh);
    }
} // namespace
