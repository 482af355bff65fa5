/*
 * Gathers connected bodies into an island and advances them through one step. b2GrowIsland follows
 * contacts and joints outward from a body, and PrepareIndices then gives the contacts their array
 * slots, which must happen before a solve. Solve works on the position and velocity arrays, not on
 * the bodies, and writes the results back at the end. SolveTOI does the same for a sub-step around
 * a time of impact, with position correction first. The island, sleep and pose helpers are free
 * functions, so other solvers can share them.
 */
#include "Modules/Physics2DSolver/b2Island.h"

#include "Modules/Physics2DSolver/b2Body.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2ContactSolver.h"
#include "Modules/Physics2DSolver/b2Joint.h"
#include "Modules/Physics2DSolver/b2StackAllocator.h"
#include "Modules/Physics2DSolver/b2World.h"
#include "Modules/Physics2DSolver/b2WorldCallbacks.h"

void b2IntegrateIslandVelocity(b2Body* b, const b2Vec2& gravity, float h, b2Position* position, b2Velocity* velocity)
{
    b2Vec2 v = b->m_linearVelocity;
    float w = b->m_angularVelocity;
    if (b->m_type != b2_staticBody)
    {
        // The sweep's start becomes the current pose, so c0 to c will span this step's motion once
        // the new pose is written back.
        b->m_sweep.c0 = b->m_sweep.c;
        b->m_sweep.a0 = b->m_sweep.a;
    }
    if (b->m_type == b2_dynamicBody)
    {
        v += h * (b->m_gravityScale * gravity + b->m_invMass * b->m_force);
        w += h * b->m_invI * b->m_torque;
        // Dividing by 1 + h * damping keeps the factor between 0 and 1 for any non-negative
        // damping, so a large value cannot reverse the motion. With h = 0.02 and damping 0.5 the
        // factor is 1 / 1.01, about 0.99.
        v *= 1.0f / (1.0f + h * b->m_linearDamping);
        w *= 1.0f / (1.0f + h * b->m_angularDamping);
    }
    position->c = b->m_sweep.c;
    position->a = b->m_sweep.a;
    velocity->v = b2Mul(b->m_linearVelocityFactor, v);
    velocity->w = w;
}

void b2IntegrateIslandPose(const b2Vec2* linearVelocityFactor, float h, b2Position* position, b2Velocity* velocity)
{
    const b2RuntimeSettings& settings = b2GetRuntimeSettings();
    b2Vec2 v = velocity->v;
    float w = velocity->w;
    b2Vec2 translation = h * v;
    // Scales the velocity, not just the move, so that the stored velocity matches the distance
    // travelled. With h = 0.02, a speed of 200 and a limit of 2, the move would be 4, so the speed
    // is halved to 100.
    if (b2Dot(translation, translation) > settings.maxTranslationSquared)
        v *= settings.maxTranslation / translation.Length();
    float rotation = h * w;
    if (rotation * rotation > settings.maxRotationSquared)
        w *= settings.maxRotation / b2Abs(rotation);
    // The mask is applied again because the constraint solver may have changed the velocity since
    // integration.
    position->c += h * (linearVelocityFactor ? b2Mul(*linearVelocityFactor, v) : v);
    position->a += h * w;
    velocity->v = v;
    velocity->w = w;
}

bool b2IslandReadyToSleep(b2Body* const* bodies, int32_t count, float h)
{
    const b2RuntimeSettings& settings = b2GetRuntimeSettings();
    // Static bodies are skipped and leave this untouched, so they never keep an island awake.
    float minSleepTime = FLT_MAX;
    const float linTolSqr = settings.linearSleepTolerance * settings.linearSleepTolerance;
    const float angTolSqr = settings.angularSleepTolerance * settings.angularSleepTolerance;
    for (int32_t i = 0; i < count; ++i)
    {
        b2Body* b = bodies[i];
        if (b->m_type == b2_staticBody)
            continue;
        if ((b->m_flags & b2Body::e_autoSleepFlag) == 0 || b->m_angularVelocity * b->m_angularVelocity > angTolSqr ||
            b2Dot(b->m_linearVelocity, b->m_linearVelocity) > linTolSqr)
        {
            // One restless body holds the whole island awake, but the loop goes on so that the
            // other bodies' timers still advance or reset.
            b->m_sleepTime = 0.0f;
            minSleepTime = 0.0f;
        }
        else
        {
            b->m_sleepTime += h;
            minSleepTime = b2Min(minSleepTime, b->m_sleepTime);
        }
    }
    // The least rested body decides: with sleep times of 0.6 and 0.3 and a threshold of 0.5, the
    // minimum 0.3 gives false.
    return minSleepTime >= settings.timeToSleep;
}

