#include "Runtime/Camera/CameraCullingPass.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/BatchRendererGroup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Graphics/ReflectionProbeAnchors.h"
#include "Runtime/Graphics/QualitySettings.h"

#include <algorithm>
#include <vector>

namespace
{
    RendererCullingSource MakeCameraCullingSource(const SceneNode* nodes, const AABB* bounds, size_t count)
    {
        RendererCullingSource source;
        source.nodes = nodes;
        source.bounds = bounds;
        source.count = count;
        return source;
    }

    // Renderers whose game object handles the message, in visible-list order (as the
    // will-render gathering found them); the message goes out inside a prevent section, so
    // scripts cannot move the scene's nodes.
    void SendCameraWillRenderObject(RendererScene& scene, const CullResults& cullResults)
    {
        std::vector<int32_t> receivers;
        for (uint64_t packed : cullResults.willRenderNodes)
        {
            const int list = int(packed >> 32);
            const int32_t index = int32_t(uint32_t(packed));
            if (list >= cullResults.sourceCount || size_t(index) >= cullResults.sources[list].count)
                continue;
            const SceneNode& node = cullResults.sources[list].nodes[index];
            if (node.renderer == nullptr || (node.flags & kSceneNodeRemovalPendingBit) != 0)
                continue;
            if (Renderer* renderer = dynamic_cast<Renderer*>(node.renderer))
                receivers.push_back(renderer->GetInstanceID());
        }
        if (receivers.empty())
            return;
        scene.SetPreventAddRemoveRenderer(true);
        for (int32_t id : receivers)
        {
            // A script may destroy a later receiver.
            Object* object = Object::IDToPointer(id);
            Renderer* renderer = object != nullptr ? dynamic_cast<Renderer*>(object) : nullptr;
            GameObject* owner = renderer != nullptr ? renderer->GetGameObjectPtr() : nullptr;
            if (owner == nullptr)
                continue;
            MessageData data;
            owner->SendMessageAny(kWillRenderObject, data);
        }
        scene.SetPreventAddRemoveRenderer(false);
    }

    // The culling camera as light culling, shadows and the will-render callbacks read it;
    // `info` is the pass's description of the camera, made by the cull for the same matrix.
    void FillCullingCameraData(Camera& camera, const CullingParameters& parameters,
                               const CullingCallbackCameraInfo& info, LightCullingCameraData& data)
    {
        SetupLightCullingCameraData(data, parameters.cullingMatrix, camera.GetCameraToWorldMatrix(),
                                    parameters.nearPlane, parameters.farPlane);
        data.projection = camera.GetProjectionMatrix();
        data.orthographic = camera.GetOrthographic();
        data.rotation = info.rotation;
        data.viewSize = info.viewSize;
        const QualitySettings* quality = GetQualitySettingsPtr();
        const float shadowDistance = quality != nullptr ? quality->GetShadowDistance() : 0.0f;
        data.shadowDistance = std::min(shadowDistance, parameters.farPlane);
        data.cullingMask = parameters.cullingMask;
        data.sceneCullingMask = parameters.sceneCullingMask;
        data.stereo = parameters.stereo;
        // Both eyes culled at once: each eye's light rectangles through its own matrices.
        if (const CameraStereoEyes* eyes = parameters.stereo ? camera.GetSinglePassEyes() : nullptr)
            for (int eye = 0; eye < 2; ++eye)
                MultiplyMatrices4x4(eyes->projection[eye], eyes->view[eye], data.viewProjection[eye]);
    }

    void BuildCameraVisibleReflectionProbes(void* data)
    {
        CullResults& results = *static_cast<CullResults*>(data);
        BuildVisibleReflectionProbes(results.reflectionProbeData, results.reflectionProbeCandidates.data(),
                                     results.reflectionProbeCandidates.size(), results.reflectionProbeCulling,
                                     results.visibleReflectionProbes);
    }

    // The published probes whose layer and scene the camera sees, culled by its planes in
    // jobs; the list (every candidate with its visibility) is final after the fence.
    void ScheduleCameraReflectionProbeCulling(CullResults& results)
    {
        results.reflectionProbeCullingFence.Complete();
        results.visibleReflectionProbes.clear();
        const ReflectionProbeCullingData* source = GetReflectionProbeCullingSource();
        if (source == nullptr || source->probeCount == 0)
            return;
        results.reflectionProbeData = *source;
        const CullingParameters& parameters = results.parameters;
        CollectReflectionProbeCandidates(*source, parameters.sceneCullingMask, results.reflectionProbeCandidates);
        if (results.reflectionProbeCandidates.empty())
            return;
        ScheduleReflectionProbeCulling(parameters.cullingPlanes, parameters.cullingPlaneCount, *source,
                                       results.reflectionProbeCandidates.data(),
                                       results.reflectionProbeCandidates.size(), results.reflectionProbeCulling);
        ScheduleJobDepends(results.reflectionProbeCullingFence, &BuildCameraVisibleReflectionProbes, &results,
                           results.reflectionProbeCulling.fence);
    }
} // namespace

