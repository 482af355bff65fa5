#pragma once
// One island of awake bodies connected by touching contacts and joints, solved together. Its
// arrays come from the world's stack allocator and live for one solve.

#include "Modules/Physics2DSolver/b2TimeStep.h"

class b2Body;
class b2Contact;
class b2ContactListener;
class b2Joint;
class b2StackAllocator;
class b2World;
struct b2ContactVelocityConstraint;

// Steps every island solve shares, serial or on jobs.
// Velocity integration of one body at the start of a solve: the sweep starts where it is
// (not written for static bodies, which several batches may share), gravity, force and damping
// for dynamic bodies, frozen axes masked.
void b2IntegrateIslandVelocity(b2Body* body, const b2Vec2& gravity, float h, b2Position* position,
                               b2Velocity* velocity);
// Pose integration with the per-step translation and rotation limits; the linear velocity
// factor masks the move when given.
void b2IntegrateIslandPose(const b2Vec2* linearVelocityFactor, float h, b2Position* position, b2Velocity* velocity);
// The sleep test of one island's bodies: their sleep times advance or reset, and true when the
// slowest reached the time to sleep.
bool b2IslandReadyToSleep(b2Body* const* bodies, int32_t count, float h);
// The island search from one popped non-static body: appends its touching, enabled, non-sensor
// contacts with a dynamic side and its joints to active bodies that are not yet taken, and
// pushes the bodies on their other ends. Returns the new stack count.
struct b2IslandSink
{
    virtual void AddContact(b2Contact* contact) = 0;
    virtual void AddJoint(b2Joint* joint) = 0;

  protected:
    ~b2IslandSink() = default;
};
int32_t b2GrowIsland(b2Body* body, b2Body** stack, int32_t stackCount, b2IslandSink& sink);

class b2Island : public b2IslandSink
{
  public:
    b2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, b2StackAllocator* allocator,
             b2ContactListener* listener, b2World* world);
    ~b2Island();
    b2Island(const b2Island&) = delete;
    b2Island& operator=(const b2Island&) = delete;

    void Clear()
    {
        m_bodyCount = 0;
        m_contactCount = 0;
        m_jointCount = 0;
    }
    void Add(b2Body* body);
    void Add(b2Contact* contact) { m_contacts[m_contactCount++] = contact; }
    void Add(b2Joint* joint) { m_joints[m_jointCount++] = joint; }
    void AddContact(b2Contact* contact) override { Add(contact); }
    void AddJoint(b2Joint* joint) override { Add(joint); }
    // Contacts and joints take their bodies' island indices; the bodies' indices return to -1.
    void PrepareIndices();

    void Solve(const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep);
    void SolveTOI(const b2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB);
    // Body i of a TOI island moves by its clamped velocities over h and takes the new pose.
    void IntegrateTOIBody(int32_t i, float h);
    void Report(const b2ContactVelocityConstraint* constraints);

    b2StackAllocator* m_allocator;
    b2ContactListener* m_listener;
    b2World* m_world;
    b2Body** m_bodies;
    b2Contact** m_contacts;
    b2Joint** m_joints;
    b2Position* m_positions;
    b2Velocity* m_velocities;
    int32_t m_bodyCount;
    int32_t m_jointCount;
    int32_t m_contactCount;
    int32_t m_bodyCapacity;
    int32_t m_contactCapacity;
    int32_t m_jointCapacity;
};
