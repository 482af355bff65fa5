/*
 * Holds the state that the solver and the game side share for one body. The creator fills a
 * definition, the constructor copies it, and later changes go through the setters, which keep
 * flags, velocity factor and mass values in agreement. The sweep carries the motion of the centre
 * of mass, and SynchronizeTransform or Advance derives the origin's transform from it. Fields are
 * public, so code that writes them directly has to keep these relations itself.
 */
#pragma once
// A rigid body of the 2D solver: type, flags, transform, sweep, velocities, mass and its
// fixture, joint and contact lists. Bodies are created and destroyed by the world; operations
// described as refused while the world is locked do nothing during a step.

#include "Modules/Physics2DSolver/b2Collision.h"

class b2Contact;
class b2Fixture;
class b2Joint;
class b2World;
struct b2FixtureDef;
struct b2JointEdge;
class b2Body;

enum b2BodyType : int32_t
{
    b2_staticBody = 0,
    b2_kinematicBody = 1,
    b2_dynamicBody = 2,
};

// Creation values, read once by the constructor. The defaults describe an active, awake, static
// body at angle 0.
struct b2BodyDef
{
    b2BodyType type = b2_staticBody;
    b2Vec2 position;
    float angle = 0.0f;
    b2Vec2 linearVelocity;
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool freezeX = false;
    bool freezeY = false;
    bool bullet = false;
    bool active = true;
    void* userData = nullptr;
    float gravityScale = 1.0f;
};

// The owning component's mass settings, read by ResetMassData of dynamic bodies. A body
// without them uses the mass its fixtures give.
struct b2BodyMassSettings
{
    // Replaces the mass computed from the fixtures, scaling the inertia with it. It is inverted,
    // so it must not be 0. With useAutoMass the flow is reversed: the computed mass, clamped to
    // 0.0001 to 1000000, is stored here.
    float mass = 1.0f;
    bool useAutoMass = false;
    bool hasCenterOfMass = false;
    // In body coordinates, and used only when hasCenterOfMass is set.
    b2Vec2 centerOfMass;
    bool hasInertia = false;
    // Used only when hasInertia is set and rotation is not fixed; it is inverted, so it must not
    // be 0.
    float inertia = 1.0f;
};

// Link of a body's contact list. Read next before destroying the contact, as DestroyContacts does.
struct b2ContactEdge
{
    b2Body* other;
    b2Contact* contact;
    b2ContactEdge* prev;
    b2ContactEdge* next;
};

class b2Body
{
  public:
    enum Flags : uint16_t
    {
        e_islandFlag = 0x0001,
        e_awakeFlag = 0x0002,
        e_autoSleepFlag = 0x0004,
        e_bulletFlag = 0x0008,
        e_fixedRotationFlag = 0x0010,
        e_activeFlag = 0x0020,
        e_startAsleepFlag = 0x0100,
        e_freezeXFlag = 0x0200,
        e_freezeYFlag = 0x0400,
    };

    b2Fixture* CreateFixture(const b2FixtureDef* def, bool resetMass = true);
    void DestroyFixture(b2Fixture* fixture, bool resetMass = true);

    void SetTransform(const b2Vec2& position, float angle);
    const b2Transform& GetTransform() const { return m_xf; }
    const b2Vec2& GetPosition() const { return m_xf.p; }
    // Comes from the sweep, while GetPosition comes from the transform; the two agree once
    // SynchronizeTransform has run.
    float GetAngle() const { return m_sweep.a; }
    const b2Vec2& GetWorldCenter() const { return m_sweep.c; }
    const b2Vec2& GetLocalCenter() const { return m_sweep.localCenter; }

    void SetLinearVelocity(const b2Vec2& v);
    const b2Vec2& GetLinearVelocity() const { return m_linearVelocity; }
    void SetAngularVelocity(float omega);
    float GetAngularVelocity() const { return m_angularVelocity; }
    void ApplyForce(const b2Vec2& force, const b2Vec2& point, bool wake);
    void ApplyForceToCenter(const b2Vec2& force, bool wake);
    void ApplyTorque(float torque, bool wake);
    void ApplyLinearImpulse(const b2Vec2& impulse, const b2Vec2& point, bool wake);
    void ApplyAngularImpulse(float impulse, bool wake);

    float GetMass() const { return m_mass; }
    // Inertia about the body origin, whereas m_I is about the centre of mass. With m_I 5, mass 4
    // and local centre (1,0) the result is 5 + 4 * 1 = 9.
    float GetInertia() const { return m_I + m_mass * b2Dot(m_sweep.localCenter, m_sweep.localCenter); }
    void ResetMassData();
    // Keeps the pointer, so the settings must outlive their use here. They take effect at the next
    // ResetMassData, which may also write the mass back.
    void SetMassSettings(b2BodyMassSettings* settings) { m_massSettings = settings; }

