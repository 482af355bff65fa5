/*
 * Drives realtime global illumination: it reads a scene's precomputed system and probe set data,
 * feeds lights, environment and surface colours to the Enlighten kit, and carries the solved
 * lighting back into lightmap textures and light probes. During a scene load the hooks suspend the
 * frame update and park the data as pending; UpdateSceneGI then activates it, matches the kit's
 * systems and probe sets to the mapping, and binds the outputs to renderers. Each frame, Update
 * turns pending albedo renders into pending applies, sends inputs whose hash changed, queues a
 * solver pass and uploads finished texels. The kit solves on a worker, so its queue is flushed
 * before memory it may still use is moved or released.
 */
#include "Runtime/GI/EnlightenRuntimeManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GI/AlbedoRenderer.h"
#include "Runtime/GI/GIHelpers.h"
#include "Runtime/GI/GIInputHashes.h"
#include "Runtime/GI/GILightFalloff.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Runtime/GI/SceneLights.h"
#include "Runtime/GI/HashFile.h"
#include "Runtime/GI/KolviGeoStream.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Formats/TextureFormat.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/SharedTextureData.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/SphericalHarmonics.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/CommandLine.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ApplicationPlatform.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Misc/SystemInfoPlatform.h"
#include "Runtime/Core/Callbacks/PlayerLoopSteps.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "platform/gi/EnlightenKit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>

namespace
{
    // The single instance that the free hooks below forward to. It is null before
    // InitializeEnlightenRuntime and after CleanupEnlightenRuntime, so each hook tests it first.
    EnlightenRuntimeManager* g_Manager = nullptr;

    // Carries the two 64-bit halves over unchanged. Adds and removes go through this same
    // conversion, so a hash used to add a system, probe set or light finds the same kit object
    // again when it is removed.
    Geo::GeoGuid ToGuid(const Hash128& hash)
    {
        Geo::GeoGuid guid;
        guid.a = hash.u64[0];
        guid.b = hash.u64[1];
        return guid;
    }

    void LogKitMessage(int, const char* message)
    {
        // The message is passed as an argument rather than as the format, so a percent sign in the
        // kit's text is printed and not read as a conversion.
        ErrorStringFormat("%s", message);
    }

    LightmapSettings* Settings()
    {
        return GetLightmapSettingsPtr();
    }

    // False also while there are no lightmap settings, so callers need no null check of their own.
    bool RealtimeGIEnabled()
    {
        LightmapSettings* settings = Settings();
        return settings != nullptr && settings->GetGISettings().IsRealtimeGIEnabled();
    }

    // --- Scene-load hooks ---

    // A scene starts loading: the per-frame update holds off until its GI data is read (or
    // its integration is over, for a scene without any).
    void PrepareSceneLoad(int32_t)
    {
        if (g_Manager != nullptr)
            g_Manager->SuspendUpdates();
    }

    // Starts the read of a scene's GI files as soon as its lightmap settings object is available.
    // The mapping comes from that loaded object and not from the active settings, because the
    // scene is not merged into those yet.
    void SetSceneLighting(int32_t sceneHandle, Object* object)
    {
        LightmapSettings* settings = dynamic_kolvi_object_cast<LightmapSettings>(object);
        RuntimeSceneManager* scenes = GetSceneManagerPtr();
        KolviScene* scene = scenes != nullptr ? scenes->GetSceneByHandle(sceneHandle) : nullptr;
        // A scene without realtime lightmaps, systems or probe sets has nothing to read. Updates
        // then stay suspended until SceneObjectsAwakened resumes them.
        if (g_Manager == nullptr || settings == nullptr || scene == nullptr ||
            !settings->GetGISettings().m_EnableRealtimeLightmaps ||
            !settings->GetEnlightenSceneMapping().HasSystemsOrProbesets())
            return;
        const core::string folder =
            AppendPathName(GetDataFolderPath(), EnlightenRuntimeManager::GetSceneGIDataPath(scene->GetPath()));
        g_Manager->LoadSceneGIData(sceneHandle, folder, settings->GetEnlightenSceneMapping());
    }

    // What the load may not race: the store's writers are done before integration.
    void UpdateRealtimeGIDuringLoad()
    {
        if (g_Manager != nullptr)
            g_Manager->GetDataStore().WaitForWriters();
    }

    void RuntimeUpdateStep()
    {
        if (g_Manager != nullptr)
            g_Manager->Update();
    }

    void SceneObjectsAwakened(int32_t, AwakeFromLoadQueue*, int32_t)
    {
        // After the lightmap settings merged the scene and refreshed its GI (their callback
        // is registered first).
        if (g_Manager != nullptr)
            g_Manager->ResumeUpdates();
    }

    void GraphicsCapsInitialized()
    {
        EnlightenRuntimeManager::ChooseIrradianceFormat();
    }

    // Entry 0 follows the device (ChooseIrradianceFormat); 1 and 2 never change.
    int32_t g_OutputTextureFormats[3] = {22, 4, 4};

    void SceneUnloaded(int32_t sceneHandle)
    {
        if (g_Manager != nullptr)
            g_Manager->OnSceneUnloaded(sceneHandle);
    }

    void ShutdownStep()
    {
        CleanupEnlightenRuntime();
    }
} // namespace

// One system's rectangle of an atlas output: the kit solves into its texels on the worker
// and publishes them into the atlas image, which the main thread copies into the texture.
class KolviGPUTextureUpdater : public Enlighten::SharedImageUpdater
{
  public:
    using Enlighten::SharedImageUpdater::SharedImageUpdater;
};

// The output textures of one realtime lightmap atlas: 0 irradiance, 1 directionality, 2 the
// systems' RGBX textures; the first two are filled from their shared images.
struct EnlightenRuntimeManager::AtlasTexture
{
    Texture2D* textures[3] = {nullptr, nullptr, nullptr};
    // Shared with the kit's texture updaters, which hold their own references: an updater still in
    // the worker's queue keeps its image alive after the atlas entry is gone.
    std::shared_ptr<Enlighten::SharedOutputImage> images[2];
    // Set when a texture's CPU texels changed without going through a shared image, as on creation
    // or after CopyRGBXTexture. UploadOutputs clears it once the texture is applied.
    bool needsUpload[3] = {false, false, false};
    // True once real content has reached the texture. AreOutputsReady needs this besides the image
    // state, because a new image with nothing to copy would otherwise pass for a solved one.
    bool written[3] = {false, false, false};
    int32_t size = 0;
    // Position of this atlas in the mapping's atlas list. The list changes as scenes come and go,
    // so AssignOutputTextures writes it anew each time it binds the textures.
    int32_t atlasIndex = 0;
    // Number of entries in m_Systems placed in this atlas. SyncSystems counts it up and down, and
    // Update drops the atlas at zero.
    int32_t users = 0;

    // Has to run before the entry is erased, since the struct has no destructor that would destroy
    // the textures. The loop goes by reference so that the stored pointers become null and a
    // second call finds nothing to do.
    void Release()
    {
        for (Texture2D*& texture : textures)
            if (texture != nullptr)
            {
                Object::DestroyAndFree(texture);
                texture = nullptr;
            }
    }
};

// What is remembered of a system that was added to the kit, keyed in m_Systems by its input system
// hash. The atlas hash is kept here because the mapping that named it may already be changed when
// the system is removed.
struct EnlightenRuntimeManager::SystemEntry
{
    Enlighten::BaseSystem* system = nullptr; // owned by the kit
    Hash128 atlasHash;
};

// Rounds to the nearest millisecond instead of cutting off: 499,999 ns gives 0, 500,000 ns gives 1
// and 1,500,000 ns gives 2. A budget of 1 ms is therefore used up after half a millisecond.
int64_t BudgetMillisecondsOf(std::chrono::nanoseconds elapsed)
{
    return (elapsed.count() + 500000) / 1000000;
}

// Turns a CPU percentage into a thread count between 1 and the processor count. The product is cut
// to a whole number: 25 percent of 8 processors gives 2, 10 percent gives 0.8, hence 0, which
// becomes 1. Percentages outside 0 to 100 are clamped first, so 150 counts as 100.
int32_t RealtimeGIWorkerThreadCount(int32_t cpuUsagePercent, int32_t processorCount)
{
    const float usage = std::min(1.0f, std::max(0.0f, float(cpuUsagePercent) / 100.0f));
    const int32_t count = std::min(int32_t(usage * float(processorCount)), processorCount);
    return count < 2 ? 1 : count;
}

EnlightenRuntimeManager::EnlightenRuntimeManager() : m_SceneLights(new SceneLights("EnlightenRuntime", true))
{
    // At least 1, so that the thread count worked out from it has a usable upper bound.
    m_ProcessorCount = std::max(1, int32_t(SystemInfo::GetProcessorCount()));
    // The light manager holds a reference to the scene lights from here on, which is why the
    // destructor removes the listener before m_SceneLights goes.
    GetLightManager().AddListener(*m_SceneLights);
}

// Tears down from the consumers to the data. Systems and probe sets are removed while the update
// manager still exists to take the requests, its queue is flushed, and then the manager, the atlas
// textures and finally the stored data go.
EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // Asks for an existing light manager only, because at shutdown it may be gone already and must
    // not be made again just to remove a listener.
    if (LightManager* lights = GetLightManagerIfExists())
        lights->RemoveListener(*m_SceneLights);
    // A null mapping wants nothing, so both syncs remove all they hold.
    SyncSystems(nullptr);
    SyncProbeSets(nullptr);
    if (m_UpdateManager)
    {
        // Runs the queued removals to their end before the manager that executes them is
        // destroyed.
        m_UpdateManager->Flush();
        m_UpdateManager.reset();
    }
    m_AlbedoReadbacks.clear();
    for (auto& entry : m_AtlasTextures)
        entry.second->Release();
    m_AtlasTextures.clear();
    // The store is destroyed with the manager's members after this body, so its writers have to be
    // finished here.
    m_DataStore.WaitForWriters();
}

