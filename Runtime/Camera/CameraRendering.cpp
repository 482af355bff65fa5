// Camera: viewport, matrices, render-manager registration, render set-up and clearing.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Graphics/VRDeviceInterface.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Graphics/CommandBuffer/RenderingEvents.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderImpl/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/BaseClasses/HierarchyStructureVersion.h"
#include "Runtime/Graphics/Billboard/BillboardCameraParams.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // Turns the arctangent of a half-height over a focal length, in radians, into the full angle
    // in degrees: atan(0.5) = 0.4636 gives 53.13.
    const float kCameraRadToDegTimesTwo = 114.59156f; // 360 / pi

    // On the left of a view matrix this scales its z row, so -1 turns camera-space z round without
    // touching x, y or the bottom row.
    Matrix4x4f CameraScaleZ(float z)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(1, 1, z));
        return m;
    }

    // The caller puts this on the right of a view matrix, where it scales the second column: world
    // y is flipped before the view is applied.
    Matrix4x4f CameraScaleY(float y)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(1, y, 1));
        return m;
    }

    // The full inverse of a projection, kept for the last projection asked: a camera keeps its
    // projection from frame to frame, and the inverse costs more than the rest of its shader
    // values. Bit for bit what Invert_Full gives into a fresh matrix (identity where it fails).
    Matrix4x4f InverseOfProjection(const Matrix4x4f& projection)
    {
        // One entry per thread, so no lock is needed; a second projection on the same thread
        // replaces the first.
        struct Kept
        {
            Matrix4x4f projection;
            Matrix4x4f inverse;
            bool valid = false;
        };
        static thread_local Kept kept;
        // The compare is on bytes, not float values. A projection holding NaN still matches
        // itself, and 0 against -0 merely costs one more inversion.
        if (!kept.valid || std::memcmp(kept.projection.m_Data, projection.m_Data, sizeof(projection.m_Data)) != 0)
        {
            // A local matrix is used for each inversion so that a failing one leaves the identity,
            // not the inverse of the projection kept before.
            Matrix4x4f inverse;
            Matrix4x4f::Invert_Full(projection, inverse);
            kept.projection = projection;
            kept.inverse = inverse;
            kept.valid = true;
        }
        // Returned by value, so a caller's copy stays good when a later call on this thread
        // replaces the kept entry.
        return kept.inverse;
    }

    // The transform a camera's pose comes from, kept for the camera asked last while the
    // structure version holds and the camera still has the owner it had: linking, unlinking
    // or reordering any component raises the version, a game object destroyed without
    // unlinking its components takes the owner from them, and a camera asks for its pose
    // many times a frame.
    Transform* PoseTransformOf(const Camera& camera)
    {
        // These pointers are only compared or handed back and own nothing. The version and owner
        // tests must pass before the kept transform may be used.
        struct Kept
        {
            const Camera* camera = nullptr;
            const GameObject* owner = nullptr;
            Transform* transform = nullptr;
            uint64_t version = 0;
        };
        static thread_local Kept kept;
        const uint64_t version = GetHierarchyStructureVersion();
        // A camera without an owner never hits the cache, since the null test fails, and is looked
        // up afresh each time. An owner with no Transform is cached like any other, so a null
        // result can come from here too.
        if (kept.camera == &camera && kept.version == version && kept.owner != nullptr &&
            kept.owner == camera.GetResolvedGameObjectPtr())
            return kept.transform;
        GameObject* owner = camera.GetGameObjectPtr();
        Transform* transform = owner != nullptr ? owner->QueryComponent<Transform>() : nullptr;
        kept.camera = &camera;
        kept.owner = owner;
        kept.transform = transform;
        kept.version = version;
        return transform;
    }

    // The shader's view matrices (the view with z turned toward the camera, its inverse and
    // the reflection's y flip of it), kept for the last view asked: a camera that does not
    // move gives the same view every frame. Bit for bit the products made afresh: the same
    // view bits go through the same steps.
    struct ShaderViewMatrices
    {
        Matrix4x4f worldToCamera;
        Matrix4x4f cameraToWorld;
        Matrix4x4f reflection;
    };

    // The reference points into this thread's kept entry. It holds until the next call on the same
    // thread with a different view, so read it at once or copy it.
    const ShaderViewMatrices& ShaderViewMatricesOf(const Matrix4x4f& view)
    {
        struct Kept
        {
            Matrix4x4f view;
            ShaderViewMatrices matrices;
            bool valid = false;
        };
        static thread_local Kept kept;
        if (!kept.valid || std::memcmp(kept.view.m_Data, view.m_Data, sizeof(view.m_Data)) != 0)
        {
            kept.view = view;
            ShaderViewMatrices& m = kept.matrices;
            m.worldToCamera = CameraScaleZ(-1) * view;
            // InvertAffine suits a view made of rotation, translation and scale, with a bottom row
            // of 0, 0, 0, 1. The z flip is already in the matrix, so the inverse undoes both
            // steps.
            Matrix4x4f::InvertAffine(m.worldToCamera, m.cameraToWorld);
            m.reflection = m.worldToCamera * CameraScaleY(-1);
            kept.valid = true;
        }
        return kept.matrices;
    }
} // namespace

// ---- render manager registration ----

