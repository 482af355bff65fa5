#pragma once
// The engine-wide callback arrays, one per engine event.
//
// Whoever raises an event invokes its array; interested code registers once
// (callers that must not register twice check IsRegistered first) and
// unregisters when it goes away. Each array holds up to 128 entries.
//
// Scene handles are the scene manager's 32-bit handles. Arrays whose argument
// records belong to other subsystems pass them as opaque pointers; the raising
// and the registering side agree on the record.
//
// Thread safety: main thread only, like CallbackArray.

#include "Runtime/Core/Callbacks/CallbackArray.h"

#include <cstdint>

class AwakeFromLoadQueue;
class Camera;
class GameObject;

class GlobalCallbacks
{
  public:
    // Created on first use, never destroyed (hooks may unregister during exit).
    static GlobalCallbacks& Get();

    enum
    {
        kMaxRendererTypes = 64,
        kMaxCustomCullResults = 16,
    };

    // Start-up and shutdown.
    CallbackArray afterGlobalManagersLoaded;
    CallbackArray beforeGraphicsDeviceCreation;
    CallbackArray afterEngineGraphicsInitialized;
    // Raised when the graphics capabilities are final (after device creation).
    CallbackArray graphicsCapsInitialized;
    CallbackArray beforeFirstSceneLoad;
    CallbackArray playerWillShutdown;
    CallbackArray playerCleanupStarted;
    CallbackArray playerQuit;
    CallbackArray exitPlayMode;
    CallbackArrayWithArg<bool> playerPauseChanged;
    CallbackArray lowMemory;
    // (event type); plug-in device events.
    CallbackArrayWithArg<int32_t> graphicsDeviceEvent;
    // (new splash state).
    CallbackArrayWithArg<int32_t> splashStateChanged;
    // Sets whether memoryless depth may be used.
    CallbackArray memorylessDepthSettingChanged;
    CallbackArray audioConfigurationChanged;
    // Time manager: end of every time reset.
    CallbackArray timeReset;

    // Loading and scenes.
    CallbackArray didLoadScene;
    CallbackArray preloadThreadTick;
    CallbackArrayWithArg<bool> preloadingUpdated;
    // (scene handle, the scene's awake-from-load queue, load mode) just before and just
    // after the loaded scene objects are awakened; the queue is only valid during the call.
    CallbackArrayT<int32_t, AwakeFromLoadQueue*, int32_t> sceneObjectsLoaded;
    CallbackArrayT<int32_t, AwakeFromLoadQueue*, int32_t> sceneObjectsAwakened;
    // (scene, loaded objects record, load mode).
    CallbackArrayT<int32_t, const void*, int32_t> sceneLoaded;
    // (scene, scene path, load mode; 2 = first scene at player start-up).
    CallbackArrayT<int32_t, const char*, int32_t> sceneLoadedWithPath;
    // (scene, load mode).
    CallbackArrayT<int32_t, int32_t> sceneLoadCompleted;
    CallbackArrayWithArg<int32_t> sceneUnloaded;
    CallbackArrayT<int32_t, int32_t> activeSceneChanged;
    CallbackArrayT<int32_t, int32_t> scenesMerged;
    CallbackArrayT<GameObject*, int32_t> gameObjectSceneChanged;
    // Run by UnloadScenesAndUnusedObjects after unloading.
    CallbackArray afterUnloadScenesAndUnusedObjects;
    CallbackArray collectUnusedAssetRoots;
    // Raised by GarbageCollectSharedAssets when the unused assets have been unloaded.
    CallbackArray unusedAssetsCollected;

    // Managed scripting.
    CallbackArray managedAssembliesLoaded;
    // (0) after the script manager wakes.
    CallbackArrayWithArg<int32_t> domainLoaded;
    CallbackArray beforeDomainUnload;
    CallbackArray domainReloaded;
    // Caches keyed by managed classes or methods empty themselves here.
    CallbackArray clearManagedClassCaches;
    // (script cache record) when a script's message cache is built.
    CallbackArrayWithArg<const void*> scriptCacheCreated;

    // Rendering. Renderer lists, culling records and camera-info records are
    // owned by the rendering subsystems.
    // (renderers: const BaseRenderer* const*, count, pass: const CullingCallbackCameraInfo*)
    // per renderer type: the renderers of that type a pass is about to draw.
    CallbackArrayT<const void*, int32_t, const void*> willRender[kMaxRendererTypes];
    // (camera) before an on-demand render culls: the canvases build their geometry for it.
    CallbackArrayWithArg<Camera*> cameraPreCull;
    // (camera) as its render starts.
    CallbackArrayWithArg<Camera*> beforeCameraRender;
    // (slot data, slot user value, camera info).
    CallbackArrayT<void*, void*, const void*> customCullResults[kMaxCustomCullResults];
    // (visible lists, culling input lists).
    CallbackArrayT<void*, const void*> afterSceneCulling;
    // (pass: the camera's cull results, light-culling camera data, callback light record,
    // light type 0 spot or 2 point): lights that are not Light components (particle lights)
    // join a camera's light culling.
    CallbackArrayT<const void*, const void*, void*, int32_t> lightCulling;
    CallbackArrayT<Camera*, void*> perCameraLights;
    CallbackArray particleRenderersWillDraw;
    CallbackArray lightProbesChanged;
    CallbackArray imguiSuspend;
    CallbackArray imguiResume;

    // (state, session id, elapsed ms, session count, reason).
    CallbackArrayT<int32_t, uint64_t, uint64_t, uint64_t, int32_t> analyticsSessionStateChanged;

  private:
    GlobalCallbacks() {}
};
