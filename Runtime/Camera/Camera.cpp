/*
 * Covers the stored side of a camera: its defaults, the repair of values no projection can use,
 * the list of serialized fields, and the class registration. Transfer moves the fields under their
 * stored names, and CheckConsistency brings them into usable ranges and marks the projection dirty
 * so that the matrices are derived again. The fallbacks in CheckConsistency repeat the defaults of
 * Reset as literals, so a default changed in one place must be changed in the other.
 */
#include "Runtime/Camera/Camera.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/StoredValueRepair.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>

IMPLEMENT_REGISTER_CLASS(Camera, "Camera", 20)
IMPLEMENT_OBJECT_SERIALIZE(Camera)

namespace
{
    // The render texture class is not part of this build; the reference keeps its
    // stored form so files that set a target read and write it unchanged.
    struct CameraTargetTextureProxy
    {
        // A reference, so a read through the proxy lands directly in the camera's m_TargetTexture.
        int32_t& instanceID;
        static const char* GetTypeString() { return "PPtr<RenderTexture>"; }
        static bool MightContainPPtr() { return true; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.TransferPPtr(instanceID);
        }
    };
} // namespace

void Camera::Reset()
{
    Super::Reset();
    m_SensorSize = Vector2f(36.0f, 24.0f);
    m_LensShift = Vector2f(0.0f, 0.0f);
    m_FocalLength = 50.0f;
    m_GateFitMode = 2;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(0.19215687f, 0.3019608f, 0.4745098f, 0.0f);
    // The member's initializer in the header is an empty rectangle; the full-target viewport comes
    // from here.
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_CullingMask = 0xFFFFFFFFu;
    m_Depth = 0.0f;
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_RenderingPath = -1;
    m_Orthographic = false;
    m_OrthographicSize = 5.0f;
    m_FieldOfView = 60.0f;
    m_HDR = true;
    m_AllowMSAA = true;
    m_AllowDynamicResolution = false;
    m_ForceIntoRT = false;
    m_TargetDisplay = 0;
    m_TargetEye = 3;
    m_ProjectionMatrixMode = 1;
    m_Aspect = 1.0f;
    m_ImplicitAspect = true;
    // Matrices and physical values derived from the earlier settings must not be reused after a
    // reset.
    m_ProjectionDirty = m_PhysicalValuesDirty = true;
    m_ImplicitNonJitteredProjection = true;
    // From here the view matrix follows the transform again, even if an explicit one had been set.
    m_ImplicitWorldToCamera = true;
    ResetAspect();
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    // Values no projection can use take their reset values first: the clamps below would
    // pass a not-a-number through.
    using namespace StoredValues;
    // The names are the stored ones that Transfer uses. The two stereo fallbacks match the
    // header's initializers, since Reset does not set those fields.
    RepairNonFinite(
        *this, {Field("m_BackGroundColor", m_BackGroundColor, ColorRGBAf(0.19215687f, 0.3019608f, 0.4745098f, 0.0f)),
                Field("m_SensorSize", m_SensorSize, Vector2f(36.0f, 24.0f)),
                Field("m_LensShift", m_LensShift, Vector2f(0.0f, 0.0f)), Field("m_FocalLength", m_FocalLength, 50.0f),
                Field("m_NormalizedViewPortRect", m_NormalizedViewPortRect, Rectf(0.0f, 0.0f, 1.0f, 1.0f)),
                Field("near clip plane", m_NearClip, 0.3f), Field("far clip plane", m_FarClip, 1000.0f),
                Field("field of view", m_FieldOfView, 60.0f), Field("orthographic size", m_OrthographicSize, 5.0f),
                Field("m_Depth", m_Depth, 0.0f), Field("m_StereoConvergence", m_StereoConvergence, 10.0f),
                Field("m_StereoSeparation", m_StereoSeparation, 0.022f)});
    RepairEnum(*this, "m_ClearFlags", m_ClearFlags, 1, 4, 1u);
    RepairEnum(*this, "m_projectionMatrixMode", m_ProjectionMatrixMode, 0, 2, 1);
    RepairEnum(*this, "m_GateFitMode", m_GateFitMode, 0, 4, 2);
    // Unlike the other enums, which fall back to a fixed default, this one goes to the nearest
    // bound: a stored 7 gives 3 and a stored -5 gives -1.
    RepairEnum(*this, "m_RenderingPath", m_RenderingPath, -1, 3, std::clamp(m_RenderingPath, -1, 3));
    RepairEnum(*this, "m_TargetEye", m_TargetEye, 0, 3, 3);
    // A perspective projection needs a near plane in front of the camera. An orthographic one does
    // not, so its zero or negative value is kept.
    if (!m_Orthographic && m_NearClip < 0.01f)
        m_NearClip = 0.01f;
    // Must follow the near clamp, because the limit is built from the near plane: near 5 with far
    // 2 gives far 5.01.
    if (m_FarClip < m_NearClip + 0.01f)
    {
        ReportOdd(*this, "far clip plane",
                  Format("%g is not beyond the near clip plane %g; %g is used instead", double(m_FarClip),
                         double(m_NearClip), double(m_NearClip + 0.01f))
                      .c_str());
        m_FarClip = m_NearClip + 0.01f;
    }
    // An orthographic camera drops a stored mode of 0 or 2. The physical values below are adjusted
    // in mode 2 only.
    if (m_Orthographic)
        m_ProjectionMatrixMode = 1;
    else if (m_ProjectionMatrixMode == 2)
    {
        // A zero sensor side would leave the width-to-height ratio or the angle of view undefined.
        m_SensorSize.x = std::max(m_SensorSize.x, 0.1f);
        m_SensorSize.y = std::max(m_SensorSize.y, 0.1f);
        // An aspect set explicitly is kept.
        if (m_ImplicitAspect)
            ResetAspect();
        SetFocalLengthClamped();
    }
    // An explicit non-jittered matrix can only stay in force in mode 0.
    if (m_ProjectionMatrixMode != 0)
        m_ImplicitNonJitteredProjection = true;
    // Keeps clear of 0 and 180 degrees, where the tangent of the half angle is zero or unbounded:
    // 0 becomes 0.00001 and 200 becomes 179.
    m_FieldOfView = std::clamp(m_FieldOfView, 0.00001f, 179.0f);
    m_ProjectionDirty = true;
}