// Places the data in a GI folder beside the scene, in a subfolder with the scene's name and no
// extension: Levels/Main.scene gives Levels/GI/Main.
core::string EnlightenRuntimeManager::GetSceneGIDataPath(const core::string& scenePath)
{
    const core::string folder = DeleteLastPathNameComponent(scenePath);
    const core::string name = DeletePathNameExtension(GetLastPathNameComponent(scenePath));
    return AppendPathName(AppendPathName(folder, "GI"), name);
}

// Reads the files into the store as data pending for this scene. Nothing reaches the kit here:
// UpdateSceneGI activates the data later, and OnSceneUnloaded releases what is still pending. It
// returns true even if single systems could not be read; SyncSystems reports those by hash when it
// looks for their data.
bool EnlightenRuntimeManager::LoadSceneGIData(int32_t sceneHandle, const core::string& folder,
                                              const EnlightenSceneMapping& mapping)
{
    std::vector<Hash128> systems;
    for (const EnlightenSystemInformation& s : mapping.GetSystems())
        systems.push_back(s.radiositySystemHash);
    // Several systems may share one radiosity hash. Sorting puts equal hashes side by side, which
    // std::unique needs, and each data set is then read once.
    std::sort(systems.begin(), systems.end());
    systems.erase(std::unique(systems.begin(), systems.end()), systems.end());
    for (const Hash128& hash : systems)
    {
        RadiosityData data;
        data.dataHash = hash;
        // The chain stops at the first file that fails. What was read up to then is already
        // attached to data, so the failing branch has to release it.
        const bool ok = ReadInputWorkspaceFile(data.inputWorkspace, folder, hash, -1, false) &&
                        ReadVisibilityDataFile(data.visibilityData, folder, hash, false) &&
                        ReadRadSystemCoreFile(data.systemCore, folder, hash, -1, false) &&
                        ReadRGBXTextureFile(data.rgbxTexture, folder, hash, false) &&
                        ReadChartMaskFile(data.chartMask, folder, hash, false) &&
                        ReadMaterialDataFile(data.materialData, folder, hash, false);
        if (ok)
            m_DataStore.AddPendingSystemData(sceneHandle, data);
        else
            ReleaseRadiosityData(data);
    }
    std::vector<Hash128> probeSets(mapping.GetProbesets().begin(), mapping.GetProbesets().end());
    std::sort(probeSets.begin(), probeSets.end());
    for (const Hash128& hash : probeSets)
    {
        ProbeSetData data;
        data.dataHash = hash;
        if (ReadRadProbeSetCoreFile(data.probeSetCore, folder, hash, -1, false) &&
            ReadProbeSetPositionsFile(data.positions, folder, hash, false))
            m_DataStore.AddPendingProbeSetData(sceneHandle, data);
        else
            ReleaseProbeSetData(data);
    }
    // The data is in the store, so the hold taken when the load began can end.
    m_Suspended.store(false);
    return true;
}

void EnlightenRuntimeManager::GetSceneGIDataPath(int32_t sceneHandle, core::string& out)
{
    out.clear();
    RuntimeSceneManager* scenes = GetSceneManagerPtr();
    const KolviScene* scene = scenes != nullptr ? scenes->GetSceneByHandle(sceneHandle) : nullptr;
    if (scene != nullptr)
        out = GetSceneGIDataPath(scene->GetPath());
}

// Leads from a kit object's ID to the data it runs on. For a system that is its radiosity hash,
// for a probe set the hash itself; an unknown ID gives a default hash.
Hash128 EnlightenRuntimeManager::GetDataHash(const Hash128& id) const
{
    auto it = m_DataHashes.find(id);
    return it != m_DataHashes.end() ? it->second : Hash128();
}

// Searches by data hash, while m_Systems is keyed by input hash, hence the walk over the systems.
// The first system that uses the data decides, and the result is the whole atlas texture, not the
// system's rectangle in it. Index 0 is irradiance, 1 directionality, 2 the RGBX texture; others
// give null.
Texture2D* EnlightenRuntimeManager::GetOutputTexture(const Hash128& dataHash, int index) const
{
    if (index < 0 || index > 2)
        return nullptr;
    for (const auto& system : m_Systems)
    {
        if (GetDataHash(system.first) != dataHash)
            continue;
        auto atlas = m_AtlasTextures.find(system.second->atlasHash);
        return atlas != m_AtlasTextures.end() ? atlas->second->textures[index] : nullptr;
    }
    return nullptr;
}

void EnlightenRuntimeManager::RefreshSceneGI(int32_t sceneHandle)
{
    if (LightmapSettings* settings = Settings())
        UpdateSceneGI(sceneHandle, settings->GetEnlightenSceneMapping());
}

// Queues the system that the renderer belongs to, not the renderer alone, because albedo is
// rendered for a whole system at a time. The queue is a set, so repeated requests in one frame
// cost one render. False means the renderer has no valid system in the mapping.
bool EnlightenRuntimeManager::RequestRendererAlbedoUpdate(int32_t rendererInstanceID)
{
    LightmapSettings* settings = Settings();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenRendererInformation* record = mapping.GetRendererInformation(rendererInstanceID);
    // A renderer outside of any system has a negative ID, which is ruled out before the cast to an
    // unsigned index.
    if (record == nullptr || record->systemId < 0 || size_t(record->systemId) >= mapping.GetSystems().size())
        return false;
    m_PendingAlbedoRenders.insert(mapping.GetSystems()[size_t(record->systemId)].inputSystemHash);
    return true;
}

void EnlightenRuntimeManager::RequestAllAlbedoUpdates()
{
    for (const auto& entry : m_Systems)
        m_PendingAlbedoRenders.insert(entry.first);
}

// Gives a renderer one flat emissive colour without rendering its material. The colour goes into
// the system's dynamic material workspace, the emissive buffer is rebuilt from the stored texture,
// and the system is queued for ApplyAlbedo, which hands the buffer to the kit. On a false return
// nothing is queued.
bool EnlightenRuntimeManager::SetRendererEmissiveColor(Renderer& renderer, const ColorRGBAf& colour)
{
    LightmapSettings* settings = Settings();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenRendererInformation* record = mapping.GetRendererInformation(renderer.GetInstanceID());
    if (record == nullptr || record->systemId < 0 || size_t(record->systemId) >= mapping.GetSystems().size())
        return false;
    const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(record->systemId)];
    RadiosityData* data = m_DataStore.FindSystemData(system.radiositySystemHash);
    if (data == nullptr)
        return false;
    Enlighten::MaterialKey key;
    // The 32-byte key is the renderer's instance hash followed by the system's input hash. The
    // order matters, as the key has to match the one in the precomputed material data.
    std::memcpy(key.bytes, &record->instanceHash, 16);
    std::memcpy(key.bytes + 16, &system.inputSystemHash, 16);
    Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    if (workspace == nullptr || data->GetEmissiveTextureData() == nullptr || data->GetEmissiveBuffer() == nullptr ||
        data->materialData == nullptr)
        return false;
    int32_t width = 0, height = 0;
    if (!data->GetTexelSize(width, height))
        return false;
    // The kit works on linear light, so the three colour channels are converted. Alpha is no light
    // value and passes unchanged.
    const float linear[4] = {GammaToLinearSpace(colour.r), GammaToLinearSpace(colour.g), GammaToLinearSpace(colour.b),
                             colour.a};
    // All bits set stands for "no GUID" in the two optional arguments of the material lookup.
    const Geo::GeoGuid none{~uint64_t(0), ~uint64_t(0)};
    // Scratch memory for the lookup, sized from this system's material data. It is freed below
    // whether the calls succeed or not, before the result is tested.
    void* lookup = GEO_ALLOC(Enlighten::CalcMaterialGuidsLookupWorkspaceSize(data->materialData), 16,
                             "Enlighten::CalcMaterialGuidsLookupWorkspaceSize(radData->materialData) 16");
    // The material has to be made dynamic before its colour can be set, and the short circuit
    // keeps that order: a null workspace or a failed first step skips the rest.
    const bool set =
        lookup != nullptr &&
        Enlighten::InitialiseMaterialEmissiveAsDynamic(workspace, data->materialData, key, none, none, lookup) &&
        Enlighten::SetMaterialEmissiveColour(workspace, data->materialData, key, none, none, lookup, linear);
    if (lookup != nullptr)
        GEO_FREE(lookup, "emissiveWorkspaceMemory");
    if (!set)
        return false;
    // Emissive texels take 8 bytes each, so the row pitch is width * 8; a system 64 texels wide
    // has rows of 512 bytes.
    const Enlighten::TextureDescription emissive{data->emissiveTextureData, width, height, width * 8};
    if (!Enlighten::InitialiseEmissiveBufferFromTexture(workspace, data->materialData, emissive, 1,
                                                        data->GetEmissiveBuffer()))
        return false;
    // Only the apply is queued. A render would draw the material again and overwrite the emissive
    // texture that the buffer was just built from.
    m_PendingAlbedoApplies.insert(system.inputSystemHash);
    return true;
}

