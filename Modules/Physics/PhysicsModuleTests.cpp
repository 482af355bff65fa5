// The 3D physics module through its components: bodies fall on colliders and rest, the
// step refuses what it cannot run, scripts' non-finite values never reach a body, the layer
// matrix keeps layers apart, and transforms moved by scripts move their shapes.
#include "Modules/Animation/Animator.h"
#include "Modules/Physics/BoxCollider.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsModule.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/PhysicsTestWarnings.h"
#include "Modules/Physics/WindManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Modules/Physics/Public/PhysicsScene.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/StripGeometryTestFixture.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Input/CameraRaycast.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerFrameServices.h"
#include "Runtime/PlayerLoop/PlayerLoopCallbacks.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/MathTransferProxies.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <string>
#include <vector>
#include <limits>

namespace physics_module_tests
{
    using physics_test_warnings::LoggedWarnings;
    using TransformTest::LoggedErrors;
    constexpr float kG = 9.81f;
    constexpr float kDt = 0.02f;

    // A native listener of the bodies' velocities after each step's write-back.
    class VelocityListener : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(VelocityListener, Kolvi::Component)
      public:
        VelocityListener(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        std::vector<Vector3f> heard;
    };
    IMPLEMENT_REGISTER_CLASS(VelocityListener, "PhysicsTestVelocityListener", 92100)

    class PhysicsModuleTest : public TransformTest::Fixture
    {
      protected:
        void SetUp() override
        {
            TransformTest::Fixture::SetUp();
            RegisterObjectModelClasses();
            PhysicsModule::RegisterClasses();
            // The player initialises the classes once every module has registered its own;
            // the transform fixture initialised them before the physics classes came, so the
            // mesh collider's message handlers (its mesh's changes and deletion) would wait
            // for whichever later suite initialises the classes again.
            TypeManager::InitializeAllTypes();
            m_Previous = GetManagerFromContext(kPhysicsManager);
            manager = Object::Produce<PhysicsManager>();
            manager->Reset();
            SetManagerInContext(kPhysicsManager, manager);
            PhysicsManager::InitializeModule();
        }
        void TearDown() override
        {
            TransformTest::Fixture::TearDown();
            PhysicsModule::Cleanup();
            PhysicsManager::CleanupModule();
            SetManagerInContext(kPhysicsManager, m_Previous);
            Object::DestroyAndFree(manager);
        }

        Transform* Box(const char* name, const Vector3f& position, const Vector3f& size, int layer = 0,
                       bool body = false)
        {
            Transform* t = Make(name);
            t->GetGameObject().SetLayer(layer);
            t->SetPosition(position);
            BoxCollider* box =
                static_cast<BoxCollider*>(GameObjectUtility::AddComponent(t->GetGameObject(), TypeOf<BoxCollider>()));
            box->SetSize(size);
            if (body)
                GameObjectUtility::AddComponent(t->GetGameObject(), TypeOf<Rigidbody>());
            return t;
        }
        static Rigidbody* BodyOf(Transform* t) { return t->GetGameObject().QueryComponent<Rigidbody>(); }
        static void Step(int steps = 1)
        {
            for (int i = 0; i < steps; ++i)
                PhysicsManager::Simulate(PhysicsManager::GetDefaultPhysicsSceneHandle(), kDt);
        }

        PhysicsManager* manager = nullptr;
        Object* m_Previous = nullptr;
    };

