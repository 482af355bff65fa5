// Camera: the render sequence: the on-demand render with its state save and restore,
// culling, the shared render core and its post steps.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/CameraScriptBindings.h"
#include "Runtime/Camera/CameraObjectLookup.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/CameraCullingPass.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/PersistentShadowMaps.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Core/Services/CanvasLoopService.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RendererModule.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderImpl/ShaderTags.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>

// The render loop is reached through this service: Render creates and releases the loop's context
// with it, and CameraLoopRenderFunction calls it for the drawing itself.
KOLVI_SERVICE(CameraRenderLoopService, NullCameraRenderLoopService, Subsystem::kRenderLoop)

MessageIdentifier kPreCull("OnPreCull", MessageIdentifier::kSendToScripts);
MessageIdentifier kPreRender("OnPreRender", MessageIdentifier::kSendToScripts);
MessageIdentifier kPostRender("OnPostRender", MessageIdentifier::kSendToScripts);

namespace
{
    // Held on the camera while OnPreRender runs, so that the script cannot destroy the object
    // Render is working on.
    const uint32_t kCameraDoNotDestroyNow = kDontAllowDestruction;

    ProfilerMarker g_CustomRenderMarker(kProfilerCategoryRender, "Camera.CustomRender",
                                        kProfilerMarkerFlagAvailabilityNonDev);
    ProfilerMarker g_CullingMarker(kProfilerCategoryRender, "Culling", kProfilerMarkerFlagAvailabilityNonDev);
    ProfilerMarker g_DrawingMarker(kProfilerCategoryRender, "Drawing", kProfilerMarkerFlagAvailabilityNonDev);
    ProfilerMarker g_RenderToCubemapMarker(kProfilerCategoryRender, "Camera.RenderToCubemap",
                                           kProfilerMarkerFlagAvailabilityNonDev);
    ProfilerMarker g_GUILayerMarker(kProfilerCategoryRender, "Camera.GUILayer", kProfilerMarkerFlagAvailabilityNonDev);

    // A step of a camera's render in the profiler, also as the device's matching profile
    // event so a GPU capture shows the same steps.
    class ScopedCameraStepMarker
    {
      public:
        // Whether there is a device is decided once, here. The destructor goes by the stored
        // answer, so a device that appears in between never gets an end event without its begin.
        explicit ScopedCameraStepMarker(ProfilerMarker& marker) : m_Marker(marker), m_Device(HasGfxDevice())
        {
            m_Marker.Begin();
            if (m_Device)
                GetGfxDevice().BeginProfileEvent(&m_Marker);
        }
        ~ScopedCameraStepMarker()
        {
            // Closed in the reverse order of the constructor, so the device event stays nested
            // inside the profiler marker.
            if (m_Device)
                GetGfxDevice().EndProfileEvent();
            m_Marker.End();
        }
        ScopedCameraStepMarker(const ScopedCameraStepMarker&) = delete;
        ScopedCameraStepMarker& operator=(const ScopedCameraStepMarker&) = delete;

      private:
        ProfilerMarker& m_Marker;
        bool m_Device;
    };

    // The message to the camera's game object, then the scripts' static callback of the
    // same moment (unless the message destroyed the camera).
    void SendCameraMessage(Camera& camera, const MessageIdentifier& message, CameraScriptCallback callback)
    {
        GameObject* owner = camera.GetGameObjectPtr();
        if (owner == nullptr)
            return;
        // The ID is taken before the message goes out: afterwards the reference may point at a
        // destroyed camera, and only a lookup by ID can tell.
        const int32_t cameraID = camera.GetInstanceID();
        MessageData data;
        owner->SendMessageAny(message, data);
        if (Object::IDToPointer(cameraID) != nullptr)
            SendCameraScriptCallback(camera, callback);
    }

    // The drawing step used when a caller passes no function of its own. It keeps no state, so one
    // instance serves all cameras.
    class CameraLoopRenderFunction : public Camera::PerformRenderFunction
    {
      public:
        void Render(Camera* camera, int renderingPath, CullResults* cullResults) override
        {
            if (camera != nullptr && cullResults != nullptr)
                CameraRenderLoopService::Get().RenderCamera(*camera, renderingPath, *cullResults);
        }
    };

