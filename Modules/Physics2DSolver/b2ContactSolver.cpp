/*
 * Solves a batch of contacts by sequential impulses. The constructor copies manifold and body data
 * into one velocity and one position constraint per contact, so the loops work on these arrays and
 * on the caller's position and velocity arrays instead of on bodies. InitializeVelocityConstraints
 * must run before WarmStart and SolveVelocityConstraints, as it supplies the normals, lever arms,
 * effective masses and bounce targets they use. StoreImpulses then copies the accumulated impulses
 * to the manifolds, where a later solver's warm start finds them. Position solving is a separate
 * pass that moves the positions directly and leaves velocities alone.
 */
#include "Modules/Physics2DSolver/b2ContactSolver.h"

#include "Modules/Physics2DSolver/b2Body.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2StackAllocator.h"

namespace
{
    // Bounds how close to singular the two-point matrix may be before its second point is dropped
    // from the velocity solve.
    constexpr float kMaxConditionNumber = 1000.0f;

    // World-space normal, point and separation of one manifold point, computed from the transforms
    // passed in, because the position solver moves the bodies between points.
    struct b2PositionSolverManifold
    {
        // The normal points from A to B in all three cases, and a negative separation means
        // overlap. The index matters for the face types; circles have the single point 0.
        void Initialize(const b2ContactPositionConstraint* pc, const b2Transform& xfA, const b2Transform& xfB,
                        int32_t index)
        {
            switch (pc->type)
            {
            case b2_manifoldCircles:
            {
                b2Vec2 pointA = b2Mul(xfA, pc->localPoint);
                b2Vec2 pointB = b2Mul(xfB, pc->localPoints[0]);
                normal = pointB - pointA;
                normal.Normalize();
                point = 0.5f * (pointA + pointB);
                // Centres 1.5 apart with radii of 1 each give 1.5 - 1 - 1 = -0.5, an overlap of
                // half a unit.
                separation = b2Dot(pointB - pointA, normal) - pc->radiusA - pc->radiusB;
                break;
            }
            case b2_manifoldFaceA:
            {
                // The reference plane belongs to A and the clip point to B, so the separation is
                // the clip point's distance from A's face less both radii.
                normal = b2Mul(xfA.q, pc->localNormal);
                b2Vec2 planePoint = b2Mul(xfA, pc->localPoint);
                b2Vec2 clipPoint = b2Mul(xfB, pc->localPoints[index]);
                separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
                point = clipPoint;
                break;
            }
            case b2_manifoldFaceB:
            {
                normal = b2Mul(xfB.q, pc->localNormal);
                b2Vec2 planePoint = b2Mul(xfB, pc->localPoint);
                b2Vec2 clipPoint = b2Mul(xfA, pc->localPoints[index]);
                separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
                point = clipPoint;
                // The separation was measured along B's outward normal, so the flip to the A-to-B
                // direction has to come after it.
                normal = -normal;
                break;
            }
            }
        }

        b2Vec2 normal;
        b2Vec2 point;
        float separation = 0.0f;
    };

    // A body with a frozen axis moves along the normal only by its free component: its inverse
    // mass grows by the inverse of that component, or vanishes when the normal is all frozen.
    float AdjustInverseMass(float invMass, const b2Vec2& factor, const b2Vec2& normal)
    {
        // Inverse mass 2 with factor (1, 0) and normal (0.6, 0.8) gives p = 0.6 and about 3.33;
        // with normal (0, 1) p is 0 and so is the result. A body of zero inverse mass, or one with
        // both axes free, passes through unchanged.
        if (invMass > 0.0f && (factor.x < 1.0f || factor.y < 1.0f))
        {
            float p = b2Clamp(b2Abs(factor.x * normal.x + factor.y * normal.y), 0.0f, 1.0f);
            return p > 0.0f ? invMass / p : 0.0f;
        }
        return invMass;
    }

