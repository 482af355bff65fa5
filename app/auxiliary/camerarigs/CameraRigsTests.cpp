#include "app/auxiliary/camerarigs/CameraRigs.h"

#include "Runtime/Math/PerlinNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace camera_rigs_tests
{
    using namespace auxiliary;

    // One step for the host's clock, the wall guard's clock and the path's velocity. The poses in
    // PathTable were taken at this length, so another value would invalidate them.
    constexpr float kStep = 1.0f / 60.0f;

    // A scripted clock and input: frame f runs at f * kStep; the look axes follow fixed curves.
    class ScriptedHost : public CameraRigHost
    {
      public:
        // Scene::Frame is what advances this. A test that calls a callback directly leaves Time()
        // at 0 and the axis curves at their frame 0 value, while DeltaTime() still reports a full
        // step.
        int32_t frame = 0;
        bool playing = true;
        float timeScale = 1.0f;
        RigTarget* player = nullptr;
        std::function<float(const std::string&, int32_t)> axis = [](const std::string&, int32_t) { return 0.0f; };
        bool cursorLocked = false, cursorVisible = true;

        float DeltaTime() override { return kStep; }
        float TimeScale() override { return timeScale; }
        float Time() override { return static_cast<float>(frame) * kStep; }
        bool IsPlaying() override { return playing; }
        RigTarget* FindPlayerTagged() override { return player; }
        float AxisValue(const std::string& name) override { return axis(name, frame); }
        bool MouseButtonReleased(int32_t) override { return false; }
        void SetCursor(bool locked, bool visible) override
        {
            cursorLocked = locked;
            cursorVisible = visible;
        }
        // The engine's remap of its noise to about 0..1.
        float PerlinNoise(float x, float y) override { return (PerlinNoise2D(x, y) + 0.69f) / 1.483f; }
    };

    // The fixed path: a climbing circle of radius 5 about the origin at 68.75 degrees a second
    // (between the chase camera's full and no turning), facing along its motion.
    void PlaceOnPath(RigTarget& target, int32_t frame)
    {
        // 0.02 radians a frame. At frame 60 the angle is 1.2 radians, which puts the target near
        // (1.81, 2.2, 4.66).
        const float a = 0.02f * static_cast<float>(frame);
        target.node.position =
            Vector3f(5.0f * std::cos(a), 1.0f + 0.02f * static_cast<float>(frame), 5.0f * std::sin(a));
        target.node.rotation = rigmath::LookRotation(Vector3f(-std::sin(a), 0.0f, std::cos(a)), Vector3f(0, 1, 0));
        // The level part of the motion: 5 * 0.02 / (1/60) is 6 units a second. That is above
        // ChaseCam's default minSteerSpeed of 4, so the ChaseByVelocity rows do exercise steering
        // by velocity.
        target.velocity = Vector3f(-std::sin(a), 0.0f, std::cos(a)) * (5.0f * 0.02f / kStep);
    }

    // What a rig can change, sampled together. A rig that leaves one part alone must still match
    // it, so a chase camera that touched the lens would fail its row too.
    struct Pose
    {
        Vector3f position;
        Quaternionf rotation;
        float fieldOfView;
    };

    // Chase and ChaseByVelocity build the same class with steerByVelocity off or on. Failure
    // messages print the enumerator's number, so "rig 2" means Orbit.
    enum class RigKind
    {
        Chase,
        ChaseByVelocity,
        Orbit,
        FramingZoom,
        AimAtTarget,
        Sway,
    };

    // One rig on its own rig node (at (0, 2, -8), turned 10 degrees), with the pivot and lens
    // it needs.
    struct Scene
    {
        // The follower keeps references to host, rig and swivel, a FramingZoom keeps a pointer to
        // lens, and host.player points at target. A Scene must therefore stay where it was built.
        // Declaring follower after these members also means it is destroyed before them.
        ScriptedHost host;
        RigNode rig;
        RigNode swivel;
        RigLens lens;
        RigTarget target;
        std::unique_ptr<FollowRigBase> follower;
        // Not owned; follower holds the object. It is kept because Awake and Update belong to
        // OrbitLookCam and cannot be called through FollowRigBase. It is null for the other kinds.
        OrbitLookCam* orbit = nullptr;

        // Without a target, the host finds no player and the follower has nothing to track, though
        // target itself still exists and moves. Without a body, the target is found but has no
        // rigid body to take a velocity from.
        explicit Scene(RigKind kind, bool withTarget = true, bool withBody = true)
        {
            rig.position = Vector3f(0.0f, 2.0f, -8.0f);
            rig.rotation = rigmath::Euler(0.0f, 10.0f, 0.0f);
            swivel.rotation = rigmath::Euler(5.0f, 0.0f, 0.0f);
            target.hasRigidBody = withBody;
            // The largest half-extent is the 1.0 in y, so FramingZoom works with a subject radius
            // of 1 in the table.
            target.renderers = {{RendererKind::Mesh, Vector3f(0, 0, 0), Vector3f(0.5f, 1.0f, 0.25f)}};
            PlaceOnPath(target, 0);
            host.player = withTarget ? &target : nullptr;
            switch (kind)
            {
            case RigKind::Chase:
            case RigKind::ChaseByVelocity:
            {
                auto chase = std::make_unique<ChaseCam>(host, rig, swivel);
                chase->steerByVelocity = kind == RigKind::ChaseByVelocity;
                chase->keepPitch = false;
                follower = std::move(chase);
                break;
            }
            case RigKind::Orbit:
            {
                auto o = std::make_unique<OrbitLookCam>(host, rig, swivel);
                // Each frame closes 4 / 60, a fifteenth, of the gap to the goal. At frame 1 the
                // horizontal axis gives 0.5 * sin(0.1), about 0.05, and at a rate of 1.5 the yaw
                // goal is about 0.075 degrees. The rig therefore goes from 10 to about 9.34
                // degrees, which is the first Orbit row.
                o->rotationSmoothing = 4.0f;
                orbit = o.get();
                host.axis = [](const std::string& name, int32_t f)
                {
                    const float t = 0.1f * static_cast<float>(f);
                    return name == OrbitLookCam::kLookHorizontalAxis ? 0.5f * std::sin(t) : 0.3f * std::cos(t);
                };
                follower = std::move(o);
                break;
            }
            case RigKind::FramingZoom:
                follower = std::make_unique<FramingZoom>(host, rig, &lens);
                break;
            case RigKind::AimAtTarget:
            case RigKind::Sway:
            {
                // The two pointer types differ, so the conditional converts the SwayCam one to its
                // base, and aim is a unique_ptr<AimAtTarget> in both cases. The settings below are
                // thus shared, and the virtual destructor lets the base pointer delete either
                // object.
                auto aim = kind == RigKind::Sway ? std::make_unique<SwayCam>(host, rig)
                                                 : std::make_unique<AimAtTarget>(host, rig);
                // These are whole ranges, centred on the rest rotation: 120 about y allows 60
                // degrees to each side.
                aim->aimLimits.x = 60.0f;
                aim->aimLimits.y = 120.0f;
                aim->aimSmoothTime = 0.5f;
                follower = std::move(aim);
                break;
            }
            }
            // Awake comes before Start, as in the engine, so the orbit camera is set up before it
            // looks for its player.
            if (orbit)
                orbit->Awake();
            follower->Start();
        }

        // One engine frame: the target moves, the fixed step, the frame update.
        void Frame()
        {
            // The counter moves first, so the first call is frame 1 and the path, the axes and the
            // table rows agree on the number. The target is placed before the fixed step, so the
            // rig follows this frame's position, not the last one's.
            ++host.frame;
            PlaceOnPath(target, host.frame);
            follower->FixedStepCallback();
            if (orbit)
                orbit->Update();
        }

        Pose Snapshot() const { return {rig.position, rig.rotation, lens.fieldOfView}; }
    };

    // The expected pose of one rig after that many calls of Scene::Frame from a fresh Scene.
    struct TableRow
    {
        RigKind kind;
        int32_t frame;
        Pose pose;
    };

    void ExpectPose(const Pose& actual, const Pose& expected, const std::string& where)
    {
        // Adds the rig and frame to each failure below, which would otherwise show just two
        // numbers.
        SCOPED_TRACE(where);
        constexpr float kTolerance = 1e-4f;
        EXPECT_NEAR(actual.position.x, expected.position.x, kTolerance);
        EXPECT_NEAR(actual.position.y, expected.position.y, kTolerance);
        EXPECT_NEAR(actual.position.z, expected.position.z, kTolerance);
        // q and -q are one rotation.
        const float sign = Dot(actual.rotation, expected.rotation) < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * actual.rotation.x, expected.rotation.x, kTolerance);
        EXPECT_NEAR(sign * actual.rotation.y, expected.rotation.y, kTolerance);
        EXPECT_NEAR(sign * actual.rotation.z, expected.rotation.z, kTolerance);
        EXPECT_NEAR(sign * actual.rotation.w, expected.rotation.w, kTolerance);
        EXPECT_NEAR(actual.fieldOfView, expected.fieldOfView, kTolerance);
    }

    // Poses of every rig after the target on the fixed path, at frames 1, 10, 30 and 60.
    const std::vector<TableRow>& PathTable()
    {
        // The first Chase row can be checked by hand. The rig starts at (0, 2, -8), the target is
        // at about (4.999, 1.02, 0.1), and a rate of 3 over 1/60 s closes 0.05 of the gap: x =
        // 0.24995, y = 2 - 0.049 = 1.951, z = -8 + 0.405 = -7.595. The two chase variants share
        // their positions and differ in rotation. FramingZoom, AimAtTarget and Sway keep the
        // starting position.
        static const std::vector<TableRow> rows = {
            {RigKind::Chase,
             1,
             {{0.2499500f, 1.9510000f, -7.5950003f}, {0.0000000f, 0.0871549f, 0.0000000f, 0.9961948f}, 60.0000000f}},
            {RigKind::Chase,
             10,
             {{1.9890192f, 1.6462572f, -4.5532246f}, {0.0000000f, 0.0866950f, 0.0000000f, 0.9962349f}, 60.0000000f}},
            {RigKind::Chase,
             30,
             {{3.5918877f, 1.5162015f, -0.2642445f}, {0.0000000f, 0.0720851f, 0.0000000f, 0.9973985f}, 60.0000000f}},
            {RigKind::Chase,
             60,
             {{2.9151218f, 1.8835763f, 3.1705167f}, {0.0000000f, -0.0280692f, 0.0000000f, 0.9996060f}, 60.0000000f}},
            {RigKind::ChaseByVelocity,
             1,
             {{0.2499500f, 1.9510000f, -7.5950003f}, {0.0000000f, 0.0871360f, 0.0000000f, 0.9961964f}, 60.0000000f}},
            {RigKind::ChaseByVelocity,
             10,
             {{1.9890192f, 1.6462572f, -4.5532246f}, {0.0000000f, 0.0808487f, 0.0000000f, 0.9967264f}, 60.0000000f}},
            {RigKind::ChaseByVelocity,
             30,
             {{3.5918877f, 1.5162015f, -0.2642445f}, {0.0000000f, 0.0100097f, 0.0000000f, 0.9999499f}, 60.0000000f}},
            {RigKind::ChaseByVelocity,
             60,
             {{2.9151218f, 1.8835763f, 3.1705167f}, {0.0000000f, -0.1735487f, 0.0000000f, 0.9848253f}, 60.0000000f}},
            {RigKind::Orbit,
             1,
             {{0.0833167f, 1.9836667f, -7.8650002f}, {0.0000000f, 0.0814079f, 0.0000000f, 0.9966809f}, 60.0000000f}},
            {RigKind::Orbit,
             10,
             {{0.7673523f, 1.8627403f, -6.6754441f}, {0.0000000f, 0.0515519f, 0.0000000f, 0.9986703f}, 60.0000000f}},
            {RigKind::Orbit,
             30,
             {{1.8423390f, 1.7366773f, -4.1900191f}, {0.0000000f, 0.0908786f, 0.0000000f, 0.9958620f}, 60.0000000f}},
            {RigKind::Orbit,
             60,
             {{2.2708836f, 1.8152473f, -0.9607061f}, {0.0000000f, 0.0509423f, 0.0000000f, 0.9987016f}, 60.0000000f}},
            {RigKind::FramingZoom,
             1,
             {{0.0000000f, 2.0000000f, -8.0000000f}, {0.0000000f, 0.0871557f, 0.0000000f, 0.9961947f}, 59.9748001f}},
            {RigKind::FramingZoom,
             10,
             {{0.0000000f, 2.0000000f, -8.0000000f}, {0.0000000f, 0.0871557f, 0.0000000f, 0.9961947f}, 57.8509865f}},
            {RigKind::FramingZoom,
             30,
             {{0.0000000f, 2.0000000f, -8.0000000f}, {0.0000000f, 0.0871557f, 0.0000000f, 0.9961947f}, 47.0717964f}},
            {RigKind::FramingZoom,
             60,
             {{0.0000000f, 2.0000000f, -8.0000000f}, {0.0000000f, 0.0871557f, 0.0000000f, 0.9961947f}, 30.4023209f}},
            {RigKind::AimAtTarget,
             1,
             {{0.0000000f, 2.0000000f, -8.0000000f}, {0.0001053f, 0.0875442f, -0.0000093f, 0.9961607f}, 60.0000000f}},
            {RigKind::AimAtTarget,
             10,
             {{0.0000000f, 2.0000000f, -8.0000000f}, {0.0066730f, 0.1128586f, -0.0007580f, 0.9935884f}, 60.0000000f}},
            {RigKind::AimAtTarget,
             30,
             {{0.0000000f, 2.0000000f, -8.0000000f}, {0.0201279f, 0.1742380f, -0.0035623f, 0.9844915f}, 60.0000000f}},
            {RigKind::AimAtTarget,
             60,
             {{0.0000000f, 2.0000000f, -8.0000000f}, {0.0120325f, 0.1542230f, -0.0018783f, 0.9879610f}, 60.0000000f}},
            {RigKind::Sway,
             1,
             {{0.0000000f, 2.0000000f, -8.0000000f}, {-0.0002068f, 0.0864202f, 0.0000177f, 0.9962588f}, 60.0000000f}},
            {RigKind::Sway,
             10,
             {{0.0000000f, 2.0000000f, -8.0000000f}, {0.0073796f, 0.1018511f, -0.0009050f, 0.9947719f}, 60.0000000f}},
            {RigKind::Sway,
             30,
             {{0.0000000f, 2.0000000f, -8.0000000f}, {0.0213889f, 0.1650282f, -0.0039669f, 0.9860491f}, 60.0000000f}},
            {RigKind::Sway,
             60,
             {{0.0000000f, 2.0000000f, -8.0000000f}, {0.0102741f, 0.1672593f, -0.0014169f, 0.9858584f}, 60.0000000f}},
        };
        return rows;
    }

    TEST(CameraRigsTest, RigsAfterATargetOnAFixedPathMatchTheTable)
    {
        const std::vector<RigKind> kinds = {RigKind::Chase,       RigKind::ChaseByVelocity, RigKind::Orbit,
                                            RigKind::FramingZoom, RigKind::AimAtTarget,     RigKind::Sway};
        for (RigKind kind : kinds)
        {
            // One Scene runs through all 60 frames, so later rows also test the smoothing state
            // carried over from the frames before them.
            Scene scene(kind);
            for (int32_t f = 1; f <= 60; ++f)
            {
                scene.Frame();
                for (const TableRow& row : PathTable())
                    if (row.kind == kind && row.frame == f)
                        ExpectPose(scene.Snapshot(), row.pose,
                                   "rig " + std::to_string(static_cast<int>(kind)) + " frame " + std::to_string(f));
            }
        }
        // Six rigs at four frames each. The loop above looks rows up by kind and frame and would
        // not notice a missing one; this count does.
        EXPECT_EQ(PathTable().size(), 24u);
    }
} // namespace camera_rigs_tests

