// The system's bounds: the live particles' extremes, the procedural box from the settings alone,
// and the margins for trails, the velocity and force modules and the size curves.

#include "Modules/ParticleSystem/ParticleSystemTestFixture.h"
#include "Modules/ParticleSystem/ParticleTrailGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace particle_system_tests
{
    // Runs `frames` steps and counts the particles each leaves, every one inside the system's
    // bounds on every axis; the first outside ends the count with a failure.
    size_t CountParticlesInsideTheirBounds(ParticleSystem* system, int frames, const std::function<void()>& step,
                                           const std::string& name)
    {
        // Counts particle-frames rather than distinct particles: one that lives 50 frames adds 50.
        // Callers demand a minimum count, because a system that emitted nothing would otherwise
        // pass without a single comparison.
        size_t checked = 0;
        for (int frame = 0; frame < frames; ++frame)
        {
            // The step runs before the state is read, so positions and bounds are compared as the
            // same frame left them.
            step();
            const ParticleSystemState& state = system->GetState();
            const ParticleSystemParticles& p = system->GetParticles();
            // The count goes up in the loop's increment, so a particle is counted after its three
            // axes have passed, and one found outside is not included.
            for (size_t i = 0; i < p.array_size(); ++i, ++checked)
            {
                // Positions are kept as one array per axis and are compared with the bounds
                // without any conversion, which works because both are in the system's own
                // simulation space.
                const Vector3f at(p.positionX[i], p.positionY[i], p.positionZ[i]);
                for (int axis = 0; axis < 3; ++axis)
                    if (at[axis] < state.boundsMin[axis] || at[axis] > state.boundsMax[axis])
                    {
                        // ADD_FAILURE records the failure without leaving the function, and the
                        // fatal ASSERT macros can't be used in a function that returns a value.
                        // The explicit return below is what keeps one wrong box from reporting
                        // every later particle and frame.
                        ADD_FAILURE() << name << " frame " << frame << " axis " << axis << ": " << at[axis]
                                      << " outside " << state.boundsMin[axis] << " .. " << state.boundsMax[axis];
                        return checked;
                    }
            }
        }
        return checked;
    }

    // Every particle of a procedural system lies inside the bounds computed from its settings
    // alone, for every shape, turned, moved and scaled, with random speeds and lifetimes and
    // gravity. The start size is small, so the size margin (0.142) hides no shortfall beyond
    // the stepping's own lead over the closed-form fall (0.05 here).
    TEST_F(ParticleSystemFixture, ProceduralBoundsContainEveryParticle)
    {
        // Ten shapes times two amounts of random direction make twenty systems, run one after
        // another. With an amount of 0 the starts keep the shape's own directions; 0.4 mixes in
        // random ones, so the box also has to cover directions the shape alone would not give.
        const ParticleShapeType shapes[] = {ParticleShapeType::Sphere, ParticleShapeType::Hemisphere,
                                            ParticleShapeType::Cone,   ParticleShapeType::ConeVolume,
                                            ParticleShapeType::Box,    ParticleShapeType::BoxEdge,
                                            ParticleShapeType::Circle, ParticleShapeType::Edge,
                                            ParticleShapeType::Donut,  ParticleShapeType::Rectangle};
        for (const ParticleShapeType type : shapes)
            for (const float randomDirection : {0.0f, 0.4f})
            {
                // The shape appears in failure messages as the number of its enum value, not by
                // name. The string is a local of the loop body, so it outlives both the set-up and
                // the frames that use it.
                const std::string name =
                    "shape " + std::to_string(int(type)) + " random direction " + std::to_string(randomDirection);
                ParticleSystem* system =
                    MakeSystem(name.c_str(),
                               [&](ParticleSystem& s)
                               {
                                   NoBursts(s);
                                   Rate(s, 60);
                                   InitialModule& initial = s.GetModules().initial;
                                   // Reset gives the upper constant and SetMinScalar the lower, so
                                   // lives run from 0.5 to 1.5 s. The box has to be sized for the
                                   // 1.5.
                                   initial.startLifetime.Reset(MinMaxCurveMode::TwoConstants, 1.5f);
                                   initial.startLifetime.SetMinScalar(0.5f);
                                   // Speeds from -1 to 4 send some particles backwards along their
                                   // direction. A box built from the upper speed alone would miss
                                   // up to 1 x 1.5 = 1.5 units behind the shape.
                                   initial.startSpeed.Reset(MinMaxCurveMode::TwoConstants, 4.0f);
                                   initial.startSpeed.SetMinScalar(-1.0f);
                                   // The margin is the size times 0.71, half the diagonal of a
                                   // unit square rounded up: 0.2 x 0.71 = 0.142.
                                   initial.startSize.Reset(MinMaxCurveMode::Constant, 0.2f);
                                   initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.7f);
                                   ShapeModule& shape = s.GetModules().shape;
                                   shape.SetEnabled(true);
                                   shape.type = int32_t(type);
                                   shape.radius.value = 1.5f;
                                   shape.angle = 30.0f;
                                   shape.length = 2.0f;
                                   // Offset, turn and scale are all set, and differ from axis to
                                   // axis, so that applying them in a wrong order or mixing up two
                                   // axes moves the box visibly away from the particles.
                                   shape.position = Vector3f(1.0f, -0.5f, 0.25f);
                                   shape.rotation = Vector3f(30.0f, 45.0f, 10.0f);
                                   shape.scale = Vector3f(1.0f, 2.0f, 0.5f);
                                   shape.randomDirectionAmount = randomDirection;
                                   Transform& t = s.GetGameObject().GetComponent<Transform>();
                                   t.SetPosition(Vector3f(3, 1, 0));
                                   // The components are x, y, z, w: 0.3827 is the sine and 0.9239
                                   // the cosine of 22.5 degrees, which makes a turn of 45 degrees
                                   // about y. Gravity then has to be brought into a space that is
                                   // turned against the world.
                                   t.SetRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.9238795f));
                               });
                // Has to hold before the containment check means anything here: bounds taken from
                // the live particles would contain them by construction and say nothing about the
                // box from the settings.
                ASSERT_TRUE(system->GetState().proceduralAllowed) << name;
                // 200 frames of 0.01 s cover 2 s, more than the longest life. With 60 births a
                // second and a mean life of 1 s that gives roughly 8700 particle-frames, well over
                // the 5000 asked for. The small step also keeps the stepped fall near the exact
                // one: taking gravity as 9.81, the lead at the end of a life is 0.7 x 9.81 x 1.5 x
                // 0.01 / 2, about 0.05.
                EXPECT_GT(CountParticlesInsideTheirBounds(
                              system, 200, [&] { Frame(0.01f); }, name),
                          5000u)
                    << name;
                // Stop ends the emission and Clear drops the particles still alive, so a finished
                // case leaves nothing moving while the next ones run.
                system->Stop();
                system->Clear();
            }
    }

    // The settings box also holds what the shape's finishing step and the system scale do to a
    // start: the random offset, directions bent towards the particle's own place, a scale that
    // mirrors or stretches the shape, and a negative speed from anywhere on the shape.
    TEST_F(ParticleSystemFixture, ProceduralBoundsHoldOffsetsBentDirectionsAndMirroredShapes)
    {
        // One row per influence on a start. Each row changes what its name says and leaves the
        // rest neutral, so a failure points at a single term of the box.
        struct Case
        {
            const char* name;
            ParticleShapeType type;
            float randomPosition;
            float sphericalDirection;
            // Negative factors swap the two ends of an axis: a range of 0 to 1 scaled by -2
            // becomes 0 to -2, and its ends have to be put back in order or the box is inside out.
            Vector3f emitterScale;
            // The default has to stay on the last member: rows that stop at the scale take 3, and
            // the row that flies backwards overrides it with -3.
            float startSpeed = 3.0f;
        };
        const Case cases[] = {
            {"random offset on a sphere", ParticleShapeType::Sphere, 1.5f, 0.0f, Vector3f(1, 1, 1)},
            {"random offset on a box", ParticleShapeType::Box, 2.0f, 0.0f, Vector3f(1, 1, 1)},
            {"spherical directions from a box", ParticleShapeType::Box, 0.0f, 1.0f, Vector3f(1, 1, 1)},
            {"spherical directions from a cone", ParticleShapeType::Cone, 0.0f, 1.0f, Vector3f(1, 1, 1)},
            {"mirrored shape", ParticleShapeType::Hemisphere, 0.0f, 0.0f, Vector3f(-2, 1, -1)},
            {"stretched cone", ParticleShapeType::Cone, 0.0f, 0.0f, Vector3f(4, 1, 0.5f)},
            {"backwards from a whole box", ParticleShapeType::Box, 0.0f, 0.0f, Vector3f(1, 1, 1), -3.0f},
        };
        for (const Case& c : cases)
        {
            ParticleSystem* system =
                MakeSystem(c.name,
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 80);
                               // In Shape mode the emitter's scale acts on where particles start
                               // and not on their speed or size, so the scales in the table
                               // stretch or mirror the shape alone. Despite its name,
                               // GetReadOnlyState is the way the settings are written here; the
                               // resulting bounds are read through GetState.
                               s.GetReadOnlyState().scalingMode = int32_t(ParticleSystemScalingMode::Shape);
                               InitialModule& initial = s.GetModules().initial;
                               initial.startLifetime.Reset(MinMaxCurveMode::Constant, 1.0f);
                               initial.startSpeed.Reset(MinMaxCurveMode::Constant, c.startSpeed);
                               // A size of 0.05 leaves a margin of 0.05 x 0.71 = 0.0355, so a box
                               // that forgets an offset of 1.5 or 2 can't pass thanks to the
                               // margin.
                               initial.startSize.Reset(MinMaxCurveMode::Constant, 0.05f);
                               ShapeModule& shape = s.GetModules().shape;
                               shape.SetEnabled(true);
                               shape.type = int32_t(c.type);
                               shape.radius.value = 1.0f;
                               shape.angle = 10.0f;
                               // The shape sits off the emitter's origin, so a direction pointing
                               // away from the particle's own place differs from one pointing away
                               // from the shape's centre.
                               shape.position = Vector3f(2.0f, 0.0f, 0.0f);
                               shape.randomPositionAmount = c.randomPosition;
                               shape.sphericalDirectionAmount = c.sphericalDirection;
                               s.GetGameObject().GetComponent<Transform>().SetLocalScale(c.emitterScale);
                           });
            // As with the plain shapes, the box must come from the settings, or containment would
            // hold trivially.
            ASSERT_TRUE(system->GetState().proceduralAllowed) << c.name;
            // 120 frames of 0.01 s outlast the life of 1 s, so the earliest particles are followed
            // to the end of their flight, where they are farthest out. At 80 births a second this
            // gives about 5600 particle-frames.
            EXPECT_GT(CountParticlesInsideTheirBounds(
                          system, 120, [&] { Frame(0.01f); }, c.name),
                      2000u)
                << c.name;
            system->Stop();
            system->Clear();
        }
    }

    // The bounds of live particles are their extremes, whatever the count and wherever the
    // extreme particle sits among the blocks the scan goes over and the tail after them.
    TEST_F(ParticleSystemFixture, BoundsAreTheParticlesExtremesAtEveryCountAndPlace)
    {
        // One system serves all 79 pairs of count and place, emptied before each of them, so the
        // scan also meets counts that follow larger or smaller ones.
        ParticleSystem* system = MakeSystem("extremes",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                // With no emission of its own the system holds
                                                // exactly the particles the test hands it, which the
                                                // count check after the frame relies on.
                                                Rate(s, 0);
                                                InitialModule& initial = s.GetModules().initial;
                                                // A start size of 0 takes the size margin away. The
                                                // bounds then equal the bare positions and can be
                                                // compared almost bit for bit.
                                                initial.startSize.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                // Without gravity the frame leaves the particles
                                                // where they were put; otherwise the expected
                                                // extremes, gathered before the frame, would no
                                                // longer match.
                                                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                            });
        // Each count is a multiple of 4 or one off it, which puts the last particles in turn at
        // the end of a block, just short of it and just past it.
        for (const int count : {1, 3, 4, 5, 7, 8, 9, 12, 13, 17})
            for (int extreme = 0; extreme < count; ++extreme)
            {
                SCOPED_TRACE("count " + std::to_string(count) + " extreme " + std::to_string(extreme));
                system->Clear();
                // The extremes start inside out, so the first particle replaces both. With a count
                // of 1 the minimum and maximum are then the same point, as they should be.
                Vector3f expectedMin(1e9f, 1e9f, 1e9f), expectedMax(-1e9f, -1e9f, -1e9f);
                for (int i = 0; i < count; ++i)
                {
                    ScriptingParticle particle{};
                    // The extreme particle sets the maximum on x and z and the minimum on y. The
                    // others stay within 0.16 of the origin even at a count of 17, so a scan that
                    // skips the extreme's place gives, for instance, 0.16 instead of 5 for the
                    // upper x.
                    particle.position = i == extreme ? Vector3f(5.0f, -5.0f, 2.0f)
                                                     : Vector3f(0.01f * float(i), -0.01f * float(i), 0.0f);
                    // Both the full and the remaining life are set, and to far more than one
                    // frame, so the particle is still alive when the bounds are taken.
                    particle.startLifetime = particle.remainingLifetime = 10.0f;
                    system->EmitParticleExternal(particle);
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        expectedMin[axis] = std::min(expectedMin[axis], particle.position[axis]);
                        expectedMax[axis] = std::max(expectedMax[axis], particle.position[axis]);
                    }
                }
                // The bounds are renewed by the system's update and read after it, not straight
                // after the emission.
                Frame();
                ASSERT_EQ(system->GetParticleCount(), size_t(count));
                const ParticleSystemState& state = system->GetState();
                for (int axis = 0; axis < 3; ++axis)
                {
                    EXPECT_FLOAT_EQ(state.boundsMin[axis], expectedMin[axis]) << "axis " << axis;
                    EXPECT_FLOAT_EQ(state.boundsMax[axis], expectedMax[axis]) << "axis " << axis;
                }
            }
    }

    // An update too short to step still takes the bounds from the particles: a playing system
    // at speed 0 that a script gives a particle far away holds it in its bounds after the next
    // frame, or the renderer would keep the box of before and cull a particle in view.
    TEST_F(ParticleSystemFixture, ASystemAtSpeedZeroTakesItsBoundsFromItsParticles)
    {
        ParticleSystem* system = MakeSystem("frozenBounds",
                                            [](ParticleSystem& s)
                                            {
                                                HoldStill(s, 10.0f);
                                                // Size 0 again removes the margin, so the bounds of
                                                // one particle shrink to its position.
                                                s.GetModules().initial.startSize.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                s.GetReadOnlyState().simulationSpeed = 0.0f;
                                            });
        // This first frame settles the bounds while the far particle does not exist yet. The check
        // at the end therefore shows that the second frame renewed them, not that they were
        // computed for the first time.
        Frame();
        // Speed 0 is not a pause: the system counts as playing although no simulated time passes,
        // and that is the state under test.
        ASSERT_TRUE(system->IsPlaying());
        ScriptingParticle particle{};
        particle.position = Vector3f(5.0f, -5.0f, 2.0f);
        particle.startLifetime = particle.remainingLifetime = 10.0f;
        system->EmitParticleExternal(particle);
        Frame();
        ASSERT_EQ(system->GetParticleCount(), 1u);
        const ParticleSystemState& state = system->GetState();
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_FLOAT_EQ(state.boundsMin[axis], particle.position[axis]) << "axis " << axis;
            EXPECT_FLOAT_EQ(state.boundsMax[axis], particle.position[axis]) << "axis " << axis;
        }
    }

    // The bounds' fixed points: an empty world-space system is its emitter's point; the
    // procedural box of a straight flight is its length widened by the size margin; a mesh
    // renderer widens the margin by its mesh's reach.
    TEST_F(ParticleSystemFixture, BoundsOfTheTabledCases)
    {
        // This system has no particle to measure, so the bounds fall back to a point, given a half
        // width of 0.00001 on each axis so that the box is not quite flat.
        ParticleSystem* empty =
            MakeSystem("empty",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                           s.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(1, 2, 3));
                       });
        Frame();
        // The box from the settings is not in use here, so the values below come from the other
        // way of finding the bounds.
        EXPECT_FALSE(empty->GetState().proceduralAllowed);
        for (int axis = 0; axis < 3; ++axis)
        {
            // The emitter stands at (1, 2, 3), hence axis + 1. The tolerance is a tenth of the
            // half width, so the tiny widening itself is checked and not just the position.
            EXPECT_NEAR(empty->GetState().boundsMin[axis], float(axis + 1) - 0.00001f, 1e-6f);
            EXPECT_NEAR(empty->GetState().boundsMax[axis], float(axis + 1) + 0.00001f, 1e-6f);
        }
        // In a custom space an empty system is the origin of that space, wherever its emitter.
        Transform* space = Make("space");
        // Seen from this space the emitter is at (-4, 2, 3). The expected 0 on all axes therefore
        // tells the space's origin apart from the emitter's place in it, and from its world
        // position.
        space->SetPosition(Vector3f(5, 0, 0));
        ParticleSystem* custom =
            MakeSystem("custom",
                       [space](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::Custom);
                           // The custom space takes two settings: the mode above and the transform
                           // that defines the space.
                           s.GetReadOnlyState().moveWithCustomTransform = space;
                           s.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(1, 2, 3));
                       });
        Frame();
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(custom->GetState().boundsMin[axis], -0.00001f, 1e-6f);
            EXPECT_NEAR(custom->GetState().boundsMax[axis], 0.00001f, 1e-6f);
        }

        // The flight is 5 units a second for 2 s along z, so the box runs from 0 to 10 there and
        // is a point on x and y. A margin of 1 x 0.71 then gives -0.71 to 10.71 on z and -0.71 to
        // 0.71 on the others.
        ParticleSystem* straight =
            MakeSystem("straight",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 10);
                           InitialModule& initial = s.GetModules().initial;
                           initial.startLifetime.Reset(MinMaxCurveMode::Constant, 2.0f);
                           initial.startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
                           initial.startSize.Reset(MinMaxCurveMode::Constant, 1.0f);
                           initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetModules().shape.SetEnabled(false);
                           s.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(5, 0, 0));
                       });
        // After one frame no particle has come near z = 10, so a box reaching 10.71 can't have
        // been measured from particles.
        Frame();
        // The reference is kept past the next frame and read again at the end of the test, so it
        // relies on the system keeping the same state object.
        const ParticleSystemState& state = straight->GetState();
        ASSERT_TRUE(state.proceduralAllowed);
        EXPECT_NEAR(state.boundsMin.x, -0.71f, 1e-5f);
        EXPECT_NEAR(state.boundsMax.y, 0.71f, 1e-5f);
        EXPECT_NEAR(state.boundsMin.z, -0.71f, 1e-5f);
        EXPECT_NEAR(state.boundsMax.z, 10.71f, 1e-4f);
        Vector3f center, extents;
        // The bounds in the state are in the system's space, where the box is centred on x = 0.
        // This call answers in world space, so the emitter's x of 5 appears in the centre. On z
        // the centre is (-0.71 + 10.71) / 2 = 5 and the extent half the length, 5.71.
        straight->GetBoundsCenterExtents(center, extents);
        EXPECT_NEAR(center.x, 5.0f, 1e-5f);
        EXPECT_NEAR(center.z, 5.0f, 1e-4f);
        EXPECT_NEAR(extents.z, 5.71f, 1e-4f);

        // A script's particle breaks procedural mode: the bounds come from the particles.
        ScriptingParticle particle{};
        // A height of 20 is far above the old box, whose upper y was 0.71, and with gravity off
        // the particle stays there. The upper y after the frame is thus 20 plus the margin.
        particle.position = Vector3f(0, 20, 0);
        particle.startSize = Vector3f(3, 3, 3);
        particle.startLifetime = particle.remainingLifetime = 5.0f;
        straight->EmitParticleExternal(particle);
        // The renderer's data goes in before the frame because the margin is worked out during the
        // update. A reach of 2 to either side makes a width of 4, so the upper y becomes 20 + 4 x
        // 0.71 = 22.84; the script's size of 3 alone would give 22.13.
        straight->GetState().renderer.present = true;
        straight->GetState().renderer.renderMode = 4;
        straight->GetState().renderer.meshReach = Vector3f(0.5f, 0.0f, 2.0f);
        Frame();
        // Start size 1 through a mesh reaching 2 on its longest axis (4) outgrows the
        // script's size 3: the margin is 4 x 0.71.
        EXPECT_NEAR(state.boundsMax.y, 20.0f + 4.0f * 0.71f, 1e-4f);
    }

    // The bounds of particles with trails hold each trail's newest point, brought into the
    // system's space when the trail keeps world positions.
    TEST_F(ParticleSystemFixture, TheBoundsHoldTheNewestPointOfEachTrail)
    {
        // The point is given in the space the trail stores it in, the maximum in the system's
        // space. For the moved system at x = 5, the world point (5, 7, 0) becomes (0, 7, 0). In
        // the last row 0.5 lies within the particle's 0.71, yet the expected bound is 0.5 + 0.71 =
        // 1.21: the point joins the extremes first and the margin is added afterwards.
        struct Case
        {
            const char* name;
            bool worldPoints;
            Vector3f point;
            Vector3f max; // before the size margin of 0.71
        };
        const Case cases[] = {
            {"points in the system's space", false, Vector3f(0, 7, 0), Vector3f(0, 7, 0)},
            {"world points of a moved system", true, Vector3f(5, 7, 0), Vector3f(0, 7, 0)},
            {"a point within the particle's margin", false, Vector3f(0, 0.5f, 0), Vector3f(0, 0.5f, 0)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system =
                MakeSystem(c.name,
                           [&c](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               ParticleModuleSet& m = s.GetModules();
                               m.initial.startSize.Reset(MinMaxCurveMode::Constant, 1.0f);
                               m.initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                               m.trail.SetEnabled(true);
                               m.trail.mode = TrailMode::PerParticle;
                               m.trail.worldSpace = c.worldPoints;
                               // Moving the emitter along x is what makes world points and points
                               // of the system differ; at the origin a missing conversion would go
                               // unnoticed.
                               s.GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(5, 0, 0));
                           });
            ScriptingParticle particle{};
            particle.startSize = Vector3f(1, 1, 1);
            particle.startLifetime = particle.remainingLifetime = 10.0f;
            system->EmitParticleExternal(particle);
            // The frame brings the particle into the arrays and sets up its trail. The assertions
            // that follow guard the direct access to trail 0.
            Frame();
            ParticleSystemParticles& p = system->GetParticles();
            ASSERT_EQ(1u, p.array_size());
            ASSERT_TRUE(p.usesTrails);
            ASSERT_GT(p.trails.count.size(), 0u);
            // A full trail has no room for another point, so its oldest one makes way first.
            if (p.trails.IsFull(0))
                p.trails.PopOldest(0);
            p.trails.Append(0, ParticleTrailPosition{c.point.x, c.point.y, c.point.z, 0.0f});
            // The bounds are recomputed directly instead of by another frame, because a step could
            // add a point at the particle's own place and the one appended here would no longer be
            // the newest.
            system->UpdateBounds(Vector3f(0, 0, 0));
            const ParticleSystemState& state = system->GetState();
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(state.boundsMax[axis], c.max[axis] + 0.71f, 1e-4f) << "axis " << axis;
        }
    }

    // Motion of the velocity module the box from the settings leaves out: the speed factor,
    // which scales all of a particle's motion, and an orbit or radial push between two
    // constants one of which is 0. Such a system takes its bounds from its particles, and
    // every particle lies within them.
    TEST_F(ParticleSystemFixture, TheBoundsHoldParticlesTheVelocityModuleMovesBeyondTheSettingsBox)
    {
        // The change is applied on top of a common set-up in which the module is already enabled
        // and pushes 2 up, with gravity acting as well, so each motion is tested together with
        // others.
        struct Case
        {
            const char* name;
            std::function<void(VelocityModule&)> change;
        };
        // The upper constant goes in through Reset and the lower through SetMinScalar. The values
        // are passed on unsorted, so a caller may make the first one the larger.
        const auto between = [](MinMaxCurve& c, float lo, float hi)
        {
            c.Reset(MinMaxCurveMode::TwoConstants, hi);
            c.SetMinScalar(lo);
        };
        // With speed 5 for 2 s the start speed alone carries a particle 10 units, and a factor of
        // 3 makes that 30, far beyond such a box. In the orbit and radial rows the constant given
        // to Reset is 0 and the motion sits in the other one, so testing just the first constant
        // for 0 would take the module for idle.
        const Case cases[] = {
            {"constant factor 3", [](VelocityModule& v) { v.speedModifier.Reset(MinMaxCurveMode::Constant, 3.0f); }},
            {"factor along the ramp to 4",
             [](VelocityModule& v) { v.speedModifier.Reset(MinMaxCurveMode::Curve, 4.0f); }},
            {"factor between 0.5 and 2.5", [&](VelocityModule& v) { between(v.speedModifier, 0.5f, 2.5f); }},
            {"orbit about x between -1 and 0 a second", [&](VelocityModule& v) { between(v.orbitalX, -1.0f, 0.0f); }},
            {"radial push between 2 and 0", [&](VelocityModule& v) { between(v.radial, 2.0f, 0.0f); }},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(c.name,
                                                [&c](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 20);
                                                    InitialModule& initial = s.GetModules().initial;
                                                    initial.startLifetime.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                    initial.startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
                                                    initial.startSize.Reset(MinMaxCurveMode::Constant, 0.1f);
                                                    initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                    s.GetModules().shape.SetEnabled(false);
                                                    VelocityModule& v = s.GetModules().velocity;
                                                    v.SetEnabled(true);
                                                    v.y.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                    c.change(v);
                                                });
            // Nothing is asserted here about where the bounds come from; what matters is that they
            // contain the particles. The total is checked at the end so that a system without
            // particles can't pass.
            size_t checked = 0;
            for (int frame = 0; frame < 60; ++frame)
            {
                Frame();
                const ParticleSystemState& state = system->GetState();
                const ParticleSystemParticles& p = system->GetParticles();
                for (size_t i = 0; i < p.array_size(); ++i, ++checked)
                {
                    const Vector3f at(p.positionX[i], p.positionY[i], p.positionZ[i]);
                    for (int axis = 0; axis < 3; ++axis)
                    {
                        // A fatal assertion leaves the whole test at the first particle outside,
                        // so the rows after a failing one are not run.
                        ASSERT_GE(at[axis], state.boundsMin[axis]) << "frame " << frame << " particle " << i;
                        ASSERT_LE(at[axis], state.boundsMax[axis]) << "frame " << frame << " particle " << i;
                    }
                }
            }
            EXPECT_GT(checked, 500u);
        }
    }

    // The procedural box holds where the velocity and force modules carry a particle over its
    // longest life: the velocity's integral over the life, the force's double integral.
    TEST_F(ParticleSystemFixture, ProceduralBoundsHoldTheMotionOfTheVelocityAndForceModules)
    {
        // The expected box is the union of the start and everything the motion can reach, which is
        // why 0 is an end of each range: moving up by 6 gives 0 to 6, not 6 to 6.
        struct Case
        {
            const char* name;
            std::function<void(ParticleSystem&)> change;
            Vector3f min, max; // before the size margin of 0.71
        };
        // All three components are written, including zeros, so that no value the module held
        // before adds to the expected motion. The flag says whether the velocity is meant along
        // the world's axes or the system's.
        const auto velocity = [](ParticleSystem& s, const Vector3f& v, bool world)
        {
            VelocityModule& m = s.GetModules().velocity;
            m.SetEnabled(true);
            m.x.Reset(MinMaxCurveMode::Constant, v.x);
            m.y.Reset(MinMaxCurveMode::Constant, v.y);
            m.z.Reset(MinMaxCurveMode::Constant, v.z);
            m.inWorldSpace = world;
        };
        // The numbers follow from a life of 2 s: a start speed of 5 gives 10 on z, a velocity of 3
        // gives 6, and one of -1 gives -2.
        const Case cases[] = {
            {"no module", [](ParticleSystem&) {}, Vector3f(0, 0, 0), Vector3f(0, 0, 10)},
            {"velocity up 3 for 2 s", [&](ParticleSystem& s) { velocity(s, Vector3f(0, 3, 0), false); },
             Vector3f(0, 0, 0), Vector3f(0, 6, 10)},
            {"velocity back along x", [&](ParticleSystem& s) { velocity(s, Vector3f(-1, 0, 0), false); },
             Vector3f(-2, 0, 0), Vector3f(0, 0, 10)},
            {"a disabled velocity module",
             [&](ParticleSystem& s)
             {
                 // The module is filled in first and then switched off, so its curves still hold 3
                 // and have to be ignored because of the switch alone.
                 velocity(s, Vector3f(0, 3, 0), false);
                 s.GetModules().velocity.SetEnabled(false);
             },
             Vector3f(0, 0, 0), Vector3f(0, 0, 10)},
            {"world velocity up, emitter facing down: back along its z",
             [&](ParticleSystem& s)
             {
                 // A quarter turn about x points the emitter's z down, so world up is its negative
                 // z and 3 x 2 s gives -6. The ranges are added end by end: -6 + 0 and 0 + 10. The
                 // real path, at 5 - 3 = 2 a second, ends at 4; the box does not let opposing
                 // motions cancel and so errs on the large side.
                 velocity(s, Vector3f(0, 3, 0), true);
                 s.GetGameObject().GetComponent<Transform>().SetRotation(
                     AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
             },
             Vector3f(0, 0, -6), Vector3f(0, 0, 10)},
            {"force up 2 for 2 s",
             [](ParticleSystem& s)
             {
                 // A constant force acts as an acceleration, so its double integral is 2 x 2 x 2 /
                 // 2 = 4 on y. Integrating it once, like a velocity, would give the same 4 for
                 // this life, so the row fixes the result rather than the formula.
                 ForceModule& m = s.GetModules().force;
                 m.SetEnabled(true);
                 m.x.Reset(MinMaxCurveMode::Constant, 0.0f);
                 m.y.Reset(MinMaxCurveMode::Constant, 2.0f);
                 m.z.Reset(MinMaxCurveMode::Constant, 0.0f);
             },
             Vector3f(0, 0, 0), Vector3f(0, 4, 10)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(c.name,
                                                [&c](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 10);
                                                    InitialModule& initial = s.GetModules().initial;
                                                    initial.startLifetime.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                    initial.startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
                                                    initial.startSize.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                    initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                    s.GetModules().shape.SetEnabled(false);
                                                    // Runs last, so that a row can override the common
                                                    // values, its module switches or the emitter's
                                                    // rotation.
                                                    c.change(s);
                                                });
            // A single frame is enough, as the box depends on the settings and not on how far
            // particles have come.
            Frame();
            const ParticleSystemState& state = system->GetState();
            ASSERT_TRUE(state.proceduralAllowed);
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_NEAR(state.boundsMin[axis], c.min[axis] - 0.71f, 1e-4f) << "axis " << axis;
                EXPECT_NEAR(state.boundsMax[axis], c.max[axis] + 0.71f, 1e-4f) << "axis " << axis;
            }
        }
    }

    // The size margin holds the largest size a particle can grow to: its start size times the
    // largest factor of the size and size-by-speed curves that apply to each axis, widened as
    // far as its light reaches and as its largest sprite draws.
    TEST_F(ParticleSystemFixture, TheBoundsHoldTheSizeTheSizeCurvesGrowParticlesTo)
    {
        // The margin is the factor on a start size of 1, so it can be read as the largest size
        // drawn.
        struct Case
        {
            const char* name;
            std::function<void(ParticleModuleSet&)> change;
            float margin; // before the 0.71 of a quad's half diagonal
        };
        const Case cases[] = {
            {"start size only", [](ParticleModuleSet&) {}, 1.0f},
            {"size over lifetime up to 3",
             [](ParticleModuleSet& m)
             {
                 // The largest value of the curve counts, wherever in the life it occurs: 1 x 3 x
                 // 0.71 = 2.13.
                 m.size.SetEnabled(true);
                 m.size.curve.Reset(MinMaxCurveMode::Curve, 3.0f);
             },
             3.0f},
            {"size curve of a disabled module",
             [](ParticleModuleSet& m) { m.size.curve.Reset(MinMaxCurveMode::Curve, 3.0f); }, 1.0f},
            {"size by speed of 2",
             [](ParticleModuleSet& m)
             {
                 m.sizeBySpeed.SetEnabled(true);
                 m.sizeBySpeed.curve.Reset(MinMaxCurveMode::Constant, 2.0f);
             },
             2.0f},
            {"both multiply",
             [](ParticleModuleSet& m)
             {
                 // The two factors multiply, 3 x 2 = 6, for a margin of 4.26. Adding them or
                 // taking the larger would leave the box too small.
                 m.size.SetEnabled(true);
                 m.size.curve.Reset(MinMaxCurveMode::Curve, 3.0f);
                 m.sizeBySpeed.SetEnabled(true);
                 m.sizeBySpeed.curve.Reset(MinMaxCurveMode::Constant, 2.0f);
             },
             6.0f},
            {"a shrinking curve keeps the start size",
             [](ParticleModuleSet& m)
             {
                 // A largest factor below 1 does make the margin smaller than the start size
                 // gives: 0.5 x 0.71 = 0.355. The light and sprite factors further down behave
                 // differently and stop at 1.
                 m.size.SetEnabled(true);
                 m.size.curve.Reset(MinMaxCurveMode::TwoConstants, 0.5f);
             },
             0.5f},
            {"the y axis of separate 3D sizes",
             [](ParticleModuleSet& m)
             {
                 // With separate axes, x keeps the common start size and the plain curve, while y
                 // and z need values of their own. The largest product, 1 x 5 on y, sets the
                 // margin for all axes, so the box grows by 3.55 on x and z too.
                 m.initial.size3D = true;
                 m.initial.startSizeY.Reset(MinMaxCurveMode::Constant, 1.0f);
                 m.initial.startSizeZ.Reset(MinMaxCurveMode::Constant, 1.0f);
                 m.size.SetEnabled(true);
                 m.size.separateAxes = true;
                 m.size.curve.Reset(MinMaxCurveMode::Constant, 1.0f);
                 m.size.y.Reset(MinMaxCurveMode::Curve, 5.0f);
                 m.size.z.Reset(MinMaxCurveMode::Constant, 1.0f);
             },
             5.0f},
            {"lights without a light, range scaled by 3",
             [](ParticleModuleSet& m)
             {
                 m.lights.SetEnabled(true);
                 m.lights.rangeCurve.Reset(MinMaxCurveMode::Constant, 3.0f);
             },
             3.0f},
            {"lights reaching less than a particle",
             [](ParticleModuleSet& m)
             {
                 // The light's reach widens the margin but does not narrow it: the particle itself
                 // is still drawn at size 1, so a factor of 0.5 leaves 1.
                 m.lights.SetEnabled(true);
                 m.lights.rangeCurve.Reset(MinMaxCurveMode::Constant, 0.5f);
             },
             1.0f},
            {"sprites of a list up to 2.5 times the first",
             [](ParticleModuleSet& m)
             {
                 m.uv.mode = SheetMode::SpriteList;
                 // The last pair of a frame holds its width and height relative to the first
                 // sprite. The larger of the two counts, 2.5 here, although the sprite is only
                 // half as high.
                 m.uv.spriteFrames = {SpriteFrame{}, SpriteFrame{{0, 0}, {1, 1}, {0, 0}, {2.5f, 0.5f}}};
             },
             2.5f},
            {"sprites all smaller than the first",
             [](ParticleModuleSet& m)
             {
                 m.uv.mode = SheetMode::SpriteList;
                 // As with lights, a factor below 1 is not applied, so the margin stays that of
                 // the start size.
                 m.uv.spriteFrames = {SpriteFrame{{0, 0}, {1, 1}, {0, 0}, {0.5f, 0.25f}}};
             },
             1.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            ParticleSystem* system = MakeSystem(c.name,
                                                [&c](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 10);
                                                    ParticleModuleSet& m = s.GetModules();
                                                    m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                    m.initial.startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
                                                    m.initial.startSize.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                    m.initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                    m.shape.SetEnabled(false);
                                                    // Comes after the common values, because a row adds
                                                    // to the start size of 1 set above.
                                                    c.change(m);
                                                });
            Frame();
            const ParticleSystemState& state = system->GetState();
            // Confirms that these modules leave the system with its box from the settings, which
            // is what the exact values below describe.
            ASSERT_TRUE(state.proceduralAllowed);
            // The same margin applies on every axis: for the 3D sizes row t is 5 x 0.71 = 3.55,
            // and z ends at 10 + 3.55 = 13.55. The 10 is the flight of 5 x 2 s, which the size
            // does not change.
            const float t = c.margin * 0.71f;
            EXPECT_NEAR(state.boundsMin.x, -t, 1e-4f);
            EXPECT_NEAR(state.boundsMax.y, t, 1e-4f);
            EXPECT_NEAR(state.boundsMin.z, -t, 1e-4f);
            EXPECT_NEAR(state.boundsMax.z, 10.0f + t, 1e-4f);
        }
    }
} // namespace particle_system_tests