    // Positions hold the centre of mass, while a transform needs the body origin. With c = (3, 0),
    // angle 0 and local centre (1, 0), the origin is (2, 0).
    b2Transform TransformFromPosition(const b2Vec2& c, float a, const b2Vec2& localCenter)
    {
        b2Transform xf;
        xf.q.Set(a);
        xf.p = c - b2Mul(xf.q, localCenter);
        return xf;
    }

    // One pass over the position constraints, shared by the regular and the time-of-impact solve.
    // It returns whether the deepest overlap met was within tolerance. Separations are taken
    // before their own correction, so a pass that fixes everything may still return false and the
    // next one confirm it. With no constraints the result is true.
    bool SolvePositions(b2ContactPositionConstraint* constraints, int32_t count, b2Position* positions, float baumgarte,
                        bool toi, int32_t toiIndexA, int32_t toiIndexB)
    {
        const b2RuntimeSettings& settings = b2GetRuntimeSettings();
        float minSeparation = 0.0f;
        for (int32_t i = 0; i < count; ++i)
        {
            b2ContactPositionConstraint* pc = constraints + i;
            int32_t indexA = pc->indexA;
            int32_t indexB = pc->indexB;
            b2Vec2 localCenterA = pc->localCenterA;
            b2Vec2 localCenterB = pc->localCenterB;
            b2Vec2 fA = pc->linearVelocityFactorA;
            b2Vec2 fB = pc->linearVelocityFactorB;
            float mA = pc->invMassA, iA = pc->invIA;
            float mB = pc->invMassB, iB = pc->invIB;
            if (toi)
            {
                // In a time-of-impact solve only the two named bodies may move. Any other body
                // gets zero inverse mass and inertia, so it acts as a fixed obstacle.
                if (indexA != toiIndexA && indexA != toiIndexB)
                {
                    mA = 0.0f;
                    iA = 0.0f;
                }
                if (indexB != toiIndexA && indexB != toiIndexB)
                {
                    mB = 0.0f;
                    iB = 0.0f;
                }
            }
            int32_t pointCount = pc->pointCount;

            // Read anew for each constraint, since an earlier one may have moved the same body.
            b2Vec2 cA = positions[indexA].c;
            float aA = positions[indexA].a;
            b2Vec2 cB = positions[indexB].c;
            float aB = positions[indexB].a;

            for (int32_t j = 0; j < pointCount; ++j)
            {
                // Rebuilt for each point because correcting the previous point changed the centres
                // and angles.
                b2Transform xfA = TransformFromPosition(cA, aA, localCenterA);
                b2Transform xfB = TransformFromPosition(cB, aB, localCenterB);
                b2PositionSolverManifold psm;
                psm.Initialize(pc, xfA, xfB, j);
                b2Vec2 normal = psm.normal;
                b2Vec2 point = psm.point;
                float separation = psm.separation;
                b2Vec2 rA = point - cA;
                b2Vec2 rB = point - cB;
                minSeparation = b2Min(minSeparation, separation);

                // Overlap up to the slop is left alone, so resting contacts persist instead of
                // flickering. Deeper overlap is reduced by a fraction per pass: with slop s,
                // separation -3s and a factor of 0.2, C is 0.2 * -2s = -0.4s, unless the
                // correction limit cuts it. The upper bound of 0 keeps the solver from pulling
                // bodies together.
                float C = b2Clamp(baumgarte * (separation + b2_linearSlop), -settings.maxLinearCorrection, 0.0f);
                float rnA = b2Cross(rA, normal);
                float rnB = b2Cross(rB, normal);
                float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
                // K is zero when neither body can move, and the guard then gives no impulse
                // instead of dividing by zero.
                float impulse = K > 0.0f ? -C / K : 0.0f;
                b2Vec2 P = impulse * normal;

                // The factor masks the shift per axis, so a frozen axis keeps its coordinate
                // whatever the normal is.
                cA -= b2Mul(fA, mA * P);
                aA -= iA * b2Cross(rA, P);
                cB += b2Mul(fB, mB * P);
                aB += iB * b2Cross(rB, P);
            }
            positions[indexA].c = cA;
            positions[indexA].a = aA;
            positions[indexB].c = cB;
            positions[indexB].a = aB;
        }
        // The correction aims at -slop and approaches it gradually, so the test must allow more
        // than that: 3 slops normally, 1.5 for the stricter time-of-impact solve.
        return minSeparation >= (toi ? -1.5f : -3.0f) * b2_linearSlop;
    }
} // namespace