// The caller's stack needs room for every body not yet flagged, since no bound is checked here.
// The island flag is set at the moment of pushing, so a body reachable by several paths is pushed
// only once.
int32_t b2GrowIsland(b2Body* b, b2Body** stack, int32_t stackCount, b2IslandSink& sink)
{
    for (b2ContactEdge* ce = b->m_contactList; ce; ce = ce->next)
    {
        b2Contact* contact = ce->contact;
        const uint32_t contactMask = b2Contact::e_islandFlag | b2Contact::e_touchingFlag | b2Contact::e_enabledFlag;
        // One masked comparison tests three things: touching and enabled must be set, and the
        // island flag must be clear.
        if ((contact->m_flags & contactMask) != (b2Contact::e_touchingFlag | b2Contact::e_enabledFlag))
            continue;
        if (contact->m_fixtureA->m_isSensor || contact->m_fixtureB->m_isSensor)
            continue;
        b2Body* other = ce->other;
        if (b->m_type != b2_dynamicBody && other->m_type != b2_dynamicBody)
            continue;
        sink.AddContact(contact);
        contact->m_flags |= b2Contact::e_islandFlag;
        // The contact is already recorded by now; a body that was taken earlier just isn't pushed
        // again.
        if (other->m_flags & b2Body::e_islandFlag)
            continue;
        stack[stackCount++] = other;
        other->m_flags |= b2Body::e_islandFlag;
    }
    for (b2JointEdge* je = b->m_jointList; je; je = je->next)
    {
        if (je->joint->m_islandFlag)
            continue;
        b2Body* other = je->other;
        // A joint to an inactive body is left out and stays unflagged.
        if (!other->IsActive())
            continue;
        sink.AddJoint(je->joint);
        je->joint->m_islandFlag = true;
        if (other->m_flags & b2Body::e_islandFlag)
            continue;
        stack[stackCount++] = other;
        other->m_flags |= b2Body::e_islandFlag;
    }
    return stackCount;
}

b2Island::b2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, b2StackAllocator* allocator,
                   b2ContactListener* listener, b2World* world)
{
    m_bodyCapacity = bodyCapacity;
    m_contactCapacity = contactCapacity;
    m_jointCapacity = jointCapacity;
    m_bodyCount = 0;
    m_contactCount = 0;
    m_jointCount = 0;
    m_allocator = allocator;
    m_listener = listener;
    m_world = world;
    // These blocks come from a stack allocator, so the destructor frees them in exactly the
    // reverse order.
    m_bodies = static_cast<b2Body**>(m_allocator->Allocate(bodyCapacity * sizeof(b2Body*)));
    m_contacts = static_cast<b2Contact**>(m_allocator->Allocate(contactCapacity * sizeof(b2Contact*)));
    m_joints = static_cast<b2Joint**>(m_allocator->Allocate(jointCapacity * sizeof(b2Joint*)));
    m_velocities = static_cast<b2Velocity*>(m_allocator->Allocate(bodyCapacity * sizeof(b2Velocity)));
    m_positions = static_cast<b2Position*>(m_allocator->Allocate(bodyCapacity * sizeof(b2Position)));
}

b2Island::~b2Island()
{
    m_allocator->Free(m_positions);
    m_allocator->Free(m_velocities);
    m_allocator->Free(m_joints);
    m_allocator->Free(m_contacts);
    m_allocator->Free(m_bodies);
}