    // The device state an on-demand render changes and puts back.
    struct CameraRenderOldState
    {
        // Needs a graphics device; both callers test for one first. Objects that a script could
        // destroy during the render are kept as instance IDs, and Restore looks them up again. The
        // stack is kept as a plain pointer, so it has to outlive the nested render.
        void Save()
        {
            GfxDevice& device = GetGfxDevice();
            viewport = device.GetViewport();
            scissorEnabled = device.IsScissorEnabled();
            scissor = device.GetScissorRect();
            RenderTexture* active = RenderTexture::GetActive(0);
            activeTexture = active != nullptr ? active->GetInstanceID() : 0;
            sRGBWrite = device.GetSRGBWrite();
            RenderManager& manager = GetRenderManager();
            Camera* current = manager.GetCurrentCamera();
            camera = current != nullptr ? current->GetInstanceID() : 0;
            stack = manager.GetCurrentCameraStack();
            world = device.GetWorldMatrix();
            view = device.GetViewMatrix();
            projection = device.GetProjectionMatrix();
            // The camera that asked for this render may be drawing with its own depth
            // textures; the on-demand camera's would otherwise be left published, released.
            const ShaderPropertySheet& globals = GetDefaultPassContext().properties;
            // A name that has no texture in the global sheet leaves held false, and Restore then
            // does not touch that name.
            for (int i = 0; i < kSavedTextureCount; ++i)
                if (const ShaderTextureValue* value = globals.FindTexture(SavedTextureName(i)))
                {
                    textures[i].held = true;
                    textures[i].id = value->texture.textureID;
                    textures[i].dimension = value->texture.dimension;
                }
        }
        // The order matters. The saved camera's SetupRender comes first because it sets device
        // state of its own; the exact target, viewport, scissor and matrices recorded by Save are
        // then written over it. Done the other way round, the interrupted render would go on with
        // the camera's defaults instead of the values it had.
        void Restore()
        {
            GfxDevice& device = GetGfxDevice();
            Object* object = Object::IDToPointer(camera);
            Camera* saved =
                object != nullptr && object->IsDerivedFrom<Camera>() ? static_cast<Camera*>(object) : nullptr;
            // If the saved camera was destroyed meanwhile, saved is null: no camera becomes
            // current, but the stack is still put back.
            GetRenderManager().SetCurrentCameraAndStack(saved, stack);
            if (saved != nullptr)
                saved->SetupRender(saved->GetRenderingParams(), 0);
            // An ID of 0, or one whose texture has been destroyed, gives null here.
            RenderTexture::SetActive(RenderTextureFromInstanceID(activeTexture));
            device.SetSRGBWrite(sRGBWrite);
            device.SetViewport(viewport);
            if (scissorEnabled)
                device.SetScissorRect(scissor);
            else
                device.DisableScissor();
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
            device.SetWorldMatrix(world);
            ShaderPropertySheet& globals = GetDefaultPassContext().properties;
            for (int i = 0; i < kSavedTextureCount; ++i)
                if (textures[i].held)
                    globals.SetTextureByID(SavedTextureName(i), textures[i].id, textures[i].dimension, 0);
        }

        static constexpr int kSavedTextureCount = 2;
        static FastPropertyName SavedTextureName(int i)
        {
            // Built on the first call and kept, so the names are not looked up again for each save
            // and restore. The index must stay below kSavedTextureCount.
            static const FastPropertyName names[kSavedTextureCount] = {FastPropertyName("_CameraDepthTexture"),
                                                                       FastPropertyName("_CameraDepthNormalsTexture")};
            return names[i];
        }
        struct SavedTexture
        {
            bool held = false;
            int32_t id = 0;
            int32_t dimension = 0;
        };

        SavedTexture textures[kSavedTextureCount];
        RectInt viewport;
        RectInt scissor;
        bool scissorEnabled = false;
        int32_t activeTexture = 0;
        bool sRGBWrite = false;
        int32_t camera = 0;
        CameraStackRenderingState* stack = nullptr;
        Matrix4x4f world, view, projection;
    };
} // namespace

Camera::PerformRenderFunction& Camera::DefaultPerformRenderFunction()
{
    // A function-local static, so callers may keep the pointer and must not delete it.
    static CameraLoopRenderFunction s_Function;
    return s_Function;
}

// Velocity is the distance moved since the last call divided by the frame's delta time: 2 units in
// 0.5 seconds give 4 units per second. Without a time manager, or with a delta of 0, the scale is
// 0 and so is the velocity, which avoids a division by zero. The last position is updated even
// then, so a move made while time stands still does not show up as a jump later.
void Camera::UpdateVelocity()
{
    Vector3f position = GetPosition();
    TimeManager* time = GetTimeManagerPtr();
    float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    float scale = delta > 0.0f ? 1.0f / delta : 0.0f;
    m_Velocity = (position - m_LastPosition) * scale;
    m_LastPosition = position;
}

CameraRenderingParams Camera::GetRenderingParams()
{
    CameraRenderingParams params;
    // This call has to come first: it brings m_WorldToCamera up to date, and the inverse below is
    // computed from that member.
    params.worldToCamera = GetWorldToCameraMatrix();
    params.projection = GetProjectionMatrix();
    // The inverse of the view just brought up to date (GetCameraToWorldMatrix without a
    // second look at the transform).
    if (!m_CameraToWorldValid)
    {
        Matrix4x4f::Invert_Full(m_WorldToCamera, m_CameraToWorld);
        m_CameraToWorldValid = true;
    }
    params.worldPosition = m_CameraToWorld.GetPosition();
    params.stereoSeparation = m_StereoSeparation;
    return params;
}

// Picks the colour format in falling order of preference: HDR if the tier and the caller allow it,
// then a 10-bit format unless the caller keeps the default, then the VR eye texture's format, then
// the platform's LDR default. Each HDR and 10-bit candidate must be renderable, otherwise the next
// one is tried.
GraphicsFormat Camera::GetTargetGraphicsFormat(bool allowHDR, bool restrictOnES2, TargetFormatFlags keepDefault) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    auto renderable = [&caps](GraphicsFormat format) { return caps.IsFormatSupported(format, kUsageRender); };
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    const bool es2 = HasGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererOpenGLES20;
    if (tier != nullptr && tier->useHDR && allowHDR && !(restrictOnES2 && es2))
    {
        // Mode 2 prefers the packed float format and falls back to half floats; mode 1 goes
        // straight to half floats. With mode 2 and no renderable RG11B10, the result is RGBA16. If
        // neither can be rendered to, the choice goes on with the LDR formats below.
        if (tier->hdrMode == 2 && renderable(kFormatRG11B10_UFloat))
            return kFormatRG11B10_UFloat;
        if ((tier->hdrMode == 1 || tier->hdrMode == 2) && renderable(kFormatRGBA16_SFloat))
            return kFormatRGBA16_SFloat;
    }
    if ((keepDefault & kKeepDefaultTargetFormat) == 0)
    {
        if (renderable(kFormatRGB10A2_UNorm))
            return kFormatRGB10A2_UNorm;
        if (renderable(kFormatBGR10A2_UNorm))
            return kFormatBGR10A2_UNorm;
    }
    // Under a VR device the eyes' textures decide the format.
    const IVRDevice* device = XRService::Get().Device();
    if (const RenderTexture* eye = device != nullptr ? device->GetEyeTexture(0) : nullptr)
        return GraphicsFormat(eye->GetRenderTextureDesc().colorFormat);
    return caps.GetDefaultFormat(kDefaultFormatLDR);
}

