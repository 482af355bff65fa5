// Stereo rendering of a screen camera into a VR device's eye textures. The device decides
// the layout (two textures, one double-wide texture whose halves the eye viewports select,
// or a two-slice array) and the stereo path: multi-pass renders once per eye, each with the
// eye's view, projection and viewport; single-pass culls once for both eyes and renders once,
// the graphics device drawing every mesh for each eye into its half (double-wide) or once
// instanced into both slices (array), with the stereo shader variants reading each eye's
// matrices from the device's stereo constants.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraObjectLookup.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/PersistentShadowMaps.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Core/Services/RenderLoopServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PluginInterface/PluginInterface.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/VRDeviceInterface.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>

int32_t Camera::GetImageEffectStereoMode() const
{
    if (!GetStereoEnabled() || !HasGfxDevice())
        return 0;
    const int singlePass = GetGfxDevice().GetSinglePassStereo();
    return singlePass == 0 ? 1 : singlePass == 1 ? 2 : 3;
}

bool Camera::GetStereoEnabled() const
{
    // A camera with a target texture of its own, or one that renders for no eye, stays mono.
    if (m_TargetEye == 0 || GetTargetTexture() != nullptr)
        return false;
    const IVRDevice* device = XRService::Get().Device();
    return device != nullptr && device->GetActive() && device->RendersToEyeTextures();
}

namespace
{
    // Where an eye is drawn: the frame loop's stereo stack answers (the device's eye texture,
    // or the stack's own that it hands to the device when it ends); elsewhere the device's.
    RenderTexture* StereoEyeTarget(CameraStackRenderingState* stack, IVRDevice& device, int eye)
    {
        if (stack == nullptr || !stack->IsStereoTarget())
            return device.GetEyeTexture(eye);
        stack->SetEye(eye);
        return stack->GetStackTarget();
    }

