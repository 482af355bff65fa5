/*
 * Keeps the lightmap list, the light probe reference and the global illumination settings, and
 * publishes what others read through a reference-counted block. Setters and loading first make
 * that block unique, so whoever holds a handle from AcquireSharedData keeps seeing the values as
 * they were. The static texture IDs in the block are derived from m_Lightmaps, so appending,
 * removing, copying and waking after a load all end by rebuilding them. A table of scene ranges is
 * kept in step with the list, and removing a scene reports how later indices move. Transfer also
 * converts data stored under older versions.
 */
#include "Runtime/Lighting/LightmapSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettingsManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Generated/CoreInvokeWrappers.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <type_traits>

namespace
{
    void InitializeLightmapSettingsClass()
    {
        LightmapSettingsManager::Initialize();
    }

    void CleanupLightmapSettingsClass()
    {
        LightmapSettingsManager::Cleanup();
    }
} // namespace

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(LightmapSettings, "LightmapSettings", "Core", 157,
                                        &InitializeLightmapSettingsClass, nullptr, &CleanupLightmapSettingsClass)
IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

namespace
{
    bool g_RealtimeLightmapsAreHDR = false;

    // The upgrade code sits behind this in if constexpr, so it is compiled just for the reader
    // that looks fields up by name and can ask which version was stored.
    template <class TransferFunction> constexpr bool IsSafeRead()
    {
        return std::is_same_v<TransferFunction, SafeBinaryRead>;
    }
} // namespace

const char* LightmapsModeName(int32_t mode)
{
    return mode == kNonDirectionalLightmapsMode ? "Non-Directional" : "Directional";
}

template <class TransferFunction> void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    transfer.Transfer(m_DirLightmap, "m_DirLightmap");
    transfer.Transfer(m_ShadowMask, "m_ShadowMask");
    if constexpr (IsSafeRead<TransferFunction>())
        if (transfer.StoredVersionAtMost(1))
            transfer.Transfer(m_DirLightmap, "m_IndirectLightmap");
}

template <class TransferFunction> void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BounceScale, "m_BounceScale");
    transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
    transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
    transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    transfer.Align();
    if constexpr (IsSafeRead<TransferFunction>())
        if (transfer.StoredVersionAtMost(1))
        {
            bool dynamicEnvironment = false;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            // Version 1 data has a flag instead of the mode: a stored false becomes 1, while a
            // stored true or an absent flag becomes 0.
            m_EnvironmentLightingMode = transfer.DidReadLastProperty() && !dynamicEnvironment ? 1u : 0u;
        }
}

INSTANTIATE_TEMPLATE_TRANSFER(LightmapData)
INSTANTIATE_TEMPLATE_TRANSFER(GISettings)

bool IsLightmapBakeTypeSupported(int32_t bakeType)
{
    // Only the render pipeline's own yes counts: an answer that raised or never came (no core
    // module to ask) leaves the byte at 0, and the bake type unsupported.
    uint8_t supported = 0;
    const ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr || !manager->HasAssembly("KolviEngine.CoreModule.dll"))
        return supported != 0;
    InvokeSupportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef(bakeType, &supported);
    return supported != 0;
}

bool GISettings::IsRealtimeGIEnabled() const
{
    // The stored flag is tested first, so the managed side is asked only when realtime lightmaps
    // are switched on.
    return m_EnableRealtimeLightmaps && IsLightmapBakeTypeSupported(4);
}

bool GISettings::IsRealtimeEnvironmentGIEnabled() const
{
    // With realtime GI on, mode 1 gives false while baked lightmaps are enabled and true once they
    // are disabled.
    return IsRealtimeGIEnabled() && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps);
}

// --- Shared block ---

LightmapSettingsSharedData::LightmapSettingsSharedData()
    : m_StaticIDs(kMemDynamicArray), m_RealtimeIDs(kMemDynamicArray)
{
}

// The reference count is not copied: the new block starts with its own single reference, however
// many the old one had. The ID arrays are full copies.
LightmapSettingsSharedData::LightmapSettingsSharedData(const LightmapSettingsSharedData& other)
    : m_LightmapsMode(other.m_LightmapsMode), m_AnyShadowMask(other.m_AnyShadowMask), m_StaticIDs(kMemDynamicArray),
      m_RealtimeIDs(kMemDynamicArray), m_GISettings(other.m_GISettings)
{
    m_StaticIDs.assign(other.m_StaticIDs.begin(), other.m_StaticIDs.end());
    m_RealtimeIDs.assign(other.m_RealtimeIDs.begin(), other.m_RealtimeIDs.end());
}