void Camera::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A camera that is already registered is taken out and put back, as SetDepth does, so the
    // manager receives it with its loaded values. One that is not registered is left for
    // AddToManager.
    if ((int(mode) & 1) == 0 && IsAddedToManager())
    {
        GetRenderManager().RemoveCamera(this);
        GetRenderManager().AddCamera(this);
    }
    // Loaded fields may differ from those the stored projection was built with, so the next
    // GetProjectionMatrix has to build it again.
    m_ProjectionDirty = true;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::AddToManager()
{
    GetRenderManager().AddCamera(this);
    if (m_ImplicitAspect)
        ResetAspect();
    // A camera coming back is not moving: no velocity from where it was last time.
    m_LastPosition = GetPosition();
    m_Velocity = Vector3f(0, 0, 0);
    // Comes after the aspect reset because it reads the projection, which depends on the aspect.
    // The stored matrix then matches the camera's present pose, and the first frame shows no false
    // motion.
    UpdatePreviousViewProjectionMatrix();
}

void Camera::RemoveFromManager()
{
    // What was queued for this frame is not drawn by a camera that left; the list itself lives
    // until the camera is destroyed, so a camera enabled again finds it.
    if (IntermediateRendererManager* manager = GetIntermediateRendererManager())
        manager->ClearIntermediateRenderers(GetInstanceID());
    GetRenderManager().RemoveCamera(this);
}

// ---- viewport ----

void Camera::SetTargetSizeOverride(float width, float height)
{
    m_TargetSizeOverride = Vector2f(width, height);
    // An implicit aspect follows the viewport's pixel shape and has to be worked out again; one
    // given through SetAspect is left alone.
    if (m_ImplicitAspect)
        ResetAspect();
}

// Scales the normalized rectangle to the target and clips it to the target's edges. On a 1920x1080
// target, (0.5, 0, 1, 1) becomes x 960 and width 1920, which is cut to width 960.
Rectf Camera::GetPixelRect() const
{
    Vector2f size = GetRenderTargetSize(false, GetStereoEnabled());
    const Rectf& n = m_NormalizedViewPortRect;
    Rectf rect(size.x * n.x, size.y * n.y, size.x * n.width, size.y * n.height);
    float x0 = std::max(rect.x, 0.0f);
    float y0 = std::max(rect.y, 0.0f);
    float x1 = std::min(rect.x + rect.width, size.x);
    float y1 = std::min(rect.y + rect.height, size.y);
    // A rectangle wholly outside the target would have its right edge left of its left edge; the
    // max with 0 turns that negative size into an empty one.
    return Rectf(x0, y0, std::max(x1 - x0, 0.0f), std::max(y1 - y0, 0.0f));
}

RectInt Camera::GetScreenViewportRect() const
{
    return RoundRectToRectInt(GetPixelRect());
}

void Camera::SetPixelRect(const Rectf& rect)
{
    Vector2f size = GetRenderTargetSize();
    // A target without size cannot be divided by. The empty rectangle stored instead makes
    // IsValidToRender answer false.
    if (size.x <= 0 || size.y <= 0)
        SetNormalizedViewportRect(Rectf(0, 0, 0, 0));
    else
        SetNormalizedViewportRect(Rectf(rect.x / size.x, rect.y / size.y, rect.width / size.x, rect.height / size.y));
}

// The counterpart of GetPixelRect, in fractions of the target and stored unclipped: clipping
// happens on reading, so a rectangle reaching past the edge keeps its full extent.
void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    const Rectf& old = m_NormalizedViewPortRect;
    if (old.x != rect.x || old.y != rect.y || old.width != rect.width || old.height != rect.height)
        m_NormalizedViewPortRect = rect;
    // Runs even when the rectangle is unchanged, because the target's own size may have changed
    // since the aspect was last derived.
    if (m_ImplicitAspect)
        ResetAspect();
    // In physical mode the field of view and gate fit are derived values, so they are refreshed
    // along with the viewport.
    if (m_ProjectionMatrixMode == 2)
        SetFocalLengthClamped();
}

bool Camera::IsValidToRender() const
{
    const Rectf& r = m_NormalizedViewPortRect;
    // The viewport must have some area and overlap the 0 to 1 square. Touching an edge is not
    // enough: x = 1, or x = -0.5 with width 0.5, is refused.
    if (r.width <= 0.00001f || r.height <= 0.00001f || r.x >= 1 || r.x + r.width <= 0 || r.y >= 1 ||
        r.y + r.height <= 0)
        return false;
    // An orthographic camera may have its near plane at zero or behind it; a perspective one
    // divides by depth and needs a near distance above zero.
    if (m_NearClip >= m_FarClip || (!m_Orthographic && m_NearClip <= 0))
        return false;
    // Only the magnitude is tested, so a negative orthographic size, which flips the image, still
    // counts as valid.
    return m_Orthographic ? std::fabs(m_OrthographicSize) >= 0.000001f : std::fabs(m_FieldOfView) >= 0.000001f;
}

// ---- aspect and physical camera ----

void Camera::ResetAspect()
{
    Rectf rect = GetPixelRect();
    // 1920x1080 gives 1.778. An empty viewport gives 1, which keeps later divisions by the aspect
    // finite.
    m_Aspect = rect.height != 0 ? rect.width / rect.height : 1.0f;
    m_ProjectionDirty = m_PhysicalValuesDirty = true;
    // Calling this after SetAspect hands the aspect back to the viewport: from here on, viewport
    // and target size changes update it again.
    m_ImplicitAspect = true;
    if (m_ProjectionMatrixMode == 2)
        UpdateGateFit();
}

