/*
 * Keeps the active settings' lightmap list and realtime-GI mapping in step with the open scenes,
 * driven by three global callbacks. On a load, the scene's awakened objects are flattened into one
 * list, from which the load handler picks the scene's settings; the load mode then decides whether
 * the active state is relabelled as that scene's or the scene is merged into it. Merge and unload
 * both end in the same index shift on renderers, because the 16-bit indices and the lists they
 * point into have to change together. On load the shift is taken from the list sizes before the
 * append; on unload the slices are cut first, since the cut yields the shifts.
 */
#include "Runtime/Lighting/LightmapSettingsManager.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/IEnlighten.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"

namespace
{
    void PassAwakenedSceneToLightmaps(int32_t sceneHandle, AwakeFromLoadQueue* queue, int32_t loadMode)
    {
        // With a null queue the list stays empty but the handler still runs, so the ranges are
        // reset for modes 0 and 2 and the realtime-GI runtime is told of the scene.
        std::vector<Object*> objects;
        if (queue != nullptr)
            for (int q = 0; q < AwakeFromLoadQueue::kMaxQueues; ++q)
                for (const AwakeFromLoadQueue::Item& item : queue->GetQueue(q))
                    if (item.object != nullptr)
                        objects.push_back(item.object);
        LightmapSettingsManager::OnSceneLoaded(sceneHandle, objects, loadMode);
    }

    LightmapSettings* SceneLightmapSettings(int32_t sceneHandle)
    {
        RuntimeSceneManager* scenes = GetSceneManagerPtr();
        KolviScene* scene = scenes != nullptr ? scenes->GetSceneByHandle(sceneHandle) : nullptr;
        if (scene == nullptr)
            return nullptr;
        // The scene numbers its level managers from its first level-manager slot, so the
        // context-wide slot number is made relative to that one.
        Object* object = FindObjectByInstanceID(
            scene->GetLevelManagerID(int32_t(kLightmapSettings) - int32_t(KolviScene::kFirstLevelManagerSlot)));
        return dynamic_kolvi_object_cast<LightmapSettings>(object);
    }

    void Merge(int32_t sceneHandle, const std::vector<Object*>& objects, LightmapSettings* loaded,
               LightmapSettings& active)
    {
        // Renderers come from the loaded objects alone; those of scenes already open keep their
        // indices, which still point at the front of the list.
        std::vector<Renderer*> renderers;
        for (Object* object : objects)
            if (Renderer* renderer = dynamic_kolvi_object_cast<Renderer>(object))
                renderers.push_back(renderer);
        // When the loaded settings are the active ones, a merge would append their list to itself
        // and shift the renderers off their own lightmaps.
        if (loaded == nullptr || loaded == &active)
            return;
        EnlightenSceneMapping& loadedMapping = loaded->GetEnlightenSceneMapping();
        if (!loaded->GetLightmaps().empty() || loadedMapping.HasSystemsOrProbesets())
        {
            if (loaded->GetLightmapsMode() != active.GetLightmapsMode())
                WarningStringFormat("The loaded level has a different lightmaps mode than the current one. Current: "
                                    "%s. Loaded: %s. Will use: %s.",
                                    LightmapsModeName(active.GetLightmapsMode()),
                                    LightmapsModeName(loaded->GetLightmapsMode()),
                                    LightmapsModeName(active.GetLightmapsMode()));
            // Both deltas are read before the append, while the sizes still count what was there:
            // with 5 active lightmaps, a loaded index 2 becomes 7. Dynamic indices count system
            // atlases, not systems.
            LightmapIndexShift staticShift, dynamicShift;
            staticShift.threshold = 0;
            staticShift.delta = int32_t(active.GetLightmaps().size());
            dynamicShift.threshold = 0;
            dynamicShift.delta = int32_t(active.GetEnlightenSceneMapping().GetSystemAtlases().size());
            ShiftRendererLightmapIndices(renderers, staticShift, dynamicShift);
            // A refused append leaves the renderers shifted past the list: such indices resolve
            // to "no lightmap" where they are used.
            active.AppendLightmaps(sceneHandle, loaded->GetLightmaps());
            if (loadedMapping.HasSystemsOrProbesets())
            {
                // A mapping without ranges gets one over all its systems and probesets under this
                // handle, so that the unload can find the scene's part again.
                if (loadedMapping.GetSceneRanges().empty())
                    SetSceneRange(loadedMapping.GetSceneRanges(), sceneHandle,
                                  int32_t(loadedMapping.GetSystems().size()),
                                  int32_t(loadedMapping.GetProbesets().size()));
                active.GetEnlightenSceneMapping().AddScene(sceneHandle, loadedMapping);
            }
        }
        // Outside the branch above, so a scene without lightmaps can still supply probes; a scene
        // without probes leaves the current set in place.
        if (loaded->HasLightProbes())
            active.SetLightProbes(loaded->GetLightProbes());
    }
} // namespace

