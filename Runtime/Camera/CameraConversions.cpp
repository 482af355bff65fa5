// Camera: conversions between screen pixels, viewport units, camera space and world
// space, and the raycasts that the touch and mouse dispatch ask of a camera.
#include "Runtime/Camera/Camera.h"

#include "Runtime/Core/Services/XRService.h"
#include "Runtime/Graphics/VRDeviceInterface.h"

#include "Runtime/Input/CameraRaycast.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>

namespace
{
    // The matrices a conversion reads, for mono or for one eye (0 left, 1 right). The eyes'
    // matrices are the VR device's, so an eye of a camera that does not render stereo reads
    // the mono ones.
    struct CameraConversionMatrices
    {
        Matrix4x4f cameraToWorld;
        Matrix4x4f worldToClip;
        Matrix4x4f clipToWorld;
        Matrix4x4f projection;
    };

    IVRDevice* EyeDevice(const Camera& camera, int eye)
    {
        if (eye != 0 && eye != 1)
            return nullptr;
        return camera.GetStereoEnabled() ? XRService::Get().Device() : nullptr;
    }

    CameraConversionMatrices GetCameraConversionMatrices(Camera& camera, int eye)
    {
        CameraConversionMatrices m;
        if (IVRDevice* device = EyeDevice(camera, eye))
        {
            const Matrix4x4f view = device->GetEyeViewMatrix(&camera, eye);
            m.projection = device->GetEyeProjectionMatrix(&camera, eye);
            m.worldToClip = m.projection * view;
            Matrix4x4f::InvertAffine(view, m.cameraToWorld);
        }
        else
        {
            m.cameraToWorld = camera.GetCameraToWorldMatrix();
            m.worldToClip = camera.GetWorldToClipMatrix();
            m.projection = camera.GetProjectionMatrix();
        }
        Matrix4x4f::Invert_Full(m.worldToClip, m.clipToWorld);
        return m;
    }

    bool IsPerspectiveUnprojection(const Matrix4x4f& clipToWorld)
    {
        return clipToWorld.Get(3, 0) != 0 || clipToWorld.Get(3, 1) != 0 || clipToWorld.Get(3, 2) != 0 ||
               clipToWorld.Get(3, 3) != 1;
    }

    // Homogeneous divide that fails (zero result) when the divisor is within 1e-7 of zero.
    bool UnprojectCameraPoint(const Matrix4x4f& m, const Vector3f& p, Vector3f& out)
    {
        Vector4f r = m.MultiplyVector4(Vector4f(p.x, p.y, p.z, 1.0f));
        if (std::fabs(r.w) <= 1e-7f)
        {
            out = Vector3f(0, 0, 0);
            return false;
        }
        out = Vector3f(r.x / r.w, r.y / r.w, r.z / r.w);
        return true;
    }

    // A screen point with a distance along the viewing direction, back to the world.
    bool CameraUnProject(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld,
                         const RectInt& rect, Vector3f& out)
    {
        out = Vector3f(0, 0, 0);
        if (rect.width == 0 || rect.height == 0)
            return false;
        Vector3f device(2.0f * (screen.x - float(rect.x)) / float(rect.width) - 1.0f,
                        2.0f * (screen.y - float(rect.y)) / float(rect.height) - 1.0f, 0.95f);
        Vector3f point;
        if (!UnprojectCameraPoint(clipToWorld, device, point))
            return false;
        Vector3f position = cameraToWorld.GetPosition();
        Vector3f forward = -cameraToWorld.GetAxisZ();
        float along = Dot(point - position, forward);
        if (std::fabs(along) < 1e-6f)
            return false;
        if (IsPerspectiveUnprojection(clipToWorld))
            out = position + (point - position) * (screen.z / along);
        else
            out = point + forward * (screen.z - along);
        return true;
    }
} // namespace

Matrix4x4f Camera::GetWorldToClipMatrix()
{
    Matrix4x4f result = GetProjectionMatrix();
    result *= GetWorldToCameraMatrix();
    return result;
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& world, int eye, bool* visible)
{
    const CameraConversionMatrices m = GetCameraConversionMatrices(*this, eye);
    RectInt rect = GetScreenViewportRect();
    Vector4f clip = m.worldToClip.MultiplyVector4(Vector4f(world.x, world.y, world.z, 1.0f));
    if (std::fabs(clip.w) <= 1e-7f)
    {
        if (visible != nullptr)
            *visible = false;
        return Vector3f(0, 0, 0);
    }
    Vector3f forward = -m.cameraToWorld.GetAxisZ();
    float distance = Dot(world - m.cameraToWorld.GetPosition(), forward);
    if (visible != nullptr)
        *visible = true;
    return Vector3f((clip.x / clip.w + 1.0f) * float(rect.width) * 0.5f + float(rect.x),
                    (clip.y / clip.w + 1.0f) * float(rect.height) * 0.5f + float(rect.y), distance);
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& world, int eye, bool* visible)
{
    Vector3f screen = WorldToScreenPoint(world, eye, visible);
    Rectf rect = GetPixelRect();
    if (rect.width == 0 || rect.height == 0)
        return Vector3f(0, 0, screen.z);
    return Vector3f((screen.x - rect.x) / rect.width, (screen.y - rect.y) / rect.height, screen.z);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& screen, int eye)
{
    CameraConversionMatrices m = GetCameraConversionMatrices(*this, eye);
    RectInt rect = GetScreenViewportRect();
    Vector3f out;
    if (!CameraUnProject(screen, m.cameraToWorld, m.clipToWorld, rect, out))
    {
        ErrorStringObject(
            Format("Screen position out of view frustum (screen pos %f, %f, %f) (Camera rect %d %d %d %d)", screen.x,
                   screen.y, screen.z, rect.x, rect.y, rect.width, rect.height)
                .c_str(),
            GetInstanceID());
        return Vector3f(0, 0, 0);
    }
    return out;
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& viewport, int eye)
{
    Rectf rect = GetPixelRect();
    Vector3f screen(rect.x + viewport.x * rect.width, rect.y + viewport.y * rect.height, viewport.z);
    return ScreenToWorldPoint(screen, eye);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& screen) const
{
    Rectf rect = GetPixelRect();
    if (rect.width == 0 || rect.height == 0)
        return Vector3f(0, 0, screen.z);
    return Vector3f((screen.x - rect.x) / rect.width, (screen.y - rect.y) / rect.height, screen.z);
}

