#include "Runtime/Camera/RenderManager.h"

#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Camera/CameraObjectLookup.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/RenderNodeQueue.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Core/RuntimeStatic.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/ScriptableRuntimeReflectionSystem.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
    bool CameraHasTargetTexture(Camera* camera)
    {
        return camera->GetTargetTextureInstanceID() != 0 && camera->GetTargetTexture() != nullptr;
    }

    ProfilerMarker g_CameraRenderMarker(kProfilerCategoryRender, "Camera.Render",
                                        kProfilerMarkerFlagAvailabilityNonDev);

    // One camera's turn in a frame walk: its marker with the device's matching profile event.
    class ScopedCameraRenderMarker
    {
      public:
        ScopedCameraRenderMarker() : m_Device(HasGfxDevice())
        {
            g_CameraRenderMarker.Begin();
            if (m_Device)
                GetGfxDevice().BeginProfileEvent(&g_CameraRenderMarker);
        }
        ~ScopedCameraRenderMarker()
        {
            if (m_Device)
                GetGfxDevice().EndProfileEvent();
            g_CameraRenderMarker.End();
        }
        ScopedCameraRenderMarker(const ScopedCameraRenderMarker&) = delete;
        ScopedCameraRenderMarker& operator=(const ScopedCameraRenderMarker&) = delete;

      private:
        bool m_Device;
    };

    // What was queued for one camera is drawn by its one render: a camera rendered again in
    // the same frame (Camera.Render after the walk) would draw it a second time.
    void DropCameraIntermediateRenderers(int32_t cameraID)
    {
        if (IntermediateRendererManager* manager = GetIntermediateRendererManager())
            manager->ClearIntermediateRenderers(cameraID);
    }

    // The enabled cameras of a list for a scriptable pipeline, each visited under its marker.
    std::vector<Camera*> CollectPipelineCameras(const std::list<int32_t>& list)
    {
        std::vector<Camera*> cameras;
        for (int32_t id : list)
        {
            const ScopedCameraRenderMarker marker;
            if (Camera* camera = CameraFromInstanceID(id))
                if (camera->GetEnabled())
                    cameras.push_back(camera);
        }
        return cameras;
    }

    void ExecutePipeline(const std::vector<Camera*>& cameras)
    {
        ScriptableRenderContext context;
        ScriptableRenderContext::ExecuteScriptableRenderLoop(context, cameras);
    }

    void RenderPipelineCameras(const std::vector<Camera*>& cameras)
    {
        RenderCamerasThroughPipeline(cameras, &ExecutePipeline);
    }
} // namespace

namespace
{
    RuntimeStatic<RenderManager> s_RenderManager(kMemRenderer);

    class RenderManagerRendererService : public RendererCameraService
    {
      public:
        void CreateRenderManager() override { ::CreateRenderManager(); }
        void DestroyRenderManager() override { ::DestroyRenderManager(); }
        void InvokeWillRenderCallbacks(const BaseRenderer& renderer) override
        {
            Camera* camera = CurrentCamera();
            if (camera == nullptr)
                return;
            const BaseRenderer* self = &renderer;
            const CullingCallbackCameraInfo info = MakeCullingCallbackCameraInfo(*camera, camera->GetCullingMatrix());
            GlobalCallbacks::Get().willRender[renderer.GetRendererType()].Invoke(&self, 1, &info);
        }
        bool GetCurrentCameraPixelRect(Rectf& out) override
        {
            const Camera* camera = CurrentCamera();
            if (camera == nullptr)
                return false;
            out = camera->GetPixelRect();
            return true;
        }
        bool GetRenderingCameraRects(Rectf& pixelRect, Rectf& normalizedViewport) override
        {
            const Camera* camera = CurrentCamera();
            if (camera == nullptr || !camera->IsRendering())
                return false;
            pixelRect = camera->GetPixelRect();
            normalizedViewport = camera->GetNormalizedViewportRect();
            return true;
        }
        bool GetCurrentCameraBuiltinRenderTexture(int type, RenderTexture*& out) override
        {
            Camera* camera = CurrentCamera();
            if (camera == nullptr)
                return false;
            out = camera->GetBuiltinRenderTexture(type);
            return true;
        }
        uint32_t GetProjectorCount() override
        {
            const RenderManager* manager = GetRenderManagerIfExists();
            return manager != nullptr ? uint32_t(manager->GetProjectors().size()) : 0;
        }
        uint32_t AddProjectorNodes(RenderNodeQueue& queue, uint32_t firstIndex, uint32_t room,
                                   PerThreadPageAllocator& pages) override
        {
            const RenderManager* manager = GetRenderManagerIfExists();
            if (manager == nullptr)
                return 0;
            // A copy: a projector may list or unlist projectors while it adds its node.
            const std::vector<RenderManager::ProjectorEntry> projectors = manager->GetProjectors();
            uint32_t added = 0;
            for (const RenderManager::ProjectorEntry& entry : projectors)
            {
                if (added == room)
                    break;
                if (entry.projector->AddProjectorRenderNode(entry.key, firstIndex + added, queue, pages))
                    ++added;
            }
            return added;
        }
        void OnRenderSurfaceReleased(RenderSurfaceBase* surface, RenderTexture* texture) override
        {
            Camera::OnRenderTextureReleased(RenderSurfaceHandle(surface), texture);
            if (CameraStackRenderingState* stack = CurrentStack())
                stack->ForgetTargetSurface(RenderSurfaceHandle(surface));
        }
        void OnRenderTextureDestroyed(RenderTexture* texture) override
        {
            Camera::OnTargetTextureDestroyed(texture);
            if (CameraStackRenderingState* stack = CurrentStack())
                stack->ForgetTargetTexture(texture);
        }