// Replaces the list of lights seen by cameras. UpdateLights merges it with the scene lights later;
// until the next call the same list stays in use.
void EnlightenRuntimeManager::UpdateVisibleLights(const SharedLightData* const* lights, size_t count)
{
    m_FrameLights.clear();
    const bool linearIntensity = LightsUseLinearIntensity();
    const bool realtimeAreaLights = RealtimeAreaLightsEnabled();
    for (size_t i = 0; i < count; ++i)
    {
        const SharedLightData* light = lights[i];
        // A light without bounce intensity adds nothing to indirect lighting, so it is not worth a
        // place in the kit.
        if (light == nullptr || light->m_BounceIntensity == 0.0f)
            continue;
        // One entry per light however many cameras report it.
        const Hash128 key = VisibleLightKey(*light, realtimeAreaLights);
        if (std::any_of(m_FrameLights.begin(), m_FrameLights.end(),
                        [&](const FrameLight& frame) { return frame.key == key; }))
            continue;
        m_FrameLights.push_back({key, light->m_OwnerInstanceID, KitLightFromVisibleLight(*light, linearIntensity)});
    }
}

// Picks 22 (RGB9E5) where the device can sample it and 4 (RGBM) elsewhere. An update manager that
// already runs is not touched: Update notices that the value differs from m_IrradianceFormat and
// builds a new one.
void EnlightenRuntimeManager::ChooseIrradianceFormat()
{
    g_OutputTextureFormats[0] = DeviceSamplesRGB9E5() ? 22 : 4;
}

bool IsIrradianceFormatRGB9e5()
{
    return g_OutputTextureFormats[0] == 22;
}

// The lightmap settings update the scene's GI when they cut its systems out of the mapping.
void EnlightenRuntimeManager::OnSceneUnloaded(int32_t sceneHandle)
{
    m_DataStore.ReleasePendingSceneData(sceneHandle);
}

// Replaces the kit's update manager, whose thread count, output format and solve type are fixed
// when it is made. It leaves no systems or probe sets behind, so the caller has to sync both again
// afterwards, as Update and UpdateSceneGI do.
void EnlightenRuntimeManager::CreateUpdateManager()
{
    // The removals go to the old manager, so they have to be queued, and flushed, before it is
    // reset.
    SyncSystems(nullptr);
    SyncProbeSets(nullptr);
    if (m_UpdateManager)
    {
        m_UpdateManager->Flush();
        m_UpdateManager.reset();
    }
    // A new manager knows no lights and no environment. With this record cleared, the next
    // UpdateLights and UpdateEnvironment find a difference and send everything; otherwise
    // unchanged inputs would be skipped and the scene would stay dark.
    m_AppliedLights.clear();
    m_AppliedLightsHash = Hash128();
    m_EnvironmentHash = Hash128();
    // The format, lightmaps mode and thread count are stored as they were used here. Update
    // compares them with the current settings each frame to decide on a rebuild.
    m_IrradianceFormat = g_OutputTextureFormats[0];
    LightmapSettings* settings = Settings();
    m_LightmapsMode = settings != nullptr ? settings->GetLightmapsMode() : 1;
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    m_WorkerThreadCount = RealtimeGIWorkerThreadCount(tier != nullptr ? tier->realtimeGICPUUsage : 0, m_ProcessorCount);
    Enlighten::UpdateManagerProperties properties;
    properties.irradianceOutputFormat =
        m_IrradianceFormat == 22 ? Enlighten::kIrradianceRGB9E5 : Enlighten::kIrradianceRGBM;
    properties.solveType = m_LightmapsMode == 0 ? 0 : 1;
    // Colour space 1 keeps RGBM values linear, hence exponent 1; the other case encodes them with
    // 2.2.
    properties.rgbmExponent = GetActiveColorSpace() == 1 ? 1.0f : 2.2f;
    properties.threadGroup = new HLRTThreadGroup(m_WorkerThreadCount);
    m_UpdateManager.reset(new Enlighten::MultithreadCpuUpdateManager(properties));
    SetRealtimeLightmapsAreHDR(m_IrradianceFormat == 22);
    // Forced, because m_SentScales may already hold these scales from the previous manager and the
    // comparison would then skip the call.
    SendWorkerProperties(true);
}

// Sends the three GI scales if one of them differs from the last ones sent, or if forced. It uses
// m_UpdateManager without a test, so it must exist. Without lightmap settings the scales are 1.
void EnlightenRuntimeManager::SendWorkerProperties(bool force)
{
    LightmapSettings* settings = Settings();
    const float scales[3] = {settings != nullptr ? settings->GetGISettings().m_IndirectOutputScale : 1.0f,
                             settings != nullptr ? settings->GetGISettings().m_BounceScale : 1.0f,
                             settings != nullptr ? settings->GetGISettings().m_RealtimeGIScale : 1.0f};
    if (!force && std::equal(scales, scales + 3, m_SentScales))
        return;
    // Recorded before the send, so that the next frame's comparison finds equal values and stays
    // quiet.
    std::copy(scales, scales + 3, m_SentScales);
    Enlighten::UpdateManagerWorkerProperties properties;
    properties.passesInFlightLimit = 2;
    properties.indirectOutputScale = scales[0];
    properties.bounceScale = scales[1];
    properties.realtimeScale = scales[2];
    properties.word4 = 0.2f;
    properties.flags &= ~0x40;
    m_UpdateManager->SetWorkerProperties(properties);
    m_UpdateManager->SetUpdateCounters(-1);
}

EnlightenRuntimeManager::AtlasTexture*
EnlightenRuntimeManager::FindOrCreateAtlas(const EnlightenSystemAtlasInformation& info,
                                           const EnlightenSceneMapping& mapping)
{
    // The map key is the atlas hash, so systems of one atlas meet in the same entry and the
    // textures are built once, by the first of them.
    std::unique_ptr<AtlasTexture>& atlas = m_AtlasTextures[info.atlasHash];
    if (!atlas)
    {
        if (info.atlasSize < 1)
            return nullptr;
        atlas.reset(new AtlasTexture());
        atlas->size = info.atlasSize;
        // Works out the index by pointer distance, so info has to be an element of the mapping's
        // own atlas list. With a copy of it the subtraction would have no meaning.
        atlas->atlasIndex = int32_t(&info - mapping.GetSystemAtlases().data());
        const GITextureType types[3] = {kGITextureIrradiance, kGITextureDirectionality, kGITextureDirectionality};
        for (int t = 0; t < 3; ++t)
        {
            atlas->textures[t] = BuildSystemTexture(info.atlasSize, info.atlasSize, types[t]);
            // Gets the initial texels of a new texture to the device with the next upload, even if
            // the solver has not published anything yet.
            atlas->needsUpload[t] = atlas->textures[t] != nullptr;
        }
        // The RGBX texture has no shared image: it is copied in once on the main thread and never
        // solved by the worker.
        for (int t = 0; t < 2; ++t)
            atlas->images[t] = std::make_shared<Enlighten::SharedOutputImage>(info.atlasSize, info.atlasSize);
    }
    // Irradiance and directionality are both needed as targets for a system. The third texture may
    // be absent, since CopyRGBXTexture then returns without copying.
    if (atlas->textures[0] == nullptr || atlas->textures[1] == nullptr)
        return nullptr;
    return atlas.get();
}

// Copies a system's precomputed RGBX texels into its rectangle of the atlas, four bytes per texel.
// It touches CPU memory only; UploadOutputs sends the texture on.
void EnlightenRuntimeManager::CopyRGBXTexture(AtlasTexture& atlas, const RadiosityData& data, int32_t x, int32_t y)
{
    Texture2D* texture = atlas.textures[2];
    const Geo::GeoRGBXTexture* rgbx = data.rgbxTexture;
    SharedTextureData* image = texture != nullptr ? texture->GetWritableImageData() : nullptr;
    if (image == nullptr || rgbx == nullptr || rgbx->texels == nullptr)
        return;
    // Clips the copy to the atlas. A texture 64 wide placed at x = 480 in an atlas of 512 gives 32
    // columns; a start beyond the edge gives zero or less, which the loop condition stops before
    // the value is cast to an unsigned size.
    const int32_t columns = std::min(rgbx->width, atlas.size - x), rows = std::min(rgbx->height, atlas.size - y);
    const size_t pitch = size_t(atlas.size) * 4;
    for (int32_t row = 0; row < rows && columns > 0; ++row)
    {
        // With an atlas of 512 the pitch is 2048 bytes, so the first row of a system at x = 16, y
        // = 8 starts at 8 * 2048 + 16 * 4 = 16448. The source steps by its full width even when
        // fewer columns are copied.
        const size_t offset = size_t(y + row) * pitch + size_t(x) * 4;
        if (offset + size_t(columns) * 4 > image->GetDataSize())
            break;
        std::memcpy(static_cast<uint8_t*>(image->GetData()) + offset,
                    rgbx->texels + size_t(row) * size_t(rgbx->width) * 4, size_t(columns) * 4);
    }
    atlas.needsUpload[2] = true;
    atlas.written[2] = true;
}

