#pragma once
// What the engine asks of 3D physics (PhysicsService) and of 2D physics (Physics2DService):
// the physics scenes a scene owns, the camera raycasts of the UI event system, and the
// physics manager's awake after a load. Each module installs its own when it starts; the
// null implementations are a player without that module: no worlds, no hits. Main thread.

#include "Runtime/Core/Services/Service.h"

#include <cstdint>

class Object;
struct Ray;

class PhysicsService
{
  public:
    KOLVI_SERVICE_ACCESS(PhysicsService)
    virtual ~PhysicsService() = default;

    // Handles of the physics scenes; 0 is the default scene. Create a scene's own world,
    // destroy one that is not the default, and the default world every scene shares.
    virtual int CreateScene3D() = 0;
    virtual void DestroyScene3D(int handle) = 0;
    virtual int DefaultScene3D() = 0;

    // The game object of the first hit of a ray cast into the camera's scene up to a
    // distance against the camera's culling and event masks (layer 2 removed); null
    // without a hit. The direction arrives normalised.
    virtual Object* Raycast3D(Object* camera, const Ray& ray, float distance) = 0;
    // Whether anything of the layers in `layerMask` lies on the ray within `distance`, in the
    // physics scene of `inSceneOf`'s game object (a flare's occlusion ray).
    virtual bool RayBlocked3D(Object* inSceneOf, const Ray& ray, float distance, uint32_t layerMask) = 0;

    // After the first scene and after every level load.
    virtual void AwakePhysicsManager() = 0;
};

class Physics2DService
{
  public:
    KOLVI_SERVICE_ACCESS(Physics2DService)
    virtual ~Physics2DService() = default;

    virtual int CreateScene2D() = 0;
    virtual void DestroyScene2D(int handle) = 0;
    virtual int DefaultScene2D() = 0;
    virtual Object* Raycast2D(Object* camera, const Ray& ray, float distance) = 0;
    virtual void AwakePhysicsManager() = 0;
};

// The answers without the modules; tests derive from them to record the calls they check.
class NullPhysicsService : public PhysicsService
{
  public:
    int CreateScene3D() override { return 0; }
    void DestroyScene3D(int) override {}
    int DefaultScene3D() override { return 0; }
    Object* Raycast3D(Object*, const Ray&, float) override { return nullptr; }
    bool RayBlocked3D(Object*, const Ray&, float, uint32_t) override { return false; }
    void AwakePhysicsManager() override {}
};

class NullPhysics2DService : public Physics2DService
{
  public:
    int CreateScene2D() override { return 0; }
    void DestroyScene2D(int) override {}
    int DefaultScene2D() override { return 0; }
    Object* Raycast2D(Object*, const Ray&, float) override { return nullptr; }
    void AwakePhysicsManager() override {}
};
