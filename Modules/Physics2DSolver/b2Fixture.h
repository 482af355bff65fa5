/*
 * Holds the definition a caller fills in, the per-child proxy record and the fixture itself. Point
 * and ray queries combine the shape's local geometry with the body's current transform, while box
 * queries read what the proxies last stored. Most setters just store a value; the sensor and
 * filter setters also affect the body or its contacts.
 */
#pragma once
// A fixture attaches a shape (its own clone) to a body, with material and filter values and
// one broad-phase proxy per shape child while the body is active.

#include "Modules/Physics2DSolver/b2Body.h"
#include "Modules/Physics2DSolver/b2Shape.h"

class b2BlockAllocator;
class b2BroadPhase;
class b2Fixture;

struct b2Filter
{
    // With these defaults two fixtures accept each other: 0x0001 & 0xFFFF is 0x0001, which is not
    // zero, in both directions.
    uint16_t categoryBits = 0x0001;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
};

struct b2FixtureDef
{
    // Must be set before Create, which calls Clone through it.
    const b2Shape* shape = nullptr;
    void* userData = nullptr;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool isSensor = false;
    b2Filter filter;
};

struct b2FixtureProxy
{
    b2AABB aabb;
    b2Fixture* fixture;
    // Tells which shape child the box belongs to, so Synchronize can recompute that child's box.
    int32_t childIndex;
    int32_t proxyId;
};

class b2Fixture
{
  public:
    b2Shape::Type GetType() const { return m_shape->GetType(); }
    b2Shape* GetShape() { return m_shape; }
    const b2Shape* GetShape() const { return m_shape; }
    void SetSensor(bool sensor);
    bool IsSensor() const { return m_isSensor; }
    void SetFilterData(const b2Filter& filter);
    const b2Filter& GetFilterData() const { return m_filter; }
    // Flags the fixture's contacts for filtering and touches its proxies.
    void Refilter();
    b2Body* GetBody() { return m_body; }
    const b2Body* GetBody() const { return m_body; }
    b2Fixture* GetNext() { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    bool TestPoint(const b2Vec2& p) const { return m_shape->TestPoint(m_body->GetTransform(), p); }
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, int32_t childIndex) const
    {
        return m_shape->RayCast(output, input, m_body->GetTransform(), childIndex);
    }
    // Stores the value only; m_massData is not recomputed here.
    void SetDensity(float density) { m_density = density; }
    float GetDensity() const { return m_density; }
    float GetFriction() const { return m_friction; }
    void SetFriction(float friction) { m_friction = friction; }
    float GetRestitution() const { return m_restitution; }
    void SetRestitution(float restitution) { m_restitution = restitution; }
    // The index is not checked and must lie in 0 to GetProxyCount() - 1; the box is the one last
    // written by CreateProxies or Synchronize.
    const b2AABB& GetAABB(int32_t childIndex) const { return m_proxies[childIndex].aabb; }
    int32_t GetProxyCount() const { return m_proxyCount; }
    const b2FixtureProxy* GetProxy(int32_t index) const { return m_proxies + index; }

    b2Fixture();

    void Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def);
    void Destroy(b2BlockAllocator* allocator);
    void CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf);
    void DestroyProxies(b2BroadPhase* broadPhase);
    void Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2);

    b2MassData m_massData;
    float m_density;
    // Link to the next fixture in a list; Create resets it to null, so linking has to follow
    // Create.
    b2Fixture* m_next;
    b2Body* m_body;
    b2Shape* m_shape;
    float m_friction;
    float m_restitution;
    b2FixtureProxy* m_proxies;
    // Number of registered proxies, not of allocated slots: it is zero whenever the fixture is out
    // of the broad phase.
    int32_t m_proxyCount;
    b2Filter m_filter;
    bool m_isSensor;
    void* m_userData;
};
