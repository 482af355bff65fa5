#pragma once
// Collider: the abstract base of the 3D collider components. It owns one shape of the
// physics layer and puts it on the actor of the nearest active Rigidbody on its game object
// or an ancestor, or else on a static actor of its own. The shape carries the game object's
// layer (filter word 0 the layer's bit, word 2 the collider flags, words 1 and 3 this
// collider's address, low and high half) and this collider as its user data, which the
// collision filter and the queries read.
//
// The concrete classes give the geometry at the transform's scale (Geometry); a collider
// whose geometry cannot be made has no shape, and tries again at the next change.
//
// Threads: main thread.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Vector3.h"

#include "platform/physics3d/Shape.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace p3
{
    class Actor;
}
class Collider;
class PhysicsScene;
class Rigidbody;
class Transform;

// The colliders one collider does not collide with, sorted by address, without duplicates.
class ColliderIgnoreSet
{
  public:
    bool Contains(const Collider* collider) const;
    // False when already there (insert) or not there (erase).
    bool Insert(Collider* collider);
    bool Erase(Collider* collider);
    const std::vector<Collider*>& Items() const { return m_Items; }
    void Clear() { m_Items.clear(); }

  private:
    std::vector<Collider*> m_Items;
};

// A message about a collider's geometry that waits for the start of the next step instead of
// being logged at once: a shape built again and again before the step (every scale change of
// a frame) says it once, a value put right before the step takes it back, and a collider that
// is gone by then says nothing. Queueing moves the report to the front of the one queue; the
// collider's cleanup and destruction take it out (the report lives in the collider).
class PendingColliderReport
{
  public:
    enum class Severity : uint8_t
    {
        Warning,
        Error,
    };

    PendingColliderReport(Collider& collider, const char* message, Severity severity)
        : m_Collider(collider), m_Message(message), m_Severity(severity)
    {
    }
    ~PendingColliderReport() { Unlink(); }
    PendingColliderReport(const PendingColliderReport&) = delete;
    PendingColliderReport& operator=(const PendingColliderReport&) = delete;

    void Queue();
    void Unlink();
    bool IsQueued() const { return m_Queued; }

    // Logs every queued report, the most recently queued first, and empties the queue: the
    // message, a blank, the collider's hierarchy path and what the collider adds (its mesh).
    static void LogAndUnlinkAll();
    static size_t QueuedCount();

  private:
    Collider& m_Collider;
    const char* m_Message;
    Severity m_Severity;
    bool m_Queued = false;
    PendingColliderReport* m_Previous = nullptr;
    PendingColliderReport* m_Next = nullptr;
};

class Collider : public Kolvi::Component
{
    DECLARE_OBJECT_CLASS(Collider, Kolvi::Component)
    DECLARE_OBJECT_SERIALIZE()

  public:
    // Filter word 2.
    enum Flags : uint32_t
    {
        kStaticActor = 1,
        kDynamicActor = 2,
        kContinuousDetection = 4,
        kContinuousAgainstDynamic = 8,
        kCollisionsOff = 16,
        kMeshLike = 32,
    };

    Collider(MemLabelId label, ObjectCreationMode mode);

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;
    bool SupportsEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;
    // A script with other messages came or went: quiet trigger pairs may need stays.
    void SupportedMessagesDidChange(uint32_t mask) override;

    // The stored physics material reference; every shape takes the default material, as the
    // material type is not part of this program.
    int32_t GetMaterial() const { return m_Material; }
    bool GetIsTrigger() const { return m_IsTrigger; }
    float GetContactOffset() const { return m_ContactOffset; }
    virtual void SetIsTrigger(bool trigger);

    // The body whose actor carries the shape; none on a static actor or without a shape.
    Rigidbody* GetRigidbody() const { return m_Body; }
    p3::Shape* GetShape() const { return m_Shape.get(); }
    PhysicsScene* GetPhysicsScene() const { return m_Scene; }
    // The world box of the shape where the simulation has it (transforms moved since the last
    // step are synced first when the manager syncs on its own); without a shape, the collider's
    // position and no size.
    void GetBounds(Vector3f& centre, Vector3f& extents) const;
    // The box the shape's geometry would take at `transform`'s position and rotation, its offset
    // from its body left out; without a shape, that position and no size.
    virtual void GetBoundsAtTransform(Transform& transform, Vector3f& centre, Vector3f& extents) const;

