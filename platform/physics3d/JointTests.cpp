#include "platform/physics3d/Joint.h"
#include "platform/physics3d/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

namespace physics3d_joint_tests
{
    using namespace p3;

    constexpr float kG = 9.81f;
    constexpr float kDt = 0.02f;
    constexpr float kInf = std::numeric_limits<float>::infinity();

    Pose At(float x, float y, float z)
    {
        Pose p;
        p.p = Vec3{x, y, z};
        return p;
    }

    float Length(const Vec3& v)
    {
        return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    }

    struct Body
    {
        std::unique_ptr<Shape> shape;
        std::unique_ptr<Actor> actor;
    };

    Body MakeCube(Scene& scene, ActorKind kind, const Pose& pose, float mass = 1.0f)
    {
        Body b;
        b.shape = Shape::create(Geometry::Box({0.5f, 0.5f, 0.5f}), Material());
        b.actor = Actor::create(kind, pose);
        EXPECT_TRUE(b.actor->attachShape(*b.shape));
        if (kind == ActorKind::Dynamic)
            b.actor->setMassAndUpdateInertia(mass, nullptr);
        scene.addActor(*b.actor);
        return b;
    }

    struct BreakRecorder final : SimulationEventCallback
    {
        std::vector<Joint*> broken;
        int calls = 0;
        void onContact(const std::vector<ContactPair>&) override {}
        void onTrigger(const std::vector<TriggerPair>&) override {}
        void onConstraintBreak(const std::vector<Joint*>& joints) override
        {
            ++calls;
            broken.insert(broken.end(), joints.begin(), joints.end());
        }
    };

    void Step(Scene& scene, int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
        {
            ASSERT_TRUE(scene.simulate(kDt));
            ASSERT_TRUE(scene.fetchResults());
        }
    }

    // A 2 kg cube held to the world at a point of its own: at its top (the joint only
    // carries the weight) or 1 m to its side (it also twists against the weight's turn).
    struct HangCase
    {
        const char* name;
        Vec3 anchor; // in the cube's frame
        float breakForce;
        float breakTorque;
        bool breaks;
        float torque; // expected |torque| while it holds, N m
    };

    void PrintTo(const HangCase& c, std::ostream* os)
    {
        *os << c.name;
    }

    class Hang : public ::testing::TestWithParam<HangCase>
    {
    };

    TEST_P(Hang, HoldsTheWeightOrBreaksOnce)
    {
        const HangCase& c = GetParam();
        constexpr float kMass = 2.0f;
        BreakRecorder recorder;
        Scene scene(SceneDesc{});
        scene.setSimulationEventCallback(&recorder);
        Body cube = MakeCube(scene, ActorKind::Dynamic, At(0, 5, 0), kMass);
        const Pose world = At(c.anchor.x, 5 + c.anchor.y, c.anchor.z);
        auto joint =
            Joint::create(JointKind::Fixed, *cube.actor, At(c.anchor.x, c.anchor.y, c.anchor.z), nullptr, world);
        ASSERT_TRUE(joint);
        ASSERT_TRUE(joint->setBreakForce(c.breakForce, c.breakTorque));
        Step(scene, 100);

        Vec3 force, torque;
        joint->getConstraint()->getForce(force, torque);
        if (c.breaks)
        {
            EXPECT_TRUE(joint->isBroken());
            ASSERT_EQ(1u, recorder.broken.size());
            EXPECT_EQ(joint.get(), recorder.broken[0]);
            EXPECT_EQ(1, recorder.calls);
            // Free of the joint, it falls the whole two seconds.
            EXPECT_LT(cube.actor->getGlobalPose().p.y, 5 - 0.5f * kG * 1.5f * 1.5f);
            return;
        }
        EXPECT_FALSE(joint->isBroken());
        EXPECT_TRUE(recorder.broken.empty());
        const Vec3 p = cube.actor->getGlobalPose().p;
        EXPECT_NEAR(0.0f, p.x, 0.01f);
        EXPECT_NEAR(5.0f, p.y, 0.01f);
        // The joint carries the weight upwards and cancels its turn about the anchor.
        EXPECT_NEAR(kMass * kG, force.y, 0.05f * kMass * kG);
        EXPECT_NEAR(0.0f, std::hypot(force.x, force.z), 0.05f * kMass * kG);
        EXPECT_NEAR(c.torque, Length(torque), 0.05f * kMass * kG + 0.01f);
    }

    INSTANTIATE_TEST_SUITE_P(
        Physics3DJoint, Hang,
        ::testing::Values(HangCase{"TopUnbreakable", {0, 0.5f, 0}, kInf, kInf, false, 0.0f},
                          HangCase{"TopStrongEnough", {0, 0.5f, 0}, 2.0f * 2 * kG, kInf, false, 0.0f},
                          HangCase{"TopTooWeak", {0, 0.5f, 0}, 0.5f * 2 * kG, kInf, true, 0.0f},
                          HangCase{"SideUnbreakable", {1, 0, 0}, kInf, kInf, false, 2 * kG},
                          HangCase{"SideTwistTooWeak", {1, 0, 0}, kInf, 0.5f * 2 * kG, true, 0.0f},
                          HangCase{"SideTwistStrongEnough", {1, 0, 0}, kInf, 2.0f * 2 * kG, false, 2 * kG}),
        [](const ::testing::TestParamInfo<HangCase>& info) { return std::string(info.param.name); });