void LightmapSettingsSharedData::Release() const
{
    // fetch_sub returns the count from before the call, so 1 means this was the last reference.
    // With two holders the first Release sees 2 and returns, the second sees 1 and deletes the
    // block.
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    LightmapSettingsSharedData* self = const_cast<LightmapSettingsSharedData*>(this);
    KOLVI_DELETE(self, kMemDefault);
}

LightmapSettingsSharedDataRef& LightmapSettingsSharedDataRef::operator=(LightmapSettingsSharedDataRef&& other) noexcept
{
    // Moves the reference across without touching its count. The self check matters, since Reset
    // would otherwise drop the very reference being moved.
    if (this != &other)
    {
        Reset();
        m_Data = other.m_Data;
        other.m_Data = nullptr;
    }
    return *this;
}

void LightmapSettingsSharedDataRef::Reset()
{
    if (m_Data != nullptr)
        m_Data->Release();
    m_Data = nullptr;
}

// --- Settings ---

LightmapSettings::LightmapSettings(MemLabelId label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_SharedData(nullptr), m_Lightmaps(kMemDynamicArray),
      m_LightmapSceneRanges(kMemDynamicArray)
{
    // Makes m_SharedData non-null from construction on; AcquireSharedData and others use it
    // without a test.
    GetOrCreateLightingDefaults(*this);
}

LightmapSettings::~LightmapSettings()
{
    if (m_SharedData != nullptr)
        m_SharedData->Release();
}

LightmapSettingsSharedData& GetOrCreateLightingDefaults(LightmapSettings& settings)
{
    // A fresh record holds one reference (the settings') and the defaults: combined
    // directional lightmaps, no lightmap IDs, no shadow mask, the default GI settings.
    if (settings.m_SharedData == nullptr)
        settings.m_SharedData = KOLVI_NEW(LightmapSettingsSharedData, kMemDefault)();
    return *settings.m_SharedData;
}

template <class TransferFunction> void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(11);
    // Reading writes straight into the shared block, so it is separated from other holders first;
    // writing leaves it as it is.
    if (transfer.IsReading())
        MakeSharedDataUnique();
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Align();
    transfer.Transfer(m_SharedData->m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_SharedData->m_GISettings, "m_GISettings");
    transfer.Transfer(m_UseShadowmask, "m_UseShadowmask");
    // The ranges are not stored, and old ones would describe a list that has just been replaced.
    if (transfer.IsReading())
        m_LightmapSceneRanges.clear();
    if constexpr (IsSafeRead<TransferFunction>())
    {
        GISettings& gi = m_SharedData->m_GISettings;
        if (transfer.StoredVersionAtMost(3))
            m_SharedData->m_LightmapsMode = kCombinedDirectionalLightmapsMode;
        if (transfer.StoredVersionAtMost(1))
        {
            gi.m_EnableBakedLightmaps = true;
            gi.m_EnableRealtimeLightmaps = false;
        }
        if (transfer.StoredVersionAtMost(8) && m_SharedData->m_LightmapsMode > 1)
            m_SharedData->m_LightmapsMode = kCombinedDirectionalLightmapsMode;
        if (transfer.StoredVersionAtMost(9))
        {
            int32_t shadowMaskMode = 0;
            transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
            // Up to version 9 the setting is a number: 0 or an absent field gives false, 1 or more
            // gives true.
            m_UseShadowmask = transfer.DidReadLastProperty() && shadowMaskMode > 0;
        }
        // This older name differs from the current one in the capital M alone, so the by-name
        // reader has to be asked for it separately.
        if (transfer.StoredVersionAtMost(10))
            transfer.Transfer(m_UseShadowmask, "m_UseShadowMask");
    }
}

void LightmapSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    RebuildLightmapTextureIDs();
}

void LightmapSettings::Reset()
{
    Super::Reset();
    m_UseShadowmask = true;
    MakeSharedDataUnique();
    m_SharedData->m_GISettings = GISettings();
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    return m_LightProbes;
}

