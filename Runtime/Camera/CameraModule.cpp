/*
 * Connects the camera code to the rest of the runtime. RegisterCameraModule hands out the
 * internal-call registrars, service objects and clean-up callbacks, then the free functions below
 * forward per-frame and display events to the RenderManager and Camera. One flag,
 * s_CameraModuleRegistered, is shared by registration and the render entry points, so a render
 * request that comes before registration does nothing. Behaviours reach their camera through the
 * MonoBehaviourRenderService implemented here, which turns a behaviour's filter into the entry
 * ImageFilters works with.
 */
#include "Runtime/Camera/CameraModule.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/ReflectionProbeCapture.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/CameraScriptBindings.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/GrabPasses.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Core/Callbacks/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Mono/MonoBehaviourHooks.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"

namespace
{
    // Set once by RegisterCameraModule and not cleared in this file, so it stays true after
    // CleanupCameraModule has run.
    bool s_CameraModuleRegistered = false;
    RuntimeInitializeAndCleanupNode s_CameraCleanupNode;

    ImageFilterEntry ToImageFilterEntry(const MonoBehaviourImageFilter& filter)
    {
        ImageFilterEntry entry;
        entry.component = filter.behaviour;
        entry.callback = filter.callback;
        entry.transformsToLDR = filter.transformsToLDR;
        entry.counted = filter.usesCommandBuffer;
        entry.stage = filter.stage;
        return entry;
    }

    // Image filters go to the game object's camera; OnRenderObject to the render manager's list.
    class CameraBehaviourRenderService : public MonoBehaviourRenderService
    {
      public:
        BehaviourList* OnRenderObjectList() override { return &GetRenderManager().GetOnRenderObjectList(); }
        const Kolvi::Type* CameraType() override { return nullptr; }
        void AddImageFilter(GameObject& gameObject, const MonoBehaviourImageFilter& filter) override
        {
            // A game object without a camera is no error: the filter is simply not added, and
            // RemoveImageFilter skips it by the same test.
            if (Camera* camera = gameObject.QueryComponent<Camera>())
                ImageFilters::AddImageEffect(camera->GetImageFilterLists(), ToImageFilterEntry(filter));
        }
        void RemoveImageFilter(GameObject& gameObject, const MonoBehaviourImageFilter& filter) override
        {
            // The entry is built afresh from the filter, so removal has to match on the entry's
            // contents; the address of the one that was added is not known here.
            if (Camera* camera = gameObject.QueryComponent<Camera>())
                ImageFilters::RemoveImageEffect(camera->GetImageFilterLists(), ToImageFilterEntry(filter));
        }
    };
    CameraBehaviourRenderService s_CameraBehaviourRenderService;

    void CleanupCameraModule(void*)
    {
        ImageFilters::CleanupBuiltinBlitMaterials();
        // The device callback registered below may already have released this geometry, so
        // ReleaseSkyboxGeometry has to tolerate a second call.
        ReleaseSkyboxGeometry();
    }
} // namespace

void RenderCamerasOfDisplay(int displayIndex)
{
    // GetRenderManager is reached only behind this flag, so a player loop that ticks before
    // registration draws nothing.
    if (s_CameraModuleRegistered)
        GetRenderManager().RenderCameras(displayIndex);
}

void RenderOffscreenCameras()
{
    if (s_CameraModuleRegistered)
        GetRenderManager().RenderOffscreenCameras();
}

void UpdateCameraPreviousMatrices()
{
    if (!s_CameraModuleRegistered)
        return;
    GetRenderManager().BeginMotionVectorFrame();
}

void CameraOnDisplaySurfaceReleased(RenderSurfaceBase* colorSurface, RenderSurfaceBase* depthSurface)
{
    Camera::OnRenderTextureReleased(RenderSurfaceHandle(colorSurface), nullptr);
    Camera::OnRenderTextureReleased(RenderSurfaceHandle(depthSurface), nullptr);
}

void CameraOnScreenSizeChanged()
{
    // The device's start-up reports the size before any camera (or their manager) exists.
    if (RenderManager* manager = GetRenderManagerIfExists())
        manager->OnScreenSizeChanged();
}

void RegisterCameraModule()
{
    // The two class registrations stand before the guard and run on every call, so they must bear
    // repetition themselves. Everything below the guard runs once; a second pass would add the
    // same registrars and callbacks again.
    RegisterCameraClass();
    RegisterGUILayerClasses();
    if (s_CameraModuleRegistered)
        return;
    s_CameraModuleRegistered = true;
    AddInternalCallRegistrar(&RegisterCameraInternalCalls);
    AddInternalCallRegistrar(&RegisterGUILayerInternalCalls);
    AddInternalCallRegistrar(&RegisterGUITextureInternalCalls);
    AddInternalCallRegistrar(&RegisterScriptableRenderContextInternalCalls);
    // The services are handed over as pointers. This one is a file-level static, so it stays valid
    // for as long as behaviours can ask for it.
    MonoBehaviourRenderService::Set(&s_CameraBehaviourRenderService);
    GrabPassService::Set(&GrabPasses::GetService());
    RendererCameraService::Set(&GetRendererCameraService());
    LightFlareService::Set(&GetLightFlareService());
    ReflectionProbeCaptureService::Set(&GetReflectionProbeCaptureService());
    RegisterRuntimeInitializeAndCleanup(s_CameraCleanupNode, nullptr, &CleanupCameraModule, 0);
    // The skybox's vertex buffers are the device's: they go before it does (the module's
    // clean-up comes after the device is gone, when there is nothing left to delete them with).
    GetGfxDeviceCallbacks().beforeDeviceDestroyed.Register(&ReleaseSkyboxGeometry);
}