// Gives the path that will really be used: 1 is forward, 2 deferred lighting, 3 deferred shading,
// and a negative setting defers to the tier. A camera set to -1 under a tier of 3 yields 3, but
// the same camera made orthographic yields 1.
int Camera::GetResolvedRenderingPath()
{
    // Cameras that leave the path to the settings take their tier's (forward without settings).
    const TierGraphicsSettings* tier = GetActiveTierSettings();
    int path = m_RenderingPath >= 0 ? m_RenderingPath : tier != nullptr ? tier->renderingPath : 1;
    if (path == 2 || path == 3)
    {
        const GraphicsCaps& caps = GetGraphicsCaps();
        const bool supported = path == 2 ? caps.supportsDeferredLighting : caps.supportsDeferredShading;
        const Matrix4x4f& projection = GetProjectionMatrix();
        // An ordinary perspective projection has zeros in these two places of its depth row. Other
        // values mean a tilted near plane, and such a camera falls back to forward, as
        // orthographic ones do.
        const bool oblique = projection.Get(2, 0) != 0 || projection.Get(2, 1) != 0;
        if (!supported || m_Orthographic || oblique)
            path = 1;
    }
    return path;
}

// Fills in what CullScene needs from the camera's present state. The matrices are read in a fixed
// order: GetWorldToCameraMatrix refreshes the view, and both the culling matrix and the inverse
// are then derived from that same view.
void Camera::CalculateCullingParameters(CullingParameters& parameters)
{
    // One look at the transform for the view, the culling matrix (GetCullingMatrix) and the
    // inverse (GetCameraToWorldMatrix) below.
    parameters.worldToCamera = GetWorldToCameraMatrix();
    if (m_ImplicitCullingMatrix)
    {
        // Projection times view, in that order, takes world positions to clip space, so the planes
        // extracted from it below are in world space.
        parameters.cullingMatrix = GetProjectionMatrix();
        parameters.cullingMatrix *= parameters.worldToCamera;
    }
    else
        parameters.cullingMatrix = m_CullingMatrix;
    Plane planes[6];
    ExtractProjectionPlanes(parameters.cullingMatrix, planes);
    SetCullingPlanes(parameters, nullptr, m_CullingMask, GetSceneCullingMask(), planes, 6);
    parameters.position = GetPosition();
    parameters.orthographic = m_Orthographic;
    parameters.orthographicSize = m_OrthographicSize;
    parameters.fieldOfView = m_FieldOfView;
    parameters.pixelRectHeight = GetPixelRect().height;
    if (!m_CameraToWorldValid)
    {
        Matrix4x4f::Invert_Full(m_WorldToCamera, m_CameraToWorld);
        m_CameraToWorldValid = true;
    }
    const Matrix4x4f& cameraToWorld = m_CameraToWorld;
    // The view looks down its negative z axis, so the direction of sight is the opposite of the
    // matrix's z axis.
    Vector3f forward = -cameraToWorld.GetAxisZ();
    parameters.nearPlane = m_NearClip;
    parameters.farPlane = m_FarClip;
    if (m_LayerCullSpherical)
    {
        // Distances are passed on raw in the spherical case, so a 0 stays 0 here; the planar case
        // replaces it with the far distance.
        for (int i = 0; i < 32; ++i)
            parameters.layerCullDistances[i] = m_LayerCullDistances[i];
        parameters.layerCull = CullingParameters::kLayerCullSpherical;
    }
    else
    {
        // The far plane moved to each layer's distance; 0 stands for the far distance.
        Vector3f position = cameraToWorld.GetPosition();
        for (int i = 0; i < 32; ++i)
        {
            float distance = m_LayerCullDistances[i] != 0 ? m_LayerCullDistances[i] : m_FarClip;
            parameters.layerCullDistances[i] = distance;
            // The normal points back at the camera, so points nearer than the distance are on the
            // positive side. For a camera at z = 10 looking along +z with a distance of 50, the
            // plane is -z + 60 = 0: an object at z = 40 gives 20 and is kept, one at z = 70 gives
            // -10 and is culled.
            parameters.layerFarCullPlanes[i] = Plane(-forward, Dot(forward, position) + distance);
        }
        parameters.layerCull = CullingParameters::kLayerCullPlanar;
    }
}

