#include "Runtime/Input/CameraRaycast.h"

#include "Runtime/Core/Seams/Seams.h"
#include "Runtime/Math/Intersection.h"

#include <cmath>

namespace
{
    CameraRaycastSeams s_Seams;
    const float kMinimumDistance = 1.1920929e-07f;
    const float kMinimumDirectionLength = 0.00001f;
} // namespace

CameraRaycastSeams& GetCameraRaycastSeams()
{
    return s_Seams;
}

KOLVI_SEAMS(CameraRaycastSeams, "CameraRaycastSeams", &s_Seams,
            KOLVI_SEAM(CameraRaycastSeams, raycast3D, Subsystem::kPhysics),
            KOLVI_SEAM(CameraRaycastSeams, raycast2D, Subsystem::kPhysics))

Object* CameraRaycast(RaycastWorld world, Object* camera, Ray ray, float distance)
{
    Object* (*cast)(Object*, const Ray&, float) = world == RaycastWorld::k3D ? s_Seams.raycast3D : s_Seams.raycast2D;
    if (distance < kMinimumDistance || cast == nullptr)
        return nullptr;
    const Vector3f d = ray.direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length <= kMinimumDirectionLength)
        return nullptr;
    ray.direction = Vector3f(d.x / length, d.y / length, d.z / length);
    return cast(camera, ray, distance);
}