void LightmapSettings::SetLightProbes(LightProbes* probes)
{
    m_LightProbes = probes;
}

bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetProbeCount() > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetTetrahedraCount() > 0;
}

LightmapSettingsSharedDataRef LightmapSettings::AcquireSharedData() const
{
    m_SharedData->Retain();
    return LightmapSettingsSharedDataRef(m_SharedData);
}

// Copy-on-write step that has to come before a write to the shared block. With a count of 1 it
// changes nothing; with 2 it copies the block, drops the old one to 1 and points the settings at
// the copy. References into the block taken earlier then still refer to the old one.
void LightmapSettings::MakeSharedDataUnique()
{
    GetOrCreateLightingDefaults(*this);
    if (m_SharedData->GetRefCount() == 1)
        return;
    LightmapSettingsSharedData* copy = KOLVI_NEW(LightmapSettingsSharedData, kMemDefault)(*m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

TextureID GetTextureIDOrBlack(const Texture* texture)
{
    return texture != nullptr ? texture->GetTextureID() : GetBlackTextureID();
}

void LightmapSettings::RebuildLightmapTextureIDs()
{
    MakeSharedDataUnique();
    dynamic_array<LightmapTextureIDs>& ids = m_SharedData->m_StaticIDs;
    ids.clear();
    // One entry per lightmap, so an index into m_Lightmaps is also valid here; empty texture slots
    // get the black texture's ID.
    ids.resize_initialized(m_Lightmaps.size());
    bool anyShadowMask = false;
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        const Texture2D* shadowMask = m_Lightmaps[i].m_ShadowMask;
        ids[i].lightmap = GetTextureIDOrBlack(static_cast<Texture2D*>(m_Lightmaps[i].m_Lightmap));
        ids[i].dirLightmap = GetTextureIDOrBlack(static_cast<Texture2D*>(m_Lightmaps[i].m_DirLightmap));
        ids[i].shadowMask = GetTextureIDOrBlack(shadowMask);
        anyShadowMask = anyShadowMask || shadowMask != nullptr;
    }
    m_SharedData->m_AnyShadowMask = anyShadowMask;
}

void LightmapSettings::SetRealtimeLightmapTextureIDs(const LightmapTextureIDs* ids, size_t count)
{
    MakeSharedDataUnique();
    m_SharedData->m_RealtimeIDs.clear();
    if (ids != nullptr && count > 0)
        m_SharedData->m_RealtimeIDs.assign(ids, ids + count);
}

bool LightmapSettings::AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& source)
{
    const int n = int(source.size());
    // An empty source succeeds without recording a range, so it gives a later removal nothing to
    // find.
    if (n < 1)
        return true;
    // Added in 64 bits, so the sum cannot overflow. Filling the list exactly to the limit is
    // allowed, and a refusal comes before anything has changed.
    if (int64_t(m_Lightmaps.size()) + n >= int64_t(kMaxLightmapCount) + 1)
    {
        ErrorStringFormat("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", n,
                          kMaxLightmapCount);
        return false;
    }
    const int32_t first = int32_t(m_Lightmaps.size());
    for (const LightmapData& data : source)
        m_Lightmaps.push_back(data);
    m_LightmapSceneRanges.push_back(SceneRange{sceneHandle, first, n, 0, 0});
    RebuildLightmapTextureIDs();
    return true;
}

// Suppose the ranges start at 0, 3 and 5 with counts 3, 2 and 4. Removing the second erases
// lightmaps 3 and 4, moves the third range to start at 3 and returns threshold 5 with delta -2, so
// old index 5 is now 3. Removing the last range moves no remaining index and returns the default
// shift.
LightmapIndexShift LightmapSettings::RemoveSceneLightmaps(int32_t sceneHandle)
{
    LightmapIndexShift shift;
    const int index = FindSceneRange(m_LightmapSceneRanges, sceneHandle);
    if (index < 0)
        return shift;
    const SceneRange range = m_LightmapSceneRanges[size_t(index)];
    // Start and end are held within the list, so a range that does not fit it cannot erase past
    // the end.
    const size_t first = std::min(size_t(std::max(range.firstA, int32_t(0))), m_Lightmaps.size());
    const size_t end = std::min(first + size_t(std::max(range.countA, int32_t(0))), m_Lightmaps.size());
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + end);
    const bool wasLast = size_t(index) + 1 == m_LightmapSceneRanges.size();
    m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + index);
    for (size_t i = size_t(index); i < m_LightmapSceneRanges.size(); ++i)
        m_LightmapSceneRanges[i].firstA -= range.countA;
    RebuildLightmapTextureIDs();
    if (!wasLast)
    {
        shift.threshold = uint32_t(range.firstA + range.countA);
        shift.delta = -range.countA;
    }
    return shift;
}