    // Two cubes joined side by side, the first hung from a static ceiling actor: the pair
    // hangs still, the second as far from the first as when joined.
    TEST(Physics3DJoint, AChainOfTwoBodiesHangsFromAStaticActor)
    {
        Scene scene(SceneDesc{});
        Body ceiling = MakeCube(scene, ActorKind::Static, At(0, 6, 0));
        Body first = MakeCube(scene, ActorKind::Dynamic, At(0, 5, 0));
        Body second = MakeCube(scene, ActorKind::Dynamic, At(1.2f, 5, 0));
        auto top = Joint::create(JointKind::Fixed, *first.actor, At(0, 0.5f, 0), ceiling.actor.get(), At(0, -0.5f, 0));
        auto side = Joint::create(JointKind::Fixed, *first.actor, At(0.6f, 0, 0), second.actor.get(), At(-0.6f, 0, 0));
        ASSERT_TRUE(top && side);
        Step(scene, 100);
        EXPECT_NEAR(5.0f, first.actor->getGlobalPose().p.y, 0.02f);
        EXPECT_NEAR(5.0f, second.actor->getGlobalPose().p.y, 0.05f);
        EXPECT_NEAR(1.2f, second.actor->getGlobalPose().p.x, 0.02f);
    }

    // The constraint names the actors' kit bodies, which a change of shapes builds anew,
    // and either side may go first: none of it may leave the world with a dangling body.
    TEST(Physics3DJoint, RebuiltAndDestroyedActorsLeaveNothingDangling)
    {
        BreakRecorder recorder;
        auto scene = std::make_unique<Scene>(SceneDesc{});
        scene->setSimulationEventCallback(&recorder);
        Body cube = MakeCube(*scene, ActorKind::Dynamic, At(0, 5, 0));
        auto joint = Joint::create(JointKind::Fixed, *cube.actor, At(0, 0.5f, 0), nullptr, At(0, 5.5f, 0));
        Step(*scene, 10);
        // A second shape rebuilds the body; the joint takes the new one.
        auto extra = Shape::create(Geometry::Box({0.1f, 0.1f, 0.1f}), Material());
        ASSERT_TRUE(cube.actor->attachShape(*extra));
        Step(*scene, 50);
        EXPECT_NEAR(5.0f, cube.actor->getGlobalPose().p.y, 0.01f);
        // Out of the scene it holds nothing; back in, it holds again.
        scene->removeActor(*cube.actor);
        Step(*scene, 1);
        scene->addActor(*cube.actor);
        Step(*scene, 50);
        EXPECT_NEAR(5.0f, cube.actor->getGlobalPose().p.y, 0.01f);
        // The actor goes first: the joint is left holding nothing.
        cube.actor.reset();
        Step(*scene, 1);
        EXPECT_EQ(nullptr, joint->getActor0());
        joint.reset();

        // The scene goes first, then the joint, then its actor.
        Body other = MakeCube(*scene, ActorKind::Dynamic, At(0, 5, 0));
        auto held = Joint::create(JointKind::Fixed, *other.actor, Pose{}, nullptr, At(0, 5, 0));
        Step(*scene, 1);
        scene.reset();
        held.reset();
        other.actor.reset();
        EXPECT_TRUE(recorder.broken.empty());
    }

    // A kinematic second actor carries what hangs from it.
    TEST(Physics3DJoint, AKinematicActorCarriesItsJointedBody)
    {
        Scene scene(SceneDesc{});
        Body hook = MakeCube(scene, ActorKind::Kinematic, At(0, 6, 0));
        Body load = MakeCube(scene, ActorKind::Dynamic, At(0, 4.8f, 0));
        auto joint = Joint::create(JointKind::Fixed, *load.actor, At(0, 0.6f, 0), hook.actor.get(), At(0, -0.6f, 0));
        ASSERT_TRUE(joint);
        for (int i = 1; i <= 100; ++i)
        {
            ASSERT_TRUE(hook.actor->setKinematicTarget(At(i * 0.01f, 6, 0)));
            Step(scene);
        }
        EXPECT_NEAR(1.0f, load.actor->getGlobalPose().p.x, 0.05f);
        EXPECT_NEAR(4.8f, load.actor->getGlobalPose().p.y, 0.05f);
    }

    TEST(Physics3DJoint, BadArgumentsAreRefused)
    {
        Scene scene(SceneDesc{});
        Body cube = MakeCube(scene, ActorKind::Dynamic, At(0, 5, 0));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        EXPECT_FALSE(Joint::create(JointKind::Fixed, *cube.actor, Pose{}, cube.actor.get(), Pose{}));
        EXPECT_FALSE(Joint::create(JointKind::Fixed, *cube.actor, At(nan, 0, 0), nullptr, Pose{}));
        EXPECT_FALSE(Joint::create(JointKind::Fixed, *cube.actor, Pose{}, nullptr, At(0, kInf, 0)));
        auto joint = Joint::create(JointKind::Fixed, *cube.actor, Pose{}, nullptr, At(0, 5, 0));
        ASSERT_TRUE(joint);
        for (const auto& [force, torque] : {std::pair{nan, 1.0f}, {1.0f, nan}, {0.0f, 1.0f}, {1.0f, -1.0f}})
            EXPECT_FALSE(joint->setBreakForce(force, torque)) << force << " " << torque;
        float force = 0, torque = 0;
        joint->getBreakForce(force, torque);
        EXPECT_EQ(kInf, force);
        EXPECT_EQ(kInf, torque);
    }
} // namespace physics3d_joint_tests
