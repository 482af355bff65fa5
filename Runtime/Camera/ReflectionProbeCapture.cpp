#include "Runtime/Camera/ReflectionProbeCapture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Core/Services/CameraServices.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>

namespace
{
    const uint32_t kCaptureHideFlags = 61;
    PPtr<Camera> s_CaptureCamera;
    // Captures in progress (a capture's render may start another).
    int s_CaptureDepth = 0;
    const uint32_t kClearFlagsSkybox = 1;
} // namespace

int CullAllButTheSky(const SceneNode*, const AABB*, int32_t*, int, void*)
{
    return 0;
}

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
    camera->SetCameraType(kReflectionProbeCameraType);
    s_CaptureCamera = camera;
    return camera;
}

bool RenderReflectionProbeRenderData(ReflectionProbeRenderData& record, const ReflectionProbe* probe, int faceMask,
                                     bool occlusionCulling)
{
    RenderTexture* texture = record.capture;
    Camera* camera = GetReflectionProbeCaptureCamera();
    Transform* transform = camera != nullptr ? camera->QueryComponent<Transform>() : nullptr;
    if (texture == nullptr || transform == nullptr)
        return false;
    texture->DiscardContents(faceMask == 63, true);
    transform->SetRotation(Quaternionf::identity());
    camera->SetOrthographic(false);
    camera->SetOcclusionCulling(occlusionCulling);
    camera->SetHDR(IsFloatFormat(texture->GetGraphicsFormat()));
    ++s_CaptureDepth;
    bool rendered = false;
    if (probe == nullptr)
    {
        transform->SetPosition(Vector3f::zero);
        camera->SetClearFlags(kClearFlagsSkybox);
        rendered = camera->RenderToCubemap(texture, faceMask, &CullAllButTheSky);
    }
    else
    {
        const Transform* probeTransform = probe->QueryComponent<Transform>();
        transform->SetPosition(probeTransform != nullptr ? const_cast<Transform*>(probeTransform)->GetPosition()
                                                         : Vector3f::zero);
        // The probe's shadow distance stands in for the quality level's during the capture.
        QualitySettings* quality = GetQualitySettingsPtr();
        QualitySetting* level = quality != nullptr && quality->GetLevelCount() > 0
                                    ? &quality->GetLevels()[quality->GetCurrentIndex()]
                                    : nullptr;
        const float savedShadowDistance = level != nullptr ? level->shadowDistance : 0.0f;
        if (level != nullptr)
            level->shadowDistance = std::max(probe->GetShadowDistance(), 0.0f);
        camera->SetNear(probe->GetNearClip());
        camera->SetFar(probe->GetFarClip());
        camera->SetClearFlags(probe->GetClearFlags());
        // The background goes through 8 bits a channel, opaque.
        const ColorRGBAf& background = probe->GetBackgroundColor();
        const auto quantize = [](float c) { return float(int(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f)) / 255.0f; };
        camera->SetBackgroundColor(
            ColorRGBAf(quantize(background.r), quantize(background.g), quantize(background.b), 1.0f));
        camera->SetCullingMask(probe->GetCullingMask());
        rendered = camera->RenderToCubemap(texture, faceMask);
        if (level != nullptr && Object::IDToPointer(quality->GetInstanceID()) != nullptr)
            level->shadowDistance = savedShadowDistance;
    }
    --s_CaptureDepth;
    return rendered;
}

int FinishReflectionProbeRenderData(ReflectionProbeRenderData& record, const CubemapConvolutionArgs& args)
{
    RenderTexture* capture = record.capture;
    RenderTexture* output = record.output;
    if (capture == nullptr || output == nullptr)
        return -1;
    if ((capture->GetRenderTextureDesc().flags & kRTFlagMipMap) == 0)
        return 0;
    return ConvolveCubemapMips(capture, output, args);
}

ReflectionProbeCaptureService& GetReflectionProbeCaptureService()
{
    class CameraCapture : public ReflectionProbeCaptureService
    {
      public:
        bool RenderFaces(ReflectionProbeRenderData& record, const ReflectionProbe* probe, int faceMask,
                         bool occlusionCulling) override
        {
            return RenderReflectionProbeRenderData(record, probe, faceMask, occlusionCulling);
        }
        void FilterFirstLevel(ReflectionProbeRenderData& record) override
        {
            FinishReflectionProbeRenderData(record, {true, 63, 1, 1, false});
        }
        void FilterRemainingLevels(ReflectionProbeRenderData& record) override
        {
            FinishReflectionProbeRenderData(record, {true, 63, 2, -1, true});
        }
        bool BlendCubemaps(RenderTexture* a, RenderTexture* b, RenderTexture* target, float weight) override
        {
            return ::BlendCubemaps(a, b, target, weight);
        }
    };
    static CameraCapture s_Service;
    return s_Service;
}