namespace camera_rigs_tests
{
    // No target: every rig skips its step, including AimAtTarget and SwayCam, and ChaseCam
    // steering by velocity on a target without a rigid body.
    TEST(CameraRigsTest, WithNothingToFollowTheCameraStaysStill)
    {
        struct Case
        {
            RigKind kind;
            bool withTarget;
            bool withBody;
        };
        const Case cases[] = {
            {RigKind::Chase, false, true},
            {RigKind::ChaseByVelocity, false, true},
            {RigKind::ChaseByVelocity, true, false},
            {RigKind::Orbit, false, true},
            {RigKind::FramingZoom, false, true},
            {RigKind::AimAtTarget, false, true},
            {RigKind::Sway, false, true},
        };
        for (const Case& c : cases)
        {
            Scene scene(c.kind, c.withTarget, c.withBody);
            // Taken after Start, so the comparison covers the frames alone and not anything the
            // set-up does.
            const Pose before = scene.Snapshot();
            for (int32_t f = 0; f < 60; ++f)
                scene.Frame();
            // The orbit camera turns by its look axes, target or not; only its following stops.
            const Quaternionf rotation = c.kind == RigKind::Orbit ? scene.rig.rotation : before.rotation;
            // For the orbit camera the expected rotation is the rig's own current one, so that
            // case checks position and lens. The label mentions the body when there is a target,
            // because the one case with a target is the one without a body.
            ExpectPose(scene.Snapshot(), {before.position, rotation, before.fieldOfView},
                       "rig " + std::to_string(static_cast<int>(c.kind)) + (c.withTarget ? " without a body" : ""));
        }
    }