// Fills both constraints of one contact from its manifold and bodies. The geometry that depends on
// current positions is left at zero for InitializeVelocityConstraint.
void b2ContactSolver::FillConstraint(const b2TimeStep& step, b2Contact* contact, int32_t index,
                                     b2ContactVelocityConstraint* vc, b2ContactPositionConstraint* pc)
{
    b2Fixture* fixtureA = contact->m_fixtureA;
    b2Fixture* fixtureB = contact->m_fixtureB;
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    const b2Manifold* manifold = contact->GetManifold();
    int32_t pointCount = manifold->pointCount;

    vc->friction = contact->m_friction;
    vc->restitution = contact->m_restitution;
    vc->tangentSpeed = contact->m_tangentSpeed;
    // These index the position and velocity arrays, so the contact's island indices must be set
    // before the constraint is filled.
    vc->indexA = contact->m_islandIndexA;
    vc->indexB = contact->m_islandIndexB;
    vc->linearVelocityFactorA = bodyA->m_linearVelocityFactor;
    vc->linearVelocityFactorB = bodyB->m_linearVelocityFactor;
    vc->invMassA = bodyA->m_invMass;
    vc->invMassB = bodyB->m_invMass;
    vc->invIA = bodyA->m_invI;
    vc->invIB = bodyB->m_invI;
    // Leads from the constraint back to its contact, for initialization and for storing the
    // impulses.
    vc->contactIndex = index;
    vc->pointCount = pointCount;
    vc->K.SetZero();
    vc->normalMass.SetZero();

    pc->indexA = contact->m_islandIndexA;
    pc->indexB = contact->m_islandIndexB;
    pc->linearVelocityFactorA = bodyA->m_linearVelocityFactor;
    pc->linearVelocityFactorB = bodyB->m_linearVelocityFactor;
    pc->invMassA = bodyA->m_invMass;
    pc->invMassB = bodyB->m_invMass;
    pc->localCenterA = bodyA->m_sweep.localCenter;
    pc->localCenterB = bodyB->m_sweep.localCenter;
    pc->invIA = bodyA->m_invI;
    pc->invIB = bodyB->m_invI;
    pc->localNormal = manifold->localNormal;
    pc->localPoint = manifold->localPoint;
    pc->pointCount = pointCount;
    pc->radiusA = contact->m_radiusA;
    pc->radiusB = contact->m_radiusB;
    pc->type = manifold->type;

    for (int32_t j = 0; j < pointCount; ++j)
    {
        const b2ManifoldPoint* cp = manifold->points + j;
        b2VelocityConstraintPoint* vcp = vc->points + j;
        if (step.warmStarting)
        {
            // An impulse grows with the step length, so the stored one is rescaled: 2 with a ratio
            // of 0.5 starts at 1.
            vcp->normalImpulse = step.dtRatio * cp->normalImpulse;
            vcp->tangentImpulse = step.dtRatio * cp->tangentImpulse;
        }
        else
        {
            vcp->normalImpulse = 0.0f;
            vcp->tangentImpulse = 0.0f;
        }
        vcp->rA.SetZero();
        vcp->rB.SetZero();
        vcp->normalMass = 0.0f;
        vcp->tangentMass = 0.0f;
        vcp->velocityBias = 0.0f;
        pc->localPoints[j] = cp->localPoint;
    }
}

