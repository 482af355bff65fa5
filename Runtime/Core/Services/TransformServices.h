#pragma once
// The services the transform area provides (Runtime/Transform installs them when its types
// register): what the object model asks of the hierarchy, how instantiated copies join it,
// and the managed side of a rect transform's driven properties. Each null implementation is
// an engine without transforms: every game object a root without children, copies left
// roots where they are, nothing reapplied. Tests derive from the null implementations to
// answer what they check.
//
// Main thread.

#include "Runtime/Core/Services/Service.h"

#include <cstdint>
#include <vector>

class GameObject;
class Object;
struct Quaternionf;
struct Vector3f;
namespace UI
{
    class RectTransform;
}

// What the transform module tells the object model about the hierarchy.
class GameObjectHierarchyService
{
  public:
    KOLVI_SERVICE_ACCESS(GameObjectHierarchyService)
    virtual ~GameObjectHierarchyService() = default;
    // The parent game object, null at a root.
    virtual GameObject* Parent(const GameObject& gameObject) = 0;
    // Appends the child game objects in order.
    virtual void Children(const GameObject& gameObject, std::vector<GameObject*>& out) = 0;
    // Appends one entry per child slot in order, null where the child's transform or game
    // object is not loaded yet (a scene still loading), for callers that must tell.
    virtual void ChildSlots(const GameObject& gameObject, std::vector<GameObject*>& out) { Children(gameObject, out); }
    // The 64-bit handle of the game object's scene, -1 when none.
    virtual uint64_t SceneHandle(const GameObject& gameObject) = 0;
    // Before a game object is destroyed: a root leaves its scene's root list, its
    // transform leaves its hierarchy.
    virtual void WillDestroyGameObject(GameObject& gameObject) = 0;
};

class NullGameObjectHierarchyService : public GameObjectHierarchyService
{
  public:
    GameObject* Parent(const GameObject&) override { return nullptr; }
    void Children(const GameObject&, std::vector<GameObject*>&) override {}
    uint64_t SceneHandle(const GameObject&) override { return ~uint64_t(0); }
    void WillDestroyGameObject(GameObject&) override {}
};

// How the copies of an instantiation (Runtime/GameCode/CloneObject.h) join the hierarchy.
class CloneHierarchyService
{
  public:
    KOLVI_SERVICE_ACCESS(CloneHierarchyService)
    virtual ~CloneHierarchyService() = default;
    // Called after the copies were read and remapped, before they wake:
    // (originals, copies) in the same order; game objects and components.
    virtual void BuildClonedHierarchy(const std::vector<Object*>& originals, const std::vector<Object*>& copies) = 0;
    // Parents the copied root (a copy of `original`); with worldPositionStays it keeps the
    // original's world position, rotation and scale, else the original's local values, now
    // relative to `parent`. False when it cannot.
    virtual bool SetParent(GameObject& clone, const GameObject& original, GameObject* parent,
                           bool worldPositionStays) = 0;
    // Places the copied root in world space.
    virtual void SetPositionAndRotation(GameObject& clone, const Vector3f& position, const Quaternionf& rotation) = 0;
    // After the copies woke: tells the components of the parent given to SetParent that its
    // children changed (SetParent itself sends no message to copies that have not woken).
    virtual void ParentGotChild(GameObject& parent) = 0;
};

class NullCloneHierarchyService : public CloneHierarchyService
{
  public:
    void BuildClonedHierarchy(const std::vector<Object*>&, const std::vector<Object*>&) override {}
    bool SetParent(GameObject&, const GameObject&, GameObject*, bool) override { return false; }
    void SetPositionAndRotation(GameObject&, const Vector3f&, const Quaternionf&) override {}
    void ParentGotChild(GameObject&) override {}
};

// The managed side of SendReapplyDrivenProperties (the transform bindings install it).
class RectTransformDrivenPropertiesService
{
  public:
    KOLVI_SERVICE_ACCESS(RectTransformDrivenPropertiesService)
    virtual ~RectTransformDrivenPropertiesService() = default;
    virtual void ReapplyDrivenProperties(UI::RectTransform& rectTransform) = 0;
};

class NullRectTransformDrivenPropertiesService : public RectTransformDrivenPropertiesService
{
  public:
    void ReapplyDrivenProperties(UI::RectTransform&) override {}
};