// Makes the kit's systems match the mapping: those no longer wanted are removed, new ones added,
// and those present under the same input hash stay untouched with their solved lighting. A null
// mapping, or no update manager, removes them all. Work is queued on the update manager, so memory
// of a removed system may be in use until the next Flush.
void EnlightenRuntimeManager::SyncSystems(const EnlightenSceneMapping* mapping)
{
    std::map<Hash128, const EnlightenSystemInformation*> wanted;
    if (mapping != nullptr)
        for (const EnlightenSystemInformation& s : mapping->GetSystems())
            wanted[s.inputSystemHash] = &s;
    // Removed systems first: the kit releases them, their atlas loses a user.
    for (auto it = m_Systems.begin(); it != m_Systems.end();)
    {
        // Without an update manager no entry can stay valid, so even a wanted one is dropped.
        if (wanted.count(it->first) != 0 && m_UpdateManager)
        {
            ++it;
            continue;
        }
        if (m_UpdateManager)
        {
            // The system never owns its solution space (nor the output texture in it): the
            // space is released after the system, on the kit's side of the queue.
            Enlighten::CpuSystemSolutionSpace* space =
                it->second->system != nullptr ? it->second->system->GetSolutionSpace() : nullptr;
            m_UpdateManager->RemoveSystem(ToGuid(it->first));
            if (space != nullptr)
                m_UpdateManager->ReleaseSystemSolutionSpaces({space});
        }
        auto atlas = m_AtlasTextures.find(it->second->atlasHash);
        if (atlas != m_AtlasTextures.end())
            --atlas->second->users;
        // Pending work of the removed system goes too. A leftover apply would fail to find its
        // data, and a read-back would finish for a system that is not there.
        m_PendingAlbedoRenders.erase(it->first);
        m_PendingAlbedoApplies.erase(it->first);
        m_AlbedoReadbacks.erase(it->first);
        // A removed system's ID no longer leads to the data it used (the store may release it).
        m_DataHashes.erase(it->first);
        it = m_Systems.erase(it);
    }
    if (!m_UpdateManager || mapping == nullptr)
        return;
    for (const auto& entry : wanted)
    {
        // The same input hash means the same system, so it is neither added twice nor solved again
        // from nothing.
        if (m_Systems.count(entry.first) != 0)
            continue;
        const EnlightenSystemInformation& info = *entry.second;
        RadiosityData* data = m_DataStore.FindSystemData(info.radiositySystemHash);
        if (data == nullptr || data->systemCore == nullptr)
        {
            // A system whose data files were missing or unreadable stays unlit: say which.
            ErrorStringFormat("Error adding Enlighten system data: %s. RadiosityData is missing.",
                              Hash128ToString(info.radiositySystemHash).c_str());
            continue;
        }
        // Without an atlas (or a size to place in it) the kit has nowhere to write the system's
        // lighting: it is named and left out.
        const EnlightenSystemAtlasInformation* atlasInfo = mapping->GetSystemAtlas(&info);
        // GetTexelSize fills these in as part of the condition. If the check fails they may still
        // be zero, but then atlas is null and the first test below leaves the system out before
        // its size matters.
        int32_t width = 0, height = 0;
        const bool placeable = atlasInfo != nullptr && data->GetTexelSize(width, height) && width >= 1 && height >= 1;
        AtlasTexture* atlas = placeable ? FindOrCreateAtlas(*atlasInfo, *mapping) : nullptr;
        const int32_t x = info.atlasOffsetX, y = info.atlasOffsetY;
        // The rectangle must lie wholly inside the atlas, because the worker writes all of its
        // texels. In an atlas of 512, a system 128 wide fits at x = 384 and is refused at 385.
        if (atlas == nullptr || x < 0 || y < 0 || x + width > atlas->size || y + height > atlas->size)
        {
            ErrorStringFormat("Error adding Enlighten system %s: Failed to get the system texture pointer.",
                              Hash128ToString(info.radiositySystemHash).c_str());
            continue;
        }
        CopyRGBXTexture(*atlas, *data, x, y);
        const bool rgb9e5 = m_IrradianceFormat == 22;
        // Each output writes into this system's rectangle of an image that all systems of the
        // atlas share. The third slot is null as the RGBX texels were copied above.
        Enlighten::IGpuTexture* outputs[3] = {
            CreateKolviGPUTexture(new KolviGPUTextureUpdater(atlas->images[0], x, y, width, height, rgb9e5 ? 11 : 3)),
            CreateKolviGPUTexture(new KolviGPUTextureUpdater(atlas->images[1], x, y, width, height, 3)), nullptr};
        const int32_t format = rgb9e5 ? Enlighten::kIrradianceRGB9E5 : Enlighten::kIrradianceRGBM;
        Enlighten::CpuSystemSolutionSpace* space =
            Enlighten::AllocateSystemSolutionSpace(data->systemCore, outputs, format);
        if (space == nullptr)
        {
            // Without a solution space the kit has nowhere to write the system's lighting: it
            // stays out (and wanted), so the next sync tries again.
            for (Enlighten::IGpuTexture* output : outputs)
                if (output != nullptr)
                    output->Release();
            ErrorStringFormat("Error adding Enlighten system %s: Failed to allocate system solution space.",
                              Hash128ToString(info.radiositySystemHash).c_str());
            continue;
        }
        Enlighten::BaseSystem* system =
            m_UpdateManager->CreateSystem(ToGuid(info.inputSystemHash), data->inputWorkspace, data->systemCore);
        // The solution space is attached before the system is queued, so that the worker never
        // meets a system without a place to write to.
        system->SetSolutionSpace(space);
        m_UpdateManager->AddSystem(system);
        // Counted only after the system was really added. An atlas whose systems all failed keeps
        // zero users and is dropped at the end of Update.
        ++atlas->users;
        std::unique_ptr<SystemEntry> systemEntry(new SystemEntry());
        systemEntry->system = system;
        systemEntry->atlasHash = atlasInfo->atlasHash;
        m_Systems[entry.first] = std::move(systemEntry);
        m_DataHashes[entry.first] = info.radiositySystemHash;
        // A new system has no surface colours in the kit yet, so it is queued for an albedo render
        // at once.
        m_PendingAlbedoRenders.insert(entry.first);
    }
}

// Places the wanted probe sets in one shared float array, 27 values per probe: nine second-order
// harmonics coefficients for each of three colour channels. The kit's sets point straight into
// that array. For this reason a change of its size, or of a set's place in it, removes and re-adds
// all sets instead of patching single ones.
void EnlightenRuntimeManager::SyncProbeSets(const EnlightenSceneMapping* mapping)
{
    // Each wanted probe set at its first probe in the light probes' list; a set the list does
    // not name is left out (and stays wanted).
    LightProbes* probes = mapping != nullptr && m_UpdateManager ? GetLightProbes() : nullptr;
    const size_t total = probes != nullptr ? size_t(probes->GetProbeCount()) : 0;
    // Remembers which probes object and how many probes this placement was made for. Update
    // compares both each frame and syncs again when either differs.
    m_SyncedLightProbes = probes != nullptr ? probes->GetInstanceID() : 0;
    m_SyncedProbeCount = total;
    std::map<Hash128, int32_t> wanted;
    if (probes != nullptr)
        for (const Hash128& hash : mapping->GetProbesets())
        {
            const int32_t index = probes->GetProbeSetIndex().Find(hash);
            if (index < 0)
                continue;
            const LightProbeSetEntry& entry = probes->GetProbeSetIndex().GetSorted()[size_t(index)];
            ProbeSetData* data = m_DataStore.FindProbeSetData(hash);
            if (data == nullptr || data->probeSetCore == nullptr)
            {
                ErrorStringFormat("Error adding Enlighten probeset %s: Data not available.",
                                  Hash128ToString(hash).c_str());
                continue;
            }
            // The kit writes every probe of the set: more than the list gives it would run
            // into the next set's probes.
            if (data->probeSetCore->probeCount > entry.probeCount)
            {
                ErrorStringFormat("Error adding Enlighten probe set: Failed to allocate probe set %s.",
                                  Hash128ToString(hash).c_str());
                continue;
            }
            // Maps the set to its first probe in the list. A set starting at probe 4 writes from
            // float 4 * 27 = 108 on.
            wanted[hash] = entry.firstProbe;
        }

    // Outputs move when they are resized: a set that goes (or moves) re-adds every set.
    bool removeAll = m_ProbeOutputs.size() != total * 27;
    for (const auto& entry : m_ProbeSets)
    {
        auto it = wanted.find(entry.first);
        if (it == wanted.end() || entry.second->output != m_ProbeOutputs.data() + size_t(it->second) * 27)
            removeAll = true;
    }
    if (removeAll)
    {
        for (auto& entry : m_ProbeSets)
        {
            if (m_UpdateManager)
                m_UpdateManager->RemoveProbeSet(ToGuid(entry.first));
            m_DataHashes.erase(entry.first);
        }
        // The worker may still be writing into m_ProbeOutputs. The queue has to be empty before
        // the assign below moves or clears that memory.
        if (m_UpdateManager)
            m_UpdateManager->Flush();
        m_ProbeSets.clear();
        m_ProbeOutputs.assign(total * 27, 0.0f);
        m_ProbeCopies.assign(total * 27, 0.0f);
        // Makes the next UpdateProbeOutputs hand the probes over again, as any version sum of zero
        // or more differs from -1.
        m_ProbeOutputVersion = -1;
    }
    for (const auto& entry : wanted)
    {
        if (m_ProbeSets.count(entry.first) != 0)
            continue;
        // Needs no null test: a hash got into wanted only after its data and core were found in
        // the loop above.
        ProbeSetData* data = m_DataStore.FindProbeSetData(entry.first);
        const int32_t count = data->probeSetCore->probeCount;
        // The output size is given in bytes: a set of 4 probes gets 4 * 27 * 4 = 432. The pointer
        // is kept by the set, so m_ProbeOutputs must not be resized while sets exist.
        Enlighten::BaseProbeSet* set = Enlighten::AllocateProbeSet(
            data->probeSetCore, data->positions->Items().data(), int32_t(data->positions->Items().size()),
            m_ProbeOutputs.data() + size_t(entry.second) * 27, size_t(count) * 27 * sizeof(float), ToGuid(entry.first));
        if (set == nullptr)
        {
            ErrorStringFormat("Error adding Enlighten probe set: Failed to allocate probe set %s.",
                              Hash128ToString(entry.first).c_str());
            continue;
        }
        m_UpdateManager->AddProbeSet(set);
        m_ProbeSets[entry.first] = set;
        // A probe set is its own data, so the ID maps to itself and GetDataHash works for systems
        // and probe sets alike.
        m_DataHashes[entry.first] = entry.first;
        m_ProbeOutputVersion = -1;
    }
}