    // The stereo path the camera's two eyes are drawn with in one pass, or multi-pass when
    // they cannot be: both eyes must be wanted and share one target of the path's layout.
    // A forward camera collects the main directional light's cascaded shadows into a mask
    // in screen space, built from one view's depth and matrices, which the one-pass eyes do
    // not share: with a directional light casting shadows, its eyes draw
    // a pass each. The cull that would name the main light comes after this choice.
    bool MayCollectScreenSpaceShadows(Camera& camera)
    {
        if (camera.GetResolvedRenderingPath() != 1)
            return false;
        GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr || !settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps ||
            settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Mode == 0)
            return false;
        if (!GetBuildSettings().hasShadows || !ShadowsEnabled(true))
            return false;
        dynamic_array<Light*> lights(kMemTempAlloc);
        GetLightManager().GetLights(lights);
        for (const Light* light : lights)
            if (light->GetType() == kLightDirectional && light->GetLightData().m_Shadows.m_Type != kShadowNone)
                return true;
        return false;
    }

    StereoRenderingPath SinglePassPath(Camera& camera, int targetEye, IVRDevice& device,
                                       CameraStackRenderingState* stack)
    {
        // One pass draws from one cull: a device that wants each eye culled apart gets a pass
        // per eye.
        if ((targetEye & 3) != 3 || !HasGfxDevice() || device.NeedsPerEyeCulling())
            return kStereoRenderingMultiPass;
        const int path = device.GetStereoRenderingPath(&camera);
        RenderTexture* target = StereoEyeTarget(stack, device, 0);
        if (target == nullptr || StereoEyeTarget(stack, device, 1) != target)
            return kStereoRenderingMultiPass;
        if (MayCollectScreenSpaceShadows(camera))
            return kStereoRenderingMultiPass;
        const GraphicsCaps& caps = GetGraphicsCaps();
        if (path == kStereoRenderingSinglePass && caps.singlePassStereoMode == kStereoRenderingSinglePass &&
            target->GetDimension() == kTexDim2D)
            return kStereoRenderingSinglePass;
        // Deferred shading draws both slices in one instanced pass where its instanced forms
        // serve the scene; the legacy deferred path has none: such cameras draw the array's
        // slices one eye at a time.
        const int renderingPath = camera.GetResolvedRenderingPath();
        const bool instancedPathServes = renderingPath == 3
                                             ? CameraRenderLoopService::Get().DeferredShadingCanDrawStereoInstanced()
                                             : renderingPath != 2;
        if (path == kStereoRenderingInstancing && caps.supportsInstancedStereo &&
            target->GetDimension() == kTexDim2DArray && instancedPathServes)
            return kStereoRenderingInstancing;
        return kStereoRenderingMultiPass;
    }

    // An eye's viewport in the shared target, in pixels: the device's eye rectangle (by
    // default a half of a double-wide texture, or the whole slice) of the camera's rectangle.
    RectInt SinglePassEyeViewport(IVRDevice& device, StereoRenderingPath path, int eye, const Rectf& cameraRect,
                                  const RenderTexture& target)
    {
        Rectf eyeRect = path == kStereoRenderingSinglePass ? Rectf(0.5f * float(eye), 0, 0.5f, 1) : Rectf(0, 0, 1, 1);
        Rectf given;
        if (device.GetEyeViewportRect(eye, given) && given.width > 0 && given.height > 0)
            eyeRect = given;
        const float w = float(target.GetScaledWidth()), h = float(target.GetScaledHeight());
        const Rectf pixels((eyeRect.x + cameraRect.x * eyeRect.width) * w,
                           (eyeRect.y + cameraRect.y * eyeRect.height) * h, cameraRect.width * eyeRect.width * w,
                           cameraRect.height * eyeRect.height * h);
        return RoundRectToRectInt(pixels);
    }

    bool IsUsableCullingProjection(const Matrix4x4f& projection)
    {
        for (float value : projection.m_Data)
            if (!std::isfinite(value))
                return false;
        return projection.Get(0, 0) != 0.0f && projection.Get(1, 1) != 0.0f && projection.Get(3, 2) != 0.0f;
    }

    // The tangents of an eye's frustum edges (left, right, bottom, top) from its projection.
    struct FrustumTangents
    {
        float left, right, bottom, top;
    };
    FrustumTangents EyeFrustumTangents(const Matrix4x4f& projection)
    {
        const float sx = projection.Get(0, 0) != 0.0f ? 1.0f / projection.Get(0, 0) : 1.0f;
        const float sy = projection.Get(1, 1) != 0.0f ? 1.0f / projection.Get(1, 1) : 1.0f;
        return {(projection.Get(0, 2) - 1.0f) * sx, (projection.Get(0, 2) + 1.0f) * sx,
                (projection.Get(1, 2) - 1.0f) * sy, (projection.Get(1, 2) + 1.0f) * sy};
    }

    // A frustum holding both eyes' when the device gives none: the union of the eyes' edges
    // (eyes whose frusta lean apart see further to each side than either does), from midway
    // between the eyes, moved back along the view axis until its sides take in both eyes'
    // (the half separation over the narrower side's tangent).
    void CombinedEyeFrustum(const CameraStereoEyes& eyes, Matrix4x4f& view, Matrix4x4f& projection)
    {
        projection = eyes.projection[0];
        view = eyes.view[0];
        const FrustumTangents a = EyeFrustumTangents(eyes.projection[0]);
        const FrustumTangents b = EyeFrustumTangents(eyes.projection[1]);
        const float left = std::min(a.left, b.left), right = std::max(a.right, b.right);
        const float bottom = std::min(a.bottom, b.bottom), top = std::max(a.top, b.top);
        if (right > left && top > bottom)
        {
            projection.Get(0, 0) = 2.0f / (right - left);
            projection.Get(0, 2) = (right + left) / (right - left);
            projection.Get(1, 1) = 2.0f / (top - bottom);
            projection.Get(1, 2) = (top + bottom) / (top - bottom);
        }
        const float halfSeparation = 0.5f * std::fabs(eyes.view[0].Get(0, 3) - eyes.view[1].Get(0, 3));
        view.Get(0, 3) = 0.5f * (eyes.view[0].Get(0, 3) + eyes.view[1].Get(0, 3));
        const float narrower = std::min(-left, right);
        const float back = narrower > 1e-3f ? halfSeparation / narrower : 0.0f;
        // The view looks down -z: standing back puts everything further down it.
        for (int column = 0; column < 4; ++column)
            view.Get(2, column) -= back * view.Get(3, column);
    }
} // namespace

