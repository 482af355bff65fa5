#include "Runtime/Camera/CullResults.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <vector>

CullingCallbackCameraInfo MakeCullingCallbackCameraInfo(Camera& camera, const Matrix4x4f& cullingMatrix)
{
    CullingCallbackCameraInfo info;
    info.cullingMatrix = cullingMatrix;
    info.worldToCamera = camera.GetWorldToCameraMatrix();
    info.projection = camera.GetProjectionMatrix();
    info.position = camera.GetPosition();
    info.nearClip = camera.GetNear();
    info.farClip = camera.GetFar();
    info.orthographic = camera.GetOrthographic();
    info.shadowCasterPass = false;
    return info;
}

CullResults::CullResults() : m_RenderNodeQueue(kMemTempJobAlloc)
{
    ProxyVolumeTable::Init(proxyVolumes, kMemTempJobAlloc);
}

CullResults::~CullResults()
{
    CompleteAllJobs();
    m_RenderNodeQueue.Clear(false);
}

void CullResults::CompleteAllJobs()
{
    sceneCullingFence.Complete();
    CompleteLightCulling();
    m_RenderNodeQueue.CompleteFences();
}

void CullResults::CompleteLightCulling()
{
    lightCullingFence.Complete();
    perObjectLights.fence.Complete();
}

const LightScore* CullResults::GetNodeLights(uint32_t nodeIndex, size_t& count, bool& offScreen) const
{
    count = 0;
    offScreen = false;
    if (size_t(nodeIndex) + 1 >= perObjectLights.lightOffsets.size())
        return nullptr;
    offScreen = (uint32_t(perObjectLights.lightOffsets[nodeIndex]) & PerObjectCullingOutput::kOffScreenBit) != 0;
    return perObjectLights.GetLights(nodeIndex, count);
}

void CullResults::SchedulePerObjectLights()
{
    lightCullingFence.Complete();
    const uint32_t count = m_RenderNodeQueue.GetNodeCount();
    if (count == 0 || visibleLights.lights.empty())
        return;
    m_PerObjectRenderers.resize_uninitialized(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = m_RenderNodeQueue.GetNode(i);
        PerObjectRenderer& record = m_PerObjectRenderers[i];
        record = PerObjectRenderer();
        if (node.renderer != nullptr)
            FillPerObjectRenderer(*node.renderer, node.worldAABB, node.worldAABB, record);
        else
        {
            record.worldBounds = node.worldAABB;
            record.localBounds = node.localAABB;
            record.localToWorld = node.worldMatrix;
            record.layer = uint8_t(node.layer);
            record.flags = node.rendererData.flags;
        }
    }
    PerObjectLightCulling::Schedule(renderingPath, m_PerObjectRenderers.data(), count, visibleLights,
                                    GetGraphicsCaps().maxRenderTargets, perObjectLights);
}

RenderNodeQueue& CullResults::GetRenderNodeQueue()
{
    if (!m_RenderNodesPrepared)
    {
        m_RenderNodesPrepared = true;
        sceneCullingFence.Complete();
        InvokeRendererCullingCallbacks();
        if (sourceCount > 0 && sceneCullingOutput.listCount > 0)
        {
            RenderNodeQueueInput input;
            input.visibleLists = sceneCullingOutput.lists;
            input.sources = sources;
            input.listCount = std::min(sourceCount, sceneCullingOutput.listCount);
            input.proxyVolumes = &proxyVolumes;
            PrepareRenderNodes(input, 0, m_RenderNodeQueue);
        }
        if (parameters.cullLights)
            SchedulePerObjectLights();
    }
    return m_RenderNodeQueue;
}

void CullResults::InvokeRendererCullingCallbacks()
{
    bool any = false;
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
        any = any || !GlobalCallbacks::Get().willRender[type].IsEmpty();
    if (!any)
        return;
    sceneCullingFence.Complete();
    ::InvokeRendererCullingCallbacks(sceneCullingOutput.lists, sources,
                                     std::min(sourceCount, sceneCullingOutput.listCount), cameraInfo);
}

void InvokeRendererCullingCallbacks(const IndexList* lists, const RendererCullingSource* sources, int listCount,
                                    const CullingCallbackCameraInfo& cameraInfo)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    bool collect[kRendererTypeCount] = {};
    bool any = false;
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
    {
        collect[type] = !callbacks.willRender[type].IsEmpty();
        any = any || collect[type];
    }
    if (!any)
        return;
    std::vector<const BaseRenderer*> perType[kRendererTypeCount];
    for (int list = 0; list < listCount; ++list)
    {
        const IndexList& visible = lists[list];
        const RendererCullingSource& source = sources[list];
        for (int i = 0; i < visible.size; ++i)
        {
            const int32_t index = visible.indices[i];
            if (index < 0 || size_t(index) >= source.count)
                continue;
            const SceneNode& node = source.nodes[index];
            if (node.renderer == nullptr || (node.flags & kSceneNodeRemovalPendingBit) != 0)
                continue;
            const uint32_t type = node.renderer->GetRendererType();
            if (type < kRendererTypeCount && collect[type])
                perType[type].push_back(node.renderer);
        }
    }
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
        if (!perType[type].empty())
            callbacks.willRender[type].Invoke(perType[type].data(), int32_t(perType[type].size()), &cameraInfo);
}