// The position, velocity and contact arrays are used through the caller's pointers, so they must
// outlive the solver. Results appear in them directly.
b2ContactSolver::b2ContactSolver(b2ContactSolverDef* def)
{
    m_step = def->step;
    m_allocator = def->allocator;
    m_count = def->count;
    m_positionConstraints =
        static_cast<b2ContactPositionConstraint*>(m_allocator->Allocate(m_count * sizeof(b2ContactPositionConstraint)));
    m_velocityConstraints =
        static_cast<b2ContactVelocityConstraint*>(m_allocator->Allocate(m_count * sizeof(b2ContactVelocityConstraint)));
    m_positions = def->positions;
    m_velocities = def->velocities;
    m_contacts = def->contacts;
    for (int32_t i = 0; i < m_count; ++i)
        FillConstraint(m_step, m_contacts[i], i, m_velocityConstraints + i, m_positionConstraints + i);
}

b2ContactSolver::~b2ContactSolver()
{
    // The blocks go back in the reverse of the order they were taken in, as a stack allocator
    // requires.
    m_allocator->Free(m_velocityConstraints);
    m_allocator->Free(m_positionConstraints);
}

// Completes a velocity constraint from the current positions and velocities. Call it once per
// fill: the adjusted inverse masses overwrite their own inputs, so a second call would divide by
// the free component again.
void b2ContactSolver::InitializeVelocityConstraint(b2ContactVelocityConstraint* vc, b2ContactPositionConstraint* pc,
                                                   b2Contact* contact, const b2Position* positions,
                                                   const b2Velocity* velocities)
{
    const b2RuntimeSettings& settings = b2GetRuntimeSettings();
    const b2Manifold* manifold = contact->GetManifold();
    int32_t indexA = vc->indexA;
    int32_t indexB = vc->indexB;
    float iA = vc->invIA;
    float iB = vc->invIB;

    b2Vec2 cA = positions[indexA].c;
    float aA = positions[indexA].a;
    b2Vec2 vA = velocities[indexA].v;
    float wA = velocities[indexA].w;
    b2Vec2 cB = positions[indexB].c;
    float aB = positions[indexB].a;
    b2Vec2 vB = velocities[indexB].v;
    float wB = velocities[indexB].w;

    b2Transform xfA = TransformFromPosition(cA, aA, pc->localCenterA);
    b2Transform xfB = TransformFromPosition(cB, aB, pc->localCenterB);

    b2WorldManifold worldManifold;
    worldManifold.Initialize(manifold, xfA, pc->radiusA, xfB, pc->radiusB);
    vc->normal = worldManifold.normal;

    float mA = AdjustInverseMass(vc->invMassA, vc->linearVelocityFactorA, vc->normal);
    float mB = AdjustInverseMass(vc->invMassB, vc->linearVelocityFactorB, vc->normal);
    vc->invMassA = mA;
    vc->invMassB = mB;
    // The position constraint gets the same adjusted masses, so a position solve that follows this
    // call corrects along the normal with the free axes taken into account.
    pc->invMassA = mA;
    pc->invMassB = mB;

    int32_t pointCount = vc->pointCount;
    for (int32_t j = 0; j < pointCount; ++j)
    {
        b2VelocityConstraintPoint* vcp = vc->points + j;
        // Lever arms run from the centre of mass, not from the body origin, as the cross products
        // with the angular velocity need.
        vcp->rA = worldManifold.points[j] - cA;
        vcp->rB = worldManifold.points[j] - cB;

        float rnA = b2Cross(vcp->rA, vc->normal);
        float rnB = b2Cross(vcp->rB, vc->normal);
        float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
        // The inverse of the velocity change that a unit impulse causes along the normal. It is
        // zero when neither body can respond, which makes later impulses at this point zero too.
        vcp->normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

        // The normal turned by a right angle: (0, 1) gives (1, 0). The solver loops derive the
        // tangent in the same way, so the stored tangent impulses keep their sign.
        b2Vec2 tangent = b2Cross(vc->normal, 1.0f);
        float rtA = b2Cross(vcp->rA, tangent);
        float rtB = b2Cross(vcp->rB, tangent);
        float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
        vcp->tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

        vcp->velocityBias = 0.0f;
        // Velocity of B relative to A at the point, along the normal; negative means the bodies
        // approach.
        float vRel = b2Dot(vc->normal, vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA));
        // Only impacts faster than the threshold bounce, so slow contacts can come to rest. With
        // restitution 0.5, an approach at -4 beyond the threshold gives a bias of 2, the
        // separating speed the solver then aims for.
        if (vRel < -settings.velocityThreshold)
            vcp->velocityBias = -vc->restitution * vRel;
    }

    if (vc->pointCount == 2)
    {
        b2VelocityConstraintPoint* vcp1 = vc->points + 0;
        b2VelocityConstraintPoint* vcp2 = vc->points + 1;
        float rn1A = b2Cross(vcp1->rA, vc->normal);
        float rn1B = b2Cross(vcp1->rB, vc->normal);
        float rn2A = b2Cross(vcp2->rA, vc->normal);
        float rn2B = b2Cross(vcp2->rB, vc->normal);
        float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
        float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
        // The coupling term: how much an impulse at one point changes the normal velocity at the
        // other.
        float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
        // With k11 = k22 = 2 and k12 = 1 the determinant is 3, and 4 < 3000 keeps the block. With
        // k12 = 2 the determinant is 0 and the test fails, so the inverse is never taken of a
        // singular matrix.
        if (k11 * k11 < kMaxConditionNumber * (k11 * k22 - k12 * k12))
        {
            vc->K.ex.Set(k11, k12);
            vc->K.ey.Set(k12, k22);
            vc->normalMass = vc->K.GetInverse();
        }
        else
        {
            // The two points are almost redundant, so the velocity solve goes on with the first
            // one. The position constraint has its own count and still corrects both.
            vc->pointCount = 1;
        }
    }
}

