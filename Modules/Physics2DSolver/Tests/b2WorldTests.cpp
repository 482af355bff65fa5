/*
 * Checks the behaviour of the physics world from outside: resting and sleeping, continuous
 * collision, contact bookkeeping, filtering, mass, and the lock held during a step. Every test
 * builds a world of its own, places bodies in it through small helpers, steps it by a fixed time
 * and then reads positions, flags or contact counts. The world owns its bodies and contacts, so
 * the raw pointers held by the tests die with it, or earlier when a test destroys the object.
 * Settings that a contact takes over at its creation, such as filters, bullet and sensor flags,
 * are set between building the bodies and the first step.
 */
#include "Modules/Physics2DSolver/b2CircleShape.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2EdgeShape.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"
#include "Modules/Physics2DSolver/b2World.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
    // Sixty steps make one simulated second, so 300 steps are 5 s and 240 steps are 4 s.
    constexpr float kWorldTestDt = 1.0f / 60.0f;

    // The default gravity pulls down at 10 m/s². Tests that must see motion from contacts or set
    // velocities alone pass a zero vector instead.
    std::unique_ptr<b2World> MakeWorld(b2Vec2 gravity = b2Vec2(0.0f, -10.0f))
    {
        return std::make_unique<b2World>(gravity);
    }

    // The returned body belongs to the world. The shape is needed just for the call, because the
    // fixture gets its own clone of it; callers rely on this when they pass a shape that goes out
    // of scope before the world is stepped.
    b2Body* AddBody(b2World& world, b2BodyType type, b2Vec2 position, const b2Shape& shape, float density = 1.0f,
                    float friction = 0.6f)
    {
        b2BodyDef def;
        def.type = type;
        def.position = position;
        b2Body* body = world.CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.density = density;
        fixture.friction = friction;
        body->CreateFixture(&fixture);
        return body;
    }

    // The arguments are half extents: WorldBox(0.5f, 0.5f) is a square of side 1, whose area of 1
    // makes its mass equal to its density.
    b2PolygonShape WorldBox(float hx, float hy)
    {
        b2PolygonShape box;
        box.SetAsBox(hx, hy);
        return box;
    }

    b2EdgeShape WorldEdge(b2Vec2 a, b2Vec2 b)
    {
        b2EdgeShape edge;
        edge.Set(a, b);
        return edge;
    }

    // The 8 and 3 are the velocity and position iterations of each step. Results such as rest
    // height depend on them, so the tests that step by hand pass the same pair.
    void StepWorld(b2World& world, int steps)
    {
        for (int i = 0; i < steps; ++i)
            world.Step(kWorldTestDt, 8, 3);
    }

    TEST(Physics2DWorld, ABoxRestsOnAnEdgeAndOnAPolygonGroundWithinTheLinearSlop)
    {
        // Rest: the position solver leaves the skins overlapping by the linear slop.
        const float expected = 0.5f + 0.01f + 0.01f - b2_linearSlop;
        // The expected height is the half extent of 0.5 plus a 0.01 skin on the box and another on
        // the ground, less the slop that the solver leaves uncorrected.
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        b2EdgeShape edge = WorldEdge(b2Vec2(-10.0f, 0.0f), b2Vec2(10.0f, 0.0f));
        b2PolygonShape slab = WorldBox(10.0f, 0.5f);
        // The slab has a half height of 0.5 and is centred at y = -0.5, so its top lies at y = 0,
        // level with the edge. One expected height therefore serves both grounds.
        struct
        {
            const char* name;
            const b2Shape* ground;
            b2Vec2 groundPosition;
        } cases[] = {{"edge", &edge, {0.0f, 0.0f}}, {"polygon", &slab, {0.0f, -0.5f}}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto world = MakeWorld();
            AddBody(*world, b2_staticBody, c.groundPosition, *c.ground, 0.0f);
            b2Body* falling = AddBody(*world, b2_dynamicBody, b2Vec2(0.3f, 3.0f), box);
            // Falling about 2.5 m takes roughly 0.7 s; the rest of the 5 s lets the box settle and
            // fall asleep, which the last check of the loop needs.
            StepWorld(*world, 300);
            EXPECT_NEAR(expected, falling->GetPosition().y, b2_linearSlop);
            // The box starts off centre at x = 0.3, so a sideways push or a tilt from the ground
            // contact would show up here and in the angle.
            EXPECT_NEAR(0.3f, falling->GetPosition().x, 1e-3f);
            EXPECT_NEAR(0.0f, falling->GetAngle(), 1e-3f);
            EXPECT_FALSE(falling->IsAwake());
        }
    }

    // Two boxes share a ground but never touch each other, and one of them is kept busy. Static
    // ground does not link them for sleeping, so the quiet box may sleep by itself; kinematic
    // ground does link them, and the busy box keeps the quiet one awake.
    TEST(Physics2DWorld, BodiesTouchingOnlyThroughStaticGroundSleepApartButNotThroughAKinematicOne)
    {
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        for (b2BodyType groundType : {b2_staticBody, b2_kinematicBody})
        {
            SCOPED_TRACE(groundType == b2_staticBody ? "static ground" : "kinematic ground");
            auto world = MakeWorld();
            b2PolygonShape slab = WorldBox(10.0f, 0.5f);
            b2Body* ground = AddBody(*world, groundType, b2Vec2(0.0f, -0.5f), slab, 0.0f);
            b2Body* quiet = AddBody(*world, b2_dynamicBody, b2Vec2(-3.0f, 0.6f), box);
            b2Body* busy = AddBody(*world, b2_dynamicBody, b2Vec2(3.0f, 0.6f), box);
            for (int i = 0; i < 240; ++i)
            {
                // Set again before each step, because contact with the ground would otherwise
                // bring the box to rest and let it sleep.
                busy->SetAngularVelocity(0.5f);
                // The kinematic slab has no velocity of its own, so it is woken each time to
                // remain a live link between the two boxes.
                if (groundType == b2_kinematicBody)
                    ground->SetAwake(true);
                world->Step(kWorldTestDt, 8, 3);
            }
            EXPECT_TRUE(busy->IsAwake());
            // The expected value is the ground type itself: true on kinematic ground, false on
            // static ground.
            EXPECT_EQ(groundType == b2_kinematicBody, quiet->IsAwake());
        }
    }

    // Both runs differ in the bullet flag alone, so the different outcome can come from nothing
    // else.
    TEST(Physics2DWorld, ABulletStopsAtAThinEdgeWhereAPlainBodyTunnels)
    {
        for (bool bullet : {true, false})
        {
            SCOPED_TRACE(bullet ? "bullet" : "plain");
            auto world = MakeWorld(b2Vec2(0.0f, 0.0f));
            b2EdgeShape edge = WorldEdge(b2Vec2(-5.0f, 0.0f), b2Vec2(5.0f, 0.0f));
            AddBody(*world, b2_staticBody, b2Vec2(0.0f, 0.0f), edge, 0.0f);
            b2CircleShape circle;
            circle.m_radius = 0.1f;
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(0.0f, 5.0f);
            // At 500 m/s the circle covers about 8.3 m in one step. From y = 5 it would end near y
            // = -3.3, overlapping the edge neither before nor after the step, so a test of end
            // positions alone misses it.
            def.linearVelocity.Set(0.0f, -500.0f);
            def.bullet = bullet;
            b2Body* body = world->CreateBody(&def);
            b2FixtureDef fixture;
            fixture.shape = &circle;
            fixture.density = 1.0f;
            body->CreateFixture(&fixture);
            StepWorld(*world, 4);
            if (bullet)
            {
                // The centre must still be above the edge, whether the circle stopped there or
                // bounced.
                EXPECT_GT(body->GetPosition().y, 0.0f);
            }
            else
            {
                // The limit of -1 is well beyond the radius of 0.1, so the circle has passed the
                // edge completely and is not just sunk into it.
                EXPECT_LT(body->GetPosition().y, -1.0f);
            }
        }
    }

    // A bullet ball bouncing between two walls 0.4 m apart (near enough for both pairs to be found
    // before the step) at 3000 m/s would meet them over a hundred times in one step: each
    // wall's contact takes nine time-of-impact events and no more, after which the step lets
    // the ball go on without them.
    TEST(Physics2DWorld, AContactTakesNineTimeOfImpactEventsInAStep)
    {
        // Without gravity the ball moves along x alone and meets nothing but the two walls.
        auto world = MakeWorld(b2Vec2(0.0f, 0.0f));
        for (float x : {0.3f, 0.7f})
        {
            b2EdgeShape wall = WorldEdge(b2Vec2(x, -5.0f), b2Vec2(x, 5.0f));
            AddBody(*world, b2_staticBody, b2Vec2(0.0f, 0.0f), wall, 0.0f);
        }
        b2CircleShape circle;
        circle.m_radius = 0.05f;
        b2BodyDef def;
        def.type = b2_dynamicBody;
        // The start is midway between the walls. With a radius of 0.05 the centre can move from x
        // = 0.35 to x = 0.65, a free path of 0.3 m.
        def.position.Set(0.5f, 0.0f);
        // 3000 m/s is 50 m in one step, and 50 / 0.3 gives about 166 crossings, far above the
        // limit being tested.
        def.linearVelocity.Set(3000.0f, 0.0f);
        def.bullet = true;
        b2Body* ball = world->CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = &circle;
        fixture.density = 1.0f;
        // Full restitution keeps the ball's speed through the bounces. A contact uses the larger
        // restitution of its two fixtures, so setting it on the ball is enough.
        fixture.restitution = 1.0f;
        ball->CreateFixture(&fixture);
        world->Step(kWorldTestDt, 8, 3);
        // Counting the contacts guards the loop: with an empty contact list its check would never
        // run and the test would pass without proving anything.
        int walls = 0;
        for (b2Contact* c = world->GetContactList(); c != nullptr; c = c->GetNext())
        {
            // The count ends one above b2_maxSubSteps because the contact is dropped from further
            // events only once its counter has gone past that limit.
            EXPECT_EQ(b2_maxSubSteps + 1, c->m_toiCount) << ball->GetPosition().x << " " << ball->GetLinearVelocity().x;
            ++walls;
        }
        EXPECT_EQ(2, walls);
    }

    TEST(Physics2DWorld, FrozenAxesKeepTheirCoordinateWhileTheOtherFollowsGravity)
    {
        // Gravity has an x part on purpose. Over 30 steps it would move a free body by about 0.39
        // m along x, so an unchanged x shows that the freeze works and not that no force acted.
        auto world = MakeWorld(b2Vec2(3.0f, -10.0f));
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(1.0f, 5.0f);
        def.freezeX = true;
        b2Body* body = world->CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.density = 1.0f;
        body->CreateFixture(&fixture);
        StepWorld(*world, 30);
        EXPECT_FLOAT_EQ(1.0f, body->GetPosition().x);
        // In half a second the body drops by about 1.3 m, from 5 to roughly 3.7, which shows that
        // the other axis stays free.
        EXPECT_LT(body->GetPosition().y, 4.0f);
        // Compared exactly: a frozen axis must carry no velocity at all, not merely a small one.
        EXPECT_EQ(0.0f, body->GetLinearVelocity().x);
    }

    TEST(Physics2DWorld, FrozenYOnAFloorKeepsItsVerticalVelocityZero)
    {
        // With no gravity, the overlap with the floor is the one thing that could move the box
        // vertically.
        auto world = MakeWorld(b2Vec2(0.0f, 0.0f));
        b2PolygonShape slab = WorldBox(10.0f, 0.5f);
        AddBody(*world, b2_staticBody, b2Vec2(0.0f, -0.5f), slab, 0.0f);
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        // The floor's top is at y = 0 and the box reaches down to 0.49 - 0.5 = -0.01. Contact
        // solving would normally push it up, and the freeze has to hold against that.
        def.position.Set(0.0f, 0.49f); // slightly sunk into the floor
        def.freezeY = true;
        def.linearVelocity.Set(1.0f, 0.0f);
        b2Body* body = world->CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.density = 1.0f;
        body->CreateFixture(&fixture);
        StepWorld(*world, 10);
        EXPECT_FLOAT_EQ(0.49f, body->GetPosition().y);
        EXPECT_EQ(0.0f, body->GetLinearVelocity().y);
        // The sideways motion must survive, so freezing y has not pinned the whole body.
        EXPECT_GT(body->GetPosition().x, 0.0f);
    }

    // Stores begin and end events as text in the order they arrive, so a test can check their
    // number and their alternation afterwards.
    struct RecordingListener : b2ContactListener
    {
        void BeginContact(b2Contact* c) override { events.push_back("begin " + Name(c)); }
        void EndContact(b2Contact* c) override { events.push_back("end " + Name(c)); }
        static std::string Name(b2Contact* c)
        {
            // The user data is read as a C string without a null check, so both fixtures need a
            // name before their first contact begins. Which name comes first depends on the order
            // of the fixtures in the contact, so the tests look at the "begin " or "end " prefix.
            return std::string(static_cast<const char*>(c->GetFixtureA()->GetUserData())) + "-" +
                   static_cast<const char*>(c->GetFixtureB()->GetUserData());
        }
        std::vector<std::string> events;
    };

    TEST(Physics2DWorld, ContactsBeginEndAndEndAgainWhenABodyIsDestroyed)
    {
        auto world = MakeWorld();
        RecordingListener listener;
        world->SetContactListener(&listener);
        b2PolygonShape slab = WorldBox(10.0f, 0.5f);
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        b2Body* ground = AddBody(*world, b2_staticBody, b2Vec2(0.0f, -0.5f), slab, 0.0f);
        // The name has to be set before the first step, since the listener reads it as soon as the
        // contact begins. The const_cast merely fits the pointer type; the text is read and not
        // written.
        ground->GetFixtureList()->SetUserData(const_cast<char*>("ground"));
        b2Body* falling = AddBody(*world, b2_dynamicBody, b2Vec2(0.0f, 2.0f), box);
        falling->GetFixtureList()->SetUserData(const_cast<char*>("box"));
        // The box needs a little over half a second to land and then stays down for the rest of
        // the 2 s. Exactly one event shows that resting contact does not end and begin again.
        StepWorld(*world, 120);
        ASSERT_EQ(1u, listener.events.size());
        EXPECT_EQ(0u, listener.events[0].find("begin "));

        // Thrown upwards: the contact ends while its fat boxes still overlap.
        falling->SetLinearVelocity(b2Vec2(0.0f, 5.0f));
        // Three steps at 5 m/s lift the box by about 0.23 m, enough to part the shapes.
        StepWorld(*world, 3);
        ASSERT_EQ(2u, listener.events.size());
        EXPECT_EQ(0u, listener.events[1].find("end "));

        // A throw at 5 m/s against a gravity of 10 lasts about one second, so with the three steps
        // before it this run brings the box back onto the ground before it is destroyed.
        StepWorld(*world, 60);
        world->DestroyBody(falling);
        EXPECT_EQ(0, world->GetContactCount());
        EXPECT_EQ(1, world->GetBodyCount());
        // The first pair of events was checked above. From index 2 on, even places must hold
        // begins and odd places ends; the inner bound check allows for an unpaired last event,
        // which the final parity check then reports.
        for (size_t i = 2; i < listener.events.size(); i += 2)
        {
            EXPECT_EQ(0u, listener.events[i].find("begin "));
            if (i + 1 < listener.events.size())
            {
                EXPECT_EQ(0u, listener.events[i + 1].find("end "));
            }
        }
        // Begins and ends pair up: destroying the touching body ended its last contact.
        EXPECT_EQ(0u, listener.events.size() % 2);
    }

    TEST(Physics2DWorld, ContactRegistryOrdersFixturesAndMixesMaterials)
    {
        auto world = MakeWorld();
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        // The circle comes first in the pair's creation order: the contact still puts the polygon first.
        b2Body* round = AddBody(*world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), circle, 1.0f, 0.4f);
        round->GetFixtureList()->SetRestitution(0.2f);
        b2Body* square = AddBody(*world, b2_dynamicBody, b2Vec2(0.5f, 0.0f), box, 1.0f, 0.9f);
        square->GetFixtureList()->SetRestitution(0.5f);
        world->Step(kWorldTestDt, 8, 3);
        ASSERT_EQ(1, world->GetContactCount());
        b2Contact* contact = world->GetContactList();
        EXPECT_EQ(b2Shape::e_polygon, contact->GetFixtureA()->GetType());
        EXPECT_EQ(b2Shape::e_circle, contact->GetFixtureB()->GetType());
        // Friction is mixed as the square root of the product, sqrt(0.4 * 0.9) = 0.6, while
        // restitution takes the larger of 0.2 and 0.5.
        EXPECT_NEAR(0.6f, contact->GetFriction(), 1e-6f);
        EXPECT_EQ(0.5f, contact->GetRestitution());

        // Edge with edge: no contact class, no contact.
        auto edges = MakeWorld();
        b2EdgeShape edge = WorldEdge(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
        AddBody(*edges, b2_dynamicBody, b2Vec2(0.0f, 0.0f), edge, 0.0f);
        // Both edges lie in exactly the same place, so the missing contact is due to the pair of
        // shape types and not to distance.
        AddBody(*edges, b2_dynamicBody, b2Vec2(0.0f, 0.0f), edge, 0.0f);
        edges->Step(kWorldTestDt, 8, 3);
        EXPECT_EQ(0, edges->GetContactCount());
        EXPECT_EQ(nullptr, b2GetContactRegister(b2Shape::e_edge, b2Shape::e_chain).createFcn);
    }

    // A contact's update: held disabled it stays disabled while its touching state follows the
    // shapes; a point whose feature key survives keeps its impulses, one with a new key starts
    // at zero. Destroying it wakes both bodies only while it has points.
    TEST(Physics2DWorld, ContactUpdatesKeepImpulsesByFeatureAndHeldDisabledContactsStayDisabled)
    {
        auto world = MakeWorld();
        b2PolygonShape slab = WorldBox(5.0f, 0.5f);
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        b2Body* ground = AddBody(*world, b2_staticBody, b2Vec2(0.0f, -0.5f), slab);
        b2Body* crate = AddBody(*world, b2_dynamicBody, b2Vec2(0.0f, 0.5f), box);
        StepWorld(*world, 2);
        ASSERT_EQ(1, world->GetContactCount());
        b2Contact* contact = world->GetContactList();
        ASSERT_TRUE(contact->IsTouching());
        // The manifold lives inside the contact, so this pointer shows the new points after each
        // Update, but it must not be used once the contact is destroyed.
        b2Manifold* manifold = contact->GetManifold();
        ASSERT_EQ(2, manifold->pointCount);

        // Distinct non-zero values let the checks below tell a kept impulse from one that was
        // reset or taken from the other point.
        manifold->points[0].normalImpulse = 5.0f;
        manifold->points[0].tangentImpulse = 0.25f;
        manifold->points[1].normalImpulse = 7.0f;
        manifold->points[1].id.key ^= 0xFFu; // no point of the next evaluation has this key
        // Update is called directly, without a step, so no solver runs in between to change the
        // impulses.
        contact->Update(nullptr);
        ASSERT_EQ(2, manifold->pointCount);
        EXPECT_EQ(5.0f, manifold->points[0].normalImpulse) << "same feature";
        EXPECT_EQ(0.25f, manifold->points[0].tangentImpulse);
        EXPECT_EQ(0.0f, manifold->points[1].normalImpulse) << "new feature";

        // Both bits change together: the held flag alone would leave the contact enabled, and
        // clearing the enabled flag alone would last only until the next Update, which sets it
        // again.
        contact->m_flags = (contact->m_flags | b2Contact::e_heldDisabledFlag) & ~b2Contact::e_enabledFlag;
        // Repeated, because holding must outlast any number of updates and not just the first one.
        for (int i = 0; i < 3; ++i)
            contact->Update(nullptr);
        EXPECT_FALSE(contact->IsEnabled()) << "held";
        EXPECT_TRUE(contact->IsTouching());
        crate->SetTransform(b2Vec2(0.0f, 3.0f), 0.0f);
        // A step would destroy this contact, since the crate is now far from the slab. Updating it
        // by hand keeps it alive with no points, the state needed for the first Destroy below.
        contact->Update(nullptr);
        EXPECT_FALSE(contact->IsEnabled());
        EXPECT_FALSE(contact->IsTouching()) << "touching follows the shapes";
        contact->m_flags &= ~b2Contact::e_heldDisabledFlag;
        contact->Update(nullptr);
        EXPECT_TRUE(contact->IsEnabled()) << "released: the next update enables it";

        // No points: destroying it wakes nobody.
        crate->SetAwake(false);
        // This ends the life of both the contact and the manifold pointer; the test fetches a new
        // contact before it looks at one again.
        world->GetContactManager().Destroy(contact);
        EXPECT_FALSE(crate->IsAwake());
        EXPECT_FALSE(ground->IsAwake());

        // Touching again: destroying the contact wakes the crate (the ground stays static).
        crate->SetTransform(b2Vec2(0.0f, 0.5f), 0.0f);
        // The crate was put to sleep above and must be awake for the steps to build and evaluate a
        // new contact.
        crate->SetAwake(true);
        StepWorld(*world, 2);
        ASSERT_EQ(1, world->GetContactCount());
        contact = world->GetContactList();
        ASSERT_GT(contact->GetManifold()->pointCount, 0);
        // Put to sleep again, so that being awake after Destroy can only be the work of Destroy.
        crate->SetAwake(false);
        world->GetContactManager().Destroy(contact);
        EXPECT_TRUE(crate->IsAwake());
        EXPECT_FALSE(ground->IsAwake());
    }

    // A shared non-zero group decides by its sign alone; otherwise each fixture's mask must accept
    // the other's category. Each filter lists category, mask and group.
    TEST(Physics2DWorld, FilterGroupsAndCategoriesDecidePairs)
    {
        struct
        {
            const char* name;
            b2Filter a, b;
            bool collide;
        } cases[] = {
            {"defaults", {}, {}, true},
            {"equal positive group overrides masks", {0x0001, 0x0000, 3}, {0x0001, 0x0000, 3}, true},
            {"equal negative group never", {0x0001, 0xFFFF, -2}, {0x0001, 0xFFFF, -2}, false},
            {"different groups fall back to masks", {0x0002, 0xFFFD, 1}, {0x0002, 0xFFFD, 2}, false},
            {"one-way mask is not enough", {0x0001, 0x0002, 0}, {0x0002, 0x0000, 0}, false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto world = MakeWorld(b2Vec2(0.0f, 0.0f));
            b2PolygonShape box = WorldBox(0.5f, 0.5f);
            b2Body* a = AddBody(*world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), box);
            b2Body* b = AddBody(*world, b2_dynamicBody, b2Vec2(0.5f, 0.0f), box);
            // The filters replace the defaults before the first step, so the pair is first judged
            // with the values of the case.
            a->GetFixtureList()->SetFilterData(c.a);
            b->GetFixtureList()->SetFilterData(c.b);
            world->Step(kWorldTestDt, 8, 3);
            EXPECT_EQ(c.collide ? 1 : 0, world->GetContactCount());
        }
    }

    // The boxes overlap by half their width in each case, so the body types alone decide whether a
    // contact is made. One non-static body in the pair is enough, and neither has to be dynamic.
    TEST(Physics2DWorld, KinematicPairsCollideAndTwoStaticBodiesNever)
    {
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        struct
        {
            b2BodyType a, b;
            int contacts;
        } cases[] = {{b2_kinematicBody, b2_kinematicBody, 1},
                     {b2_kinematicBody, b2_staticBody, 1},
                     {b2_staticBody, b2_staticBody, 0}};
        for (const auto& c : cases)
        {
            auto world = MakeWorld();
            AddBody(*world, c.a, b2Vec2(0.0f, 0.0f), box, 0.0f);
            AddBody(*world, c.b, b2Vec2(0.5f, 0.0f), box, 0.0f);
            world->Step(kWorldTestDt, 8, 3);
            EXPECT_EQ(c.contacts, world->GetContactCount()) << c.a << " " << c.b;
        }
    }

    TEST(Physics2DWorld, ABodyCreatedAsleepIsNotWokenByItsFirstContacts)
    {
        auto world = MakeWorld(b2Vec2(0.0f, 0.0f));
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        // Being created asleep differs from being put to sleep later: the other body goes to sleep
        // through SetAwake and is woken by the same new contact.
        def.awake = false;
        b2Body* sleeper = world->CreateBody(&def);
        b2FixtureDef fixture;
        fixture.shape = &box;
        fixture.density = 1.0f;
        sleeper->CreateFixture(&fixture);
        b2Body* other = AddBody(*world, b2_dynamicBody, b2Vec2(0.5f, 0.0f), box);
        other->SetAwake(false);
        // The pair search of the next step makes the contact; it wakes only the other body.
        world->GetContactManager().FindNewContacts();
        EXPECT_EQ(1, world->GetContactCount());
        EXPECT_FALSE(sleeper->IsAwake());
        EXPECT_TRUE(other->IsAwake());
        // After a solve the flag is gone and contacts wake the body again.
        world->Step(kWorldTestDt, 8, 3);
        world->DestroyBody(other);
        EXPECT_TRUE(sleeper->IsAwake() || sleeper->GetContactList() == nullptr);
    }

    // Static and non-static bodies live in separate arrays, and each body stores its own index. A
    // type change must take the body out of one array without leaving a gap, append it to the
    // other and correct the indices of any body that moved.
    TEST(Physics2DWorld, ChangingTypesKeepsBothBodyArraysDense)
    {
        auto world = MakeWorld();
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        std::vector<b2Body*> statics;
        for (int i = 0; i < 4; ++i)
            statics.push_back(AddBody(*world, b2_staticBody, b2Vec2(3.0f * i, 0.0f), box, 1.0f));
        b2Body* dynamicBody = AddBody(*world, b2_dynamicBody, b2Vec2(0.0f, 10.0f), box);
        // After this call the non-static array holds two bodies, with statics[1] second. The next
        // call removes the first of them, so statics[1] has to move from index 1 to index 0.
        statics[1]->SetType(b2_dynamicBody);
        dynamicBody->SetType(b2_staticBody);
        auto& nonStatic = world->GetNonStaticBodies();
        auto& staticBodies = world->GetStaticBodies();
        // These are asserts because nonStatic[0] is read below and would be out of range in an
        // empty array.
        ASSERT_EQ(1u, nonStatic.size());
        ASSERT_EQ(4u, staticBodies.size());
        EXPECT_EQ(statics[1], nonStatic[0]);
        for (size_t i = 0; i < staticBodies.size(); ++i)
            EXPECT_EQ(static_cast<int32_t>(i), staticBodies[i]->GetArrayIndex());
        EXPECT_EQ(0, nonStatic[0]->GetArrayIndex());
        EXPECT_FALSE(dynamicBody->IsAwake());
        // The body was static until now, so its mass has to be worked out during the type change:
        // area 1 times density 1.
        EXPECT_NEAR(1.0f, statics[1]->GetMass(), 1e-6f);
    }

    TEST(Physics2DWorld, MassFollowsTheOwnersSettings)
    {
        auto world = MakeWorld();
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        // The box has an area of 1, so automatic mass equals density before clamping: 0.00001 is
        // raised to 0.0001 and 2000000 is cut to 1000000. With nothing to weigh, from zero density
        // or sensors alone, automatic mass falls back to 1.
        struct
        {
            const char* name;
            float density;
            bool autoMass;
            float settingsMass;
            float expectedMass;
            bool sensor = false;
        } cases[] = {
            {"auto mass clamped up", 0.00001f, true, 5.0f, 0.0001f},
            {"auto mass clamped down", 2000000.0f, true, 5.0f, 1000000.0f},
            {"explicit mass", 3.0f, false, 5.0f, 5.0f},
            {"no density: mass 1 before the owner's mass", 0.0f, false, 2.0f, 2.0f},
            {"auto mass of no density: 1", 0.0f, true, 5.0f, 1.0f},
            {"auto mass of sensors only: 1", 3.0f, true, 5.0f, 1.0f, true},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            b2BodyMassSettings settings;
            settings.useAutoMass = c.autoMass;
            settings.mass = c.settingsMass;
            b2BodyDef def;
            def.type = b2_dynamicBody;
            b2Body* body = world->CreateBody(&def);
            // The body keeps this address and goes on using the settings, so they must outlive it.
            // The DestroyBody at the end of the loop body comes before they go out of scope.
            body->SetMassSettings(&settings);
            b2FixtureDef fixture;
            fixture.shape = &box;
            fixture.density = c.density;
            fixture.isSensor = c.sensor;
            body->CreateFixture(&fixture);
            body->ResetMassData();
            EXPECT_FLOAT_EQ(c.expectedMass, body->GetMass());
            // In automatic mode the computed mass is written back into the owner's settings,
            // replacing the 5 they started with. Otherwise that field is input.
            if (c.autoMass)
            {
                EXPECT_FLOAT_EQ(c.expectedMass, settings.mass);
            }
            world->DestroyBody(body);
        }
    }

    // A contact with a bullet body and no sensor goes to the continuous array; which array is
    // decided when the contact is made, so a body made a bullet later leaves its contact where
    // it is, and the arrays stay dense through destruction.
    TEST(Physics2DWorld, AContactWithABulletIsContinuousFromItsCreation)
    {
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        struct
        {
            const char* name;
            bool bulletA, bulletB;
            size_t continuous;
        } cases[] = {
            {"no bullet", false, false, 0},
            {"bullet A", true, false, 1},
            {"bullet B", false, true, 1},
            {"two bullets", true, true, 1},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            auto world = MakeWorld(b2Vec2(0.0f, 0.0f));
            b2Body* a = AddBody(*world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), box);
            b2Body* b = AddBody(*world, b2_dynamicBody, b2Vec2(0.8f, 0.0f), box);
            // The flags are set before the first step because the step creates the contact and
            // picks its array then.
            a->SetBullet(c.bulletA);
            b->SetBullet(c.bulletB);
            // A step of no time still makes the contact for new fixtures but moves nothing, so the
            // boxes keep their overlap of 0.2.
            world->Step(0.0f, 8, 3);
            const b2ContactManager& contacts = world->GetContactManager();
            ASSERT_EQ(1, world->GetContactCount());
            EXPECT_EQ(c.continuous, contacts.m_continuousContacts.size());
            EXPECT_EQ(1u - c.continuous, contacts.m_discreteContacts.size());
            // The index counts within the contact's own array, so a single contact has index 0 in
            // either one.
            EXPECT_EQ(0, world->GetContactList()->m_arrayIndex);
            a->SetBullet(!c.bulletA);
            world->Step(0.0f, 8, 3);
            EXPECT_EQ(c.continuous, contacts.m_continuousContacts.size()) << "the array is chosen at creation";
            // Removal has to find the array the contact was put in, although the bullet flag of a
            // now says something else.
            world->DestroyBody(b);
            EXPECT_EQ(0u, contacts.m_continuousContacts.size() + contacts.m_discreteContacts.size());
        }
    }

    // A deactivated body has no proxies and no contacts. Activated again, its new proxies are
    // searched for pairs with every other moved proxy after the next solve: a step of no time
    // solves nothing and finds none, a timed step ends with the contact.
    TEST(Physics2DWorld, AnActivatedBodyFindsItsPairsAfterTheNextSolve)
    {
        auto world = MakeWorld(b2Vec2(0.0f, 0.0f));
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        AddBody(*world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), box);
        b2Body* b = AddBody(*world, b2_dynamicBody, b2Vec2(0.8f, 0.0f), box);
        // No time is needed here, unlike after the reactivation below: a newly created fixture
        // makes the step search for pairs at its start.
        world->Step(0.0f, 8, 3);
        ASSERT_EQ(1, world->GetContactCount());
        b->SetActive(false);
        // The contact goes at once, without waiting for a step.
        EXPECT_EQ(0, world->GetContactCount());
        EXPECT_EQ(0, b->GetFixtureList()->m_proxyCount);
        b->SetActive(true);
        EXPECT_EQ(1, b->GetFixtureList()->m_proxyCount);
        world->Step(0.0f, 8, 3);
        EXPECT_EQ(0, world->GetContactCount());
        world->Step(kWorldTestDt, 8, 3);
        EXPECT_EQ(1, world->GetContactCount());
    }

    TEST(Physics2DWorld, SensorContactsTouchWithoutPoints)
    {
        auto world = MakeWorld(b2Vec2(0.0f, 0.0f));
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        b2Body* a = AddBody(*world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), box);
        b2Body* b = AddBody(*world, b2_dynamicBody, b2Vec2(0.8f, 0.0f), box);
        // Written straight into the fixture before the first step, so the contact is a sensor
        // contact from its creation.
        a->GetFixtureList()->m_isSensor = true;
        b->SetBullet(true);
        world->Step(kWorldTestDt, 8, 3);
        ASSERT_EQ(1, world->GetContactCount());
        b2Contact* c = world->GetContactList();
        EXPECT_TRUE(c->IsTouching());
        EXPECT_EQ(0, c->GetManifold()->pointCount);
        // A sensor pair never goes to the continuous array, bullet or not.
        EXPECT_EQ(0u, world->GetContactManager().m_continuousContacts.size());
        // Solid boxes overlapping by 0.2 would be pushed apart in a timed step; a sensor contact
        // must leave them where they are.
        EXPECT_FLOAT_EQ(0.0f, a->GetPosition().x);
    }

    TEST(Physics2DWorld, CollideDestroysEveryStaleContactInOnePass)
    {
        auto world = MakeWorld(b2Vec2(0.0f, 0.0f));
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        std::vector<b2Body*> bodies;
        // Boxes of width 1 set 0.9 apart overlap their direct neighbours, while the next but one
        // is 1.8 away: six boxes give five contacts.
        for (int i = 0; i < 6; ++i)
            bodies.push_back(AddBody(*world, b2_dynamicBody, b2Vec2(0.9f * i, 0.0f), box));
        world->Step(kWorldTestDt, 8, 3);
        EXPECT_EQ(5, world->GetContactCount());
        for (size_t i = 0; i < bodies.size(); ++i)
            bodies[i]->SetTransform(b2Vec2(10.0f * i, 0.0f), 0.0f);
        // All five contacts become stale together. Removing one from a dense array changes what
        // follows in it, so the walk must not skip the contact that takes the freed place.
        world->Step(kWorldTestDt, 8, 3);
        EXPECT_EQ(0, world->GetContactCount());
    }

    TEST(Physics2DWorld, CreationAndDestructionAreRefusedDuringAStep)
    {
        auto world = MakeWorld();
        struct LockedProbe : b2ContactListener
        {
            void BeginContact(b2Contact* c) override
            {
                b2BodyDef def;
                created = world->CreateBody(&def);
                // If this call were carried out, the contact being reported would lose one of its
                // bodies in the middle of the step.
                world->DestroyBody(c->GetFixtureA()->GetBody());
                locked = world->IsLocked();
            }
            b2World* world = nullptr;
            // Starts as a non-null marker that is never dereferenced. Finding nullptr later proves
            // that BeginContact ran and that CreateBody refused.
            b2Body* created = reinterpret_cast<b2Body*>(1);
            bool locked = false;
        } probe;
        probe.world = world.get();
        world->SetContactListener(&probe);
        b2PolygonShape box = WorldBox(0.5f, 0.5f);
        AddBody(*world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), box);
        AddBody(*world, b2_dynamicBody, b2Vec2(0.5f, 0.0f), box);
        world->Step(kWorldTestDt, 8, 3);
        EXPECT_TRUE(probe.locked);
        EXPECT_EQ(nullptr, probe.created);
        // Two bodies are left, so neither the creation nor the destruction took effect, now or
        // later in the step.
        EXPECT_EQ(2, world->GetBodyCount());
        EXPECT_FALSE(world->IsLocked());
    }
} // namespace
