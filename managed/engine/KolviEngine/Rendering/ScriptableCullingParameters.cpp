/*
 * Describes the culling enum and structs to the runtime's type system and implements the three
 * accessors that need an index. The plane and distance tables lie inside the structs as flat float
 * arrays, so each accessor checks its index first and then reads straight from the array. The two
 * plane accessors share one unpacking helper, which relies on them for the range check. What the
 * accessors return are copies, so changing a returned plane leaves the parameters as they were.
 * The registered buffer lengths (24, 32 and 40 floats) have to agree with the array sizes declared
 * in the header.
 */
#include "KolviEngine/Rendering/ScriptableCullingParameters.h"

#include "xk/exception.h"
#include "xk/attributes.h"
#include "xk/register.h"
#include "xk/type.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::Rendering::CullingOptions, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "CullingOptions", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(ForceEvenIfCameraIsNotActive) XK_ENUM_VALUE(OcclusionCull)
    XK_ENUM_VALUE(NeedsLighting) XK_ENUM_VALUE(NeedsReflectionProbes) XK_ENUM_VALUE(Stereo)
    XK_ENUM_VALUE(DisablePerObjectCulling) XK_ENUM_VALUE(ShadowCasters)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Rendering::CullingFloats24, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "CullingFloats24", xk::TA_Public)
    XK_FIELD_AS(FixedElementField, float, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Rendering::CullingFloats32, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "CullingFloats32", xk::TA_Public)
    XK_FIELD_AS(FixedElementField, float, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Rendering::CullingFloats40, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "CullingFloats40", xk::TA_Public)
    XK_FIELD_AS(FixedElementField, float, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Rendering::CameraProperties, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "CameraProperties", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(screenRect, xk::FA_Private)
    XK_FIELD(viewDir, xk::FA_Private)
    XK_FIELD(projectionNear, xk::FA_Private)
    XK_FIELD(projectionFar, xk::FA_Private)
    XK_FIELD(cameraNear, xk::FA_Private)
    XK_FIELD(cameraFar, xk::FA_Private)
    XK_FIELD(cameraAspect, xk::FA_Private)
    XK_FIELD(worldToCamera, xk::FA_Private)
    XK_FIELD(cameraToWorld, xk::FA_Private)
    XK_FIELD(projectionMatrix, xk::FA_Private)
    XK_FIELD(inverseProjectionMatrix, xk::FA_Private)
    XK_FIELD(up, xk::FA_Private)
    XK_FIELD(forward, xk::FA_Private)
    XK_FIELD(right, xk::FA_Private)
    XK_FIELD(eulerAngles, xk::FA_Private)
    XK_FIELD(cullingMatrix, xk::FA_Private)
    XK_FIELD(implicitProjection, xk::FA_Private)
    XK_FIELD(isOblique, xk::FA_Private)
    XK_FIELD(isImplicitProjectionMatrix, xk::FA_Private)
    XK_FIELD(shadowCullPlanes, xk::FA_Private, XK_ATTRS(XK_ATTR(System::Runtime::CompilerServices::FixedBufferAttribute, xk::TypeOf<float>(), 24)))
    XK_FIELD(shadowCullDistances, xk::FA_Private, XK_ATTRS(XK_ATTR(System::Runtime::CompilerServices::FixedBufferAttribute, xk::TypeOf<float>(), 32)))
    XK_FIELD(layerCullDistances, xk::FA_Private, XK_ATTRS(XK_ATTR(System::Runtime::CompilerServices::FixedBufferAttribute, xk::TypeOf<float>(), 32)))
    XK_FIELD(layerCullSpherical, xk::FA_Private)
    XK_FIELD(stereoWorldToCamera0, xk::FA_Private)
    XK_FIELD(stereoWorldToCamera1, xk::FA_Private)
    XK_FIELD(cameraType, xk::FA_Private)
    XK_METHOD(GetShadowCullingPlane, xk::MA_Public)
    XK_METHOD(GetLayerCullDistance, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Rendering::ScriptableCullingParameters, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "ScriptableCullingParameters", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_IsOrthographic, xk::FA_Private)
    XK_FIELD(m_OrthographicSize, xk::FA_Private)
    XK_FIELD(m_FieldOfView, xk::FA_Private)
    XK_FIELD(m_PixelRectHeight, xk::FA_Private)
    XK_FIELD(m_Origin, xk::FA_Private)
    XK_FIELD(m_CullingPlaneCount, xk::FA_Private)
    XK_FIELD(m_CullingPlanes, xk::FA_Private, XK_ATTRS(XK_ATTR(System::Runtime::CompilerServices::FixedBufferAttribute, xk::TypeOf<float>(), 40)))
    XK_FIELD(m_CullingMask, xk::FA_Private)
    XK_FIELD(m_LayerCull, xk::FA_Private)
    XK_FIELD(m_SceneMaskLow, xk::FA_Private)
    XK_FIELD(m_SceneMaskHigh, xk::FA_Private)
    XK_FIELD(m_LayerFarCullDistances, xk::FA_Private, XK_ATTRS(XK_ATTR(System::Runtime::CompilerServices::FixedBufferAttribute, xk::TypeOf<float>(), 32)))
    XK_FIELD(m_CullingMatrix, xk::FA_Private)
    XK_FIELD(m_WorldToCamera, xk::FA_Private)
    XK_FIELD(m_NearPlane, xk::FA_Private)
    XK_FIELD(m_FarPlane, xk::FA_Private)
    XK_FIELD(m_ShadowDistance, xk::FA_Private)
    XK_FIELD(m_CullingOptions, xk::FA_Private)
    XK_FIELD(m_CameraInstanceID, xk::FA_Private)
    XK_FIELD(m_AccurateOcclusionThreshold, xk::FA_Private)
    XK_FIELD(m_MaximumPortalCullingJobs, xk::FA_Private)
    XK_FIELD(m_StereoSeparationDistance, xk::FA_Private)
    XK_FIELD(m_StereoViewMatrix, xk::FA_Private)
    XK_FIELD(m_StereoProjectionMatrix, xk::FA_Private)
    XK_FIELD(m_CameraProperties, xk::FA_Private)
    XK_METHOD(get_cullingPlaneCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(GetCullingPlane, xk::MA_Public)
    XK_METHOD(get_cullingMask, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_cullingMatrix, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_origin, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_shadowDistance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_shadowDistance, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_cullingOptions, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_cullingOptions, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_accurateOcclusionThreshold, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_maximumPortalCullingJobs, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_cameraProperties, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_cameraInstanceID, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine::Rendering
{
    namespace
    {
        // Unpacks one plane from a packed array with a stride of four floats. It does no range
        // check and cannot know the array's length, so a caller must have validated the index. For
        // index 2 it reads floats 8 to 11.
        Plane PlaneAt(const float* planes, int32_t index)
        {
            Plane plane;
            // The first three floats of the group are the normal; for index 5 they are elements
            // 20, 21 and 22.
            plane.m_Normal = Vector3(planes[index * 4], planes[index * 4 + 1], planes[index * 4 + 2]);
            // The fourth float closes the group. For index 5 it is element 23, the last one in a
            // 24-float buffer.
            plane.m_Distance = planes[index * 4 + 3];
            return plane;
        }
    } // namespace

    // Unlike the culling planes, the shadow planes have no stored count, so the accessor works
    // with a fixed number of them.
    Plane CameraProperties::GetShadowCullingPlane(int32_t index)
    {
        // The limit of 6 is the buffer's 24 floats divided by 4 per plane. Index 6 would start at
        // element 24, just past the end, so this number and the buffer size must change together.
        if (index < 0 || index >= 6)
            xk::ThrowArgumentOutOfRange("index");
        return PlaneAt(shadowCullPlanes.FixedElementField, index);
    }

    // Distances take one float per layer, so the layer number is the element index and no stride
    // applies.
    float CameraProperties::GetLayerCullDistance(int32_t layer)
    {
        // The bound equals the 32 elements of the buffer: layer 31 is the last that can be read,
        // and a negative layer would point before the array.
        if (layer < 0 || layer >= 32)
            xk::ThrowArgumentOutOfRange("layer");
        // The stored number is returned as it is; a layer that was never filled in gives the
        // initial 0.
        return layerCullDistances.FixedElementField[layer];
    }

    // Only the planes in use can be read, not the whole buffer.
    Plane ScriptableCullingParameters::GetCullingPlane(int32_t index)
    {
        // The bound is the stored count, not the capacity. With a count of 6, index 6 is rejected
        // although the buffer has room for 40 / 4 = 10 planes, and a default value with count 0
        // rejects every index. The count must stay within 0 to 10 for the reads to remain inside
        // the buffer.
        if (index < 0 || index >= m_CullingPlaneCount)
            xk::ThrowArgumentOutOfRange("index");
        return PlaneAt(m_CullingPlanes.FixedElementField, index);
    }
} // namespace KolviEngine::Rendering