void b2Island::Add(b2Body* body)
{
    // The index is also the body's slot in m_positions and m_velocities. Capacity is not checked,
    // so the constructor's bodyCapacity must cover every Add.
    body->m_islandIndex = m_bodyCount;
    m_bodies[m_bodyCount++] = body;
}

void b2Island::PrepareIndices()
{
    for (int32_t i = 0; i < m_contactCount; ++i)
    {
        b2Contact* c = m_contacts[i];
        // Cached on the contact because the last loop below clears the bodies' own indices;
        // running that loop first would store -1 here.
        c->m_islandIndexA = c->m_fixtureA->m_body->m_islandIndex;
        c->m_islandIndexB = c->m_fixtureB->m_body->m_islandIndex;
    }
    for (int32_t i = 0; i < m_jointCount; ++i)
    {
        b2Joint* j = m_joints[i];
        j->m_index = i;
    }
    for (int32_t i = 0; i < m_bodyCount; ++i)
        m_bodies[i]->m_islandIndex = -1;
}

void b2Island::Solve(const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep)
{
    float h = step.dt;

    for (int32_t i = 0; i < m_bodyCount; ++i)
        b2IntegrateIslandVelocity(m_bodies[i], gravity, h, m_positions + i, m_velocities + i);

    b2SolverData solverData;
    solverData.step = step;
    solverData.positions = m_positions;
    solverData.velocities = m_velocities;

    b2ContactSolverDef contactSolverDef;
    contactSolverDef.step = step;
    contactSolverDef.contacts = m_contacts;
    contactSolverDef.count = m_contactCount;
    contactSolverDef.positions = m_positions;
    contactSolverDef.velocities = m_velocities;
    contactSolverDef.allocator = m_allocator;
    b2ContactSolver contactSolver(&contactSolverDef);
    // Needs the positions and velocities filled by the loop above, as the constraints are set up
    // from them.
    contactSolver.InitializeVelocityConstraints();
    // Starting from the last step's impulses brings the iterations closer to the solution.
    if (step.warmStarting)
        contactSolver.WarmStart();
    for (int32_t i = 0; i < m_jointCount; ++i)
        m_joints[i]->InitVelocityConstraints(solverData);

    for (int32_t i = 0; i < step.velocityIterations; ++i)
    {
        for (int32_t j = 0; j < m_jointCount; ++j)
            m_joints[j]->SolveVelocityConstraints(solverData);
        // Contacts are solved after joints in each iteration, so the non-penetration result has
        // the last word.
        contactSolver.SolveVelocityConstraints();
    }
    // Kept on the contacts for the next step's warm start.
    contactSolver.StoreImpulses();

    // Poses advance with the solved velocities, not the ones from before the constraints.
    for (int32_t i = 0; i < m_bodyCount; ++i)
        b2IntegrateIslandPose(&m_bodies[i]->m_linearVelocityFactor, h, m_positions + i, m_velocities + i);

    // Stays false if no iteration converges or none is requested, and then the island cannot fall
    // asleep this step.
    bool positionSolved = false;
    for (int32_t i = 0; i < step.positionIterations; ++i)
    {
        bool contactsOkay = contactSolver.SolvePositionConstraints();
        bool jointsOkay = true;
        for (int32_t j = 0; j < m_jointCount; ++j)
        {
            // The call stands apart from the && so that every joint is corrected even after one
            // has reported failure.
            bool jointOkay = m_joints[j]->SolvePositionConstraints(solverData);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay)
        {
            positionSolved = true;
            break;
        }
    }

    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Body* body = m_bodies[i];
        if (body->m_type == b2_staticBody)
            continue;
        body->m_sweep.c = m_positions[i].c;
        body->m_sweep.a = m_positions[i].a;
        body->m_linearVelocity = m_velocities[i].v;
        body->m_angularVelocity = m_velocities[i].w;
        body->SynchronizeTransform();
    }

    // Must run while contactSolver is alive, since it owns the constraints being read.
    Report(contactSolver.m_velocityConstraints);

    // The sleep test comes before positionSolved on purpose of order: it advances the sleep timers
    // as a side effect, which would be skipped if an unconverged solve short-circuited it.
    if (allowSleep && b2IslandReadyToSleep(m_bodies, m_bodyCount, h) && positionSolved)
    {
        for (int32_t i = 0; i < m_bodyCount; ++i)
            m_bodies[i]->SetAwake(false);
    }
}

