#pragma once
// A contact exists for every pair of fixture children whose fat boxes overlap and whose
// filters let them collide. It holds the manifold, the touching state and the mixed material
// values; the pair class, picked from a registry by the two shape types, computes the manifold.

#include "Modules/Physics2DSolver/b2Body.h"
#include "Modules/Physics2DSolver/b2Collision.h"
#include "Modules/Physics2DSolver/b2Fixture.h"

class b2BlockAllocator;
class b2ContactListener;

inline float b2MixFriction(float friction1, float friction2)
{
    return b2Sqrt(friction1 * friction2);
}

inline float b2MixRestitution(float restitution1, float restitution2)
{
    return restitution1 > restitution2 ? restitution1 : restitution2;
}

typedef b2Contact* b2ContactCreateFcn(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                      b2BlockAllocator* allocator);
typedef void b2ContactDestroyFcn(b2Contact* contact, b2BlockAllocator* allocator);

struct b2ContactRegister
{
    b2ContactCreateFcn* createFcn;
    b2ContactDestroyFcn* destroyFcn;
    bool primary;
};

class b2Contact
{
  public:
    enum Flags : uint32_t
    {
        e_islandFlag = 0x01,
        e_touchingFlag = 0x02,
        e_enabledFlag = 0x04,
        e_filterFlag = 0x08,
        e_toiFlag = 0x20,
        e_heldDisabledFlag = 0x40,
        e_continuousFlag = 0x80,
        e_deferredDestroyFlag = 0x10000,
        e_deferredWakeFlag = 0x20000,
        e_deferredBeginFlag = 0x40000,
        e_deferredPreSolveFlag = 0x80000,
        e_deferredEndFlag = 0x100000,
    };

    virtual void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) = 0;
    virtual ~b2Contact() = default;

    b2Manifold* GetManifold() { return &m_manifold; }
    const b2Manifold* GetManifold() const { return &m_manifold; }
    void GetWorldManifold(b2WorldManifold* worldManifold) const;
    bool IsTouching() const { return (m_flags & e_touchingFlag) != 0; }
    void SetEnabled(bool flag)
    {
        if (flag)
            m_flags |= e_enabledFlag;
        else
            m_flags &= ~e_enabledFlag;
    }
    bool IsEnabled() const { return (m_flags & e_enabledFlag) != 0; }
    b2Contact* GetNext() { return m_next; }
    b2Fixture* GetFixtureA() { return m_fixtureA; }
    const b2Fixture* GetFixtureA() const { return m_fixtureA; }
    int32_t GetChildIndexA() const { return m_indexA; }
    b2Fixture* GetFixtureB() { return m_fixtureB; }
    const b2Fixture* GetFixtureB() const { return m_fixtureB; }
    int32_t GetChildIndexB() const { return m_indexB; }
    void FlagForFiltering() { m_flags |= e_filterFlag; }
    float GetFriction() const { return m_friction; }
    float GetRestitution() const { return m_restitution; }
    void SetTangentSpeed(float speed) { m_tangentSpeed = speed; }
    float GetTangentSpeed() const { return m_tangentSpeed; }

    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                             b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);
    // The manifold, the touching state and, with a listener, the begin, end and pre-solve calls.
    void Update(b2ContactListener* listener);
    // The narrow phase of an update alone: the new manifold (none for sensors) and whether the
    // children touch. Reads only the shapes and the bodies' transforms, so contacts can be
    // evaluated side by side on jobs.
    bool EvaluateTouching(b2Manifold* manifold) const;
    // The rest of an update with a manifold evaluated at the current transforms.
    void ApplyUpdate(b2ContactListener* listener, const b2Manifold& evaluated, bool touching);
    // An update on a job: everything Update does to this contact alone (enabling it unless
    // held disabled, the manifold, with the old one and its radii kept for the pre-solve call,
    // and the touching flag), with the waking and the listener's calls left as deferred bits
    // for the stepping thread. True when it left any.
    bool DeferUpdate(bool listening);
    // The deferred half on the stepping thread, in the order Update makes the calls; the
    // deferred bits are cleared.
    void RunDeferredActions(b2ContactListener* listener);

    static constexpr uint32_t e_deferredMask =
        e_deferredDestroyFlag | e_deferredWakeFlag | e_deferredBeginFlag | e_deferredPreSolveFlag | e_deferredEndFlag;

    uint32_t m_flags;
    b2Contact* m_prev;
    b2Contact* m_next;
    b2ContactEdge m_nodeA;
    b2ContactEdge m_nodeB;
    b2Fixture* m_fixtureA;
    b2Fixture* m_fixtureB;
    int32_t m_indexA;
    int32_t m_indexB;
    int32_t m_islandIndexA;
    int32_t m_islandIndexB;
    b2Manifold m_manifold;
    float m_radiusA;
    float m_radiusB;
    b2Manifold m_oldManifold;
    float m_oldRadiusA;
    float m_oldRadiusB;
    int32_t m_toiCount;
    float m_toi;
    float m_friction;
    float m_restitution;
    float m_tangentSpeed;
    int32_t m_arrayIndex;
    int32_t m_trackingIndex;
    void* m_trackingRecord;

  protected:
    b2Contact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);

  private:
    // The evaluated manifold in place of the current one; a non-sensor contact's points take
    // the impulses of the old points with the same ids (the warm start) and the shapes' radii.
    void TakeManifold(const b2Manifold& evaluated, const b2Manifold& old, bool sensor);
};

// The registry entry of a pair of shape types; an entry without create function makes no contact.
const b2ContactRegister& b2GetContactRegister(b2Shape::Type typeA, b2Shape::Type typeB);

// The shape-pair classes; fixture A has the type named first.

#define B2_DECLARE_CONTACT(Name)                                                                                       \
    class Name : public b2Contact                                                                                      \
    {                                                                                                                  \
      public:                                                                                                          \
        Name(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)                                 \
            : b2Contact(fixtureA, indexA, fixtureB, indexB)                                                            \
        {                                                                                                              \
        }                                                                                                              \
        void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;                  \
    };

B2_DECLARE_CONTACT(b2CircleContact)
B2_DECLARE_CONTACT(b2PolygonAndCircleContact)
B2_DECLARE_CONTACT(b2PolygonContact)
B2_DECLARE_CONTACT(b2EdgeAndCircleContact)
B2_DECLARE_CONTACT(b2EdgeAndPolygonContact)
B2_DECLARE_CONTACT(b2ChainAndCircleContact)
B2_DECLARE_CONTACT(b2ChainAndPolygonContact)
B2_DECLARE_CONTACT(b2CapsuleContact)
B2_DECLARE_CONTACT(b2CapsuleAndCircleContact)
B2_DECLARE_CONTACT(b2PolygonAndCapsuleContact)
B2_DECLARE_CONTACT(b2EdgeAndCapsuleContact)
B2_DECLARE_CONTACT(b2ChainAndCapsuleContact)

#undef B2_DECLARE_CONTACT
