/*
 * Collects changes to a set of lights and turns them into one sorted record list with one hash.
 * Listener calls convert nothing: they mark the light's transform in the transform-change
 * dispatch, and Update later fetches the marked transforms, converts their lights in one batch and
 * merges the results into m_Lights. GetLights rebuilds the list from that map only when m_Dirty
 * says its contents changed. An edit therefore reaches GetLights after the next Update, while a
 * removal takes effect at once.
 */
#include "Runtime/GI/SceneLights.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Scripting/Generated/CoreInvokeWrappers.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace
{
    // Position, rotation and scale, and the light-refresh kind a changed light is flagged with.
    constexpr uint32_t kSceneLightKinds =
        TransformChangeKindBit(kChangePosition) | TransformChangeKindBit(kChangeRotation) |
        TransformChangeKindBit(kChangeScale) | TransformChangeKindBit(kChangeLightRefresh);

    Transform* WatchedLightTransform(Light& light)
    {
        if (light.GetGameObjectPtr() == nullptr)
            return nullptr;
        Transform* transform = light.QueryComponent<Transform>();
        return transform != nullptr && transform->GetTransformAccess().hierarchy != nullptr ? transform : nullptr;
    }
} // namespace

// Skipping the instance ID lets two lights with the same data hash alike, which GetLights relies
// on to list them once.
Hash128 GILightRecordHash(const GILightRecord& record)
{
    return ComputeHash128(reinterpret_cast<const uint8_t*>(&record) + 4, sizeof(GILightRecord) - 4);
}

SceneLights::SceneLights(const char* name, bool realtimeOnly) : m_RealtimeOnly(realtimeOnly)
{
    char systemName[128];
    std::snprintf(systemName, sizeof(systemName), "%s.%s", name, "m_TCSHandle");
    TransformChangeDispatch::CreateInstance();
    // If there is still no dispatch the handle stays -1, and the methods that need it return
    // early.
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
        m_TCSHandle = dispatch->RegisterSystem(systemName, kSceneLightKinds);
}

SceneLights::~SceneLights()
{
    if (TransformChangeDispatch* dispatch = TransformChangeDispatch::Get())
        if (m_TCSHandle >= 0)
            dispatch->UnregisterSystem(m_TCSHandle);
}

void SceneLights::SetConversion(Conversion conversion)
{
    m_Conversion = std::move(conversion);
}

void SceneLights::WatchTransform(Light& light, bool watch)
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    Transform* transform = WatchedLightTransform(light);
    if (dispatch == nullptr || transform == nullptr || m_TCSHandle < 0)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    dispatch->SetSystemInterested(*access.hierarchy, uint32_t(access.index), m_TCSHandle, watch);
}

void SceneLights::OnLightAdded(Light& light)
{
    // Order matters: OnLightChanged gives up unless the system already watches the slot, and
    // Update drops lights that aren't in m_Tracked.
    m_Tracked.insert(light.GetInstanceID());
    WatchTransform(light, true);
    OnLightChanged(light);
}

void SceneLights::OnLightRemoved(Light& light)
{
    m_Tracked.erase(light.GetInstanceID());
    WatchTransform(light, false);
    // Only a light that had a kept record changes the list; one never converted, or dropped by its
    // mode, leaves the cached hash valid.
    if (m_Lights.erase(light.GetInstanceID()) != 0)
        m_Dirty = true;
}

// Marks the light for the next Update as if its transform had moved, so that a new colour or
// intensity takes the same path as a new position. An inactive or unwatched light is passed over.
void SceneLights::OnLightChanged(Light& light)
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    Transform* transform = WatchedLightTransform(light);
    if (dispatch == nullptr || transform == nullptr || m_TCSHandle < 0 || !light.GetGameObject().IsActive())
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (!dispatch->IsSystemInterested(*access.hierarchy, uint32_t(access.index), m_TCSHandle))
        return;
    access.hierarchy->FlagSlot(access.index,
                               dispatch->GetInterestedSystems(TransformChangeKindBit(kChangeLightRefresh)));
    dispatch->QueueHierarchy(*access.hierarchy);
}