// Undoes the placement: the distance from the start of the array divided by 27, so float 108 is
// probe 4. Returns -1 for a set that is not in the kit.
int32_t EnlightenRuntimeManager::GetProbeSetFirstProbe(const Hash128& hash) const
{
    auto it = m_ProbeSets.find(hash);
    return it != m_ProbeSets.end() ? int32_t((it->second->output - m_ProbeOutputs.data()) / 27) : -1;
}

// Brings the kit in line with a changed mapping, after a scene was merged or cut out. The order
// carries the safety of the data: activate new data, sync, flush, and only then release data that
// no system uses any more.
void EnlightenRuntimeManager::UpdateSceneGI(int32_t sceneHandle, const EnlightenSceneMapping& mapping)
{
    // Lets the worker finish its queued passes before the store and the systems change under it.
    if (m_UpdateManager)
        m_UpdateManager->Flush();
    std::vector<Hash128> wantedSystems, wantedProbeSets(mapping.GetProbesets().begin(), mapping.GetProbesets().end());
    for (const EnlightenSystemInformation& s : mapping.GetSystems())
        wantedSystems.push_back(s.radiositySystemHash);
    for (std::vector<Hash128>* list : {&wantedSystems, &wantedProbeSets})
    {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    // Pending data is found by FindSystemData and FindProbeSetData from here on, so this has to
    // come before the two syncs.
    m_DataStore.ActivateSceneData(sceneHandle);
    // Made on first need, so a project whose scenes carry no GI data starts no worker threads.
    if (!m_UpdateManager && mapping.HasSystemsOrProbesets())
        CreateUpdateManager();
    SyncSystems(&mapping);
    SyncProbeSets(&mapping);
    // The removals queued by the syncs still refer to the old data. Releasing it before they have
    // run would pull it from under the worker.
    if (m_UpdateManager)
        m_UpdateManager->Flush();
    m_DataStore.ReleaseSystemsNotWanted(wantedSystems);
    m_DataStore.ReleaseProbeSetsNotWanted(wantedProbeSets);
    // Probes the scene brought or took away are lit by the outputs at once, not a frame later.
    HandProbeOutputs();
    AssignOutputTextures(mapping);
}

// Connects solved atlases to what is drawn: it gives the lightmap settings one pair of texture IDs
// per atlas, in the mapping's order, and each renderer the index and scale/offset to sample with.
// It has to follow a sync, since it reads the atlas entries that SyncSystems made.
void EnlightenRuntimeManager::AssignOutputTextures(const EnlightenSceneMapping& mapping)
{
    LightmapSettings* settings = Settings();
    if (settings == nullptr)
        return;
    std::vector<LightmapTextureIDs> ids(mapping.GetSystemAtlases().size());
    for (size_t a = 0; a < mapping.GetSystemAtlases().size(); ++a)
    {
        const EnlightenSystemAtlasInformation& info = mapping.GetSystemAtlases()[a];
        auto it = m_AtlasTextures.find(info.atlasHash);
        if (it != m_AtlasTextures.end() && it->second->textures[0] != nullptr)
        {
            ids[a].lightmap = it->second->textures[0]->GetTextureID();
            if (it->second->textures[1] != nullptr)
                ids[a].dirLightmap = it->second->textures[1]->GetTextureID();
            it->second->atlasIndex = int32_t(a);
        }
        else if (info.firstSystemId >= 0 && size_t(info.firstSystemId) < mapping.GetSystems().size())
        {
            const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(info.firstSystemId)];
            // An atlas without a texture keeps a default entry in the list, so the indices of the
            // later ones do not shift. The warning names its first system.
            WarningStringFormat("GI output for inputsystem: %s (%s) is missing.",
                                Hash128ToString(system.inputSystemHash).c_str(),
                                Hash128ToString(system.radiositySystemHash).c_str());
        }
    }
    settings->SetRealtimeLightmapTextureIDs(ids.data(), ids.size());
    for (const EnlightenRendererInformation& record : mapping.GetRenderers())
    {
        Renderer* renderer = dynamic_kolvi_object_cast<Renderer>(FindObjectByInstanceID(record.renderer));
        if (renderer == nullptr || record.systemId < 0 || size_t(record.systemId) >= mapping.GetSystems().size())
            continue;
        const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(record.systemId)];
        const EnlightenSystemAtlasInformation* atlas = mapping.GetSystemAtlas(&system);
        if (atlas == nullptr || atlas->atlasSize < 1)
            continue;
        RadiosityData* data = m_DataStore.FindSystemData(system.radiositySystemHash);
        // Falls back to the atlas size when the system's data is not there; the factors below are
        // then 1 and the system counts as filling the atlas.
        int32_t width = atlas->atlasSize, height = atlas->atlasSize;
        if (data != nullptr)
            data->GetTexelSize(width, height);
        const Vector4f st = EnlightenSceneMapping::GetDynamicLightmapScaleOffset(renderer, record);
        const float size = float(atlas->atlasSize);
        RendererData& rendererData = renderer->GetWritableRendererData();
        rendererData.lightmapIndexDynamic = uint16_t(system.atlasIndex);
        // Turns a scale and offset inside the system into one inside the atlas. Take an atlas of
        // 512, a system of 128 x 64 at offset (256, 0) and st = (0.5, 0.5, 0.25, 0.5). The scale
        // becomes 0.5 * 128 / 512 = 0.125 and 0.5 * 64 / 512 = 0.0625, the offset (32 + 256) / 512
        // = 0.5625 and (32 + 0) / 512 = 0.0625.
        rendererData.lightmapSTDynamic = Vector4f(st.x * float(width) / size, st.y * float(height) / size,
                                                  (st.z * float(width) + float(system.atlasOffsetX)) / size,
                                                  (st.w * float(height) + float(system.atlasOffsetY)) / size);
    }
}

// True when the lighting on screen reflects the inputs sent last: no albedo work is queued, a pass
// started after those inputs was uploaded, and no newer texels wait in an image.
bool EnlightenRuntimeManager::IsConverged() const
{
    return m_UpdateManager && m_PendingAlbedoRenders.empty() && m_PendingAlbedoApplies.empty() && m_OutputSinceInputs &&
           AreOutputsReady();
}

// Checks, for each system, that its solution space is ready and that its atlas textures hold the
// newest published texels. Without systems there is nothing to wait for and the result is true.
bool EnlightenRuntimeManager::AreOutputsReady() const
{
    for (const auto& entry : m_Systems)
    {
        const Enlighten::CpuSystemSolutionSpace* space = entry.second->system->GetSolutionSpace();
        if (space != nullptr && !space->ready.load())
            return false;
        auto found = m_AtlasTextures.find(entry.second->atlasHash);
        if (found == m_AtlasTextures.end())
            continue;
        const AtlasTexture& atlas = *found->second;
        // Non-directional lightmaps never sample the directionality texture.
        for (int t = 0; t < (m_LightmapsMode == 0 ? 1 : 2); ++t)
            if (atlas.textures[t] != nullptr && (atlas.images[t]->NeedsCopy() || !atlas.written[t]))
                return false;
    }
    return true;
}

// Identifies the environment the kit should have. A default hash stands for none, so switching
// realtime environment lighting off shows up as a change like any other. The albedo boost is part
// of the hash.
Hash128 EnlightenRuntimeManager::CurrentEnvironmentHash() const
{
    const RenderSettings* render = GetRenderSettingsPtr();
    const LightmapSettings* settings = Settings();
    // Only realtime environment lighting reaches the kit.
    if (render == nullptr || settings == nullptr || !settings->GetGISettings().IsRealtimeEnvironmentGIEnabled())
        return Hash128();
    return ComputeEnvironmentHash(*render, settings->GetGISettings().m_AlbedoBoost);
}

// Stores a value that stands neither for "no environment" nor for a computed hash in practice, so
// the next UpdateEnvironment sees a difference and sends the environment again.
void EnlightenRuntimeManager::InvalidateEnvironment()
{
    m_EnvironmentHash = Hash128(~uint64_t(0), ~uint64_t(0));
}

// Lets a caller supply the environment's radiance instead of having it made from the skybox. Null
// ends that: with realtime environment lighting on, the next UpdateEnvironment finds another hash
// and processes the skybox again. A wrong count is refused and changes nothing.
bool EnlightenRuntimeManager::SetEnvironmentData(const float* values, size_t count)
{
    if (values == nullptr)
    {
        m_EnvironmentHash = Hash128();
        return true;
    }
    // Six cube faces with four floats per texel make 24 floats for each texel position: a
    // resolution of 16 needs 24 * 16 * 16 = 6144 values.
    const size_t expected = size_t(24) * size_t(m_EnvironmentResolution) * size_t(m_EnvironmentResolution);
    if (count != expected)
        return false;
    m_EnvironmentData.assign(values, values + count);
    if (m_UpdateManager)
    {
        m_UpdateManager->UpdateEnvironment(ToGuid(Hash128(0, 8)), m_EnvironmentResolution, m_EnvironmentData.data());
        m_UpdateManager->MarkAllInputsChanged();
        MarkInputsSent();
    }
    // The supplied data stands while the environment does not change.
    m_EnvironmentHash = CurrentEnvironmentHash();
    return true;
}