namespace
{
    // The stored layout marks the physical-camera and display fields with this meta flag;
    // no reader here interprets it, but type trees carry it so written trees match stored ones.
    constexpr TransferMetaFlags kCameraMarkedField = TransferMetaFlags(0x800000);
} // namespace

// One body serves every transfer direction, so the order of calls, the names and the Align
// positions together define the stored layout. Moving a field or an Align changes where later
// fields sit in a binary stream.
template <class TransferFunction> void Camera::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    MathTransfer::Color background{m_BackGroundColor};
    MathTransfer::Vector2 sensor{m_SensorSize};
    MathTransfer::Vector2 lensShift{m_LensShift};
    MathTransfer::Rect viewport{m_NormalizedViewPortRect};
    MathTransfer::BitField cullingMask{m_CullingMask};
    CameraTargetTextureProxy target{m_TargetTexture};
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(background, "m_BackGroundColor");
    // The stored key begins with a lower-case p, unlike the member; the string is what has to stay
    // stable.
    transfer.Transfer(m_ProjectionMatrixMode, "m_projectionMatrixMode");
    transfer.Transfer(m_GateFitMode, "m_GateFitMode");
    transfer.Align();
    transfer.Transfer(sensor, "m_SensorSize");
    transfer.Transfer(lensShift, "m_LensShift");
    transfer.Transfer(m_FocalLength, "m_FocalLength", kCameraMarkedField);
    transfer.Transfer(viewport, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", kCameraMarkedField);
    transfer.Transfer(m_Orthographic, "orthographic");
    // The flag before this is a bool, so padding is needed before the float that follows.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath", kCameraMarkedField);
    transfer.Transfer(target, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kCameraMarkedField);
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_AllowMSAA, "m_AllowMSAA");
    transfer.Transfer(m_AllowDynamicResolution, "m_AllowDynamicResolution", kCameraMarkedField);
    transfer.Transfer(m_ForceIntoRT, "m_ForceIntoRT");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    // Closes the run of five bools that starts at m_HDR; a bool added to the run belongs above
    // this call.
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
}

void RegisterCameraClass()
{
    // Returning early also keeps the field rename below from being added a second time.
    if (TypeOf<Camera>()->IsRegistered())
        return;
    RegisterClass_Camera();
    // Older files stored the projection kind under its former name.
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
}
