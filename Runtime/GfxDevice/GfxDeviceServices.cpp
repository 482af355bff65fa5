#include "Runtime/GfxDevice/GfxDeviceServices.h"

KOLVI_SERVICE(DynamicGeometryService, NullDynamicGeometryService, Subsystem::kMeshes)
KOLVI_SERVICE(ImmediateModeService, NullImmediateModeService, Subsystem::kGraphicsDevice)
KOLVI_SERVICE(CommandBufferPluginService, NullCommandBufferPluginService, Subsystem::kCommandBuffers)
KOLVI_SERVICE(GlobalTextureService, NullGlobalTextureService, Subsystem::kShadersAndMaterials)
KOLVI_SERVICE(PluginExtensionService, NullPluginExtensionService, Subsystem::kGraphicsDevice)