// Realtime-only sets keep mode 0, the others modes 1 and 2; a mode above 3, such as 4, passes
// both.
bool SceneLights::Keeps(const GILightRecord& record) const
{
    if (m_RealtimeOnly)
        return record.mode == 0 || record.mode > 3;
    return record.mode != 0 && record.mode != 3;
}

void SceneLights::Update()
{
    TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
    if (dispatch == nullptr || m_TCSHandle < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    if (dispatch->GetChangedTransforms(m_TCSHandle, changed) == 0)
        return;
    // A transform whose light went (or never was listed) has nothing to convert: a null
    // entry would only make the conversion raise on every update.
    std::vector<Light*> lights;
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy->transforms[access.index];
        Light* light = transform != nullptr && transform->GetGameObjectPtr() != nullptr
                           ? transform->QueryComponent<Light>()
                           : nullptr;
        if (light != nullptr && IsTracked(light->GetInstanceID()))
            lights.push_back(light);
    }
    if (lights.empty())
        return;
    std::vector<GILightRecord> records(lights.size());
    const bool converted =
        m_Conversion ? m_Conversion(lights, records.data()) : RequestLightsFromScripts(lights, records.data());
    // The changes were used up when they were fetched, so unless the lights are flagged again they
    // would be lost until the next edit. m_Lights keeps its earlier records meanwhile.
    if (!converted)
    {
        // Tried again on the next update.
        for (Light* light : lights)
            OnLightChanged(*light);
        return;
    }
    for (const GILightRecord& record : records)
    {
        // A light can change mode after it was listed, so a record no longer kept has to be taken
        // out, not just ignored.
        if (!Keeps(record))
        {
            if (m_Lights.erase(record.instanceID) != 0)
                m_Dirty = true;
            continue;
        }
        auto it = m_Lights.find(record.instanceID);
        if (it == m_Lights.end())
        {
            m_Lights.emplace(record.instanceID, record);
            m_Dirty = true;
        }
        else if (GILightRecordHash(it->second) != GILightRecordHash(record))
        {
            // Reached only when the data differ: setting a light's old values again converts it
            // but leaves the list and its hash alone.
            it->second = record;
            m_Dirty = true;
        }
    }
}

const std::vector<GILightRecord>& SceneLights::GetLights(bool wantLights, Hash128& hash)
{
    if (!wantLights)
    {
        hash = Hash128();
        return m_Empty;
    }
    if (m_Dirty)
    {
        std::vector<std::pair<Hash128, const GILightRecord*>> sorted;
        sorted.reserve(m_Lights.size());
        for (const auto& entry : m_Lights)
            sorted.emplace_back(GILightRecordHash(entry.second), &entry.second);
        // An unordered map has no dependable order; sorting by hash gives the same set the same
        // list hash, and puts duplicates side by side for std::unique.
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        sorted.erase(
            std::unique(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
            sorted.end());
        m_List.clear();
        Hash128 folded;
        for (const auto& entry : sorted)
        {
            m_List.push_back(*entry.second);
            folded.Append(&entry.first, sizeof(Hash128));
        }
        // With no entries folded stays zero, which callers get for unwanted lights; all ones keeps
        // the two cases apart.
        m_CachedHash = folded.IsValid() ? folded : Hash128(~uint64_t(0), ~uint64_t(0));
        m_Dirty = false;
    }
    hash = m_CachedHash;
    return m_List;
}

bool SceneLights::RequestLightsFromScripts(const std::vector<Light*>& lights, GILightRecord* records)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingClassPtr klass = manager != nullptr ? manager->GetClassForNativeType(TypeOf<Light>()) : nullptr;
    if (klass == nullptr)
        return true; // no scripts: nothing converts, the records stay empty
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), int64_t(lights.size()));
    if (array == nullptr)
        return false;
    for (size_t i = 0; i < lights.size(); ++i)
        ScriptingArraySetRef(array, int32_t(i),
                             lights[i] != nullptr ? Scripting::GetManagedWrapperForObject(lights[i]) : nullptr);
    ScriptingExceptionPtr exception = nullptr;
    InvokeLightmappingRequestLights(array, records, int32_t(lights.size()), &exception);
    if (exception != nullptr)
    {
        // A raised exception is logged here and reported as false, so that Update queues the batch
        // again.
        Scripting::LogException(exception, 0, nullptr, true);
        return false;
    }
    return true;
}