      private:
        static CameraStackRenderingState* CurrentStack()
        {
            const RenderManager* manager = GetRenderManagerIfExists();
            return manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
        }
        static Camera* CurrentCamera()
        {
            const RenderManager* manager = GetRenderManagerIfExists();
            return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
        }
    };
    RenderManagerRendererService s_RendererService;
} // namespace

RendererCameraService& GetRendererCameraService()
{
    return s_RendererService;
}

struct RenderManager::ListWalkStorage
{
    explicit ListWalkStorage(MemLabelId label) : cullResults(label) {}

    std::vector<CameraStack> stacks;
    // Each camera's pass in turn: made fresh (Reset) after each camera's render.
    CullResults cullResults;
};

// The kept storage lives as long as the manager: its cull results take a lasting label.
RenderManager::RenderManager()
{
    // Whatever made a manager can have it destroyed by the graphics settings' class cleanup,
    // also where the camera module is not registered.
    if (RendererCameraService::IsNull())
        RendererCameraService::Set(&s_RendererService);
    for (std::unique_ptr<ListWalkStorage>& storage : m_ListWalkStorage)
        storage = std::make_unique<ListWalkStorage>(kMemCulling);
}

RenderManager::~RenderManager() = default;

RenderManager& GetRenderManager()
{
    return *s_RenderManager.Get();
}

RenderManager* GetRenderManagerIfExists()
{
    return s_RenderManager.GetIfExists();
}

void CreateRenderManager()
{
    s_RenderManager.Initialize();
}

void DestroyRenderManager()
{
    s_RenderManager.Destroy();
}

void RenderManager::AddProjector(RenderNodeProjector& projector, uint32_t key)
{
    for (ProjectorEntry& entry : m_Projectors)
        if (entry.projector == &projector)
        {
            entry.key = key;
            return;
        }
    m_Projectors.push_back(ProjectorEntry{&projector, key});
}

void RenderManager::RemoveProjector(RenderNodeProjector& projector)
{
    for (auto it = m_Projectors.begin(); it != m_Projectors.end(); ++it)
        if (it->projector == &projector)
        {
            m_Projectors.erase(it);
            return;
        }
}

void RenderManager::CallOnRenderObjects()
{
    // Walk a detached copy: each node goes back to the list before its call, so a
    // behaviour that unlinks itself or another (or is destroyed) leaves both lists sound.
    BehaviourList pending;
    pending.append(m_OnRenderObjects);
    while (BehaviourListNode* node = pending.front())
    {
        node->RemoveFromList();
        m_OnRenderObjects.push_back(*node);
        if (MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(node->GetData()))
            behaviour->CallOnRenderObject();
    }
}

void RenderManager::AddCamera(Camera* camera)
{
    if (camera == nullptr)
        return;
    const int32_t id = camera->GetInstanceID();
    if (m_Iterating)
    {
        m_ToRemove.remove(id);
        m_ToAdd.remove(id);
        m_ToAdd.push_back(id);
        return;
    }
    m_ToAdd.remove(id);
    m_ToRemove.remove(id);
    m_OnScreen.remove(id);
    m_OffScreen.remove(id);
    std::list<int32_t>& list = CameraHasTargetTexture(camera) ? m_OffScreen : m_OnScreen;
    const float depth = camera->GetDepth();
    auto it = list.begin();
    for (; it != list.end(); ++it)
    {
        Camera* other = CameraFromInstanceID(*it);
        if (other != nullptr && other->GetDepth() > depth)
            break;
    }
    list.insert(it, id);
}

