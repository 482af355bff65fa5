#include "Runtime/PreloadManager/SceneLoadHooks.h"

KOLVI_SERVICE(RealtimeGISceneLoadService, NullRealtimeGISceneLoadService, Subsystem::kRealtimeGI)
KOLVI_SERVICE(SceneLoadHousekeepingService, NullSceneLoadHousekeepingService, Subsystem::kObjectModel)
KOLVI_SERVICE(AfterFirstSceneLoadService, NullAfterFirstSceneLoadService, Subsystem::kManagedEngineApi)
