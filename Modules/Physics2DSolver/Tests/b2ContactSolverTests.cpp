// The contact solver's set-up of one resting contact, read from its constraint: frozen axes
// scale the inverse masses along the normal, restitution biases only impacts faster than the
// velocity threshold, and a frozen axis stays still through warm starting and the iterations.
#include "Modules/Physics2DSolver/b2CircleShape.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2ContactSolver.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"
#include "Modules/Physics2DSolver/b2StackAllocator.h"
#include "Modules/Physics2DSolver/b2World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
    // Bodies whose contacts are found and collided but not solved (a step of no time), with the
    // solver's arrays laid out in island order: index i is the i-th body made.
    struct UnsolvedScene
    {
        // No gravity, so the separations and velocities that a test sees are those it set up
        // itself.
        b2World world{b2Vec2(0.0f, 0.0f)};
        std::vector<b2Body*> bodies;
        std::vector<b2Position> positions;
        std::vector<b2Velocity> velocities;
        std::vector<b2Contact*> contacts;
        b2StackAllocator allocator{kMemPhysics2D};

        b2Body* Add(b2BodyType type, const b2Shape& shape, b2Vec2 at)
        {
            b2BodyDef def;
            def.type = type;
            def.position = at;
            b2Body* body = world.CreateBody(&def);
            b2FixtureDef fixture;
            fixture.shape = &shape;
            fixture.density = 1.0f;
            body->CreateFixture(&fixture);
            bodies.push_back(body);
            return body;
        }
        // Returns -1 for a body that Add didn't make. Such an index would point outside the
        // position and velocity arrays, so bodies with contacts must come from Add.
        int32_t IndexOf(const b2Body* body) const
        {
            for (size_t i = 0; i < bodies.size(); ++i)
                if (bodies[i] == body)
                    return int32_t(i);
            return -1;
        }
        // Call this once, after the last Add: it appends to the arrays, so a second call would
        // double the contacts and shift nothing into their place. The step of zero time finds and
        // collides the contacts, and then each contact learns where its two bodies sit in the
        // arrays.
        void Collide()
        {
            world.Step(0.0f, 8, 3);
            for (b2Contact* c = world.GetContactList(); c != nullptr; c = c->GetNext())
            {
                c->m_islandIndexA = IndexOf(c->GetFixtureA()->GetBody());
                c->m_islandIndexB = IndexOf(c->GetFixtureB()->GetBody());
                contacts.push_back(c);
            }
            for (b2Body* body : bodies)
            {
                // The solver works on centres of mass and angles, so the sweep is copied and not
                // the body's origin. Positions and velocities share the index of bodies.
                positions.push_back({body->m_sweep.c, body->m_sweep.a});
                velocities.push_back({b2Vec2(0.0f, 0.0f), 0.0f});
            }
        }
        // The definition points into the scene's own vectors. Whatever the solver writes is read
        // back from scene.positions, while the bodies in the world stay where they were. The
        // vectors must not grow while a solver uses them, and Collide has to come first, or there
        // is nothing to solve.
        b2ContactSolverDef Def()
        {
            b2ContactSolverDef def;
            def.step.dt = 1.0f / 60.0f;
            def.step.inv_dt = 60.0f;
            def.step.dtRatio = 1.0f;
            def.step.velocityIterations = 8;
            def.step.positionIterations = 3;
            def.step.warmStarting = false;
            def.contacts = contacts.data();
            def.count = int32_t(contacts.size());
            def.positions = positions.data();
            def.velocities = velocities.data();
            def.allocator = &allocator;
            return def;
        }
    };

    // A ball of radius 0.5 sunk into a floor whose top (with the polygon skin) is at 0.51.
    constexpr float kFloorTop = 0.5f + 0.01f;

    TEST(Physics2DContactSolver, APositionPassCorrectsAShareOfThePenetrationPastTheSlopUpToTheLimit)
    {
        // A pass moves the ball by a share of the depth beyond the 0.005 slop, with a ceiling of
        // 0.2. In a normal pass 0.8 gives 0.2 * 0.795 = 0.159; at impact 0.75 * 0.795 = 0.596 is
        // cut to 0.2. The solved flag judges the depth found before the push: 0.01 at impact ends
        // at 0.00625, within the limit of 0.0075, and still returns false.
        struct Case
        {
            const char* name;
            float penetration;
            bool timeOfImpact;
            float lift; // -C: how far the ball rises after one pass
            bool solved;
        } const cases[] = {
            {"0.1 deep: 0.2 of (0.1 - 0.005)", 0.1f, false, 0.019f, false},
            {"0.01 deep: within three slops", 0.01f, false, 0.001f, true},
            {"0.8 deep: not yet at the limit", 0.8f, false, 0.159f, false},
            {"0.8 deep at impact: 0.75 of it clamped to 0.2", 0.8f, true, 0.2f, false},
            {"0.01 deep at impact: past one and a half slops", 0.01f, true, 0.00375f, false},
            {"0.006 deep at impact: within one and a half slops", 0.006f, true, 0.00075f, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            UnsolvedScene scene;
            b2PolygonShape slab;
            slab.SetAsBox(5.0f, 0.5f);
            scene.Add(b2_staticBody, slab, b2Vec2(0.0f, 0.0f));
            b2CircleShape ball;
            ball.m_radius = 0.5f;
            // At a depth of 0.1 the centre is at 0.51 + 0.5 - 0.1 = 0.91, so the depth is counted
            // from the skin and not from the slab's core.
            const float y = kFloorTop + 0.5f - c.penetration;
            scene.Add(b2_dynamicBody, ball, b2Vec2(0.0f, y));
            scene.Collide();
            ASSERT_EQ(scene.contacts.size(), 1u);
            b2ContactSolverDef def = scene.Def();
            b2ContactSolver solver(&def);
            // 0 and 1 are the island indices of the floor and the ball, which follow from the
            // order of the two Add calls.
            const bool solved =
                c.timeOfImpact ? solver.SolveTOIPositionConstraints(0, 1) : solver.SolvePositionConstraints();
            EXPECT_EQ(solved, c.solved);
            // The floor has no inverse mass and the push goes through the ball's centre, so the
            // whole correction shows up as a vertical move of the ball, with no sideways part.
            EXPECT_NEAR(scene.positions[1].c.y - y, c.lift, 2e-6f);
            EXPECT_EQ(scene.positions[1].c.x, 0.0f);
            EXPECT_EQ(scene.positions[0].c.y, 0.0f) << "the floor stays";
        }
    }

    TEST(Physics2DContactSolver, AnImpactsPositionPassMovesOnlyItsTwoBodies)
    {
        // A ball sunk into the floor with a second ball sunk into it from above; the impact is
        // the first ball's with the floor, so the second acts as if infinitely heavy.
        UnsolvedScene scene;
        b2PolygonShape slab;
        slab.SetAsBox(5.0f, 0.5f);
        scene.Add(b2_staticBody, slab, b2Vec2(0.0f, 0.0f));
        b2CircleShape ball;
        ball.m_radius = 0.5f;
        // The low centre is at 0.91 and the high one 0.9 above it. Two radii add up to 1.0, so the
        // balls overlap by 0.1, the same depth as the lower ball has in the floor.
        const b2Vec2 low(0.0f, kFloorTop + 0.5f - 0.1f);
        const b2Vec2 high = low + b2Vec2(0.0f, 0.9f);
        scene.Add(b2_dynamicBody, ball, low);
        scene.Add(b2_dynamicBody, ball, high);
        scene.Collide();
        ASSERT_EQ(scene.contacts.size(), 2u);
        {
            b2ContactSolverDef def = scene.Def();
            b2ContactSolver solver(&def);
            EXPECT_FALSE(solver.SolveTOIPositionConstraints(0, 1));
        }
        // Both contacts act on the lower ball, the floor's upwards and the upper ball's downwards,
        // so the check asks for a net rise and not for an exact height.
        EXPECT_GT(scene.positions[1].c.y, low.y + 0.01f);
        // Exact comparison is right here: a body outside the impact gets zero inverse mass, so its
        // corrections are zero and not merely small.
        EXPECT_EQ(scene.positions[2].c.x, high.x);
        EXPECT_EQ(scene.positions[2].c.y, high.y);
        EXPECT_EQ(scene.positions[2].a, 0.0f);

        // The same pass outside an impact pushes the upper ball too.
        scene.positions[1].c = low;
        {
            // The lower ball has been put back and the upper one never moved, so this pass starts
            // from the same depths as the first and differs only in which bodies may move.
            b2ContactSolverDef def = scene.Def();
            b2ContactSolver solver(&def);
            solver.SolvePositionConstraints();
        }
        EXPECT_GT(scene.positions[2].c.y, high.y);
    }

    TEST(Physics2DContactSolver, TwoContactPointsTooCloseToTellApartAreSolvedAsOne)
    {
        // The block solver needs the 2 by 2 matrix K of the two points to be invertible in floats.
        // For the wide box (mass 1, inertia 1/6, points at x = -0.5 and 0.5) K has 2.5 on the
        // diagonal and -0.5 beside it, with determinant 6. For the narrow box the entries agree to
        // a few parts in a million, the determinant nearly vanishes, and the second point is
        // dropped.
        struct Case
        {
            const char* name;
            float halfWidth;
            int32_t solvedPoints;
        } const cases[] = {
            {"a box a metre wide: both points, by the block solver", 0.5f, 2},
            {"a box a millimetre wide: the first point only", 0.0005f, 1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            UnsolvedScene scene;
            b2PolygonShape slab;
            slab.SetAsBox(5.0f, 0.5f);
            scene.Add(b2_staticBody, slab, b2Vec2(0.0f, 0.0f));
            b2PolygonShape box;
            box.SetAsBox(c.halfWidth, 0.5f);
            scene.Add(b2_dynamicBody, box, b2Vec2(0.0f, 1.0f));
            scene.Collide();
            ASSERT_EQ(scene.contacts.size(), 1u);
            // The manifold has two points in both rows, so a count of one further down comes from
            // the solver and not from the collision.
            ASSERT_EQ(scene.contacts[0]->GetManifold()->pointCount, 2);
            b2ContactSolverDef def = scene.Def();
            b2ContactSolver solver(&def);
            // This call builds K and its inverse and decides whether the second point stays, so
            // the constraint must be read after it.
            solver.InitializeVelocityConstraints();
            const b2ContactVelocityConstraint& vc = solver.m_velocityConstraints[0];
            EXPECT_EQ(vc.pointCount, c.solvedPoints);
            if (c.solvedPoints == 2)
            {
                // K and its inverse multiply to the identity.
                const b2Vec2 col1 = b2Mul(vc.K, vc.normalMass.ex);
                const b2Vec2 col2 = b2Mul(vc.K, vc.normalMass.ey);
                EXPECT_NEAR(col1.x, 1.0f, 1e-5f);
                EXPECT_NEAR(col1.y, 0.0f, 1e-5f);
                EXPECT_NEAR(col2.x, 0.0f, 1e-5f);
                EXPECT_NEAR(col2.y, 1.0f, 1e-5f);
            }
            else
            {
                EXPECT_EQ(vc.K.ex.x, 0.0f) << "no block matrix";
            }
        }
    }

    TEST(Physics2DContactSolver, FrozenAxesScaleTheInverseMassAndRestitutionBiasesOnlyFastImpacts)
    {
        // With y frozen a body can move along x only. On a level floor the normal (0, 1) has no x
        // part, so the inverse mass along it is 0; the normal (0.6, 0.8) has 0.6, which gives 1 /
        // 0.6 = 1.667 times the body's own. The bias is restitution times approach speed: 0.5 * 2
        // = 1, while an approach of 0.5 is under the threshold and gives 0 instead of 0.25.
        struct Case
        {
            const char* name;
            bool freezeY;
            float slope;    // the ground's angle: its top normal is (-sin, cos)
            float approach; // the box's speed towards the ground, along the normal
            float restitution;
            float massRatio; // adjusted inverse mass / the body's own
            float bias;
        } const cases[] = {
            {"free on a floor", false, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
            {"y frozen on a floor", true, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
            {"y frozen on a slope of normal (0.6, 0.8)", true, -std::asin(0.6f), 0.0f, 0.0f, 1.0f / 0.6f, 0.0f},
            {"slower than the threshold", false, 0.0f, 0.5f, 0.5f, 1.0f, 0.0f},
            {"faster than the threshold", false, 0.0f, 2.0f, 0.5f, 1.0f, 1.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            b2World world(b2Vec2(0.0f, 0.0f));
            const b2Vec2 up(-std::sin(c.slope), std::cos(c.slope));
            b2PolygonShape slab;
            slab.SetAsBox(5.0f, 0.5f);
            b2BodyDef groundDef;
            groundDef.angle = c.slope;
            b2Body* ground = world.CreateBody(&groundDef);
            b2FixtureDef groundFixture;
            groundFixture.shape = &slab;
            ground->CreateFixture(&groundFixture);

            b2PolygonShape square;
            square.SetAsBox(0.5f, 0.5f);
            b2BodyDef boxDef;
            boxDef.type = b2_dynamicBody;
            boxDef.angle = c.slope;
            // Both shapes are half a unit thick along the normal, so 0.995 sinks the box 0.005
            // into the slab. Sharing the slab's angle makes it lie flat on the slope.
            boxDef.position = 0.995f * up;
            b2Body* box = world.CreateBody(&boxDef);
            b2FixtureDef boxFixture;
            boxFixture.shape = &square;
            boxFixture.density = 1.0f;
            boxFixture.restitution = c.restitution;
            box->CreateFixture(&boxFixture);
            // The freeze has to be set before the constraint is filled, since the adjusted masses
            // depend on it.
            box->SetFreezeY(c.freezeY);
            world.Step(1.0f / 60.0f, 8, 3);
            ASSERT_EQ(1, world.GetContactCount());
            b2Contact* contact = world.GetContactList();
            ASSERT_GT(contact->GetManifold()->pointCount, 0);

            // Island indices 0 and 1 in contact order; the box approaches along the normal.
            b2Body* bodies[2] = {contact->GetFixtureA()->GetBody(), contact->GetFixtureB()->GetBody()};
            contact->m_islandIndexA = 0;
            contact->m_islandIndexB = 1;
            b2Position positions[2];
            b2Velocity velocities[2];
            for (int i = 0; i < 2; ++i)
            {
                positions[i].c = bodies[i]->m_sweep.c;
                positions[i].a = bodies[i]->m_sweep.a;
                // Only the local array gets the approach speed; the step above ran with the box at
                // rest. Moving against up means moving into the slab.
                velocities[i].v = bodies[i] == box ? -c.approach * up : b2Vec2(0.0f, 0.0f);
                velocities[i].w = 0.0f;
            }
            b2TimeStep step;
            step.dt = 1.0f / 60.0f;
            step.inv_dt = 60.0f;
            step.dtRatio = 1.0f;
            step.velocityIterations = 8;
            step.positionIterations = 3;
            step.warmStarting = true;
            b2ContactVelocityConstraint vc;
            b2ContactPositionConstraint pc;
            // These are static functions that work on a single constraint, so no solver or
            // allocator is needed. FillConstraint comes first because the initialisation works
            // from the masses and contact data it stores in vc and pc.
            b2ContactSolver::FillConstraint(step, contact, 0, &vc, &pc);
            b2ContactSolver::InitializeVelocityConstraint(&vc, &pc, contact, positions, velocities);

            // Which fixture becomes A is up to the contact, so the box's side is looked up and not
            // assumed.
            const int boxIndex = bodies[0] == box ? 0 : 1;
            const float adjusted = boxIndex == 0 ? vc.invMassA : vc.invMassB;
            EXPECT_NEAR(c.massRatio / box->GetMass(), adjusted, 1e-5f);
            EXPECT_EQ(adjusted, boxIndex == 0 ? pc.invMassA : pc.invMassB) << "the position constraint's too";
            ASSERT_EQ(ground, bodies[1 - boxIndex]);
            EXPECT_EQ(0.0f, boxIndex == 0 ? vc.invMassB : vc.invMassA) << "static";
            for (int j = 0; j < vc.pointCount; ++j)
                EXPECT_NEAR(c.bias, vc.points[j].velocityBias, 1e-5f) << "point " << j;

            // Warm starting applies the impulses kept from the step before the iterations refine
            // them, the order a real step uses. An impulse along the tilted normal has a y part,
            // so this is where a frozen axis could start to drift.
            b2ContactSolver::WarmStart(&vc, 1, velocities);
            for (int i = 0; i < 8; ++i)
                b2ContactSolver::SolveVelocityConstraints(&vc, 1, velocities);
            if (c.freezeY)
            {
                // The rows with y frozen have no approach speed, so the velocity began at zero and
                // must still be exactly zero after the warm start and eight iterations.
                EXPECT_EQ(0.0f, velocities[boxIndex].v.y) << "the frozen axis stays still";
            }
        }
    }
} // namespace