// The two indices are island slots of the bodies whose impact started the sub-step. Forces are not
// integrated here; the bodies enter with their present velocities.
void b2Island::SolveTOI(const b2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB)
{
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Body* b = m_bodies[i];
        m_positions[i].c = b->m_sweep.c;
        m_positions[i].a = b->m_sweep.a;
        m_velocities[i].v = b->m_linearVelocity;
        m_velocities[i].w = b->m_angularVelocity;
    }

    b2ContactSolverDef contactSolverDef;
    contactSolverDef.contacts = m_contacts;
    contactSolverDef.count = m_contactCount;
    contactSolverDef.allocator = m_allocator;
    contactSolverDef.step = subStep;
    contactSolverDef.positions = m_positions;
    contactSolverDef.velocities = m_velocities;
    b2ContactSolver contactSolver(&contactSolverDef);

    for (int32_t i = 0; i < subStep.positionIterations; ++i)
    {
        if (contactSolver.SolveTOIPositionConstraints(toiIndexA, toiIndexB))
            break;
    }

    // Only the two impact bodies get a new sweep start, at their corrected pose; the others keep
    // theirs.
    m_bodies[toiIndexA]->m_sweep.c0 = m_positions[toiIndexA].c;
    m_bodies[toiIndexA]->m_sweep.a0 = m_positions[toiIndexA].a;
    m_bodies[toiIndexB]->m_sweep.c0 = m_positions[toiIndexB].c;
    m_bodies[toiIndexB]->m_sweep.a0 = m_positions[toiIndexB].a;

    // Set up after the position correction so that the constraints use the corrected poses. There
    // is no warm start, and the impulses are not stored back.
    contactSolver.InitializeVelocityConstraints();
    for (int32_t i = 0; i < subStep.velocityIterations; ++i)
        contactSolver.SolveVelocityConstraints();

    const b2JobOptions& jobOptions = b2GetRuntimeSettings().jobOptions;
    // The comparison is strict: with a limit of 50, an island of 50 bodies runs in the loop below
    // and one of 51 goes to jobs.
    if (jobOptions.useMultithreading && m_bodyCount > jobOptions.islandSolverBodiesPerJob)
    {
        m_world->IntegrateContinuousPositionsJobs(*this, subStep);
    }
    else
    {
        for (int32_t i = 0; i < m_bodyCount; ++i)
            IntegrateTOIBody(i, subStep.dt);
    }

    Report(contactSolver.m_velocityConstraints);
}

// Touches just slot i and its body, so different indices can be handled by different jobs.
void b2Island::IntegrateTOIBody(int32_t i, float h)
{
    b2IntegrateIslandPose(nullptr, h, m_positions + i, m_velocities + i);
    b2Body* body = m_bodies[i];
    body->m_sweep.c = m_positions[i].c;
    body->m_sweep.a = m_positions[i].a;
    body->m_linearVelocity = m_velocities[i].v;
    body->m_angularVelocity = m_velocities[i].w;
    body->SynchronizeTransform();
}

void b2Island::Report(const b2ContactVelocityConstraint* constraints)
{
    if (m_listener == nullptr)
        return;
    for (int32_t i = 0; i < m_contactCount; ++i)
    {
        b2Contact* c = m_contacts[i];
        // Constraint i belongs to contact i because the solver was built from m_contacts in the
        // same order.
        const b2ContactVelocityConstraint* vc = constraints + i;
        b2ContactImpulse impulse;
        impulse.count = vc->pointCount;
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            impulse.normalImpulses[j] = vc->points[j].normalImpulse;
            impulse.tangentImpulses[j] = vc->points[j].tangentImpulse;
        }
        // The impulse is a local, so the listener must copy whatever it wants to keep after the
        // call.
        m_listener->PostSolve(c, &impulse);
    }
}