// Fills cullResults for one camera. It sends OnPreCull, computes the parameters, selects LODs,
// culls the scene and sends the culling group events. Scripts can run at both ends, so the camera
// is looked up by ID again after each. On any early return isCulled is not set here, and Render
// refuses results without it, so callers need no return value.
void Camera::Cull(Camera* camera, uint32_t cullFlags, Shader* replacementShader, int replacementTagID,
                  CullResults& cullResults)
{
    if (camera == nullptr)
        return;
    if (camera->m_IsCulling)
    {
        ErrorStringObject(Format("Recursive culling with the same camera is not possible for camera with name '%s'.",
                                 camera->GetName())
                              .c_str(),
                          camera->GetInstanceID());
        return;
    }
    if (!camera->IsValidToRender())
        return;
    RenderManager& manager = GetRenderManager();
    // By ID: OnPreCull may destroy the camera that was current.
    const int32_t previousCurrent = manager.GetCurrentCameraID();
    CameraStackRenderingState* previousStack = manager.GetCurrentCameraStack();
    const int32_t cameraID = camera->GetInstanceID();
    SendCameraMessage(*camera, kPreCull, kCameraScriptOnPreCull);
    // A script may destroy the camera from OnPreCull.
    if (Object::IDToPointer(cameraID) == nullptr)
        return;
    // Tested after OnPreCull, so a script that disables the camera there also stops its culling.
    // CustomCull passes the force flag, which lets a disabled camera be rendered on demand.
    if ((cullFlags & kCullFlagForceEvenIfCameraIsNotActive) == 0)
    {
        GameObject* owner = camera->GetGameObjectPtr();
        if (owner == nullptr || !owner->IsActive() || !camera->GetEnabled())
            return;
    }
    // A script may have rendered with another camera from OnPreCull and left that one current. The
    // earlier camera is put back, or null if it no longer exists.
    if (manager.GetCurrentCameraID() != previousCurrent)
        manager.SetCurrentCameraAndStack(CameraFromInstanceID(previousCurrent), previousStack);

    const ScopedCameraStepMarker marker(g_CullingMarker);
    // Marks the camera as busy so that a nested Cull of it is turned away by the test at the top.
    // The flag is cleared at the end, after the culling group events.
    camera->m_IsCulling = true;
    CullingParameters& parameters = cullResults.parameters;
    camera->CalculateCullingParameters(parameters);
    // Without a callback on the camera, the one already in the parameters is left alone.
    if (camera->m_SceneCullingCallback != nullptr)
    {
        parameters.cullingCallback = camera->m_SceneCullingCallback;
        parameters.cullingCallbackUserData = nullptr;
    }
    // LODs are chosen before CullScene because the resulting masks are an input to it.
    if (LODGroupManager* lod = GetLODGroupManager())
    {
        LODCameraParameters lodCamera;
        lodCamera.orthographic = camera->m_Orthographic;
        lodCamera.position = parameters.position;
        lodCamera.fieldOfView = camera->m_FieldOfView;
        lodCamera.orthographicSize = camera->m_OrthographicSize;
        const TimeManager* time = GetTimeManagerPtr();
        cullResults.lodSelection =
            lod->ComputeCameraLOD(cameraID, lodCamera, time != nullptr ? time->GetDeltaTime() : 0.0f);
        // The mask array refers to the selection stored in the same CullResults, and the
        // parameters point at the mask array. The CullResults must therefore stay where it is from
        // here until the render is done; a copy would still point into the original.
        cullResults.lodMasks = SceneMaskArray{cullResults.lodSelection.masks, cullResults.lodSelection.count};
        parameters.sceneMasks = &cullResults.lodMasks;
        parameters.sceneMaskArrayCount = 1;
    }
    cullResults.cameraInfo = MakeCullingCallbackCameraInfo(*camera, parameters.cullingMatrix);
    parameters.cullLights = (cullFlags & kCullFlagNeedsLighting) != 0;
    parameters.cullReflectionProbes = (cullFlags & kCullFlagNeedsReflectionProbes) != 0;
    parameters.stereo = (cullFlags & kCullFlagStereo) != 0;
    // Resolved once and stored in the results. Render hands this stored value to the drawing step,
    // so the scene is drawn with the path it was culled for even if a script changes the camera's
    // setting in between.
    parameters.renderingPath = camera->GetResolvedRenderingPath();
    cullResults.renderingPath = parameters.renderingPath;
    CullScene(*camera, cullResults);
    CullingGroupManager::Get().CullAndSendEvents(parameters.cullingPlanes, parameters.cullingPlaneCount, cameraID);
    // The culling group events run user code, which may have destroyed the camera; its members
    // must not be touched then.
    if (Object::IDToPointer(cameraID) == nullptr)
        return;
    // A shader passed by the caller wins over the one set on the camera. In both cases a tag ID of
    // 0 stands for no tag.
    if (replacementShader != nullptr)
    {
        cullResults.replacementShader = replacementShader->GetInstanceID();
        cullResults.replacementTagID = replacementTagID;
    }
    else
    {
        cullResults.replacementShader = camera->m_ReplacementShader;
        cullResults.replacementTagID =
            camera->m_ReplacementTag.empty() ? 0 : GetShaderTagID(camera->m_ReplacementTag.c_str());
    }
    // Set last, when everything Render reads has been filled in.
    cullResults.isCulled = true;
    camera->m_IsCulling = false;
}

// The cull of on-demand renders: always with lights and reflection probes, and even for a camera
// that is disabled or on an inactive object. The replacement tag counts only together with a
// shader.
void Camera::CustomCull(Camera* camera, Shader* replacementShader, const std::string& replacementTag,
                        CullResults& cullResults)
{
    if (camera == nullptr)
        return;
    uint32_t flags = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting | kCullFlagNeedsReflectionProbes;
    if (camera->m_OcclusionCulling)
        flags |= kCullFlagOcclusionCull;
    int tag = replacementShader != nullptr && !replacementTag.empty() ? GetShaderTagID(replacementTag.c_str()) : 0;
    Cull(camera, flags, replacementShader, tag, cullResults);
}

// Unlike CustomCull, this adds no force flag, so an inactive camera leaves the results unculled
// unless extraFlags asks for it. No replacement shader is passed, so the camera's own applies if
// it has one.
void Camera::StandaloneCull(Camera* camera, CullResults& cullResults, uint32_t extraFlags)
{
    if (camera == nullptr)
        return;
    uint32_t flags = kCullFlagNeedsLighting | kCullFlagNeedsReflectionProbes | extraFlags;
    if (camera->m_OcclusionCulling)
        flags |= kCullFlagOcclusionCull;
    Cull(camera, flags, nullptr, 0, cullResults);
}