    // Makes the shape, leaving `leaveOut` out of the search for a body.
    void Create(Rigidbody* leaveOut);
    void Cleanup();
    void ReCreate();
    void CreateIfNeeded();
    // With the game object active and the collider enabled: the shape made again, leaving
    // `body` out of the search for a body (one that is going away), or none.
    void CreateIgnoring(Rigidbody* body);
    void OnForceRecreateCollider() { CreateIgnoring(nullptr); }
    // The body above changed (appeared, went, re-parented): moves the shape when needed.
    bool RecreateIfRigidbodyChanged();
    // The transform moved (position or rotation) or was scaled.
    void HandleTransformChange(bool moved, bool scaled);
    // The layer changed: the filter words follow.
    void OnLayersChanged();
    // Its message handlers: a layer change rewrites the shape's filter.
    static void InitializeClass();
    // Its body's detect-collisions switch: off takes the shape out of every pair and query.
    void SetDetectCollisionsFilter(bool off);
    // Its body's collision detection mode, as the continuous-detection bits of filter word 2.
    void SetCollisionDetectionFilter(int32_t mode);

    Rigidbody* FindNewAttachedRigidbody(Rigidbody* leaveOut) const;

    // The pair never collides (ignore) or collides again. Both colliders keep the other in
    // their sets, so the answer does not hang on the order the world hands a pair in, and a
    // destroyed collider leaves no address behind in another's set. Their pairs are filtered
    // again at the next step; a collider and itself are never a pair.
    void IgnoreCollision(Collider& other, bool ignore);
    bool IsIgnoring(const Collider& other) const { return m_IgnoreSet.Contains(&other); }
    // Every pair of the set collides again (on destruction).
    void ClearIgnoreSet();
    // The collider a shape's filter words name (words 1 and 3), null for none.
    static Collider* FromFilter(const p3::FilterData& filter);

    // What a pending report adds after the collider's hierarchy path (a mesh collider's mesh).
    virtual std::string GetReportDetails() const { return std::string(); }

  protected:
    ~Collider() override;
    // The geometry at the transform's world scale; false when there is none to make (an
    // error naming the collider is logged by the caller's class).
    virtual bool BuildGeometry(p3::Geometry& geometry) = 0;
    // Where the shape sits relative to its transform (the box's centre).
    virtual Vector3f GetLocalCenter() const;
    // The geometry changed: a new shape at the next creation.
    void GeometryChanged();
    // The transform's scale changed while the collider has a shape: true when the class put
    // its geometry at the new scale itself (or kept the old one), false to build the shape
    // again.
    virtual bool RefreshScaledGeometry() { return false; }
    // The shape takes a new geometry in place and its body the mass it gives; false when the
    // shape cannot take it.
    bool SetShapeGeometry(const p3::Geometry& geometry);
    // The body carrying the shape takes the mass and inertia of its shapes again.
    void UpdateRigidbodyMass();
    // A shape on a static actor of its own: the actor goes to the transform's position and
    // rotation (a pose that is not finite is left alone), the shape to its centre.
    void UpdateStaticActorPose();
    // The shape's centre moved in its transform's space: the shape goes to its new place on
    // its actor, keeping its contact pairs, and a body takes its mass again.
    void PlaceShape();
    // The concrete class's pending reports leave the queue (the shape goes).
    virtual void UnlinkReports() {}

  private:
    void DestroyShape();
    bool ShapePoseOnBody(Rigidbody& body, p3::Pose& pose) const;
    // The error for a pose with an infinity or NaN, naming the collider's place in the hierarchy.
    void LogNonFinitePose() const;
    // The shape's place on its static actor, which sits at the transform's position and
    // rotation (a pose that is not finite is refused by the shape).
    p3::Pose StaticShapeLocalPose(Transform& transform) const;
    void WriteFilter();
    void RefilterPairs();
    void SetWatch(bool on);

    std::unique_ptr<p3::Shape> m_Shape;
    std::unique_ptr<p3::Actor> m_StaticActor;
    Rigidbody* m_Body = nullptr;
    PhysicsScene* m_Scene = nullptr;
    int32_t m_Material = 0;
    // The settings' default when the collider was made; later changes of the default leave it.
    float m_ContactOffset = 0.0f;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    bool m_WatchRegistered = false;
    ColliderIgnoreSet m_IgnoreSet;
};

DECLARE_REGISTER_CLASS(Collider)