Ray Camera::ScreenPointToRay(const Vector2f& screen, int eye)
{
    CameraConversionMatrices m = GetCameraConversionMatrices(*this, eye);
    RectInt rect = GetScreenViewportRect();
    Vector3f nearPoint;
    bool ok =
        CameraUnProject(Vector3f(screen.x, screen.y, m_NearClip), m.cameraToWorld, m.clipToWorld, rect, nearPoint);
    Ray ray;
    if (ok && m_Orthographic)
    {
        ray.origin = nearPoint;
        ray.direction = NormalizeSafe(-m.cameraToWorld.GetAxisZ(), Vector3f(0, 0, 1));
        return ray;
    }
    Vector3f farPoint;
    if (ok && CameraUnProject(Vector3f(screen.x, screen.y, m_NearClip + 1000.0f), m.cameraToWorld, m.clipToWorld, rect,
                              farPoint))
    {
        ray.origin = nearPoint;
        ray.direction = NormalizeSafe(farPoint - nearPoint, Vector3f(0, 0, 1));
        return ray;
    }
    if (rect.x > 0 || rect.y > 0 || rect.width > 0 || rect.height > 0)
        ErrorStringObject(Format("Screen position out of view frustum (screen pos %f, %f) (Camera rect %d %d %d %d)",
                                 screen.x, screen.y, rect.x, rect.y, rect.width, rect.height)
                              .c_str(),
                          GetInstanceID());
    ray.origin = m.cameraToWorld.GetPosition();
    ray.direction = Vector3f(0, 0, 1);
    return ray;
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& viewport, int eye)
{
    Matrix4x4f inverseProjection;
    Matrix4x4f::Invert_Full(GetCameraConversionMatrices(*this, eye).projection, inverseProjection);
    float e = (viewport.z - m_NearClip) / m_FarClip;
    Vector4f r = inverseProjection.MultiplyVector4(
        Vector4f(2.0f * viewport.x - 1.0f, 2.0f * viewport.y - 1.0f, 2.0f * e - 1.0f, 1.0f));
    if (std::fabs(r.w) <= 1e-7f)
        return Vector3f(0, 0, viewport.z);
    return Vector3f(r.x / r.w, r.y / r.w, viewport.z);
}

void Camera::CalculateFrustumCorners(const Rectf& viewport, float distance, int eye, Vector3f outCorners[4])
{
    (void)eye;
    Matrix4x4f inverseProjection;
    Matrix4x4f::Invert_Full(GetProjectionMatrix(), inverseProjection);
    const Vector2f corners[4] = {{viewport.x, viewport.y},
                                 {viewport.x, viewport.y + viewport.height},
                                 {viewport.x + viewport.width, viewport.y + viewport.height},
                                 {viewport.x + viewport.width, viewport.y}};
    for (int i = 0; i < 4; ++i)
    {
        Vector3f p;
        UnprojectCameraPoint(inverseProjection, Vector3f(2.0f * corners[i].x - 1.0f, 2.0f * corners[i].y - 1.0f, 0.95f),
                             p);
        p.z = -p.z;
        outCorners[i] = std::fabs(p.z) > 1e-7f ? p * (distance / p.z) : Vector3f(0, 0, 0);
    }
}

float Camera::GetFarPlaneWidth()
{
    if (m_ProjectionMatrixMode == 0)
    {
        Rectf rect = GetPixelRect();
        Vector3f a = ScreenToWorldPoint(Vector3f(rect.x, rect.y, m_FarClip));
        Vector3f b = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, m_FarClip));
        return Magnitude(b - a);
    }
    if (m_Orthographic)
        return 2.0f * m_OrthographicSize * m_Aspect;
    float halfHeight = std::tan(m_FieldOfView * 0.5f * 0.017453292f) * m_FarClip;
    return 2.0f * halfHeight * m_Aspect;
}

Object* Camera::RaycastTry(const Ray& ray, float distance)
{
    return CameraRaycast(RaycastWorld::k3D, this, ray, distance);
}

Object* Camera::RaycastTry2D(const Ray& ray, float distance)
{
    return CameraRaycast(RaycastWorld::k2D, this, ray, distance);
}