    TEST(CameraRigsTest, ChasePositionClosesOnAStillTargetGeometrically)
    {
        Scene scene(RigKind::Chase);
        // Moved after the Scene is built. The loop calls the callback directly, since Scene::Frame
        // would put the target back on its path.
        scene.target.node.position = Vector3f(4.0f, 0.0f, 0.0f);
        const Vector3f start = scene.rig.position;
        auto* chase = static_cast<ChaseCam*>(scene.follower.get());
        for (int32_t f = 0; f < 30; ++f)
            chase->FixedStepCallback();
        // Each step leaves 1 - 3/60 = 0.95 of the gap, so 30 steps leave 0.95^30, about 0.215.
        // From x = 0 towards 4 the rig should reach about 3.14.
        const float keep = std::pow(1.0f - kStep * chase->positionRate, 30.0f);
        const Vector3f expected = scene.target.node.position + (start - scene.target.node.position) * keep;
        EXPECT_NEAR(scene.rig.position.x, expected.x, 1e-4f);
        EXPECT_NEAR(scene.rig.position.y, expected.y, 1e-4f);
        EXPECT_NEAR(scene.rig.position.z, expected.z, 1e-4f);
    }

    // A target spinning at the cutoff or faster is not turned after; at three quarters of it or
    // slower it is, fully.
    TEST(CameraRigsTest, ChaseTurnWeightFollowsTheTargetsSpinRate)
    {
        struct Case
        {
            float degreesPerSecond;
            float desired;
        };
        // The default cutoff is 90, and three quarters of it is 67.5, so the first and third cases
        // sit exactly on the two ends of the band in which the weight is partial.
        for (const Case c : {Case{90.0f, 0.0f}, Case{120.0f, 0.0f}, Case{67.5f, 1.0f}, Case{30.0f, 1.0f}})
        {
            Scene scene(RigKind::Chase);
            auto* chase = static_cast<ChaseCam*>(scene.follower.get());
            // Starts at the opposite end, so a weight that did not move at all would fail. The 600
            // steps are 10 seconds, long enough even for the slow rise.
            chase->turnWeight = 1.0f - c.desired;
            for (int32_t f = 1; f <= 600; ++f)
            {
                // At 120 degrees a second the heading reaches 1200 degrees, so it wraps past 360
                // several times during the run.
                scene.target.node.rotation =
                    rigmath::Euler(0.0f, c.degreesPerSecond * kStep * static_cast<float>(f), 0.0f);
                chase->FixedStepCallback();
            }
            EXPECT_NEAR(chase->turnWeight, c.desired, 1e-3f) << c.degreesPerSecond;
        }
    }