void LightmapSettings::ResetSceneRanges(int32_t sceneHandle)
{
    m_EnlightenSceneMapping.ResetSceneRange(sceneHandle);
    // The whole list is assigned to this one scene; with an empty list the ranges stay unchanged.
    if (!m_Lightmaps.empty())
    {
        m_LightmapSceneRanges.clear();
        m_LightmapSceneRanges.push_back(SceneRange{sceneHandle, 0, int32_t(m_Lightmaps.size()), 0, 0});
    }
}

// Leaves this object's lightmaps mode, GI settings and shadow mask switch as they were. The static
// IDs are rebuilt from the copied list, while the realtime IDs, which have no such source here,
// are copied by value.
void LightmapSettings::CopyFrom(const LightmapSettings& other)
{
    if (&other == this)
        return;
    m_LightProbes = other.m_LightProbes;
    m_Lightmaps.assign(other.m_Lightmaps.begin(), other.m_Lightmaps.end());
    m_LightmapSceneRanges.assign(other.m_LightmapSceneRanges.begin(), other.m_LightmapSceneRanges.end());
    m_EnlightenSceneMapping.CopyFrom(other.m_EnlightenSceneMapping);
    RebuildLightmapTextureIDs();
    const dynamic_array<LightmapTextureIDs> realtime(other.m_SharedData->m_RealtimeIDs);
    SetRealtimeLightmapTextureIDs(realtime.data(), realtime.size());
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    // These values are returned when the list is empty or its first lightmap is null. Otherwise
    // the first texture alone decides for the whole list.
    float values[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    const Texture2D* first = m_Lightmaps.empty() ? nullptr : static_cast<Texture2D*>(m_Lightmaps[0].m_Lightmap);
    if (first != nullptr)
        GetTextureDecodeValues(first->GetUsageMode(), GetActiveColorSpace() == 1 ? first->GetStoredColorSpace() : 0,
                               values);
    return Vector4f(values[0], values[1], values[2], values[3]);
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    // With the HDR flag off and a colour space other than 1 this gives (5, 0.4545, 0, 0); with the
    // flag on and colour space 1 it gives (1, 1, 0, 0).
    return Vector4f(g_RealtimeLightmapsAreHDR ? 1.0f : 5.0f, GetActiveColorSpace() == 1 ? 1.0f : 0.45454547f, 0.0f,
                    0.0f);
}

// Separates the shared block even if the caller only reads. The reference should not be kept,
// since a later separation moves the settings to another block.
GISettings& LightmapSettings::GetWritableGISettings()
{
    MakeSharedDataUnique();
    return m_SharedData->m_GISettings;
}

void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    MakeSharedDataUnique();
    m_SharedData->m_LightmapsMode = mode;
}

void SetRealtimeLightmapsAreHDR(bool hdr)
{
    g_RealtimeLightmapsAreHDR = hdr;
}

LightmapSettings* GetLightmapSettingsPtr()
{
    return static_cast<LightmapSettings*>(GetManagerFromContextOfType(kLightmapSettings, TypeOf<LightmapSettings>()));
}

LightmapSettings* GetLightmapSettingsChecked()
{
    Object* object = GetManagerFromContextChecked(kLightmapSettings);
    return object != nullptr && object->IsDerivedFrom(TypeOf<LightmapSettings>())
               ? static_cast<LightmapSettings*>(object)
               : nullptr;
}

// Goes through the writable accessor, so even a plain look can copy the shared block.
GISettings* GetGISettingsPtr()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? &settings->GetWritableGISettings() : nullptr;
}

void RegisterLightmapSettingsClass()
{
    // The test turns a repeat call into a no-op.
    if (!TypeOf<LightmapSettings>()->IsRegistered())
        RegisterClass_LightmapSettings();
}