void b2ContactSolver::InitializeVelocityConstraints()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        b2ContactPositionConstraint* pc = m_positionConstraints + i;
        InitializeVelocityConstraint(vc, pc, m_contacts[vc->contactIndex], m_positions, m_velocities);
    }
}

void b2ContactSolver::WarmStart()
{
    WarmStart(m_velocityConstraints, m_count, m_velocities);
}

// Applies the starting impulses before the first iteration. The solver clamps accumulated totals,
// so the velocities must already contain the impulses those totals stand for. When warm starting
// is off, the impulses are zero and just the axis factors take effect.
void b2ContactSolver::WarmStart(b2ContactVelocityConstraint* constraints, int32_t count, b2Velocity* velocities)
{
    for (int32_t i = 0; i < count; ++i)
    {
        b2ContactVelocityConstraint* vc = constraints + i;
        int32_t indexA = vc->indexA;
        int32_t indexB = vc->indexB;
        float mA = vc->invMassA, iA = vc->invIA;
        float mB = vc->invMassB, iB = vc->invIB;
        int32_t pointCount = vc->pointCount;

        b2Vec2 vA = velocities[indexA].v;
        float wA = velocities[indexA].w;
        b2Vec2 vB = velocities[indexB].v;
        float wB = velocities[indexB].w;
        b2Vec2 normal = vc->normal;
        b2Vec2 tangent = b2Cross(normal, 1.0f);
        for (int32_t j = 0; j < pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            b2Vec2 P = vcp->normalImpulse * normal + vcp->tangentImpulse * tangent;
            wA -= iA * b2Cross(vcp->rA, P);
            vA -= mA * P;
            wB += iB * b2Cross(vcp->rB, P);
            vB += mB * P;
        }
        // Masks out the speed that the impulses gave along a frozen axis.
        velocities[indexA].v = b2Mul(vc->linearVelocityFactorA, vA);
        velocities[indexA].w = wA;
        velocities[indexB].v = b2Mul(vc->linearVelocityFactorB, vB);
        velocities[indexB].w = wB;
    }
}

void b2ContactSolver::SolveVelocityConstraints()
{
    SolveVelocityConstraints(m_velocityConstraints, m_count, m_velocities);
}