void ShiftRendererLightmapIndices(const std::vector<Renderer*>& renderers, const LightmapIndexShift& staticShift,
                                  const LightmapIndexShift& dynamicShift)
{
    if (staticShift.delta == 0 && dynamicShift.delta == 0)
        return;
    for (Renderer* renderer : renderers)
    {
        RendererData& data = renderer->GetWritableRendererData();
        // Widened to 32 bits: a threshold of 0xFFFFFFFF then lies above any index, and a negative
        // delta works by unsigned wrap-around, as in 5 + uint32_t(-2) = 3. 0xFFFE and 0xFFFF are
        // reserved and stay.
        const uint32_t s = data.lightmapIndex, d = data.lightmapIndexDynamic;
        if (s >= staticShift.threshold && s < 0xFFFE)
            data.lightmapIndex = uint16_t(s + uint32_t(staticShift.delta));
        if (d >= dynamicShift.threshold && d < 0xFFFE)
            data.lightmapIndexDynamic = uint16_t(d + uint32_t(dynamicShift.delta));
    }
}

namespace LightmapSettingsManager
{
    void Initialize()
    {
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        // The checks keep a repeated Initialize from registering a handler twice, which would
        // append an additive scene's lightmaps twice.
        if (!callbacks.sceneObjectsAwakened.IsRegistered(&PassAwakenedSceneToLightmaps))
            callbacks.sceneObjectsAwakened.Register(&PassAwakenedSceneToLightmaps);
        if (!callbacks.sceneUnloaded.IsRegistered(&OnSceneUnloaded))
            callbacks.sceneUnloaded.Register(&OnSceneUnloaded);
        if (!callbacks.activeSceneChanged.IsRegistered(&OnActiveSceneChanged))
            callbacks.activeSceneChanged.Register(&OnActiveSceneChanged);
    }

    void Cleanup()
    {
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.sceneObjectsAwakened.Unregister(&PassAwakenedSceneToLightmaps);
        callbacks.sceneUnloaded.Unregister(&OnSceneUnloaded);
        callbacks.activeSceneChanged.Unregister(&OnActiveSceneChanged);
    }

    void OnSceneLoaded(int32_t sceneHandle, const std::vector<Object*>& loadedObjects, int32_t loadMode)
    {
        LightmapSettings* loaded = nullptr;
        // The assignment sits in the condition, so the first settings object ends the loop and a
        // list without one leaves null.
        for (Object* object : loadedObjects)
            if ((loaded = dynamic_kolvi_object_cast<LightmapSettings>(object)) != nullptr)
                break;
        if (LightmapSettings* active = GetLightmapSettingsPtr())
        {
            // In modes 0 and 2 the active list is taken to be this scene's own, so its ranges are
            // just reset. Modes 1 and 5 merge; other modes change nothing here, yet the refresh
            // below still runs.
            if (loadMode == 0 || loadMode == 2)
                active->ResetSceneRanges(sceneHandle);
            else if (loadMode == 1 || loadMode == 5)
                Merge(sceneHandle, loadedObjects, loaded, *active);
            // The realtime-GI runtime takes the scene's systems from the mapping as it now is.
            if (!IEnlighten::IsNull())
                IEnlighten::Get().RefreshSceneGI(sceneHandle);
        }
    }

    void OnSceneUnloaded(int32_t sceneHandle)
    {
        // Scenes need not carry settings, and at shutdown the slot is already empty: the
        // quiet look-up, not the checked one that logs.
        LightmapSettings* settings = GetLightmapSettingsPtr();
        if (settings == nullptr)
            return;
        LightmapIndexShift dynamicShift;
        EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
        // A negative result means the scene brought no mapping; dynamicShift then keeps its
        // initial value and the realtime-GI runtime is not told.
        const int range = FindSceneRange(mapping.GetSceneRanges(), sceneHandle);
        if (range >= 0)
        {
            dynamicShift = mapping.RemoveScene(range);
            if (!IEnlighten::IsNull())
                IEnlighten::Get().UpdateSceneGI(sceneHandle, mapping);
        }
        const LightmapIndexShift staticShift = settings->RemoveSceneLightmaps(sceneHandle);
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(TypeOf<Renderer>(), objects);
        std::vector<Renderer*> renderers;
        // Renderers of the remaining scenes are wanted too, hence the search over all objects;
        // persistent ones keep their stored indices.
        for (Object* object : objects)
            if (!object->IsPersistent())
                renderers.push_back(static_cast<Renderer*>(object));
        // Cutting a first slice of 5 gives threshold 5 and delta -5, so an index 7 from the next
        // scene becomes 2.
        ShiftRendererLightmapIndices(renderers, staticShift, dynamicShift);
    }

    void OnActiveSceneChanged(int32_t oldScene, int32_t newScene)
    {
        // Looked up per scene rather than through the manager slot, which holds one settings
        // object while the hand-over needs two.
        LightmapSettings* previous = SceneLightmapSettings(oldScene);
        LightmapSettings* next = SceneLightmapSettings(newScene);
        if (previous != nullptr && next != nullptr)
            next->CopyFrom(*previous);
    }
} // namespace LightmapSettingsManager