void RenderManager::RemoveCamera(Camera* camera)
{
    RemoveCameraID(camera != nullptr ? camera->GetInstanceID() : 0);
}

void RenderManager::RemoveCameraID(int32_t id)
{
    m_ToAdd.remove(id);
    m_ToRemove.remove(id);
    if (m_Iterating)
    {
        m_ToRemove.push_back(id);
        return;
    }
    m_OnScreen.remove(id);
    m_OffScreen.remove(id);
    if (m_CurrentCamera == id)
        m_CurrentCamera = m_OnScreen.empty() ? 0 : m_OnScreen.front();
}

void RenderManager::ProcessPendingCameraChanges()
{
    std::list<int32_t> removals;
    removals.swap(m_ToRemove);
    // By ID: a camera destroyed meanwhile still leaves the lists.
    for (int32_t id : removals)
        RemoveCameraID(id);
    std::list<int32_t> additions;
    additions.swap(m_ToAdd);
    for (int32_t id : additions)
        AddCamera(CameraFromInstanceID(id));
}

void RenderManager::GetAllCameras(std::vector<Camera*>& out) const
{
    out.clear();
    for (const std::list<int32_t>* list : {&m_OnScreen, &m_OffScreen})
        for (int32_t id : *list)
            out.push_back(CameraFromInstanceID(id));
}

Camera* RenderManager::GetCurrentCamera() const
{
    return CameraFromInstanceID(m_CurrentCamera);
}

void RenderManager::SetCurrentCamera(Camera* camera)
{
    m_CurrentCamera = camera != nullptr ? camera->GetInstanceID() : 0;
}

void RenderManager::SetCurrentCameraAndStack(Camera* camera, CameraStackRenderingState* stack)
{
    SetCurrentCamera(camera);
    m_CurrentStack = stack;
}

namespace
{
    // Up to this many renderers a camera's culling and preparation jobs cost less on the
    // thread that waits for them than the wake-ups of the workers they would be handed to.
    // Measured on scenes of quads (main-thread processor time per frame, inline against
    // jobs): 0.75x at 32, 0.65x at 128, 0.93x at 256, 1.06x at 1,000; the frame's wall time
    // was no longer at 128 and 256.
    constexpr size_t kInlineCameraJobsRenderers = 256;

    bool CameraJobsRunInline(RendererScene* scene)
    {
        if (scene == nullptr)
            return true;
        const size_t renderers = scene->GetStaticObjectCount() + scene->GetDynamicObjectCount() +
                                 scene->GetIntermediateRenderers().GetCount();
        return renderers <= kInlineCameraJobsRenderers;
    }
} // namespace

void RenderManager::RenderList(const std::list<int32_t>& list, bool onScreen, int displayIndex)
{
    RendererScene* scene = GetRendererSceneIfExists();
    if (scene != nullptr)
        scene->ApplyPendingChangesAndRebuildStatic();
    const JobQueue::ScopedInline inlineJobs(GetJobQueue(), CameraJobsRunInline(scene));
    m_Iterating = true;
    bool stereoRendered = false;
    // The kept storage, unless a walk that is still going through it started this one.
    struct StorageClaim
    {
        bool& inUse;
        const bool claimed = !inUse;
        explicit StorageClaim(bool& flag) : inUse(flag) { inUse = true; }
        ~StorageClaim()
        {
            if (claimed)
                inUse = false;
        }
    } claim(m_ListWalkStorageInUse[onScreen ? 1 : 0]);
    std::unique_ptr<ListWalkStorage> nestedStorage;
    if (!claim.claimed)
        nestedStorage = std::make_unique<ListWalkStorage>(kMemTempJobAlloc);
    ListWalkStorage& storage = claim.claimed ? *m_ListWalkStorage[onScreen ? 1 : 0] : *nestedStorage;
    // The stacks copy the list's IDs: the list itself is not read again in the walk.
    std::vector<CameraStack>& stacks = storage.stacks;
    CameraStack::FindStacks(list, stacks);
    for (size_t s = 0; s < stacks.size(); ++s)
    {
        CameraStackRenderingState state;
        m_CurrentStack = &state;
        state.SetupStack(stacks[s], s == 0);
        for (int32_t id : stacks[s].cameras)
        {
            Camera* camera = CameraFromInstanceID(id);
            if (camera == nullptr || !camera->GetEnabled() || (onScreen && displayIndex != 0))
                continue;
            const ScopedCameraRenderMarker marker;
            // After the camera's render, however it ends (the scope closes after this).
            struct IntermediateDrop
            {
                int32_t cameraID;
                ~IntermediateDrop() { DropCameraIntermediateRenderers(cameraID); }
            } intermediateDrop{id};
            state.SetCurrentCamera(camera);
            SetCurrentCamera(camera);
            if (onScreen && camera->GetStereoEnabled())
            {
                // The eyes' render measures the velocity once, after its culls: measured here
                // too, the second reading would find the camera where the first left it.
                Camera::RenderStereoEyes(camera, *XRService::Get().Device());
                stereoRendered = true;
                continue;
            }
            // The pass ends (its jobs waited for, its snapshot and extensions let go) where a
            // record of its own would be destroyed.
            struct PassEnd
            {
                CullResults& results;
                ~PassEnd() { results.Reset(); }
            } passEnd{storage.cullResults};
            CullResults& cullResults = storage.cullResults;
            Camera::StandaloneCull(camera, cullResults, 0);
            // OnPreCull may disable or destroy the camera.
            camera = CameraFromInstanceID(id);
            if (camera != nullptr && camera->GetEnabled())
            {
                camera->UpdateVelocity();
                Camera::Render(camera, cullResults, GetDefaultPassContext(), nullptr,
                               Camera::kRenderFlagSetRenderTarget, &Camera::DefaultPerformRenderFunction());
            }
        }
        state.EndStack();
        state.Release();
        m_CurrentStack = nullptr;
    }
    // The eyes drawn, the device shows them on the screen too (its mirror view).
    if (stereoRendered)
        if (IVRDevice* device = XRService::Get().Device())
            device->MirrorToGameView(device->GetMirrorMode());
    // Realtime reflection probes update once per frame, after the off-screen cameras and so
    // before every camera that draws to the screen; still inside the loop, so camera changes
    // made by the managed reflection system wait like any other.
    if (!onScreen)
        TickRuntimeReflectionSystem();
    m_Iterating = false;
    ProcessPendingCameraChanges();
    if (scene != nullptr)
        scene->ApplyPendingAddRemoveNodes();
}

