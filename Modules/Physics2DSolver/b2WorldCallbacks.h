#pragma once
// Callback bases of the 2D solver: contact filtering, contact events, destruction notices and
// the world's box and ray queries.

#include "Modules/Physics2DSolver/b2Math.h"

#include <cstdint>

class b2Contact;
class b2Fixture;
class b2Joint;
struct b2FixtureProxy;
struct b2Manifold;

struct b2ContactImpulse
{
    float normalImpulses[2];
    float tangentImpulses[2];
    int32_t count;
};

class b2DestructionListener
{
  public:
    virtual ~b2DestructionListener() = default;
    virtual void SayGoodbye(b2Joint* joint) = 0;
    virtual void SayGoodbye(b2Fixture* fixture) = 0;
};

class b2ContactFilter
{
  public:
    virtual ~b2ContactFilter() = default;
    // Equal non-zero groups decide alone (positive collides); else category against mask both ways.
    virtual bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB);
};

class b2ContactListener
{
  public:
    virtual ~b2ContactListener() = default;
    virtual void BeginContact(b2Contact*) {}
    virtual void EndContact(b2Contact*) {}
    virtual void PreSolve(b2Contact*, const b2Manifold*) {}
    virtual void PostSolve(b2Contact*, const b2ContactImpulse*) {}
};

class b2QueryCallback
{
  public:
    virtual ~b2QueryCallback() = default;
    // False stops the query.
    virtual bool ReportFixture(b2Fixture* fixture) = 0;
};

class b2QueryProxyCallback
{
  public:
    virtual ~b2QueryProxyCallback() = default;
    virtual bool ReportProxy(b2FixtureProxy* proxy) = 0;
};

class b2RayCastCallback
{
  public:
    virtual ~b2RayCastCallback() = default;
    // The new maximum fraction: 0 ends the cast, -1 ignores this fixture, 1 goes on unclipped.
    virtual float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) = 0;
};

b2ContactFilter* b2GetDefaultContactFilter();
b2ContactListener* b2GetDefaultContactListener();