    // Falling to a lower weight is quick (smoothing 0.1 s), rising to a higher one slow (1 s).
    TEST(CameraRigsTest, ChaseTurnWeightFallsFasterThanItRises)
    {
        auto weightAfter = [](float startWeight, float degreesPerSecond)
        {
            Scene scene(RigKind::Chase);
            auto* chase = static_cast<ChaseCam*>(scene.follower.get());
            chase->turnWeight = startWeight;
            // 18 steps are 0.3 s: three smoothing times for the fall but under a third of one for
            // the rise. For a critically damped approach that leaves about 0.02 of the weight when
            // falling and gains about 0.12 when rising, well inside the bounds below.
            for (int32_t f = 1; f <= 18; ++f)
            {
                scene.target.node.rotation =
                    rigmath::Euler(0.0f, degreesPerSecond * kStep * static_cast<float>(f), 0.0f);
                chase->FixedStepCallback();
            }
            return chase->turnWeight;
        };
        // 200 degrees a second is beyond the cutoff, so the weight heads for 0. The second call
        // uses a target that does not spin, so the weight heads for 1.
        const float fell = weightAfter(1.0f, 200.0f);
        const float rose = weightAfter(0.0f, 0.0f);
        EXPECT_LT(fell, 0.1f);
        EXPECT_GT(rose, 0.05f);
        EXPECT_LT(rose, 0.5f);
    }