// Sends the environment when its hash changed and costs one hash otherwise. Needs an update
// manager, which Update has checked.
void EnlightenRuntimeManager::UpdateEnvironment()
{
    const Hash128 hash = CurrentEnvironmentHash();
    if (hash == m_EnvironmentHash)
        return;
    // Stored before the work is done, so a skybox that cannot be processed is not tried again each
    // frame, but only after the next change.
    m_EnvironmentHash = hash;
    const RenderSettings* render = GetRenderSettingsPtr();
    if (hash == Hash128() || render == nullptr)
    {
        m_UpdateManager->RemoveEnvironment(ToGuid(Hash128(0, 8)));
        // The environment lights all systems, so all of them have to be solved again, not just
        // those with other changes.
        m_UpdateManager->MarkAllInputsChanged();
        MarkInputsSent();
        return;
    }
    std::vector<float> radiance(size_t(m_EnvironmentResolution) * m_EnvironmentResolution * 6 * 4);
    if (ProcessSkybox(*render, m_EnvironmentResolution, radiance.data()))
        m_UpdateManager->UpdateEnvironment(ToGuid(Hash128(0, 8)), m_EnvironmentResolution, radiance.data());
    else
        m_UpdateManager->RemoveEnvironment(ToGuid(Hash128(0, 8)));
    m_UpdateManager->MarkAllInputsChanged();
    MarkInputsSent();
}

// Translates a light into the kit's input and queues it. Returns false, with nothing sent, for a
// type the kit is not given; UpdateLights then leaves it out of m_AppliedLights.
bool EnlightenRuntimeManager::SendLight(const Hash128& key, const GIKitLight& light)
{
    Enlighten::LightInput input;
    switch (light.type)
    {
    case kLightDirectional:
        input.type = Enlighten::kLightDirectional;
        break;
    case kLightPoint:
        input.type = Enlighten::kLightPoint;
        break;
    case kLightSpot:
        input.type = Enlighten::kLightSpot;
        break;
    default:
        return false; // area lights are never sent
    }
    input.id = ToGuid(key);
    std::copy(light.position, light.position + 3, input.position);
    std::copy(light.direction, light.direction + 3, input.direction);
    std::copy(light.colour, light.colour + 3, input.colour);
    // Directional lights have neither range nor distance falloff, so those fields keep their
    // defaults and no table is built for them.
    if (input.type != Enlighten::kLightDirectional)
    {
        input.range = light.range;
        input.extra = light.extra;
        // Tables are cached by falloff model and range, so lights that agree in both share one.
        // The 16 values are copied into the input, which leaves UpdateLights free to prune the
        // table later.
        const GILightFalloffTable& table = m_FalloffTables.Get(light.falloffModel, light.range);
        std::copy(table.values, table.values + 16, input.falloff);
    }
    if (input.type == Enlighten::kLightSpot)
    {
        input.spotAngle = light.spotAngle;
        input.innerSpotAngle = light.innerSpotAngle;
    }
    m_UpdateManager->UpdateLight(input);
    return true;
}

// Sends the difference between the lights wanted now and those the kit has. The map is keyed by
// hash, and a light found under the same key is not sent again; a changed light arrives under a
// new key and is handled as one removal and one addition.
void EnlightenRuntimeManager::UpdateLights()
{
    m_SceneLights->Update();
    Hash128 listHash;
    const std::vector<GILightRecord>& records = m_SceneLights->GetLights(RealtimeGIEnabled(), listHash);
    std::map<Hash128, GIKitLight> lights;
    for (const GILightRecord& record : records)
    {
        GIKitLight light;
        // Two records with the same hash collapse into one entry, as emplace keeps the first.
        if (KitLightFromRecord(record, light))
            lights.emplace(GILightRecordHash(record), light);
    }
    // A light the scene lights track reaches the kit through them alone (reported visible
    // too, it would light the systems twice).
    for (const FrameLight& frame : m_FrameLights)
        if (!m_SceneLights->IsTracked(frame.ownerInstanceID))
            lights.emplace(frame.key, frame.light);

    // One hash of the keys tells whether the set changed at all.
    Hash128 keys;
    // A std::map is walked in key order, so the combined hash does not depend on the order in
    // which the lights were collected.
    for (const auto& entry : lights)
        keys.Append(&entry.first, sizeof(Hash128));
    if (keys == m_AppliedLightsHash && lights.size() == m_AppliedLights.size())
        return;
    bool changed = false;
    for (auto it = m_AppliedLights.begin(); it != m_AppliedLights.end();)
    {
        if (lights.count(it->first) != 0)
        {
            ++it;
            continue;
        }
        m_UpdateManager->RemoveLight(ToGuid(it->first));
        it = m_AppliedLights.erase(it);
        changed = true;
    }
    for (const auto& entry : lights)
        if (m_AppliedLights.count(entry.first) == 0 && SendLight(entry.first, entry.second))
        {
            m_AppliedLights.emplace(entry.first, entry.second);
            changed = true;
        }
    if (changed)
        MarkInputsSent();
    // Lights the kit could not take (area lights) are tried again next frame.
    m_AppliedLightsHash = m_AppliedLights.size() == lights.size() ? keys : Hash128();

    // Tables no light uses any more go once they outnumber the lights twice over.
    if (m_FalloffTables.GetCount() > 2 * lights.size())
    {
        std::set<Hash128> used;
        for (const auto& entry : lights)
            used.insert(GILightFalloffKey(entry.second.falloffModel, entry.second.range));
        m_FalloffTables.Prune([&](const Hash128& key) { return used.count(key) != 0; });
    }
}

// Finds renderers whose materials changed since the last call and queues their systems for an
// albedo render. It works by comparing hashes, so edits need no notification; the price is a hash
// of all materials of the mapped renderers per call.
void EnlightenRuntimeManager::QueueChangedMaterials(const EnlightenSceneMapping& mapping)
{
    const LightmapSettings* settings = Settings();
    const float albedoBoost = settings != nullptr ? settings->GetGISettings().m_AlbedoBoost : 1.0f;
    for (size_t s = 0; s < mapping.GetSystems().size(); ++s)
    {
        const EnlightenSystemInformation& system = mapping.GetSystems()[s];
        // Systems that are not in the kit are skipped without storing a hash, so their renderers
        // still count as changed once the system is added.
        if (m_Systems.count(system.inputSystemHash) == 0)
            continue;
        for (uint32_t r = system.rendererIndex;
             r < system.rendererIndex + system.rendererSize && r < mapping.GetRenderers().size(); ++r)
        {
            const int32_t id = mapping.GetRenderers()[r].renderer;
            Renderer* renderer = dynamic_kolvi_object_cast<Renderer>(FindObjectByInstanceID(id));
            if (renderer == nullptr)
                continue;
            Hash128 hash;
            for (int m = 0; m < renderer->GetMaterialCount(); ++m)
            {
                // The albedo boost goes into each material's hash, so changing that setting
                // renders all systems again. Slots are appended in order, so swapping two
                // materials counts as a change too.
                const Hash128 material = ComputeMaterialHash(renderer->GetMaterial(m), albedoBoost);
                hash.Append(&material, sizeof(material));
            }
            // A renderer seen for the first time gets a default hash here, which differs from a
            // computed one and so queues its system.
            Hash128& known = m_MaterialHashes[id];
            if (known != hash)
            {
                known = hash;
                m_PendingAlbedoRenders.insert(system.inputSystemHash);
            }
        }
    }
}

// Gathers what an albedo render needs: the system's data as the result, its texel size, and one
// entry per renderer with its place in the system's texture. It returns null if the data, its
// textures or the system's place in the mapping cannot be found. Both the start and the finish of
// an asynchronous render call it, since the data may have changed in between.
RadiosityData* EnlightenRuntimeManager::AlbedoRenderData(const Hash128& systemId, const EnlightenSceneMapping& mapping,
                                                         std::vector<AlbedoRenderEntry>& entries, int32_t& width,
                                                         int32_t& height)
{
    auto hash = m_DataHashes.find(systemId);
    RadiosityData* data = hash != m_DataHashes.end() ? m_DataStore.FindSystemData(hash->second) : nullptr;
    if (data == nullptr || !data->GetTexelSize(width, height) || data->GetAlbedoTextureData() == nullptr ||
        data->GetEmissiveTextureData() == nullptr)
        return nullptr;
    const int systemIndex = mapping.FindSystemIndex(systemId);
    if (systemIndex < 0)
        return nullptr;
    const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(systemIndex)];
    entries.clear();
    for (uint32_t r = system.rendererIndex;
         r < system.rendererIndex + system.rendererSize && r < mapping.GetRenderers().size(); ++r)
    {
        const EnlightenRendererInformation& record = mapping.GetRenderers()[r];
        Renderer* owner = dynamic_kolvi_object_cast<Renderer>(FindObjectByInstanceID(record.renderer));
        AlbedoRenderEntry entry;
        entry.rendererInstanceID = record.renderer;
        entry.lightmapST = EnlightenSceneMapping::GetDynamicLightmapScaleOffset(owner, record);
        entries.push_back(entry);
    }
    return data;
}

// Rebuilds the kit's two input buffers from the textures last rendered. Albedo has 4 bytes per
// texel and emissive 8, so a width of 64 gives pitches of 256 and 512 bytes. ApplyAlbedo later
// updates these buffers and hands them over.
bool EnlightenRuntimeManager::InitialiseAlbedoBuffers(RadiosityData& data, int32_t width, int32_t height)
{
    const Enlighten::TextureDescription albedoTexture{data.albedoTextureData, width, height, width * 4};
    const Enlighten::TextureDescription emissiveTexture{data.emissiveTextureData, width, height, width * 8};
    return Enlighten::InitialiseAlbedoBufferFromTexture(data.GetDynamicMaterialWorkspace(), data.materialData,
                                                        albedoTexture, 1, data.GetAlbedoBuffer()) &&
           Enlighten::InitialiseEmissiveBufferFromTexture(data.GetDynamicMaterialWorkspace(), data.materialData,
                                                          emissiveTexture, 1, data.GetEmissiveBuffer());
}