void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    m_ProjectionDirty = m_PhysicalValuesDirty = true;
    // From now on viewport changes leave the aspect alone, until ResetAspect is called.
    m_ImplicitAspect = false;
    if (m_ProjectionMatrixMode == 2)
        UpdateGateFit();
}

void Camera::SetFocalLengthClamped()
{
    float h = m_SensorSize.y * 0.5f;
    // The two limits are the focal lengths at which the field of view reaches 179 and 0.00001
    // degrees, the same range SetFieldOfView allows. The sensor height must be above zero for the
    // lower limit to stay below the upper one.
    m_FocalLength = std::clamp(m_FocalLength, h / 114.58831f, h / 0.00000008726646f);
    // A sensor 24 high with focal length 50 gives h = 12 and 114.59 * atan(0.24) = 26.99 degrees.
    m_FieldOfView = kCameraRadToDegTimesTwo * std::atan(h / m_FocalLength);
    m_ProjectionDirty = m_PhysicalValuesDirty = true;
    UpdateGateFit();
}

void Camera::UpdateGateFit()
{
    // Starts from the unfitted shift on each call; scaling the fitted one again would compound the
    // factor with every update.
    m_GateFittedLensShift = m_LensShift;
    // The view's aspect over the sensor's: above 1 the view is wider than the sensor. A 36x24
    // sensor with a 16:9 view gives 1.185.
    float g = m_Aspect * m_SensorSize.y / m_SensorSize.x;
    // This branch keeps the sensor's full width and derives the height from the aspect. Mode 2
    // takes it for any shape, mode 3 when the view is wider than the sensor, mode 4 when it is
    // narrower.
    if ((m_GateFitMode == 3 && g > 1) || m_GateFitMode == 2 || (m_GateFitMode == 4 && g < 1))
    {
        // For the 36x24 sensor at 16:9 the fitted height is 36 / 1.778 = 20.25. With focal length
        // 50 the angle is 22.9 degrees, against 26.99 for the full height.
        m_GateFittedFieldOfView =
            kCameraRadToDegTimesTwo * std::atan((m_SensorSize.x / m_Aspect) * 0.5f / m_FocalLength);
        // The shift is a fraction of the sensor's height. The fitted height is smaller by the
        // factor g, so the same physical shift is a larger fraction of it.
        m_GateFittedLensShift.y *= g;
    }
    else
    {
        m_GateFittedLensShift.x *= 1.0f / g;
        m_GateFittedFieldOfView = kCameraRadToDegTimesTwo * std::atan(m_SensorSize.y * 0.5f / m_FocalLength);
    }
    m_PhysicalValuesDirty = true;
}

// Builds the projection from sensor and lens values alone, using the same fitting rule as
// UpdateGateFit but without reading the camera's stored fitted values. The aspect, sensor sizes
// and focal length are divisors and must not be zero.
void CalculatePhysicalProjection(Matrix4x4f& out, const Vector2f& sensor, const Vector2f& lensShift, int gateFit,
                                 float focalLength, float nearClip, float farClip, float aspect)
{
    Vector2f shift = lensShift;
    float g = sensor.y * aspect / sensor.x;
    // With equal shapes there is nothing to fit, and the last branch below gives the right result
    // because the sensor's ratio then equals the aspect.
    int fit = g == 1.0f ? 0 : gateFit;
    if ((fit == 3 && g > 1) || (fit == 4 && g < 1) || fit == 2)
    {
        float fov = kCameraRadToDegTimesTwo * std::atan((sensor.x / aspect) * 0.5f / focalLength);
        shift.y *= g;
        out.SetPerspective(fov, aspect, nearClip, farClip);
    }
    else
    {
        // Modes 3 and 4 arrive here when the sensor's full height is the side to keep, which is
        // what mode 1 does for any shape.
        if (fit == 3 || fit == 4)
            fit = 1;
        float fov = kCameraRadToDegTimesTwo * std::atan(sensor.y * 0.5f / focalLength);
        // Mode 1 keeps the view's aspect. Without a fit the sensor's own ratio is used, so the
        // image is stretched when the viewport has another shape.
        if (fit == 1)
        {
            shift.x *= 1.0f / g;
            out.SetPerspective(fov, aspect, nearClip, farClip);
        }
        else
            out.SetPerspective(fov, sensor.x / sensor.y, nearClip, farClip);
    }
    // Clip space is 2 units wide, so a shift given as a fraction is doubled: 0.1 becomes 0.2, a
    // tenth of the view. Written after SetPerspective, which would otherwise overwrite these
    // entries.
    out.Get(0, 2) = 2.0f * shift.x;
    out.Get(1, 2) = 2.0f * shift.y;
}

// ---- matrices ----