// One iteration over the constraints in array order. A constraint reads the velocities left by
// those before it, so the order influences the result, and repeated calls bring the shared bodies
// closer to agreement.
void b2ContactSolver::SolveVelocityConstraints(b2ContactVelocityConstraint* constraints, int32_t count,
                                               b2Velocity* velocities)
{
    for (int32_t i = 0; i < count; ++i)
    {
        b2ContactVelocityConstraint* vc = constraints + i;
        int32_t indexA = vc->indexA;
        int32_t indexB = vc->indexB;
        float mA = vc->invMassA, iA = vc->invIA;
        float mB = vc->invMassB, iB = vc->invIB;
        int32_t pointCount = vc->pointCount;

        b2Vec2 vA = velocities[indexA].v;
        float wA = velocities[indexA].w;
        b2Vec2 vB = velocities[indexB].v;
        float wB = velocities[indexB].w;
        b2Vec2 normal = vc->normal;
        b2Vec2 tangent = b2Cross(normal, 1.0f);
        float friction = vc->friction;

        // Friction comes before the normal part, so the non-penetration solve has the last word on
        // this constraint's velocities.
        for (int32_t j = 0; j < pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            b2Vec2 dv = vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA);
            // Subtracting the tangent speed makes friction drive the surfaces towards that
            // relative speed instead of towards rest, as on a conveyor belt.
            float vt = b2Dot(dv, tangent) - vc->tangentSpeed;
            float lambda = vcp->tangentMass * (-vt);
            // The limit uses the normal impulse accumulated so far. If that is still zero, as in a
            // first iteration without warm starting, friction does nothing yet.
            float maxFriction = friction * vcp->normalImpulse;
            // The total is clamped, not the increment: with 3 accumulated, lambda 4 and a limit of
            // 5, the total becomes 5 and just 2 is applied now.
            float newImpulse = b2Clamp(vcp->tangentImpulse + lambda, -maxFriction, maxFriction);
            lambda = newImpulse - vcp->tangentImpulse;
            vcp->tangentImpulse = newImpulse;
            b2Vec2 P = lambda * tangent;
            vA -= mA * P;
            wA -= iA * b2Cross(vcp->rA, P);
            vB += mB * P;
            wB += iB * b2Cross(vcp->rB, P);
        }

        if (pointCount == 1)
        {
            b2VelocityConstraintPoint* vcp = vc->points + 0;
            b2Vec2 dv = vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA);
            float vn = b2Dot(dv, normal);
            float lambda = -vcp->normalMass * (vn - vcp->velocityBias);
            // The total may not go below zero, since contacts push and never pull, but a single
            // increment may be negative. With 2 accumulated and lambda -3, the total becomes 0 and
            // -2 is applied, taking back an earlier push.
            float newImpulse = b2Max(vcp->normalImpulse + lambda, 0.0f);
            lambda = newImpulse - vcp->normalImpulse;
            vcp->normalImpulse = newImpulse;
            b2Vec2 P = lambda * normal;
            vA -= mA * P;
            wA -= iA * b2Cross(vcp->rA, P);
            vB += mB * P;
            wB += iB * b2Cross(vcp->rB, P);
        }
        else
        {
            // Block solver: the first of the four complementarity cases that holds.
            b2VelocityConstraintPoint* cp1 = vc->points + 0;
            b2VelocityConstraintPoint* cp2 = vc->points + 1;
            b2Vec2 a(cp1->normalImpulse, cp2->normalImpulse);
            b2Vec2 dv1 = vB + b2Cross(wB, cp1->rB) - vA - b2Cross(wA, cp1->rA);
            b2Vec2 dv2 = vB + b2Cross(wB, cp2->rB) - vA - b2Cross(wA, cp2->rA);
            float vn1 = b2Dot(dv1, normal);
            float vn2 = b2Dot(dv2, normal);
            b2Vec2 b(vn1 - cp1->velocityBias, vn2 - cp2->velocityBias);
            // Takes out the effect of the old impulses a, so that x below is the new total and not
            // an increment. The resulting normal velocities, less their bias, are then K * x + b.
            b -= b2Mul(vc->K, a);

            // The first of the four complementarity cases that holds gives the new impulses x.
            b2Vec2 x = -b2Mul(vc->normalMass, b);
            // First case: both points push and both reach their target velocity. With K = [2 1; 1
            // 2] and b = (-3, -3), x is (1, 1) and is accepted.
            bool accepted = x.x >= 0.0f && x.y >= 0.0f;
            if (!accepted)
            {
                // Second case: point 1 pushes alone, and point 2 must not end up below its target
                // velocity. With the same K and b = (-4, 1), the first case gives (3, -2) and
                // fails; here x is (2, 0) and point 2 is left with 1 * 2 + 1 = 3, which is
                // accepted.
                x.Set(-cp1->normalMass * b.x, 0.0f);
                accepted = x.x >= 0.0f && vc->K.ex.y * x.x + b.y >= 0.0f;
            }
            if (!accepted)
            {
                // Third case: the mirror image, with point 2 pushing alone and point 1 checked.
                x.Set(0.0f, -cp2->normalMass * b.y);
                accepted = x.y >= 0.0f && vc->K.ey.x * x.y + b.x >= 0.0f;
            }
            if (!accepted)
            {
                // Fourth case: no push is needed because both points already meet their targets
                // without one.
                x.SetZero();
                accepted = b.x >= 0.0f && b.y >= 0.0f;
            }
            // If rounding makes all four cases fail, the velocities and accumulated impulses stay
            // as they were for this iteration.
            if (accepted)
            {
                // The velocities already contain the old totals, so just the difference is
                // applied, while the new totals are stored.
                b2Vec2 d = x - a;
                b2Vec2 P1 = d.x * normal;
                b2Vec2 P2 = d.y * normal;
                vA -= mA * (P1 + P2);
                wA -= iA * (b2Cross(cp1->rA, P1) + b2Cross(cp2->rA, P2));
                vB += mB * (P1 + P2);
                wB += iB * (b2Cross(cp1->rB, P1) + b2Cross(cp2->rB, P2));
                cp1->normalImpulse = x.x;
                cp2->normalImpulse = x.y;
            }
        }

        velocities[indexA].v = b2Mul(vc->linearVelocityFactorA, vA);
        velocities[indexA].w = wA;
        velocities[indexB].v = b2Mul(vc->linearVelocityFactorB, vB);
        velocities[indexB].w = wB;
    }
}

