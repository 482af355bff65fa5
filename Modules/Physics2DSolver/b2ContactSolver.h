#pragma once
// Sequential-impulse solver of one island's touching contacts: friction and normal impulses
// with warm starting and a two-point block solver, then a non-linear position correction.
// Body indices come from the island indices cached in each contact; each body's linear
// velocity factor adjusts its inverse mass along the normal and masks every change.

#include "Modules/Physics2DSolver/b2Collision.h"
#include "Modules/Physics2DSolver/b2TimeStep.h"

class b2Contact;
class b2StackAllocator;

struct b2VelocityConstraintPoint
{
    b2Vec2 rA;
    b2Vec2 rB;
    float normalImpulse;
    float tangentImpulse;
    float normalMass;
    float tangentMass;
    float velocityBias;
};

struct b2ContactVelocityConstraint
{
    b2VelocityConstraintPoint points[b2_maxManifoldPoints];
    b2Vec2 normal;
    b2Mat22 normalMass;
    b2Mat22 K;
    int32_t indexA;
    int32_t indexB;
    b2Vec2 linearVelocityFactorA;
    b2Vec2 linearVelocityFactorB;
    float invMassA, invMassB;
    float invIA, invIB;
    float friction;
    float restitution;
    float tangentSpeed;
    int32_t pointCount;
    int32_t contactIndex;
};

struct b2ContactPositionConstraint
{
    b2Vec2 localPoints[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    int32_t indexA;
    int32_t indexB;
    b2Vec2 linearVelocityFactorA;
    b2Vec2 linearVelocityFactorB;
    float invMassA, invMassB;
    b2Vec2 localCenterA, localCenterB;
    float invIA, invIB;
    b2ManifoldType type;
    float radiusA, radiusB;
    int32_t pointCount;
};

struct b2ContactSolverDef
{
    b2TimeStep step;
    b2Contact** contacts;
    int32_t count;
    b2Position* positions;
    b2Velocity* velocities;
    b2StackAllocator* allocator;
};

class b2ContactSolver
{
  public:
    explicit b2ContactSolver(b2ContactSolverDef* def);
    ~b2ContactSolver();
    b2ContactSolver(const b2ContactSolver&) = delete;
    b2ContactSolver& operator=(const b2ContactSolver&) = delete;

    void InitializeVelocityConstraints();
    void WarmStart();
    void SolveVelocityConstraints();
    void StoreImpulses();
    // True when the smallest separation is at least -3 linear slop.
    bool SolvePositionConstraints();
    // Only the two bodies of the impact move; true at -1.5 linear slop.
    bool SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB);

    // Per-constraint forms, for the job stages.
    static void FillConstraint(const b2TimeStep& step, b2Contact* contact, int32_t index,
                               b2ContactVelocityConstraint* vc, b2ContactPositionConstraint* pc);
    static void InitializeVelocityConstraint(b2ContactVelocityConstraint* vc, b2ContactPositionConstraint* pc,
                                             b2Contact* contact, const b2Position* positions,
                                             const b2Velocity* velocities);
    static void StoreImpulse(const b2ContactVelocityConstraint* vc, b2Contact* contact);
    // The iterative steps over a whole batch, in constraint order.
    static void WarmStart(b2ContactVelocityConstraint* constraints, int32_t count, b2Velocity* velocities);
    static void SolveVelocityConstraints(b2ContactVelocityConstraint* constraints, int32_t count,
                                         b2Velocity* velocities);
    static bool SolvePositionConstraints(b2ContactPositionConstraint* constraints, int32_t count,
                                         b2Position* positions);

    b2TimeStep m_step;
    b2Position* m_positions;
    b2Velocity* m_velocities;
    b2StackAllocator* m_allocator;
    b2ContactPositionConstraint* m_positionConstraints;
    b2ContactVelocityConstraint* m_velocityConstraints;
    b2Contact** m_contacts;
    int32_t m_count;
};
