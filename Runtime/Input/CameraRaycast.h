#pragma once
// What the UI event system asks of physics through a camera: the game object that the
// first hit of a ray reports (PhysicsService's raycasts). Main thread.

class Object;
struct Ray;

// The shared steps: null below the smallest distance or for a direction of length 1e-05
// or less; otherwise the physics world's answer for the normalised ray.
enum class RaycastWorld
{
    k3D,
    k2D,
};
Object* CameraRaycast(RaycastWorld world, Object* camera, Ray ray, float distance);
