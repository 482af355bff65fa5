#include "Runtime/Camera/CameraCullingPass.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Misc/QualitySettings.h"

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

    // Renderers whose game object handles the message, in visible-list order; the message
    // goes out inside a prevent section, so scripts cannot move the scene's nodes.
    void SendCameraWillRenderObject(RendererScene& scene, const CullResults& cullResults)
    {
        std::vector<int32_t> receivers;
        for (int list = 0; list < cullResults.sceneCullingOutput.listCount; ++list)
        {
            const IndexList& visible = cullResults.sceneCullingOutput.lists[list];
            const RendererCullingSource& source = cullResults.sources[list];
            for (int i = 0; i < visible.size; ++i)
            {
                const SceneNode& node = source.nodes[visible.indices[i]];
                if ((node.flags & kSceneNodeWillRenderBit) == 0 || node.renderer == nullptr)
                    continue;
                if (Renderer* renderer = dynamic_cast<Renderer*>(node.renderer))
                    receivers.push_back(renderer->GetInstanceID());
            }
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
} // namespace

void CullScene(Camera& camera, CullResults& cullResults)
{
    RendererScene* scene = GetRendererSceneIfExists();
    if (scene == nullptr)
        return;
    RendererUpdateManager* updates = GetRendererUpdateManager();
    // Culling reads the bounds of renderers that moved since they were last brought up to date.
    if (updates != nullptr)
        updates->UpdateAll(*scene);
    RendererCullingSource* sources = cullResults.sources;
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
    cullResults.sourceCount = kCullingListFixedCount;
    if (const LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager())
    {
        ProxyVolumeTable::CopyTo(cullResults.proxyVolumes.records, volumes->GetRenderTable());
        cullResults.proxyVolumes.enabled = volumes->GetRenderTable().enabled;
    }
    cullResults.sceneCullingOutput.Allocate(sources, kCullingListFixedCount);

    SceneCulling::CullScene(cullResults.sceneCullingFence, JobFence(), cullResults.parameters, sources,
                            kCullingListFixedCount, cullResults.sceneCullingOutput);
    // The lights are culled beside the scene; the render loop reads them once the render
    // nodes exist (the per-node light lists are scheduled then).
    if (cullResults.parameters.cullLights)
    {
        const CullingParameters& parameters = cullResults.parameters;
        LightCullingCameraData lightData;
        SetupLightCullingCameraData(lightData, parameters.cullingMatrix, camera.GetCameraToWorldMatrix(),
                                    parameters.nearPlane, parameters.farPlane);
        const QualitySettings* quality = GetQualitySettingsPtr();
        const float shadowDistance = quality != nullptr ? quality->GetShadowDistance() : 0.0f;
        lightData.shadowDistance = std::min(shadowDistance, parameters.farPlane);
        lightData.cullingMask = parameters.cullingMask;
        lightData.sceneCullingMask = parameters.sceneCullingMask;
        cullResults.lightCullingFence = CullLights(lightData, cullResults.visibleLights);
    }
    cullResults.sceneCullingFence.Complete();

    GlobalCallbacks::Get().afterSceneCulling.Invoke(cullResults.sceneCullingOutput.lists, sources);
    SendCameraWillRenderObject(*scene, cullResults);
    // Scripts may have moved renderers in OnWillRenderObject.
    if (updates != nullptr)
        updates->UpdateAll(*scene);
}
