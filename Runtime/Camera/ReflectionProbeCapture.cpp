/*
 * Renders reflection probes into textures with one hidden camera that is shared by all captures,
 * then filters the mips of the cube captures. A capture picks the cube or the card path by probe
 * type, and each path sets the camera up again because the last capture's settings are still on
 * it. The quality level's shadow distance is swapped for the probe's while a probe renders and put
 * back afterwards. Rendering and filtering are separate calls on the same record: the first fills
 * its capture texture, the second reads that and writes its output texture. A service object at
 * the end exposes both steps to callers.
 */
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
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <string>

namespace
{
    const uint32_t kCaptureHideFlags = 61;
    PPtr<Camera> s_CaptureCamera;
    // Captures in progress (a capture's render may start another).
    int s_CaptureDepth = 0;
    const uint32_t kClearFlagsSkybox = 1;
} // namespace

// Keeps no node whatever it is given, so a cubemap rendered with this callback holds only what the
// camera draws without nodes, here the skybox clear.
int CullAllButTheSky(const SceneNode*, const AABB*, int32_t*, int, void*)
{
    return 0;
}

// Creates the camera on first use and returns the same one while the stored pointer still
// resolves; once it doesn't, the next call builds a new one. Callers must handle null, which comes
// back when the object or its camera component can't be made.
Camera* GetReflectionProbeCaptureCamera()
{
    if (Camera* existing = s_CaptureCamera)
        return existing;
    // The null ends the variable list of component names.
    GameObject* owner = GameObjectUtility::CreateGameObjectWithHideFlags("Reflection Probes Camera", kCaptureHideFlags,
                                                                         "Transform", "Camera", nullptr);
    Camera* camera = owner != nullptr ? owner->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
        return nullptr;
    // The frame's camera loop never renders it: only captures do.
    camera->SetEnabled(false);
    camera->SetCameraType(kReflectionProbeCameraType);
    // Stored only after the camera is disabled and typed, so a later call can't pick up a
    // half-configured one.
    s_CaptureCamera = camera;
    return camera;
}

namespace
{
    // The probe's shadow distance stands in for the quality level's during a capture.
    class ScopedProbeShadowDistance
    {
      public:
        // Without quality settings or levels it returns early and m_Level stays null, which makes
        // the destructor do nothing.
        explicit ScopedProbeShadowDistance(const ReflectionProbe& probe)
        {
            QualitySettings* quality = GetQualitySettingsPtr();
            if (quality == nullptr || quality->GetLevelCount() == 0)
                return;
            m_Quality = quality;
            // The entry itself is remembered, not its index, so the value goes back to this level
            // even if the current level changes during the render.
            m_Level = &quality->GetLevels()[quality->GetCurrentIndex()];
            m_Saved = m_Level->shadowDistance;
            // A negative probe distance counts as 0.
            m_Level->shadowDistance = std::max(probe.GetShadowDistance(), 0.0f);
        }
        ~ScopedProbeShadowDistance()
        {
            // A capture's scripts may have destroyed the settings.
            if (m_Level != nullptr && Object::IDToPointer(m_Quality->GetInstanceID()) != nullptr)
                m_Level->shadowDistance = m_Saved;
        }
        // A copy would write the saved distance back a second time, so copying is ruled out.
        ScopedProbeShadowDistance(const ScopedProbeShadowDistance&) = delete;
        ScopedProbeShadowDistance& operator=(const ScopedProbeShadowDistance&) = delete;

      private:
        QualitySettings* m_Quality = nullptr;
        QualitySetting* m_Level = nullptr;
        float m_Saved = 0.0f;
    };

    // Clip planes, clear, background and culling mask, as both capture kinds take them.
    void TakeProbeView(Camera& camera, const ReflectionProbe& probe)
    {
        camera.SetNear(probe.GetNearClip());
        camera.SetFar(probe.GetFarClip());
        camera.SetClearFlags(probe.GetClearFlags());
        // The background goes through 8 bits a channel, opaque.
        const ColorRGBAf& background = probe.GetBackgroundColor();
        // Clamps, then rounds to the nearest of 256 steps: 0.5 gives 127.5 + 0.5 = 128, so 128 /
        // 255, about 0.502. An HDR value such as 3.0 ends up as 1.0.
        const auto quantize = [](float c) { return float(int(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f)) / 255.0f; };
        camera.SetBackgroundColor(
            ColorRGBAf(quantize(background.r), quantize(background.g), quantize(background.b), 1.0f));
        camera.SetCullingMask(probe.GetCullingMask());
    }

