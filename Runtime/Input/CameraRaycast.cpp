/*
 * Checks and normalises a camera ray, then asks the 3D or 2D physics service for the object it
 * hits.
 */
#include "Runtime/Input/CameraRaycast.h"

#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Math/Intersection.h"

#include <cmath>

namespace
{
    const float kMinimumDistance = 1.1920929e-07f;
    const float kMinimumDirectionLength = 0.00001f;
} // namespace

Object* CameraRaycast(RaycastWorld world, Object* camera, Ray ray, float distance)
{
    if (distance < kMinimumDistance)
        return nullptr;
    const Vector3f d = ray.direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length <= kMinimumDirectionLength)
        return nullptr;
    // The length test above keeps this from dividing by zero; (0, 3, 4) has length 5 and becomes
    // (0, 0.6, 0.8).
    ray.direction = Vector3f(d.x / length, d.y / length, d.z / length);
    return world == RaycastWorld::k3D ? PhysicsService::Get().Raycast3D(camera, ray, distance)
                                      : Physics2DService::Get().Raycast2D(camera, ray, distance);
}
