/*
 * Decides where each deferred light's shadow comes from and owns the resulting list.
 * AssignShadowedLightIndices has to run before BuildDeferredLightList, because a shadow job is
 * started only for a light whose shadowIndex is not -1. A built list must go through
 * ReleaseDeferredLightList, which drops the job references and frees the entry array.
 */
#include "Runtime/RenderLoop/DeferredLightList.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/PersistentShadowMaps.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/VisibleLight.h"

void SetupDeferredLightEntry(DeferredLightEntry& entry, const VisibleLight& light, const DeferredLightSources& sources,
                             const MinMaxAABB& receiverBounds)
{
    entry.light = &light;
    entry.job = nullptr;
    entry.cached = nullptr;
    if (sources.cache != nullptr && light.light != nullptr)
        entry.cached = sources.cache->Find(light.light->m_OwnerInstanceID);
    // A cached map takes precedence over a new job. When neither is available both pointers stay
    // null, which marks the light as having no shadow source.
    if (entry.cached == nullptr && light.shadowIndex != -1 && sources.qualityShadows != 0 &&
        sources.startJob != nullptr && sources.cullResults != nullptr && sources.camera != nullptr)
        entry.job = sources.startJob(light, *sources.cullResults, *sources.camera, receiverBounds);
}

int AssignShadowedLightIndices(VisibleLight* lights, size_t count)
{
    int next = 0;
    for (size_t i = 0; i < count; ++i)
    {
        VisibleLight& light = lights[i];
        const bool area = light.type == kLightRectangle || light.type == kLightDisc;
        const bool shadowed =
            light.light != nullptr && light.light->m_Shadows.m_Type != kShadowNone && light.shadowCandidate && !area;
        // Three lights that are shadowed, unshadowed and shadowed get 0, -1 and 1, and the
        // function returns 2.
        light.shadowIndex = shadowed ? next++ : -1;
    }
    return next;
}

void BuildDeferredLightList(DeferredLightList& list, const DeferredLightSources& sources,
                            const MinMaxAABB& receiverBounds)
{
    list.count = 0;
    list.hasMain = false;
    list.main = DeferredLightEntry();
    const size_t first = sources.hasMainLight && sources.count > 0 ? 1 : 0;
    // Sized for the worst case of every light being on screen: five lights with a main light give
    // room for four entries, of which list.count are then constructed.
    const size_t room = sources.count - first;
    list.entries =
        room > 0 ? static_cast<DeferredLightEntry*>(KOLVI_MALLOC(kMemTempAlloc, sizeof(DeferredLightEntry) * room))
                 : nullptr;
    for (size_t i = first; i < sources.count; ++i)
    {
        const VisibleLight& light = sources.lights[i];
        if (!light.onScreen)
            continue;
        DeferredLightEntry& entry = *new (&list.entries[list.count]) DeferredLightEntry();
        SetupDeferredLightEntry(entry, light, sources, receiverBounds);
        ++list.count;
    }
    if (first == 1)
    {
        // The main light is taken without the onScreen test that the loop applies.
        SetupDeferredLightEntry(list.main, sources.lights[0], sources, receiverBounds);
        list.hasMain = true;
    }
}

void ReleaseDeferredLightList(DeferredLightList& list)
{
    auto release = [](DeferredLightEntry& entry)
    {
        if (entry.job != nullptr)
            entry.job->Release();
        entry.job = nullptr;
    };
    for (int i = 0; i < list.count; ++i)
        release(list.entries[i]);
    if (list.hasMain)
        release(list.main);
    if (list.entries != nullptr)
        KOLVI_FREE(kMemTempAlloc, list.entries);
    // The reset makes a second release find no entries, no main light and no array.
    list.entries = nullptr;
    list.count = 0;
    list.hasMain = false;
}
