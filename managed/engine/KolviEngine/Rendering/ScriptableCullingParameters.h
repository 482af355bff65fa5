#pragma once
// KolviEngine.Rendering.ScriptableCullingParameters: what a camera tells a render pipeline for
// culling (Camera.TryGetCullingParameters): its planes, masks and layer distances, the shadow
// distance and culling options, and its CameraProperties (rectangle, clip planes, matrices,
// directions, the shadow culling planes). A plain value filled by the engine; planes are
// normal xyz and distance, four floats each. Layout only, apart from the accessors.

#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/Plane.h"
#include "KolviEngine/Rect.h"
#include "KolviEngine/Vector3.h"
#include "xk/object.h"

namespace KolviEngine::Rendering
{
    enum class CullingOptions : int32_t
    {
        None = 0,
        ForceEvenIfCameraIsNotActive = 1,
        OcclusionCull = 2,
        NeedsLighting = 4,
        NeedsReflectionProbes = 8,
        Stereo = 16,
        DisablePerObjectCulling = 32,
        ShadowCasters = 64,
    };

    // Inline buffers of floats (their one registered field is the first element).
    struct CullingFloats24
    {
        XK_STRUCT(CullingFloats24)
        float FixedElementField[24] = {};
    };
    struct CullingFloats32
    {
        XK_STRUCT(CullingFloats32)
        float FixedElementField[32] = {};
    };
    struct CullingFloats40
    {
        XK_STRUCT(CullingFloats40)
        float FixedElementField[40] = {};
    };

    struct CameraProperties
    {
        XK_STRUCT(CameraProperties)
        Rect screenRect;
        Vector3 viewDir;
        float projectionNear = 0;
        float projectionFar = 0;
        float cameraNear = 0;
        float cameraFar = 0;
        float cameraAspect = 0;
        Matrix4x4 worldToCamera;
        Matrix4x4 cameraToWorld;
        Matrix4x4 projectionMatrix;
        Matrix4x4 inverseProjectionMatrix;
        Vector3 up;
        Vector3 forward;
        Vector3 right;
        Vector3 eulerAngles;
        Matrix4x4 cullingMatrix;
        Matrix4x4 implicitProjection;
        int32_t isOblique = 0;
        int32_t isImplicitProjectionMatrix = 0;
        CullingFloats24 shadowCullPlanes;
        CullingFloats32 shadowCullDistances;
        CullingFloats32 layerCullDistances;
        int32_t layerCullSpherical = 0;
        Matrix4x4 stereoWorldToCamera0;
        Matrix4x4 stereoWorldToCamera1;
        int32_t cameraType = 0;

        // index 0..5: left, right, bottom, top, near, far (the far one at the shadow distance).
        Plane GetShadowCullingPlane(int32_t index);
        float GetLayerCullDistance(int32_t layer);
    };

    struct ScriptableCullingParameters
    {
        XK_STRUCT(ScriptableCullingParameters)
        int32_t m_IsOrthographic = 0;
        float m_OrthographicSize = 0;
        float m_FieldOfView = 0;
        float m_PixelRectHeight = 0;
        Vector3 m_Origin;
        int32_t m_CullingPlaneCount = 0;
        CullingFloats40 m_CullingPlanes;
        int32_t m_CullingMask = 0;
        int32_t m_LayerCull = 0;
        uint32_t m_SceneMaskLow = 0;
        uint32_t m_SceneMaskHigh = 0;
        CullingFloats32 m_LayerFarCullDistances;
        Matrix4x4 m_CullingMatrix;
        Matrix4x4 m_WorldToCamera;
        float m_NearPlane = 0;
        float m_FarPlane = 0;
        float m_ShadowDistance = 0;
        int32_t m_CullingOptions = 0;
        int32_t m_CameraInstanceID = 0;
        float m_AccurateOcclusionThreshold = 0;
        int32_t m_MaximumPortalCullingJobs = 0;
        float m_StereoSeparationDistance = 0;
        Matrix4x4 m_StereoViewMatrix;
        Matrix4x4 m_StereoProjectionMatrix;
        CameraProperties m_CameraProperties;

        int32_t get_cullingPlaneCount() { return m_CullingPlaneCount; }
        // Raises ArgumentOutOfRangeException outside 0..cullingPlaneCount-1.
        Plane GetCullingPlane(int32_t index);
        int32_t get_cullingMask() { return m_CullingMask; }
        Matrix4x4 get_cullingMatrix() { return m_CullingMatrix; }
        Vector3 get_origin() { return m_Origin; }
        float get_shadowDistance() { return m_ShadowDistance; }
        void set_shadowDistance(float value) { m_ShadowDistance = value; }
        CullingOptions get_cullingOptions() { return CullingOptions(m_CullingOptions); }
        void set_cullingOptions(CullingOptions value) { m_CullingOptions = int32_t(value); }
        float get_accurateOcclusionThreshold() { return m_AccurateOcclusionThreshold; }
        int32_t get_maximumPortalCullingJobs() { return m_MaximumPortalCullingJobs; }
        CameraProperties get_cameraProperties() { return m_CameraProperties; }
        // The camera the parameters came from.
        int32_t get_cameraInstanceID() { return m_CameraInstanceID; }
    };
    static_assert(sizeof(CameraProperties) == 976, "the engine fills these 976 bytes");
    static_assert(sizeof(ScriptableCullingParameters) == 1600, "the engine fills these 1600 bytes");
} // namespace KolviEngine::Rendering

XK_ENUM_DECL(KolviEngine::Rendering::CullingOptions)