const Matrix4x4f& Camera::GetWorldToCameraMatrix()
{
    // A matrix given by SetWorldToCameraMatrix is returned as it is, and the transform is not even
    // looked at.
    if (m_ImplicitWorldToCamera)
    {
        Transform* transform = PoseTransformOf(*this);
        Vector3f position;
        Quaternionf rotation;
        if (transform != nullptr)
        {
            transform->GetPositionAndRotation(position, rotation);
            // The same pose bit for bit gives the same matrix.
            if (m_WorldToCameraFromPose && std::memcmp(&position, &m_WorldToCameraPosition, sizeof(position)) == 0 &&
                std::memcmp(&rotation, &m_WorldToCameraRotation, sizeof(rotation)) == 0)
                return m_WorldToCamera;
        }
        // Made only when the pose moved: a matrix starts as the identity, which costs as much
        // as the pose compare.
        Matrix4x4f worldToLocal;
        if (transform != nullptr)
        {
            worldToLocal.SetTRInverse(position, rotation);
            m_WorldToCameraPosition = position;
            m_WorldToCameraRotation = rotation;
        }
        // A transform looks along its positive z while camera space looks along negative z, hence
        // the flip. Without a transform worldToLocal is still the identity, and the camera sits at
        // the origin.
        m_WorldToCamera = CameraScaleZ(-1) * worldToLocal;
        // Left false without a transform, so the stored pose, which was not written in that case,
        // is never compared against.
        m_WorldToCameraFromPose = transform != nullptr;
        m_CameraToWorldValid = false;
    }
    return m_WorldToCamera;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCamera = matrix;
    m_ImplicitWorldToCamera = false;
    // The stored matrix no longer belongs to the remembered pose. If the implicit view comes back
    // later, it must be rebuilt even though the transform has not moved.
    m_WorldToCameraFromPose = false;
    m_CameraToWorldValid = false;
}

Matrix4x4f Camera::GetCameraToWorldMatrix()
{
    // Has to come before the validity test: this call is what notices a moved transform and clears
    // the flag.
    const Matrix4x4f& worldToCamera = GetWorldToCameraMatrix();
    if (!m_CameraToWorldValid)
    {
        // A full inverse, because a view given from outside need not be affine.
        Matrix4x4f::Invert_Full(worldToCamera, m_CameraToWorld);
        m_CameraToWorldValid = true;
    }
    return m_CameraToWorld;
}

const Matrix4x4f& Camera::GetProjectionMatrix()
{
    // Setters only mark the projection dirty, so several changes in a row cost one rebuild here.
    // In mode 0 no branch applies, and the matrix given by SetProjectionMatrix stays untouched.
    if (m_ProjectionDirty)
    {
        if (m_ProjectionMatrixMode == 2)
            CalculatePhysicalProjection(m_Projection, m_SensorSize, m_LensShift, m_GateFitMode, m_FocalLength,
                                        m_NearClip, m_FarClip, m_Aspect);
        else if (m_ProjectionMatrixMode == 1 && m_Orthographic)
            m_Projection.SetOrtho(-m_OrthographicSize * m_Aspect, m_OrthographicSize * m_Aspect, -m_OrthographicSize,
                                  m_OrthographicSize, m_NearClip, m_FarClip);
        else if (m_ProjectionMatrixMode == 1)
            m_Projection.SetPerspective(GetFieldOfView(), m_Aspect, m_NearClip, m_FarClip);
        m_ProjectionDirty = false;
    }
    return m_Projection;
}

const Matrix4x4f& Camera::GetNonJitteredProjectionMatrix()
{
    // While implicit, this is refreshed from the current projection on every call, so no setter
    // has to keep it up to date.
    if (m_ImplicitNonJitteredProjection)
        m_NonJitteredProjection = GetProjectionMatrix();
    return m_NonJitteredProjection;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    m_ProjectionMatrixMode = 0;
    m_ProjectionDirty = false;
    // Entries here mix x and y into depth, as an oblique near plane does. Such a matrix is not
    // taken as the non-jittered one, and whatever was in force for that stays.
    if (matrix.Get(2, 0) == 0 && matrix.Get(2, 1) == 0)
    {
        m_NonJitteredProjection = matrix;
        m_ImplicitNonJitteredProjection = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ProjectionMatrixMode = 1;
    m_ProjectionDirty = m_PhysicalValuesDirty = true;
    m_ImplicitNonJitteredProjection = true;
}

void Camera::SetProjectionMatrixMode(int mode)
{
    m_ProjectionMatrixMode = mode;
    m_ProjectionDirty = m_PhysicalValuesDirty = true;
    if (mode == 2)
        SetFocalLengthClamped();
}

// In mode 1 the field is exact. Otherwise the distance is read from the matrix, whose near plane
// is the fourth row plus the third. Any skew or off-centre entry, such as a lens shift, makes it
// fall back to the field.
float Camera::GetProjectionNear()
{
    if (m_ProjectionMatrixMode == 1)
        return m_NearClip;
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m.Get(0, 1) != 0 || m.Get(0, 2) != 0 || m.Get(1, 0) != 0 || m.Get(1, 2) != 0 || m.Get(2, 0) != 0 ||
        m.Get(2, 1) != 0)
        return m_NearClip;
    Vector3f n(m.Get(3, 0) + m.Get(2, 0), m.Get(3, 1) + m.Get(2, 1), m.Get(3, 2) + m.Get(2, 2));
    // With near 1 and far 3 the third row ends in -2, -3 and the fourth in -1, 0. That gives n =
    // (0, 0, -3) and -(0 - 3) / 3 = 1.
    return -(m.Get(3, 3) + m.Get(2, 3)) / Magnitude(n);
}

