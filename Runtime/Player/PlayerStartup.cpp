#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModule.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Modules/ModuleRegistry.h"
#include "Runtime/Core/Modules/ModuleTable.h"
#include "Runtime/Core/Services/IAudio.h"
#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/Core/Services/GameControllersService.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Mono/ManagedApplicationEvents.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"
#include "Runtime/Player/PostLevelLoadHousekeeping.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/GfxDeviceStartup.h"
#include "Runtime/GfxDevice/RenderTextureFormatMapping.h"
#include "Runtime/Player/EngineSplashScreen.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererModule.h"
#include "Runtime/Graphics/RenderTargetServices.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputModule.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ApplicationPlatform.h"
#include "Runtime/Misc/AssetBundleManager.h"
#include "Runtime/Misc/BootConfigData.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PlayerLoop/LegacyInputModule.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/PluginInterface/PluginInterfaceRegistry.h"
#include "Runtime/RenderLoop/RenderLoop.h"
#include "Runtime/RenderLoop/ShaderVariantWarmUp.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/2D/SpritesModule.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Graphics/TextureModule.h"
#include "Runtime/Lighting/LightingClasses.h"
#include "Runtime/PreloadManager/LoadOperation.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPropertyLookup.h"
#include "Runtime/Streaming/TextureStreamingManager.h"
#include "Runtime/Shaders/ShadersModule.h"
#include "Runtime/Scripting/RuntimeInitializeOnLoad.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Persistence/PathNamePersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    bool s_RuntimeStarted = false;
    bool s_RuntimeStepsRegistered = false;
    bool s_EngineInitialized = false;
    bool s_NativeDebuggerAsked = false;
    bool s_ManagedDebuggerAsked = false;
    // Whether the runtime's start gave the main thread its temporary allocator (and its
    // stop takes it back); a process that set one up itself keeps it.
    bool s_OwnsMainThreadTempAllocator = false;

    // Slots "globalgamemanagers" must hold, in load order.
    const int kRequiredManagerSlots[] = {kPlayerSettings,   kInputManager,    kBuildSettings,
                                         kGraphicsSettings, kQualitySettings, kRuntimeInitializeOnLoadManager};

    Object* LoadManagerObject(const char* file, int slot)
    {
        PersistentManager* pm = GetPersistentManagerPtr();
        if (pm == nullptr)
            return nullptr;
        int32_t id = pm->PathAndLocalIDToInstanceID(file, slot + 1);
        if (id == 0)
            return nullptr;
        return ReadObjectFromPersistentManager(id);
    }

    void WaitForNativeDebuggerIfRequested()
    {
        if (s_NativeDebuggerAsked)
            return;
        s_NativeDebuggerAsked = true;
        if (GetBootConfigBool(GetBootConfig(), "wait-for-native-debugger", false))
            LogPrintf("You can attach a native debugger now if you want\n");
    }

    void WaitForManagedDebuggerIfRequested()
    {
        if (s_ManagedDebuggerAsked)
            return;
        s_ManagedDebuggerAsked = true;
        if (getenv("KOLVI_GIVE_CHANCE_TO_ATTACH_DEBUGGER") != nullptr ||
            GetBootConfigBool(GetBootConfig(), "wait-for-managed-debugger", false))
            LogPrintf("You can attach a managed debugger now if you want\n");
    }

    // The runtime-list nodes are static: registering them a second time (a restart after
    // StopEngineRuntime) would link them twice.
    void RegisterRuntimeSteps()
    {
        if (s_RuntimeStepsRegistered)
            return;
        s_RuntimeStepsRegistered = true;
        RegisterPluginInterfaceRuntimeSteps();
        RegisterAssetBundleManager();
        RegisterSceneManagerRuntimeSteps();
    }

    // Destroys the scene's roots first to last; a root whose destruction is refused
    // leaves the list so the loop ends.
    void DestroySceneRoots(RuntimeSceneManager& scenes, KolviScene& scene)
    {
        std::vector<Transform*> roots;
        for (;;)
        {
            roots.clear();
            scene.GetRootTransforms(roots);
            if (roots.empty())
                return;
            int32_t id = roots.front()->GetInstanceID();
            GameObjectUtility::DestroyObjectIfAllowed(roots.front()->GetGameObjectPtr());
            Transform* survivor = dynamic_kolvi_object_cast<Transform>(FindObjectByInstanceID(id));
            if (survivor != nullptr && survivor->m_SceneRootLink.IsLinked() && survivor->m_Scene == &scene)
                scenes.RemoveRoot(*survivor);
        }
    }

    // Scene objects go while scripts, modules and managers still exist, the way any
    // scene unload takes them: each root game object is deactivated (OnDisable) and
    // then destroyed (OnDestroy). Scenes go in list order, the DontDestroyOnLoad
    // scene's objects last. Every scene is marked unloading first so that unloading
    // the active one does not hand activity to another scene on the way out.
    void UnloadScenesAtShutdown()
    {
        RuntimeSceneManager* scenes = GetSceneManagerPtr();
        if (scenes == nullptr)
            return;
        for (int i = 0; i < scenes->GetSceneCount(); ++i)
            scenes->GetSceneAt(i)->SetLoadingState(KolviScene::kUnloading);
        while (scenes->GetSceneCount() > 0)
        {
            KolviScene& scene = *scenes->GetSceneAt(0);
            scenes->UnloadSceneInternal(scene, 0);
            scenes->RemoveScene(scene);
        }
        DestroySceneRoots(*scenes, scenes->GetDontDestroyOnLoadScene());
    }

    PreloadManagerOperation* LoadFirstLevel(bool async)
    {
        RuntimeSceneManager& scenes = GetSceneManager();
        scenes.DetachAllRoots(scenes.GetDontDestroyOnLoadScene());
        TimeManagerResetClocks();
        BuildSettings* build = GetBuildSettingsOrNull();
        core::string path = build != nullptr && build->GetSceneCount() > 0 ? build->GetScenePathAt(0) : core::string();
        LoadSceneParameters parameters;
        parameters.loadMode = RuntimeSceneManager::kLoadFirstScene;
        parameters.localPhysicsMode = 0;
        const core::string level("level0");
        const core::string shared("sharedassets0.assets");
        // The load itself finishes with an empty scene when the file is absent; say why.
        VirtualFileSystem* fs = GetFileSystem();
        if (fs != nullptr && !IsFileCreated(fs->ToAbsolutePath(level.c_str()).c_str()))
            ErrorString("The first scene cannot be loaded: level0 is missing from the data folder.");
        if (async)
            return scenes.CreateSceneAndLoadOperation(path, level, shared, 0, parameters, false);
        scenes.LoadSceneSync(path, level, shared, 0, parameters);
        return nullptr;
    }

    class PlayerSettingsColorSpace : public ActiveColorSpaceService
    {
      public:
        int ActiveColorSpace() override { return static_cast<int>(GetActiveColorSpace()); }
    };

    // A texture or mesh loaded with its upload still running waits in the loader until the
    // upload is done, instead of stalling the main thread in its wake-up.
    bool QueryPendingUpload(Object& object, const TimeSliceAwakeFromLoadQueue::UploadRecord** record, uint32_t* value)
    {
        const AsyncUploadHandle handle = GetUploadHandle(object);
        if (handle.IsNull())
            return false;
        *record = GetUploadVersionRecord(handle);
        *value = handle.version;
        return true;
    }
} // namespace

