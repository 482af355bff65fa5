#pragma once
// What the UI event system asks of physics through a camera: the game object that the
// first hit of a ray reports, cast into the camera's scene up to a distance against the
// layers of the camera's culling mask and event mask (layer 2 removed). The 3D and 2D
// physics modules fill the entries when they load; null: no such physics world.
// The ray's direction arrives normalised. Main thread.

class Object;
struct Ray;

struct CameraRaycastSeams
{
    Object* (*raycast3D)(Object* camera, const Ray& ray, float distance) = nullptr;
    Object* (*raycast2D)(Object* camera, const Ray& ray, float distance) = nullptr;
};

CameraRaycastSeams& GetCameraRaycastSeams();

// The shared steps: null below the smallest distance, without the physics world, or for
// a direction of length 1e-05 or less; otherwise the world's answer.
enum class RaycastWorld
{
    k3D,
    k2D,
};
Object* CameraRaycast(RaycastWorld world, Object* camera, Ray ray, float distance);