float Camera::GetProjectionFar()
{
    if (m_ProjectionMatrixMode == 1)
        return m_FarClip;
    const Matrix4x4f& m = GetProjectionMatrix();
    if (m.Get(0, 1) != 0 || m.Get(0, 2) != 0 || m.Get(1, 0) != 0 || m.Get(1, 2) != 0 || m.Get(2, 0) != 0 ||
        m.Get(2, 1) != 0)
        return m_FarClip;
    // The far plane is the fourth row minus the third. For near 1 and far 3 that is (0, 0, 1) with
    // offset 0 + 3, so the result is 3.
    Vector3f f(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(f);
}

void Camera::SetOrthographic(bool orthographic)
{
    if (m_Orthographic == orthographic)
        return;
    // A real switch drops a custom matrix or the physical mode in favour of the plain projection.
    // Setting the value it already has returns above and keeps them.
    m_ProjectionMatrixMode = 1;
    m_Orthographic = orthographic;
    m_ProjectionDirty = true;
}

void Camera::SetOrthographicSize(float size)
{
    if (m_OrthographicSize == size)
        return;
    m_OrthographicSize = size;
    m_ProjectionDirty = true;
}

bool Camera::IsFieldOfViewDrivenByDevice() const
{
    if (!GetStereoEnabled())
        return false;
    const IVRDevice* device = XRService::Get().Device();
    return device != nullptr && device->GetActive() && device->GetUsesDeviceFieldOfView();
}

float Camera::GetFieldOfView() const
{
    // The device pointer needs no test of its own here, as the check before it is true only for a
    // device that exists and is active.
    return IsFieldOfViewDrivenByDevice() ? XRService::Get().Device()->GetFieldOfView() : m_FieldOfView;
}

void Camera::SetFieldOfView(float degrees)
{
    // The headset's optics fix the field of view; a script's value would only be thrown away.
    if (IsFieldOfViewDrivenByDevice())
    {
        WarningStringObject(
            Format("Cannot set field of view on camera with name '%s' while VR is enabled.", GetName()).c_str(),
            GetInstanceID());
        return;
    }
    m_FieldOfView = std::clamp(degrees, 0.00001f, 179.0f);
    m_ProjectionDirty = true;
    if (m_ProjectionMatrixMode == 2)
    {
        // Physical mode builds its projection from the focal length, so the angle is converted
        // back: a sensor 24 high at 60 degrees gives 12 / tan(30) = 20.78.
        m_FocalLength = m_SensorSize.y * 0.5f / std::tan(m_FieldOfView * 0.5f * 0.017453292f);
        UpdateGateFit();
    }
}

void Camera::SetFocalLength(float focalLength)
{
    m_FocalLength = focalLength;
    // Outside physical mode the value is stored without limits; SetProjectionMatrixMode clamps it
    // when mode 2 is switched on.
    if (m_ProjectionMatrixMode == 2)
        SetFocalLengthClamped();
}

void Camera::SetNear(float value)
{
    if (m_NearClip == value)
        return;
    m_NearClip = value;
    m_ProjectionDirty = true;
}

void Camera::SetFar(float value)
{
    if (m_FarClip == value)
        return;
    m_FarClip = value;
    m_ProjectionDirty = true;
}

void Camera::SetBackgroundColor(const ColorRGBAf& color)
{
    if (m_BackGroundColor != color)
        m_BackGroundColor = color;
}

void Camera::SetLayerCullDistances(const float distances[32])
{
    // The array parameter is really a pointer, so the caller must supply 32 readable floats; the
    // size is not checked.
    for (int i = 0; i < 32; ++i)
        m_LayerCullDistances[i] = distances[i];
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_CullingMatrix = matrix;
    m_ImplicitCullingMatrix = false;
}

Matrix4x4f Camera::GetCullingMatrix()
{
    return m_ImplicitCullingMatrix ? GetWorldToClipMatrix() : m_CullingMatrix;
}

Vector2f Camera::GetFrustumSizeAtDistance(float distance)
{
    float height, ratio;
    // Parallel projection: the size is the same at any distance. Size 5 with aspect 1.5 gives 15
    // by 10.
    if (m_Orthographic)
        return Vector2f(2.0f * m_OrthographicSize * m_Aspect, 2.0f * m_OrthographicSize);
    if (m_ProjectionMatrixMode == 2)
    {
        if (m_PhysicalValuesDirty)
            UpdateGateFit();
        height = 2.0f * distance * std::tan(m_GateFittedFieldOfView * 0.5f * kDeg2Rad);
        ratio = m_GateFitMode != 0 ? m_Aspect : m_SensorSize.x / m_SensorSize.y;
        return Vector2f(height * ratio, height);
    }
    if (m_ProjectionMatrixMode == 1)
    {
        // At 60 degrees and distance 10 the height is 2 * 10 * tan(30) = 11.55, and the width is
        // that times the aspect.
        height = 2.0f * distance * std::tan(m_FieldOfView * 0.5f * kDeg2Rad);
        return Vector2f(height * m_Aspect, height);
    }
    const Matrix4x4f& m = GetProjectionMatrix();
    const bool diagonal = m.Get(0, 1) == 0 && m.Get(0, 2) == 0 && m.Get(1, 0) == 0 && m.Get(1, 2) == 0 &&
                          m.Get(2, 0) == 0 && m.Get(2, 1) == 0;
    if (diagonal && m.Get(0, 0) != 0 && m.Get(1, 1) != 0)
    {
        // tan(fov / 2) = 1 / m11.
        height = 2.0f * distance / m.Get(1, 1);
        // With m00 = 1, m11 = 2 and distance 10, the height is 10 and the width 10 * 2 / 1 = 20.
        return Vector2f(height * m.Get(1, 1) / m.Get(0, 0), height);
    }
    // A custom projection: measure the view between its edges at that depth.
    const Vector3f left = ViewportToWorldPoint(Vector3f(0.0f, 0.5f, distance));
    const Vector3f right = ViewportToWorldPoint(Vector3f(1.0f, 0.5f, distance));
    const Vector3f bottom = ViewportToWorldPoint(Vector3f(0.5f, 0.0f, distance));
    const Vector3f top = ViewportToWorldPoint(Vector3f(0.5f, 1.0f, distance));
    return Vector2f(Magnitude(right - left), Magnitude(top - bottom));
}

// Copies the stored fields without bringing them up to date. A stale implicit matrix does no harm,
// because RestoreMatrices has those rebuilt on the next read.
void Camera::SaveMatrices(CameraMatricesSnapshot& snapshot) const
{
    snapshot.worldToCamera = m_WorldToCamera;
    snapshot.projection = m_Projection;
    snapshot.nonJitteredProjection = m_NonJitteredProjection;
    snapshot.implicitWorldToCamera = m_ImplicitWorldToCamera;
    snapshot.projectionMatrixMode = m_ProjectionMatrixMode;
    snapshot.implicitNonJitteredProjection = m_ImplicitNonJitteredProjection;
}

void Camera::RestoreMatrices(const CameraMatricesSnapshot& snapshot)
{
    m_WorldToCamera = snapshot.worldToCamera;
    // The restored view may come from another pose than the remembered one, so neither the pose
    // match nor the kept inverse can be relied on.
    m_WorldToCameraFromPose = false;
    m_CameraToWorldValid = false;
    m_Projection = snapshot.projection;
    m_NonJitteredProjection = snapshot.nonJitteredProjection;
    m_ImplicitWorldToCamera = snapshot.implicitWorldToCamera;
    m_ProjectionMatrixMode = snapshot.projectionMatrixMode;
    m_ImplicitNonJitteredProjection = snapshot.implicitNonJitteredProjection;
    // In modes 1 and 2 the projection is rebuilt from the camera's present clip planes, aspect and
    // lens, which the snapshot does not hold. In mode 0 the restored matrix itself stays.
    m_ProjectionDirty = m_PhysicalValuesDirty = true;
}

void Camera::UpdatePreviousViewProjectionMatrix()
{
    // In the device's clip space, as the motion-vector pass keeps each frame's matrix: the
    // first frame after a reset compares like with like.
    auto deviceViewProjection = [](Matrix4x4f projection, const Matrix4x4f& view)
    {
        if (HasGfxDevice())
            GetGfxDevice().CalculateDeviceProjectionMatrix(projection, GetGraphicsCaps().hasMinusOneToOneClipDepth,
                                                           false);
        return projection * view;
    };
    m_PreviousViewProjection = deviceViewProjection(GetProjectionMatrix(), GetWorldToCameraMatrix());
    // A stereo camera's eyes each keep their own, as its motion vectors measure each eye.
    if (!GetStereoEnabled())
        return;
    if (const IVRDevice* device = XRService::Get().Device())
        for (int eye = 0; eye < 2; ++eye)
            m_StereoPreviousViewProjection[eye] =
                deviceViewProjection(device->GetEyeProjectionMatrix(this, eye), device->GetEyeViewMatrix(this, eye));
}

Vector3f Camera::GetPosition() const
{
    Transform* transform = PoseTransformOf(*this);
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

void Camera::SetDepthTextureMode(uint32_t mode)
{
    if ((mode & kDepthTexMotionVectorsBit) != 0 && (mode & kDepthTexDepthBit) == 0)
    {
        WarningStringObject(Format("Motion vectors require depth texture for camera with name '%s'. Adding this flag "
                                   "to depthTextureMode.",
                                   GetName())
                                .c_str(),
                            GetInstanceID());
        // The stored mode therefore never has motion vectors without depth, and readers of it need
        // not check for that pair.
        mode |= kDepthTexDepthBit;
    }
    m_DepthTextureMode = mode;
}

void Camera::SetDepth(float depth)
{
    // The new depth is written before the camera is taken out and put back, so the manager
    // receives it with that value. An unregistered camera just stores it.
    m_Depth = depth;
    if (IsAddedToManager())
    {
        GetRenderManager().RemoveCamera(this);
        GetRenderManager().AddCamera(this);
    }
}

// ---- render set-up ----

void Camera::SetupRender()
{
    SetupRender(GetRenderingParams(), kRenderFlagSetRenderTarget);
}

void Camera::SetupRender(const CameraRenderingParams& params, uint32_t flags)
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    RenderTexture* current = GetCurrentTargetTexture();
    // Rendering to the screen has no texture and counts as not HDR. The keyword lives in the
    // shared pass context, so it is set either way; otherwise the previous camera's choice would
    // carry over.
    m_CurrentTargetIsHDR = current != nullptr && IsFloatFormat(current->GetGraphicsFormat());
    if (m_CurrentTargetIsHDR)
        GetDefaultPassContext().keywords.Enable(kKeywordHDROn);
    else
        GetDefaultPassContext().keywords.Disable(kKeywordHDROn);
    device.SetSRGBWrite(GetActiveColorSpace() == 1);
    if ((flags & kRenderFlagSetRenderTarget) != 0)
    {
        ActivateTargetBuffers();
        // Asked again after the buffers are activated, since the target read above was the one
        // from before that call.
        RenderTexture* target = GetCurrentTargetTexture();
        device.SetViewport(target == nullptr ? GetScreenViewportRect() : RoundRectToRectInt(GetRenderRectangle()));
    }
    device.SetProjectionMatrix(params.projection);
    device.SetViewMatrix(params.worldToCamera);
    // Needs both matrices loaded first, as it combines them.
    device.UpdateViewProjectionMatrix();
    // Has to follow the mono matrices above, which would otherwise overwrite the values for each
    // eye.
    LoadSinglePassEyeMatrices(device);
    SetCameraShaderProps(params);
    const QualitySettings* quality = GetQualitySettingsPtr();
    SetBillboardCameraParams(GetDefaultPassContext().keywords, device.GetBuiltinParamValues(),
                             quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition,
                             params.worldToCamera, params.worldPosition);
}

void Camera::LoadSinglePassEyeMatrices(GfxDevice& device) const
{
    // With single-pass stereo on, a mono load goes to both eyes; each eye takes its own.
    if (m_SinglePassEyes == nullptr || device.GetSinglePassStereo() == 0)
        return;
    for (int eye = 0; eye < 2; ++eye)
    {
        const Matrix4x4f& view = m_SinglePassEyes->view[eye];
        const Matrix4x4f& projection = m_SinglePassEyes->projection[eye];
        // The eyes' world-to-camera rows hold the view as it is: the stereo shaders turn its
        // z toward the camera themselves.
        Matrix4x4f cameraToWorld;
        Matrix4x4f::InvertAffine(view, cameraToWorld);
        device.SetStereoMatrix(eye, kShaderMatProj, projection);
        device.SetStereoMatrix(eye, kShaderMatView, view);
        device.SetStereoMatrix(eye, kShaderMatCameraProjection, projection);
        // Each eye has its own projection, so the inverse is taken per eye and not from the mono
        // values.
        device.SetStereoMatrix(eye, kShaderMatCameraInvProjection, InverseOfProjection(projection));
        device.SetStereoMatrix(eye, kShaderMatWorldToCamera, view);
        device.SetStereoMatrix(eye, kShaderMatCameraToWorld, cameraToWorld);
    }
}

Rectf Camera::GetRenderRectangle() const
{
    // An intermediate target is the camera's own size and is blitted into place later, so it
    // is drawn whole; an eye texture is the place itself, drawn in the eye's rectangle.
    RenderTexture* current = GetCurrentTargetTexture();
    // The camera's own target texture, or the one its first buffer came from, is a final
    // destination, so the viewport rectangle applies there as it does on the screen.
    if (current != nullptr && !m_IsRenderingStereoEyes && current->GetInstanceID() != m_TargetTexture &&
        current->GetInstanceID() != m_TargetBuffersOriginatedFrom[0])
        return Rectf(0, 0, float(current->GetScaledWidth()), float(current->GetScaledHeight()));
    return GetPixelRect();
}

void Camera::SetCameraShaderProps()
{
    SetCameraShaderProps(GetRenderingParams());
}

void Camera::SetCameraShaderProps(const CameraRenderingParams& params)
{
    if (!HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    SetShaderTimeValues(-1.0f);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const Vector3f& position = params.worldPosition;
    values.SetVectorParam(kShaderVecWorldSpaceCameraPos, Vector4f(position.x, position.y, position.z, 0));
    const ShaderViewMatrices& shaderView = ShaderViewMatricesOf(params.worldToCamera);
    values.SetMatrixParam(BuiltinShaderMatrixParam(4), shaderView.worldToCamera);
    values.SetMatrixParam(BuiltinShaderMatrixParam(5), shaderView.cameraToWorld);
    ShaderPassContext& passContext = GetDefaultPassContext();
    static const FastPropertyName s_Reflection("_Reflection");
    passContext.properties.SetMatrix(s_Reflection, shaderView.reflection);
    SetDeviceCameraClipPlanes(device);
    float n = GetProjectionNear();
    float f = GetProjectionFar();
    // x carries the sign of the device's projection flip. Near 0.3 and far 1000 give (1, 0.3,
    // 1000, 0.001) when not flipped; a far of 0 stores 1 instead of dividing by it.
    values.SetVectorParam(kShaderVecProjectionParams,
                          Vector4f(device.GetInvertProjectionMatrix() ? -1.0f : 1.0f, n, f, f == 0 ? 1.0f : 1.0f / f));
    Rectf pixel = GetPixelRect();
    float w = pixel.width, h = pixel.height;
    // The last two are 1 plus the size of a pixel, so a shader gets 1 / width by subtracting 1:
    // 1920 gives 1.00052.
    values.SetVectorParam(kShaderVecScreenParams, Vector4f(w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h));
    // Lets a shader turn depth d into eye distance as 1 / (z * d + w). With near 0.5 and far 100,
    // reversed depth stores z = 1.99 and w = 0.01: d = 1 gives 0.5 and d = 0 gives 100. Normal
    // depth stores -1.99 and 2, with the ends swapped.
    Vector4f zBuffer = GetGraphicsCaps().usesReverseZ ? Vector4f(f / n - 1.0f, 1.0f, (f / n - 1.0f) / f, 1.0f / f)
                                                      : Vector4f(1.0f - f / n, f / n, (1.0f - f / n) / f, (f / n) / f);
    values.SetVectorParam(kShaderVecZBufferParams, zBuffer);
    const Matrix4x4f& projection = params.projection;
    // A bottom row of 0, 0, 0, 1 leaves w at 1, so there is no perspective divide. Testing the
    // matrix, not m_Orthographic, also gets custom projections right.
    bool orthographicProjection = projection.Get(3, 0) == 0 && projection.Get(3, 1) == 0 && projection.Get(3, 2) == 0 &&
                                  projection.Get(3, 3) == 1;
    values.SetVectorParam(kShaderVecOrthoParams, Vector4f(m_OrthographicSize * m_Aspect, m_OrthographicSize, 0,
                                                          orthographicProjection ? 1.0f : 0.0f));
    const Matrix4x4f inverseProjection = InverseOfProjection(projection);
    values.SetMatrixParam(BuiltinShaderMatrixParam(16), projection);
    values.SetMatrixParam(BuiltinShaderMatrixParam(17), inverseProjection);
    if (passContext.keywords.IsEnabled(kKeywordStereoCubemapRenderOn))
    {
        // Each eye of a stereo cubemap render is offset half the separation to its side.
        const bool secondEye = values.GetVectorParam(kShaderVecStereoEyeIndex).x != 0.0f;
        // The eye index must already be in the device's values. A separation of 0.064 gives -0.032
        // for index 0 and 0.032 for any other.
        const float half = (secondEye ? 0.5f : -0.5f) * params.stereoSeparation;
        values.SetVectorParam(kShaderVecHalfStereoSeparation, Vector4f(half, 0, 0, 0));
    }
}

Material* Camera::GetSkyboxMaterial() const
{
    // The active scene's render settings hold the skybox material (no camera carries a
    // skybox component of its own in this build).
    RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

void Camera::RenderSkybox()
{
    if (m_ClearFlags != 1)
        return;
    Material* material = GetSkyboxMaterial();
    if (material == nullptr)
        return;
    // The two events come as a pair around the draw. A camera with other clear flags or no skybox
    // material fires neither.
    FireRenderEvent(kCameraEventBeforeSkybox);
    ::RenderSkybox(material, *this);
    FireRenderEvent(kCameraEventAfterSkybox);
}

// ---- clearing ----

uint32_t Camera::GetClearBits(unsigned int clearType, bool hasSkybox, bool colorOnly)
{
    uint32_t bits = 0;
    switch (clearType)
    {
    case 1:
        // Bit 1 is colour, so 6 leaves colour out: the skybox will cover it, unless the device
        // asks for a clear underneath. Without a skybox material the colour must be cleared as
        // well.
        bits = hasSkybox && !GetGraphicsCaps().clearUnderSkybox ? 6u : 7u;
        break;
    case 2:
        bits = 7u;
        break;
    case 3:
        bits = 6u;
        break;
    default:
        return 0;
    }
    // A colour-only clear of type 3, or of type 1 under a skybox without the colour bit, comes to
    // 6 & 1 = 0, and ClearTarget then does nothing.
    return colorOnly ? bits & 1u : bits;
}

void Camera::Clear(bool colorOnly)
{
    const bool hasSkybox = GetSkyboxMaterial() != nullptr;
    ColorRGBAf color = m_BackGroundColor;
    // The skybox paints over the background colour, so where a clear beneath it is needed at all,
    // plain transparent black is used.
    if (m_ClearFlags == 1 && hasSkybox)
        color = ColorRGBAf(0, 0, 0, 0);
    else if (HasGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        const GfxDeviceRenderer renderer = device.GetRenderer();
        // Outside OpenGL ES 3 and Metal this reads the sRGB write state that SetupRender puts on
        // the device, so the set-up has to come before the clear.
        bool convert = (renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererMetal)
                           ? GetActiveColorSpace() == 1
                           : device.GetSRGBWrite();
        // The background colour is held in gamma values: 0.5 becomes about 0.214. Alpha is
        // coverage, not light, and passes through unchanged.
        if (convert)
            color = ColorRGBAf(SheetGammaToLinear(color.r), SheetGammaToLinear(color.g), SheetGammaToLinear(color.b),
                               color.a);
    }
    ClearTarget(m_ClearFlags, color, hasSkybox, colorOnly, GetRenderRectangle());
}

void Camera::ClearTarget(unsigned int clearType, const ColorRGBAf& color, bool hasSkybox, bool colorOnly,
                         const Rectf& rect)
{
    uint32_t bits = GetClearBits(clearType, hasSkybox, colorOnly);
    // Returns before the scissor is touched, so a camera that clears nothing leaves the device
    // state as it was.
    if (bits == 0 || !HasGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // In single-pass stereo the eyes' own viewports bound the clear; one rectangle for the
    // whole target would cut the second eye's clear away.
    if (device.GetSinglePassStereo() == 0)
        device.SetScissorRect(RoundRectToRectInt(rect));
    GraphicsHelper::Clear(bits, color, 1.0f, 0);
    // A clear ignores the viewport, which is why the scissor bounds it; left on, it would also cut
    // the draws that follow.
    device.DisableScissor();
}