void StartEngineRuntime()
{
    if (s_RuntimeStarted)
        return;
    s_RuntimeStarted = true;
    Thread::SetCurrentThreadAsMainThread();
    InitializeMainThreadTempAllocator();
    CreateFileSystem();
    // Before the Texture2D class initialises, which starts the streaming manager.
    InstallTextureStreamingService();
    SetPendingUploadQuery(&QueryPendingUpload);
    RegisterRuntimeSteps();
    RegisterTransformModule();
    RegisterGfxDeviceModule();
    InstallGfxDeviceServiceHooks();
    RegisterRenderTargetServices();
    RegisterShadersModule();
    RegisterRendererModule();
    RegisterSpritesModule();
    // Before any camera is made: each keeps a holder of the render loop that made it.
    CameraRenderLoopService::Set(&GetCameraRenderLoopService());
    RegisterCameraModule();
    RegisterDirectorModule();
    RegisterSplashScreen();
    if (IModuleTable* modules = GetModuleTable())
        modules->RegisterRuntimeModules();
    static PlayerSettingsColorSpace s_ColorSpace;
    ActiveColorSpaceService::Set(&s_ColorSpace);
    ShaderWarmUpService::Set(&ShaderVariantWarmUp::GetService());
    RunRuntimeInitializers();
}