// Renders a system's albedo and emission and waits for the result. Drawing happens at twice the
// size in both directions, and the chart mask guides the reduction: a system of 64 x 32 is drawn
// at 128 x 64 and ends in 8192 bytes of albedo and 16384 of emission.
bool EnlightenRuntimeManager::RenderSystemAlbedo(const Hash128& systemId, const EnlightenSceneMapping& mapping)
{
    std::vector<AlbedoRenderEntry> entries;
    int32_t width = 0, height = 0;
    RadiosityData* data = AlbedoRenderData(systemId, mapping, entries, width, height);
    if (data == nullptr)
        return false;
    std::vector<uint8_t> albedo(size_t(width) * height * 4), emissive(size_t(width) * height * 8);
    if (!RenderAlbedo(entries, width * 2, height * 2, data->chartMask, albedo.data()) ||
        !RenderEmissive(entries, width * 2, height * 2, data->chartMask, emissive.data(), kRenderRealtimeEmissive))
        return false;
    // Copied only after both renders succeeded, so a failure leaves the earlier pair of textures
    // in place instead of mixing old and new.
    std::memcpy(data->albedoTextureData, albedo.data(), albedo.size());
    std::memcpy(data->emissiveTextureData, emissive.data(), emissive.size());
    return InitialiseAlbedoBuffers(*data, width, height);
}

// Works through the queue until it is empty or the time is up. The budget is tested after a render
// and not before, so at least one system gets done per call even with a budget of 0. False means
// the time ran out, which can also happen on the last system.
bool EnlightenRuntimeManager::ProcessAlbedoRendersSync(const EnlightenSceneMapping& mapping, int32_t budget,
                                                       const std::function<int64_t()>& elapsed)
{
    while (!m_PendingAlbedoRenders.empty())
    {
        // Taken as a copy, because the set element it comes from is erased below.
        const Hash128 id = *m_PendingAlbedoRenders.begin();
        if (RenderSystemAlbedo(id, mapping))
            m_PendingAlbedoApplies.insert(id);
        // A render that failed is dropped: a later request renders the system again.
        m_PendingAlbedoRenders.erase(m_PendingAlbedoRenders.begin());
        if (elapsed() >= budget)
            return false;
    }
    return true;
}

// Walks the queue once and moves each system one step on: start a read-back, leave one that is
// under way, or take in a finished one. False means that the budget ran out or that the system
// finished last stood at the end of the queue. True means the walk reached the end, with
// read-backs possibly still running.
bool EnlightenRuntimeManager::ProcessAlbedoRendersAsync(const EnlightenSceneMapping& mapping, int32_t budget,
                                                        const std::function<int64_t()>& elapsed)
{
    for (auto it = m_PendingAlbedoRenders.begin(); it != m_PendingAlbedoRenders.end();)
    {
        const Hash128 id = *it;
        auto record = m_AlbedoReadbacks.find(id);
        bool completed = false;
        if (record == m_AlbedoReadbacks.end())
        {
            // Started now, finished in a later frame; a start that fails is tried next pass.
            std::vector<AlbedoRenderEntry> entries;
            int32_t width = 0, height = 0;
            std::unique_ptr<AlbedoReadback> readback(new AlbedoReadback());
            // The read-back is stored only if both renders were started. Otherwise it is destroyed
            // here and the system, still queued, starts afresh.
            if (AlbedoRenderData(id, mapping, entries, width, height) != nullptr &&
                RenderAlbedoAsync(entries, width * 2, height * 2, *readback) &&
                RenderEmissiveAsync(entries, width * 2, height * 2, kRenderRealtimeEmissive, *readback))
                m_AlbedoReadbacks.emplace(id, std::move(readback));
            ++it;
        }
        else if (record->second->IsPending())
            ++it;
        else
        {
            std::vector<AlbedoRenderEntry> entries;
            int32_t width = 0, height = 0;
            RadiosityData* data = AlbedoRenderData(id, mapping, entries, width, height);
            std::vector<uint8_t> albedo(size_t(width) * height * 4), emissive(size_t(width) * height * 8);
            // The system's data may have been replaced since the render began. The buffers have
            // the current size while the read-back has the old one, so a result of another size is
            // thrown away.
            if (data != nullptr && record->second->width == width * 2 && record->second->height == height * 2 &&
                FinishAlbedoReadback(*record->second, data->chartMask, albedo.data(), emissive.data()))
            {
                std::memcpy(data->albedoTextureData, albedo.data(), albedo.size());
                std::memcpy(data->emissiveTextureData, emissive.data(), emissive.size());
                if (InitialiseAlbedoBuffers(*data, width, height))
                    m_PendingAlbedoApplies.insert(id);
            }
            // Done whether the result was usable or not, so a failed read-back is dropped from the
            // queue like a failed synchronous render.
            m_AlbedoReadbacks.erase(record);
            it = m_PendingAlbedoRenders.erase(it);
            completed = true;
        }
        if (elapsed() >= budget || (completed && it == m_PendingAlbedoRenders.end()))
            return false;
    }
    return true;
}

// Hands a system's surface colours to the kit. On failure it logs which data or buffer was absent
// and returns false, and Update leaves the system in the queue.
bool EnlightenRuntimeManager::ApplyAlbedo(const Hash128& systemId)
{
    auto hash = m_DataHashes.find(systemId);
    const Hash128 dataHash = hash != m_DataHashes.end() ? hash->second : Hash128();
    RadiosityData* data = m_DataStore.FindSystemData(dataHash);
    if (data == nullptr)
    {
        ErrorStringFormat("Failed to apply albedo. SystemCoreData %s not found.", Hash128ToString(dataHash).c_str());
        return false;
    }
    if (data->albedoBuffer == nullptr || data->emissiveBuffer == nullptr || data->dynamicMaterialWorkspace == nullptr ||
        data->materialData == nullptr)
    {
        ErrorStringFormat("ApplyAlbedo: missing buffer... albedo:%p emissive:%p materialWS:%p materialData:%p.",
                          static_cast<void*>(data->albedoBuffer), static_cast<void*>(data->emissiveBuffer),
                          static_cast<void*>(data->dynamicMaterialWorkspace), static_cast<void*>(data->materialData));
        return false;
    }
    // Both buffers take in the dynamic materials, such as a colour set by
    // SetRendererEmissiveColor, before the kit gets to see them.
    Enlighten::UpdateAlbedoBuffer(data->dynamicMaterialWorkspace, data->materialData, data->albedoBuffer);
    Enlighten::UpdateEmissiveBuffer(data->dynamicMaterialWorkspace, data->materialData, data->emissiveBuffer);
    Enlighten::SystemAlbedoData albedo;
    albedo.albedo = data->albedoBuffer;
    albedo.emissive = data->emissiveBuffer;
    m_UpdateManager->SetSystemAlbedoData(ToGuid(systemId), albedo);
    MarkInputsSent();
    return true;
}

// Notes how many passes were queued when inputs last changed, and withdraws the claim that the
// outputs reflect them. It is called after each kind of input is sent.
void EnlightenRuntimeManager::MarkInputsSent()
{
    m_InputsSentAtPass = m_UpdateManager ? m_UpdateManager->GetQueuedPasses() : 0;
    m_OutputSinceInputs = false;
}

// Copies newly published texels from the shared images into the atlas textures and sends those to
// the device. Returns true if at least one texture was applied. It also decides whether the
// outputs have caught up with the last inputs, which IsConverged relies on.
bool EnlightenRuntimeManager::UploadOutputs()
{
    // A pass queued after the inputs were sent has finished: what this upload copies is at
    // least its output.
    const bool afterInputs = m_UpdateManager && m_UpdateManager->GetCompletedPasses() > m_InputsSentAtPass;
    bool uploaded = false;
    for (auto& entry : m_AtlasTextures)
    {
        AtlasTexture& atlas = *entry.second;
        for (int t = 0; t < 3; ++t)
        {
            Texture2D* texture = atlas.textures[t];
            SharedTextureData* data = texture != nullptr ? texture->GetWritableImageData() : nullptr;
            if (data == nullptr)
                continue;
            // The kit's worker may be publishing the next pass: the copy takes the image's lock.
            const bool changed =
                t < 2 ? atlas.images[t]->TakeChanged(static_cast<uint8_t*>(data->GetData()), data->GetDataSize())
                      : false;
            if (!changed && !atlas.needsUpload[t])
                continue;
            atlas.needsUpload[t] = false;
            // Reached for changed solver output or for texels flagged by needsUpload; only solver
            // output marks the texture as written.
            texture->Apply(false, false);
            if (changed)
                atlas.written[t] = true;
            uploaded = true;
        }
    }
    if (afterInputs && AreOutputsReady())
        m_OutputSinceInputs = true;
    return uploaded;
}

// Hands the probes over only when the kit wrote new values. The sum of the sets' output versions
// serves as one number to compare, so a new output of a single set is enough.
void EnlightenRuntimeManager::UpdateProbeOutputs()
{
    int32_t version = 0;
    for (auto& entry : m_ProbeSets)
        version += entry.second->outputVersion.load();
    if (version == m_ProbeOutputVersion)
        return;
    m_ProbeOutputVersion = version;
    HandProbeOutputs();
}

