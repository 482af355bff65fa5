#pragma once
// Joint records as the world keeps them: no joint type is built, but the world's lists, the
// edges, island building and body filtering honour joints, so that a joint type can be added
// without touching them.

#include "Modules/Physics2DSolver/b2TimeStep.h"

class b2Body;
class b2Joint;

struct b2JointEdge
{
    b2Body* other;
    b2Joint* joint;
    b2JointEdge* prev;
    b2JointEdge* next;
};

class b2Joint
{
  public:
    virtual ~b2Joint() = default;
    virtual void InitVelocityConstraints(const b2SolverData& data) = 0;
    virtual void SolveVelocityConstraints(const b2SolverData& data) = 0;
    // True when the position error is small.
    virtual bool SolvePositionConstraints(const b2SolverData& data) = 0;

    b2Body* GetBodyA() const { return m_bodyA; }
    b2Body* GetBodyB() const { return m_bodyB; }
    bool GetCollideConnected() const { return m_collideConnected; }

    b2Joint* m_prev = nullptr;
    b2Joint* m_next = nullptr;
    b2JointEdge m_edgeA = {};
    b2JointEdge m_edgeB = {};
    b2Body* m_bodyA = nullptr;
    b2Body* m_bodyB = nullptr;
    int32_t m_index = 0;
    bool m_islandFlag = false;
    bool m_collideConnected = false;
};