void Camera::EndStereoEyes(const Rectf& rect, const CameraMatricesSnapshot& matrices)
{
    m_IsRenderingStereoEyes = false;
    m_TargetSlice = 0;
    SetNormalizedViewportRect(rect);
    RestoreMatrices(matrices);
    SetCurrentTargetTexture(GetTargetTexture());
    GetShadowCache().Clear();
}

bool Camera::RenderStereoSinglePass(Camera* camera, IVRDevice& device)
{
    // The path cameras last drew both eyes with, for the log line when it changes.
    static StereoRenderingPath s_LoggedPath = kStereoRenderingMultiPass;
    RenderManager& manager = GetRenderManager();
    CameraStackRenderingState* const outerStack = manager.GetCurrentCameraStack();
    const StereoRenderingPath path = SinglePassPath(*camera, camera->m_TargetEye, device, outerStack);
    if (path == kStereoRenderingMultiPass)
        return false;
    if (path != s_LoggedPath)
    {
        LogStringFormat("Stereo cameras draw both eyes in one pass (\"%s\").\n",
                        path == kStereoRenderingInstancing ? "single-pass instancing" : "single-pass");
        s_LoggedPath = path;
    }
    const int32_t id = camera->GetInstanceID();
    const Rectf rect = camera->GetNormalizedViewportRect();
    CameraMatricesSnapshot matrices;
    camera->SaveMatrices(matrices);
    RenderTexture* target = StereoEyeTarget(outerStack, device, 0);
    GfxDevice& gfx = GetGfxDevice();

    CameraStereoEyes eyes;
    for (int eye = 0; eye < 2; ++eye)
    {
        eyes.view[eye] = device.GetEyeViewMatrix(camera, eye);
        eyes.projection[eye] = device.GetEyeProjectionMatrix(camera, eye);
    }
    camera->m_IsRenderingStereoEyes = true;
    // An array target is bound whole: the instanced draws choose the slice.
    camera->m_TargetSlice = path == kStereoRenderingInstancing ? -1 : 0;
    CameraStackRenderingState eyeStack;
    manager.SetCurrentCameraAndStack(camera, &eyeStack);
    eyeStack.SetupSingleCamera(*camera, target);
    device.BeginEyeRendering(camera, 0);
    // The camera covers the whole target; the eyes' own viewports split it.
    camera->SetNormalizedViewportRect(rect);
    for (int eye = 0; eye < 2; ++eye)
        gfx.SetStereoViewport(eye, SinglePassEyeViewport(device, path, eye, rect, *target));

    // One cull for both eyes, through the device's combined frustum.
    Matrix4x4f cullView, cullProjection;
    float separation = 0.0f;
    device.GetCullingParameters(camera, cullView, cullProjection, separation);
    if (!IsUsableCullingProjection(cullProjection))
        CombinedEyeFrustum(eyes, cullView, cullProjection);
    camera->SetWorldToCameraMatrix(cullView);
    camera->SetProjectionMatrix(cullProjection);
    // The cull reads the eyes for their light rectangles; the renderers read them only once
    // the device renders both eyes.
    camera->m_SinglePassEyes = &eyes;
    CullResults cullResults;
    Camera::StandaloneCull(camera, cullResults, kCullFlagStereo);
    // OnPreCull may disable or destroy the camera.
    camera = CameraFromInstanceID(id);
    if (camera != nullptr)
        camera->UpdateVelocity();
    if (camera != nullptr && camera->GetEnabled())
    {
        // The render itself loads the left eye's matrices as the mono ones.
        camera->SetWorldToCameraMatrix(eyes.view[0]);
        camera->SetProjectionMatrix(eyes.projection[0]);
        const bool instancing = path == kStereoRenderingInstancing;
        ShaderPassContext& passContext = GetDefaultPassContext();
        const int keyword = instancing ? kKeywordStereoInstancingOn : kKeywordSinglePassStereo;
        passContext.keywords.Enable(keyword);
        gfx.SetStereoActiveEye(3);
        gfx.SetSinglePassStereo(path);
        camera->m_SinglePassEyes = &eyes;
        Camera::Render(camera, cullResults, passContext, nullptr,
                       kRenderFlagSetRenderTarget |
                           (instancing ? kRenderFlagInstancingStereo : kRenderFlagSinglePassStereo),
                       &DefaultPerformRenderFunction());
        gfx.SetSinglePassStereo(kStereoRenderingMultiPass);
        passContext.keywords.Disable(keyword);
        camera = CameraFromInstanceID(id);
    }
    if (camera != nullptr)
        camera->m_SinglePassEyes = nullptr;
    device.EndEyeRendering();
    eyeStack.EndStack();
    eyeStack.Release();
    manager.SetCurrentCameraAndStack(camera, outerStack);
    if (camera == nullptr)
        return true;
    camera->EndStereoEyes(rect, matrices);
    return true;
}

