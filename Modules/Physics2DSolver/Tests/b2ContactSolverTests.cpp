// The contact solver's set-up of one resting contact, read from its constraint: frozen axes
// scale the inverse masses along the normal, restitution biases only impacts faster than the
// velocity threshold, and a frozen axis stays still through warm starting and the iterations.
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2ContactSolver.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"
#include "Modules/Physics2DSolver/b2StackAllocator.h"
#include "Modules/Physics2DSolver/b2World.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
    TEST(Physics2DContactSolver, FrozenAxesScaleTheInverseMassAndRestitutionBiasesOnlyFastImpacts)
    {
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
            boxDef.position = 0.995f * up;
            b2Body* box = world.CreateBody(&boxDef);
            b2FixtureDef boxFixture;
            boxFixture.shape = &square;
            boxFixture.density = 1.0f;
            boxFixture.restitution = c.restitution;
            box->CreateFixture(&boxFixture);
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
            b2ContactSolver::FillConstraint(step, contact, 0, &vc, &pc);
            b2ContactSolver::InitializeVelocityConstraint(&vc, &pc, contact, positions, velocities);

            const int boxIndex = bodies[0] == box ? 0 : 1;
            const float adjusted = boxIndex == 0 ? vc.invMassA : vc.invMassB;
            EXPECT_NEAR(c.massRatio / box->GetMass(), adjusted, 1e-5f);
            EXPECT_EQ(adjusted, boxIndex == 0 ? pc.invMassA : pc.invMassB) << "the position constraint's too";
            ASSERT_EQ(ground, bodies[1 - boxIndex]);
            EXPECT_EQ(0.0f, boxIndex == 0 ? vc.invMassB : vc.invMassA) << "static";
            for (int j = 0; j < vc.pointCount; ++j)
                EXPECT_NEAR(c.bias, vc.points[j].velocityBias, 1e-5f) << "point " << j;

            b2ContactSolver::WarmStart(&vc, 1, velocities);
            for (int i = 0; i < 8; ++i)
                b2ContactSolver::SolveVelocityConstraints(&vc, 1, velocities);
            if (c.freezeY)
            {
                EXPECT_EQ(0.0f, velocities[boxIndex].v.y) << "the frozen axis stays still";
            }
        }
    }
} // namespace