    TEST(CameraRigsTest, OrbitPitchSpringsBackOrStaysWithinItsLimits)
    {
        struct Case
        {
            bool springBack;
            float y;
            int32_t frames;
            float pitch;
        };
        // A positive axis lowers the pitch and a negative one raises it. With spring back, the
        // axis maps straight to an angle in one update: 1 gives minus the floor of 45, -1 the
        // ceiling of 75, and 0.5 half the floor, -22.5. Without it the pitch adds up over updates,
        // and 100 of them at full axis run it into its limit.
        const Case cases[] = {
            {true, 1.0f, 1, -45.0f},    {true, -1.0f, 1, 75.0f},    {true, 0.5f, 1, -22.5f},
            {false, 1.0f, 100, -45.0f}, {false, -1.0f, 100, 75.0f},
        };
        for (const Case& c : cases)
        {
            Scene scene(RigKind::Orbit);
            scene.orbit->pitchSpringBack = c.springBack;
            // Replaces the curves set by the Scene. The capture by reference is valid because
            // cases outlives the scene.
            scene.host.axis = [&c](const std::string& name, int32_t)
            { return name == OrbitLookCam::kLookVerticalAxis ? c.y : 0.0f; };
            for (int32_t f = 0; f < c.frames; ++f)
                scene.orbit->Update();
            EXPECT_FLOAT_EQ(scene.orbit->pitchAngle, c.pitch) << c.springBack << " " << c.y;
        }
    }