    bool CaptureCubemap(Camera& camera, Transform& transform, RenderTexture& texture, const ReflectionProbe* probe,
                        int faceMask, bool occlusionCulling)
    {
        // 63 has the six face bits set, so the first argument is true only when every face is
        // about to be redrawn. A partial mask such as 1 passes false, as the other five faces
        // aren't rendered by this call.
        texture.DiscardContents(faceMask == 63, true);
        // Cube faces line up with the world axes, so the probe's own rotation is deliberately not
        // used; only its position is.
        transform.SetRotation(Quaternionf::identity());
        // A card capture leaves the shared camera orthographic, with the card's aspect.
        camera.SetOrthographic(false);
        camera.SetOcclusionCulling(occlusionCulling);
        camera.SetHDR(IsFloatFormat(texture.GetGraphicsFormat()));
        camera.SetAspect(1.0f);
        // With no probe there is no view to copy: the capture is taken from the origin and shows
        // the sky alone.
        if (probe == nullptr)
        {
            transform.SetPosition(Vector3f::zero);
            camera.SetClearFlags(kClearFlagsSkybox);
            return camera.RenderToCubemap(&texture, faceMask, &CullAllButTheSky);
        }
        const Transform* probeTransform = probe->QueryComponent<Transform>();
        transform.SetPosition(probeTransform != nullptr ? const_cast<Transform*>(probeTransform)->GetPosition()
                                                        : Vector3f::zero);
        // Must stay in scope until the render below returns, since its destructor restores the
        // distance.
        ScopedProbeShadowDistance shadowDistance(*probe);
        TakeProbeView(camera, *probe);
        return camera.RenderToCubemap(&texture, faceMask);
    }

    // A card probe sees what lies in front of it, flattened: an orthographic view from its
    // near plane back along its forward axis, as wide and tall as the probe is scaled.
    bool CaptureOrthographic(Camera& camera, Transform& transform, RenderTexture& texture, const ReflectionProbe& probe,
                             bool occlusionCulling)
    {
        Transform* probeTransform = const_cast<Transform*>(probe.QueryComponent<Transform>());
        if (probeTransform == nullptr)
            return false;
        const Vector3f position = probeTransform->GetPosition();
        const Vector3f forward = probeTransform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f));
        const Vector3f up = probeTransform->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
        const Vector3f scale = probeTransform->GetWorldScaleLossy();
        // For a probe at the origin with forward (0, 0, 1) and a near clip of 0.3, the camera sits
        // at (0, 0, 0.3) and is turned to look along (0, 0, -1).
        transform.SetPosition(position + forward * probe.GetNearClip());
        Quaternionf rotation = Quaternionf::identity();
        if (LookRotationToQuaternion(-forward, -up, &rotation))
            transform.SetRotation(rotation);
        TakeProbeView(camera, probe);
        ScopedProbeShadowDistance shadowDistance(probe);
        camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        camera.SetOrthographic(true);
        // The 0.01 floor keeps the division below away from zero and replaces negative scales. A
        // scale of x 4, y 2 gives size 2 and aspect 2; with y 0 the size is 0.01 and the aspect
        // 400.
        const float size = std::max(scale.y, 0.01f);
        camera.SetOrthographicSize(size);
        camera.SetAspect(std::max(scale.x, 0.01f) / size);
        camera.SetOcclusionCulling(occlusionCulling);
        camera.SetTargetTexture(&texture);
        // Into the capture: without the flag the view went to whatever target was active.
        Camera::CustomRender(&camera, Camera::kRenderFlagSetRenderTarget, nullptr, std::string(), nullptr);
        // True means the render was issued; CustomRender gives no result that is checked here.
        return true;
    }
} // namespace

bool RenderReflectionProbeRenderData(ReflectionProbeRenderData& record, const ReflectionProbe* probe, int faceMask,
                                     bool occlusionCulling)
{
    RenderTexture* texture = record.capture;
    Camera* camera = GetReflectionProbeCaptureCamera();
    Transform* transform = camera != nullptr ? camera->QueryComponent<Transform>() : nullptr;
    if (texture == nullptr || transform == nullptr)
        return false;
    ++s_CaptureDepth;
    bool rendered = false;
    // The null test has to come first, as a missing probe takes the cube path for a sky-only
    // capture. A type that is neither cube nor card renders nothing and returns false.
    if (probe == nullptr || probe->GetType() == kReflectionProbeTypeCube)
        rendered = CaptureCubemap(*camera, *transform, *texture, probe, faceMask, occlusionCulling);
    else if (probe->GetType() == kReflectionProbeTypeCard)
        rendered = CaptureOrthographic(*camera, *transform, *texture, *probe, occlusionCulling);
    --s_CaptureDepth;
    return rendered;
}

// Returns -1 when either texture is missing, 0 when the capture has no mips or isn't a cube and so
// needs no filtering, and otherwise the convolution's own result.
int FinishReflectionProbeRenderData(ReflectionProbeRenderData& record, const CubemapConvolutionArgs& args)
{
    RenderTexture* capture = record.capture;
    RenderTexture* output = record.output;
    if (capture == nullptr || output == nullptr)
        return -1;
    // The cube filter reads and writes six faces: a card's flat capture has none.
    if ((capture->GetRenderTextureDesc().flags & kRTFlagMipMap) == 0 || capture->GetDimension() != kTexDimCUBE)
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
            // The result is dropped here and in the method below, so a caller isn't told when
            // nothing was filtered.
            FinishReflectionProbeRenderData(record, {true, 63, 1, 1, false});
        }
        void FilterRemainingLevels(ReflectionProbeRenderData& record) override
        {
            FinishReflectionProbeRenderData(record, {true, 63, 2, -1, true});
        }
        bool BlendCubemaps(RenderTexture* a, RenderTexture* b, RenderTexture* target, float weight) override
        {
            // The leading :: is needed: without it the name would find this method, which would
            // call itself.
            return ::BlendCubemaps(a, b, target, weight);
        }
    };
    // Built on the first call and shared by all callers; it has no fields, so calls leave nothing
    // behind in it.
    static CameraCapture s_Service;
    return s_Service;
}