void Camera::RenderStereoEyes(Camera* camera, IVRDevice& device)
{
    if (camera == nullptr)
        return;
    // The eyes draw with the aspect of the device's eye textures; the camera's own comes back
    // after (an aspect a script set stays).
    const bool implicitAspect = camera->m_ImplicitAspect;
    const float aspect = camera->m_Aspect;
    const float eyeAspect = device.GetEyeTextureAspect();
    if (eyeAspect > 0.0f)
        camera->SetAspect(eyeAspect);
    const int32_t id = camera->GetInstanceID();
    if (!RenderStereoSinglePass(camera, device))
        RenderStereoEyePasses(camera, device);
    camera = CameraFromInstanceID(id);
    if (camera == nullptr)
        return;
    RenderStereoExtraPasses(camera, device);
    camera = CameraFromInstanceID(id);
    if (camera == nullptr)
        return;
    if (implicitAspect)
        camera->ResetAspect();
    else
        camera->SetAspect(aspect);
}

void Camera::RenderStereoEyePasses(Camera* camera, IVRDevice& device)
{
    const int32_t id = camera->GetInstanceID();
    RenderManager& manager = GetRenderManager();
    CameraStackRenderingState* const outerStack = manager.GetCurrentCameraStack();
    const Rectf rect = camera->GetNormalizedViewportRect();
    CameraMatricesSnapshot matrices;
    camera->SaveMatrices(matrices);
    // The camera's target eye mask: bit 0 the left eye, bit 1 the right; a mask of 0 gives
    // an empty range.
    const int firstEye = (camera->m_TargetEye & 1) != 0 ? 0 : 1;
    const int lastEye = (camera->m_TargetEye & 2) != 0 ? 1 : 0;
    // Every cull comes before the first eye draws, as in a single pass; each eye culls with
    // its own view and projection, since the light rectangles its passes are cut to come from
    // the cull it renders with.
    CullResults cullResults[2];
    for (int eye = firstEye; eye <= lastEye && camera != nullptr; ++eye)
    {
        // A device may derive the eye from the camera's own view: the right eye must not
        // start from the left eye's.
        camera->RestoreMatrices(matrices);
        camera->SetWorldToCameraMatrix(device.GetEyeViewMatrix(camera, eye));
        camera->SetProjectionMatrix(device.GetEyeProjectionMatrix(camera, eye));
        Camera::StandaloneCull(camera, cullResults[eye], 0);
        // OnPreCull may destroy the camera.
        camera = CameraFromInstanceID(id);
    }
    if (camera == nullptr)
    {
        manager.SetCurrentCameraAndStack(nullptr, outerStack);
        return;
    }
    camera->m_IsRenderingStereoEyes = true;
    camera->RestoreMatrices(matrices);
    camera->UpdateVelocity();
    for (int eye = firstEye; eye <= lastEye; ++eye)
    {
        RenderTexture* target = StereoEyeTarget(outerStack, device, eye);
        if (target == nullptr)
            continue;
        // Eyes of a texture array are its slices, in eye order.
        camera->m_TargetSlice = target->GetDimension() == kTexDim2DArray ? eye : 0;
        CameraStackRenderingState eyeStack;
        manager.SetCurrentCameraAndStack(camera, &eyeStack);
        eyeStack.SetupSingleCamera(*camera, target);
        camera->SetNormalizedViewportRect(rect);
        camera->RestoreMatrices(matrices);
        // Plug-ins hear of the eye before the device begins it and of its target after.
        PluginInterface::InvokeExtensionEventOnRenderThread(kPluginEventStereoEye,
                                                            PluginInterface::StereoEventData(eye));
        device.BeginEyeRendering(camera, eye);
        PluginInterface::InvokeExtensionEventOnRenderThread(kPluginEventStereoTarget,
                                                            PluginInterface::StereoEventData(eye));
        camera->SetWorldToCameraMatrix(device.GetEyeViewMatrix(camera, eye));
        camera->SetProjectionMatrix(device.GetEyeProjectionMatrix(camera, eye));
        // An earlier eye's scripts may have disabled or destroyed the camera.
        camera = CameraFromInstanceID(id);
        if (camera != nullptr && camera->GetEnabled())
            Camera::Render(camera, cullResults[eye], GetDefaultPassContext(), nullptr, kRenderFlagSetRenderTarget,
                           &DefaultPerformRenderFunction());
        device.EndEyeRendering();
        eyeStack.EndStack();
        eyeStack.Release();
        camera = CameraFromInstanceID(id);
        if (camera == nullptr)
            break;
        camera->m_TargetSlice = 0;
    }
    manager.SetCurrentCameraAndStack(camera, outerStack);
    if (camera == nullptr)
        return;
    camera->EndStereoEyes(rect, matrices);
}