    TEST(CameraRigsTest, OrbitStandsStillWhileTimeIsStopped)
    {
        Scene scene(RigKind::Orbit);
        // DeltaTime still returns a full step here, so the time scale is the one sign that time
        // has stopped. The look axes keep giving values other than zero, and none of that may
        // reach the yaw.
        scene.host.timeScale = 0.0f;
        const Quaternionf before = scene.rig.rotation;
        for (int32_t f = 0; f < 10; ++f)
            scene.Frame();
        EXPECT_EQ(scene.orbit->yawAngle, 0.0f);
        EXPECT_TRUE(CompareApproximately(scene.rig.rotation, before));
    }

    TEST(CameraRigsTest, FramingZoomAimsAtTheAngleThatFramesItsSubject)
    {
        // A subject of radius 1 at distance 1, factor 2: 90 degrees.
        Scene scene(RigKind::FramingZoom);
        scene.target.renderers = {{RendererKind::Mesh, Vector3f(0, 0, 0), Vector3f(1.0f, 0.5f, 0.5f)}};
        auto* zoom = static_cast<FramingZoom*>(scene.follower.get());
        // The renderers were replaced after Start had measured the target, so it must be set again
        // for the radius to be measured anew.
        zoom->Retarget(&scene.target);
        EXPECT_FLOAT_EQ(zoom->subjectRadius, 1.0f);
        // The angle is atan(radius / distance) times framingFactor: atan(1 / 1) is 45 degrees,
        // times 2 is 90. The 10 seconds of steps that follow are ten smoothing times, enough to
        // settle from 60.
        scene.target.node.position = scene.rig.position + Vector3f(0.0f, 0.0f, 1.0f);
        for (int32_t f = 0; f < 600; ++f)
            zoom->FixedStepCallback();
        EXPECT_NEAR(scene.lens.fieldOfView, 90.0f, 1e-3f);
    }

