// The 3D physics module through its components: bodies fall on colliders and rest, the
// step refuses what it cannot run, scripts' non-finite values never reach a body, the layer
// matrix keeps layers apart, the scenes' worlds come and go, and re-parented colliders and
// bodies follow their new parents.

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/PhysicsModuleTestFixture.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/Public/PhysicsScene.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "platform/physics3d/Actor.h"
#include "platform/physics3d/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace physics_module_tests
{
    IMPLEMENT_REGISTER_CLASS(VelocityListener, "PhysicsTestVelocityListener", 92100)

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

    // The worlds' pair filter on the shapes' filter words: a pair of two mesh-like shapes is
    // dropped (the library has no contact between two triangle meshes), one mesh-like shape
    // against any other still collides, and switched-off collisions or an ignored layer pair
    // drop the pair on either side.
    TEST_F(PhysicsModuleTest, ThePairFilterDropsTwoMeshLikeShapesAndKeepsOne)
    {
        manager->IgnoreLayerCollision(8, 9, true);
        const auto words = [](int layer, uint32_t flags)
        {
            p3::FilterData data;
            data.word0 = 1u << layer;
            data.word2 = flags;
            return data;
        };
        const uint32_t staticMesh = Collider::kStaticActor | Collider::kMeshLike;
        const uint32_t kinematicMesh = Collider::kDynamicActor | Collider::kMeshLike;
        struct Case
        {
            const char* name;
            p3::FilterData a;
            p3::FilterData b;
            p3::PairAction expected;
        };
        const Case cases[] = {
            {"two boxes", words(0, Collider::kStaticActor), words(0, Collider::kDynamicActor), p3::PairAction::Collide},
            {"a mesh and a box", words(0, staticMesh), words(0, Collider::kDynamicActor), p3::PairAction::Collide},
            {"a box and a mesh", words(0, Collider::kDynamicActor), words(0, kinematicMesh), p3::PairAction::Collide},
            {"two meshes", words(0, staticMesh), words(0, kinematicMesh), p3::PairAction::Kill},
            {"collisions off on the second", words(0, Collider::kStaticActor),
             words(0, Collider::kDynamicActor | Collider::kCollisionsOff), p3::PairAction::Kill},
            {"an ignored layer pair", words(9, Collider::kStaticActor), words(8, Collider::kDynamicActor),
             p3::PairAction::Kill},
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(c.expected, PhysicsManager::FilterPair(c.a, false, c.b, false)) << c.name;
            EXPECT_EQ(c.expected, PhysicsManager::FilterPair(c.b, false, c.a, false)) << c.name << ", swapped";
        }
    }

    // A body's collision detection mode is carried in the continuous-detection bits of its
    // shapes' collider flags: those made after the mode was set take it, those already there
    // follow a change, and a layer change rewrites the layer but leaves the flags.
    TEST_F(PhysicsModuleTest, ABodysDetectionModeReachesItsShapesColliderFlags)
    {
        using Mode = Rigidbody::CollisionDetectionMode;
        const uint32_t continuous = Collider::kContinuousDetection;
        const uint32_t againstDynamic = Collider::kContinuousDetection | Collider::kContinuousAgainstDynamic;
        struct Case
        {
            const char* name;
            Mode mode;
            bool kinematic;
            uint32_t bits;
        };
        const Case cases[] = {
            {"discrete", Mode::Discrete, false, 0},
            {"continuous", Mode::Continuous, false, continuous},
            {"continuous dynamic", Mode::ContinuousDynamic, false, againstDynamic},
            {"continuous speculative", Mode::ContinuousSpeculative, false, againstDynamic},
            // A kinematic body takes the speculative mode in place of a sweeping one.
            {"continuous on a kinematic body", Mode::Continuous, true, againstDynamic},
        };
        const Transform* ground = Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(10, 1, 10));
        const auto word2 = [](const Transform* t)
        {
            const p3::Shape* shape = t->GetGameObject().QueryComponent<BoxCollider>()->GetShape();
            return shape != nullptr ? shape->getSimulationFilterData().word2 : ~0u;
        };
        for (const Case& c : cases)
        {
            Transform* cube = Box(c.name, Vector3f(0, 3, 0), Vector3f(1, 1, 1), 0, true);
            Rigidbody* body = BodyOf(cube);
            body->SetIsKinematic(c.kinematic);
            body->SetCollisionDetectionMode(int32_t(c.mode));
            EXPECT_EQ(Collider::kDynamicActor | c.bits, word2(cube)) << c.name << ": the shape already there";

            Transform* child = Make("Child", cube);
            child->SetLocalPosition(Vector3f(0, 1, 0));
            GameObjectUtility::AddComponent(child->GetGameObject(), TypeOf<BoxCollider>());
            EXPECT_EQ(Collider::kDynamicActor | c.bits, word2(child)) << c.name << ": a shape made afterwards";

            cube->GetGameObject().SetLayer(5);
            EXPECT_EQ(Collider::kDynamicActor | c.bits, word2(cube)) << c.name << ": after a layer change";

            body->SetIsKinematic(false);
            body->SetCollisionDetectionMode(int32_t(Mode::Discrete));
            EXPECT_EQ(Collider::kDynamicActor, word2(cube)) << c.name << ": back to discrete";
            EXPECT_EQ(Collider::kDynamicActor, word2(child)) << c.name << ": back to discrete";
            GameObjectUtility::DestroyObjectHighLevel(&cube->GetGameObject());
        }
        EXPECT_EQ(Collider::kStaticActor, word2(ground));
        LoggedWarnings().clear();
        EXPECT_TRUE(LoggedErrors().empty());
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
            {
                EXPECT_LT(t->GetPosition().y, 5.0f) << c.name;
            }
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

    uint64_t ColliderSystemBits()
    {
        uint64_t bits = 0;
        const TransformChangeDispatch* dispatch = TransformChangeDispatch::Get();
        for (int32_t index = 0; dispatch != nullptr && index < 64; ++index)
            if (const char* name = dispatch->GetSystemName(index);
                name != nullptr && std::string_view(name).starts_with("gColliderChangeHandle_"))
                bits |= uint64_t(1) << index;
        return bits;
    }

    // A collider that re-parenting moves to another actor is made again where its transform is,
    // so the move the re-parenting reported is dropped for it; one that stays on its actor keeps
    // the move for the next sync.
    TEST_F(PhysicsModuleTest, AReparentedColliderMadeAgainDropsTheMoveOfItsReparenting)
    {
        const struct
        {
            const char* name;
            bool parentHasBody;
            bool moveKept;
        } cases[] = {{"under a body", true, false}, {"under a plain collider", false, true}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            Transform* parent = Box("Parent", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, c.parentHasBody);
            Transform* arm = Box("Arm", Vector3f(0, 5, 2), Vector3f(1, 1, 1));
            PhysicsManager::SyncTransforms();
            arm->SetParent(parent);
            const TransformAccess access = arm->GetTransformAccess();
            ASSERT_NE(access.hierarchy, nullptr);
            EXPECT_EQ(c.moveKept, (access.hierarchy->changedMasks[access.index] & ColliderSystemBits()) != 0);
            PhysicsManager::SyncTransforms();
            BoxCollider* collider = arm->GetGameObject().QueryComponent<BoxCollider>();
            EXPECT_EQ(collider->GetRigidbody(), c.parentHasBody ? BodyOf(parent) : nullptr);
            Vector3f centre, extents;
            collider->GetBounds(centre, extents);
            EXPECT_NEAR(centre.z, 2.0f, 1e-4f);
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // With automatic sync off, a script's move of a collider reaches the world at the next step
    // or sync: the frame's interpolation and its reset sync only while a body interpolates.
    TEST_F(PhysicsModuleTest, InterpolationSyncsTransformsOnlyWhileABodyInterpolates)
    {
        manager->SetAutoSyncTransforms(false);
        Transform* wall = Box("Wall", Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        Transform* ball = Box("Ball", Vector3f(10, 0, 0), Vector3f(1, 1, 1), 0, true);
        BodyOf(ball)->SetUseGravity(false);
        PhysicsManager::SyncTransforms();
        Step();
        const auto wallCentreX = [&]
        {
            Vector3f centre, extents;
            wall->GetGameObject().QueryComponent<BoxCollider>()->GetBounds(centre, extents);
            return centre.x;
        };
        const struct
        {
            const char* name;
            uint8_t interpolation;
            float centreAfter;
        } cases[] = {{"no body interpolates", 0, 0.0f}, {"the ball interpolates", 1, 5.0f}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            BodyOf(ball)->SetInterpolation(c.interpolation);
            wall->SetPosition(Vector3f(c.centreAfter == 0.0f ? 3.0f : 5.0f, 0, 0));
            PhysicsManager::ResetInterpolatedTransforms();
            PhysicsManager::InterpolateBodies();
            EXPECT_NEAR(wallCentreX(), c.centreAfter, 1e-4f);
            PhysicsManager::SyncTransforms();
            wall->SetPosition(Vector3f(0, 0, 0));
            PhysicsManager::SyncTransforms();
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // A collider on a body's child that a script moves takes the body's shape with it: a
    // sleeping body wakes, or it would go on resting on what its shape has left (or inside
    // what it now reaches).
    TEST_F(PhysicsModuleTest, MovingAChildColliderWakesItsSleepingBody)
    {
        Transform* body = Box("Body", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        Transform* arm = Box("Arm", Vector3f(0, 5, 2), Vector3f(1, 1, 1));
        arm->SetParent(body);
        PhysicsManager::SyncTransforms();
        ASSERT_EQ(BodyOf(body), arm->GetGameObject().QueryComponent<BoxCollider>()->GetRigidbody());
        BodyOf(body)->SetUseGravity(false);
        BodyOf(body)->Sleep();
        ASSERT_TRUE(BodyOf(body)->IsSleeping());
        arm->SetLocalPosition(Vector3f(0, 0, 3));
        PhysicsManager::SyncTransforms();
        EXPECT_FALSE(BodyOf(body)->IsSleeping());
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // A kinematic body placed by its transform under a falling body is carried along by its
    // parent's write-back and takes its pose from its transform again in the same write-back:
    // a ray finds its collider where its transform is after every step. Moved by script
    // (no longer placed by its transform), it keeps where the script put it.
    TEST_F(PhysicsModuleTest, AKinematicBodyUnderAFallingBodyTakesItsTransformsPoseAtEachWriteBack)
    {
        Transform* parent = Box("Falling", Vector3f(0, 20, 0), Vector3f(1, 1, 1), 0, true);
        Transform* child = Box("Carried", Vector3f(3, 20, 0), Vector3f(1, 1, 1), 0, true);
        child->SetParent(parent);
        BodyOf(child)->SetIsKinematic(true);
        PhysicsManager::SyncTransforms();
        ASSERT_EQ(BodyOf(parent), BodyOf(child)->ParentRigidbody());
        const int scene = PhysicsManager::GetDefaultPhysicsSceneHandle();
        for (int step = 1; step <= 5; ++step)
        {
            SCOPED_TRACE(step);
            Step();
            EXPECT_LT(child->GetPosition().y, 20.0f) << "carried down by its parent";
            const float top = child->GetPosition().y + 0.5f;
            EXPECT_NEAR(child->GetPosition().y, BodyOf(child)->GetActor()->getGlobalPose().p.y, 1e-4f);
            RaycastHit hit;
            ASSERT_TRUE(PhysicsQuery::Raycast(scene, Vector3f(3, 40, 0), Vector3f(0, -1, 0), hit, ~0u,
                                              QueryTriggerInteraction::UseGlobal, 100.0f));
            EXPECT_EQ(child->GetGameObject().QueryComponent<BoxCollider>()->GetInstanceID(), hit.collider);
            EXPECT_NEAR(top, hit.point.y, 1e-3f);
        }

        BodyOf(child)->MovePosition(Vector3f(3, 30, 0));
        Step();
        EXPECT_NEAR(30.0f, BodyOf(child)->GetActor()->getGlobalPose().p.y, 1e-4f) << "the script's place holds";
        EXPECT_NEAR(30.0f, child->GetPosition().y, 1e-4f) << "and is written to the transform";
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
    // A collider's world box is its shape's where the simulation has it: the box's size, centre
    // and the object's turn, on a body or on a static actor. A transform moved since the step
    // shows only when the manager syncs on its own; placed at another transform, the box keeps
    // its size and its centre in that transform's space. Without a shape, the box is the
    // object's position with no size.
    TEST_F(PhysicsModuleTest, AColliderBoundsAreItsShapeInTheWorld)
    {
        struct Case
        {
            const char* name;
            bool body;
            Vector3f size;
            Vector3f center;
            float turnDegrees; // about y
            Vector3f centre;
            Vector3f extents;
        };
        const float diagonal = std::sqrt(2.0f);
        const Case cases[] = {
            {"static unit box", false, Vector3f(1, 1, 1), Vector3f(0, 0, 0), 0, Vector3f(2, 3, 4),
             Vector3f(0.5f, 0.5f, 0.5f)},
            {"static box off its centre", false, Vector3f(2, 4, 6), Vector3f(1, 0, 0), 0, Vector3f(3, 3, 4),
             Vector3f(1, 2, 3)},
            {"turned box on a body", true, Vector3f(1, 1, 1), Vector3f(0, 0, 0), 45, Vector3f(2, 3, 4),
             Vector3f(diagonal / 2, 0.5f, diagonal / 2)},
            {"turned box off its centre on a body", true, Vector3f(2, 2, 2), Vector3f(0, 0, 1), 90, Vector3f(3, 3, 4),
             Vector3f(1, 1, 1)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Transform* t = Box("Bounded", Vector3f(2, 3, 4), c.size, 0, c.body);
            t->SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), c.turnDegrees * kDeg2Rad));
            BoxCollider* box = t->GetGameObject().QueryComponent<BoxCollider>();
            box->SetCenter(c.center);
            if (c.body)
                BodyOf(t)->SetUseGravity(false);
            PhysicsManager::SyncTransforms();
            Vector3f centre, extents;
            box->GetBounds(centre, extents);
            for (int axis = 0; axis < 3; ++axis)
            {
                EXPECT_NEAR(c.centre[axis], centre[axis], 1e-4f) << "axis " << axis;
                EXPECT_NEAR(c.extents[axis], extents[axis], 1e-4f) << "axis " << axis;
            }

            // Placed under another transform, the box keeps its centre in that transform's space.
            Transform* elsewhere = Make("Elsewhere");
            elsewhere->SetPosition(Vector3f(-5, 0, 0));
            box->GetBoundsAtTransform(*elsewhere, centre, extents);
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR((Vector3f(-5, 0, 0) + c.center)[axis], centre[axis], 1e-4f) << "axis " << axis;
            EXPECT_NEAR(c.size.x / 2, extents.x, 1e-4f) << "unturned there";
            elsewhere->SetLocalScale(Vector3f(2, 2, 2));
            box->GetBoundsAtTransform(*elsewhere, centre, extents);
            EXPECT_NEAR(-5.0f + 2 * c.center.x, centre.x, 1e-4f) << "the centre scaled with that transform";
            elsewhere->SetLocalScale(Vector3f(1, 1, 1));

            t->SetPosition(Vector3f(12, 3, 4));
            box->GetBounds(centre, extents);
            EXPECT_NEAR(c.centre.x, centre.x, 1e-4f) << "not synced: where the step left it";
            manager->SetAutoSyncTransforms(true);
            box->GetBounds(centre, extents);
            EXPECT_NEAR(c.centre.x + 10, centre.x, 1e-4f) << "synced first";
            manager->SetAutoSyncTransforms(false);

            box->SetEnabled(false);
            ASSERT_EQ(nullptr, box->GetShape());
            box->GetBounds(centre, extents);
            EXPECT_NEAR(12.0f, centre.x, 1e-4f);
            EXPECT_EQ(0.0f, Magnitude(extents));
            box->GetBoundsAtTransform(*elsewhere, centre, extents);
            EXPECT_NEAR(-5.0f, centre.x, 1e-4f);
            EXPECT_EQ(0.0f, Magnitude(extents));
            GameObjectUtility::DestroyObjectHighLevel(&elsewhere->GetGameObject());
            GameObjectUtility::DestroyObjectHighLevel(&t->GetGameObject());
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }
} // namespace physics_module_tests