// Renders one camera at once, outside or inside the frame loop. The sequence is: prepare the scene
// and canvases, save the device state, set up a stack for this camera alone, cull, render,
// restore. The replacement shader is optional, and a null performRender selects the default
// drawing step.
void Camera::CustomRender(Camera* camera, uint32_t flags, Shader* replacementShader, const std::string& replacementTag,
                          PerformRenderFunction* performRender)
{
    const ScopedCameraStepMarker marker(g_CustomRenderMarker);
    // m_IsCustomRendering also guards RenderToCubemap, so a script called from either one cannot
    // start a second on-demand render of the same camera. Such a request is dropped without a
    // message.
    if (camera == nullptr || camera->m_IsCustomRendering || !HasGfxDevice())
        return;
    camera->m_IsCustomRendering = true;
    const int32_t cameraID = camera->GetInstanceID();
    PrepareSceneForRendering();
    // World and camera-space canvases build their geometry for this camera: the frame's
    // emission ran for the frame loop's cameras only.
    if (camera->GetCameraType() != kCameraTypeNoCanvasPreparation)
    {
        CanvasLoopService& canvases = CanvasLoopService::Get();
        canvases.PlaceCameraCanvases();
        canvases.UpdateCanvases();
        GlobalCallbacks::Get().cameraPreCull.Invoke(camera);
        // Callbacks of cameraPreCull may destroy the camera. Nothing has been saved or begun yet,
        // so leaving here needs no undoing.
        if (Object::IDToPointer(cameraID) == nullptr)
            return;
    }
    const bool restore = (flags & kRenderFlagDontRestoreRenderState) == 0;
    CameraRenderOldState oldState;
    // Saved before the single-camera stack is created below, so the record holds the outer camera
    // and stack and not the temporary ones.
    if (restore)
        oldState.Save();
    {
        ScopedSingleCameraStack stack(*camera);
        // An aspect that follows the target is recomputed for this render; one that was set
        // explicitly is kept.
        if (camera->m_ImplicitAspect)
            camera->ResetAspect();
        GfxDevice& device = GetGfxDevice();
        // The call may come from within a frame that is already open, for instance from a script
        // of another camera. Only the call that opened the frame closes it, otherwise the outer
        // render would lose its frame halfway.
        const bool beganFrame = !device.IsInsideFrame();
        if (beganFrame)
        {
            device.BeginFrame();
            if (!device.IsValidState())
            {
                camera->m_IsCustomRendering = false;
                device.EndFrame();
                return;
            }
        }
        camera->UpdateVelocity();
        {
            // The inner scope ends the life of the cull results before the device state is
            // restored and the frame is closed.
            CullResults cullResults;
            CustomCull(camera, replacementShader, replacementTag, cullResults);
            // The explicit flag makes Render carry out its post steps even if the camera is
            // disabled.
            uint32_t renderFlags = flags | kRenderFlagExplicitRender;
            // With this flag Render leaves out OnPreRender, OnPostRender, lens flares,
            // OnRenderObject and the GUI layer.
            if (replacementShader != nullptr)
                renderFlags |= kRenderFlagReplacementShader;
            // Scripts called from the render may destroy the camera.
            if (Object::IDToPointer(cameraID) != nullptr)
                Render(camera, cullResults, GetDefaultPassContext(), nullptr, renderFlags,
                       performRender != nullptr ? performRender : &DefaultPerformRenderFunction());
            // What was queued for this camera is drawn once; the frame loop would draw it again.
            if (IntermediateRendererManager* intermediate = GetIntermediateRendererManager())
                intermediate->ClearIntermediateRenderers(cameraID);
        }
        // Restoring writes to the device, so it happens while the frame is still open.
        if (restore)
            oldState.Restore();
        if (beganFrame)
            device.EndFrame();
    }
    // The flag is a member of the camera, so it may be cleared only if the camera still exists.
    if (Object::IDToPointer(cameraID) != nullptr)
        camera->m_IsCustomRendering = false;
}