    // A 1 m cube from 5.5 m onto a 10 x 1 x 10 ground: the transform follows the fall to
    // within the step's own error, lands, rests on the ground's top and falls asleep.
    TEST_F(PhysicsModuleTest, ACubeFallsOntoTheGroundAndRestsAsleep)
    {
        Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
        Transform* cube = Box("Cube", Vector3f(0, 5.5f, 0), Vector3f(1, 1, 1), 0, true);
        int landed = -1, slept = -1;
        for (int step = 1; step <= 400 && slept < 0; ++step)
        {
            Step();
            const float t = step * kDt;
            const float y = cube->GetPosition().y;
            const float free = 5.5f - 0.5f * kG * t * t;
            if (landed < 0 && free > 0.6f)
                EXPECT_LE(std::fabs(y - free), kG * kDt * t / 2 + 0.001f) << "step " << step;
            else if (landed < 0)
                landed = step;
            if (BodyOf(cube)->IsSleeping())
                slept = step;
        }
        ASSERT_GT(slept, 0);
        EXPECT_LE((slept - landed) * kDt, 3.0f);
        EXPECT_NEAR(0.5f, cube->GetPosition().y, 0.005f);
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // A cube asleep on a ground falls once the ground goes, however it goes: what touched
    // the ground's shape wakes when the shape leaves the world. The ground is a static
    // collider, or a second cube body asleep on a floor.
    TEST_F(PhysicsModuleTest, ABodyAsleepOnAGroundFallsWhenTheGroundGoes)
    {
        enum class Removal
        {
            DeactivateGameObject,
            DestroyGameObject,
            DisableCollider,
            DestroyCollider,
            DestroyGroundsBody,
        };
        struct Case
        {
            const char* name;
            bool groundIsBody;
            Removal removal;
        };
        Box("Floor", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
        for (Case c : {Case{"ground deactivated", false, Removal::DeactivateGameObject},
                       Case{"ground destroyed", false, Removal::DestroyGameObject},
                       Case{"ground's collider disabled", false, Removal::DisableCollider},
                       Case{"ground's collider destroyed", false, Removal::DestroyCollider},
                       Case{"body below deactivated", true, Removal::DeactivateGameObject},
                       Case{"body below destroyed", true, Removal::DestroyGameObject},
                       Case{"body below's collider disabled", true, Removal::DisableCollider},
                       Case{"body below's body destroyed, its collider kept", true, Removal::DestroyGroundsBody}})
        {
            Transform* ground = c.groundIsBody ? Box("Below", Vector3f(0, 0.5f, 0), Vector3f(1, 1, 1), 0, true)
                                               : Box("Ground", Vector3f(0, 0.5f, 0), Vector3f(10, 1, 10));
            Transform* cube = Box("Cube", Vector3f(0, 1.5f, 0), Vector3f(1, 1, 1), 0, true);
            const auto asleep = [&]
            { return BodyOf(cube)->IsSleeping() && (!c.groundIsBody || BodyOf(ground)->IsSleeping()); };
            for (int step = 0; step < 400 && !asleep(); ++step)
                Step();
            ASSERT_TRUE(asleep()) << c.name;
            const float rested = cube->GetPosition().y;
            GameObject& go = ground->GetGameObject();
            switch (c.removal)
            {
            case Removal::DeactivateGameObject:
                go.SetActive(false);
                break;
            case Removal::DestroyGameObject:
                GameObjectUtility::DestroyObjectHighLevel(&go);
                break;
            case Removal::DisableCollider:
                go.QueryComponent<BoxCollider>()->SetEnabled(false);
                break;
            case Removal::DestroyCollider:
                GameObjectUtility::DestroyObjectHighLevel(go.QueryComponent<BoxCollider>());
                break;
            case Removal::DestroyGroundsBody:
                GameObjectUtility::DestroyObjectHighLevel(go.QueryComponent<Rigidbody>());
                break;
            }
            Step(10);
            if (c.removal == Removal::DestroyGroundsBody)
                EXPECT_NEAR(rested, cube->GetPosition().y, 0.01f) << c.name << ": the collider still holds it";
            else
            {
                EXPECT_FALSE(BodyOf(cube)->IsSleeping()) << c.name;
                EXPECT_LT(cube->GetPosition().y, rested - 0.1f) << c.name;
            }
            if (c.removal != Removal::DestroyGameObject)
                GameObjectUtility::DestroyObjectHighLevel(&go);
            GameObjectUtility::DestroyObjectHighLevel(&cube->GetGameObject());
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // A collider placed at a NaN says so with its place in the hierarchy, whether it stands
    // alone or rides on a body above it.
    TEST_F(PhysicsModuleTest, AColliderAtANonFinitePlaceNamesItsHierarchyPath)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        struct Case
        {
            const char* parentName;
            bool parentHasBody;
        };
        for (Case c : {Case{"Static parent", false}, Case{"Body parent", true}})
        {
            LoggedErrors().clear();
            Transform* parent = Make(c.parentName);
            if (c.parentHasBody)
                GameObjectUtility::AddComponent(parent->GetGameObject(), TypeOf<Rigidbody>());
            Transform* child = Make("Lost", parent);
            child->SetLocalPosition(Vector3f(nan, 0, 0));
            GameObjectUtility::AddComponent(child->GetGameObject(), TypeOf<BoxCollider>());
            ASSERT_FALSE(LoggedErrors().empty()) << c.parentName;
            EXPECT_EQ(std::string("Infinity or NaN floating point numbers appear when calculating the transform matrix "
                                  "for a Collider. ") +
                          c.parentName + "/Lost",
                      LoggedErrors()[0])
                << c.parentName;
            GameObjectUtility::DestroyObjectHighLevel(&parent->GetGameObject());
        }
    }

    TEST_F(PhysicsModuleTest, TheStepRefusesBadStepsAndHandles)
    {
        Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
        Transform* cube = Box("Cube", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        const int scene = PhysicsManager::GetDefaultPhysicsSceneHandle();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        struct Case
        {
            int handle;
            float step;
        };
        for (Case c : {Case{scene, 0.0f}, Case{scene, -1.0f}, Case{scene, nan}, Case{scene, inf}, Case{scene, -inf},
                       Case{12345, kDt}})
        {
            PhysicsManager::Simulate(c.handle, c.step);
            EXPECT_EQ(5.0f, cube->GetPosition().y) << c.handle << " " << c.step;
        }
        PhysicsManager::Simulate(scene, kDt);
        EXPECT_LT(cube->GetPosition().y, 5.0f);
    }

    TEST_F(PhysicsModuleTest, NonFiniteScriptValuesAreRefusedAndTheBodyIsUnchanged)
    {
        Transform* cube = Box("Cube", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        Box("Other", Vector3f(0, 3, 0), Vector3f(1, 1, 1), 0, true);
        Rigidbody* body = BodyOf(cube);
        ASSERT_TRUE(body->SetVelocity(Vector3f(1, 0, 0)));
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        EXPECT_FALSE(body->SetVelocity(Vector3f(nan, 0, 0)));
        EXPECT_FALSE(body->SetAngularVelocity(Vector3f(0, inf, 0)));
        EXPECT_FALSE(body->AddForce(Vector3f(0, nan, 0)));
        EXPECT_FALSE(body->AddForceAtPosition(Vector3f(0, 1, 0), Vector3f(inf, 0, 0)));
        EXPECT_FALSE(body->AddTorque(Vector3f(nan, nan, nan)));
        EXPECT_FALSE(body->SetPosition(Vector3f(0, inf, 0)));
        EXPECT_FALSE(body->SetRotation(Quaternionf(nan, 0, 0, 1)));
        EXPECT_FALSE(body->MovePosition(Vector3f(nan, 0, 0)));
        EXPECT_FALSE(body->MoveRotation(Quaternionf(0, 0, 0, 2)));
        EXPECT_EQ(9u, LoggedErrors().size());
        EXPECT_EQ(1.0f, body->GetVelocity().x);
        Step(30);
        const Vector3f p = cube->GetPosition();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_NEAR(30 * kDt, p.x, 1e-3f);
    }

    TEST_F(PhysicsModuleTest, IgnoredLayersPassThroughEachOther)
    {
        manager->IgnoreLayerCollision(8, 9, true);
        EXPECT_TRUE(manager->GetIgnoreLayerCollision(9, 8));
        Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10), 8);
        Transform* ghost = Box("Ghost", Vector3f(0, 1, 0), Vector3f(1, 1, 1), 9, true);
        Transform* cube = Box("Cube", Vector3f(3, 1, 0), Vector3f(1, 1, 1), 0, true);
        Step(100);
        EXPECT_LT(ghost->GetPosition().y, -2.0f);
        EXPECT_NEAR(0.5f, cube->GetPosition().y, 0.005f);
        EXPECT_FALSE(manager->GetIgnoreLayerCollision(3, 32));
        ASSERT_EQ(1u, LoggedErrors().size());
        EXPECT_EQ("layer numbers must be between 0 and 31", LoggedErrors()[0]);
    }

    // A game object moved to another layer after its collider was made collides and is found
    // as the new layer says: the layer matrix and query masks see the change at once.
    TEST_F(PhysicsModuleTest, ALayerChangeReachesTheCollider)
    {
        manager->IgnoreLayerCollision(8, 9, true);
        Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(40, 1, 10), 8);
        struct Case
        {
            const char* name;
            int madeOn;
            int movedTo;
            bool fallsThrough;
        };
        const Case cases[] = {{"into the ignored layer", 0, 9, true}, {"out of the ignored layer", 9, 0, false}};
        std::vector<Transform*> cubes;
        float x = -10.0f;
        for (const Case& c : cases)
        {
            Transform* cube = Box(c.name, Vector3f(x, 1, 0), Vector3f(1, 1, 1), c.madeOn, true);
            cube->GetGameObject().SetLayer(c.movedTo);
            RaycastHit hit;
            EXPECT_TRUE(PhysicsQuery::Raycast(PhysicsManager::GetDefaultPhysicsSceneHandle(), Vector3f(x, 20, 0),
                                              Vector3f(0, -1, 0), hit, 1u << c.movedTo,
                                              QueryTriggerInteraction::Collide, 100.0f))
                << c.name << ": found in its new layer";
            EXPECT_FALSE(PhysicsQuery::Raycast(PhysicsManager::GetDefaultPhysicsSceneHandle(), Vector3f(x, 20, 0),
                                               Vector3f(0, -1, 0), hit, 1u << c.madeOn,
                                               QueryTriggerInteraction::Collide, 100.0f))
                << c.name << ": no longer in its old one";
            cubes.push_back(cube);
            x += 10.0f;
        }
        Step(100);
        for (size_t i = 0; i < cubes.size(); ++i)
        {
            if (cases[i].fallsThrough)
                EXPECT_LT(cubes[i]->GetPosition().y, -2.0f) << cases[i].name;
            else
                EXPECT_NEAR(0.5f, cubes[i]->GetPosition().y, 0.005f) << cases[i].name;
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // Pairs of colliders told to ignore each other pass through, whichever of the two was
    // told and whatever order the world hands the pair in; a pair already touching parts at
    // the next step; a pair let go again collides.
    TEST_F(PhysicsModuleTest, CollidersIgnoringEachOtherPassThroughEachOther)
    {
        Transform* ground = Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(40, 1, 10));
        BoxCollider* floor = ground->GetGameObject().QueryComponent<BoxCollider>();
        auto collider = [](Transform* t) { return t->GetGameObject().QueryComponent<BoxCollider>(); };
        Transform* told = Box("Told", Vector3f(-9, 1, 0), Vector3f(1, 1, 1), 0, true);
        Transform* telling = Box("Telling", Vector3f(-6, 1, 0), Vector3f(1, 1, 1), 0, true);
        Transform* rests = Box("Rests", Vector3f(-3, 1, 0), Vector3f(1, 1, 1), 0, true);
        Transform* later = Box("Later", Vector3f(0, 1, 0), Vector3f(1, 1, 1), 0, true);
        Transform* again = Box("Again", Vector3f(3, 1, 0), Vector3f(1, 1, 1), 0, true);
        collider(told)->IgnoreCollision(*floor, true);
        floor->IgnoreCollision(*collider(telling), true);
        collider(again)->IgnoreCollision(*floor, true);
        floor->IgnoreCollision(*collider(again), false);
        floor->IgnoreCollision(*floor, true);
        EXPECT_FALSE(floor->IsIgnoring(*floor));
        EXPECT_TRUE(floor->IsIgnoring(*collider(told)));
        EXPECT_TRUE(collider(telling)->IsIgnoring(*floor));
        EXPECT_FALSE(collider(again)->IsIgnoring(*floor));
        Step(60);
        EXPECT_LT(told->GetPosition().y, -2.0f);
        EXPECT_LT(telling->GetPosition().y, -2.0f);
        EXPECT_NEAR(0.5f, rests->GetPosition().y, 0.005f);
        EXPECT_NEAR(0.5f, later->GetPosition().y, 0.005f);
        EXPECT_NEAR(0.5f, again->GetPosition().y, 0.005f);

        collider(later)->IgnoreCollision(*floor, true);
        BodyOf(later)->WakeUp();
        Step(60);
        EXPECT_LT(later->GetPosition().y, -2.0f) << "a touching pair parts once ignored";

        // A destroyed collider leaves nothing behind in the other's set.
        const Collider* gone = collider(told);
        GameObjectUtility::DestroyObjectHighLevel(&told->GetGameObject());
        EXPECT_FALSE(floor->IsIgnoring(*gone));
        EXPECT_TRUE(floor->IsIgnoring(*collider(telling)));
        EXPECT_TRUE(LoggedErrors().empty());
    }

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

    // The scene knows whether it holds bodies without walking its depth lists, so the passes
    // between steps skip a scene without: the count must follow bodies made, listed again at
    // a new depth (a re-parenting), and destroyed, and the passes still reach the last body.
    TEST_F(PhysicsModuleTest, SceneCountsItsBodiesThroughRelistingAndDestruction)
    {
        PhysicsScene* scene = PhysicsManager::GetDefaultPhysicsScene();
        ASSERT_NE(scene, nullptr);
        ASSERT_FALSE(scene->HasBodies());
        Transform* first = Box("First", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        Transform* second = Box("Second", Vector3f(3, 5, 0), Vector3f(1, 1, 1), 0, true);
        Box("Fixed", Vector3f(6, 5, 0), Vector3f(1, 1, 1));
        EXPECT_TRUE(scene->HasBodies());
        BodyOf(first)->UpdateDepthListMembership();
        BodyOf(first)->UpdateDepthListMembership();
        BodyOf(second)->SetInterpolation(1);

        GameObjectUtility::DestroyObjectHighLevel(&first->GetGameObject());
        EXPECT_TRUE(scene->HasBodies()) << "one body is left";
        Step(5);
        const float before = BodyOf(second)->GetPosition().y;
        Step();
        PhysicsManager::InterpolateBodies();
        EXPECT_NEAR(before, second->GetPosition().y, 1e-5f) << "the pass still reaches the last body";

        GameObjectUtility::DestroyObjectHighLevel(&second->GetGameObject());
        EXPECT_FALSE(scene->HasBodies()) << "a body listed twice is counted once";
        EXPECT_TRUE(LoggedErrors().empty());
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
        RegisterClass_TimeManager();
        TimeManager* time = Object::Produce<TimeManager>();
        ASSERT_NE(nullptr, time);
        time->Reset();
        Object* previousTime = GetManagerFromContext(kTimeManager);
        SetManagerInContext(kTimeManager, time);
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
        SetManagerInContext(kTimeManager, previousTime);
        Object::DestroyAndFree(time);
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

    // An explosion pushes a body from the point of its bounds nearest the blast, falling off
    // with the distance to those bounds (not to the centre); an upwards modifier lifts it.
    TEST_F(PhysicsModuleTest, AnExplosionPushesFromTheNearestPointOfTheBodysBounds)
    {
        struct Case
        {
            const char* name;
            Vector3f blast;
            float radius, upwards;
            Vector3f velocity; // expected, within 0.1 (the kit's margin widens the box a little)
        };
        // A 1 m box at the origin: its face at x 0.5 is 2.5 from a blast at x 3.
        for (Case c : {Case{"in range", Vector3f(3, 0, 0), 5.0f, 0.0f, Vector3f(-5.0f, 0, 0)},
                       Case{"no falloff", Vector3f(3, 0, 0), 0.0f, 0.0f, Vector3f(-10.0f, 0, 0)},
                       Case{"out of range", Vector3f(4, 0, 0), 3.0f, 0.0f, Vector3f(0, 0, 0)},
                       Case{"inside", Vector3f(0.2f, 0, 0), 5.0f, 0.0f, Vector3f(-10.0f, 0, 0)}})
        {
            Transform* t = Box(c.name, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0, true);
            Rigidbody* body = BodyOf(t);
            body->SetUseGravity(false);
            ASSERT_TRUE(body->AddExplosionForce(10.0f, c.blast, c.radius, c.upwards, Rigidbody::ForceMode::Impulse));
            const Vector3f v = body->GetVelocity();
            EXPECT_NEAR(c.velocity.x, v.x, 0.1f) << c.name;
            EXPECT_NEAR(c.velocity.y, v.y, 0.1f) << c.name;
            GameObjectUtility::DestroyObjectHighLevel(&t->GetGameObject());
        }
        Transform* t = Box("Lifted", Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0, true);
        BodyOf(t)->SetUseGravity(false);
        ASSERT_TRUE(BodyOf(t)->AddExplosionForce(10.0f, Vector3f(3, 0, 0), 5.0f, 1.0f, Rigidbody::ForceMode::Impulse));
        EXPECT_LT(BodyOf(t)->GetVelocity().x, -4.0f);
        EXPECT_GT(BodyOf(t)->GetVelocity().y, 0.5f) << "pushed up from below the blast";
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // After an unload a scene left without actors gets a fresh record under the same handle,
    // whose world is made when next used; one that still holds actors keeps its world, and the
    // fresh one steps bodies as before.
    TEST_F(PhysicsModuleTest, EmptiedScenesGetAFreshWorldAfterAnUnload)
    {
        const int handle = PhysicsManager::GetDefaultPhysicsSceneHandle();
        const PhysicsScene* record = PhysicsManager::GetPhysicsScene(handle);
        const p3::Scene* first = &PhysicsManager::GetPhysicsScene(handle)->GetKitScene();
        Transform* cube = Box("Cube", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        GlobalCallbacks::Get().afterUnloadScenesAndUnusedObjects.Invoke();
        EXPECT_EQ(record, PhysicsManager::GetPhysicsScene(handle));
        EXPECT_EQ(first, &PhysicsManager::GetPhysicsScene(handle)->GetKitScene()) << "actors keep their world";
        GameObjectUtility::DestroyObjectHighLevel(&cube->GetGameObject());
        GlobalCallbacks::Get().afterUnloadScenesAndUnusedObjects.Invoke();
        ASSERT_NE(nullptr, PhysicsManager::GetPhysicsScene(handle));
        EXPECT_NE(record, PhysicsManager::GetPhysicsScene(handle));
        EXPECT_FALSE(PhysicsManager::GetPhysicsScene(handle)->HasKitScene());
        EXPECT_EQ(handle, PhysicsManager::GetDefaultPhysicsSceneHandle());
        Transform* again = Box("Again", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        Step(10);
        EXPECT_LT(again->GetPosition().y, 5.0f);
    }

    // A start that never touches physics makes no world: the module's start, steps, settings
    // changes and unloads leave the default scene's world unmade. The first collider or body
    // makes it, with the settings of then, and it steps that body as before.
    TEST_F(PhysicsModuleTest, TheDefaultWorldIsMadeAtItsFirstUseWithTheSettingsOfThen)
    {
        const int handle = PhysicsManager::GetDefaultPhysicsSceneHandle();
        const auto made = [&] { return PhysicsManager::GetPhysicsScene(handle)->HasKitScene(); };
        EXPECT_FALSE(made()) << "the module's start";
        Step(3);
        EXPECT_FALSE(made()) << "steps of an empty scene";
        manager->SetGravity(Vector3f(0, -2, 0));
        manager->IgnoreLayerCollision(1, 2, true);
        EXPECT_FALSE(made()) << "settings changes";
        GlobalCallbacks::Get().afterUnloadScenesAndUnusedObjects.Invoke();
        EXPECT_FALSE(made()) << "an unload";

        struct FirstUse
        {
            const char* name;
            bool body;
            float gravity;
        };
        for (FirstUse c : {FirstUse{"a collider", false, -3.0f}, FirstUse{"a body", true, -4.0f}})
        {
            manager->SetGravity(Vector3f(0, c.gravity, 0));
            Transform* t = Box(c.name, Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, c.body);
            ASSERT_TRUE(made()) << c.name;
            EXPECT_EQ(c.gravity, PhysicsManager::GetPhysicsScene(handle)->GetKitScene().gravity().y) << c.name;
            Step(10);
            if (c.body)
                EXPECT_LT(t->GetPosition().y, 5.0f) << c.name;
            GameObjectUtility::DestroyObjectHighLevel(&t->GetGameObject());
            GlobalCallbacks::Get().afterUnloadScenesAndUnusedObjects.Invoke();
            EXPECT_FALSE(made()) << c.name << ": emptied and unloaded";
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // Older data may carry fewer layers: the missing ones collide with everything.
    TEST_F(PhysicsModuleTest, AShortLayerMatrixIsCompletedWithAllLayers)
    {
        manager->IgnoreLayerCollision(1, 2, true);
        dynamic_array<uint32_t>& matrix = const_cast<dynamic_array<uint32_t>&>(manager->GetLayerCollisionMatrix());
        matrix.resize_uninitialized(3);
        manager->CheckConsistency();
        ASSERT_EQ(32u, manager->GetLayerCollisionMatrix().size());
        EXPECT_TRUE(manager->GetIgnoreLayerCollision(1, 2));
        for (int layer = 3; layer < 32; ++layer)
            EXPECT_EQ(0xFFFFFFFFu, manager->GetLayerCollisionMatrix()[layer]) << layer;
    }

    // Settings as some version stored them: that version and a few fields by name.
    struct StoredSettings
    {
        int version = 13;
        std::vector<std::pair<const char*, float>> floats;
        std::vector<std::pair<const char*, int>> ints;
        std::vector<std::pair<const char*, bool>> bools;
        static const char* GetTypeString() { return "PhysicsManager"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            for (auto& [name, value] : floats)
                transfer.Transfer(value, name);
            for (auto& [name, value] : ints)
                transfer.Transfer(value, name);
            for (auto& [name, value] : bools)
                transfer.Transfer(value, name);
        }
    };

    // A fresh manager read from `stored` through the checked reader, then checked as a load is.
    PhysicsManager* LoadSettings(StoredSettings stored)
    {
        PhysicsManager* loaded = Object::Produce<PhysicsManager>();
        loaded->Reset();
        ReadThroughTypeTree(stored, "PhysicsManager",
                            [&](SafeBinaryRead& reader) { loaded->VirtualRedirectTransfer(reader); });
        loaded->CheckConsistency();
        return loaded;
    }

    // Each older version stored some settings under other names or meanings, or not at all.
    TEST_F(PhysicsModuleTest, StoredSettingsOfOlderVersionsLoadAsTheyMeantThem)
    {
        struct Case
        {
            const char* what;
            StoredSettings stored;
            float maxAngularSpeed = 50.0f;
            int contactsGeneration = 1;
            bool autoSync = false;
            bool queriesHitTriggers = true;
        } const cases[] = {
            {"13 without the angular speed", {13, {}, {}, {}}},
            {"13 with it", {13, {{"m_DefaultMaxAngularSpeed", 30.0f}}, {}, {}}, 30.0f},
            {"10 without it", {10, {}, {}, {}}, 7.0f},
            {"10 with it", {10, {{"m_DefaultMaxAngularSpeed", 30.0f}}, {}, {}}, 7.0f},
            {"12 misspelt", {12, {{"m_DefaultMaxAngluarSpeed", 30.0f}}, {}, {}}, 30.0f},
            {"11 spelt right", {11, {{"m_DefaultMaxAngularSpeed", 30.0f}}, {}, {}}},
            {"13 legacy contacts", {13, {}, {{"m_ContactsGeneration", 0}}, {}}, 50.0f, 0},
            {"3 with manifolds", {3, {}, {}, {{"m_EnablePCM", true}}}, 7.0f, 1, true},
            {"3 without", {3, {}, {}, {{"m_EnablePCM", false}}}, 7.0f, 0, true},
            {"3 silent", {3, {}, {}, {}}, 7.0f, 0, true},
            {"7 without the auto sync", {7, {}, {}, {}}, 7.0f, 1, true},
            {"7 with it off", {7, {}, {}, {{"m_AutoSyncTransforms", false}}}, 7.0f, 1, false},
            {"1 triggers off", {1, {}, {}, {{"m_RaycastsHitTriggers", false}}}, 7.0f, 1, true, false},
            {"2 old triggers name", {2, {}, {}, {{"m_RaycastsHitTriggers", false}}}, 7.0f, 1, true, true},
            {"13 triggers off", {13, {}, {}, {{"m_QueriesHitTriggers", false}}}, 50.0f, 1, false, false},
        };
        for (const Case& c : cases)
        {
            PhysicsManager* loaded = LoadSettings(c.stored);
            EXPECT_EQ(c.maxAngularSpeed, loaded->GetDefaultMaxAngularSpeed()) << c.what;
            EXPECT_EQ(c.contactsGeneration, loaded->GetContactsGeneration()) << c.what;
            EXPECT_EQ(c.autoSync, loaded->GetAutoSyncTransforms()) << c.what;
            EXPECT_EQ(c.queriesHitTriggers, loaded->GetQueriesHitTriggers()) << c.what;
            Object::DestroyAndFree(loaded);
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // Fields stored under their former names fill the current ones; counts are kept within
    // 1..255, and a contact offset of 0 is refused with its error.
    TEST_F(PhysicsModuleTest, StoredSettingsUnderFormerNamesAndOutOfRangeLoadChecked)
    {
        PhysicsManager* renamed = LoadSettings({13,
                                                {{"m_BounceTreshold", 5.0f}},
                                                {{"m_SolverIterationCount", 12}, {"m_SolverVelocityIterationCount", 4}},
                                                {}});
        EXPECT_EQ(5.0f, renamed->GetBounceThreshold());
        EXPECT_EQ(12, renamed->GetDefaultSolverIterations());
        EXPECT_EQ(4, renamed->GetDefaultSolverVelocityIterations());
        Object::DestroyAndFree(renamed);
        PhysicsManager* later = LoadSettings({13, {}, {{"m_SolverVelocityIterations", 3}}, {}});
        EXPECT_EQ(3, later->GetDefaultSolverVelocityIterations());
        Object::DestroyAndFree(later);
        PhysicsManager* clamped =
            LoadSettings({13, {}, {{"m_DefaultSolverIterations", 0}, {"m_DefaultSolverVelocityIterations", 1000}}, {}});
        EXPECT_EQ(1, clamped->GetDefaultSolverIterations());
        EXPECT_EQ(255, clamped->GetDefaultSolverVelocityIterations());
        Object::DestroyAndFree(clamped);
        EXPECT_TRUE(LoggedErrors().empty());
        PhysicsManager* offset = LoadSettings({13, {{"m_DefaultContactOffset", 0.0f}}, {}, {}});
        EXPECT_EQ(0.01f, offset->GetDefaultContactOffset());
        ASSERT_EQ(1u, LoggedErrors().size());
        EXPECT_NE(std::string::npos, LoggedErrors()[0].find("The default contact offset must be greater than zero"));
        Object::DestroyAndFree(offset);
    }

    // A collider's shape takes the settings' default contact offset of when the collider was
    // made, also when the shape is rebuilt; colliders made earlier keep theirs.
    TEST_F(PhysicsModuleTest, CollidersTakeTheDefaultContactOffsetOfWhenTheyWereMade)
    {
        const auto offset = [](Transform* t)
        { return t->GetGameObject().QueryComponent<BoxCollider>()->GetShape()->getContactOffset(); };
        Transform* early = Box("Early", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        EXPECT_EQ(0.01f, offset(early));
        manager->SetDefaultContactOffset(0.03f);
        Transform* late = Box("Late", Vector3f(3, 0, 0), Vector3f(1, 1, 1), 0, true);
        EXPECT_EQ(0.03f, offset(late));
        EXPECT_EQ(0.01f, offset(early));
        late->GetGameObject().QueryComponent<BoxCollider>()->ReCreate();
        EXPECT_EQ(0.03f, offset(late));
        manager->SetDefaultContactOffset(-1.0f);
        EXPECT_EQ(0.03f, manager->GetDefaultContactOffset());
        EXPECT_EQ(0.03f, offset(Box("Refused", Vector3f(6, 0, 0), Vector3f(1, 1, 1))));
        ASSERT_EQ(1u, LoggedErrors().size());
        EXPECT_EQ("The default contact offset must be greater than zero", LoggedErrors()[0]);
    }

    // A body turns no faster than the settings' limit when it was made: 50 rad/s by default,
    // 7 from settings stored before the limit was a setting.
    TEST_F(PhysicsModuleTest, ABodyTurnsNoFasterThanTheSettingsLimit)
    {
        Transform* spinner = Box("Spinner", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        BodyOf(spinner)->SetUseGravity(false);
        ASSERT_TRUE(BodyOf(spinner)->SetAngularVelocity(Vector3f(0, 70, 0)));
        EXPECT_EQ(70.0f, BodyOf(spinner)->GetAngularVelocity().y);
        Step();
        EXPECT_NEAR(50.0f, BodyOf(spinner)->GetAngularVelocity().y, 1e-3f);
        ASSERT_TRUE(BodyOf(spinner)->AddTorque(Vector3f(0, 0, 500), Rigidbody::ForceMode::VelocityChange));
        Step();
        EXPECT_NEAR(50.0f, Magnitude(BodyOf(spinner)->GetAngularVelocity()), 1e-3f);

        PhysicsManager* old = LoadSettings({10, {}, {}, {}});
        SetManagerInContext(kPhysicsManager, old);
        Transform* slow = Box("Slow", Vector3f(5, 5, 0), Vector3f(1, 1, 1), 0, true);
        BodyOf(slow)->SetUseGravity(false);
        ASSERT_TRUE(BodyOf(slow)->SetAngularVelocity(Vector3f(3, 0, -70)));
        Step();
        const Vector3f w = BodyOf(slow)->GetAngularVelocity();
        EXPECT_NEAR(7.0f, Magnitude(w), 1e-3f);
        // Slowed along its axis.
        EXPECT_NEAR(3.0f / -70.0f, w.x / w.z, 1e-4f);
        SetManagerInContext(kPhysicsManager, manager);
        Object::DestroyAndFree(old);
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // A rotation within 0.01 of unit length is taken (at unit length); one further off is
    // refused with the error and the body keeps its rotation.
    TEST_F(PhysicsModuleTest, RotationsNearUnitLengthAreTakenOthersRefused)
    {
        Transform* cube = Box("Cube", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        Rigidbody* body = BodyOf(cube);
        body->SetUseGravity(false);
        const float half = std::sqrt(0.5f);
        struct Case
        {
            Quaternionf q;
            bool taken;
        } const cases[] = {{Quaternionf(0, 0, 0, 1.005f), true},
                           {Quaternionf(0, 0, 0, 0.995f), true},
                           {Quaternionf(0, half * 1.008f, 0, half * 1.008f), true},
                           {Quaternionf(0, 0, 0, 1.02f), false},
                           {Quaternionf(0, 0, 0, 2), false},
                           {Quaternionf(0, 0, 0, 0), false}};
        for (const Case& c : cases)
            for (bool move : {false, true})
            {
                LoggedErrors().clear();
                ASSERT_TRUE(body->SetRotation(Quaternionf(half, 0, 0, half)));
                const bool answer = move ? body->MoveRotation(c.q) : body->SetRotation(c.q);
                EXPECT_EQ(c.taken, answer) << c.q.y << " " << c.q.w << " move " << move;
                const Quaternionf now = body->GetRotation();
                EXPECT_NEAR(1.0f, Magnitude(now), 1e-5f);
                const Quaternionf expected = c.taken ? NormalizeSafe(c.q) : Quaternionf(half, 0, 0, half);
                EXPECT_NEAR(1.0f, std::fabs(Dot(now, expected)), 1e-5f) << c.q.w << " move " << move;
                if (c.taken)
                    EXPECT_TRUE(LoggedErrors().empty());
                else
                {
                    ASSERT_EQ(1u, LoggedErrors().size());
                    EXPECT_NE(std::string::npos, LoggedErrors()[0].find("Rotation quaternions must be unit length."));
                }
            }
        LoggedErrors().clear();
    }

    // A kinematic body's moves of one frame add up: a turn and then a move (or the other way)
    // each replace only their part of the target, and a teleport after them stands.
    TEST_F(PhysicsModuleTest, AKinematicBodysMovesOfOneFrameAddUp)
    {
        const float half = std::sqrt(0.5f);
        const Quaternionf quarterY(0, half, 0, half);
        Transform* carried = Box("Carried", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        Rigidbody* body = BodyOf(carried);
        body->SetIsKinematic(true);
        ASSERT_TRUE(body->MoveRotation(quarterY));
        ASSERT_TRUE(body->MovePosition(Vector3f(2, 5, 0)));
        Step();
        EXPECT_NEAR(2.0f, body->GetPosition().x, 1e-5f);
        EXPECT_NEAR(1.0f, std::fabs(Dot(quarterY, body->GetRotation())), 1e-5f);
        ASSERT_TRUE(body->MovePosition(Vector3f(4, 5, 0)));
        ASSERT_TRUE(body->MoveRotation(Quaternionf::identity()));
        ASSERT_TRUE(body->SetPosition(Vector3f(-3, 5, 0)));
        Step();
        EXPECT_NEAR(-3.0f, body->GetPosition().x, 1e-5f);
        EXPECT_NEAR(1.0f, std::fabs(body->GetRotation().w), 1e-5f);
        EXPECT_NEAR(-3.0f, carried->GetPosition().x, 1e-5f) << "the step wrote the pose back";
    }

    // Resetting a live body gives its actor the defaults too: dynamic again, mass 1, no drag,
    // gravity, no frozen axes, discrete detection.
    // Each step that writes a body's pose back tells a listening component on its game object
    // the body's velocity; a body asleep, or one without a listener, is told nothing.
    TEST_F(PhysicsModuleTest, TheWriteBackTellsListenersTheBodysVelocity)
    {
        RegisterClass_VelocityListener();
        static bool s_Registered = false;
        if (!s_Registered)
        {
            s_Registered = true;
            GetMessageHandler().RegisterMessageCallback(TypeOf<VelocityListener>(), kDidVelocityChange,
                                                        [](void* receiver, int32_t, MessageData& data) {
                                                            static_cast<VelocityListener*>(
                                                                static_cast<Object*>(receiver))
                                                                ->heard.push_back(*data.GetData<const Vector3f*>());
                                                        });
        }
        Transform* falling = Box("Falling", Vector3f(0, 50, 0), Vector3f(1, 1, 1), 0, true);
        auto* listener = static_cast<VelocityListener*>(
            GameObjectUtility::AddComponent(falling->GetGameObject(), TypeOf<VelocityListener>()));
        ASSERT_TRUE(falling->GetGameObject().WillHandleMessage(kDidVelocityChange));
        Box("Silent", Vector3f(5, 50, 0), Vector3f(1, 1, 1), 0, true);
        Step(3);
        ASSERT_EQ(3u, listener->heard.size());
        for (size_t i = 0; i < listener->heard.size(); ++i)
            EXPECT_NEAR(-kG * kDt * float(i + 1), listener->heard[i].y, 0.01f) << "step " << i;
        BodyOf(falling)->Sleep();
        Step();
        EXPECT_EQ(3u, listener->heard.size()) << "a sleeping body is not written back";
        GameObjectUtility::DestroyObjectHighLevel(&falling->GetGameObject());
    }

    TEST_F(PhysicsModuleTest, ResettingALiveBodyResetsItsActor)
    {
        Transform* cube = Box("Cube", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        Rigidbody* body = BodyOf(cube);
        body->SetMass(3.0f);
        body->SetDrag(2.0f);
        body->SetAngularDrag(1.0f);
        body->SetUseGravity(false);
        body->SetConstraints(Rigidbody::kFreezePositionY);
        body->SetIsKinematic(true);
        body->SetCollisionDetectionMode(int32_t(Rigidbody::CollisionDetectionMode::ContinuousSpeculative));
        body->Reset();
        const p3::Actor* actor = body->GetActor();
        ASSERT_NE(nullptr, actor);
        EXPECT_EQ(p3::ActorKind::Dynamic, actor->kind());
        EXPECT_FALSE(body->GetIsKinematic());
        EXPECT_EQ(1.0f, actor->mass());
        EXPECT_EQ(0.0f, actor->linearDamping());
        EXPECT_EQ(0.05f, actor->angularDamping());
        EXPECT_TRUE(actor->gravityEnabled());
        EXPECT_EQ(0, body->GetConstraints());
        EXPECT_EQ(0, body->GetCollisionDetectionMode());
        EXPECT_EQ(0u, actor->getRigidBodyFlags());
        Step(10);
        EXPECT_LT(cube->GetPosition().y, 5.0f) << "falls again";
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // The animator's root motion goes to the body rather than its transform: a kinematic body
    // is put where the motion takes it; a dynamic one gets the velocity that carries it there
    // over the frame, gravity's share taken off whatever its mass (or kept, by the gravity
    // weight), and turns there; a motion already handled is left alone.
    TEST_F(PhysicsModuleTest, RootMotionMovesTheBodyRatherThanItsTransform)
    {
        RegisterClass_TimeManager();
        TimeManager* time = Object::Produce<TimeManager>();
        ASSERT_NE(nullptr, time);
        time->Reset(); // frames of 0.02 s
        Object* previousTime = GetManagerFromContext(kTimeManager);
        SetManagerInContext(kTimeManager, time);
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

        SetManagerInContext(kTimeManager, previousTime);
        Object::DestroyAndFree(time);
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

    TEST_F(PhysicsModuleTest, ABodyAboveTakesItsChildrensCollidersAndGivesThemBack)
    {
        Transform* root = Make("Root");
        root->SetPosition(Vector3f(0, 5, 0));
        Transform* child = Make("Child", root);
        child->SetLocalPosition(Vector3f(1, 0, 0));
        BoxCollider* box =
            static_cast<BoxCollider*>(GameObjectUtility::AddComponent(child->GetGameObject(), TypeOf<BoxCollider>()));
        EXPECT_EQ(nullptr, box->GetRigidbody());
        BoxCollider* own =
            static_cast<BoxCollider*>(GameObjectUtility::AddComponent(root->GetGameObject(), TypeOf<BoxCollider>()));
        Rigidbody* body =
            static_cast<Rigidbody*>(GameObjectUtility::AddComponent(root->GetGameObject(), TypeOf<Rigidbody>()));
        EXPECT_EQ(body, box->GetRigidbody());
        EXPECT_EQ(body, own->GetRigidbody());
        Step(5);
        EXPECT_LT(child->GetPosition().y, 5.0f) << "the child falls with the body";
        EXPECT_NEAR(1.0f, child->GetPosition().x, 1e-4f);
        const float rested = child->GetPosition().y;
        GameObjectUtility::DestroyObjectHighLevel(body);
        for (BoxCollider* c : {box, own})
        {
            EXPECT_EQ(nullptr, c->GetRigidbody());
            EXPECT_NE(nullptr, c->GetShape()) << "back on a static actor";
        }
        Step(5);
        EXPECT_EQ(rested, child->GetPosition().y) << "nothing moves the static colliders";
        RaycastHit hit;
        ASSERT_TRUE(PhysicsQuery::Raycast(PhysicsManager::GetDefaultPhysicsSceneHandle(), Vector3f(1, 20, 0),
                                          Vector3f(0, -1, 0), hit, ~0u, QueryTriggerInteraction::Collide, 100.0f));
        EXPECT_EQ(box->GetInstanceID(), hit.collider) << "the child's collider is in the scene where it was left";
        EXPECT_NEAR(rested + 0.5f, hit.point.y, 1e-3f);
    }

    // Re-parenting moves a collider to the body that owns it now and back to a static actor
    // when it leaves, and a re-parented body takes its depth from its new ancestors.
    // A body asleep under an awake parent body stays where the world has it: the write-back
    // puts its transform back after the parent's carried it along. Under a sleeping parent,
    // or at the root, a sleeping body's transform is left alone.
    TEST_F(PhysicsModuleTest, ASleepingBodyUnderAnAwakeParentBodyStaysWhereItSleeps)
    {
        Transform* parent = Box("Parent", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        Transform* child = Box("Child", Vector3f(0, 8, 0), Vector3f(1, 1, 1), 0, true);
        child->SetParent(parent);
        PhysicsManager::SyncTransforms();
        for (Transform* t : {parent, child})
            BodyOf(t)->SetUseGravity(false);
        ASSERT_EQ(BodyOf(parent), BodyOf(child)->ParentRigidbody());
        EXPECT_EQ(nullptr, BodyOf(parent)->ParentRigidbody());
        ASSERT_TRUE(BodyOf(parent)->SetVelocity(Vector3f(1, 0, 0)));
        BodyOf(child)->Sleep();
        Step(10);
        ASSERT_TRUE(BodyOf(child)->IsSleeping());
        EXPECT_GT(parent->GetPosition().x, 0.15f) << "the parent moved";
        EXPECT_NEAR(0.0f, child->GetPosition().x, 1e-4f) << "the child's transform stays with its body";
        EXPECT_NEAR(8.0f, child->GetPosition().y, 1e-4f);
        EXPECT_NEAR(0.0f, BodyOf(child)->GetPosition().x, 1e-4f) << "and its body was not carried along";

        // Both asleep: a script's move of the parent carries the child's transform, which the
        // write-back leaves, and the child's body follows it.
        const float offset = child->GetPosition().x - parent->GetPosition().x;
        BodyOf(parent)->Sleep();
        parent->SetPosition(Vector3f(-2, 5, 0));
        Step();
        EXPECT_NEAR(-2.0f + offset, child->GetPosition().x, 1e-4f);
        EXPECT_NEAR(-2.0f + offset, BodyOf(child)->GetPosition().x, 1e-4f);
        EXPECT_TRUE(LoggedErrors().empty());
    }

    TEST_F(PhysicsModuleTest, ReparentedCollidersAndBodiesFollowTheirNewParents)
    {
        Transform* root = Make("Root");
        root->SetPosition(Vector3f(0, 5, 0));
        Rigidbody* body =
            static_cast<Rigidbody*>(GameObjectUtility::AddComponent(root->GetGameObject(), TypeOf<Rigidbody>()));
        Transform* loose = Make("Loose");
        loose->SetPosition(Vector3f(3, 5, 0));
        BoxCollider* box =
            static_cast<BoxCollider*>(GameObjectUtility::AddComponent(loose->GetGameObject(), TypeOf<BoxCollider>()));
        ASSERT_EQ(nullptr, box->GetRigidbody());
        loose->SetParent(root);
        PhysicsManager::SyncTransforms();
        EXPECT_EQ(body, box->GetRigidbody());
        Step(5);
        EXPECT_LT(loose->GetPosition().y, 5.0f) << "the collider falls with its new body";
        loose->SetParent(nullptr);
        PhysicsManager::SyncTransforms();
        EXPECT_EQ(nullptr, box->GetRigidbody());
        EXPECT_NE(nullptr, box->GetShape()) << "back on a static actor";

        Transform* lower = Make("Lower");
        Rigidbody* child =
            static_cast<Rigidbody*>(GameObjectUtility::AddComponent(lower->GetGameObject(), TypeOf<Rigidbody>()));
        EXPECT_EQ(0, child->GetDepth());
        lower->SetParent(loose);
        PhysicsManager::SyncTransforms();
        EXPECT_EQ(1, child->GetDepth());
    }

    // The UI's pointer ray through a camera: the first collider in the camera's culling and
    // event masks, never layer 2, through the module's service.
    TEST_F(PhysicsModuleTest, CameraRaysHitTheFirstColliderInTheCamerasMasks)
    {
        RegisterCameraClass();
        PhysicsModule::Initialize();
        EXPECT_FALSE(PhysicsService::IsNull());
        Transform* eye = Make("Eye");
        Camera* camera = static_cast<Camera*>(GameObjectUtility::AddComponent(eye->GetGameObject(), TypeOf<Camera>()));
        ASSERT_NE(nullptr, camera);
        Transform* near = Box("Near", Vector3f(0, 0, 3), Vector3f(1, 1, 1), 8);
        Transform* far = Box("Far", Vector3f(0, 0, 6), Vector3f(1, 1, 1), 0);
        Box("Ignored", Vector3f(0, 0, 2), Vector3f(1, 1, 1), 2);
        const Ray ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1));
        struct Case
        {
            uint32_t cullingMask;
            uint32_t eventMask;
            GameObject* hit;
        };
        for (Case c : {Case{0xFFFFFFFFu, 0xFFFFFFFFu, &near->GetGameObject()},
                       Case{~(1u << 8), 0xFFFFFFFFu, &far->GetGameObject()},
                       Case{0xFFFFFFFFu, 1u << 8, &near->GetGameObject()}, Case{1u << 2, 0xFFFFFFFFu, nullptr}})
        {
            camera->SetCullingMask(c.cullingMask);
            camera->SetEventMask(c.eventMask);
            EXPECT_EQ(c.hit, CameraRaycast(RaycastWorld::k3D, camera, ray, 100.0f)) << c.cullingMask;
        }
        camera->SetCullingMask(0xFFFFFFFFu);
        EXPECT_EQ(nullptr, CameraRaycast(RaycastWorld::k3D, camera, ray, 2.0f)) << "too short";
        // A script moved the near box away: the ray sees the far one once transforms are synced.
        near->SetPosition(Vector3f(10, 0, 3));
        PhysicsManager::SyncTransforms();
        EXPECT_EQ(&far->GetGameObject(), CameraRaycast(RaycastWorld::k3D, camera, ray, 100.0f));

        // A body's child collider answers for the body: the pick reaches the body's game object.
        Transform* cart = Box("Cart", Vector3f(20, 0, 8), Vector3f(1, 1, 1), 0, true);
        BodyOf(cart)->SetUseGravity(false);
        Transform* wheel = Box("Wheel", Vector3f(20, 0, 5), Vector3f(1, 1, 1));
        wheel->SetParent(cart);
        wheel->GetGameObject().QueryComponent<BoxCollider>()->ReCreate();
        ASSERT_EQ(BodyOf(cart), wheel->GetGameObject().QueryComponent<BoxCollider>()->GetRigidbody());
        const Ray atCart(Vector3f(20, 0, 0), Vector3f(0, 0, 1));
        EXPECT_EQ(&cart->GetGameObject(), CameraRaycast(RaycastWorld::k3D, camera, atCart, 100.0f));

        RaycastHit hit;
        ASSERT_TRUE(PhysicsQuery::Raycast(PhysicsManager::GetDefaultPhysicsSceneHandle(), atCart.origin,
                                          atCart.direction, hit, ~0u, QueryTriggerInteraction::UseGlobal, 100.0f));
        EXPECT_EQ(wheel->GetGameObject().QueryComponent<BoxCollider>()->GetInstanceID(), hit.collider)
            << "the hit itself names the child's collider";
        EXPECT_EQ(&cart->GetGameObject(), PhysicsQuery::GetHitGameObject(hit));
        RaycastHit onStatic = hit;
        onStatic.collider = far->GetGameObject().QueryComponent<BoxCollider>()->GetInstanceID();
        EXPECT_EQ(&far->GetGameObject(), PhysicsQuery::GetHitGameObject(onStatic)) << "a static collider's own";
        RaycastHit none = hit;
        none.collider = 0;
        EXPECT_EQ(nullptr, PhysicsQuery::GetHitGameObject(none));
        Object* gone = GameObjectUtility::AddComponent(far->GetGameObject(), TypeOf<BoxCollider>());
        none.collider = gone->GetInstanceID();
        GameObjectUtility::DestroyObjectHighLevel(gone);
        EXPECT_EQ(nullptr, PhysicsQuery::GetHitGameObject(none)) << "a collider that is gone";
    }

    // What a particle system asks of the body that carries it, through the module's service:
    // the body's velocity, its transform's position and whether it is kinematic; nothing for a
    // game object without a body.
    TEST_F(PhysicsModuleTest, AParticleEmitterReadsTheBodyOnItsGameObject)
    {
        PhysicsModule::Initialize();
        Transform* carrier = Box("Carrier", Vector3f(1, 2, 3), Vector3f(1, 1, 1), 0, true);
        ASSERT_TRUE(BodyOf(carrier)->SetVelocity(Vector3f(4, 0, -1)));
        ParticleEmitterBody found;
        ASSERT_TRUE(PhysicsService::Get().FindParticleEmitterBody(carrier->GetGameObjectPtr(), found));
        EXPECT_EQ(4.0f, found.velocity[0]);
        EXPECT_EQ(-1.0f, found.velocity[2]);
        EXPECT_EQ(2.0f, found.position[1]);
        EXPECT_FALSE(found.kinematic);
        BodyOf(carrier)->SetIsKinematic(true);
        ASSERT_TRUE(PhysicsService::Get().FindParticleEmitterBody(carrier->GetGameObjectPtr(), found));
        EXPECT_TRUE(found.kinematic);
        EXPECT_FALSE(PhysicsService::Get().FindParticleEmitterBody(Make("Bare")->GetGameObjectPtr(), found));
    }

    // A flare's occlusion ray is blocked by a collider on its way within its distance and on
    // its layers, not by one it starts in.
    TEST_F(PhysicsModuleTest, AFlaresRayIsBlockedByWhatLiesAheadNotByWhatItStartsIn)
    {
        PhysicsModule::Initialize();
        Transform* around = Box("AroundTheCamera", Vector3f(0, 0, 0), Vector3f(2, 2, 2));
        Box("Ahead", Vector3f(0, 0, 10), Vector3f(1, 1, 1), 8);
        struct Case
        {
            const char* name;
            float distance;
            uint32_t layers;
            bool blocked;
        };
        const Case cases[] = {
            {"past the box ahead", 20, ~0u, true},
            {"short of it", 5, ~0u, false},
            {"its layer left out", 20, ~(1u << 8), false},
        };
        Ray ray;
        ray.origin = Vector3f(0, 0, 0);
        ray.direction = Vector3f(0, 0, 1);
        for (const Case& c : cases)
            EXPECT_EQ(c.blocked, PhysicsService::Get().RayBlocked3D(around, ray, c.distance, c.layers)) << c.name;
        // From the face of the box ahead, into it or out: it hides nothing.
        for (const float z : {1.0f, -1.0f})
        {
            ray.origin = Vector3f(0, 0, 9.5f);
            ray.direction = Vector3f(0, 0, z);
            EXPECT_FALSE(PhysicsService::Get().RayBlocked3D(around, ray, 3, ~0u)) << z;
            ray.origin = Vector3f(0, 0.5f, 10);
            ray.direction = Vector3f(0, z, 0);
            EXPECT_FALSE(PhysicsService::Get().RayBlocked3D(around, ray, 3, ~0u)) << z;
        }
    }

    // A body whose scene was unloaded while it was kept (its game object refused to go) has
    // lost its physics scene with it: it is destroyed later without touching that scene.
    TEST_F(PhysicsModuleTest, ABodyOutlivingItsUnloadedScenesPhysicsIsDestroyedSafely)
    {
        PhysicsModule::Initialize();
        DestroySceneManager();
        RuntimeSceneManager& scenes = GetSceneManager();
        scenes.CreateAndActivateEmptyScene();
        KolviScene* scene = scenes.CreateEmptyScene(RuntimeSceneManager::kLocalPhysics3D);
        ASSERT_NE(nullptr, scene);
        const int handle = scene->GetPhysicsScene3D();
        ASSERT_NE(nullptr, PhysicsManager::GetPhysicsScene(handle));
        ASSERT_FALSE(PhysicsManager::IsDefaultPhysicsScene(handle));
        Transform* kept = Box("Kept", Vector3f(0, 5, 0), Vector3f(1, 1, 1));
        scenes.RemoveRoot(*kept);
        scenes.AddRoot(*scene, *kept);
        auto* body =
            static_cast<Rigidbody*>(GameObjectUtility::AddComponent(kept->GetGameObject(), TypeOf<Rigidbody>()));
        ASSERT_EQ(PhysicsManager::GetPhysicsScene(handle), body->GetPhysicsScene());

        GameObject& go = kept->GetGameObject();
        go.SetHideFlags(kDontAllowDestruction);
        scenes.UnloadSceneInternal(*scene, 0);
        ASSERT_EQ(1u, LoggedErrors().size()) << "the game object refused to go";
        LoggedErrors().clear();
        ASSERT_TRUE(scenes.RemoveScene(*scene));
        EXPECT_EQ(nullptr, PhysicsManager::GetPhysicsScene(handle)) << "the scene's physics went with it";
        go.SetHideFlags(0);
        body->SetMass(2);
        GameObjectUtility::DestroyObjectHighLevel(&go);
        DestroySceneManager();
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // Particles fall by the settings' gravity, also after a script changed it.
    TEST_F(PhysicsModuleTest, ParticlesAreToldTheSettingsGravity)
    {
        PhysicsModule::Initialize();
        float gravity[3];
        PhysicsService::Get().Gravity3D(gravity);
        EXPECT_EQ(-9.81f, gravity[1]);
        manager->SetGravity(Vector3f(1, -3, 2));
        PhysicsService::Get().Gravity3D(gravity);
        EXPECT_EQ(1.0f, gravity[0]);
        EXPECT_EQ(-3.0f, gravity[1]);
        EXPECT_EQ(2.0f, gravity[2]);
    }

    // Four colliders in a row along +z: a box on layer 0 at z 5, a trigger on layer 0 at
    // z 10, a box on layer 8 at z 15 and one on layer 9 at z 20. Every query by mask,
    // trigger choice and distance; arguments that are no numbers find nothing.
    TEST_F(PhysicsModuleTest, QueriesHonourMasksTriggerChoicesDistancesAndBadArguments)
    {
        Box("Zero", Vector3f(0, 0, 5), Vector3f(1, 1, 1), 0);
        Transform* trigger = Box("Trigger", Vector3f(0, 0, 10), Vector3f(1, 1, 1), 0);
        trigger->GetGameObject().QueryComponent<BoxCollider>()->SetIsTrigger(true);
        Box("Eight", Vector3f(0, 0, 15), Vector3f(1, 1, 1), 8);
        Box("Nine", Vector3f(0, 0, 20), Vector3f(1, 1, 1), 9);
        const int scene = PhysicsManager::GetDefaultPhysicsSceneHandle();
        const Vector3f origin(0, 0, 0), forward(0, 0, 1);
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const auto names = [](const std::vector<RaycastHit>& hits)
        {
            std::string text;
            for (const RaycastHit& hit : hits)
            {
                Object* object = Object::IDToPointer(hit.collider);
                text += (text.empty() ? "" : " ") +
                        std::string(object ? static_cast<Collider*>(object)->GetGameObject().GetName() : "?");
            }
            return text;
        };
        using Q = QueryTriggerInteraction;
        struct Case
        {
            uint32_t mask;
            Q triggers;
            bool settingsHitTriggers;
            float distance;
            const char* all;
        };
        const Case cases[] = {
            {~0u, Q::UseGlobal, true, inf, "Zero Trigger Eight Nine"},
            {~0u, Q::UseGlobal, false, inf, "Zero Eight Nine"},
            {~0u, Q::Ignore, true, inf, "Zero Eight Nine"},
            {~0u, Q::Collide, false, inf, "Zero Trigger Eight Nine"},
            {1u << 8, Q::Collide, true, inf, "Eight"},
            {(1u << 8) | (1u << 9), Q::UseGlobal, true, inf, "Eight Nine"},
            {1u << 9, Q::UseGlobal, true, 18.0f, ""},
            {~0u, Q::UseGlobal, true, 12.0f, "Zero Trigger"},
            {0u, Q::Collide, true, inf, ""},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.all);
            manager->SetQueriesHitTriggers(c.settingsHitTriggers);
            const std::vector<RaycastHit> all =
                PhysicsQuery::RaycastAll(scene, origin, forward, c.mask, c.triggers, c.distance);
            EXPECT_EQ(names(all), c.all);
            RaycastHit first;
            const bool hit = PhysicsQuery::Raycast(scene, origin, forward, first, c.mask, c.triggers, c.distance);
            EXPECT_EQ(hit, !all.empty());
            EXPECT_EQ(PhysicsQuery::RaycastTest(scene, origin, forward, c.distance, c.mask, c.triggers), !all.empty());
            if (hit)
            {
                EXPECT_EQ(first.collider, all.front().collider);
                EXPECT_EQ(first.faceID, -1);
                EXPECT_NEAR(first.normal.z, -1.0f, 1e-4f);
            }
            RaycastHit two[2];
            EXPECT_EQ(PhysicsQuery::RaycastNonAlloc(scene, origin, forward, two, 2, c.mask, c.triggers, c.distance),
                      int(std::min<size_t>(all.size(), 2)));
        }
        manager->SetQueriesHitTriggers(true);
        RaycastHit first;
        ASSERT_TRUE(PhysicsQuery::Raycast(scene, origin, forward, first, ~0u, Q::UseGlobal, inf));
        EXPECT_NEAR(first.distance, 4.5f, 1e-3f);
        EXPECT_NEAR(first.point.z, 4.5f, 1e-3f);
        // A ray starting inside a box does not report it; a sphere cast does, at distance 0
        // and point (0, 0, 0).
        EXPECT_EQ(names(PhysicsQuery::RaycastAll(scene, Vector3f(0, 0, 5), forward, 1u, Q::Ignore, inf)), "");
        const std::vector<RaycastHit> swept =
            PhysicsQuery::SphereCastAll(scene, Vector3f(0, 0, 5), 0.25f, forward, inf, 1u, Q::Ignore);
        ASSERT_EQ(names(swept), "Zero");
        EXPECT_EQ(swept.front().distance, 0.0f);
        EXPECT_EQ(swept.front().point, Vector3f(0, 0, 0));
        RaycastHit sphere;
        ASSERT_TRUE(PhysicsQuery::SphereCast(scene, Vector3f(0, 0, 0), 0.5f, forward, sphere, inf, 1u << 8, Q::Ignore));
        EXPECT_NEAR(sphere.distance, 14.0f, 1e-2f);
        // Overlaps: the volume's colliders on the mask, triggers by choice.
        const auto colliderNames = [](std::vector<Collider*> found)
        {
            std::vector<std::string> list;
            for (Collider* collider : found)
                list.push_back(collider->GetGameObject().GetName());
            std::sort(list.begin(), list.end());
            std::string text;
            for (const std::string& name : list)
                text += (text.empty() ? "" : " ") + name;
            return text;
        };
        EXPECT_EQ(colliderNames(PhysicsQuery::OverlapSphere(scene, Vector3f(0, 0, 7.5f), 3.0f, ~0u, Q::Collide)),
                  "Trigger Zero");
        EXPECT_EQ(colliderNames(PhysicsQuery::OverlapSphere(scene, Vector3f(0, 0, 7.5f), 3.0f, ~0u, Q::Ignore)),
                  "Zero");
        EXPECT_EQ(colliderNames(PhysicsQuery::OverlapBox(scene, Vector3f(0, 0, 17.5f), Vector3f(0.5f, 0.5f, 3.0f),
                                                         Quaternionf::identity(), 1u << 9, Q::UseGlobal)),
                  "Nine");
        EXPECT_EQ(colliderNames(PhysicsQuery::OverlapSphere(scene, Vector3f(0, 0, 7.5f), 1e20f, 1u << 8, Q::UseGlobal)),
                  "Eight");
        // No number, no direction, a negative distance or radius, an unknown scene: nothing.
        RaycastHit untouched;
        untouched.distance = 77.0f;
        for (const Vector3f& direction : {Vector3f(0, 0, 0), Vector3f(nan, 0, 1), Vector3f(0, inf, 1)})
            EXPECT_FALSE(PhysicsQuery::Raycast(scene, origin, direction, untouched, ~0u, Q::UseGlobal, inf));
        EXPECT_FALSE(PhysicsQuery::Raycast(scene, Vector3f(nan, 0, 0), forward, untouched, ~0u, Q::UseGlobal, inf));
        EXPECT_FALSE(PhysicsQuery::Raycast(scene, origin, forward, untouched, ~0u, Q::UseGlobal, -1.0f));
        EXPECT_FALSE(PhysicsQuery::Raycast(scene, origin, forward, untouched, ~0u, Q::UseGlobal, nan));
        EXPECT_FALSE(PhysicsQuery::Raycast(scene + 100, origin, forward, untouched, ~0u, Q::UseGlobal, inf));
        EXPECT_EQ(untouched.distance, 77.0f);
        EXPECT_TRUE(PhysicsQuery::SphereCastAll(scene, origin, -1.0f, forward, inf, ~0u, Q::UseGlobal).empty());
        EXPECT_TRUE(PhysicsQuery::SphereCastAll(scene, origin, nan, forward, inf, ~0u, Q::UseGlobal).empty());
        EXPECT_TRUE(PhysicsQuery::OverlapSphere(scene, Vector3f(0, 0, 5), -1.0f, ~0u, Q::UseGlobal).empty());
        EXPECT_TRUE(PhysicsQuery::OverlapSphere(scene, Vector3f(nan, 0, 5), 1.0f, ~0u, Q::UseGlobal).empty());
        EXPECT_EQ(PhysicsQuery::RaycastNonAlloc(scene, origin, forward, nullptr, 4, ~0u, Q::UseGlobal, inf), 0);
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // Wind on a box: a directional zone blows along its forward axis everywhere, a spherical
    // one away from its centre until its radius; the pulse follows the time. Trees take the
    // directional wind, and local ones the spherical wind reaching their box too.
    TEST_F(PhysicsModuleTest, WindZonesBlowOnBoxesAndFeedTheTrees)
    {
        PhysicsModule::Initialize();
        ASSERT_EQ(GetIWind(), &WindManager::Get());
        Transform* east = Make("East");
        east->SetRotation(EulerToQuaternion(Vector3f(0.0f, 1.5707964f, 0.0f)));
        Transform* blast = Make("Blast");
        blast->SetPosition(Vector3f(10, 0, 0));
        WindZoneData directional;
        directional.gameObject = &east->GetGameObject();
        directional.windMain = 2.0f;
        directional.windPulseMagnitude = 0.0f;
        WindZoneData spherical;
        spherical.gameObject = &blast->GetGameObject();
        spherical.mode = WindZoneData::kSpherical;
        spherical.radius = 5.0f;
        spherical.windMain = 3.0f;
        spherical.windTurbulence = 0.5f;
        spherical.windPulseMagnitude = 0.0f;
        WindManager& wind = WindManager::Get();
        wind.AddZone(directional);
        wind.AddZone(spherical);
        const AABB near(Vector3f(10, 0, 2), Vector3f(0.5f, 0.5f, 0.5f));
        const AABB far(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        const Vector3f along = wind.ComputeWindVector(far, WindZoneData::kDirectional);
        EXPECT_NEAR(along.x, 2.0f, 1e-4f);
        EXPECT_NEAR(along.z, 0.0f, 1e-4f);
        EXPECT_EQ(wind.ComputeWindVector(far, WindZoneData::kSpherical), Vector3f(0, 0, 0)) << "out of reach";
        const Vector3f away = wind.ComputeWindVector(near, WindZoneData::kSpherical);
        EXPECT_NEAR(Magnitude(away), 3.0f, 1e-4f);
        EXPECT_GT(away.z, 0.0f);
        // Without pulses: the attenuated sphere (box 1.5 m from its centre: 1 - 2.25 / 25)
        // and the full directional wind.
        const WindForce force = wind.ComputeWindForce(near, 7.0);
        EXPECT_NEAR(force.turbulence, 1.0f + 0.5f * (1.0f - 2.25f / 25.0f), 1e-4f);
        EXPECT_EQ(wind.GetWindZoneData(blast->GetGameObject()), &spherical);
        EXPECT_EQ(wind.GetWindZoneData(Make("Calm")->GetGameObject()), nullptr);

        struct Tree final : TreeWind
        {
            Vector3f direction{0, 0, 0};
            float strength = -1.0f;
            int advanced = 0, timed = 0;
            void SetWindDirectionAndStrength(const Vector3f& d, float s) override
            {
                direction = d;
                strength = s;
            }
            void Advance(bool, double) override { ++advanced; }
            void SetTime(double) override { ++timed; }
            Vector3f GetTargetDirection() const override { return direction; }
        } global, local;
        SpeedTreeWindManager& trees = SpeedTreeWindManager::Get();
        trees.AddGlobal(global);
        trees.AddLocal(local, near);
        trees.Update(0.0);
        trees.Update(0.1);
        EXPECT_NEAR(global.strength, 2.0f, 1e-4f);
        EXPECT_NEAR(global.direction.x, 1.0f, 1e-4f);
        EXPECT_GT(local.strength, 2.0f) << "the sphere adds to the directional wind";
        EXPECT_EQ(global.advanced, 1);
        EXPECT_EQ(global.timed, 1) << "a clean tree only keeps the time";
        trees.Remove(global);
        trees.Remove(local);
        wind.RemoveZone(directional);
        wind.RemoveZone(spherical);
        EXPECT_TRUE(wind.GetWindZones().empty());
    }
} // namespace physics_module_tests

namespace physics_module_tests
{
    // A block of up to four particles, each (start xyz, end xyz, radius); the rest padding
    // copies of the last one.
    ParticleCollisionBlock ParticleBlock3D(std::initializer_list<std::vector<float>> particles)
    {
        ParticleCollisionBlock block{};
        int k = 0;
        for (int column = 0; column < 4; ++column)
        {
            const std::vector<float>& p = *(particles.begin() + std::min<size_t>(column, particles.size() - 1));
            block.index[k] = k;
            block.startX[k] = p[0];
            block.startY[k] = p[1];
            block.startZ[k] = p[2];
            block.endX[k] = p[3];
            block.endY[k] = p[4];
            block.endZ[k] = p[5];
            block.radius[k] = p[6];
            block.index[k] = size_t(column) < particles.size() ? k : 1000;
            ++k;
        }
        return block;
    }

    // The particle system's world collision over a ground box: a falling particle stops on
    // the top, its normal up; one that starts inside the box is pushed out of it; a trigger
    // never stops one, and a dynamic or kinematic body only when bodies count; while playing the
    // body hit head on is pushed along the travel.
    TEST_F(PhysicsModuleTest, ParticlesCollideWithTheNearestColliderOnTheirPath)
    {
        Transform* ground = Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
        Transform* trigger = Box("Trigger", Vector3f(3, 2, 0), Vector3f(1, 1, 1));
        trigger->GetGameObject().QueryComponent<BoxCollider>()->SetIsTrigger(true);
        Transform* crate = Box("Crate", Vector3f(-3, 2, 0), Vector3f(1, 1, 1), 0, true);
        BodyOf(crate)->SetUseGravity(false);
        const int handle = PhysicsManager::GetDefaultPhysicsSceneHandle();
        const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
        ParticleWorldCollision settings;
        settings.colliderForce = 5;
        const ParticleCollisionBlock block = ParticleBlock3D({{0, 1, 0, 0, -1, 0, 0.1f},
                                                              {1, -0.5f, 0, 1, -0.6f, 0, 0.1f},
                                                              {3, 3, 0, 3, 1, 0, 0.1f},
                                                              {-3, 3, 0, -3, 1, 0, 0.1f}});
        dynamic_array<ParticleCollisionRecord> hits(kMemTempAlloc);
        dynamic_array<ParticleCollisionForce> pushes(kMemTempAlloc);
        const bool wasPlaying = IsPlaying();
        SetIsPlaying(true);
        PhysicsQuery::BatchParticleCollide(handle, steps, &block, 1, 4, settings, hits, pushes);
        SetIsPlaying(wasPlaying);
        ASSERT_EQ(hits.size(), 3u) << "the trigger stops nothing";
        const int32_t groundID = ground->GetGameObject().QueryComponent<BoxCollider>()->GetInstanceID();
        EXPECT_EQ(hits[0].collider, groundID);
        EXPECT_NEAR(hits[0].normal.y, 1.0f, 1e-3f);
        EXPECT_NEAR(hits[0].position.y, 0.1f, 0.02f) << "a radius above the top";
        EXPECT_EQ(hits[0].direction, Vector3f(0, -1, 0));
        EXPECT_EQ(hits[1].particleIndex, 1);
        EXPECT_EQ(hits[1].collider, groundID);
        EXPECT_NEAR(hits[1].position.y, 0.1f, 1e-4f) << "started inside: pushed out through the nearest face";
        EXPECT_NEAR(hits[1].normal.y, 1.0f, 1e-4f) << "out of the box";
        EXPECT_EQ(hits[2].particleIndex, 3);
        EXPECT_EQ(hits[2].rigidbody, BodyOf(crate)->GetInstanceID());
        ASSERT_EQ(pushes.size(), 1u);
        EXPECT_NEAR(pushes[0].force.y, -5.0f, 1e-3f);
        PhysicsQuery::ApplyParticleCollisionForces(pushes);
        Step();
        EXPECT_LT(BodyOf(crate)->GetVelocity().y, 0.0f);

        // A body of two offset colliders: the candidate box of each is its own, so a particle
        // over the second one stops on its top.
        Transform* pair = Make("Pair");
        pair->SetPosition(Vector3f(6, 2, 0));
        for (float x : {0.0f, 1.5f})
        {
            Transform* part = Make("Part", pair);
            part->SetLocalPosition(Vector3f(x, 0, 0));
            GameObjectUtility::AddComponent(part->GetGameObject(), TypeOf<BoxCollider>());
        }
        static_cast<Rigidbody*>(GameObjectUtility::AddComponent(pair->GetGameObject(), TypeOf<Rigidbody>()))
            ->SetUseGravity(false);
        const ParticleCollisionBlock onPair = ParticleBlock3D({{7.5f, 4, 0, 7.5f, 2, 0, 0.1f}});
        hits.clear();
        pushes.clear();
        PhysicsQuery::BatchParticleCollide(handle, steps, &onPair, 1, 1, settings, hits, pushes);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_NEAR(hits[0].position.y, 2.6f, 0.02f);

        hits.clear();
        pushes.clear();
        settings.collidesWithDynamic = false;
        PhysicsQuery::BatchParticleCollide(handle, steps, &block, 1, 4, settings, hits, pushes);
        EXPECT_EQ(hits.size(), 2u);
        // A kinematic body is a rigid body too: its colliders count exactly when dynamic ones do.
        BodyOf(crate)->SetIsKinematic(true);
        const int32_t crateBody = BodyOf(crate)->GetInstanceID();
        for (const bool withBodies : {true, false})
        {
            SCOPED_TRACE(withBodies ? "kinematic crate, bodies count" : "kinematic crate, bodies do not count");
            hits.clear();
            pushes.clear();
            settings.collidesWithDynamic = withBodies;
            PhysicsQuery::BatchParticleCollide(handle, steps, &block, 1, 4, settings, hits, pushes);
            EXPECT_EQ(hits.size(), withBodies ? 3u : 2u);
            EXPECT_EQ(withBodies,
                      std::any_of(hits.begin(), hits.end(),
                                  [&](const ParticleCollisionRecord& r) { return r.rigidbody == crateBody; }));
        }
        hits.clear();
        settings.maxCollisionShapes = 0;
        PhysicsQuery::BatchParticleCollide(handle, steps, &block, 1, 4, settings, hits, pushes);
        PhysicsQuery::BatchParticleCollide(handle + 1000, steps, &block, 1, 4, ParticleWorldCollision(), hits, pushes);
        EXPECT_TRUE(hits.empty()) << "no shapes allowed, no scene";

        // The trigger test flags what starts in or sweeps through a listed collider, the
        // trigger included; a block far from them keeps its flags.
        ParticleTriggerBlock near{}, far{};
        near.particles = block;
        far.particles = ParticleBlock3D({{50, 50, 50, 51, 50, 50, 0.1f}});
        far.inside[0] = 7;
        ParticleTriggerBlock blocks[] = {near, far};
        Collider* listed[] = {trigger->GetGameObject().QueryComponent<BoxCollider>()};
        PhysicsQuery::TestParticleTriggers(blocks, 2, listed, 1);
        EXPECT_EQ(blocks[0].inside[0], 0);
        EXPECT_EQ(blocks[0].inside[2], 1);
        EXPECT_EQ(blocks[1].inside[0], 7);
    }
} // namespace physics_module_tests

namespace physics_module_tests
{
    // A particle that starts in a collider collides, put back out through the nearest face a
    // radius off it with the face's normal, however it moves; one that starts just touching it
    // does not collide; one a little above it lands on it.
    TEST_F(PhysicsModuleTest, AParticleStartingInAColliderIsPutOutAndOneJustTouchingItIsNot)
    {
        Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
        const int handle = PhysicsManager::GetDefaultPhysicsSceneHandle();
        const float steps[4] = {0.02f, 0.02f, 0.02f, 0.02f};
        const float r = 0.1f;
        // The particle's sphere for the collision is this much smaller than its radius.
        const float touching = r - 0.151f * r;
        struct Case
        {
            const char* name;
            Vector3f start, end;
            bool collides;
            Vector3f position, normal;
        };
        const Case cases[] = {
            {"inside, falling", {1, -0.2f, 0}, {1, -0.3f, 0}, true, {1, r, 0}, {0, 1, 0}},
            {"inside, rising", {1, -0.2f, 0}, {1, -0.1f, 0}, true, {1, r, 0}, {0, 1, 0}},
            {"inside, still", {1, -0.2f, 0}, {1, -0.2f, 0}, true, {1, r, 0}, {0, 1, 0}},
            {"inside near a side", {4.95f, -0.5f, 0}, {4.9f, -0.5f, 0}, true, {5 + r, -0.5f, 0}, {1, 0, 0}},
            {"just touching, falling", {1, touching, 0}, {1, touching - 0.1f, 0}, false, {}, {}},
            {"just touching, still", {1, touching, 0}, {1, touching, 0}, false, {}, {}},
            {"a little above, falling", {1, touching + 0.05f, 0}, {1, touching - 0.1f, 0}, true, {1, r, 0}, {0, 1, 0}},
        };
        ParticleWorldCollision settings;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const ParticleCollisionBlock block =
                ParticleBlock3D({{c.start.x, c.start.y, c.start.z, c.end.x, c.end.y, c.end.z, r}});
            dynamic_array<ParticleCollisionRecord> hits(kMemTempAlloc);
            dynamic_array<ParticleCollisionForce> pushes(kMemTempAlloc);
            PhysicsQuery::BatchParticleCollide(handle, steps, &block, 1, 1, settings, hits, pushes);
            ASSERT_EQ(c.collides ? 1u : 0u, hits.size());
            if (!c.collides)
                continue;
            EXPECT_NEAR(0.0f, Magnitude(hits[0].position - c.position), 2e-3f);
            EXPECT_NEAR(0.0f, Magnitude(hits[0].normal - c.normal), 1e-3f);
            EXPECT_EQ(c.start, hits[0].start);
        }
    }

    // Cooked bytes of a mesh: a cube's hull and triangles come back equal from their bytes
    // (its 24 corners of split faces welded to 8); four points in a plane give no hull, an
    // empty array and the hull error naming the mesh; bytes that are no cooked mesh give
    // none and one error.
    Mesh* MakeMesh(const char* name, const std::vector<Vector3f>& positions, const std::vector<uint32_t>& indices)
    {
        Mesh* mesh = Object::Produce<Mesh>();
        mesh->SetName(name);
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0);
        return mesh;
    }

    // Six faces of four corners of their own, two triangles each, `size` along each side.
    Mesh* MakeCube(float size = 1.0f)
    {
        std::vector<Vector3f> corners;
        std::vector<uint32_t> faces;
        const float h = size / 2;
        for (int axis = 0; axis < 3; ++axis)
            for (float side : {-h, h})
            {
                const uint32_t first = uint32_t(corners.size());
                for (int c = 0; c < 4; ++c)
                {
                    Vector3f p;
                    p[axis] = side;
                    p[(axis + 1) % 3] = (c == 1 || c == 2) ? h : -h;
                    p[(axis + 2) % 3] = (c >= 2) ? h : -h;
                    corners.push_back(p);
                }
                faces.insert(faces.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
            }
        return MakeMesh("Cube", corners, faces);
    }

    // The module's cooking, counted.
    struct CountedCooking final : NullPhysicsService
    {
        std::shared_ptr<const p3::Mesh> CookCollisionMesh(const Mesh& mesh, bool convex, std::string& error) override
        {
            ++cooks;
            return MeshCooking::CookMesh(mesh, convex, MeshCooking::kDefaultCookingOptions, error);
        }
        std::shared_ptr<const p3::Mesh> CreateMeshFromCookedData(bool convex, const uint8_t* data, size_t size) override
        {
            return MeshCooking::CreateMeshFromCookedData(convex, data, size);
        }
        int cooks = 0;
    };

    // A mesh's stored form as far as its baked collision meshes.
    struct StoredBakedMeshes
    {
        dynamic_array<uint8_t> convex{kMemTempAlloc};
        dynamic_array<uint8_t> triangles{kMemTempAlloc};
        static const char* GetTypeString() { return "Mesh"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(10);
            transfer.Transfer(convex, "m_BakedConvexCollisionMesh", kAlignBytesFlag);
            transfer.Transfer(triangles, "m_BakedTriangleCollisionMesh", kAlignBytesFlag);
        }
    };

    // The cooked collision meshes a mesh was stored with stand for its cooks: a mesh read with
    // them has them at once, though it has no vertices to cook from; bytes of the other kind or broken ones give none
    // of that kind, with one error each; without the physics module the bytes are dropped without a word.
    TEST_F(PhysicsModuleTest, AMeshKeepsTheCollisionMeshesItWasStoredWith)
    {
        RegisterMeshClass();
        Mesh* cube = MakeCube();
        dynamic_array<uint8_t> hull(kMemTempAlloc), triangles(kMemTempAlloc);
        ASSERT_TRUE(MeshCooking::CookMeshToBytes(*cube, true, hull));
        ASSERT_TRUE(MeshCooking::CookMeshToBytes(*cube, false, triangles));
        const dynamic_array<uint8_t> none(kMemTempAlloc);
        dynamic_array<uint8_t> junk(kMemTempAlloc);
        for (uint8_t b : {1, 2, 3, 4, 5, 6, 7, 8})
            junk.push_back(b);
        struct Case
        {
            const char* name;
            const dynamic_array<uint8_t>& convexField;
            const dynamic_array<uint8_t>& triangleField;
            bool module;
            bool convex;
            bool triangle;
            size_t errors;
        };
        const Case cases[] = {
            {"both stored", hull, triangles, true, true, true, 0},
            {"the hull only", hull, none, true, true, false, 0},
            {"kinds swapped", triangles, hull, true, false, false, 2},
            {"broken bytes", junk, triangles, true, false, true, 1},
            {"nothing stored", none, none, true, false, false, 0},
            {"no physics module", hull, triangles, false, false, false, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            CountedCooking cooking;
            NullPhysicsService nothing;
            ScopedService<PhysicsService> scoped(c.module ? static_cast<PhysicsService*>(&cooking) : &nothing);
            StoredBakedMeshes stored;
            stored.convex = c.convexField;
            stored.triangles = c.triangleField;
            Mesh* mesh = Object::Produce<Mesh>();
            mesh->SetName("Stored");
            LoggedErrors().clear();
            ReadThroughTypeTree(stored, "Mesh", [&](SafeBinaryRead& reader) { mesh->VirtualRedirectTransfer(reader); });
            EXPECT_EQ(c.errors, LoggedErrors().size());
            LoggedErrors().clear();
            CollisionMeshData& data = mesh->GetCollisionMeshData();
            EXPECT_EQ(c.convex, data.HasConvexMesh());
            EXPECT_EQ(c.triangle, data.HasTriangleMesh());
            EXPECT_EQ(0, cooking.cooks);
            if (c.convex && data.HasConvexMesh())
                EXPECT_EQ(p3::MeshKind::ConvexHull, data.GetConvexMesh(*mesh)->kind());
            if (c.triangle && data.HasTriangleMesh())
                EXPECT_EQ(p3::MeshKind::Triangles, data.GetTriangleMesh(*mesh)->kind());
            LoggedErrors().clear();
            Object::DestroyAndFree(mesh);
        }
        Object::DestroyAndFree(cube);
    }

    // Mesh colliders share the mesh's cooked mesh, cooked once for all of them; once the mesh
    // changes the next collider gets a fresh cook while the earlier ones keep theirs, and the
    // mesh's cleanup lets its cooked meshes go.
    TEST_F(PhysicsModuleTest, MeshCollidersShareTheMeshsCookedMeshUntilItChanges)
    {
        RegisterMeshClass();
        CountedCooking cooking;
        ScopedService<PhysicsService> scoped(&cooking);
        Mesh* cube = MakeCube();
        std::vector<GameObject*> objects;
        const auto collider = [&](const char* name, bool convex)
        {
            GameObject* go = GameObjectUtility::CreateGameObject(name, "Transform", nullptr);
            objects.push_back(go);
            auto* mesh = static_cast<MeshCollider*>(GameObjectUtility::AddComponent(*go, TypeOf<MeshCollider>()));
            mesh->SetConvex(convex);
            mesh->SetSharedMesh(cube);
            return mesh->GetShape() != nullptr ? mesh->GetShape()->getGeometry().mesh : nullptr;
        };
        const std::shared_ptr<const p3::Mesh> a = collider("A", true);
        const std::shared_ptr<const p3::Mesh> b = collider("B", true);
        ASSERT_TRUE(a != nullptr);
        EXPECT_EQ(a, b);
        const int hullCooks = cooking.cooks;
        EXPECT_EQ(collider("Ground", false)->kind(), p3::MeshKind::Triangles);
        EXPECT_EQ(cooking.cooks, hullCooks + 1) << "the triangles are cooked apart from the hull";

        const int before = cooking.cooks;
        {
            Mesh* bigger = MakeCube(2.0f);
            std::vector<Vector3f> positions(bigger->GetVertexCount());
            bigger->GetVertices(positions.data());
            cube->SetVertices(positions.data(), positions.size());
            Object::DestroyAndFree(bigger);
        }
        EXPECT_TRUE(cube->GetCollisionMeshData().IsDirty());
        const std::shared_ptr<const p3::Mesh> c = collider("C", true);
        EXPECT_EQ(cooking.cooks, before + 1);
        ASSERT_TRUE(c != nullptr);
        EXPECT_NE(c, a);
        EXPECT_EQ(objects[0]->QueryComponent<MeshCollider>()->GetShape()->getGeometry().mesh, a)
            << "a collider keeps what it was made with";

        cube->GetCollisionMeshData().Cleanup();
        EXPECT_FALSE(cube->GetCollisionMeshData().HasConvexMesh());
        EXPECT_FALSE(cube->GetCollisionMeshData().HasTriangleMesh());
        for (GameObject* go : objects)
            GameObjectUtility::DestroyObjectHighLevel(go);
        Object::DestroyAndFree(cube);
    }

    // A mesh of vertices but no primitives gives a mesh collider no shape, convex or not,
    // without a cook or a message; given triangles, it gets one.
    TEST_F(PhysicsModuleTest, AMeshWithoutPrimitivesGivesAMeshColliderNoShape)
    {
        RegisterMeshClass();
        physics_test_warnings::ScopedCapture warnings;
        CountedCooking cooking;
        ScopedService<PhysicsService> scoped(&cooking);
        Mesh* cube = MakeCube();
        std::vector<Vector3f> corners(cube->GetVertexCount());
        cube->GetVertices(corners.data());
        Mesh* points = MakeMesh("Corners", corners, {});
        ASSERT_NE(0u, points->GetVertexCount());
        ASSERT_EQ(0u, points->GetPrimitiveCount());
        for (const bool convex : {true, false})
        {
            SCOPED_TRACE(convex ? "convex" : "triangles");
            GameObject* go = GameObjectUtility::CreateGameObject("Holder", "Transform", nullptr);
            auto* collider = static_cast<MeshCollider*>(GameObjectUtility::AddComponent(*go, TypeOf<MeshCollider>()));
            collider->SetConvex(convex);
            collider->SetSharedMesh(points);
            EXPECT_EQ(nullptr, collider->GetShape());
            EXPECT_EQ(0, cooking.cooks);
            collider->SetSharedMesh(cube);
            EXPECT_NE(nullptr, collider->GetShape());
            GameObjectUtility::DestroyObjectHighLevel(go);
            cooking.cooks = 0;
        }
        EXPECT_TRUE(LoggedErrors().empty());
        EXPECT_TRUE(LoggedWarnings().empty());
        Object::DestroyAndFree(points);
        Object::DestroyAndFree(cube);
    }

    // A mesh collider under a mirror or a shear (a non-uniform scale above a turned object)
    // bakes its whole world scale matrix into a mesh of its own, so a ray finds the sheared
    // surface; a positive scale along its own axes keeps the mesh's shared cook, scaled.
    // Below the parent x-scale 2, a cube turned 45 degrees about z is a rhombus reaching
    // x +-1.414 and y +-0.707: a ray down at x 1 meets it at y 0.207 (a square of the lossy
    // scale 1.5 would be met at 0.06).
    TEST_F(PhysicsModuleTest, MeshCollidersBakeMirrorsAndShearsIntoTheirOwnMesh)
    {
        RegisterMeshClass();
        CountedCooking cooking;
        ScopedService<PhysicsService> scoped(&cooking);
        Mesh* cube = MakeCube();
        const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0, 0, 1), 3.14159265f / 4);
        const float rhombusTop = std::sqrt(0.5f) * (1.0f - 1.0f / std::sqrt(2.0f));
        struct Case
        {
            const char* name;
            bool convex;
            Vector3f parentScale;
            Quaternionf childRotation;
            bool shared;
            Vector3f meshScale;
            float topAtX1; // NaN: no ray
        };
        const float none = std::numeric_limits<float>::quiet_NaN();
        const Quaternionf id = Quaternionf::identity();
        for (const Case& c : {
                 Case{"uniform under a turn", true, Vector3f(2, 2, 2), turned, true, Vector3f(2, 2, 2), none},
                 Case{"non-uniform, not turned", false, Vector3f(2, 1, 1), id, true, Vector3f(2, 1, 1), 0.5f},
                 Case{"sheared hull", true, Vector3f(2, 1, 1), turned, false, Vector3f(1, 1, 1), rhombusTop},
                 Case{"sheared triangles", false, Vector3f(2, 1, 1), turned, false, Vector3f(1, 1, 1), rhombusTop},
                 Case{"mirrored hull", true, Vector3f(-3, 1, 1), id, false, Vector3f(1, 1, 1), 0.5f},
                 Case{"mirrored triangles", false, Vector3f(-3, 1, 1), id, false, Vector3f(1, 1, 1), 0.5f},
             })
        {
            Transform* parent = Make(c.name);
            parent->SetLocalScale(c.parentScale);
            Transform* child = Make("Child", parent);
            child->SetLocalRotation(c.childRotation);
            auto* collider = static_cast<MeshCollider*>(
                GameObjectUtility::AddComponent(child->GetGameObject(), TypeOf<MeshCollider>()));
            collider->SetConvex(c.convex);
            collider->SetSharedMesh(cube);
            ASSERT_NE(nullptr, collider->GetShape()) << c.name;
            const p3::Geometry& geometry = collider->GetShape()->getGeometry();
            const std::shared_ptr<const p3::Mesh> shared = c.convex
                                                               ? cube->GetCollisionMeshData().GetConvexMesh(*cube)
                                                               : cube->GetCollisionMeshData().GetTriangleMesh(*cube);
            EXPECT_EQ(c.shared, geometry.mesh == shared) << c.name;
            EXPECT_NEAR(c.meshScale.x, geometry.scale.x, 1e-5f) << c.name;
            EXPECT_NEAR(c.meshScale.y, geometry.scale.y, 1e-5f) << c.name;
            EXPECT_NEAR(c.meshScale.z, geometry.scale.z, 1e-5f) << c.name;
            if (!c.convex && c.parentScale.x < 0)
            {
                // The mirror turns the faces inside out; reversed triangles point out again.
                const std::vector<uint32_t>& baked = geometry.mesh->indices();
                const std::vector<uint32_t>& source = shared->indices();
                ASSERT_EQ(source.size(), baked.size());
                EXPECT_EQ(source[1], baked[2]) << c.name;
                EXPECT_EQ(source[2], baked[1]) << c.name;
            }
            if (!std::isnan(c.topAtX1))
            {
                RaycastHit hit;
                ASSERT_TRUE(PhysicsQuery::Raycast(PhysicsManager::GetDefaultPhysicsSceneHandle(), Vector3f(1.0f, 5, 0),
                                                  Vector3f(0, -1, 0), hit, ~0u, QueryTriggerInteraction::UseGlobal,
                                                  100.0f))
                    << c.name;
                EXPECT_NEAR(c.topAtX1, hit.point.y, 0.01f) << c.name;
            }
            GameObjectUtility::DestroyObjectHighLevel(&parent->GetGameObject());
        }
        EXPECT_TRUE(LoggedErrors().empty());

        // A box takes the scale along its own axes only, but its centre goes through the
        // whole matrix: (1, 0, 0) turned 45 degrees and stretched lands at (1.414, 0.707).
        {
            Transform* stretched = Make("Stretched");
            stretched->SetLocalScale(Vector3f(2, 1, 1));
            Transform* small = Box("Small", Vector3f(0, 0, 0), Vector3f(0.1f, 0.1f, 0.1f));
            small->SetParent(stretched);
            small->SetLocalPosition(Vector3f(0, 0, 0));
            small->SetLocalScale(Vector3f(1, 1, 1));
            small->SetLocalRotation(turned);
            small->GetGameObject().QueryComponent<BoxCollider>()->SetCenter(Vector3f(1, 0, 0));
            PhysicsManager::SyncTransforms();
            RaycastHit hit;
            ASSERT_TRUE(PhysicsQuery::Raycast(PhysicsManager::GetDefaultPhysicsSceneHandle(),
                                              Vector3f(std::sqrt(2.0f), 5, 0), Vector3f(0, -1, 0), hit, ~0u,
                                              QueryTriggerInteraction::UseGlobal, 100.0f));
            EXPECT_NEAR(std::sqrt(0.5f) + 0.075f * std::sqrt(2.0f), hit.point.y, 0.01f);
            GameObjectUtility::DestroyObjectHighLevel(&stretched->GetGameObject());
        }

        // An unreadable mesh cannot be baked: a shear gives no shape, and a collider already
        // made keeps its shape when its scale turns into a shear.
        cube->SetIsReadable(false);
        Transform* parent = Make("Parent");
        Transform* child = Make("Child", parent);
        child->SetLocalRotation(turned);
        auto* collider =
            static_cast<MeshCollider*>(GameObjectUtility::AddComponent(child->GetGameObject(), TypeOf<MeshCollider>()));
        collider->SetConvex(true);
        collider->SetSharedMesh(cube);
        ASSERT_NE(nullptr, collider->GetShape()) << "the shared cook was made while the mesh was readable";
        const p3::Geometry before = collider->GetShape()->getGeometry();
        LoggedErrors().clear();
        physics_test_warnings::ScopedCapture capture;
        parent->SetLocalScale(Vector3f(2, 1, 1));
        PhysicsManager::SyncTransforms();
        ASSERT_NE(nullptr, collider->GetShape());
        EXPECT_EQ(before.mesh, collider->GetShape()->getGeometry().mesh);
        ASSERT_EQ(1u, LoggedErrors().size());
        EXPECT_EQ("This MeshCollider (GameObject: 'Child' Mesh: 'Cube') requires the mesh to be marked as readable in "
                  "order to be usable with the given transform.",
                  LoggedErrors()[0]);
        ASSERT_EQ(1u, LoggedWarnings().size());
        EXPECT_EQ("Setting scale failed, ignoring request. Please check all scaling axes are non-zero.",
                  LoggedWarnings()[0]);
        LoggedErrors().clear();
        collider->SetSharedMesh(cube); // built afresh at the sheared scale
        EXPECT_EQ(nullptr, collider->GetShape());
        EXPECT_EQ(1u, LoggedErrors().size());
        LoggedErrors().clear();
        GameObjectUtility::DestroyObjectHighLevel(&parent->GetGameObject());
        Object::DestroyAndFree(cube);
    }

    // A ray meets a concave mesh's face from behind only when the settings ask for back faces;
    // from the front it always does. The quad faces up.
    TEST_F(PhysicsModuleTest, RaysMeetAMeshsBackFacesOnlyWhenTheSettingsAskForThem)
    {
        RegisterMeshClass();
        CountedCooking cooking;
        ScopedService<PhysicsService> scoped(&cooking);
        Mesh* quad = MakeMesh("Quad", {{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2}}, {0, 2, 1, 0, 3, 2});
        GameObject* go = GameObjectUtility::CreateGameObject("Floor", "Transform", nullptr);
        auto* collider = static_cast<MeshCollider*>(GameObjectUtility::AddComponent(*go, TypeOf<MeshCollider>()));
        collider->SetSharedMesh(quad);
        ASSERT_NE(nullptr, collider->GetShape());
        const int scene = PhysicsManager::GetDefaultPhysicsSceneHandle();
        const float inf = std::numeric_limits<float>::infinity();
        struct Case
        {
            const char* name;
            bool backfaces;
            float originY, directionY;
            bool hits;
        };
        const Case cases[] = {
            {"front, back faces off", false, 3, -1, true},
            {"behind, back faces off", false, -3, 1, false},
            {"front, back faces on", true, 3, -1, true},
            {"behind, back faces on", true, -3, 1, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            manager->SetQueriesHitBackfaces(c.backfaces);
            const Vector3f origin(0.5f, c.originY, 0.25f), direction(0, c.directionY, 0);
            RaycastHit hit;
            ASSERT_EQ(c.hits, PhysicsQuery::Raycast(scene, origin, direction, hit, ~0u,
                                                    QueryTriggerInteraction::UseGlobal, inf));
            EXPECT_EQ(c.hits, PhysicsQuery::RaycastTest(scene, origin, direction, inf, ~0u,
                                                        QueryTriggerInteraction::UseGlobal));
            EXPECT_EQ(c.hits ? 1u : 0u,
                      PhysicsQuery::RaycastAll(scene, origin, direction, ~0u, QueryTriggerInteraction::UseGlobal, inf)
                          .size());
            if (c.hits)
            {
                EXPECT_NEAR(3.0f, hit.distance, 1e-3f);
                EXPECT_NEAR(-c.directionY, hit.normal.y, 1e-4f) << "the normal faces the ray";
                EXPECT_TRUE(hit.faceID == 0 || hit.faceID == 1);
            }
        }
        manager->SetQueriesHitBackfaces(false);
        GameObjectUtility::DestroyObjectHighLevel(go);
        Object::DestroyAndFree(quad);
    }

    // A mesh collider added beside a mesh filter takes the filter's mesh and, on an active game
    // object, its shape at once; with no filter mesh it stays empty.
    TEST_F(PhysicsModuleTest, AnAddedMeshColliderTakesItsMeshFiltersMesh)
    {
        RegisterMeshClass();
        RegisterMeshFilterClass();
        CountedCooking cooking;
        ScopedService<PhysicsService> scoped(&cooking);
        Mesh* cube = MakeCube();
        struct Case
        {
            const char* name;
            bool filterMesh;
            bool active;
            bool shape;
        };
        const Case cases[] = {
            {"active with a mesh", true, true, true},
            {"inactive with a mesh", true, false, false},
            {"filter without a mesh", false, true, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GameObject* go = GameObjectUtility::CreateGameObject("Shown", "Transform", nullptr);
            go->SetActive(c.active);
            auto* filter = static_cast<MeshFilter*>(GameObjectUtility::AddComponent(*go, TypeOf<MeshFilter>()));
            if (c.filterMesh)
                filter->SetSharedMesh(cube->GetInstanceID());
            auto* collider = static_cast<MeshCollider*>(GameObjectUtility::AddComponent(*go, TypeOf<MeshCollider>()));
            EXPECT_EQ(c.filterMesh ? cube : nullptr, collider->GetSharedMesh());
            EXPECT_EQ(c.shape, collider->GetShape() != nullptr);
            EXPECT_FALSE(collider->GetConvex());
            if (!c.active)
            {
                go->SetActive(true);
                EXPECT_NE(nullptr, collider->GetShape()) << "the taken mesh gives the shape once active";
            }
            GameObjectUtility::DestroyObjectHighLevel(go);
        }
        Object::DestroyAndFree(cube);
    }

    // A concave mesh collider rides only on a kinematic body: when the body turns dynamic the
    // collider gives up its shape with the error and the body turns all the same (and falls);
    // kinematic again, the collider's triangles are back on the body.
    TEST_F(PhysicsModuleTest, AConcaveMeshColliderRidesOnlyWhileItsBodyIsKinematic)
    {
        RegisterMeshClass();
        CountedCooking cooking;
        ScopedService<PhysicsService> scoped(&cooking);
        Mesh* cube = MakeCube();
        GameObject* go = GameObjectUtility::CreateGameObject("Platform", "Transform", nullptr);
        Transform* transform = go->QueryComponent<Transform>();
        transform->SetPosition(Vector3f(0, 5, 0));
        auto* body = static_cast<Rigidbody*>(GameObjectUtility::AddComponent(*go, TypeOf<Rigidbody>()));
        body->SetIsKinematic(true);
        auto* collider = static_cast<MeshCollider*>(GameObjectUtility::AddComponent(*go, TypeOf<MeshCollider>()));
        collider->SetSharedMesh(cube);
        ASSERT_NE(nullptr, collider->GetShape());
        EXPECT_EQ(body, collider->GetRigidbody());
        EXPECT_TRUE(LoggedErrors().empty());

        body->SetIsKinematic(false);
        EXPECT_FALSE(body->GetIsKinematic());
        EXPECT_EQ(p3::ActorKind::Dynamic, body->GetActor()->kind());
        EXPECT_EQ(nullptr, collider->GetShape());
        // The step says why the shape went.
        EXPECT_TRUE(LoggedErrors().empty());
        Step();
        ASSERT_EQ(1u, LoggedErrors().size());
        EXPECT_NE(
            std::string::npos,
            LoggedErrors()[0].find("Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported"));
        EXPECT_LT(transform->GetPosition().y, 5.0f);

        LoggedErrors().clear();
        body->SetIsKinematic(true);
        ASSERT_NE(nullptr, collider->GetShape());
        EXPECT_EQ(body, collider->GetRigidbody());
        EXPECT_EQ(p3::MeshKind::Triangles, collider->GetShape()->getGeometry().mesh->kind());
        EXPECT_TRUE(LoggedErrors().empty());
        GameObjectUtility::DestroyObjectHighLevel(go);
        Object::DestroyAndFree(cube);
    }

    // A mesh that asks for its collision meshes has them cooked at its upload, while its
    // vertices are there: once it is no longer readable its colliders still get shapes, and
    // those of a mesh that asked for nothing get the non-accessible error instead.
    TEST_F(PhysicsModuleTest, AMeshAskingForCollisionMeshesIsCookedBeforeItsVerticesGo)
    {
        RegisterMeshClass();
        CountedCooking cooking;
        ScopedService<PhysicsService> scoped(&cooking);
        struct Case
        {
            int32_t usage;
            bool convex;
            int cooks;
            bool shaped;
        };
        for (Case c :
             {Case{CollisionMeshData::kRequestConvexMesh | CollisionMeshData::kRequestTriangleMesh, true, 2, true},
              Case{CollisionMeshData::kRequestTriangleMesh, false, 1, true}, Case{0, true, 0, false}})
        {
            Mesh* cube = MakeCube();
            cube->SetMeshUsageFlags(c.usage);
            const int before = cooking.cooks;
            cube->UploadMeshData(true);
            EXPECT_FALSE(cube->IsReadable());
            EXPECT_EQ(cooking.cooks - before, c.cooks) << c.usage;
            GameObject* go = GameObjectUtility::CreateGameObject("Shelf", "Transform", nullptr);
            auto* collider = static_cast<MeshCollider*>(GameObjectUtility::AddComponent(*go, TypeOf<MeshCollider>()));
            collider->SetConvex(c.convex);
            collider->SetSharedMesh(cube);
            EXPECT_EQ(c.shaped, collider->GetShape() != nullptr) << c.usage;
            if (c.shaped)
            {
                EXPECT_EQ(cooking.cooks - before, c.cooks) << "no cook after the upload";
                EXPECT_TRUE(LoggedErrors().empty()) << c.usage;
            }
            else
                EXPECT_NE(LoggedErrors().end(),
                          std::find(LoggedErrors().begin(), LoggedErrors().end(),
                                    "CollisionMeshData couldn't be created because the mesh has been marked as "
                                    "non-accessible. , Mesh asset path \"\" Mesh name \"Cube\""));
            LoggedErrors().clear();
            GameObjectUtility::DestroyObjectHighLevel(go);
            Object::DestroyAndFree(cube);
        }
    }

    // A mesh collider hears its mesh: a change marks it dirty and the next awake builds the
    // shape from the changed mesh, an awake without a change keeps the shape, and the mesh's
    // deletion takes the shape away.
    TEST_F(PhysicsModuleTest, AMeshColliderFollowsItsMeshsChangesAndDeletion)
    {
        RegisterMeshClass();
        CountedCooking cooking;
        ScopedService<PhysicsService> scoped(&cooking);
        Mesh* cube = MakeCube();
        GameObject* go = GameObjectUtility::CreateGameObject("Hull", "Transform", nullptr);
        auto* collider = static_cast<MeshCollider*>(GameObjectUtility::AddComponent(*go, TypeOf<MeshCollider>()));
        collider->SetConvex(true);
        collider->SetSharedMesh(cube);
        ASSERT_NE(nullptr, collider->GetShape());
        const p3::Shape* first = collider->GetShape();
        EXPECT_FALSE(collider->IsMeshDirty());
        collider->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(first, collider->GetShape()) << "an unchanged mesh keeps the shape";

        Mesh* bigger = MakeCube(2.0f);
        std::vector<Vector3f> positions(bigger->GetVertexCount());
        bigger->GetVertices(positions.data());
        cube->SetVertices(positions.data(), positions.size());
        Object::DestroyAndFree(bigger);
        EXPECT_TRUE(collider->IsMeshDirty());
        collider->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(nullptr, collider->GetShape());
        EXPECT_FALSE(collider->IsMeshDirty());
        float highest = 0.0f;
        for (const p3::Vec3& v : collider->GetShape()->getGeometry().mesh->vertices())
            highest = std::max(highest, v.y);
        EXPECT_GT(highest, 0.9f) << "the hull of the changed mesh";

        Object::DestroyAndFree(cube);
        EXPECT_EQ(nullptr, collider->GetShape());
        GameObjectUtility::DestroyObjectHighLevel(go);
        EXPECT_TRUE(LoggedErrors().empty());
    }

    TEST_F(PhysicsModuleTest, MeshesCookToBytesAndBack)
    {
        RegisterMeshClass();
        const auto makeMesh = &MakeMesh;
        Mesh* cube = MakeCube();
        std::vector<p3::Vec3> vertices;
        std::vector<uint32_t> indices;
        ASSERT_TRUE(MeshCooking::ExtractDataFromMesh(*cube, 0, vertices, indices));
        EXPECT_EQ(vertices.size(), 8u);
        EXPECT_EQ(indices.size(), 36u);
        ASSERT_TRUE(MeshCooking::ExtractDataFromMesh(*cube, MeshCooking::kKeepIdenticalVertices, vertices, indices));
        EXPECT_EQ(vertices.size(), 24u);

        for (bool convex : {true, false})
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            ASSERT_TRUE(MeshCooking::CookMeshToBytes(*cube, convex, bytes)) << convex;
            std::shared_ptr<const p3::Mesh> back = MeshCooking::CreateMeshFromCookedData(bytes.data(), bytes.size());
            ASSERT_TRUE(back != nullptr) << convex;
            EXPECT_EQ(back->kind(), convex ? p3::MeshKind::ConvexHull : p3::MeshKind::Triangles);
            EXPECT_EQ(back->triangleCount(), convex ? 0u : 12u);
        }

        Mesh* flat = makeMesh("Flat", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3});
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.push_back(1);
        const size_t before = LoggedErrors().size();
        EXPECT_FALSE(MeshCooking::CookMeshToBytes(*flat, true, bytes));
        EXPECT_TRUE(bytes.empty());
        ASSERT_EQ(LoggedErrors().size(), before + 1);
        EXPECT_EQ(LoggedErrors().back(), "Failed to create Convex Mesh from source mesh \"Flat\". Couldn't pick 4 "
                                         "vertices that don't form a single zero-area triangle.");
        const float nan = std::numeric_limits<float>::quiet_NaN();
        Mesh* broken = makeMesh("Broken", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, nan}}, {0, 1, 2, 0, 2, 3});
        EXPECT_FALSE(MeshCooking::CookMeshToBytes(*broken, true, bytes));
        EXPECT_TRUE(bytes.empty());
        ASSERT_EQ(LoggedErrors().size(), before + 2);
        EXPECT_EQ(LoggedErrors().back(), "Failed to create Convex Mesh from source mesh \"Broken\". An internal "
                                         "unspecified error has occured that could mean the Quickhull algorithm found "
                                         "the input mesh topologically challenging. ");
        const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_TRUE(MeshCooking::CreateMeshFromCookedData(junk, sizeof(junk)) == nullptr);
        EXPECT_EQ(LoggedErrors().size(), before + 3);
        Object::DestroyAndFree(broken);
        Object::DestroyAndFree(flat);
        Object::DestroyAndFree(cube);
    }

    // What outside code asks of the module: a box's world shape, a mesh collider's only with
    // a mesh, the colliders of a hierarchy with the disabled ones taken out, and a body's state
    // set and read back.
    TEST_F(PhysicsModuleTest, TheModuleDescribesCollectsAndStatesItsComponents)
    {
        Transform* box = Box("Described", Vector3f(1, 2, 3), Vector3f(1, 2, 3));
        box->SetLocalScale(Vector3f(2, 2, 2));
        PhysicsModule::ColliderShapeDescription d;
        ASSERT_TRUE(PhysicsModule::GetColliderShapeDescription(box->GetGameObject().QueryComponent<BoxCollider>(), d));
        EXPECT_EQ(PhysicsModule::ColliderShapeKind::Box, d.kind);
        EXPECT_EQ(Vector3f(2, 4, 6), d.size);
        EXPECT_EQ(Vector3f(1, 2, 3), d.center);
        EXPECT_EQ(nullptr, d.mesh);
        Transform* meshless = Make("Meshless");
        Object* meshCollider = GameObjectUtility::AddComponent(meshless->GetGameObject(), TypeOf<MeshCollider>());
        EXPECT_FALSE(PhysicsModule::GetColliderShapeDescription(meshCollider, d));
        EXPECT_FALSE(PhysicsModule::GetColliderShapeDescription(box, d));
        EXPECT_FALSE(PhysicsModule::GetColliderShapeDescription(nullptr, d));

        Transform* a = Box("A", Vector3f(20, 0, 0), Vector3f(1, 1, 1));
        Transform* b = Box("B", Vector3f(20, 2, 0), Vector3f(1, 1, 1));
        Transform* c = Box("C", Vector3f(20, 4, 0), Vector3f(1, 1, 1));
        Transform* hidden = Box("Hidden", Vector3f(20, 6, 0), Vector3f(1, 1, 1));
        b->SetParent(a);
        c->SetParent(a);
        hidden->SetParent(a);
        b->GetGameObject().QueryComponent<BoxCollider>()->SetEnabled(false);
        hidden->GetGameObject().SetActive(false);
        const auto names = [](const std::vector<Collider*>& colliders)
        {
            std::string text;
            for (const Collider* collider : colliders)
                text += collider->GetGameObject().GetName() + std::string(" ");
            return text;
        };
        struct Case
        {
            bool inactive;
            bool disabled;
            const char* expected;
        };
        for (Case k : {Case{false, true, "A B C "}, Case{false, false, "A C "}, Case{true, true, "A B C Hidden "},
                       Case{true, false, "A Hidden C "}})
        {
            std::vector<Collider*> found;
            PhysicsModule::CollectColliders(a->GetGameObject(), k.inactive, k.disabled, found);
            EXPECT_EQ(k.expected, names(found)) << k.inactive << k.disabled;
        }

        Transform* moved = Box("Stated", Vector3f(40, 5, 0), Vector3f(1, 1, 1), 0, true);
        Rigidbody* body = BodyOf(moved);
        body->SetUseGravity(false);
        body->SetConstraints(Rigidbody::kFreezePositionY);
        const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.25f);
        PhysicsModule::SetRigidbodyState(*body, {Vector3f(41, 6, 1), turned, Vector3f(1, 2, 3), Vector3f(0, 1, 0)});
        PhysicsModule::RigidbodyState state;
        PhysicsModule::GetRigidbodyState(*body, state);
        EXPECT_EQ(Vector3f(41, 6, 1), state.position);
        EXPECT_NEAR(1.0f, std::fabs(Dot(turned, state.rotation)), 1e-6f);
        EXPECT_EQ(Vector3f(1, 0, 3), state.velocity);
        EXPECT_EQ(Vector3f(0, 1, 0), state.angularVelocity);
        EXPECT_TRUE(
            PhysicsModule::IsDefaultPhysicsScene(PhysicsModule::GetPhysicsSceneForGameObject(moved->GetGameObject())));
        PhysicsModule::SetAutoSyncTransforms(true);
        EXPECT_TRUE(PhysicsModule::GetAutoSyncTransforms());
        PhysicsModule::SetAutoSyncTransforms(false);
        EXPECT_FALSE(PhysicsModule::GetAutoSyncTransforms());
    }

    // Geometry messages of colliders wait for the next step and then name the collider by its
    // path (and a mesh collider's mesh): a shape built many times before the step says it
    // once, a value put right before the step says nothing, nor does a collider gone by then.
    TEST_F(PhysicsModuleTest, GeometryReportsWaitForTheNextStepAndNameTheCollider)
    {
        RegisterMeshClass();
        CountedCooking cooking;
        ScopedService<PhysicsService> scoped(&cooking);
        physics_test_warnings::ScopedCapture capture;
        const std::string negative = "BoxColliders does not support negative scale or size.\nThe effective box size "
                                     "has been forced positive and is likely to give unexpected collision geometry.\n"
                                     "If you absolutely need to use negative scaling you can use the convex "
                                     "MeshCollider.";
        Mesh* cube = MakeCube();
        enum class Setup
        {
            NegativeSize,
            NegativeSizeTwice,
            NegativeParentScale,
            NegativeZeroSize,
            NegativeThenPositive,
            NegativeThenDestroyed,
            ConcaveTrigger,
            ConcaveOnDynamicBody,
        };
        struct Case
        {
            const char* what;
            Setup setup;
            std::vector<std::string> warnings;
            std::vector<std::string> errors;
        } const cases[] = {
            {"a negative size", Setup::NegativeSize, {negative + " Crate"}, {}},
            {"set twice before the step", Setup::NegativeSizeTwice, {negative + " Crate"}, {}},
            {"under a mirrored parent", Setup::NegativeParentScale, {negative + " Stack/Crate"}, {}},
            {"a negative zero", Setup::NegativeZeroSize, {}, {}},
            {"put right before the step", Setup::NegativeThenPositive, {}, {}},
            {"destroyed before the step", Setup::NegativeThenDestroyed, {}, {}},
            {"a concave trigger",
             Setup::ConcaveTrigger,
             {},
             {"Non-convex MeshCollider cannot be used as a trigger since Kolvi 5.\nIf you want to use this mesh as a "
              "trigger you have to make the MeshCollider convex. Crate, Mesh asset path \"\" Mesh name \"Cube\""}},
            {"concave on a dynamic body",
             Setup::ConcaveOnDynamicBody,
             {},
             {"Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported since Kolvi 5.\nIf you want "
              "to use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component. Crate, "
              "Mesh asset path \"\" Mesh name \"Cube\""}},
        };
        for (const Case& c : cases)
        {
            LoggedErrors().clear();
            LoggedWarnings().clear();
            Transform* stack = Make("Stack");
            Transform* crate = Make("Crate", c.setup == Setup::NegativeParentScale ? stack : nullptr);
            GameObject& go = crate->GetGameObject();
            BoxCollider* box = nullptr;
            if (c.setup == Setup::ConcaveTrigger || c.setup == Setup::ConcaveOnDynamicBody)
            {
                if (c.setup == Setup::ConcaveOnDynamicBody)
                    GameObjectUtility::AddComponent(go, TypeOf<Rigidbody>());
                auto* mesh = static_cast<MeshCollider*>(GameObjectUtility::AddComponent(go, TypeOf<MeshCollider>()));
                if (c.setup == Setup::ConcaveTrigger)
                {
                    // As stored data can have it; the collider's own setter refuses it.
                    mesh->Collider::SetIsTrigger(true);
                    mesh->SetSharedMesh(cube);
                }
                else
                {
                    mesh->SetConvex(true);
                    mesh->SetSharedMesh(cube);
                    ASSERT_NE(nullptr, mesh->GetShape()) << c.what;
                    mesh->SetConvex(false);
                }
                // A move rebuilds the shapeless collider, which says nothing more.
                crate->SetPosition(Vector3f(0, 1, 0));
                PhysicsManager::SyncTransforms();
                EXPECT_EQ(nullptr, mesh->GetShape()) << c.what;
            }
            else
            {
                box = static_cast<BoxCollider*>(GameObjectUtility::AddComponent(go, TypeOf<BoxCollider>()));
                switch (c.setup)
                {
                case Setup::NegativeSizeTwice:
                    box->SetSize(Vector3f(2, -2, 2));
                    box->SetSize(Vector3f(2, -2, 2));
                    break;
                case Setup::NegativeParentScale:
                    stack->SetLocalScale(Vector3f(-1, 1, 1));
                    box->SetSize(Vector3f(2, 2, 2));
                    break;
                case Setup::NegativeZeroSize:
                    box->SetSize(Vector3f(2, -0.0f, 2));
                    break;
                case Setup::NegativeThenPositive:
                    box->SetSize(Vector3f(2, -2, 2));
                    box->SetSize(Vector3f(2, 2, 2));
                    break;
                default:
                    box->SetSize(Vector3f(2, -2, 2));
                    break;
                }
                // The parent's scale reaches the box now, not at the step.
                PhysicsManager::SyncTransforms();
                ASSERT_NE(nullptr, box->GetShape()) << c.what;
                if (c.setup != Setup::NegativeZeroSize)
                {
                    const p3::Vec3 half = box->GetShape()->getGeometry().halfExtents;
                    EXPECT_EQ(1.0f, half.x) << c.what;
                    EXPECT_EQ(1.0f, half.y) << c.what;
                    EXPECT_EQ(1.0f, half.z) << c.what;
                }
            }
            EXPECT_TRUE(LoggedWarnings().empty()) << c.what << ": nothing before the step";
            EXPECT_TRUE(LoggedErrors().empty()) << c.what << ": nothing before the step";
            if (c.setup == Setup::NegativeThenDestroyed)
                GameObjectUtility::DestroyObjectHighLevel(&go);
            Step();
            EXPECT_EQ(c.warnings, LoggedWarnings()) << c.what;
            EXPECT_EQ(c.errors, LoggedErrors()) << c.what;
            EXPECT_EQ(0u, PendingColliderReport::QueuedCount()) << c.what;
            Step();
            EXPECT_EQ(c.warnings.size(), LoggedWarnings().size()) << c.what << ": said once";
            GameObjectUtility::DestroyObjectHighLevel(&stack->GetGameObject());
            if (c.setup != Setup::NegativeParentScale && c.setup != Setup::NegativeThenDestroyed)
                GameObjectUtility::DestroyObjectHighLevel(&go);
        }
        Object::DestroyAndFree(cube);
    }

    // The last fields of an object's stored form, as "name:type", in order.
    std::vector<std::string> StoredFields(Object& object, size_t last)
    {
        TypeTree tree;
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", object.GetType()->GetName(), nullptr, kNoTransferFlags);
        object.VirtualRedirectTransfer(builder);
        builder.EndTransfer();
        std::vector<std::string> fields;
        const TypeTreeIterator root = tree.Root();
        for (TypeTreeIterator it = root.Children(); !it.IsNull(); it = it.Next())
            fields.push_back(std::string(it.Name()) + ":" + it.Type());
        if (fields.size() > last)
            fields.erase(fields.begin(), fields.end() - std::ptrdiff_t(last));
        return fields;
    }

    size_t PlainStoredSize(Object& object)
    {
        std::vector<uint8_t> bytes;
        MemoryCacheWriter sink(bytes);
        BinaryStreamWrite writer;
        writer.Init(0).InitWrite(sink);
        object.VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        return bytes.size();
    }

    // Each component and the settings store every field, in order and under the names and
    // types stored data has: the material references the program never resolves keep their
    // place, so the fields after them are where other writers of these forms put them.
    TEST_F(PhysicsModuleTest, StoredFormsKeepEveryFieldInItsPlace)
    {
        RegisterMeshClass();
        const std::vector<std::string> collider = {"m_Material:PPtr<PhysicMaterial>", "m_IsTrigger:bool",
                                                   "m_Enabled:bool"};
        const auto with = [](std::vector<std::string> a, std::initializer_list<const char*> b)
        {
            a.insert(a.end(), b.begin(), b.end());
            return a;
        };
        struct Case
        {
            const Kolvi::Type* type;
            std::vector<std::string> fields;
        } const cases[] = {
            {TypeOf<BoxCollider>(), with(collider, {"m_Size:Vector3f", "m_Center:Vector3f"})},
            {TypeOf<MeshCollider>(), with(collider, {"m_Convex:bool", "m_CookingOptions:int", "m_Mesh:PPtr<Mesh>"})},
            {TypeOf<Rigidbody>(),
             {"m_Mass:float", "m_Drag:float", "m_AngularDrag:float", "m_UseGravity:bool", "m_IsKinematic:bool",
              "m_Interpolate:UInt8", "m_Constraints:int", "m_CollisionDetection:int"}},
            {TypeOf<PhysicsManager>(),
             {"m_Gravity:Vector3f",
              "m_DefaultMaterial:PPtr<PhysicMaterial>",
              "m_BounceThreshold:float",
              "m_SleepThreshold:float",
              "m_DefaultContactOffset:float",
              "m_DefaultSolverIterations:int",
              "m_DefaultSolverVelocityIterations:int",
              "m_QueriesHitBackfaces:bool",
              "m_QueriesHitTriggers:bool",
              "m_EnableAdaptiveForce:bool",
              "m_ClothInterCollisionDistance:float",
              "m_ClothInterCollisionStiffness:float",
              "m_ContactsGeneration:int",
              "m_LayerCollisionMatrix:vector",
              "m_AutoSimulation:bool",
              "m_AutoSyncTransforms:bool",
              "m_ReuseCollisionCallbacks:bool",
              "m_ClothInterCollisionSettingsToggle:bool",
              "m_ClothGravity:Vector3f",
              "m_ContactPairsMode:int",
              "m_BroadphaseType:int",
              "m_WorldBounds:AABB",
              "m_WorldSubdivisions:int",
              "m_FrictionType:int",
              "m_EnableEnhancedDeterminism:bool",
              "m_EnableUnifiedHeightmaps:bool",
              "m_DefaultMaxAngularSpeed:float"}},
        };
        for (const Case& c : cases)
        {
            Object* object = Object::Produce(c.type);
            object->Reset();
            EXPECT_EQ(c.fields, StoredFields(*object, c.fields.size())) << c.type->GetName();
            Object::DestroyAndFree(object);
        }
        // The settings' plain form: 12 + 12 + 5 x 4 + 3 bools to 48, 3 x 4, the 32 words with
        // their count, 4 bools, 12 + 2 x 4 + the box's 24 + 2 x 4, 2 bools to 252, 4.
        EXPECT_EQ(256u, PlainStoredSize(*manager));
        EXPECT_EQ(0, manager->GetDefaultMaterial());
        Transform* plain = Box("Plain", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        EXPECT_EQ(0, PhysicsModule::GetColliderMaterial(*plain->GetGameObject().QueryComponent<BoxCollider>()));
    }

    // Older component data: a first-version body froze its whole rotation unless it said not
    // to; a first-version box stored half sizes.
    struct StoredComponent
    {
        int version;
        std::vector<std::pair<const char*, bool>> bools;
        std::vector<std::pair<const char*, int>> ints;
        std::vector<std::pair<const char*, Vector3f>> vectors;
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            for (auto& [name, value] : bools)
                transfer.Transfer(value, name);
            for (auto& [name, value] : ints)
                transfer.Transfer(value, name);
            for (auto& [name, value] : vectors)
            {
                MathTransfer::Vector3 proxy{value};
                transfer.Transfer(proxy, name);
            }
        }
    };

    struct StoredBody : StoredComponent
    {
        static const char* GetTypeString() { return "Rigidbody"; }
    };
    struct StoredBox : StoredComponent
    {
        static const char* GetTypeString() { return "BoxCollider"; }
    };

    TEST_F(PhysicsModuleTest, OlderComponentDataLoadsAsItMeant)
    {
        struct BodyCase
        {
            StoredBody stored;
            int32_t constraints;
        } const bodies[] = {
            {{{1, {{"m_FreezeRotation", true}}, {}, {}}}, Rigidbody::kFreezeRotation},
            {{{1, {{"m_FreezeRotation", false}}, {}, {}}}, 0},
            {{{1, {}, {}, {}}}, Rigidbody::kFreezeRotation},
            {{{2, {}, {{"m_Constraints", 6}}, {}}}, 6},
            {{{2, {{"m_FreezeRotation", true}}, {}, {}}}, 0},
        };
        for (const BodyCase& c : bodies)
        {
            Rigidbody* body = Object::Produce<Rigidbody>();
            body->Reset();
            StoredBody stored = c.stored;
            ReadThroughTypeTree(stored, "Rigidbody",
                                [&](SafeBinaryRead& reader) { body->VirtualRedirectTransfer(reader); });
            EXPECT_EQ(c.constraints, body->GetConstraints()) << c.stored.version << " " << c.stored.bools.size();
            Object::DestroyAndFree(body);
        }
        struct BoxCase
        {
            StoredBox stored;
            Vector3f size;
        } const boxes[] = {
            {{{1, {}, {}, {{"m_Extents", Vector3f(0.5f, 1, 2)}}}}, Vector3f(1, 2, 4)},
            {{{1, {}, {}, {}}}, Vector3f(1, 1, 1)},
            {{{2, {}, {}, {{"m_Size", Vector3f(3, 2, 1)}}}}, Vector3f(3, 2, 1)},
            {{{2, {}, {}, {{"m_Extents", Vector3f(3, 2, 1)}}}}, Vector3f(1, 1, 1)},
        };
        for (const BoxCase& c : boxes)
        {
            BoxCollider* box = Object::Produce<BoxCollider>();
            box->Reset();
            StoredBox stored = c.stored;
            ReadThroughTypeTree(stored, "BoxCollider",
                                [&](SafeBinaryRead& reader) { box->VirtualRedirectTransfer(reader); });
            EXPECT_EQ(c.size, box->GetSize()) << c.stored.version;
            Object::DestroyAndFree(box);
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }
} // namespace physics_module_tests
