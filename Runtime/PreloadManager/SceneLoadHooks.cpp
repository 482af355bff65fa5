/*
 * Ties two scene load services to their null implementations and to the subsystem each belongs to.
 */
#include "Runtime/PreloadManager/SceneLoadHooks.h"

#include "Runtime/Core/Services/ScriptingServices.h"

KOLVI_SERVICE(SceneLoadHousekeepingService, NullSceneLoadHousekeepingService, Subsystem::kObjectModel)
KOLVI_SERVICE(AfterFirstSceneLoadService, NullAfterFirstSceneLoadService, Subsystem::kManagedEngineApi)
