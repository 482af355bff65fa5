/*
 * Reads the currently installed service of each listed kind through its Get() and hands that
 * address to a ScopedService member, so one local object covers the whole set. A test declares it
 * before installing its own services, because the addresses are read during construction.
 */
#pragma once
// Keeps the device's services (GfxDeviceServices.h) as they are when the scope starts and
// puts them back when it ends, whatever a test installed in between.

#include "Runtime/Core/Services/GraphicsServices.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/PluginInterface/PluginInterface.h"

class ScopedGfxDeviceServices
{
  public:
    // Default construction does the work: the member initialisers below run in declaration order,
    // and destruction runs in reverse.
    ScopedGfxDeviceServices() = default;
    ScopedGfxDeviceServices(const ScopedGfxDeviceServices&) = delete;
    ScopedGfxDeviceServices& operator=(const ScopedGfxDeviceServices&) = delete;

  private:
    // Only an address is taken here, so the service installed at this point has to outlive the
    // scope.
    ScopedService<DynamicGeometryService> m_Geometry{&DynamicGeometryService::Get()};
    ScopedService<ImmediateModeService> m_ImmediateMode{&ImmediateModeService::Get()};
    ScopedService<CommandBufferPluginService> m_CommandBuffers{&CommandBufferPluginService::Get()};
    ScopedService<DeviceShadersService> m_Shaders{&DeviceShadersService::Get()};
    ScopedService<RenderTargetsService> m_RenderTargets{&RenderTargetsService::Get()};
    ScopedService<TextureReloadService> m_TextureReload{&TextureReloadService::Get()};
    ScopedService<PluginExtensionService> m_PluginExtensions{&PluginExtensionService::Get()};
    ScopedService<FrameTimingSettingsService> m_FrameTiming{&FrameTimingSettingsService::Get()};
    ScopedService<AsyncUploadSettingsService> m_AsyncUploads{&AsyncUploadSettingsService::Get()};
    ScopedService<PluginRenderThreadService> m_PluginRenderThread{&PluginRenderThreadService::Get()};
};