bool IsEngineRuntimeStarted()
{
    return s_RuntimeStarted;
}

void StopEngineRuntime()
{
    if (!s_RuntimeStarted)
        return;
    s_RuntimeStarted = false;
    RunRuntimeCleanups();
    DestroyFileSystem();
    PlayerLoop::ClearStepCallbacks();
    ReleaseDataFolderPath();
    MemoryManager::FrameMaintenance(true);
    // A callback left registered would be called into code the process is taking down.
    CleanupLogCallbacks();
    ReleaseMainThreadTempAllocator();
}

void InitializeMainThreadTempAllocator()
{
    if (MemoryManager::GetThreadTempAllocator() != nullptr)
        return;
    MemoryManager::ThreadInitialize(kMainThreadTempAllocatorSize);
    s_OwnsMainThreadTempAllocator = true;
}

void ReleaseMainThreadTempAllocator()
{
    if (!s_OwnsMainThreadTempAllocator)
        return;
    s_OwnsMainThreadTempAllocator = false;
    MemoryManager::ThreadCleanup();
}

void RegisterPlayerDataClasses()
{
    RegisterObjectModelClasses();
    RegisterTransformModule();
    RegisterCameraClass();
    RegisterGUILayerClasses();
    RegisterProjectorClass();
    RegisterFlareClasses();
    RegisterLightingClasses();
    RegisterShaderClasses();
    RegisterInputAndTimeManagers();
    RegisterPreloadDataClass();
    RegisterMeshClass();
    RegisterMeshFilterClass();
    RegisterTextureClasses();
    RegisterRenderTextureClass();
    RegisterSpriteClass();
    RegisterRendererClass();
    RegisterMeshRendererClass();
    RegisterLineRendererClass();
    RegisterTrailRendererClass();
    RegisterSpriteRendererClass();
    RegisterSkinnedMeshRendererClass();
    // Bundles store their resource paths in it (Resources.Load reads them).
    RegisterClass_ResourceManager();
}

bool InitializeEngine()
{
    if (s_EngineInitialized)
        return true;
    IModuleTable* modules = GetModuleTable();
    if (modules == nullptr)
    {
        LogPrintf("InitializeEngine: the program handed in no module table\n");
        return false;
    }
    RegisterPlayerDataClasses();
    GetManagerContext().InitializeClasses();
    if (ManagedAttributeManager::Get() == nullptr)
        ManagedAttributeManager::Create();
    InstallArchiveFileSystemFactory();
    InstallPostLevelLoadHousekeeping();
    InstallRuntimeInitializeOnLoadMethods();
    RegisterLegacyInputModule();
    modules->SetUpModules();
    ModuleRegistry::Get().InitializeModules();
    ModuleRegistry::Get().registerTypes.Invoke();
    modules->RegisterAllClasses();
    // The modules register most of the classes with queue entries of their own (canvases,
    // rigid bodies, particle systems, animators): the entries are given once they exist.
    AwakeFromLoadQueue::RegisterAwakeQueueIndices();
    // The runtime's start initialised the classes registered by then; the player's data
    // classes (render and graphics settings among them) come later and need their class
    // initialisation too: managers they own, renamed fields, scene-change hooks.
    TypeManager::InitializeAllTypes();
    // Every class is known now: objects stored under a class's former ID load as that class.
    BuildDeprecatedClassTable();
    ModuleRegistry::Get().afterModulesInitialized.Invoke();
    PlayerLoop::RegisterStepCallbacks();
    InitializeEnlightenRuntime();
    if (AsyncReadManagerThreaded::Get() == nullptr)
        AsyncReadManagerThreaded::Create();
    CreateJobSystem();
    s_EngineInitialized = true;
    return true;
}