    TEST(CameraRigsTest, LargestHalfExtentUnitesRenderersAndLeavesOutTrailsAndParticles)
    {
        RigTarget onlyEffects;
        onlyEffects.renderers = {{RendererKind::Trail, Vector3f(0, 0, 0), Vector3f(3, 3, 3)},
                                 {RendererKind::ParticleSystem, Vector3f(0, 0, 0), Vector3f(5, 5, 5)}};
        EXPECT_EQ(FramingZoom::LargestHalfExtent(&onlyEffects), 0.0f);
        EXPECT_EQ(FramingZoom::LargestHalfExtent(nullptr), 0.0f);

        // The copy keeps the two effects at the front of the list, so the united bounds have to
        // begin with the first renderer that counts, not with the first in the list. If the
        // effects were counted, the answer would be at least 5.
        RigTarget body = onlyEffects;
        body.renderers.push_back({RendererKind::Mesh, Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)});
        body.renderers.push_back({RendererKind::SkinnedMesh, Vector3f(3, 0, 0), Vector3f(0.5f, 0.25f, 0.25f)});
        // x runs from -0.5 to 3.5.
        EXPECT_FLOAT_EQ(FramingZoom::LargestHalfExtent(&body), 2.0f);
    }

    TEST(CameraRigsTest, AimAtTargetTurnsTowardsATargetWithinItsLimits)
    {
        struct Case
        {
            Vector3f offset;
            // Named after the axis turned about: limitX bounds the rise and limitY the turn to the
            // side.
            float limitX, limitY;
            float yaw, pitch;
        };
        const Case cases[] = {
            // Straight to the right, no limit that matters: yaw 90.
            {Vector3f(10, 0, 0), 180.0f, 360.0f, 90.0f, 0.0f},
            // The same, the side range 60: 30 at most.
            {Vector3f(10, 0, 0), 180.0f, 60.0f, 30.0f, 0.0f},
            // Up and ahead at 45 degrees: rise 45 (aimAngles.x), rotated as -45 about x.
            {Vector3f(0, 10, 10), 180.0f, 360.0f, 0.0f, 45.0f},
        };
        for (const Case& c : cases)
        {
            ScriptedHost host;
            RigNode rig;
            RigTarget target;
            target.node.position = c.offset;
            AimAtTarget aim(host, rig);
            // The target is given directly and the player search switched off, so the host, which
            // has no player, plays no part. Start comes after the limits and the target are set
            // and begins from the rig's identity rotation.
            aim.seekPlayer = false;
            aim.trackedObject = &target;
            aim.aimLimits.x = c.limitX;
            aim.aimLimits.y = c.limitY;
            aim.aimSmoothTime = 0.1f;
            aim.Start();
            for (int32_t f = 0; f < 600; ++f)
                aim.FixedStepCallback();
            EXPECT_NEAR(aim.aimAngles.y, c.yaw, 1e-3f);
            EXPECT_NEAR(aim.aimAngles.x, c.pitch, 1e-3f);
            const Quaternionf expected = rigmath::Euler(-c.pitch, c.yaw, 0.0f);
            EXPECT_TRUE(CompareApproximately(rig.rotation, expected, 1e-4f));
        }
    }

    TEST(CameraRigsTest, FollowersActOnlyInTheirPhaseAndSeekThePlayer)
    {
        for (FollowPhase phase : {FollowPhase::FixedStep, FollowPhase::AfterUpdate, FollowPhase::ByCaller})
        {
            ScriptedHost host;
            RigNode rig;
            RigTarget player;
            player.node.position = Vector3f(6, 0, 0);
            // One node serves as both rig and swivel. Awake and Update are not called here, so the
            // check rests on the position that following writes.
            OrbitLookCam follower(host, rig, rig);
            follower.updatePhase = phase;
            follower.Start();
            EXPECT_EQ(follower.Tracked(), nullptr);
            // The player appears later; each callback seeks it, only the chosen one follows.
            host.player = &player;
            follower.FixedStepCallback();
            follower.AfterUpdateCallback();
            follower.ManualStep();
            EXPECT_EQ(follower.Tracked(), &player);
            // One follow of 1/60 s at rate 1 covers 6 / 60 = 0.1; a second one would bring x to
            // about 0.198. For FixedStep the first callback has to find the player and follow it
            // in the same call, or x would stay 0.
            EXPECT_NEAR(rig.position.x, 6.0f * kStep * follower.positionRate, 1e-5f) << static_cast<int>(phase);
            // A player that goes away leaves the rig on the last one.
            host.player = nullptr;
            // The search now finds nobody, and that must not clear the object already tracked.
            player.active = false;
            follower.FindPlayer();
            EXPECT_EQ(follower.Tracked(), &player);
        }
    }

    TEST(CameraRigsTest, SmoothDampSettlesOnItsTargetWithoutOvershoot)
    {
        float velocity = 0.0f;
        float value = 0.0f;
        float highest = 0.0f;
        for (int32_t f = 0; f < 300; ++f)
        {
            // The velocity is passed by reference and carries the motion from one step to the
            // next, so it must be kept between calls. 300 steps are 5 seconds, over sixteen
            // smoothing times.
            value = rigmath::SmoothDamp(value, 10.0f, velocity, 0.3f, kStep);
            highest = std::max(highest, value);
        }
        EXPECT_NEAR(value, 10.0f, 1e-4f);
        EXPECT_LE(highest, 10.0f);
        // The difference takes the short way across 360: from 350 to 10 is +20, not -340.
        EXPECT_EQ(rigmath::DeltaAngle(350.0f, 10.0f), 20.0f);
        EXPECT_EQ(rigmath::DeltaAngle(10.0f, 350.0f), -20.0f);
    }

    // A pivot at the origin looking down +z with its camera 4 behind it; the scripted world
    // answers every cast with its walls, each given by where it crosses the probe.
    class ScriptedWorld : public ClipGuardPhysics
    {
      public:
        std::vector<RigCollider> overlapping;
        // Returned for each cast whatever its ray, radius or length, so these tests cover what the
        // guard does with hits, not the geometry of the casts.
        std::vector<RigHit> walls;
        int32_t raycasts = 0, sphereCasts = 0, redRays = 0;
        RigRay lastRay;

        float DeltaTime() override { return kStep; }
        std::vector<RigCollider> OverlapSphere(const Vector3f&, float) override { return overlapping; }
        std::vector<RigHit> RaycastAll(const RigRay& ray, float) override
        {
            ++raycasts;
            lastRay = ray;
            return walls;
        }
        std::vector<RigHit> SphereCastAll(const RigRay& ray, float, float) override
        {
            ++sphereCasts;
            lastRay = ray;
            return walls;
        }
        void DrawRedRay(const Vector3f&, const Vector3f&) override { ++redRays; }
    };

    // The depth of the hit point behind the pivot and the distance along the cast are separate on
    // purpose. The distance decides which hit is nearest, while the camera settles by the point:
    // WallAt(2.0, 2.1) brings it to 2.0, not 2.1.
    RigHit WallAt(float behind, float distance, RigCollider collider = {})
    {
        return {distance, Vector3f(0.0f, 0.0f, -behind), collider};
    }

    TEST(ClipGuardTest, PullsTheCameraInFrontOfTheNearestSolidWallWithinItsBounds)
    {
        RigCollider player{false, true, FollowRigBase::kPlayerTag};
        RigCollider trigger{true, false, ""};
        struct Case
        {
            std::vector<RigHit> walls;
            bool obstructed;
            float settled;
        };
        const Case cases[] = {
            {{}, false, 4.0f},
            // Unsorted: the nearer wall wins.
            {{WallAt(3.0f, 3.1f), WallAt(2.0f, 2.1f)}, true, 2.0f},
            // Never nearer than the minimum.
            {{WallAt(0.2f, 0.3f)}, true, 0.5f},
            // The player's body and triggers do not block.
            {{WallAt(1.0f, 1.1f, player), WallAt(1.5f, 1.6f, trigger)}, false, 4.0f},
        };
        for (const Case& c : cases)
        {
            ScriptedWorld world;
            world.walls = c.walls;
            RigNode pivot, camera;
            // 4 behind the pivot, set before Start because that is where the guard takes its rest
            // distance from. This is the 4.0 the unobstructed cases return to.
            camera.position = Vector3f(0.0f, 0.0f, -4.0f);
            ClipGuard guard(world, pivot, camera);
            guard.Start();
            for (int32_t f = 0; f < 120; ++f)
            {
                // The bounds are checked on each frame, so overshoot on the way in fails as well
                // as a wrong final distance.
                guard.LateUpdate();
                ASSERT_GE(guard.distance, 0.5f);
                ASSERT_LE(guard.distance, 4.0f);
            }
            EXPECT_EQ(guard.obstructed, c.obstructed);
            EXPECT_NEAR(camera.position.z, -c.settled, 1e-4f);
            // One red ray is drawn for each obstructed frame. With nothing overlapping the probe,
            // each frame makes one sphere cast.
            EXPECT_EQ(world.redRays, c.obstructed ? 120 : 0);
            EXPECT_EQ(world.sphereCasts, 120);
        }
    }

    TEST(ClipGuardTest, AProbeStartingInsideASolidCastsARayFromFurtherOut)
    {
        ScriptedWorld world;
        // Neither a trigger nor the player's body, so it counts as solid. The walls stay empty,
        // since the test is about which query is made and from where.
        world.overlapping = {RigCollider{false, false, ""}};
        RigNode pivot, camera;
        camera.position = Vector3f(0.0f, 0.0f, -4.0f);
        ClipGuard guard(world, pivot, camera);
        guard.Start();
        guard.LateUpdate();
        EXPECT_EQ(world.raycasts, 1);
        EXPECT_EQ(world.sphereCasts, 0);
        // With the default radius of 0.1 the ray starts 0.2 in front of the pivot, on the side
        // away from the camera, and points back through it.
        EXPECT_NEAR(world.lastRay.origin.z, 2.0f * guard.probeRadius, 1e-6f);
        EXPECT_NEAR(world.lastRay.direction.z, -1.0f, 1e-6f);
        // Only the player's own body around the probe: the sphere cast as usual.
        world.overlapping = {RigCollider{false, true, FollowRigBase::kPlayerTag}, RigCollider{true, false, ""}};
        guard.LateUpdate();
        EXPECT_EQ(world.sphereCasts, 1);
    }

    TEST(ClipGuardTest, HitsOrderByDistanceWithUndefinedFirst)
    {
        const HitDistanceOrder order;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ(order.Compare(WallAt(0, 1.0f), WallAt(0, 2.0f)), -1);
        EXPECT_EQ(order.Compare(WallAt(0, 2.0f), WallAt(0, 1.0f)), 1);
        EXPECT_EQ(order.Compare(WallAt(0, 2.0f), WallAt(0, 2.0f)), 0);
        // Both orders are tested because a comparison with NaN is false either way, so plain
        // less-than and greater-than tests would call it equal to any distance. It has to come
        // first even against a negative distance.
        EXPECT_EQ(order.Compare(WallAt(0, nan), WallAt(0, -5.0f)), -1);
        EXPECT_EQ(order.Compare(WallAt(0, 1.0f), WallAt(0, nan)), 1);
    }
} // namespace camera_rigs_tests
