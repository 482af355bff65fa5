// Stereo rendering of a screen camera into a VR device's eye textures: one render per eye,
// each with the eye's view, projection and viewport, into the eye's texture. The device
// decides the layout: two textures, or one double-wide texture whose halves the eye
// viewports select.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraObjectLookup.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/PersistentShadowMaps.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Misc/VRDeviceInterface.h"
#include "Runtime/Shaders/ShaderPassContext.h"

bool Camera::GetStereoEnabled() const
{
    // A camera with a target texture of its own, or one that renders for no eye, stays mono.
    if (m_TargetEye == 0 || GetTargetTexture() != nullptr)
        return false;
    const IVRDevice* device = GetIVRDevice();
    return device != nullptr && device->GetActive() && device->RendersToEyeTextures();
}

void Camera::RenderStereoEyes(Camera* camera, IVRDevice& device)
{
    if (camera == nullptr)
        return;
    const int32_t id = camera->GetInstanceID();
    RenderManager& manager = GetRenderManager();
    CameraStackRenderingState* const outerStack = manager.GetCurrentCameraStack();
    const Rectf rect = camera->GetNormalizedViewportRect();
    CameraMatricesSnapshot matrices;
    camera->SaveMatrices(matrices);
    camera->m_IsRenderingStereoEyes = true;
    for (int eye = 0; eye < 2; ++eye)
    {
        // The camera's target eye mask: bit 0 the left eye, bit 1 the right.
        if ((camera->m_TargetEye & (1 << eye)) == 0)
            continue;
        RenderTexture* target = device.GetEyeTexture(eye);
        if (target == nullptr)
            continue;
        // Eyes of a texture array are its slices, in eye order.
        camera->m_TargetSlice = target->GetDimension() == kTexDim2DArray ? eye : 0;
        CameraStackRenderingState eyeStack;
        manager.SetCurrentCameraAndStack(camera, &eyeStack);
        eyeStack.SetupSingleCamera(*camera, target);
        camera->SetNormalizedViewportRect(rect);
        device.BeginEyeRendering(camera, eye);
        camera->SetWorldToCameraMatrix(device.GetEyeViewMatrix(camera, eye));
        camera->SetProjectionMatrix(device.GetEyeProjectionMatrix(camera, eye));
        CullResults cullResults;
        Camera::StandaloneCull(camera, cullResults, 0);
        // OnPreCull may disable or destroy the camera.
        camera = CameraFromInstanceID(id);
        if (camera != nullptr && camera->GetEnabled())
            Camera::Render(camera, cullResults, GetDefaultPassContext(), nullptr, kRenderFlagSetRenderTarget,
                           &DefaultPerformRenderFunction());
        device.EndEyeRendering();
        eyeStack.EndStack();
        eyeStack.Release();
        if (camera == nullptr)
            break;
        camera->m_TargetSlice = 0;
    }
    manager.SetCurrentCameraAndStack(camera, outerStack);
    if (camera == nullptr)
        return;
    camera->m_IsRenderingStereoEyes = false;
    camera->m_TargetSlice = 0;
    camera->SetNormalizedViewportRect(rect);
    camera->RestoreMatrices(matrices);
    camera->SetCurrentTargetTexture(camera->GetTargetTexture());
    camera->GetShadowCache().Clear();
}
