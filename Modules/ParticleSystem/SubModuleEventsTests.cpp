// Sub-emitters by their events: what collision, death, trigger, manual and birth entries emit,
// where and along which flight, what they inherit of the parent particle and of the event,
// a restart down the chain, a cyclic chain, the pausing ring's overwrites and split ribbons.

#include "Modules/ParticleSystem/ParticleSystemTestFixture.h"
#include "Modules/ParticleSystem/ParticleTrailGeometry.h"
#include "Modules/Physics/BoxCollider.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace particle_system_tests
{
    // Each hit of a collision plane makes the collision sub-emitter emit its first burst's
    // count where the particle met the plane; before the hits it emits nothing.
    TEST_F(ParticleSystemFixture, CollisionSubEmittersEmitWhereParticlesHitAPlane)
    {
        // The plane lies 1 unit below the origin where the drops start. At 3 units a second they
        // need about a third of a second, some 10 frames of 1/30 s, to reach it.
        Transform* floor = Make("Floor");
        floor->SetPosition(Vector3f(0.0f, -1.0f, 0.0f));
        ParticleSystem* child = MakeSystem("Splash",
                                           [](ParticleSystem& s)
                                           {
                                               // The rate of 100 is a decoy: only the burst of 2
                                               // may count for a hit. If the child also emitted at
                                               // its own rate, the exact count of 8 at the end
                                               // would fail.
                                               NoBursts(s);
                                               Rate(s, 100);
                                               Burst(s, 0.0f, 2);
                                               // With no start speed and no shape the splashes
                                               // begin where the event put them, so their height
                                               // can be compared with the plane's.
                                               s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                                               s.GetModules().shape.SetEnabled(false);
                                           });
        ParticleSystem* parent =
            MakeSystem("Drops",
                       [&](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 4);
                           // Without a shape the drops leave from one point, the emitter's own,
                           // and so meet the plane at about the same moment.
                           s.GetModules().shape.SetEnabled(false);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 3.0f);
                           // A small size keeps the drop's centre close to the plane when it
                           // touches, within the 0.1 the height check allows.
                           s.GetModules().initial.startSize.Reset(MinMaxCurveMode::Constant, 0.1f);
                           CollisionModule& c = s.GetModules().collision;
                           c.enabled = true;
                           c.planes[0] = floor;
                           // Every hit kills: one hit per drop.
                           c.minKillSpeed = 1000.0f;
                       });
        // The drops fall straight down (the emitter's z turned to -y) from the origin.
        parent->GetGameObject().GetComponent<Transform>().SetRotation(
            AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
        // The type is given when the entry is added. Clear follows, so that the counts below hold
        // nothing the child might have emitted for itself.
        AddSubEmitter(*parent, *child, SubEmitterType::Collision);
        child->Clear();
        // After three frames the drops are about 2/30 s old and 0.2 units down, well short of the
        // plane, so a child here would have come from something other than a hit.
        for (int frame = 1; frame <= 3; ++frame)
            Frame();
        EXPECT_EQ(0u, child->GetParticleCount());
        for (int frame = 4; frame <= 30; ++frame)
            Frame();
        // Each drop hits at far less than the kill speed of 1000, so none survives its first
        // contact and none can fire twice.
        EXPECT_EQ(0u, parent->GetParticleCount());
        // Four drops with one hit each, times the burst of 2, make 8. The assertion is fatal
        // because the loop below would prove nothing on an empty list.
        ASSERT_EQ(8u, child->GetParticleCount());
        const ParticleSystemParticles& p = child->GetParticles();
        for (size_t i = 0; i < p.array_size(); ++i)
            EXPECT_NEAR(p.positionY[i], -1.0f, 0.1f) << i;
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());
    }

    // Each dying particle of the parent makes the death sub-emitter emit its first burst's
    // count where the particle died; the sub-emitter's own emission stays off, and a chain
    // goes on to the sub-emitter's own sub-emitters.
    TEST_F(ParticleSystemFixture, DeathSubEmittersEmitWhereTheParticlesDie)
    {
        // The last link of the chain is made first, since each AddSubEmitter call needs both
        // systems to exist. Its rate of 100 must stay without effect, as must the middle system's.
        ParticleSystem* grandchild = MakeSystem("Sparks",
                                                [](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 100);
                                                    Burst(s, 0.0f, 2);
                                                });
        ParticleSystem* child =
            MakeSystem("Embers",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 100);
                           Burst(s, 0.0f, 3);
                           // The embers' life of 0.2 s is longer than the wait until the check at
                           // frame 6 but much shorter than the 30 frames of the run, so they are
                           // seen alive once and dead at the end.
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.2f);
                       });
        ParticleSystem* parent =
            MakeSystem("Rocket",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 4);
                           s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                           // A life of 0.1 s is three frames, so all four rockets die together
                           // between the first frame and the check at frame 6.
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                           s.GetModules().shape.SetEnabled(false);
                       });
        AddSubEmitter(*parent, *child, SubEmitterType::Death);
        // The middle system is a sub-emitter and a parent at once: embers born from a death must
        // fire their own deaths although nothing plays them as a system of their own.
        AddSubEmitter(*child, *grandchild, SubEmitterType::Death);
        parent->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(3, 0, 0));
        // The sub-emitters' own emission was used until they became sub-emitters.
        child->Clear();
        // Both have to be cleared after the links are set, or leftovers would disturb the exact
        // counts of 12 and 24.
        grandchild->Clear();
        size_t most = 0;
        for (int frame = 1; frame <= 30; ++frame)
        {
            Frame();
            // At frame 6 the rockets would be 5/30 s old, past their 0.1 s, while the embers are
            // less than 0.2 s old: the one point where parents are gone and children still whole.
            if (frame == 6)
            {
                // The rockets (0.1 s) have died: three embers each, born where they died.
                EXPECT_EQ(0u, parent->GetParticleCount());
                EXPECT_EQ(12u, child->GetParticleCount());
                most = child->GetParticleCount();
            }
        }
        // Set only at frame 6, so this repeats that frame's count and also fails if the branch did
        // not run. It is not a maximum over the run.
        EXPECT_EQ(12u, most);
        // The embers (0.2 s) have died too: two sparks each.
        EXPECT_EQ(0u, child->GetParticleCount());
        // The product down the chain: 4 rockets times 3 embers times 2 sparks. The parent's burst
        // and both sub-emitter bursts enter it, so changing one of them changes this number.
        EXPECT_EQ(24u, grandchild->GetParticleCount());
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());
    }

    // A dead particle its trail outlives waits where it died until a step finds its trail
    // empty: the step that expires the last point runs after that step's kills, so the
    // particle waits one step more with no point. Its death fires once, when it goes, and
    // not at every step it waits.
    TEST_F(ParticleSystemFixture, ADeathWaitingForItsTrailFiresOnceWhenTheTrailEnds)
    {
        ParticleSystem* sparks =
            MakeSystem("TrailDeathSparks",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 100);
                           Burst(s, 0.0f, 1);
                           // A life of 100 s keeps each spark to the end of the run, so a death
                           // that fired twice would show as a count of 2.
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100.0f);
                       });
        ParticleSystem* parent = MakeSystem("TrailDeathParent",
                                            [](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                Burst(s, 0.0f, 1);
                                                // One burst of one particle, no looping and a length
                                                // of 10 s against 0.6 s of run: there is a single
                                                // particle, and index 0 below means that one
                                                // throughout.
                                                s.GetReadOnlyState().looping = false;
                                                s.GetReadOnlyState().lengthInSec = 10.0f;
                                                InitialModule& initial = s.GetModules().initial;
                                                // A life of 0.1 s is five steps of 0.02 s, leaving
                                                // 25 steps for the trail to fade in.
                                                initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                                                // The particle has to move to leave a trail behind
                                                // it; a particle at rest might have no trail for its
                                                // death to wait on.
                                                initial.startSpeed.Reset(MinMaxCurveMode::Constant, 5.0f);
                                                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                s.GetModules().shape.SetEnabled(false);
                                                TrailModule& trail = s.GetModules().trail;
                                                trail.SetEnabled(true);
                                                trail.mode = TrailMode::PerParticle;
                                                // The setting under test: with it off the particle
                                                // is kept after its death until its trail has run
                                                // out, rather than taking the trail with it.
                                                trail.dieWithParticles = false;
                                            });
        AddSubEmitter(*parent, *sparks, SubEmitterType::Death);
        sparks->Clear();
        // Two flags, because waiting for a trail that still has points and waiting one step more
        // with none are separate states, and the test asks for both.
        bool waited = false, waitedEmpty = false;
        for (int frame = 0; frame < 30; ++frame)
        {
            Frame(0.02f);
            const ParticleSystemParticles& p = parent->GetParticles();
            // The size is tested first, as index 0 exists only while the particle does. An age
            // above 100 percent with the particle still in the list means it is dead and waiting.
            if (p.array_size() == 1 && p.agePercent[0] > 100.0f)
            {
                waited = true;
                // Once true the flag stays true, so the one step with an empty trail is not lost
                // when later frames overwrite nothing.
                waitedEmpty = waitedEmpty || p.trails.count[0] == 0;
                // Holds for the waiting step with an empty trail as well: the death must fire when
                // the particle leaves the list, not when its last point goes.
                EXPECT_EQ(0u, sparks->GetParticleCount()) << "frame " << frame << ": the trail still fades";
            }
        }
        EXPECT_TRUE(waited) << "the dead particle waited for its trail";
        EXPECT_TRUE(waitedEmpty) << "it waited a step with its trail empty";
        // Without this the final spark count could not tell a death that fired on leaving from one
        // that fired while still waiting.
        EXPECT_EQ(0u, parent->GetParticleCount());
        EXPECT_EQ(1u, sparks->GetParticleCount()) << "one death, one burst";
    }

    // A sub-emitter's shape looks along the motion of the particle that fires it: a narrow
    // cone sprays along the parent's flight in every direction (straight along z too, where
    // the up vector turns to y), and keeps the world's axes for a parent at rest; in local
    // space the sub-emitter's own turn is taken out.
    TEST_F(ParticleSystemFixture, SubEmitterShapesLookAlongTheParentsFlight)
    {
        struct Case
        {
            const char* name;
            Vector3f parentTurn; // radians; the parent flies along its z
            float parentSpeed;
            ParticleSystemSimulationSpace subSpace;
            Vector3f sprayed; // world direction of the sub-emitter's particles
        };
        // A quarter turn in radians. Turning z by it about y gives x, and by its negative about x
        // gives y, which is where the expected directions of the first two cases come from.
        const float quarter = 1.5707964f;
        // The resting parent is turned like the first one but must give z, so the spray follows
        // the motion and not the parent's rotation. The last case repeats the first with a local
        // sub-emitter and must give the same world direction.
        const Case cases[] = {
            {"flying along x", Vector3f(0, quarter, 0), 5.0f, ParticleSystemSimulationSpace::World, Vector3f(1, 0, 0)},
            {"flying along y", Vector3f(-quarter, 0, 0), 5.0f, ParticleSystemSimulationSpace::World, Vector3f(0, 1, 0)},
            {"flying along z", Vector3f(0, 0, 0), 5.0f, ParticleSystemSimulationSpace::World, Vector3f(0, 0, 1)},
            {"flying back along z", Vector3f(0, 2 * quarter, 0), 5.0f, ParticleSystemSimulationSpace::World,
             Vector3f(0, 0, -1)},
            {"at rest", Vector3f(0, quarter, 0), 0.0f, ParticleSystemSimulationSpace::World, Vector3f(0, 0, 1)},
            {"flying along x, a turned local sub-emitter", Vector3f(0, quarter, 0), 5.0f,
             ParticleSystemSimulationSpace::Local, Vector3f(1, 0, 0)},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Nothing destroys the systems of earlier cases, so the number keeps the names apart.
            const std::string tag = std::to_string(n++);
            ParticleSystem* spray = MakeSystem(("Spray" + tag).c_str(),
                                               [&](ParticleSystem& s)
                                               {
                                                   NoBursts(s);
                                                   Rate(s, 0);
                                                   Burst(s, 0.0f, 3);
                                                   s.GetReadOnlyState().moveWithTransform = int32_t(c.subSpace);
                                                   InitialModule& initial = s.GetModules().initial;
                                                   // With a start speed of 1 the velocity is itself a
                                                   // unit direction, which lets the check below compare
                                                   // it with the expected one component by component.
                                                   initial.startSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                   initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                                                   // Gravity is off in both systems, since a few frames
                                                   // of it would bend the velocities away from the
                                                   // tolerance of 0.001.
                                                   initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                   ShapeModule& shape = s.GetModules().shape;
                                                   shape.SetEnabled(true);
                                                   shape.type = int32_t(ParticleShapeType::Cone);
                                                   // An angle of 0 and a tiny radius make the cone a
                                                   // single ray, so the three particles show where the
                                                   // shape points without any spread.
                                                   shape.angle = 0.0f;
                                                   shape.radius.value = 0.0001f;
                                               });
            // An uneven turn that matches no case. A sub-emitter that let its own rotation into
            // the result would miss the expected direction in each of them.
            spray->GetGameObject().GetComponent<Transform>().SetLocalRotation(
                EulerToQuaternion(Vector3f(0.3f, 0.7f, 0.0f)));
            ParticleSystem* parent = MakeSystem(
                ("Flier" + tag).c_str(),
                [&](ParticleSystem& s)
                {
                    NoBursts(s);
                    Rate(s, 0);
                    Burst(s, 0.0f, 1);
                    s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                    InitialModule& initial = s.GetModules().initial;
                    initial.startSpeed.Reset(MinMaxCurveMode::Constant, c.parentSpeed);
                    // A life of 0.05 s ends within the four frames that follow, so the parent is
                    // gone and its death has fired by the time of the check.
                    initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.05f);
                    initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                    s.GetModules().shape.SetEnabled(false);
                    // With the shape off the particle leaves along the emitter's z, so this
                    // rotation alone sets the flight direction.
                    s.GetGameObject().GetComponent<Transform>().SetLocalRotation(EulerToQuaternion(c.parentTurn));
                    AddSubEmitter(s, *spray, SubEmitterType::Death);
                });
            // Clearing comes after the link was set in the lambda above and before the first
            // frame, so the three particles counted later stem from the one death.
            spray->Clear();
            for (int frame = 0; frame < 4; ++frame)
                Frame();
            ASSERT_EQ(0u, parent->GetParticleCount());
            const ParticleSystemParticles& p = spray->GetParticles();
            ASSERT_EQ(3u, p.array_size());
            // Velocities are stored in the simulation space. The matrix brings those of a local
            // system into the world, so all cases can be compared with world directions.
            const Matrix4x4f& toWorld = spray->GetState().particleToWorld;
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                const Vector3f v = toWorld.MultiplyVector3(Vector3f(p.velocityX[i], p.velocityY[i], p.velocityZ[i]));
                EXPECT_NEAR(v.x, c.sprayed.x, 1e-3f) << i;
                EXPECT_NEAR(v.y, c.sprayed.y, 1e-3f) << i;
                EXPECT_NEAR(v.z, c.sprayed.z, 1e-3f) << i;
            }
        }
    }

    // A sub-emitter's particles inherit the velocity of the event that gave them (the dying
    // parent particle's, 2 along z) as the inherit-velocity module adds an emitter's at any
    // birth: at birth with a constant multiplier (0.5), in any simulation space (the event's
    // velocity is handed over in the sub-emitter's space, local included). They start at
    // rest otherwise (a start speed of 0).
    TEST_F(ParticleSystemFixture, SubEmittedParticlesInheritTheEventsVelocityAtBirth)
    {
        struct Case
        {
            const char* name;
            bool enabled;
            InheritVelocityMode mode;
            MinMaxCurveMode curve;
            ParticleSystemSimulationSpace space;
            float velocityZ;
        };
        // The parent moves at 2 along z and the multiplier is 0.5, so a birth case expects 2 x 0.5
        // = 1. The current-velocity case and the disabled module expect 0, as nothing is added at
        // birth there.
        const Case cases[] = {
            {"at birth, a constant", true, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::Constant,
             ParticleSystemSimulationSpace::World, 1.0f},
            {"at birth, two constants", true, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::TwoConstants,
             ParticleSystemSimulationSpace::World, 1.0f},
            {"at birth, in local space", true, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::Constant,
             ParticleSystemSimulationSpace::Local, 1.0f},
            {"the current velocity", true, InheritVelocityMode::CurrentVelocity, MinMaxCurveMode::Constant,
             ParticleSystemSimulationSpace::World, 0.0f},
            {"the module off", false, InheritVelocityMode::BirthVelocity, MinMaxCurveMode::Constant,
             ParticleSystemSimulationSpace::World, 0.0f},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            // Shared by both systems so that they differ only in speed, life and what each case
            // sets. Each emits a single particle, which makes index 0 below the one to look at.
            const auto plain = [](ParticleSystem& s, float speed, float lifetime)
            {
                NoBursts(s);
                Rate(s, 0);
                Burst(s, 0.0f, 1);
                s.GetReadOnlyState().looping = false;
                InitialModule& initial = s.GetModules().initial;
                initial.startSpeed.Reset(MinMaxCurveMode::Constant, speed);
                initial.startLifetime.Reset(MinMaxCurveMode::Constant, lifetime);
                // Without this the child's velocity could hold a share of gravity, and the zero
                // expected for x and y would no longer isolate what was inherited.
                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                s.GetModules().shape.SetEnabled(false);
            };
            ParticleSystem* sub = MakeSystem(("Inheritor" + tag).c_str(),
                                             [&](ParticleSystem& s)
                                             {
                                                 // A start speed of 0 leaves the inherited velocity
                                                 // as the only source of motion, and a life of 100 s
                                                 // keeps the child for the check.
                                                 plain(s, 0.0f, 100.0f);
                                                 s.GetReadOnlyState().moveWithTransform = int32_t(c.space);
                                                 InheritVelocityModule& inherit = s.GetModules().inheritVelocity;
                                                 // Set for the disabled case too, with mode and curve
                                                 // still filled in, so that case proves the switch
                                                 // itself is honoured.
                                                 inherit.SetEnabled(c.enabled);
                                                 inherit.mode = c.mode;
                                                 inherit.curve.Reset(c.curve, 0.5f);
                                             });
            ParticleSystem* parent = MakeSystem(("Mover" + tag).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    // The life of 0.045 s is shorter than the single 0.1
                                                    // s frame below, so birth, flight and death fall
                                                    // into one call.
                                                    plain(s, 2.0f, 0.045f);
                                                    AddSubEmitter(s, *sub, SubEmitterType::Death);
                                                });
            sub->Clear();
            // One frame does it all: the parent is born and dies, the death fires, and the child
            // must already carry its velocity. This covers a child's state before it has had an
            // update of its own to set it up.
            Frame(0.1f);
            ASSERT_EQ(0u, parent->GetParticleCount());
            const ParticleSystemParticles& p = sub->GetParticles();
            ASSERT_EQ(1u, p.array_size());
            // Checked on the stored value, not turned into the world. The local system has no
            // rotation here, so its z is the world's z.
            EXPECT_NEAR(c.velocityZ, p.velocityZ[0], 1e-4f);
            EXPECT_NEAR(0.0f, p.velocityX[0], 1e-4f);
            EXPECT_NEAR(0.0f, p.velocityY[0], 1e-4f);
        }
    }

    // A sub-emitter's particles start as its settings ask from its first emission on, which
    // comes before its own first update: with the emitter velocity an inheritance curve
    // scales and with three start sizes. Without an event's motion they start along the
    // world's z, whatever the sub-emitter's own turn. The shape gives them rotation axes
    // only for an event without motion, and never in place of an inherited axis.
    TEST_F(ParticleSystemFixture, SubEmittedParticlesStartAsTheirSettingsAndTheEventSay)
    {
        // Each case brings its own setup for the sub-emitter and its own check of the one particle
        // it gives; only the parent's speed differs otherwise, with 0 standing for an event
        // without motion.
        struct Case
        {
            const char* name;
            float parentSpeed;
            std::function<void(ParticleSystem&)> setUp;
            std::function<void(const ParticleSystemParticles&)> check;
        };
        // Reads particle 0 only, which is enough because each sub-emitter gives exactly one. The
        // axis arrays must be there, which withAxes sees to.
        const auto axisOf = [](const ParticleSystemParticles& p)
        { return Vector3f(p.axisOfRotationX[0], p.axisOfRotationY[0], p.axisOfRotationZ[0]); };
        const auto withAxes = [](ParticleSystem& s)
        {
            // Asks for the per-particle axis arrays before any particle exists. The sphere then
            // supplies directions that differ from the default axis, so the two axis cases can
            // tell which source was used.
            s.EnsureAxisOfRotation();
            ShapeModule& shape = s.GetModules().shape;
            shape.SetEnabled(true);
            shape.type = int32_t(ParticleShapeType::Sphere);
            shape.radius.value = 1.0f;
        };
        const Case cases[] = {
            {"an inheritance curve", 2.0f,
             [](ParticleSystem& s)
             {
                 s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World);
                 InheritVelocityModule& inherit = s.GetModules().inheritVelocity;
                 inherit.SetEnabled(true);
                 inherit.mode = InheritVelocityMode::BirthVelocity;
                 // A curve, not a constant, is what makes the particle keep the emitter's
                 // velocity: the factor changes with age, so the unscaled velocity has to be
                 // stored.
                 inherit.curve.Reset(MinMaxCurveMode::Curve, 1.0f);
             },
             [](const ParticleSystemParticles& p)
             {
                 // The flag is tested first, fatally, because the arrays read next are in use only
                 // when it is set.
                 ASSERT_TRUE(p.usesEmitterVelocityAtBirth);
                 // The parent's full velocity of 2 along z, before any multiplier is applied to
                 // it.
                 EXPECT_EQ(Vector3f(0, 0, 2), Vector3f(p.emitterVelocityAtBirth[0][0], p.emitterVelocityAtBirth[1][0],
                                                       p.emitterVelocityAtBirth[2][0]));
             }},
            {"three start sizes", 2.0f,
             [](ParticleSystem& s)
             {
                 InitialModule& initial = s.GetModules().initial;
                 initial.size3D = true;
                 // Only y and z are set, so x keeps the start size of 1 the system already has.
                 // Three different values show a mix-up of axes at once.
                 initial.startSizeY.Reset(MinMaxCurveMode::Constant, 2.0f);
                 initial.startSizeZ.Reset(MinMaxCurveMode::Constant, 3.0f);
             },
             [](const ParticleSystemParticles& p)
             {
                 // The sub-emission must have switched the particles to 3D sizes by itself, as it
                 // runs before the sub-emitter's first update.
                 ASSERT_TRUE(p.uses3DSize);
                 EXPECT_EQ(1.0f, p.startSizeX[0]);
                 EXPECT_EQ(2.0f, p.startSizeY[0]);
                 EXPECT_EQ(3.0f, p.startSizeZ[0]);
             }},
            {"no motion, in a turned local space", 0.0f,
             [](ParticleSystem& s)
             {
                 s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::Local);
                 s.GetGameObject().GetComponent<Transform>().SetRotation(
                     AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f));
             },
             [](const ParticleSystemParticles& p)
             {
                 // The world's z is the local -x of a system turned a quarter about y.
                 EXPECT_NEAR(-1.0f, p.velocityX[0], 1e-5f);
                 EXPECT_NEAR(0.0f, p.velocityY[0], 1e-5f);
                 EXPECT_NEAR(0.0f, p.velocityZ[0], 1e-5f);
             }},
            {"no motion, in world space", 0.0f,
             [](ParticleSystem& s)
             { s.GetReadOnlyState().moveWithTransform = int32_t(ParticleSystemSimulationSpace::World); },
             [](const ParticleSystemParticles& p)
             { EXPECT_EQ(Vector3f(0, 0, 1), Vector3f(p.velocityX[0], p.velocityY[0], p.velocityZ[0])); }},
            {"a moving event keeps the start axis", 2.0f, withAxes,
             [&](const ParticleSystemParticles& p) { EXPECT_EQ(Vector3f(0, 0, 1), axisOf(p)); }},
            {"an event without motion takes the shape's axis", 0.0f, withAxes,
             [&](const ParticleSystemParticles& p)
             {
                 const Vector3f axis = axisOf(p);
                 // Unit length with z at 0 puts the axis at right angles to the start axis, so the
                 // distance tested last is about 1.41, far above its bound.
                 EXPECT_NEAR(1.0f, Magnitude(axis), 1e-4f);
                 EXPECT_EQ(0.0f, axis.z);
                 EXPECT_GT(Magnitude(axis - Vector3f(0, 0, 1)), 1e-3f);
             }},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            ParticleSystem* sub = MakeSystem(("Started" + tag).c_str(),
                                             [&](ParticleSystem& s)
                                             {
                                                 NoBursts(s);
                                                 Rate(s, 0);
                                                 Burst(s, 0.0f, 1);
                                                 s.GetReadOnlyState().looping = false;
                                                 InitialModule& initial = s.GetModules().initial;
                                                 // A start speed of 1 makes the start direction
                                                 // readable from the velocity, which the two cases
                                                 // without motion rely on.
                                                 initial.startSpeed.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                 initial.startLifetime.Reset(MinMaxCurveMode::Constant, 100.0f);
                                                 initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                 s.GetModules().shape.SetEnabled(false);
                                                 // Runs last, so a case can override the plain
                                                 // settings above it, such as switching the shape
                                                 // back on.
                                                 c.setUp(s);
                                             });
            ParticleSystem* parent = MakeSystem(("Starter" + tag).c_str(),
                                                [&](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    Burst(s, 0.0f, 1);
                                                    s.GetReadOnlyState().looping = false;
                                                    InitialModule& initial = s.GetModules().initial;
                                                    initial.startSpeed.Reset(MinMaxCurveMode::Constant, c.parentSpeed);
                                                    // Shorter than the one frame of 0.1 s below, so the
                                                    // parent dies and fires in the same call that bears
                                                    // it.
                                                    initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.045f);
                                                    initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                    s.GetModules().shape.SetEnabled(false);
                                                    AddSubEmitter(s, *sub, SubEmitterType::Death);
                                                });
            sub->Clear();
            Frame(0.1f);
            ASSERT_EQ(0u, parent->GetParticleCount());
            const ParticleSystemParticles& p = sub->GetParticles();
            ASSERT_EQ(1u, p.array_size());
            // A fatal failure inside the check only leaves that lambda; the loop then goes on with
            // the next case, whose trace names it.
            c.check(p);
        }
    }

    // A ring buffer past its limit: the pausing one keeps its limit, and each particle it
    // overwrites fires its death sub-emitter (with a limit of 0, every particle does); the
    // looping one keeps the replaced particles past its limit, where they age out, and
    // fires nothing yet.
    TEST_F(ParticleSystemFixture, APausingRingFiresTheDeathSubEmittersOfWhatItOverwrites)
    {
        struct Case
        {
            const char* name;
            ParticleRingBufferMode mode;
            int32_t limit;
            size_t count; // after a burst of 5
            size_t deaths;
        };
        // Five particles are born at once. With a limit of 3 the last two overwrite two earlier
        // ones, giving 2 deaths and 3 left; with 0 nothing can stay and all five die. The looping
        // ring keeps all five for now and reports no death.
        const Case cases[] = {
            {"pausing at 3", ParticleRingBufferMode::PauseUntilReplaced, 3, 3, 2},
            {"pausing at 0", ParticleRingBufferMode::PauseUntilReplaced, 0, 0, 5},
            {"looping at 3", ParticleRingBufferMode::LoopUntilReplaced, 3, 5, 0},
        };
        int n = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const std::string tag = std::to_string(n++);
            ParticleSystem* deaths = MakeSystem(("RingDeaths" + tag).c_str(),
                                                [](ParticleSystem& s)
                                                {
                                                    NoBursts(s);
                                                    Rate(s, 0);
                                                    // One child for each firing, so the child count
                                                    // reads directly as the number of deaths.
                                                    Burst(s, 0.0f, 1);
                                                });
            ParticleSystem* ring = MakeSystem(("Ring" + tag).c_str(),
                                              [&](ParticleSystem& s)
                                              {
                                                  NoBursts(s);
                                                  Rate(s, 0);
                                                  Burst(s, 0.0f, 5);
                                                  s.GetReadOnlyState().ringBufferMode = int32_t(c.mode);
                                                  // The limit is set before the first frame, so the
                                                  // burst of 5 meets it in one go and a single frame
                                                  // is enough.
                                                  s.GetModules().initial.maxNumParticles = c.limit;
                                                  AddSubEmitter(s, *deaths, SubEmitterType::Death);
                                              });
            deaths->Clear();
            // One frame only: later ones would let the looping ring's surplus particles age and
            // could change its counts.
            Frame();
            EXPECT_EQ(c.count, ring->GetParticleCount());
            EXPECT_EQ(c.deaths, deaths->GetParticleCount());
        }
    }

    // Two parents each leave three children in a ribbon trail. Split by parent, the ribbon
    // breaks in two (each child carries its parent's seed) and the doubled reserve past the
    // two strips is zeroed; unsplit, the six children make one ribbon as before.
    TEST_F(ParticleSystemFixture, RibbonsSplitByTheParentThatEmittedThem)
    {
        struct Case
        {
            const char* what;
            bool split;
            size_t strips;
            uint32_t vertices;
        };
        // A ribbon of k points takes 2k + 2 vertices, so six points take 14. Splitting reserves
        // twice that, 28, since the number of strips is not known from the point count alone; two
        // strips of three points use 2 x 8 = 16 of them.
        const Case cases[] = {
            {"split by parent", true, 2, 2 * (2 * 6 + 2)},
            {"one ribbon", false, 1, 2 * 6 + 2},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            ParticleSystem* child =
                MakeSystem("Ribbon",
                           [&](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               Burst(s, 0.0f, 3);
                               // Long enough that the children, and with them the ribbon's six
                               // points, are still there after the six frames.
                               s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 5.0f);
                               TrailModule& trail = s.GetModules().trail;
                               trail.SetEnabled(true);
                               trail.mode = TrailMode::Ribbon;
                               // A single ribbon by the module's own setting, so a second strip
                               // can only come from the split by parent.
                               trail.ribbonCount = 1;
                               trail.splitSubEmitterRibbons = c.split;
                           });
            ParticleSystem* parent =
                MakeSystem("Parents",
                           [](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               Burst(s, 0.0f, 2);
                               // Both parents die after 0.1 s, inside the six frames. Each death
                               // fires the burst of 3, which gives the two groups of three
                               // children.
                               s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                           });
            AddSubEmitter(*parent, *child, SubEmitterType::Death);
            child->Clear();
            for (int frame = 1; frame <= 6; ++frame)
                Frame();
            ASSERT_EQ(0u, parent->GetParticleCount());
            ASSERT_EQ(6u, child->GetParticleCount());
            const ParticleSystemParticles& p = child->GetParticles();
            // The group array is in use only when the split asks for it; the unsplit case must not
            // carry it, and the block below reads it only when split.
            EXPECT_EQ(c.split, p.usesRibbonGroup);
            if (c.split)
            {
                // Sorting gathers equal values, so three and three need only the ends of each half
                // compared: 0 with 2, 3 with 5, and then 2 with 3 across the border. Which parent
                // comes first does not matter.
                std::vector<uint32_t> groups(p.ribbonGroup.begin(), p.ribbonGroup.end());
                std::sort(groups.begin(), groups.end());
                EXPECT_EQ(groups[0], groups[2]);
                EXPECT_EQ(groups[3], groups[5]);
                EXPECT_NE(groups[2], groups[3]);
            }
            ParticleTrailJobData input;
            // Called by hand on the child's particles, so the strips and vertices can be examined
            // without rendering anything.
            CollectParticleTrails(child->GetModules().trail, p, ParticleTrailCollectParams(), input);
            ASSERT_EQ(c.strips, input.strips.size());
            // The six points are shared out evenly: 3 a strip when split, 6 when not.
            for (const ParticleTrailStrip& strip : input.strips)
                EXPECT_EQ(6u / c.strips, strip.pointCount);
            // This is the number reserved, which for the split case is more than the strips fill.
            // The buffer has to be sized by it.
            ASSERT_EQ(c.vertices, GetParticleTrailVertexCount(input));
            const size_t stride = GetParticleTrailVertexStride(input);
            // Filled with a marker, and one byte longer than needed. That last byte must keep the
            // marker, or the generator wrote past its reserve; the marker elsewhere shows what it
            // did not write.
            std::vector<uint8_t> vertices(c.vertices * stride + 1, 0xCD);
            GenerateParticleTrailGeometry(input, vertices.data());
            EXPECT_EQ(0xCD, vertices.back());
            // The strips take 2k + 2 vertices each; whatever is reserved past them is zero.
            const size_t used = 2 * 6 + 2 * c.strips;
            for (size_t b = used * stride; b < c.vertices * stride; ++b)
                ASSERT_EQ(0, vertices[b]) << "byte " << b;
            // The last byte that belongs to a strip must have been written, so the zeros found
            // above begin exactly where the strips end.
            EXPECT_NE(0xCD, vertices[used * stride - 1]);
            // The next case makes systems of the same names, and these two must not go on emitting
            // beside them.
            GameObjectUtility::DestroyObjectHighLevel(parent->GetGameObjectPtr());
            GameObjectUtility::DestroyObjectHighLevel(child->GetGameObjectPtr());
        }
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());
    }

    // The physics of the trigger test: every particle is inside every collider.
    class EverythingInsidePhysics final : public NullPhysicsService
    {
      public:
        void TestParticleTriggers(ParticleTriggerBlock* blocks, int blockCount, Object* const*, int) override
        {
            // Marks all four lanes of each block, whether or not a particle fills them, and
            // ignores the colliders passed in. The result thus depends on the trigger module alone
            // and not on real geometry.
            for (int b = 0; b < blockCount; ++b)
                for (int k = 0; k < 4; ++k)
                    blocks[b].inside[k] = 1;
        }
    };

    // Particles the trigger module kills or lists inside a collider make the system's trigger
    // sub-emitters emit their burst where they are: four particles inside a box give twelve
    // children for a burst of three at the first test. Killed ones are gone by the next
    // frame and fire no more; listed ones stay and fire again.
    TEST_F(ParticleSystemFixture, TriggerSubEmittersFireForKilledAndListedParticles)
    {
        // Classes are registered before a manager is made from them, and the manager goes into the
        // context before the module starts. The one found there is kept, to be put back at the
        // end.
        PhysicsModule::RegisterClasses();
        Object* previous = GetManagerFromContext(kPhysicsManager);
        PhysicsManager* manager = Object::Produce<PhysicsManager>();
        manager->Reset();
        SetManagerInContext(kPhysicsManager, manager);
        PhysicsManager::InitializeModule();
        {
            // The inner block ends the service's installation before the physics modules are shut
            // down. The scoped service is declared after the object it points to, so it is
            // released first.
            EverythingInsidePhysics physics;
            ScopedService<PhysicsService> installed{&physics};
            Transform* gate = Make("Gate");
            Kolvi::Component* box = GameObjectUtility::AddComponent(gate->GetGameObject(), TypeOf<BoxCollider>());
            struct Case
            {
                TriggerAction inside;
                size_t parents, children; // after the second frame
            };
            // Both actions fire at the first test: 4 particles times 3 make 12. Killed particles
            // are gone afterwards, so the count stays at 12; listed ones are tested again and add
            // another 12, making 24.
            for (const Case& c : {Case{TriggerAction::Kill, 0, 12}, Case{TriggerAction::Callback, 4, 24}})
            {
                ParticleSystem* child = MakeSystem("Spark",
                                                   [](ParticleSystem& s)
                                                   {
                                                       NoBursts(s);
                                                       Rate(s, 0);
                                                       Burst(s, 0.0f, 3);
                                                       // Position and spread play no part in this test, so
                                                       // both systems do without a shape.
                                                       s.GetModules().shape.SetEnabled(false);
                                                   });
                ParticleSystem* parent = MakeSystem("Gated",
                                                    [&](ParticleSystem& s)
                                                    {
                                                        NoBursts(s);
                                                        Rate(s, 0);
                                                        Burst(s, 0.0f, 4);
                                                        s.GetModules().shape.SetEnabled(false);
                                                        TriggerModule& trigger = s.GetModules().trigger;
                                                        trigger.SetEnabled(true);
                                                        trigger.collisionShapes[0] = box;
                                                        // Only the action for being inside is set; the other
                                                        // trigger settings keep their defaults.
                                                        trigger.inside = c.inside;
                                                    });
                AddSubEmitter(*parent, *child, SubEmitterType::Trigger);
                Frame();
                // After the first frame both actions look alike. The killed particles are still
                // counted here, as their removal shows only in the frame that follows.
                EXPECT_EQ(parent->GetParticleCount(), 4u) << int(c.inside);
                EXPECT_EQ(child->GetParticleCount(), 12u) << int(c.inside);
                Frame();
                // The second frame tells the actions apart, in the parents as well as the
                // children. The action is streamed out to show which case failed.
                EXPECT_EQ(parent->GetParticleCount(), c.parents) << int(c.inside);
                EXPECT_EQ(child->GetParticleCount(), c.children) << int(c.inside);
            }
        }
        // The context gets its earlier manager back before this one is freed, so it does not point
        // at a freed object.
        PhysicsModule::Cleanup();
        PhysicsManager::CleanupModule();
        SetManagerInContext(kPhysicsManager, previous);
        Object::DestroyAndFree(manager);
    }

    // Manual entries are collected into their own list and counted, but no event of the
    // system fires them; a death entry beside them fires as usual.
    TEST_F(ParticleSystemFixture, ManualSubEmittersAreCollectedButNothingFiresThem)
    {
        // One setup for both sub-emitters, so the only difference between them is the type of
        // their entry.
        const auto child = [](ParticleSystem& s)
        {
            NoBursts(s);
            Rate(s, 0);
            Burst(s, 0.0f, 6);
        };
        ParticleSystem* manual = MakeSystem("Manual", child);
        ParticleSystem* death = MakeSystem("Death", child);
        ParticleSystem* parent =
            MakeSystem("Parent",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 4);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                       });
        // Added first, yet expected second in the records: collection sorts by type, and Death (2)
        // comes before Manual (4).
        AddSubEmitter(*parent, *manual, SubEmitterType::Manual);
        AddSubEmitter(*parent, *death, SubEmitterType::Death);
        dynamic_array<SubEmitterRecord> records{kMemDynamicArray};
        // Left without values on purpose of the call below, which fills all five before anything
        // else.
        int32_t counts[int(SubEmitterType::Count)];
        // Called directly, so the collection is checked apart from the frames that follow, in
        // which the death entry alone may fire.
        parent->GetModules().sub.CollectSubEmitters(records, counts);
        ASSERT_EQ(2u, records.size());
        EXPECT_EQ(1, counts[int(SubEmitterType::Death)]);
        EXPECT_EQ(1, counts[int(SubEmitterType::Manual)]);
        // Fixes the order of the records as well as their presence; index 0 is then the death
        // entry.
        EXPECT_EQ(manual, records[1].system);
        for (int frame = 1; frame <= 10; ++frame)
            Frame();
        EXPECT_EQ(0u, parent->GetParticleCount());
        // Four parents die and fire a burst of 6 each. This proves that events ran at all, without
        // which the 0 for the manual one would say little.
        EXPECT_EQ(24u, death->GetParticleCount());
        EXPECT_EQ(0u, manual->GetParticleCount());
        EXPECT_TRUE(TransformTest::LoggedErrors().empty());
    }

    // Each update's table holds only the sub-emitters still there and active, grouped by type
    // with each type's start, a repeated (system, type) pair once; a disabled module gives none.
    TEST_F(ParticleSystemFixture, TheUpdateTableKeepsOnlyLiveActiveSubEmittersGroupedByType)
    {
        // Three systems that should drop out, each for its own reason, stand beside two that stay:
        // one will be destroyed, one switched off and one left under an object that is off.
        ParticleSystem* spark = MakeSystem("Spark");
        ParticleSystem* splash = MakeSystem("Splash");
        ParticleSystem* gone = MakeSystem("Gone");
        ParticleSystem* asleep = MakeSystem("Asleep");
        // Switched on itself, but below an object that is off: not active either.
        Transform* shelf = Make("Shelf");
        ParticleSystem* shelved = MakeSystem("Shelved", {}, shelf);
        ParticleSystem* parent = MakeSystem("Parent");
        // The collision entry goes in ahead of the birth entries, so the expected table can only
        // come out if the entries are grouped by type.
        AddSubEmitter(*parent, *splash, SubEmitterType::Collision);
        AddSubEmitter(*parent, *spark, SubEmitterType::Birth);
        AddSubEmitter(*parent, *gone, SubEmitterType::Birth);
        AddSubEmitter(*parent, *asleep, SubEmitterType::Death);
        AddSubEmitter(*parent, *shelved, SubEmitterType::Birth);
        // A repeat of the birth pair, which must be dropped. The death entry after it names the
        // same system under another type and must be kept.
        AddSubEmitter(*parent, *spark, SubEmitterType::Birth);
        AddSubEmitter(*parent, *spark, SubEmitterType::Death);
        // Happens after the entries were added, so the list still holds them and only the lookup
        // at collection time can leave them out.
        GameObjectUtility::DestroyObjectHighLevel(gone->GetGameObjectPtr());
        asleep->GetGameObjectPtr()->SetActive(false);
        shelf->GetGameObjectPtr()->SetActive(false);
        // Makes sure the case is what it claims: the object's own flag is still on, so only the
        // state of its parent can exclude it.
        ASSERT_TRUE(shelved->GetGameObjectPtr()->IsSelfActive());

        ParticleSystemUpdateData data;
        data.GatherSubEmitters(parent->GetModules().sub);
        // Seven entries shrink to three: the destroyed, the sleeping and the shelved one go, and
        // so does the repeated birth pair.
        ASSERT_EQ(3u, data.subEmitters.size());
        EXPECT_EQ(spark, data.subEmitters[0].system);
        EXPECT_EQ(splash, data.subEmitters[1].system);
        EXPECT_EQ(spark, data.subEmitters[2].system);
        const int32_t counts[int(SubEmitterType::Count)] = {1, 1, 1, 0, 0};
        // Each start is the sum of the counts before it. The two types without entries both start
        // at 3, the end of the table, so a range of start plus count is valid and empty for them.
        const int32_t starts[int(SubEmitterType::Count)] = {0, 1, 2, 3, 3};
        for (int t = 0; t < int(SubEmitterType::Count); ++t)
        {
            EXPECT_EQ(counts[t], data.subEmitterCounts[t]) << t;
            EXPECT_EQ(starts[t], data.subEmitterStart[t]) << t;
        }

        // Within a type the list's order holds, whichever system was made first.
        ParticleSystem* other = MakeSystem("Other");
        ParticleSystem* ordered = MakeSystem("Ordered");
        // Each pair comes twice, in alternation. The first sight of each system sets its place,
        // giving spark and then other for birth.
        for (ParticleSystem* sub : {spark, other, spark, other})
            AddSubEmitter(*ordered, *sub, SubEmitterType::Birth);
        AddSubEmitter(*ordered, *spark, SubEmitterType::Death);
        AddSubEmitter(*ordered, *other, SubEmitterType::Collision);
        // The same record is gathered into again without a reset, so the old contents must be
        // replaced and not added to.
        data.GatherSubEmitters(ordered->GetModules().sub);
        // Birth gives spark and other, collision other, death spark, although death was added
        // before collision.
        const std::vector<ParticleSystem*> order{spark, other, other, spark};
        ASSERT_EQ(order.size(), data.subEmitters.size());
        for (size_t j = 0; j < order.size(); ++j)
            EXPECT_EQ(order[j], data.subEmitters[j].system) << j;

        parent->GetModules().sub.SetEnabled(false);
        // The record still holds four entries from the gathering before, so this also checks that
        // a disabled module clears the table, its counts and its starts.
        data.GatherSubEmitters(parent->GetModules().sub);
        EXPECT_TRUE(data.subEmitters.empty());
        for (int t = 0; t < int(SubEmitterType::Count); ++t)
        {
            EXPECT_EQ(0, data.subEmitterCounts[t]) << t;
            EXPECT_EQ(0, data.subEmitterStart[t]) << t;
        }
    }

    // An update's sub-emitter table lives in the temporary job memory for that update only:
    // gathering it takes the memory, resetting the record gives it back, and a system whose
    // updates are done holds none of it (an update record kept for the next update would
    // otherwise hold it for as long as the system stays).
    TEST_F(ParticleSystemFixture, TheUpdateTableIsTemporaryJobMemoryForItsUpdateOnly)
    {
        ParticleSystem* parent = MakeSystem("Parent", [](ParticleSystem& s) { Rate(s, 100); });
        std::vector<ParticleSystem*> subs;
        for (int k = 0; k < 8; ++k)
        {
            // Eight different systems, because a repeated pair would be dropped and the table
            // would come out smaller than the eight records expected below.
            subs.push_back(MakeSystem(("Sub" + std::to_string(k)).c_str()));
            AddSubEmitter(*parent, *subs.back(), k % 2 == 0 ? SubEmitterType::Birth : SubEmitterType::Death);
        }
        // Taken once all systems exist, so what changes from here on belongs to the gathering and
        // the frames alone.
        const int64_t before = MemoryManager::GetAllocatedBytes(kMemTempJobAlloc);
        {
            ParticleSystemUpdateData data;
            data.GatherSubEmitters(parent->GetModules().sub);
            ASSERT_EQ(8u, data.subEmitters.size());
            // A lower bound, as the allocator may take more than the records themselves need.
            EXPECT_GE(MemoryManager::GetAllocatedBytes(kMemTempJobAlloc) - before,
                      int64_t(8 * sizeof(SubEmitterRecord)));
            data.Reset();
            // An exact match after Reset while the record is still in scope: the memory is given
            // back by Reset and does not wait for the destructor.
            EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemTempJobAlloc), before);
        }
        for (int frame = 0; frame < 3; ++frame)
            Frame();
        // Shows that the updates really ran and emitted; otherwise the memory check below would
        // pass without testing anything.
        ASSERT_GT(parent->GetParticleCount(), 0u);
        EXPECT_EQ(MemoryManager::GetAllocatedBytes(kMemTempJobAlloc), before);
    }

    // Birth sub-emitters emit from every live parent particle at their own rate, from where
    // the particle is, once its age passes their start delay; an entry that never passes
    // its probability emits nothing.
    TEST_F(ParticleSystemFixture, BirthSubEmittersEmitAlongTheParentsFlight)
    {
        ParticleSystem* trail =
            MakeSystem("trail",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 30);
                           // The delay counts from each parent particle's birth. At 2 units a
                           // second it puts the first child 0.4 units out, the lower bound checked
                           // at the end.
                           s.GetReadOnlyState().startDelay.Reset(MinMaxCurveMode::Constant, 0.2f);
                           // Children without speed, gravity or shape stay where they were born,
                           // so their positions at the end still trace the parents' path. Their
                           // life of 10 s keeps all of them in the count.
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                           s.GetModules().initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                           s.GetModules().shape.SetEnabled(false);
                       });
        ParticleSystem* never = MakeSystem("never", [](ParticleSystem& s) { Rate(s, 30); });
        ParticleSystem* parent = MakeSystem("parent",
                                            [&](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 0);
                                                Burst(s, 0.0f, 2);
                                                InitialModule& initial = s.GetModules().initial;
                                                initial.startLifetime.Reset(MinMaxCurveMode::Constant, 1.0f);
                                                initial.startSpeed.Reset(MinMaxCurveMode::Constant, 2.0f);
                                                initial.gravityModifier.Reset(MinMaxCurveMode::Constant, 0.0f);
                                                s.GetModules().shape.SetEnabled(false);
                                                AddSubEmitter(s, *trail, SubEmitterType::Birth);
                                                AddSubEmitter(s, *never, SubEmitterType::Birth);
                                                // back() is the entry added on the line before, so
                                                // the order matters: another entry added in between
                                                // would get the probability of 0 instead.
                                                s.GetModules().sub.subEmitters.back().emitProbability = 0.0f;
                                            });
        for (int frame = 1; frame <= 45; ++frame)
        {
            Frame();
            // After frame k the parents are (k - 1) / 30 s old; past the delay of 0.2 s each
            // emitted 30 a second.
            const float age = float(frame - 1) * kFrame;
            // Two parents at 30 a second over the time past the delay, which ends after 1 - 0.2 =
            // 0.8 s with the parents' life. At frame 22 the age is 0.7 s, so 2 x 30 x 0.5 = 30 are
            // expected.
            const float expected = 2.0f * 30.0f * std::clamp(age - 0.2f, 0.0f, 0.8f);
            // The tolerance of 2 allows each of the two parents to be one particle off through
            // rounding at a step's edge.
            EXPECT_NEAR(expected, float(trail->GetParticleCount()), 2.0f) << "frame " << frame;
            EXPECT_EQ(0u, never->GetParticleCount()) << "frame " << frame;
        }
        EXPECT_EQ(0u, parent->GetParticleCount());
        // The full window of 0.8 s gives 2 x 30 x 0.8 = 48. By frame 45 the parents are well past
        // their life of 1 s, so the count no longer grows.
        EXPECT_NEAR(48.0f, float(trail->GetParticleCount()), 2.0f);
        // Each was born on the parents' straight flight along z, between 0.4 and 2 units out.
        const ParticleSystemParticles& p = trail->GetParticles();
        for (size_t i = 0; i < p.array_size(); ++i)
        {
            EXPECT_NEAR(0.0f, p.positionX[i], 1e-5f);
            EXPECT_NEAR(0.0f, p.positionY[i], 1e-5f);
            // The slack of 0.07 is about what a parent covers in one frame, 2 / 30 units.
            EXPECT_GE(p.positionZ[i], 0.4f - 0.07f);
            EXPECT_LE(p.positionZ[i], 2.0f + 1e-4f);
        }
    }

    // A sub-emitter entry's properties hand the parent particle's colour and size (death) or
    // its life left in seconds (birth) to the particles it emits; without them the
    // sub-emitter's own start values stay.
    TEST_F(ParticleSystemFixture, SubEmittersInheritTheChosenParentProperties)
    {
        // Builds a parent whose values differ from the sub-emitters' defaults: red and of size 2.
        // The returned systems are not kept by the callers below, as the test reads only the
        // children.
        const auto parentOf =
            [&](const char* name, ParticleSystem& sub, SubEmitterType type, int32_t properties, float lifetime = 1.0f)
        {
            return MakeSystem(name,
                              [&](ParticleSystem& s)
                              {
                                  NoBursts(s);
                                  Rate(s, 0);
                                  Burst(s, 0.0f, 2);
                                  InitialModule& initial = s.GetModules().initial;
                                  initial.startLifetime.Reset(MinMaxCurveMode::Constant, lifetime);
                                  initial.startSize.Reset(MinMaxCurveMode::Constant, 2.0f);
                                  initial.startColor.minColor = initial.startColor.maxColor =
                                      ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
                                  AddSubEmitter(s, sub, type);
                                  // Applies to the entry just added, so it has to follow
                                  // AddSubEmitter directly.
                                  s.GetModules().sub.subEmitters.back().properties = properties;
                              });
        };
        const auto subWith = [&](const char* name, float rate, int bursts)
        {
            return MakeSystem(name,
                              [&](ParticleSystem& s)
                              {
                                  NoBursts(s);
                                  Rate(s, rate);
                                  // A burst is added only when asked for, which leaves the birth
                                  // case with its rate alone and the two death cases with their
                                  // burst alone.
                                  if (bursts > 0)
                                      Burst(s, 0.0f, float(bursts));
                                  s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                              });
        };
        ParticleSystem* tinted = subWith("tinted", 0, 3);
        ParticleSystem* plain = subWith("plain", 0, 3);
        ParticleSystem* aging = subWith("aging", 30, 0);
        // Tinted and plain differ in the properties bits alone, so a difference between their
        // particles comes from those bits.
        parentOf("colour and size", *tinted, SubEmitterType::Death, kSubEmitterInheritColor | kSubEmitterInheritSize);
        parentOf("nothing", *plain, SubEmitterType::Death, 0);
        parentOf("lifetime", *aging, SubEmitterType::Birth, kSubEmitterInheritLifetime, 2.0f);
        // After 33 frames the parents are about 1.07 s old. Those with a life of 1 s have died and
        // fired, those with 2 s are still alive and emitting.
        for (int frame = 0; frame < 33; ++frame)
            Frame();
        ASSERT_EQ(6u, tinted->GetParticleCount());
        ASSERT_EQ(6u, plain->GetParticleCount());
        for (size_t i = 0; i < 6; ++i)
        {
            // Red and alpha are full and the other two channels empty. Inherited values multiply
            // the child's own: white times red gives red, and a size of 1 times 2 gives 2.
            EXPECT_EQ(0xFF0000FFu, tinted->GetParticles().color[i]);
            EXPECT_EQ(2.0f, tinted->GetParticles().startSizeX[i]);
            // With no bits set the child keeps its white and its size of 1, although its parent
            // was red and twice as large.
            EXPECT_EQ(0xFFFFFFFFu, plain->GetParticles().color[i]);
            EXPECT_EQ(1.0f, plain->GetParticles().startSizeX[i]);
        }
        // Born over the first 1.1 s of parents that live 2 s: 10 s times the 2 s down to the
        // 0.9 s they have left (a share of the life left would give 10 s down to 4.5 s).
        const ParticleSystemParticles& a = aging->GetParticles();
        // Two parents at 30 a second for about 1.07 s give some 64 particles. The bound is loose;
        // it only makes sure the extremes below rest on enough of them.
        ASSERT_GT(a.array_size(), 40u);
        float longest = 0.0f, shortest = 100.0f;
        for (size_t i = 0; i < a.array_size(); ++i)
        {
            // The array holds the reciprocal of the start lifetime, so it is turned round to get
            // seconds.
            longest = std::max(longest, 1.0f / a.invStartLifetime[i]);
            shortest = std::min(shortest, 1.0f / a.invStartLifetime[i]);
        }
        // A child born at once gets 10 x 2 = 20 s at most. One born near the end, with about 0.93
        // s left, gets some 9.3 s, which the last two bounds enclose.
        EXPECT_LE(longest, 20.0f);
        EXPECT_GT(longest, 19.0f);
        EXPECT_GT(shortest, 8.5f);
        EXPECT_LT(shortest, 10.0f);
    }

    // What a death sub-emitter inherits is how its parent is drawn when it dies: the colour
    // and size modules of the parent apply on top of its birth values, at the end of its life
    // (not at its age one step before). A white parent that dies red gives red children; one
    // shrunk to a quarter gives children a quarter its size.
    TEST_F(ParticleSystemFixture, SubEmittersInheritTheColourAndSizeTheParentIsDrawnWith)
    {
        // The first two use constant colours and factors and so check only that the modules are
        // applied. The ramp changes with age and thus also checks at which moment they are read.
        enum class Modules
        {
            OverLifetime,
            BySpeed,
            RampsOverLifetime // white to red, full size to a quarter
        };
        struct Case
        {
            const char* name;
            Modules modules;
        };
        const Case cases[] = {{"over lifetime", Modules::OverLifetime},
                              {"by speed", Modules::BySpeed},
                              {"ramps over lifetime", Modules::RampsOverLifetime}};
        for (const Case& c : cases)
        {
            ParticleSystem* child =
                MakeSystem("child",
                           [](ParticleSystem& s)
                           {
                               NoBursts(s);
                               Rate(s, 0);
                               Burst(s, 0.0f, 3);
                               s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 10.0f);
                           });
            MakeSystem("parent",
                       [&](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           Burst(s, 0.0f, 2);
                           ParticleModuleSet& m = s.GetModules();
                           m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, 1.0f);
                           m.initial.startSize.Reset(MinMaxCurveMode::Constant, 2.0f);
                           // Picks the pair of modules once, so the settings below are written the
                           // same way for both. The ramp case goes to the lifetime modules.
                           const bool bySpeed = c.modules == Modules::BySpeed;
                           MinMaxGradient& gradient = bySpeed ? m.colorBySpeed.gradient : m.color.gradient;
                           MinMaxCurve& size = bySpeed ? m.sizeBySpeed.curve : m.size.curve;
                           if (c.modules == Modules::RampsOverLifetime)
                           {
                               gradient.ResetColors(MinMaxGradientMode::OneGradient);
                               const Gradient::ColorKey keys[] = {{ColorRGBAf(1, 1, 1, 1), 0.0f},
                                                                  {ColorRGBAf(1, 0, 0, 1), 1.0f}};
                               gradient.EnsureMaxGradient().SetColorKeys(keys, 2);
                               // A straight ramp, and a life that ends part-way through a step.
                               Keyframe ramp[] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.25f)};
                               // The slope of the straight line is (0.25 - 1) / (1 - 0) = -0.75.
                               // With it on both sides of both keys the curve between them is a
                               // line, without easing.
                               for (Keyframe& key : ramp)
                                   key.inSlope = key.outSlope = -0.75f;
                               // 0.99 s is 29.7 frames. A size read at the last whole step, 29/30
                               // s, would be about 0.268 of the start and not 0.25, so the check
                               // below can tell the two moments apart.
                               m.initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.99f);
                               size.SetMode(MinMaxCurveMode::Curve);
                               size.SetMaxCurveKeys(ramp, 2);
                               // Leaves the key values as they are, so the ramp ends at a factor
                               // of 0.25.
                               size.SetScalar(1.0f);
                           }
                           else
                           {
                               gradient.ResetColors(MinMaxGradientMode::Color);
                               gradient.maxColor = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
                               size.Reset(MinMaxCurveMode::Constant, 0.25f);
                           }
                           // Only the pair under test is switched on; the other keeps its
                           // defaults, so the result cannot come from both.
                           if (bySpeed)
                               m.colorBySpeed.enabled = m.sizeBySpeed.enabled = true;
                           else
                               m.color.enabled = m.size.enabled = true;
                           AddSubEmitter(s, *child, SubEmitterType::Death);
                           s.GetModules().sub.subEmitters.back().properties =
                               kSubEmitterInheritColor | kSubEmitterInheritSize;
                       });
            // 33 frames take the parents past 1 s, so both have died in each of the cases.
            for (int frame = 0; frame < 33; ++frame)
                Frame();
            ASSERT_EQ(6u, child->GetParticleCount()) << c.name;
            for (size_t i = 0; i < 6; ++i)
            {
                EXPECT_EQ(0xFF0000FFu, child->GetParticles().color[i]) << c.name;
                // The parent's size of 2 times 0.25 is 0.5, multiplied into the child's own size
                // of 1. The comparison allows only rounding, which a size read one step early
                // would exceed.
                EXPECT_FLOAT_EQ(0.5f, child->GetParticles().startSizeX[i]) << c.name;
            }
        }
    }

    // A restart replays the system and the sub-emitters down its chain alike: the same
    // seeds give the same particles, with lights on the same ones, and a chain that comes
    // back to the system ends.
    TEST_F(ParticleSystemFixture, ARestartReplaysTheSubEmittersAndTheLitParticles)
    {
        // Has to come before the lamp, whose Light component is asked for by its class name.
        RegisterLightingClasses();
        GameObject* lamp = GameObjectUtility::CreateGameObject("Lamp", "Transform", "Light", nullptr);
        ASSERT_NE(lamp, nullptr);
        Light* light = lamp->QueryComponent<Light>();
        light->SetType(kLightPoint);
        ParticleSystem* sub =
            MakeSystem("ReplayedSub",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 0);
                           // Speeds and directions come from the seeds, so velocities that repeat
                           // after the restart show that the sub-emitter's seeds were replayed.
                           s.GetModules().initial.startSpeed.Reset(MinMaxCurveMode::TwoConstants, 3.0f);
                       });
        ParticleSystem* parent = MakeSystem("Replayed",
                                            [&](ParticleSystem& s)
                                            {
                                                NoBursts(s);
                                                Rate(s, 60);
                                                ParticleModuleSet& m = s.GetModules();
                                                m.lights.enabled = true;
                                                // Half the particles get a light. Which ones is
                                                // decided for each particle, and the restart has to
                                                // choose the same ones again.
                                                m.lights.ratio = 0.5f;
                                                m.lights.light = light;
                                            });
        AddSubEmitter(*parent, *sub, SubEmitterType::Birth);
        // The rate is set only after the system has become a sub-emitter; until then it was 0, so
        // nothing was emitted on its own account.
        sub->GetModules().emission.GetData().rateOverTime.Reset(MinMaxCurveMode::Constant, 30.0f);
        const auto run = [&]
        {
            for (int i = 0; i < 10; ++i)
                Frame();
            const ParticleSystemParticles& p = parent->GetParticles();
            const ParticleSystemParticles& q = sub->GetParticles();
            std::vector<float> out(p.lightBits.begin(), p.lightBits.end());
            // A marker between the light data and the velocities, so that a shift between the two
            // parts cannot make unequal runs look equal.
            out.push_back(-1.0f);
            // Cut at array_size so that the comparison covers live particles only. Different
            // particle counts give vectors of different length, which the comparison also catches.
            out.insert(out.end(), q.velocityX.begin(), q.velocityX.begin() + q.array_size());
            out.insert(out.end(), q.velocityY.begin(), q.velocityY.begin() + q.array_size());
            return out;
        };
        const std::vector<float> first = run();
        // Both systems must have particles, since two empty runs would be equal without showing
        // anything.
        ASSERT_GT(sub->GetParticleCount(), 4u);
        ASSERT_GT(parent->GetParticleCount(), 4u);
        // Both are stopped and emptied by hand, but only the parent is played again below: the
        // restart has to reach the sub-emitter down the chain.
        for (ParticleSystem* s : {parent, sub})
        {
            s->Stop();
            s->Clear();
        }
        parent->Play(true);
        // An exact comparison of floats, because a replay from the same seeds over the same ten
        // frames repeats the same arithmetic.
        EXPECT_EQ(first, run());
        // A chain back to the system: the restart reseeds each system once and returns.
        AddSubEmitter(*sub, *parent, SubEmitterType::Death);
        // With the loop closed, a walk that did not remember where it had been would not come back
        // from Play; returning at all is the main thing tested here.
        parent->Stop();
        parent->Play(true);
        EXPECT_TRUE(parent->IsPlaying());
        // The lamp was made here and not through the fixture's helper, so the test removes it
        // itself.
        GameObjectUtility::DestroyObjectHighLevel(lamp);
    }

    // A system naming itself, and two naming each other, close a cycle: the frame pipeline
    // and the lifetime walk of a restart end with the error instead of walking for ever.
    TEST_F(ParticleSystemFixture, ACyclicSubEmitterChainIsAnErrorAndEnds)
    {
        ParticleSystem* self =
            MakeSystem("Self",
                       [](ParticleSystem& s)
                       {
                           NoBursts(s);
                           Rate(s, 30);
                           // A life of 0.1 s makes particles die within the ten frames, so the
                           // death entries that close the cycle are put to use.
                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                       });
        // The shortest cycle, a system that is its own sub-emitter; the pair below closes one over
        // two links.
        AddSubEmitter(*self, *self, SubEmitterType::Death);
        ParticleSystem* a = MakeSystem("A",
                                       [](ParticleSystem& s)
                                       {
                                           NoBursts(s);
                                           Rate(s, 30);
                                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                                       });
        ParticleSystem* b = MakeSystem("B",
                                       [](ParticleSystem& s)
                                       {
                                           NoBursts(s);
                                           Rate(s, 30);
                                           Burst(s, 0.0f, 1);
                                           s.GetModules().initial.startLifetime.Reset(MinMaxCurveMode::Constant, 0.1f);
                                       });
        AddSubEmitter(*a, *b, SubEmitterType::Death);
        AddSubEmitter(*b, *a, SubEmitterType::Death);
        for (int frame = 0; frame < 10; ++frame)
            Frame();
        // The error must not stop the systems: after ten frames each still holds particles.
        EXPECT_GT(self->GetParticleCount(), 0u);
        EXPECT_GT(a->GetParticleCount(), 0u);
        EXPECT_GT(b->GetParticleCount(), 0u);
        const auto cycleErrors = []
        {
            size_t n = 0;
            // Adds 1 for each logged message with this text. The wording must match the logged
            // error, so changing the message means changing it here too.
            for (const std::string& e : TransformTest::LoggedErrors())
                n += e.find("Sub-emitters must be children of the system that spawns them") != std::string::npos;
            return n;
        };
        // A lower bound, since the error may be logged again in later frames.
        EXPECT_GE(cycleErrors(), 2u);
        // Counted afresh, so that the last check sees only what the restart adds to the errors of
        // the frames before.
        const size_t before = cycleErrors();
        // The restart's lifetime walk over A -> B -> A.
        a->Simulate(1.0f, kParticleSimulateRestart);
        EXPECT_GT(cycleErrors(), before);
    }
} // namespace particle_system_tests