void CullScene(Camera& camera, CullResults& cullResults)
{
    RendererScene* scene = GetRendererSceneIfExists();
    if (scene == nullptr)
        return;
    RendererUpdateManager* updates = GetRendererUpdateManager();
    // Renderers choose their probes from their anchors' positions.
    if (ReflectionProbeAnchorManager* anchors = ReflectionProbeAnchorManager::Get())
        anchors->UpdateAnchors();
    // Culling reads the bounds of renderers that moved since they were last brought up to date.
    if (updates != nullptr)
        updates->UpdateAll(*scene);
    cullResults.PrepareSceneCullingOutput();
    dynamic_array<RendererCullingSource>& sources = cullResults.sources;
    sources.resize_initialized(kCullingListFixedCount, RendererCullingSource());
    for (int i = 0; i < kCullingListFixedCount; ++i)
        sources[i] = RendererCullingSource();
    sources[kCullingListStaticScene] = MakeCameraCullingSource(
        scene->GetStaticSceneNodes(), scene->GetStaticBoundingBoxes(), scene->GetStaticObjectCount());
    sources[kCullingListDynamicScene] = MakeCameraCullingSource(
        scene->GetDynamicSceneNodes(), scene->GetDynamicBoundingBoxes(), scene->GetDynamicObjectCount());
    IntermediateRenderers& global = scene->GetIntermediateRenderers();
    sources[kCullingListGlobalIntermediate] =
        MakeCameraCullingSource(global.GetNodes(), global.GetBounds(), global.GetCount());
    IntermediateRendererManager* intermediate = GetIntermediateRendererManager();
    if (intermediate != nullptr && intermediate->HasList(camera.GetInstanceID()))
    {
        IntermediateRenderers& own = intermediate->GetIntermediateRenderers(camera.GetInstanceID());
        sources[kCullingListCameraIntermediate] =
            MakeCameraCullingSource(own.GetNodes(), own.GetBounds(), own.GetCount());
    }
    if (const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager())
    {
        ProxyVolumeTable::CopyTo(cullResults.proxyVolumes.records, volumes->GetRenderTable());
        cullResults.proxyVolumes.enabled = volumes->GetRenderTable().enabled;
    }
    if (const SortingGroupManager* sortingGroups = GetSortingGroupManager())
        sortingGroups->CopySortingData(cullResults.sortingGroups);
    // Batch renderer groups cull themselves: their owners are asked now, and each group's
    // batches join the pass as one more renderer source (one node per batch, culled by the
    // batch's bounds like any renderer).
    SceneCullingOutput& output = cullResults.sceneCullingOutput;
    if (output.groupCulling != nullptr)
        ReleaseBatchRendererGroupCulling(output.groupCulling);
    output.groupCulling = CullBatchRendererGroups(cullResults.parameters.cullingPlaneCount,
                                                  cullResults.parameters.cullingPlanes, cullResults.parameters);
    const std::vector<BatchRendererGroup*>& groups = GetBatchRendererGroups();
    const int groupCount = output.groupCulling != nullptr ? output.groupCulling->outputCount : 0;
    for (int g = 0; g < groupCount; ++g)
    {
        // An owner that unregistered a group while it culled leaves that list empty.
        const BatchRendererGroup* group = size_t(g) < groups.size() ? groups[size_t(g)] : nullptr;
        sources.push_back(
            group != nullptr && group->GetBatchCount() == output.groupCulling->outputs[g].batchCount
                ? MakeCameraCullingSource(group->GetNodes(), group->GetBounds(), size_t(group->GetBatchCount()))
                : RendererCullingSource());
    }
    cullResults.sourceCount = int(sources.size());
    cullResults.AllocateSourceListsFromParameters(cullResults.sourceCount);

    SceneCulling::CullScene(cullResults.sceneCullingFence, JobFence(), cullResults.parameters, sources.data(),
                            cullResults.sourceCount, output);
    cullResults.ScheduleWillRenderGathering(cullResults.sceneCullingFence);
    FillCullingCameraData(camera, cullResults.parameters, cullResults.cameraInfo, cullResults.cullingCameraData);
    // The lights are culled beside the scene; the render loop reads them once the render
    // nodes exist (the per-node light lists are scheduled then).
    if (cullResults.parameters.cullLights)
    {
        // Light-culling callbacks read the visible renderers of their kind.
        if (!GlobalCallbacks::Get().lightCulling.IsEmpty())
            cullResults.willRenderFence.Complete();
        cullResults.lightCullingFence = CullLights(cullResults.cullingCameraData, cullResults.visibleLights,
                                                   &cullResults.fullStrengthShadowFlags, &cullResults);
    }
    if (cullResults.parameters.cullReflectionProbes)
        ScheduleCameraReflectionProbeCulling(cullResults);
    cullResults.sceneCullingFence.Complete();

    GlobalCallbacks::Get().afterSceneCulling.Invoke(output.lists.data(), sources.data());
    cullResults.willRenderFence.Complete();
    SendCameraWillRenderObject(*scene, cullResults);
    // Scripts may have moved renderers in OnWillRenderObject.
    if (updates != nullptr)
        updates->UpdateAll(*scene);
}