// The shared core of all renders here. It needs results that Cull has completed and then runs
// OnPreRender, depth textures, target setup, the drawing step, OnPostRender, flares, image effects
// and the GUI layer. With null params the camera's own matrices are read after OnPreRender, so
// movements made by that script count. User code can destroy the camera at several points, and
// after those it is looked up by ID before it is used again.
void Camera::Render(Camera* camera, CullResults& cullResults, ShaderPassContext& passContext,
                    const CameraRenderingParams* params, uint32_t flags, PerformRenderFunction* performRender)
{
    if (camera == nullptr || !camera->IsValidToRender() || !cullResults.isCulled)
        return;
    if (camera->m_IsRendering)
    {
        WarningStringObject(Format("Attempting to render from camera '%s' that is currently being used to render. "
                                   "Create a copy of the camera (Camera.CopyFrom) if you wish to do this.",
                                   camera->GetName())
                                .c_str(),
                            camera->GetInstanceID());
        return;
    }
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    const int32_t cameraID = camera->GetInstanceID();
    camera->m_IsRendering = true;
    GlobalCallbacks::Get().beforeCameraRender.Invoke(camera);
    // The callbacks may have destroyed the camera, and with it the m_IsRendering flag that was
    // just set.
    if (Object::IDToPointer(cameraID) == nullptr)
        return;

    if ((flags & kRenderFlagReplacementShader) == 0)
    {
        // Scripts in OnPreRender may not add or remove renderers while the cull results
        // point into the scene's arrays; their changes are queued.
        RendererScene* scene = GetRendererSceneIfExists();
        if (scene != nullptr)
            scene->SetPreventAddRemoveRenderer(true);
        // The camera may already carry the flag for another reason. It is removed afterwards only
        // if it was added here.
        const bool wasProtected = camera->TestHideFlag(kCameraDoNotDestroyNow);
        camera->SetHideFlags(camera->GetHideFlags() | kCameraDoNotDestroyNow);
        RenderTexture* targetBefore = camera->GetCurrentTargetTexture();
        SendCameraMessage(*camera, kPreRender, kCameraScriptOnPreRender);
        // A script can change the target during OnPreRender, and then the new one has to be bound
        // before going on.
        if (camera->GetCurrentTargetTexture() != targetBefore)
            camera->SetupRender(camera->GetRenderingParams(), kRenderFlagSetRenderTarget);
        if (!wasProtected)
            camera->SetHideFlags(camera->GetHideFlags() & ~kCameraDoNotDestroyNow);
        if (scene != nullptr)
            scene->SetPreventAddRemoveRenderer(false);
    }
    // A script that makes the camera invalid in OnPreRender stops the render. The flag is
    // cleared here too, so one failed test does not leave the camera refusing every later
    // render as "currently being used to render".
    if (!camera->IsValidToRender())
    {
        WarningStringObject(
            Format("After executing OnPreRender callback, Camera '%s' is no longer valid to use for rendering.",
                   camera->GetName())
                .c_str(),
            camera->GetInstanceID());
        camera->m_IsRendering = false;
        return;
    }

    // OnPreRender may have moved renderers.
    PrepareSceneForRendering();
    // The target goes through two stages: the camera's own target while the depth textures are
    // made, then the stack's current target, if there is a stack, for the drawing. SetupRender
    // comes after both, so the scene is drawn with the final choice bound.
    camera->SetCurrentTargetTexture(camera->GetTargetTexture());
    // Taken as a copy, so the same values hold for the whole setup even if the caller's params
    // change.
    CameraRenderingParams localParams = params != nullptr ? *params : camera->GetRenderingParams();
    camera->UpdateDepthTextures(cullResults, passContext, flags);
    if (CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack())
        camera->SetCurrentTargetTexture(stack->GetCurrentTarget(true));
    camera->SetupRender(localParams, flags);

    PerformRenderFunction* render = performRender != nullptr ? performRender : &DefaultPerformRenderFunction();
    // The render loop's record of this render lives until the camera's own post steps
    // are done; its release gives the frame's grab textures back.
    RenderLoop* renderLoop = camera->GetRenderLoop();
    if (renderLoop != nullptr)
        CameraRenderLoopService::Get().CreateContext(*camera, cullResults, *renderLoop);
    {
        const ScopedCameraStepMarker marker(g_DrawingMarker);
        render->Render(camera, cullResults.renderingPath, &cullResults);
    }
    // OnPostRender is sent while the loop's context still exists; the context is released only
    // after the camera is known to have survived.
    if ((flags & kRenderFlagReplacementShader) == 0 && Object::IDToPointer(cameraID) != nullptr)
        SendCameraMessage(*camera, kPostRender, kCameraScriptOnPostRender);
    // Undoes any flip left by the drawing, so the flares and image effects below start from the
    // normal winding.
    device.SetFrontFaceFlip(false);

    if (Object::IDToPointer(cameraID) == nullptr)
    {
        // The holder went with the camera; the context was released there.
        return;
    }
    if (renderLoop != nullptr)
        CameraRenderLoopService::Get().ReleaseContext(*renderLoop);
    // Read after OnPostRender, so a script that disables a camera there also drops its post steps.
    // An explicit render carries them out regardless.
    const bool renders = (flags & kRenderFlagExplicitRender) != 0 || camera->GetEnabled();
    if (renders && (flags & kRenderFlagReplacementShader) == 0)
    {
        // Lens flares over the scene (the render loop drew the halos under the transparent
        // geometry), then the behaviours that draw on their own.
        camera->FireRenderEvent(kCameraEventBeforeHaloAndLensFlares, passContext);
        if (const FlareLayer* layer = camera->QueryComponent<FlareLayer>())
            if (layer->GetEnabled() && cullResults.replacementShader == 0)
                GetFlareManager().RenderFlares(*camera);
        camera->FireRenderEvent(kCameraEventAfterHaloAndLensFlares, passContext);
        GetRenderManager().CallOnRenderObjects();
        // OnRenderObject runs scripts, which may destroy the camera; everything from here on uses
        // its members.
        if (Object::IDToPointer(cameraID) == nullptr)
            return;
    }
    if (renders)
    {
        // The final image effects; with none, the copy of the stack's intermediate target
        // into where the stack's last camera finally draws.
        CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
        RenderTexture* source = camera->GetCurrentTargetTexture();
        // Only the last camera of a stack writes to the final target; the others keep source and
        // destination equal. With an intermediate source, a different final target and no filters,
        // the two differ and the call below is a plain copy. An earlier camera without filters
        // skips it altogether.
        RenderTexture* destination = stack != nullptr && stack->IsLastCamera() ? stack->GetFinalTarget() : source;
        const std::vector<ImageFilterEntry>& filters = camera->GetFinalImageFilters();
        // Must span the effects, since the stereo mode applies to the temporary buffers they
        // request.
        const ScopedRenderBufferStereoMode stereo(camera->GetImageEffectStereoMode());
        camera->FireRenderEvent(kCameraEventBeforeImageEffects, passContext);
        if (source != destination || !filters.empty())
        {
            ImageFilters::RenderImageEffects(passContext, source, destination, filters);
            // The effects leave their own targets and viewport behind. The camera's record, the
            // active texture and the viewport are brought back into line here, so the GUI layer
            // and later events draw over the finished image.
            camera->SetCurrentTargetTexture(destination);
            RenderTexture::SetActive(destination);
            device.SetViewport(camera->GetScreenViewportRect());
        }
        camera->FireRenderEvent(kCameraEventAfterImageEffects, passContext);
    }
    // The GUI layer comes after the image effects, so the effects do not alter its elements.
    if (renders && (flags & kRenderFlagReplacementShader) == 0)
    {
        GUILayer* layer = camera->QueryComponent<GUILayer>();
        if (layer != nullptr && layer->GetEnabled())
        {
            const ScopedCameraStepMarker marker(g_GUILayerMarker);
            layer->RenderElements(camera->GetCullingMask(), camera->GetPixelRect(), passContext);
        }
    }
    camera->FireRenderEvent(kCameraEventAfterEverything, passContext);
    // Between the eyes of a stereo render the current target is kept; otherwise the camera goes
    // back to its own target.
    if (!camera->m_IsRenderingStereoEyes)
        camera->SetCurrentTargetTexture(camera->GetTargetTexture());
    camera->m_IsRendering = false;
    // The jobs may still read the cull results, and callers such as CustomRender destroy those
    // soon after this returns, so the jobs have to finish first.
    cullResults.CompleteAllJobs();
    camera->CleanupDepthTextures();
    // A stereo render keeps its maps for the second eye; the eye loop clears them.
    if (!camera->m_IsRenderingStereoEyes)
        camera->GetShadowCache().Clear();
}

