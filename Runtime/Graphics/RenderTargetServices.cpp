#include "Runtime/Graphics/RenderTargetServices.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/GPUFence.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/ImmediateMode.h"

namespace
{
    void AfterDeviceCreated(GfxDevice& device)
    {
        GPUFencePool::Create();
        InitializeGeneratedTextures();
    }

    void AfterDeviceDestroyed()
    {
        GPUFencePool::Destroy();
        CleanupGeneratedTextures();
    }

    void UpdateGpuFences(GfxDevice& device)
    {
        GPUFencePool::Poll(device);
    }
} // namespace

void RegisterRenderTargetServices()
{
    InstallImmediateModeHooks();
    GfxDeviceStartupHooks& hooks = GetGfxDeviceStartupHooks();
    hooks.afterDeviceCreated = &AfterDeviceCreated;
    hooks.afterDeviceDestroyed = &AfterDeviceDestroyed;
    hooks.updateGpuFences = &UpdateGpuFences;
}
