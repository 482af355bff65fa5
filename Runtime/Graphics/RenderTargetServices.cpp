#include "Runtime/Graphics/RenderTargetServices.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/AsyncGPUReadback.h"
#include "Runtime/Graphics/GPUFence.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/AsyncGPUReadbackBindings.h"
#include "Runtime/Graphics/DrawingBindings.h"
#include "Runtime/Graphics/GraphicsBindings.h"
#include "Runtime/Graphics/ImmediateMode.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Core/Callbacks/PlayerLoopSteps.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
    void UpdateAsyncReadbacks()
    {
        AsyncGPUReadbackManager::GetInstance().Update();
    }

    void AfterDeviceCreated(GfxDevice& device)
    {
        RenderTextureMap::Initialize();
        RenderBufferManager::Initialize();
        GPUFencePool::Create();
        PlayerLoop::SetStepFunction("EarlyUpdate/UpdateAsyncReadbackManager", &UpdateAsyncReadbacks);
        RenderTexture::SetActive(nullptr);
        InitializeGeneratedTextures();
    }

    // Pooled render textures (shadow maps, grab textures, script temporaries) give their
    // surfaces back while the device that made them still exists; afterwards nothing could.
    void BeforeDeviceDestroyed()
    {
        if (RenderBufferManager* manager = GetRenderBufferManager())
            manager->ReleaseAll();
        // A read-back still in flight at quit (a save's last capture) frees its device object
        // only while the device is here: after it, the object leaked.
        AsyncGPUReadbackManager::GetInstance().ReleaseAll();
        // Render textures a script still holds outlive the device (the scripting runtime goes
        // after it): their surfaces are the device's to free, so they are released while it
        // is still here. Nothing is bound: the display surfaces went first.
        RenderTexture::DestroyAllSurfaces();
        CleanupGeneratedTextures();
        // The shared placeholder's programs were made on this device.
        Shader::UnloadDefaults();
    }

    // The device and its surfaces are gone: the render textures only forget their handles.
    void AfterDeviceDestroyed()
    {
        // A frame step after this would make a new manager nobody frees.
        PlayerLoop::SetStepFunction("EarlyUpdate/UpdateAsyncReadbackManager", nullptr);
        AsyncGPUReadbackManager::Shutdown();
        RenderTexture::ReleaseAll();
        RenderBufferManager::Cleanup();
        RenderTextureMap::Cleanup();
        GPUFencePool::Destroy();
    }

    void UpdateGpuFences(GfxDevice& device)
    {
        GPUFencePool::Poll(device);
    }

    class DeviceRenderTargets : public RenderTargetsService
    {
      public:
        void AfterDeviceCreated(GfxDevice& device) override { ::AfterDeviceCreated(device); }
        void BeforeDeviceDestroyed() override { ::BeforeDeviceDestroyed(); }
        void AfterDeviceDestroyed() override { ::AfterDeviceDestroyed(); }
        // A device reset loses the surfaces; render textures are created again on first use.
        void ReloadRenderTextures() override { RenderTexture::ReleaseAll(); }
        void UpdateGpuFences(GfxDevice& device) override { ::UpdateGpuFences(device); }
    };
    DeviceRenderTargets s_DeviceRenderTargets;

} // namespace

void SetBackBufferActive()
{
    if (HasGfxDevice())
        RenderTexture::SetActive(nullptr);
}

void ReleaseTemporaryRenderBuffers(int unusedFrames)
{
    if (RenderBufferManager* manager = GetRenderBufferManager())
        manager->GarbageCollect(unusedFrames);
}

void RegisterRenderTargetServices()
{
    RegisterRenderTextureClass();
    InstallImmediateModeService();
    static bool s_BindingsAdded = false;
    if (!s_BindingsAdded)
    {
        s_BindingsAdded = true;
        AddInternalCallRegistrar(&RegisterGraphicsBindings);
        RegisterDrawingBindings();
        RegisterAsyncGPUReadbackBindings();
    }
    RenderTargetsService::Set(&s_DeviceRenderTargets);
}
