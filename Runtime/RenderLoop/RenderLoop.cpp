#include "Runtime/RenderLoop/RenderLoop.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderImpl.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPass.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderImpl/SubShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <vector>

namespace
{
    const int kRenderLoopLastOpaqueQueue = 2500;

    // One material slot of one visible node.
    struct RenderLoopObjectRecord
    {
        uint32_t nodeIndex;
        int32_t materialIndex;
        int32_t renderQueue;
        uint32_t sortingKey;
        // Larger is nearer: minus the squared distance from the camera.
        float sortDistance;
    };

    int RenderLoopQueueOf(const RenderNodeMaterial& material)
    {
        if (material.customRenderQueue >= 0)
            return material.customRenderQueue;
        Shader* shader = material.sharedData != nullptr ? material.sharedData->shader : nullptr;
        ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
        return impl != nullptr ? impl->renderQueue : 2000;
    }

    void BuildRenderLoopLists(Camera& camera, RenderNodeQueue& queue, std::vector<RenderLoopObjectRecord>& opaque,
                              std::vector<RenderLoopObjectRecord>& transparent)
    {
        const Vector3f position = camera.GetPosition();
        for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
        {
            const RenderNode& node = queue.GetNode(n);
            if (((node.rendererData.flags & kCastShadowsMask) >> kCastShadowsShift) == 3)
                continue;
            const float distance = -SqrMagnitude(node.worldAABB.m_Center - position);
            for (int m = 0; m < node.materialCount; ++m)
            {
                if (node.materials == nullptr || node.materials[m].sharedData == nullptr)
                    continue;
                RenderLoopObjectRecord record{n, m, RenderLoopQueueOf(node.materials[m]), node.rendererData.sortingKey,
                                              distance};
                (record.renderQueue <= kRenderLoopLastOpaqueQueue ? opaque : transparent).push_back(record);
            }
        }
        // Opaque: by sorting key and queue, nearer first; transparent: farther first.
        std::stable_sort(opaque.begin(), opaque.end(),
                         [](const RenderLoopObjectRecord& a, const RenderLoopObjectRecord& b)
                         {
                             if (a.sortingKey != b.sortingKey)
                                 return a.sortingKey < b.sortingKey;
                             if (a.renderQueue != b.renderQueue)
                                 return a.renderQueue < b.renderQueue;
                             return a.sortDistance > b.sortDistance;
                         });
        std::stable_sort(transparent.begin(), transparent.end(),
                         [](const RenderLoopObjectRecord& a, const RenderLoopObjectRecord& b)
                         {
                             if (a.sortingKey != b.sortingKey)
                                 return a.sortingKey < b.sortingKey;
                             if (a.renderQueue != b.renderQueue)
                                 return a.renderQueue < b.renderQueue;
                             return a.sortDistance < b.sortDistance;
                         });
    }

    // Draws the unlit and base passes of each record (the passes a forward base draw uses).
    void DrawRenderLoopRecords(RenderNodeQueue& queue, const std::vector<RenderLoopObjectRecord>& records,
                               bool shadowCasters)
    {
        GfxDevice& device = GetGfxDevice();
        ShaderPassContext& passContext = GetDefaultPassContext();
        for (const RenderLoopObjectRecord& record : records)
        {
            const RenderNode& node = queue.GetNode(record.nodeIndex);
            if (node.drawCallback == nullptr)
                continue;
            SharedMaterialData* data = node.materials[record.materialIndex].sharedData;
            Shader* shader = data->shader;
            ShaderImpl* impl = shader != nullptr ? shader->GetShaderImpl() : nullptr;
            if (impl == nullptr || impl->GetSubShaderCount() == 0)
                continue;
            SubShader& sub = impl->GetActiveSubShader();
            device.SetWorldMatrix(node.worldMatrix);
            for (int p = 0; p < sub.GetPassCount(); ++p)
            {
                ShaderPass* pass = sub.GetPass(p);
                const int lightMode = pass->state.lightMode;
                const bool wanted = shadowCasters ? lightMode == kPassShadowCaster
                                                  : lightMode == kPassAlways || lightMode == kPassForwardBase;
                if (!wanted)
                    continue;
                const int channels = data->ApplyPassWithKeywords(passContext, shader, *pass, nullptr);
                if (channels >= 0)
                    node.drawCallback(node, record.materialIndex, uint32_t(channels));
            }
        }
    }
} // namespace

void RenderCameraLoop(Camera& camera, int renderingPath, CullResults& cullResults)
{
    (void)renderingPath;
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    RenderNodeQueue& queue = cullResults.GetRenderNodeQueue();
    std::vector<RenderLoopObjectRecord> opaque, transparent;
    BuildRenderLoopLists(camera, queue, opaque, transparent);
    camera.Clear();
    DrawRenderLoopRecords(queue, opaque, false);
    camera.RenderSkybox();
    device.SetProjectionMatrix(camera.GetProjectionMatrix());
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    DrawRenderLoopRecords(queue, transparent, false);
    device.SetWireframe(wireframe);
}

void RenderSceneDepthPass(Camera& camera, CullResults& cullResults)
{
    if (!HasGfxDevice())
        return;
    RenderNodeQueue& queue = cullResults.GetRenderNodeQueue();
    std::vector<RenderLoopObjectRecord> opaque, transparent;
    BuildRenderLoopLists(camera, queue, opaque, transparent);
    DrawRenderLoopRecords(queue, opaque, true);
}
