#pragma once
// The services the scene manager provides (Runtime/SceneManager installs them when it is
// made): the scene a transform's root belongs to, and the unloading of the loaded scenes
// before a single load. Each null implementation is an engine without scenes: no root is
// linked anywhere, nothing is unloaded. Tests derive from the null implementations to answer
// what they check.
//
// Main thread.

#include "Runtime/Core/Services/Service.h"

#include <cstdint>

class GameObject;
class KolviScene;
class Transform;

// The scenes of transform roots.
class TransformSceneService
{
  public:
    KOLVI_SERVICE_ACCESS(TransformSceneService)
    virtual ~TransformSceneService() = default;
    // The scene that a new root joins: the most recently added scene, or the active one
    // when there is none (null: none).
    virtual KolviScene* SceneForNewRoot() = 0;
    // Links the root into the scene's root list (TransformRootList::PushBack).
    virtual void AddRoot(KolviScene& scene, Transform& root) = 0;
    // Unlinks the root from the scene's root list.
    virtual void RemoveRoot(KolviScene& scene, Transform& root) = 0;
    // The game object moved from one scene to another (either may be null).
    virtual void GameObjectSceneChanged(GameObject& gameObject, KolviScene* from, KolviScene* to) = 0;
    // The scene's handle (for GameObject::GetSceneHandle).
    virtual uint64_t SceneHandle(const KolviScene& scene) = 0;
    // The scene's culling mask: the cameras and overlays that show its objects.
    virtual uint64_t SceneCullingMask(const KolviScene& scene) = 0;
};

class NullTransformSceneService : public TransformSceneService
{
  public:
    KolviScene* SceneForNewRoot() override { return nullptr; }
    void AddRoot(KolviScene&, Transform&) override {}
    void RemoveRoot(KolviScene&, Transform&) override {}
    void GameObjectSceneChanged(GameObject&, KolviScene*, KolviScene*) override {}
    uint64_t SceneHandle(const KolviScene&) override { return ~uint64_t(0); }
    uint64_t SceneCullingMask(const KolviScene&) override { return ~uint64_t(0); }
};

// Moves the loaded scenes to the unloading state, destroys their objects except those
// carrying the keep bit, and logs "UnloadTime: %f ms\n".
class SceneUnloadService
{
  public:
    KOLVI_SERVICE_ACCESS(SceneUnloadService)
    virtual ~SceneUnloadService() = default;
    virtual void UnloadScenesAndUnusedObjects() = 0;
};

class NullSceneUnloadService : public SceneUnloadService
{
  public:
    void UnloadScenesAndUnusedObjects() override {}
};