void RenderCamerasThroughPipeline(const std::vector<Camera*>& cameras,
                                  void (*execute)(const std::vector<Camera*>& cameras))
{
    RendererScene* scene = GetRendererSceneIfExists();
    if (scene != nullptr)
        scene->ApplyPendingChangesAndRebuildStatic();
    execute(cameras);
    if (scene != nullptr)
        scene->ApplyPendingAddRemoveNodes();
}

void RenderManager::RenderOffscreenCameras()
{
    if (IsScriptableRenderPipelineActive())
    {
        // The pipeline gets the off-screen cameras in a call of their own, before the
        // display's, and after realtime probes have updated, as without a pipeline.
        const std::vector<Camera*> cameras = CollectPipelineCameras(m_OffScreen);
        TickRuntimeReflectionSystem();
        if (!cameras.empty())
            RenderPipelineCameras(cameras);
        return;
    }
    // Off-screen cameras render first in a frame: the volumes' render table is rebuilt once,
    // before any camera copies it.
    if (LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManager())
        volumes->Update();
    // Changes made while the walk runs are queued (m_Iterating), and the walk reads the list
    // only to find its stacks before any camera renders.
    RenderList(m_OffScreen, false, 0);
}

void RenderManager::RenderCameras(int displayIndex)
{
    if (IsScriptableRenderPipelineActive())
    {
        // -1 asks for every display's cameras, which here are the primary display's.
        if (displayIndex != 0 && displayIndex != -1)
            return;
        RenderPipelineCameras(CollectPipelineCameras(m_OnScreen));
        return;
    }
    RenderList(m_OnScreen, true, displayIndex);
}

bool RenderManager::HasMotionVectorCamera() const
{
    for (const std::list<int32_t>* list : {&m_OnScreen, &m_OffScreen})
        for (int32_t id : *list)
            if (Camera* camera = CameraFromInstanceID(id))
                if (camera->GetEnabled() && (camera->GetDepthTextureMode() & Camera::kDepthTexMotionVectorsBit) != 0)
                    return true;
    return false;
}

void RenderManager::BeginMotionVectorFrame()
{
    if (!HasMotionVectorCamera())
        return;
    if (RendererUpdateManager* updates = GetRendererUpdateManager())
        updates->IncrementFrame();
    UpdateAllPreviousMatrices();
}

void RenderManager::UpdateAllPreviousMatrices()
{
    for (const std::list<int32_t>* list : {&m_OnScreen, &m_OffScreen})
        for (int32_t id : *list)
            if (Camera* camera = CameraFromInstanceID(id))
                camera->UpdatePreviousViewProjectionMatrix();
}

void RenderManager::OnScreenSizeChanged()
{
    for (int32_t id : m_OnScreen)
        if (Camera* camera = CameraFromInstanceID(id))
            if (camera->IsImplicitAspect())
                camera->ResetAspect();
}
