#include "Runtime/Camera/ReflectionProbeCapture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    const uint32_t kCaptureHideFlags = 61;
    const int kCameraTypeReflection = 16;
    PPtr<Camera> s_CaptureCamera;
} // namespace

Camera* GetReflectionProbeCaptureCamera()
{
    if (Camera* existing = s_CaptureCamera)
        return existing;
    GameObject* owner = GameObjectUtility::CreateGameObjectWithHideFlags("Reflection Probes Camera", kCaptureHideFlags,
                                                                         "Transform", "Camera", nullptr);
    Camera* camera = owner != nullptr ? owner->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
        return nullptr;
    // The frame's camera loop never renders it: only captures do.
    camera->SetEnabled(false);
    camera->SetCameraType(kCameraTypeReflection);
    s_CaptureCamera = camera;
    return camera;
}

bool CaptureReflectionProbe(ReflectionProbe& probe)
{
    RenderTexture* texture = probe.GetOrCreateRealtimeTexture();
    Camera* camera = GetReflectionProbeCaptureCamera();
    if (texture == nullptr || camera == nullptr)
        return false;
    Transform* transform = camera->QueryComponent<Transform>();
    const Transform* probeTransform = probe.QueryComponent<Transform>();
    if (transform == nullptr || probeTransform == nullptr)
        return false;
    transform->SetPosition(const_cast<Transform*>(probeTransform)->GetPosition());
    camera->SetOrthographic(false);
    camera->SetNear(probe.GetNearClip());
    camera->SetFar(probe.GetFarClip());
    camera->SetClearFlags(probe.GetClearFlags());
    camera->SetBackgroundColor(probe.GetBackgroundColor());
    camera->SetCullingMask(probe.GetCullingMask());
    return camera->RenderToCubemap(texture, 63);
}