// Gives the light probes their realtime coefficients in one call. The values go through
// m_ProbeCopies, so that the worker can go on writing m_ProbeOutputs meanwhile.
void EnlightenRuntimeManager::HandProbeOutputs()
{
    LightProbes* probes = GetLightProbes();
    // The outputs were laid out for a certain number of probes. If the current object has another
    // number, nothing is handed over until SyncProbeSets has placed the sets anew.
    if (probes == nullptr || size_t(probes->GetProbeCount()) * 27 != m_ProbeOutputs.size())
        return;
    // The worker writes each set's part of the outputs under the set's lock.
    for (auto& entry : m_ProbeSets)
    {
        Enlighten::BaseProbeSet* set = entry.second;
        const size_t offset = size_t(set->output - m_ProbeOutputs.data());
        if (set->output >= m_ProbeOutputs.data() && offset + size_t(set->probeCount) * 27 <= m_ProbeOutputs.size())
            Enlighten::CopyProbeSetOutput(*set, m_ProbeCopies.data() + offset);
    }
    std::vector<SphericalHarmonicsL2> coefficients(size_t(probes->GetProbeCount()));
    // Probe k takes floats k * 27 to k * 27 + 26. Probes that no set covers keep the zeros from
    // the last assign.
    for (size_t k = 0; k < coefficients.size(); ++k)
        std::memcpy(coefficients[k].sh, &m_ProbeCopies[k * 27], 27 * sizeof(float));
    probes->SetRealtimeCoefficients(coefficients.data(), coefficients.size());
}

// The per-frame step. It rebuilds the update manager if needed, renders albedo within the time
// budget, sends environment, lights and scales, applies finished albedo, queues a pass and uploads
// results. Each early return leaves its work queued for a later frame.
void EnlightenRuntimeManager::Update()
{
    LightmapSettings* settings = Settings();
    // Batch and headless runs draw nothing that realtime GI could light.
    if (settings == nullptr || !RealtimeGIEnabled() || !m_UpdateManager || IsBatchmode() || IsHeadless())
        return;
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    // These three are built into the update manager, so a change to one of them takes a new
    // manager, new systems and new probe sets, and after that a new binding of the textures.
    if (RealtimeGIWorkerThreadCount(tier != nullptr ? tier->realtimeGICPUUsage : 0, m_ProcessorCount) !=
            m_WorkerThreadCount ||
        g_OutputTextureFormats[0] != m_IrradianceFormat || settings->GetLightmapsMode() != m_LightmapsMode)
    {
        CreateUpdateManager();
        SyncSystems(&settings->GetEnlightenSceneMapping());
        SyncProbeSets(&settings->GetEnlightenSceneMapping());
        AssignOutputTextures(settings->GetEnlightenSceneMapping());
    }
    // Another light probe set (a scene came or went) places the probe sets anew.
    const LightProbes* probes = GetLightProbes();
    if ((probes != nullptr ? probes->GetInstanceID() : 0) != m_SyncedLightProbes ||
        (probes != nullptr ? size_t(probes->GetProbeCount()) : 0) != m_SyncedProbeCount)
        SyncProbeSets(&settings->GetEnlightenSceneMapping());
    // Set before the suspend and busy checks, so the flag stays current in frames that do no
    // further work.
    m_Ready = AreOutputsReady();
    if (m_Suspended.load())
        return;
    // The frame waits for the worker; what it finished reaches the textures once it can take
    // the next pass.
    if (m_UpdateManager->IsWorkerBusy() && !m_SynchronousUpdate)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const auto start = std::chrono::steady_clock::now();
    // One budget in milliseconds, counted from start, covers the renders and the applies together.
    // Renders that use it up leave room for a single apply, as that loop tests the time after
    // each.
    const int32_t budget = settings->GetGISettings().m_RealtimeGIParameter;
    auto elapsed = [&] { return BudgetMillisecondsOf(std::chrono::steady_clock::now() - start); };
    QueueChangedMaterials(mapping);
    const size_t pending = m_PendingAlbedoRenders.size();
    const size_t previous = m_PreviousPendingRenders;
    // Compared next frame to see whether the queue got shorter.
    m_PreviousPendingRenders = pending;
    // Read-backs that do not stall the frame where the device has them, in either update mode.
    const bool rendered = m_AllowAsyncAlbedo && GetGraphicsCaps().supportsAsyncGPUReadback
                              ? ProcessAlbedoRendersAsync(mapping, budget, elapsed)
                              : ProcessAlbedoRendersSync(mapping, budget, elapsed);
    if (!rendered)
    {
        // While renders are unfinished the rest waits, unless the queue stopped shrinking for
        // four frames (then it goes on with what it has).
        const int32_t unfinished = m_UnfinishedFrames++;
        // The counter is read before it goes up: starting from 0, the values 0 to 3 return here.
        // At 4 the frame goes on if the queue is not shorter than in the last one, and the count
        // starts over.
        if (pending < previous || unfinished < 4)
            return;
        m_UnfinishedFrames = 0;
    }
    // Inputs go in before the pass is queued below, so that this very pass already solves with
    // them.
    UpdateEnvironment();
    UpdateLights();
    SendWorkerProperties(false);
    const bool applying = !m_PendingAlbedoApplies.empty();
    while (!m_PendingAlbedoApplies.empty())
    {
        const Hash128 id = *m_PendingAlbedoApplies.begin();
        if (ApplyAlbedo(id))
            m_PendingAlbedoApplies.erase(m_PendingAlbedoApplies.begin());
        else
        {
            ErrorString("Failed to issue albedo update.");
            break;
        }
        // Surfaces light one another across systems, so once the last waiting apply has gone
        // through all systems are marked for solving. Doing it once at the end spares a full solve
        // per applied system.
        if (m_PendingAlbedoApplies.empty())
            m_UpdateManager->MarkAllInputsChanged();
        if (elapsed() >= budget)
            break;
    }
    if (applying)
        ++m_AlbedoVersion;
    // A pass solves the systems whose inputs changed; the synchronous update solves them all
    // to completion (after whatever was still in flight).
    if (m_SynchronousUpdate)
    {
        // The first flush finishes passes queued with older inputs and the second waits for the
        // one just queued, so the upload below finds its result in this same frame.
        m_UpdateManager->Flush();
        m_UpdateManager->MarkAllInputsChanged();
        m_UpdateManager->Update();
        m_UpdateManager->Flush();
    }
    else
        m_UpdateManager->Update();
    ++m_UpdateCount;
    if (m_TrackOutputUploads)
    {
        // Moves the version only when a texture really changed, so whoever compares versions is
        // not woken for nothing.
        if (UploadOutputs())
            ++m_OutputTextureVersion;
        UpdateProbeOutputs();
    }
    // Atlases without systems go last. Until then, a system that is removed and added again in one
    // sync round finds its atlas still there.
    for (auto it = m_AtlasTextures.begin(); it != m_AtlasTextures.end();)
    {
        if (it->second->users > 0)
        {
            ++it;
            continue;
        }
        it->second->Release();
        it = m_AtlasTextures.erase(it);
    }
}

// The leading :: in the body picks the free function of the same name. Without it the name would
// mean this method, and the call would never end.
void EnlightenRuntimeManager::PrepareSceneLoad(int32_t sceneHandle)
{
    ::PrepareSceneLoad(sceneHandle);
}

void EnlightenRuntimeManager::SetSceneLighting(int32_t sceneHandle, Object* lightmapSettings)
{
    ::SetSceneLighting(sceneHandle, lightmapSettings);
}

void EnlightenRuntimeManager::UpdateDuringSceneLoad()
{
    UpdateRealtimeGIDuringLoad();
}

EnlightenRuntimeManager* GetEnlightenRuntimeManager()
{
    return g_Manager;
}

// Creates the manager and hooks it into the player loop and the global callbacks. A second call
// while it exists does nothing.
void InitializeEnlightenRuntime()
{
    if (g_Manager != nullptr)
        return;
    // Installed first, so messages the kit emits while the manager is being made are logged.
    Geo::SetLogHandler(&LogKitMessage);
    g_Manager = KOLVI_NEW(EnlightenRuntimeManager, kMemGI)();
    IEnlighten::Set(g_Manager);
    PlayerLoop::SetStepFunction("PostLateUpdate/EnlightenRuntimeUpdate", &RuntimeUpdateStep);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Tested before registering, so a hook is not entered twice and run twice per event.
    if (!callbacks.sceneObjectsAwakened.IsRegistered(&SceneObjectsAwakened))
        callbacks.sceneObjectsAwakened.Register(&SceneObjectsAwakened);
    if (!callbacks.sceneUnloaded.IsRegistered(&SceneUnloaded))
        callbacks.sceneUnloaded.Register(&SceneUnloaded);
    if (!callbacks.playerWillShutdown.IsRegistered(&ShutdownStep))
        callbacks.playerWillShutdown.Register(&ShutdownStep);
    if (!callbacks.graphicsCapsInitialized.IsRegistered(&GraphicsCapsInitialized))
        callbacks.graphicsCapsInitialized.Register(&GraphicsCapsInitialized);
    // The device may be made already (the runtime starting after it).
    EnlightenRuntimeManager::ChooseIrradianceFormat();
}

// Undoes the initialisation. Hooks and the loop step go first, so that none of them can reach the
// manager while it is being destroyed. Without a manager it does nothing.
void CleanupEnlightenRuntime()
{
    if (g_Manager == nullptr)
        return;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneObjectsAwakened.Unregister(&SceneObjectsAwakened);
    callbacks.sceneUnloaded.Unregister(&SceneUnloaded);
    callbacks.playerWillShutdown.Unregister(&ShutdownStep);
    callbacks.graphicsCapsInitialized.Unregister(&GraphicsCapsInitialized);
    PlayerLoop::SetStepFunction("PostLateUpdate/EnlightenRuntimeUpdate", nullptr);
    IEnlighten::Set(nullptr);
    KOLVI_DELETE(g_Manager, kMemGI);
    g_Manager = nullptr;
    // Comes after the delete, because the destructor still flushes the kit and its messages should
    // reach the log.
    Geo::SetLogHandler(nullptr);
}
