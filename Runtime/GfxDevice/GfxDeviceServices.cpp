/*
 * Defines the access point and starting null implementation of nine services through which the
 * graphics device reaches the subsystems above it.
 */
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"

#include "Runtime/Core/Services/GraphicsServices.h"

// Each line ties an interface to its null class and a subsystem tag, so a caller of Get() reaches
// the null answers until an implementation is installed.
KOLVI_SERVICE(DynamicGeometryService, NullDynamicGeometryService, Subsystem::kMeshes)
KOLVI_SERVICE(ImmediateModeService, NullImmediateModeService, Subsystem::kGraphicsDevice)
KOLVI_SERVICE(CommandBufferPluginService, NullCommandBufferPluginService, Subsystem::kCommandBuffers)
KOLVI_SERVICE(DeviceShadersService, NullDeviceShadersService, Subsystem::kShadersAndMaterials)
KOLVI_SERVICE(RenderTargetsService, NullRenderTargetsService, Subsystem::kTexturesAndRenderers)
KOLVI_SERVICE(TextureReloadService, NullTextureReloadService, Subsystem::kTexturesAndRenderers)
KOLVI_SERVICE(PluginExtensionService, NullPluginExtensionService, Subsystem::kGraphicsDevice)
KOLVI_SERVICE(FrameTimingSettingsService, NullFrameTimingSettingsService, Subsystem::kGraphicsDevice)
KOLVI_SERVICE(AsyncUploadSettingsService, NullAsyncUploadSettingsService, Subsystem::kGraphicsDevice)