void Camera::RenderStereoExtraPasses(Camera* camera, IVRDevice& device)
{
    // Bounds a device that would offer textures for ever.
    constexpr int kMaxStereoPasses = 16;
    const int32_t id = camera->GetInstanceID();
    RenderManager& manager = GetRenderManager();
    CameraStackRenderingState* const outerStack = manager.GetCurrentCameraStack();
    const Rectf rect = camera->GetNormalizedViewportRect();
    CameraMatricesSnapshot matrices;
    camera->SaveMatrices(matrices);
    bool drew = false;
    // Views past the two eyes (a device's further pass, numbered from 2), each culled with its
    // own view and drawn into its own texture.
    for (int pass = 2; pass < kMaxStereoPasses; ++pass)
    {
        RenderTexture* target = device.GetEyeTextureAt(pass);
        if (target == nullptr)
            break;
        drew = true;
        camera->m_IsRenderingStereoEyes = true;
        camera->m_TargetSlice = 0;
        CameraStackRenderingState passStack;
        manager.SetCurrentCameraAndStack(camera, &passStack);
        passStack.SetupSingleCamera(*camera, target);
        camera->SetNormalizedViewportRect(rect);
        camera->RestoreMatrices(matrices);
        device.BeginEyeRendering(camera, pass);
        camera->SetWorldToCameraMatrix(device.GetEyeViewMatrix(camera, pass));
        camera->SetProjectionMatrix(device.GetEyeProjectionMatrix(camera, pass));
        CullResults cullResults;
        Camera::StandaloneCull(camera, cullResults, 0);
        // OnPreCull may disable or destroy the camera.
        camera = CameraFromInstanceID(id);
        if (camera != nullptr && camera->GetEnabled())
            Camera::Render(camera, cullResults, GetDefaultPassContext(), nullptr, kRenderFlagSetRenderTarget,
                           &DefaultPerformRenderFunction());
        device.EndEyeRendering();
        passStack.EndStack();
        passStack.Release();
        camera = CameraFromInstanceID(id);
        if (camera == nullptr)
            break;
    }
    manager.SetCurrentCameraAndStack(camera, outerStack);
    if (camera != nullptr && drew)
        camera->EndStereoEyes(rect, matrices);
}
