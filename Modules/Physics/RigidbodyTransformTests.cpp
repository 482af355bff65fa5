// A body's transform between and across steps: interpolation and extrapolation, kinematic
// bodies the physics moves, the sync of scripts' transform writes with the body, root motion,
// and animated kinematic bodies.

#include "Modules/Animation/Animator.h"
#include "Modules/Physics/PhysicsModuleTestFixture.h"
#include "Modules/Physics/Public/PhysicsScene.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TimeManagerTestSupport.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace physics_module_tests
{
    // Between steps an interpolated body's transform goes from the pose its last step began
    // at (no clock here: elapsed 0, so all the way back there); a teleported body is left
    // where it was put until the next step, and a body without interpolation is never moved.
    TEST_F(PhysicsModuleTest, InterpolationStartsFromTheStepsStartAndSkipsTeleportedBodies)
    {
        Transform* smooth = Box("Smooth", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        Transform* plain = Box("Plain", Vector3f(3, 5, 0), Vector3f(1, 1, 1), 0, true);
        BodyOf(smooth)->SetInterpolation(1);
        Step(5);
        const float before = BodyOf(smooth)->GetPosition().y;
        Step();
        const float after = BodyOf(smooth)->GetPosition().y;
        ASSERT_LT(after, before);
        EXPECT_FLOAT_EQ(after, smooth->GetPosition().y) << "the step writes the step's end";
        const float plainY = plain->GetPosition().y;
        PhysicsManager::InterpolateBodies();
        EXPECT_NEAR(before, smooth->GetPosition().y, 1e-5f) << "fraction 0: the step's start";
        EXPECT_EQ(plainY, plain->GetPosition().y);
        PhysicsManager::ResetInterpolatedTransforms();
        EXPECT_NEAR(after, smooth->GetPosition().y, 1e-5f) << "a step is due: back to the world's pose";

        ASSERT_TRUE(BodyOf(smooth)->SetPosition(Vector3f(0, 20, 0)));
        EXPECT_TRUE(BodyOf(smooth)->IsTeleported());
        PhysicsManager::InterpolateBodies();
        EXPECT_NEAR(after, smooth->GetPosition().y, 1e-5f) << "not pulled towards the pose before the teleport";
        Step();
        EXPECT_FALSE(BodyOf(smooth)->IsTeleported());
        EXPECT_GT(smooth->GetPosition().y, 19.0f);
        PhysicsManager::InterpolateBodies();
        EXPECT_NEAR(20.0f, smooth->GetPosition().y, 1e-4f) << "interpolating again, from the teleported pose";
    }

    // Bodies deeper than the depth lists tell apart are interpolated parents first, whatever
    // order they were made in: a parent written after its child body would carry the child
    // off the pose just given to it.
    TEST_F(PhysicsModuleTest, DeepBodiesAreInterpolatedParentsFirst)
    {
        Transform* at = Make("Level");
        at->SetPosition(Vector3f(0, 5, 0));
        for (int i = 1; i < 64; ++i)
            at = Make("Level", at);
        Transform* parent = Make("Parent", at);
        Transform* child = Make("Child", Make("Mid", parent));
        child->SetLocalPosition(Vector3f(3, 0, 0));
        for (Transform* t : {child, parent})
        {
            GameObjectUtility::AddComponent(t->GetGameObject(), TypeOf<BoxCollider>());
            GameObjectUtility::AddComponent(t->GetGameObject(), TypeOf<Rigidbody>());
            BodyOf(t)->SetInterpolation(1);
        }
        BodyOf(parent)->SetMass(4);
        BodyOf(parent)->SetDrag(2);
        Step(5);
        const float childBefore = BodyOf(child)->GetPosition().y;
        const float parentBefore = BodyOf(parent)->GetPosition().y;
        Step();
        ASSERT_LT(BodyOf(parent)->GetPosition().y, parentBefore);
        PhysicsManager::InterpolateBodies();
        EXPECT_NEAR(parentBefore, parent->GetPosition().y, 1e-4f);
        EXPECT_NEAR(childBefore, child->GetPosition().y, 1e-4f) << "fraction 0: the child's own step start";
    }

    // A sleeping body is left alone by both passes between steps: the interpolation does not
    // pull its transform back towards the last step's start, and the reset does not put it
    // back on the world's pose; the same body awake is moved by both.
    TEST_F(PhysicsModuleTest, InterpolationAndItsResetPassOverSleepingBodies)
    {
        struct Case
        {
            const char* name;
            bool asleep;
        };
        const Case cases[] = {{"awake", false}, {"asleep", true}};
        float x = 0.0f;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Transform* t = Box(c.name, Vector3f(x, 5, 0), Vector3f(1, 1, 1), 0, true);
            x += 3.0f;
            Rigidbody* body = BodyOf(t);
            body->SetInterpolation(1);
            Step(3);
            const float end = body->GetPosition().y;
            ASSERT_FLOAT_EQ(end, t->GetPosition().y);
            if (c.asleep)
            {
                body->Sleep();
                ASSERT_TRUE(body->IsSleeping());
            }
            PhysicsManager::InterpolateBodies();
            if (c.asleep)
                EXPECT_EQ(end, t->GetPosition().y) << "no interpolation while asleep";
            else
                EXPECT_GT(t->GetPosition().y, end + 1e-4f) << "fraction 0: back at the step's start";

            // The transform left between the two poses, as an awake body's would be.
            body->WakeUp();
            PhysicsManager::InterpolateBodies();
            const float between = t->GetPosition().y;
            ASSERT_GT(between, end + 1e-4f);
            if (c.asleep)
                body->Sleep();
            PhysicsManager::ResetInterpolatedTransforms();
            if (c.asleep)
                EXPECT_EQ(between, t->GetPosition().y) << "no reset while asleep";
            else
                EXPECT_NEAR(end, t->GetPosition().y, 1e-5f) << "reset to the world's pose";
            GameObjectUtility::DestroyObjectHighLevel(&t->GetGameObject());
        }
    }

    // The frame's reset of interpolated bodies to the world's poses happens only in frames
    // with a fixed step due; in the others their transforms stay where the interpolation put
    // them.
    TEST_F(PhysicsModuleTest, InterpolatedBodiesAreResetOnlyInFramesWithAFixedStep)
    {
        PhysicsModule::Initialize();
        ScopedTimeManager time;
        ASSERT_NE(nullptr, time.Get());
        const bool wasPlaying = IsPlaying();
        SetIsPlaying(true);
        CapturePlayingThisFrame();
        const PlayerLoopStepFunction reset =
            PlayerLoop::GetStepFunction(PlayerLoop::FindStep("EarlyUpdate/PhysicsResetInterpolatedTransformPosition"));
        ASSERT_NE(nullptr, reset);

        Transform* smooth = Box("Smooth", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        BodyOf(smooth)->SetInterpolation(1);
        Step(3);
        const float world = BodyOf(smooth)->GetPosition().y;
        PhysicsManager::GetDefaultPhysicsScene()->SetLastStep(0.0, 0.02f);
        PhysicsManager::InterpolateBodies();
        const float between = smooth->GetPosition().y;
        ASSERT_GT(between, world + 1e-4f) << "fraction 0: the step's start, above where it fell to";

        ASSERT_TRUE(time->NextFixedStep()) << "the first fixed step after a reset";
        EXPECT_FALSE(time->NextFixedStep());
        ASSERT_FALSE(time->HasPendingFixedStep());
        reset();
        EXPECT_EQ(between, smooth->GetPosition().y) << "no fixed step this frame";

        time->ResetTime();
        ASSERT_TRUE(time->HasPendingFixedStep());
        reset();
        EXPECT_NEAR(world, smooth->GetPosition().y, 1e-5f) << "a fixed step is due";

        SetIsPlaying(wasPlaying);
        CapturePlayingThisFrame();
    }

    // Between steps, each interpolation mode puts a moving, turning body's transform: none
    // leaves the step's end, interpolation goes no further than the step's end however long
    // ago it was, extrapolation carries the body on by its velocities for the time elapsed.
    TEST_F(PhysicsModuleTest, ExtrapolationCarriesABodyOnByItsVelocitiesForTheTimeElapsed)
    {
        struct Case
        {
            const char* name;
            uint8_t mode;
            bool extrapolated;
        };
        const Case cases[] = {{"none", 0, false}, {"interpolate", 1, false}, {"extrapolate", 2, true}};
        float z = 0.0f;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Transform* t = Box(c.name, Vector3f(0, 5, z), Vector3f(1, 1, 1), 0, true);
            z += 5.0f;
            Rigidbody* body = BodyOf(t);
            body->SetUseGravity(false);
            body->SetInterpolation(c.mode);
            ASSERT_TRUE(body->SetVelocity(Vector3f(2, 0, 0)));
            ASSERT_TRUE(body->SetAngularVelocity(Vector3f(0, 3, 0)));
            Step();
            const Vector3f end = t->GetPosition();
            const Quaternionf endRotation = t->GetRotation();
            // No clock: now is 0, so the last step began 0.05 s ago (two and a half steps).
            PhysicsManager::GetDefaultPhysicsScene()->SetLastStep(-0.05, 0.02f);
            PhysicsManager::InterpolateBodies();
            const Vector3f v = body->GetVelocity(), w = body->GetAngularVelocity();
            const Vector3f expected = c.extrapolated ? end + v * 0.05f : end;
            EXPECT_NEAR(0.0f, Magnitude(t->GetPosition() - expected), 1e-4f);
            const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0, 1, 0), Magnitude(w) * 0.05f);
            const Quaternionf expectedRotation = c.extrapolated ? turn * endRotation : endRotation;
            EXPECT_NEAR(1.0f, std::fabs(Dot(expectedRotation, t->GetRotation())), 1e-5f);
            EXPECT_NEAR(end.x, body->GetPosition().x, 1e-5f) << "the body itself stays where the step left it";
            GameObjectUtility::DestroyObjectHighLevel(&t->GetGameObject());
        }
    }

    // A kinematic body moved by the physics (MovePosition) is interpolated like any other;
    // one placed by its transform keeps the transform it was given, as the write-back does.
    TEST_F(PhysicsModuleTest, KinematicBodiesMovedByThePhysicsAreInterpolated)
    {
        struct Case
        {
            const char* name;
            bool byMovePosition;
            float interpolatedX; // fraction 0: the step's start, or the transform as written
        };
        float z = 0.0f;
        for (Case c : {Case{"moved by MovePosition", true, 0.0f}, Case{"moved by its transform", false, 1.0f}})
        {
            Transform* t = Box(c.name, Vector3f(0, 5, z), Vector3f(1, 1, 1), 0, true);
            Rigidbody* body = BodyOf(t);
            body->SetIsKinematic(true);
            body->SetInterpolation(1);
            Step();
            if (c.byMovePosition)
                ASSERT_TRUE(body->MovePosition(Vector3f(1, 5, z)));
            else
                t->SetPosition(Vector3f(1, 5, z));
            Step();
            EXPECT_NEAR(1.0f, t->GetPosition().x, 1e-5f) << c.name << ": the step's end";
            PhysicsManager::InterpolateBodies();
            EXPECT_NEAR(c.interpolatedX, t->GetPosition().x, 1e-5f) << c.name;
            PhysicsManager::ResetInterpolatedTransforms();
            EXPECT_NEAR(1.0f, t->GetPosition().x, 1e-5f) << c.name << ": back to the world's pose";
            EXPECT_NEAR(1.0f, body->GetPosition().x, 1e-5f) << c.name << ": the body did not move";
            z += 3.0f;
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // The animator's root motion goes to the body rather than its transform: a kinematic body
    // is put where the motion takes it; a dynamic one gets the velocity that carries it there
    // over the frame, gravity's share taken off whatever its mass (or kept, by the gravity
    // weight), and turns there; a motion already handled is left alone.
    TEST_F(PhysicsModuleTest, RootMotionMovesTheBodyRatherThanItsTransform)
    {
        ScopedTimeManager time; // frames of 0.02 s
        ASSERT_NE(nullptr, time.Get());
        const MessageIdentifier* move = MessageIdentifier::FindMessageByName("OnAnimatorMoveBuiltin");
        ASSERT_NE(nullptr, move);
        const float half = std::sqrt(0.5f);
        const Quaternionf quarterY(0, half, 0, half);
        const auto send = [&](Transform* t, const Vector3f& delta, const Quaternionf& turn, float gravityWeight)
        {
            RootMotionData motion;
            motion.deltaPosition = delta;
            motion.deltaRotation = turn;
            motion.gravityWeight = gravityWeight;
            t->GetGameObject().SendMessage(*move, &motion, nullptr);
            return motion.handled;
        };

        Transform* carried = Box("Carried", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        BodyOf(carried)->SetIsKinematic(true);
        EXPECT_TRUE(send(carried, Vector3f(1, 0, 0), quarterY, 0.0f));
        EXPECT_NEAR(1.0f, BodyOf(carried)->GetPosition().x, 1e-5f);
        EXPECT_NEAR(1.0f, std::fabs(Dot(quarterY, BodyOf(carried)->GetRotation())), 1e-5f);

        // Turned a quarter about y, twice the mass: 1 m/s along world z (its own x), no fall.
        Transform* walker = Box("Walker", Vector3f(10, 5, 0), Vector3f(1, 1, 1), 0, true);
        BodyOf(walker)->SetMass(2.0f);
        ASSERT_TRUE(BodyOf(walker)->SetRotation(quarterY));
        EXPECT_TRUE(send(walker, Vector3f(0, 0, 0.02f), quarterY, 0.0f));
        const Vector3f v = BodyOf(walker)->GetVelocity();
        EXPECT_NEAR(0.0f, v.x, 1e-5f);
        EXPECT_NEAR(0.0f, v.y, 1e-5f);
        EXPECT_NEAR(1.0f, v.z, 1e-5f);
        EXPECT_NEAR(1.0f, std::fabs(BodyOf(walker)->GetRotation().y), 1e-5f) << "half a turn about y";
        Step();
        EXPECT_NEAR(5.0f, BodyOf(walker)->GetPosition().y, 1e-4f);
        EXPECT_NEAR(0.02f, BodyOf(walker)->GetPosition().z, 1e-4f);

        // Gravity weight 1: the body keeps its own fall, the animation gives the rest.
        Transform* faller = Box("Faller", Vector3f(20, 5, 0), Vector3f(1, 1, 1), 0, true);
        ASSERT_TRUE(BodyOf(faller)->SetVelocity(Vector3f(0, -3, 0)));
        EXPECT_TRUE(send(faller, Vector3f(0.02f, 0.04f, 0), Quaternionf::identity(), 1.0f));
        EXPECT_NEAR(1.0f, BodyOf(faller)->GetVelocity().x, 1e-5f);
        EXPECT_NEAR(-3.0f, BodyOf(faller)->GetVelocity().y, 1e-5f);

        RootMotionData done;
        done.deltaPosition = Vector3f(5, 0, 0);
        done.handled = true;
        carried->GetGameObject().SendMessage(*move, &done, nullptr);
        EXPECT_NEAR(1.0f, BodyOf(carried)->GetPosition().x, 1e-5f);
        EXPECT_TRUE(LoggedErrors().empty());
    }

    TEST_F(PhysicsModuleTest, AMovedTransformMovesItsShapeBeforeTheNextStep)
    {
        Transform* ground = Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
        Transform* cube = Box("Cube", Vector3f(20, 1, 0), Vector3f(1, 1, 1), 0, true);
        ground->SetPosition(Vector3f(20, -0.5f, 0));
        Step(100);
        EXPECT_NEAR(0.5f, cube->GetPosition().y, 0.005f) << "the ground moved under the cube";
        // A script teleports the body: the next step starts from there.
        cube->SetPosition(Vector3f(20, 3, 0));
        Step();
        EXPECT_GT(cube->GetPosition().y, 2.9f);
        EXPECT_LT(cube->GetPosition().y, 3.0f);
    }

    // A body follows the later of a transform write and a move of the body within a step: a
    // tween writes the transform, puts it back and hands the step to MovePosition, so the
    // sync before the step must not put the body back where the transform was.
    TEST_F(PhysicsModuleTest, TheLaterOfATransformWriteAndABodyMoveWins)
    {
        enum class Order
        {
            WriteThenMove,
            MoveThenWrite,
            WriteBackThenMove,
            // A move's target left from the step before does not pull the body back.
            MoveStepThenWrite,
        };
        struct Case
        {
            const char* name;
            bool kinematic;
            Order order;
            float expectedX;
        };
        for (Case c : {Case{"kinematic, write then move", true, Order::WriteThenMove, 2.0f},
                       Case{"kinematic, move then write", true, Order::MoveThenWrite, 3.0f},
                       Case{"kinematic, the tween's hand-over", true, Order::WriteBackThenMove, 2.0f},
                       Case{"kinematic, move, step, then write", true, Order::MoveStepThenWrite, 3.0f},
                       Case{"dynamic, write then move", false, Order::WriteThenMove, 2.0f},
                       Case{"dynamic, move then write", false, Order::MoveThenWrite, 3.0f}})
        {
            Transform* t = Box(c.name, Vector3f(0, 10, 0), Vector3f(1, 1, 1), 0, true);
            Rigidbody* body = BodyOf(t);
            body->SetUseGravity(false);
            body->SetIsKinematic(c.kinematic);
            switch (c.order)
            {
            case Order::WriteThenMove:
                t->SetPosition(Vector3f(3, 10, 0));
                EXPECT_TRUE(body->MovePosition(Vector3f(2, 10, 0)));
                break;
            case Order::MoveThenWrite:
                EXPECT_TRUE(body->MovePosition(Vector3f(2, 10, 0)));
                t->SetPosition(Vector3f(3, 10, 0));
                break;
            case Order::WriteBackThenMove:
                t->SetPosition(Vector3f(2, 10, 0));
                t->SetPosition(Vector3f(0, 10, 0));
                EXPECT_TRUE(body->MovePosition(Vector3f(2, 10, 0)));
                break;
            case Order::MoveStepThenWrite:
                EXPECT_TRUE(body->MovePosition(Vector3f(2, 10, 0)));
                Step();
                t->SetPosition(Vector3f(3, 10, 0));
                Step();
                break;
            }
            Step();
            EXPECT_NEAR(c.expectedX, body->GetPosition().x, 1e-4f) << c.name;
            EXPECT_NEAR(c.expectedX, t->GetPosition().x, 1e-4f) << c.name << ": the transform follows";
            GameObjectUtility::DestroyObjectHighLevel(&t->GetGameObject());
        }

        // The tween's steps on a kinematic body: 25 fixed steps carry it from 0 to 1, the
        // transform with it, and a rotation handed over the same way turns it.
        Transform* t = Box("Glide", Vector3f(0, -7, 0), Vector3f(1, 1, 1), 0, true);
        Rigidbody* body = BodyOf(t);
        body->SetIsKinematic(true);
        for (int step = 1; step <= 25; ++step)
        {
            const Vector3f before = t->GetPosition();
            const Vector3f after(step / 25.0f, -7, 0);
            t->SetPosition(after);
            t->SetPosition(before);
            ASSERT_TRUE(body->MovePosition(after));
            Step();
            ASSERT_NEAR(after.x, t->GetPosition().x, 1e-4f) << "step " << step;
        }
        const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f);
        t->SetRotation(turned);
        t->SetRotation(Quaternionf::identity());
        ASSERT_TRUE(body->MoveRotation(turned));
        Step();
        EXPECT_NEAR(1.0f, std::fabs(Dot(turned, t->GetRotation())), 1e-5f);
        EXPECT_NEAR(1.0f, t->GetPosition().x, 1e-4f);
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // A script writes a body's transform and reads the body back before the next step: with
    // the automatic sync the body is where the transform was put, without it where it was.
    TEST_F(PhysicsModuleTest, ABodyReadAfterATransformWriteIsWhereTheSyncSettingSays)
    {
        struct Case
        {
            const char* name;
            bool autoSync;
            bool kinematic;
        };
        const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f);
        for (Case c : {Case{"auto sync, dynamic", true, false}, Case{"auto sync, kinematic", true, true},
                       Case{"no auto sync, dynamic", false, false}, Case{"no auto sync, kinematic", false, true}})
        {
            manager->SetAutoSyncTransforms(c.autoSync);
            Transform* t = Box(c.name, Vector3f(0, 10, 0), Vector3f(1, 1, 1), 0, true);
            Rigidbody* body = BodyOf(t);
            body->SetUseGravity(false);
            body->SetIsKinematic(c.kinematic);
            t->SetPosition(Vector3f(4, 10, 0));
            EXPECT_NEAR(c.autoSync ? 4.0f : 0.0f, body->GetPosition().x, 1e-5f) << c.name;
            t->SetRotation(turned);
            EXPECT_NEAR(1.0f, std::fabs(Dot(c.autoSync ? turned : Quaternionf::identity(), body->GetRotation())), 1e-5f)
                << c.name;
            GameObjectUtility::DestroyObjectHighLevel(&t->GetGameObject());
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // A push at a point after a script moved the body's transform: with the automatic sync
    // the lever is measured from where the transform put the body (a push at its centre does
    // not turn it), without it from where the body was.
    TEST_F(PhysicsModuleTest, APushAtAPointAfterATransformWriteLeversFromWhereTheSyncSettingSays)
    {
        for (const bool autoSync : {true, false})
        {
            SCOPED_TRACE(autoSync ? "auto sync" : "no auto sync");
            manager->SetAutoSyncTransforms(autoSync);
            Transform* t = Box("Pushed", Vector3f(0, 10, 0), Vector3f(1, 1, 1), 0, true);
            Rigidbody* body = BodyOf(t);
            body->SetUseGravity(false);
            t->SetPosition(Vector3f(10, 10, 0));
            ASSERT_TRUE(
                body->AddForceAtPosition(Vector3f(0, 0, 1), Vector3f(10, 10, 0), Rigidbody::ForceMode::Impulse));
            Step();
            EXPECT_GT(body->GetVelocity().z, 0.5f);
            if (autoSync)
                EXPECT_NEAR(0.0f, Magnitude(body->GetAngularVelocity()), 1e-4f);
            else
                EXPECT_LT(body->GetAngularVelocity().y, -1.0f) << "levered about its old place, 10 m off";
            GameObjectUtility::DestroyObjectHighLevel(&t->GetGameObject());
        }
        manager->SetAutoSyncTransforms(false);
    }

    // A kinematic platform slides under a resting box. Written by an animator that steps with
    // the physics, the platform is the body's target: it sweeps there over the step and its
    // friction carries the box. Written by anything else, the platform is put there at once
    // and slides out from under the box, which stays where it was.
    TEST_F(PhysicsModuleTest, AnAnimatedKinematicBodyMovesAsItsTargetOthersTeleport)
    {
        struct Case
        {
            const char* name;
            bool byAnimation;
            bool carried;
        };
        for (Case c : {Case{"written by the animator", true, true}, Case{"written by a script", false, false}})
        {
            Transform* platform = Box("Platform", Vector3f(0, 0, 0), Vector3f(20, 1, 20), 0, true);
            BodyOf(platform)->SetIsKinematic(true);
            Transform* cube = Box("Cube", Vector3f(0, 1.0f, 0), Vector3f(1, 1, 1), 0, true);
            Step(30);
            ASSERT_NEAR(1.0f, cube->GetPosition().y, 0.01f) << c.name << ": the cube rests";
            const uint64_t animation =
                TransformChangeDispatch::Get()->GetInterestedSystems(TransformChangeKindBit(kChangePhysicsAnimation));
            ASSERT_NE(0u, animation) << "the bodies watch for the animator's writes";
            for (int step = 1; step <= 20; ++step)
            {
                const Vector3f at(0.02f * step, 0, 0);
                if (c.byAnimation)
                    platform->SetLocalPositionWithExtra(at, animation);
                else
                    platform->SetLocalPosition(at);
                Step();
                ASSERT_NEAR(at.x, BodyOf(platform)->GetPosition().x, 1e-4f) << c.name << " step " << step;
            }
            if (c.carried)
                EXPECT_GT(cube->GetPosition().x, 0.3f) << c.name;
            else
                EXPECT_LT(std::fabs(cube->GetPosition().x), 0.05f) << c.name;
            EXPECT_NEAR(0.4f, platform->GetPosition().x, 1e-4f) << c.name << ": the transform stays the animator's";
            GameObjectUtility::DestroyObjectHighLevel(&cube->GetGameObject());
            GameObjectUtility::DestroyObjectHighLevel(&platform->GetGameObject());
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // A body switched off and on again goes on as it went: its velocities are kept while it
    // is off (read and set there too) and given to the actor it gets back. One destroyed
    // with its game object keeps nothing.
    TEST_F(PhysicsModuleTest, ABodySwitchedOffAndOnAgainKeepsItsVelocities)
    {
        Transform* t = Box("Thrown", Vector3f(0, 50, 0), Vector3f(1, 1, 1), 0, true);
        Rigidbody* body = BodyOf(t);
        body->SetUseGravity(false);
        body->SetAngularDrag(0.0f);
        body->SetVelocity(Vector3f(3, 0, 0));
        body->SetAngularVelocity(Vector3f(0, 2, 0));
        Step();
        GameObject& go = t->GetGameObject();
        go.SetActive(false);
        ASSERT_EQ(nullptr, body->GetActor());
        EXPECT_NEAR(3.0f, body->GetVelocity().x, 1e-4f) << "read while off";
        EXPECT_NEAR(2.0f, body->GetAngularVelocity().y, 1e-4f);
        go.SetActive(true);
        ASSERT_NE(nullptr, body->GetActor());
        EXPECT_NEAR(3.0f, body->GetVelocity().x, 1e-4f);
        EXPECT_NEAR(2.0f, body->GetAngularVelocity().y, 1e-4f);
        const float x = t->GetPosition().x;
        Step();
        EXPECT_NEAR(x + 3.0f * kDt, t->GetPosition().x, 1e-3f) << "it goes on moving";

        // Set while off: the frozen axes still hold, and the body takes it when back.
        body->SetConstraints(Rigidbody::kFreezePositionY);
        go.SetActive(false);
        body->SetVelocity(Vector3f(0, 5, -1));
        EXPECT_EQ(Vector3f(0, 0, -1), body->GetVelocity());
        go.SetActive(true);
        EXPECT_NEAR(-1.0f, body->GetVelocity().z, 1e-4f);
        EXPECT_NEAR(0.0f, body->GetVelocity().y, 1e-4f);

        // A body made afresh starts still.
        Transform* fresh = Box("Fresh", Vector3f(5, 50, 0), Vector3f(1, 1, 1), 0, true);
        EXPECT_EQ(Vector3f(0, 0, 0), BodyOf(fresh)->GetVelocity());
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // A script writing a body's transform back where the body already is (what it read, give
    // or take the rounding of a trip through other spaces: within 1e-5, the rotation of either
    // sign) does not wake it; a write that moves it does.
    TEST_F(PhysicsModuleTest, ATransformWrittenWhereTheBodyIsLeavesItAsleep)
    {
        Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
        Transform* cube = Box("Cube", Vector3f(0, 0.5f, 0), Vector3f(1, 1, 1), 0, true);
        Rigidbody* body = BodyOf(cube);
        for (int step = 0; step < 400 && !body->IsSleeping(); ++step)
            Step();
        ASSERT_TRUE(body->IsSleeping());
        for (int frame = 0; frame < 3; ++frame)
        {
            Vector3f position;
            Quaternionf rotation;
            cube->GetPositionAndRotation(position, rotation);
            // Both changed (the rotation of the other sign), so that the pose is taken whole.
            const Quaternionf flipped(-rotation.x, -rotation.y, -rotation.z, -rotation.w);
            cube->SetPositionAndRotation(position + Vector3f(1e-6f, 0, 0), flipped);
            Step();
            EXPECT_TRUE(body->IsSleeping()) << "frame " << frame;
        }
        Vector3f position;
        Quaternionf rotation;
        cube->GetPositionAndRotation(position, rotation);
        cube->SetPositionAndRotation(position + Vector3f(0, 1, 0), rotation);
        Step();
        EXPECT_FALSE(body->IsSleeping());
        EXPECT_LT(cube->GetPosition().y, position.y + 1.0f) << "it falls from where it was put";
    }
} // namespace physics_module_tests
