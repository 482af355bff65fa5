/*
 * Builds, steps and tears down the solver world of one scene, and decides which fixture pairs may
 * touch. CreateWorld hangs the filter and the listener on a fresh world; during a step the solver
 * asks the filter about pairs and reports contacts to the listener, which passes them on to the
 * contact tracking. DestroyWorld makes colliders and rigid bodies drop their pointers before the
 * world is freed, then renews tracking and listener as a pair. The depth lists live beside the
 * world and are emptied with it.
 */
#include "Modules/Physics2D/Public/PhysicsScene2D.h"

#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/Public/Collider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Runtime/BaseClasses/GameObject.h"

#include <algorithm>

// Two fixtures of this scene may touch: both colliders enabled; at least one dynamic body
// unless a kinematic side asks for full kinematic contacts or one side is a trigger; and
// the layer matrix does not keep their layers apart.
class PhysicsScene2D::WorldContactFilter2D final : public b2ContactFilter
{
  public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override
    {
        // The cast is unchecked, so a fixture in this world must carry a Collider2D or null as its
        // user data; DestroyWorld relies on the same. A fixture with null collides with nothing.
        const Collider2D* a = static_cast<const Collider2D*>(fixtureA->GetUserData());
        const Collider2D* b = static_cast<const Collider2D*>(fixtureB->GetUserData());
        if (a == nullptr || b == nullptr || !a->GetEnabled() || !b->GetEnabled())
            return false;
        const b2Body* bodyA = fixtureA->GetBody();
        const b2Body* bodyB = fixtureB->GetBody();
        if (bodyA->GetType() != b2_dynamicBody && bodyB->GetType() != b2_dynamicBody)
        {
            // A body without a Rigidbody2D, such as the ground body, has null user data and never
            // counts as full kinematic. So a full-contact kinematic body touches a ground fixture,
            // while two static non-trigger fixtures do not touch.
            const auto fullKinematic = [](const b2Body* body)
            {
                const Rigidbody2D* rb = static_cast<const Rigidbody2D*>(body->GetUserData());
                return body->GetType() == b2_kinematicBody && rb != nullptr && rb->GetUseFullKinematicContacts();
            };
            if (!fullKinematic(bodyA) && !fullKinematic(bodyB) && !fixtureA->IsSensor() && !fixtureB->IsSensor())
                return false;
        }
        const Physics2DSettings* settings = GetPhysics2DSettings();
        // Without loaded settings the matrix is skipped and the pair collides.
        if (settings != nullptr && a->GetGameObjectPtr() != nullptr && b->GetGameObjectPtr() != nullptr &&
            settings->GetIgnoreLayerCollision(int(a->GetGameObject().GetLayer()), int(b->GetGameObject().GetLayer())))
            return false;
        return true;
    }
};

// Forwards the solver's four contact calls, on the stepping thread, to the contact tracking.
class PhysicsScene2D::WorldContactListener2D final : public b2ContactListener
{
  public:
    explicit WorldContactListener2D(PhysicsContacts2D& contacts) : m_Contacts(contacts) {}
    void BeginContact(b2Contact* contact) override { m_Contacts.BeginContact(*contact); }
    void EndContact(b2Contact* contact) override { m_Contacts.EndContact(*contact); }
    void PreSolve(b2Contact* contact, const b2Manifold*) override { m_Contacts.PreSolve(*contact); }
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override
    {
        m_Contacts.PostSolve(*contact, *impulse);
    }

  private:
    PhysicsContacts2D& m_Contacts;
};

// Members initialise in the order the header declares them, m_Contacts before m_Listener, so the
// tracking object exists when the listener binds to it.
PhysicsScene2D::PhysicsScene2D(int handle)
    : m_Handle(handle), m_Filter(std::make_unique<WorldContactFilter2D>()),
      m_Contacts(std::make_unique<PhysicsContacts2D>()),
      m_Listener(std::make_unique<WorldContactListener2D>(*m_Contacts))
{
    CreateWorld();
}

PhysicsScene2D::~PhysicsScene2D()
{
    DestroyWorld();
}

b2Body* PhysicsScene2D::CreateWorld()
{
    // Runs even when a world exists, so components attached to the old one must create their
    // bodies and fixtures again.
    DestroyWorld();
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, 0.0f);
    m_World = std::make_unique<b2World>(b2Vec2(gravity.x, gravity.y));
    m_World->SetContactFilter(m_Filter.get());
    m_World->SetContactListener(m_Listener.get());
    b2BodyDef ground;
    ground.type = b2_staticBody;
    ground.allowSleep = true;
    ground.awake = false;
    ground.fixedRotation = true;
    ground.freezeX = true;
    ground.freezeY = true;
    m_GroundBody = m_World->CreateBody(&ground);
    return m_GroundBody;
}

void PhysicsScene2D::DestroyWorld()
{
    // Lets the constructor's first CreateWorld, and a repeated call, pass through without a world.
    if (!m_World)
        return;
    // Detached first, so that contacts ending during the teardown do not reach the tracking.
    m_World->SetContactListener(nullptr);
    // Components still holding fixtures or bodies of this world let go of them: the world
    // frees them all.
    for (b2Body* body = m_World->GetBodyList(); body != nullptr; body = body->GetNext())
    {
        for (b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext())
            if (Collider2D* collider = static_cast<Collider2D*>(f->GetUserData()))
                collider->ForgetWorld();
        if (Rigidbody2D* rb = static_cast<Rigidbody2D*>(body->GetUserData()))
            rb->ForgetWorld();
    }
    for (std::vector<Rigidbody2D*>& list : m_Depths)
        list.clear();
    m_World->DestroyBody(m_GroundBody);
    m_GroundBody = nullptr;
    m_World.reset();
    // Nothing of the old world is tracked any more.
    m_Contacts = std::make_unique<PhysicsContacts2D>();
    // The listener keeps a reference to the tracking object, so it has to be rebuilt after each
    // replacement. References taken from GetContacts end here too.
    m_Listener = std::make_unique<WorldContactListener2D>(*m_Contacts);
}

bool PhysicsScene2D::IsEmpty() const
{
    if (!m_World)
        return true;
    // The count of 1 is the ground body itself; one more body, or one collider fixture on the
    // ground, makes the scene non-empty.
    return m_World->GetBodyCount() == 1 && m_World->GetJointCount() == 0 && m_GroundBody != nullptr &&
           m_GroundBody->GetFixtureCount() == 0 && m_GroundBody->GetJointList() == nullptr;
}

void PhysicsScene2D::InsertRigidbody(Rigidbody2D& body, int depth)
{
    // Removing first keeps a body in at most one list, so this call also serves to move it to a
    // new depth. Depth 70 lands in list 63 and depth -1 in list 0.
    RemoveRigidbody(body);
    m_Depths[std::clamp(depth, 0, kDepthLists - 1)].push_back(&body);
}

void PhysicsScene2D::RemoveRigidbody(Rigidbody2D& body)
{
    for (std::vector<Rigidbody2D*>& list : m_Depths)
    {
        auto found = std::find(list.begin(), list.end(), &body);
        if (found != list.end())
        {
            // Erasing keeps the order of the remaining entries. The search can stop here because a
            // body is listed once; an unlisted body is ignored.
            list.erase(found);
            return;
        }
    }
}

void PhysicsScene2D::StepWorld(int velocityIterations, int positionIterations, float step)
{
    if (!m_World)
        return;
    // Must come before Step, so that contacts reported during the step fall under the new count.
    m_Contacts->NextStep();
    m_World->Step(step, velocityIterations, positionIterations);
}