namespace
{
    // The view rotation of each cube face (rows), +X, -X, +Y, -Y, +Z, -Z: right and up along
    // the face's texture axes, the view looking down its negative z.
    const Vector3f kCubeFaceRows[6][3] = {
        {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
        {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
        {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
    };
} // namespace

// Draws the faces selected by faceMask into one temporary texture in turn and moves each into the
// cubemap, by read-back or by a copy. The camera's target, field of view, aspect, path, view and
// culling callback are changed for this and put back afterwards. The result is false if the
// texture is unsuitable, the camera is already rendering on demand, no face texture can be had, or
// a script destroyed the camera on the way.
bool Camera::RenderToCubemap(Texture* texture, int faceMask, SceneCullingCallback cullingCallback)
{
    const ScopedCameraStepMarker marker(g_RenderToCubemapMarker);
    // A readable cubemap takes each face read back; a cube render texture each face copied.
    Cubemap* readable =
        texture != nullptr && texture->IsDerivedFrom<Cubemap>() ? static_cast<Cubemap*>(texture) : nullptr;
    RenderTexture* cube =
        texture != nullptr && texture->IsRenderTexture() ? static_cast<RenderTexture*>(texture) : nullptr;
    GraphicsFormat colorFormat = kFormatRGBA8_UNorm;
    if (readable != nullptr)
    {
        if (!readable->IsReadable())
        {
            ErrorStringObject(Format("Unable to render to cubemap for camera with name '%s'. Make sure it's marked as "
                                     "'Readable'.",
                                     GetName())
                                  .c_str(),
                              GetInstanceID());
            return false;
        }
        const GraphicsFormat format = readable->GetGraphicsFormat();
        if (!GetGraphicsCaps().IsFormatSupported(format, kUsageReadPixels))
        {
            ErrorStringObject(Format("Camera (%s): Unsupported texture format for ReadPixels (%s, %d). Use "
                                     "SystemInfo.IsFormatSupported(format, FormatUsage.ReadPixels) to check "
                                     "supported formats",
                                     GetName(), GetGraphicsFormatString(format).c_str(),
                                     int(readable->GetTextureFormat()))
                                  .c_str(),
                              GetInstanceID());
            return false;
        }
        // The face is drawn in the default LDR format, not in the cubemap's; ReadPixels brings the
        // pixels into the cubemap's own format.
        colorFormat = GetGraphicsCaps().GetDefaultFormat(kDefaultFormatLDR);
    }
    else if (cube == nullptr)
    {
        ErrorStringObject(
            Format("A valid cubemap texture or render texture must be provided for camera with name '%s'.", GetName())
                .c_str(),
            GetInstanceID());
        return false;
    }
    else if (cube->GetDimension() != kTexDimCUBE)
    {
        ErrorStringObject(Format("Render texture must be a cubemap for camera with name '%s'", GetName()).c_str(),
                          GetInstanceID());
        return false;
    }
    else
        colorFormat = cube->GetGraphicsFormat();
    // The flag is shared with CustomRender, so a script called during a capture cannot start
    // another one with this camera.
    if (!HasGfxDevice() || m_IsCustomRendering)
        return false;
    GfxDevice& device = GetGfxDevice();
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            device.EndFrame();
            return false;
        }
    }
    RenderBufferManager* manager = GetRenderBufferManager();
    RenderTextureDesc desc;
    // Cube faces are square, so the width serves for both sides.
    desc.width = desc.height = texture->GetDataWidth();
    desc.colorFormat = colorFormat;
    desc.depthFormat = kDepthFormatMin24bits_Stencil;
    desc.mipCount = 1;
    desc.flags = 0;
    // Faces drawn with the target's own samples; leaving the face for the copy resolves them.
    desc.antiAliasing = cube != nullptr ? std::max(1, int(cube->GetRenderTextureDesc().antiAliasing)) : 1;
    RenderTexture* face = manager != nullptr ? manager->GetTextures().GetTempBuffer(desc) : nullptr;
    if (face == nullptr)
    {
        ErrorStringObject(Format("Error while rendering to cubemap for camera with name '%s'. Failed to get temporary "
                                 "render texture.",
                                 GetName())
                              .c_str(),
                          GetInstanceID());
        // The frame was opened above, so this way out has to close it as well.
        if (beganFrame)
            device.EndFrame();
        return false;
    }
    m_IsCustomRendering = true;
    // A null argument keeps the camera's own callback for the faces.
    SceneCullingCallback oldCullingCallback = m_SceneCullingCallback;
    if (cullingCallback != nullptr)
        m_SceneCullingCallback = cullingCallback;
    const int32_t cameraID = GetInstanceID();
    CameraRenderOldState oldState;
    // Saved before the target is switched, so the active texture on record is the caller's and not
    // the temporary face.
    oldState.Save();
    RenderTexture* oldTarget = RenderTextureFromInstanceID(m_TargetTexture);
    const float oldFieldOfView = m_FieldOfView;
    const float oldAspect = m_Aspect;
    const bool oldImplicitAspect = m_ImplicitAspect;
    // Faces are drawn by the forward or the deferred shading path; the others fall back to
    // forward for the capture.
    const int oldRenderingPath = m_RenderingPath;
    // Path 2 becomes 1 for the capture, while 3 stays as it is. The setting itself is written,
    // because Cull resolves the path anew for each face.
    const int resolvedPath = GetResolvedRenderingPath();
    if (resolvedPath != 1 && resolvedPath != 3)
        m_RenderingPath = 1;
    // A face's view has no mirror in z (the cube's faces are laid out left-handed): its
    // triangles wind the other way round.
    const bool oldBackfaceMode = device.GetUserBackfaceMode();
    device.SetUserBackfaceMode(true);
    SetTargetTexture(face);
    {
        ScopedSingleCameraStack stack(*this);
        // With 90 degrees and an aspect of 1, each view covers exactly one face, because the
        // tangent of 45 degrees is 1: the six frusta meet at their edges without gaps or overlap.
        SetFieldOfView(90.0f);
        SetAspect(1.0f);
        Material* copy = ImageFilters::GetBuiltinBlitMaterial(kBlitMaterialCopy);
        Matrix4x4f translate;
        // Moves the camera's position to the origin. All faces share this step and differ only in
        // their rotation.
        translate.SetTranslate(-GetPosition());
        for (int f = 0; f < 6; ++f)
        {
            // Bit f selects face f: a mask of 5 (binary 101) draws faces 0 and 2, which are +X and
            // +Y, and 63 draws all six.
            if ((faceMask & (1 << f)) == 0)
                continue;
            RenderTexture::SetActive(face);
            Matrix4x4f rotation;
            rotation.SetIdentity();
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    rotation.Get(row, column) = kCubeFaceRows[f][row][column];
            // Translation first, then rotation. For face 0 a point one unit along +X from the
            // camera becomes (1, 0, 0), and the third row (-1, 0, 0) turns that into z = -1, which
            // is straight ahead for a view looking down negative z.
            SetWorldToCameraMatrix(rotation * translate);
            {
                // Fresh results for each face, because every face has its own frustum. They are
                // gone before the face is copied out.
                CullResults cullResults;
                CustomCull(this, nullptr, std::string(), cullResults);
                UpdateVelocity();
                Render(this, cullResults, GetDefaultPassContext(), nullptr,
                       kRenderFlagExplicitRender | kRenderFlagSetRenderTarget, &DefaultPerformRenderFunction());
                // What was queued for this camera belongs to one render; the next face or the
                // frame loop would draw it again.
                if (IntermediateRendererManager* intermediate = GetIntermediateRendererManager())
                    intermediate->ClearIntermediateRenderers(cameraID);
            }
            // A script of the render may have destroyed the camera.
            if (Object::IDToPointer(cameraID) == nullptr)
                break;
            if (readable != nullptr)
            {
                // The render may have left another target bound, and ReadPixels takes its pixels
                // from the active one.
                RenderTexture::SetActive(face);
                const int side = readable->GetDataWidth();
                readable->ReadPixels(f, 0, 0, side, side, 0, 0, 0);
            }
            else if (copy != nullptr)
                ImageFilters::BlitWithMaterial(GetDefaultPassContext(), face, cube, 0, copy, 0, kBlitSetRenderTarget, f,
                                               Vector2f(1, 1), Vector2f(0, 0));
        }
    }
    // From here on, members of this object may be touched only if alive is true; the device state,
    // the temporary texture and the frame are cleaned up either way.
    const bool alive = Object::IDToPointer(cameraID) != nullptr;
    if (alive)
    {
        ResetWorldToCameraMatrix();
        m_RenderingPath = oldRenderingPath;
        SetFieldOfView(oldFieldOfView);
        SetAspect(oldAspect);
        // SetAspect alone would pin the old number; an aspect that followed the target has to go
        // back to following it.
        if (oldImplicitAspect)
            ResetAspect();
        SetTargetTexture(oldTarget);
        m_IsCustomRendering = false;
        m_SceneCullingCallback = oldCullingCallback;
    }
    // Comes after the camera's own settings are back, because Restore may call SetupRender on this
    // very camera if it was the current one.
    oldState.Restore();
    device.SetUserBackfaceMode(oldBackfaceMode);
    // Given back only after Restore has made another target active. The manager cannot be null
    // here, because the face was obtained from it.
    manager->GetTextures().ReleaseTempBuffer(face);
    // Uploads the faces read back above, once for all of them. A capture that was cut short by the
    // camera's destruction is not uploaded.
    if (readable != nullptr && alive)
        readable->Apply(false, false);
    if (beganFrame)
        device.EndFrame();
    return alive;
}