// Copies the totals to the manifold points of the same index, as FillConstraint read them in that
// order. If initialization reduced the count to 1, only point 0 is written.
void b2ContactSolver::StoreImpulse(const b2ContactVelocityConstraint* vc, b2Contact* contact)
{
    b2Manifold* manifold = contact->GetManifold();
    for (int32_t j = 0; j < vc->pointCount; ++j)
    {
        manifold->points[j].normalImpulse = vc->points[j].normalImpulse;
        manifold->points[j].tangentImpulse = vc->points[j].tangentImpulse;
    }
}

// Belongs after the last velocity iteration, since the totals go on changing until then.
void b2ContactSolver::StoreImpulses()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        StoreImpulse(vc, m_contacts[vc->contactIndex]);
    }
}

bool b2ContactSolver::SolvePositionConstraints()
{
    return SolvePositionConstraints(m_positionConstraints, m_count, m_positions);
}

bool b2ContactSolver::SolvePositionConstraints(b2ContactPositionConstraint* constraints, int32_t count,
                                               b2Position* positions)
{
    // The body indices are ignored when the time-of-impact switch is false, so -1 is just a
    // filler.
    return SolvePositions(constraints, count, positions, b2GetRuntimeSettings().baumgarte, false, -1, -1);
}

// The same pass with its own correction factor and the tighter tolerance, moving no body but the
// two given. The indices refer to the position array, like those in the constraints.
bool b2ContactSolver::SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB)
{
    return SolvePositions(m_positionConstraints, m_count, m_positions, b2GetRuntimeSettings().toiBaumgarte, true,
                          toiIndexA, toiIndexB);
}