void StopEngineCore()
{
    UnloadScenesAtShutdown();
    if (!s_EngineInitialized)
        return;
    s_EngineInitialized = false;
    // Before the modules go: the table's loaded objects are engine objects of theirs.
    GetBuiltinResourceManager().DestroyAllResources();
    ModuleRegistry::Get().CleanupModules();
    ManagedAttributeManager::Destroy();
    for (int slot = 0; slot < kManagerCount; ++slot)
        SetManagerInContext(slot, nullptr);
}

void RegisterBuiltinResourceFileRemaps(const core::string& applicationFolder)
{
    PersistentManager& pm = GetPersistentManager();
    core::string target = AppendPathName(applicationFolder.c_str(), "Data/kolvi default resources");
    pm.SetPathRemap("library/kolvi default resources", target.c_str());
    const core::string extra = "Resources/kolvi_builtin_extra";
    core::string lower = extra;
    ToLowerInPlace(lower);
    pm.SetPathRemap(lower.c_str(), extra.c_str());
}

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder)
{
    WaitForNativeDebuggerIfRequested();
    if (VirtualFileSystem* fs = GetFileSystem())
        fs->SetCurrentDirectory(dataFolder.c_str());
    if (GetPersistentManagerPtr() == nullptr)
        PathNamePersistentManager::Create();
    RegisterBuiltinResourceFileRemaps(applicationFolder);

    if (!InitializeEngine())
    {
        LogPrintf("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }

    // An archive in the data folder is looked up before its plain files. The file system
    // prints that it loads one, and a mount that fails; either way start-up goes on.
    if (VirtualFileSystem* fs = GetFileSystem())
        fs->MountPlayerDataArchive(dataFolder.c_str(), AppendPathName(dataFolder.c_str(), "data.kolvi3d").c_str());

    core::string managers = AppendPathName(dataFolder.c_str(), "globalgamemanagers");
    if (!IsFileCreated(managers.c_str()))
    {
        LogPrintf("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return false;
    }

    core::string error = LoadGlobalManagers("globalgamemanagers");
    if (!error.empty())
    {
        LogPrintf("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GlobalCallbacks::Get().afterGlobalManagersLoaded.Invoke();
    return true;
}

core::string LoadGlobalManagers(const char* managersFile)
{
    ManagerContext& context = GetManagerContext();
    for (int slot : kRequiredManagerSlots)
    {
        const Kolvi::Type* type = context.m_ManagerTypes[slot];
        Object* object = LoadManagerObject(managersFile, slot);
        // IsDerivedFrom is false for a slot whose class is not registered: nothing can be of it.
        if (object == nullptr || !object->IsDerivedFrom(type))
        {
            char text[512];
            snprintf(text, sizeof(text),
                     "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with "
                     "mismatching\r\neditor and platform support versions.",
                     context.m_ManagerNames[slot], slot);
            return core::string(text);
        }
        SetManagerInContext(slot, object);
    }
    return core::string();
}

core::string LoadGlobalManagerAssets(const char* managersFile, const char* assetsFile, uint32_t slotMask)
{
    ManagerContext& context = GetManagerContext();
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        if ((slotMask & (1u << slot)) == 0 || context.m_ManagerTypes[slot] == nullptr)
            continue;
        Object* object = LoadManagerObject(managersFile, slot);
        if (object != nullptr && object->IsDerivedFrom(context.m_ManagerTypes[slot]))
            SetManagerInContext(slot, object);
    }

    PersistentManager& pm = GetPersistentManager();
    const Kolvi::Type* preloadType = FindTypeByName("PreloadData");
    // Without the PreloadData class in this build there is no asset list to preload;
    // the assets file is still required and loaded whole.
    if (preloadType != nullptr)
    {
        Object* preload = LoadManagerObject(assetsFile, 0);
        if (preload == nullptr || !preload->IsDerivedFrom(preloadType))
            return core::string("PreloadData is missing. It should always be there.");
        // What the managers' assets need is read ahead, wherever it is stored (built-in
        // resources among it), so that it is awake with the assets file's own objects.
        std::vector<int32_t> assets;
        for (const PPtr<Object>& asset : static_cast<PreloadData*>(preload)->GetAssets())
            assets.push_back(asset.GetInstanceID());
        LoadProgress progress;
        pm.LoadObjectsInBackground(assets.data(), int(assets.size()), &progress, false);
    }
    core::string assetsPath = pm.RemapToAbsolutePath(assetsFile);
    VirtualFileSystem* fs = GetFileSystem();
    core::string absolute = fs != nullptr ? fs->ToAbsolutePath(assetsFile) : core::string(assetsFile);
    if (!IsFileCreated(absolute.c_str()))
        return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");
    pm.LoadEntireFile(assetsFile);
    return core::string();
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        LogPrintf("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    const char* gpuError = CheckGraphicsCapabilities();
    if (gpuError != nullptr && gpuError[0] != 0)
    {
        LogPrintf("PlayerInitEngineGraphics: GPU not supported; %s\n", gpuError);
        return false;
    }
    WaitForManagedDebuggerIfRequested();
    core::string error = LoadGlobalManagerAssets("globalgamemanagers", "globalgamemanagers.assets", 0xFFFFFu);
    if (!error.empty())
    {
        LogPrintf("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // The time manager's clock from now on (a negative time: ask it).
    SetShaderTimeValues(-1.0f);
    PlayerSettings* settings = GetPlayerSettingsOrNull();
    if (GfxDevice* device = GetGfxDeviceUnchecked())
        device->SetSRGBWrite(settings != nullptr && settings->GetActiveColorSpace() == 1);
    GlobalCallbacks::Get().afterEngineGraphicsInitialized.Invoke();
    return true;
}

PreloadManagerOperation* PlayerStartFirstScene(bool async)
{
    GetSceneManager().CreateAndActivateEmptyScene();
    GlobalCallbacks::Get().beforeFirstSceneLoad.Invoke();
    if (XRService::Get().StartsFirstScene())
        return nullptr;
    return LoadFirstLevel(async);
}

PreloadManagerOperation* PlayerLoadFirstLevel(bool async)
{
    return LoadFirstLevel(async);
}

bool PlayerPrepareQuit(bool forceQuit)
{
    if (GetPlayerSettingsOrNull() == nullptr)
        return true;
    bool quit = true, exitRequested = true;
    InputManagerSetQuitRequests(true, true);
    GameObjectUtility::SendMessageToAllActive(kApplicationQuit);
    if (!ManagedApplicationWantsToQuit() && !forceQuit)
    {
        quit = exitRequested = false;
        InputManagerSetQuitRequests(false, false);
    }
    if (!forceQuit && !quit && !exitRequested)
        return false;
    ManagedApplicationQuit();
    IAudio::Get().StopForQuit();
    ScreenManagerResetCursorForQuit();
    StopPreloadManager();
    if (RuntimeSceneManager* scenes = GetSceneManagerPtr())
        scenes->AbandonLoadingScenes();
    return true;
}

bool PlayerShutdown(bool forceQuit)
{
    SetPlayerPauseState(2);
    if (!PlayerPrepareQuit(forceQuit))
    {
        SetPlayerPauseState(0);
        return false;
    }
    GlobalCallbacks::Get().playerWillShutdown.Invoke();
    DeletePreloadManager();
    // Preferences are written before the engine's teardown, whatever wrote them: native
    // code (the analytics session state) keeps preferences without any script running.
    PlayerPrefsSynchronize();
    // The platform's game-controller support and its notifications.
    GameControllersService::Get().Shutdown();
    StopEngineCore();
    if (GetPersistentManagerPtr() != nullptr)
        DestroyPersistentManager();
    if (AsyncReadManagerThreaded::Get() != nullptr)
        AsyncReadManagerThreaded::Destroy();
    // Workers attach to the managed runtime when they start and detach when they end:
    // they are joined before the runtime stops, never racing its shutdown.
    ShutdownJobSystem();
    CleanupScriptingRuntime();
    ClearDeprecatedClassTable();
    return true;
}