    b2Vec2 GetWorldPoint(const b2Vec2& localPoint) const { return b2Mul(m_xf, localPoint); }
    b2Vec2 GetLocalPoint(const b2Vec2& worldPoint) const { return b2MulT(m_xf, worldPoint); }
    b2Vec2 GetLinearVelocityFromWorldPoint(const b2Vec2& worldPoint) const
    {
        // Adds the turning speed at the point. At 2 radians per second, a point 3 units right of
        // the centre gains (0,6).
        return m_linearVelocity + b2Cross(m_angularVelocity, worldPoint - m_sweep.c);
    }

    float GetLinearDamping() const { return m_linearDamping; }
    void SetLinearDamping(float d) { m_linearDamping = d; }
    float GetAngularDamping() const { return m_angularDamping; }
    void SetAngularDamping(float d) { m_angularDamping = d; }
    float GetGravityScale() const { return m_gravityScale; }
    void SetGravityScale(float s) { m_gravityScale = s; }

    void SetType(b2BodyType type);
    b2BodyType GetType() const { return m_type; }
    void SetBullet(bool flag);
    bool IsBullet() const { return (m_flags & e_bulletFlag) != 0; }
    void SetSleepingAllowed(bool flag);
    bool IsSleepingAllowed() const { return (m_flags & e_autoSleepFlag) != 0; }
    void SetAwake(bool flag);
    bool IsAwake() const { return (m_flags & e_awakeFlag) != 0; }
    void SetActive(bool flag);
    bool IsActive() const { return (m_flags & e_activeFlag) != 0; }
    void SetFixedRotation(bool flag);
    bool IsFixedRotation() const { return (m_flags & e_fixedRotationFlag) != 0; }
    void SetFreezeX(bool flag);
    void SetFreezeY(bool flag);
    const b2Vec2& GetLinearVelocityFactor() const { return m_linearVelocityFactor; }

    b2Fixture* GetFixtureList() { return m_fixtureList; }
    const b2Fixture* GetFixtureList() const { return m_fixtureList; }
    int32_t GetFixtureCount() const { return m_fixtureCount; }
    b2JointEdge* GetJointList() { return m_jointList; }
    b2ContactEdge* GetContactList() { return m_contactList; }
    b2Body* GetNext() { return m_next; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    b2World* GetWorld() { return m_world; }
    int32_t GetArrayIndex() const { return m_arrayIndex; }
    float GetSleepTime() const { return m_sleepTime; }

    // False for two static bodies and for bodies joined by a joint that does not let its
    // bodies collide.
    bool ShouldCollide(const b2Body* other) const;
    void SynchronizeFixtures();
    // Derives the origin from the end of the sweep without updating the broad phase. With centre
    // (5,5), a quarter turn and local centre (1,0), the offset turns to (0,1) and the origin is
    // (5,4).
    void SynchronizeTransform()
    {
        m_xf.q.Set(m_sweep.a);
        m_xf.p = m_sweep.c - b2Mul(m_xf.q, m_sweep.localCenter);
    }
    // Moves the start of the sweep to time t and then pulls the end back to it, so the body rests
    // at that moment with no motion left to sweep. The rotation must be set before the origin,
    // which is computed with it.
    void Advance(float t)
    {
        m_sweep.Advance(t);
        m_sweep.c = m_sweep.c0;
        m_sweep.a = m_sweep.a0;
        m_xf.q.Set(m_sweep.a);
        m_xf.p = m_sweep.c - b2Mul(m_xf.q, m_sweep.localCenter);
    }
    // The wake rule of new and destroyed contacts: a static body stays not awake and loses its
    // motion; any other body wakes with sleep time 0.
    void WakeForContact();
    void DestroyContacts();

    b2Body(const b2BodyDef* def, b2World* world);
    ~b2Body() = default;

    b2BodyType m_type;
    uint16_t m_flags;
    // -1 from construction until an index is assigned.
    int32_t m_islandIndex;
    b2Transform m_xf;
    // Centre of mass and angle at the start (c0, a0) and end (c, a) of the motion.
    b2Sweep m_sweep;
    b2Vec2 m_linearVelocity;
    float m_angularVelocity;
    // World-space force total; it grows only while the body is awake and is zeroed by sleep.
    b2Vec2 m_force;
    float m_torque;
    b2World* m_world;
    b2Body* m_prev;
    b2Body* m_next;
    b2Fixture* m_fixtureList;
    int32_t m_fixtureCount;
    b2JointEdge* m_jointList;
    b2ContactEdge* m_contactList;
    // For a dynamic body m_invMass is 1 / m_mass after ResetMassData; for other types both are 0.
    float m_mass, m_invMass;
    // 1 or 0 per axis, kept in step with the freeze flags.
    b2Vec2 m_linearVelocityFactor;
    // About the centre of mass. Both are 0 under fixed rotation, which means that the body cannot
    // be turned.
    float m_I, m_invI;
    float m_linearDamping;
    float m_angularDamping;
    float m_gravityScale;
    float m_sleepTime;
    int32_t m_arrayIndex;
    void* m_userData;
    // Not owned, and null when the fixtures alone decide the mass.
    b2BodyMassSettings* m_massSettings;
};
