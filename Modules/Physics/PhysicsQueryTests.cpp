// The scene queries: masks, trigger choices, distances and bad arguments, the UI's camera rays,
// and a flare's occlusion ray.

#include "Modules/Physics/PhysicsModuleTestFixture.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Input/CameraRaycast.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/SceneManager/KolviScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace physics_module_tests
{
    // The UI's pointer ray through a camera: the first collider in the camera's culling and
    // event masks, never layer 2, through the module's service.
    TEST_F(PhysicsModuleTest, CameraRaysHitTheFirstColliderInTheCamerasMasks)
    {
        // The camera class is registered before AddComponent looks it up by type, and Initialize
        // has to run before the first CameraRaycast because the pick goes through the physics
        // service, checked just below.
        RegisterCameraClass();
        PhysicsModule::Initialize();
        EXPECT_FALSE(PhysicsService::IsNull());
        Transform* eye = Make("Eye");
        Camera* camera = static_cast<Camera*>(GameObjectUtility::AddComponent(eye->GetGameObject(), TypeOf<Camera>()));
        ASSERT_NE(nullptr, camera);
        // Boxes are given by centre and full size, so these unit boxes turn their near faces to
        // the ray at z 2.5 (Near), z 5.5 (Far) and z 1.5 (Ignored). Ignored is the closest of the
        // three, so each expected hit on another box also shows that layer 2 was passed over.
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
        // A box must be in both masks to be hit. With layer 8 out of the culling mask the ray goes
        // on to Far on layer 0; with only layer 8 in the event mask Near still answers. The last
        // row culls to layer 2 alone, the layer of Ignored, and still finds nothing.
        for (Case c : {Case{0xFFFFFFFFu, 0xFFFFFFFFu, &near->GetGameObject()},
                       Case{~(1u << 8), 0xFFFFFFFFu, &far->GetGameObject()},
                       Case{0xFFFFFFFFu, 1u << 8, &near->GetGameObject()}, Case{1u << 2, 0xFFFFFFFFu, nullptr}})
        {
            camera->SetCullingMask(c.cullingMask);
            camera->SetEventMask(c.eventMask);
            EXPECT_EQ(c.hit, CameraRaycast(RaycastWorld::k3D, camera, ray, 100.0f)) << c.cullingMask;
        }
        camera->SetCullingMask(0xFFFFFFFFu);
        // The ray ends at z 2, before Near's face at z 2.5. It does cross Ignored's face at z 1.5,
        // so null here depends on layer 2 being left out as well as on the distance.
        EXPECT_EQ(nullptr, CameraRaycast(RaycastWorld::k3D, camera, ray, 2.0f)) << "too short";
        // A script moved the near box away: the ray sees the far one once transforms are synced.
        near->SetPosition(Vector3f(10, 0, 3));
        // Moving a transform does not by itself move the shape in the physics scene. After the
        // sync Near spans x 9.5 to 10.5, clear of the ray along x 0.
        PhysicsManager::SyncTransforms();
        EXPECT_EQ(&far->GetGameObject(), CameraRaycast(RaycastWorld::k3D, camera, ray, 100.0f));

        // A body's child collider answers for the body: the pick reaches the body's game object.
        Transform* cart = Box("Cart", Vector3f(20, 0, 8), Vector3f(1, 1, 1), 0, true);
        BodyOf(cart)->SetUseGravity(false);
        Transform* wheel = Box("Wheel", Vector3f(20, 0, 5), Vector3f(1, 1, 1));
        wheel->SetParent(cart);
        // The wheel's collider was made while it had no parent. Recreating it after SetParent
        // attaches its shape to the cart's body, and the assertion below stops the test if that
        // did not happen, as the picks that follow would then prove nothing.
        wheel->GetGameObject().QueryComponent<BoxCollider>()->ReCreate();
        ASSERT_EQ(BodyOf(cart), wheel->GetGameObject().QueryComponent<BoxCollider>()->GetRigidbody());
        // The ray meets the wheel at z 4.5 before the cart's own box at z 7.5, so getting the cart
        // back can only come from the wheel answering for its body.
        const Ray atCart(Vector3f(20, 0, 0), Vector3f(0, 0, 1));
        EXPECT_EQ(&cart->GetGameObject(), CameraRaycast(RaycastWorld::k3D, camera, atCart, 100.0f));

        RaycastHit hit;
        // The same ray asked of the query itself, so that the raw record can be compared with the
        // game object made from it: the record keeps the child's collider id, and the step to the
        // body is taken in GetHitGameObject.
        ASSERT_TRUE(PhysicsQuery::Raycast(PhysicsManager::GetDefaultPhysicsSceneHandle(), atCart.origin,
                                          atCart.direction, hit, ~0u, QueryTriggerInteraction::UseGlobal, 100.0f));
        EXPECT_EQ(wheel->GetGameObject().QueryComponent<BoxCollider>()->GetInstanceID(), hit.collider)
            << "the hit itself names the child's collider";
        EXPECT_EQ(&cart->GetGameObject(), PhysicsQuery::GetHitGameObject(hit));
        RaycastHit onStatic = hit;
        // Only the collider id is swapped; the point, normal and distance still describe the
        // wheel. The answer must therefore follow from the id alone, and Far has no body, so its
        // collider's own game object is expected.
        onStatic.collider = far->GetGameObject().QueryComponent<BoxCollider>()->GetInstanceID();
        EXPECT_EQ(&far->GetGameObject(), PhysicsQuery::GetHitGameObject(onStatic)) << "a static collider's own";
        RaycastHit none = hit;
        none.collider = 0;
        EXPECT_EQ(nullptr, PhysicsQuery::GetHitGameObject(none));
        Object* gone = GameObjectUtility::AddComponent(far->GetGameObject(), TypeOf<BoxCollider>());
        // The id is read while the collider still exists. Far and its first box collider stay
        // alive after the destroy, so null has to come from this one id no longer finding an
        // object.
        none.collider = gone->GetInstanceID();
        GameObjectUtility::DestroyObjectHighLevel(gone);
        EXPECT_EQ(nullptr, PhysicsQuery::GetHitGameObject(none)) << "a collider that is gone";
    }

    // A flare's occlusion ray is blocked by a collider on its way within its distance and on
    // its layers, not by one it starts in.
    TEST_F(PhysicsModuleTest, AFlaresRayIsBlockedByWhatLiesAheadNotByWhatItStartsIn)
    {
        PhysicsModule::Initialize();
        // This box spans -1 to 1 on each axis, so the rays from the origin start inside it and
        // leave through its face at z 1.
        Transform* around = Box("AroundTheCamera", Vector3f(0, 0, 0), Vector3f(2, 2, 2));
        Box("Ahead", Vector3f(0, 0, 10), Vector3f(1, 1, 1), 8);
        struct Case
        {
            const char* name;
            float distance;
            uint32_t layers;
            bool blocked;
        };
        // The box ahead has its near face at z 9.5: a distance of 20 reaches it and one of 5 does
        // not. In the two rows that expect no block, the box around the origin is all the ray
        // passes through, so they also show that leaving a box does not count as being blocked by
        // it.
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
            // The start lies exactly on the near face, z 10 - 0.5. One direction runs through the
            // box and the other away from it; the backward ray ends at z 6.5, well short of the
            // box around the origin.
            ray.origin = Vector3f(0, 0, 9.5f);
            ray.direction = Vector3f(0, 0, z);
            EXPECT_FALSE(PhysicsService::Get().RayBlocked3D(around, ray, 3, ~0u)) << z;
            // The same check on the top face, y 0.5, with the ray pointing straight up and then
            // straight down through the box.
            ray.origin = Vector3f(0, 0.5f, 10);
            ray.direction = Vector3f(0, z, 0);
            EXPECT_FALSE(PhysicsService::Get().RayBlocked3D(around, ray, 3, ~0u)) << z;
        }
    }

    // Four colliders in a row along +z: a box on layer 0 at z 5, a trigger on layer 0 at
    // z 10, a box on layer 8 at z 15 and one on layer 9 at z 20. Every query by mask,
    // trigger choice and distance; arguments that are no numbers find nothing.
    TEST_F(PhysicsModuleTest, QueriesHonourMasksTriggerChoicesDistancesAndBadArguments)
    {
        // Each box has size 1, so the near faces lie at z 4.5, 9.5, 14.5 and 19.5. The distances
        // and volumes below are chosen around these numbers.
        Box("Zero", Vector3f(0, 0, 5), Vector3f(1, 1, 1), 0);
        Transform* trigger = Box("Trigger", Vector3f(0, 0, 10), Vector3f(1, 1, 1), 0);
        trigger->GetGameObject().QueryComponent<BoxCollider>()->SetIsTrigger(true);
        Box("Eight", Vector3f(0, 0, 15), Vector3f(1, 1, 1), 8);
        Box("Nine", Vector3f(0, 0, 20), Vector3f(1, 1, 1), 9);
        const int scene = PhysicsManager::GetDefaultPhysicsSceneHandle();
        const Vector3f origin(0, 0, 0), forward(0, 0, 1);
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Turns hits into their game objects' names, joined by spaces in the order the query
        // returned them. Nothing is sorted here, so the expected strings also fix the order from
        // near to far. An id that finds no object shows as "?".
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
            // Counts only for rows with UseGlobal. The Ignore row sets it to true and one Collide
            // row to false, so an explicit choice has to win over the setting.
            bool settingsHitTriggers;
            float distance;
            const char* all;
        };
        // A distance of 18 ends before Nine's face at 19.5, so that row is empty although its mask
        // matches. A distance of 12 takes in the faces at 4.5 and 9.5 but not the one at 14.5. An
        // empty mask finds nothing even with triggers asked for.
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
            // The single-hit forms get the same arguments as RaycastAll and must agree with it on
            // whether there is a hit at all.
            const bool hit = PhysicsQuery::Raycast(scene, origin, forward, first, c.mask, c.triggers, c.distance);
            EXPECT_EQ(hit, !all.empty());
            EXPECT_EQ(PhysicsQuery::RaycastTest(scene, origin, forward, c.distance, c.mask, c.triggers), !all.empty());
            if (hit)
            {
                // The single hit must be the nearest one, which is the front of the full list. A
                // box has no triangle to name, so faceID keeps its default of -1, and the normal
                // points back along the ray, towards -z.
                EXPECT_EQ(first.collider, all.front().collider);
                EXPECT_EQ(first.faceID, -1);
                EXPECT_NEAR(first.normal.z, -1.0f, 1e-4f);
            }
            // The buffer is smaller than the longest list: four hits are cut to 2, while one hit
            // gives 1 and none gives 0.
            RaycastHit two[2];
            EXPECT_EQ(PhysicsQuery::RaycastNonAlloc(scene, origin, forward, two, 2, c.mask, c.triggers, c.distance),
                      int(std::min<size_t>(all.size(), 2)));
        }
        manager->SetQueriesHitTriggers(true);
        RaycastHit first;
        ASSERT_TRUE(PhysicsQuery::Raycast(scene, origin, forward, first, ~0u, Q::UseGlobal, inf));
        // Zero's centre at z 5 less half its size gives 4.5. The ray starts at z 0 with a unit
        // direction, so distance and z are the same number.
        EXPECT_NEAR(first.distance, 4.5f, 1e-3f);
        EXPECT_NEAR(first.point.z, 4.5f, 1e-3f);
        // A ray starting inside a box does not report it; a sphere cast does, at distance 0
        // and point (0, 0, 0).
        EXPECT_EQ(names(PhysicsQuery::RaycastAll(scene, Vector3f(0, 0, 5), forward, 1u, Q::Ignore, inf)), "");
        // Mask 1u keeps layer 0, which holds Zero and Trigger, and Ignore then drops Trigger. Zero
        // is the one box left, and the sweep starts at its centre.
        const std::vector<RaycastHit> swept =
            PhysicsQuery::SphereCastAll(scene, Vector3f(0, 0, 5), 0.25f, forward, inf, 1u, Q::Ignore);
        // An assertion rather than an expectation, because calling front() on an empty vector
        // below would be undefined.
        ASSERT_EQ(names(swept), "Zero");
        EXPECT_EQ(swept.front().distance, 0.0f);
        EXPECT_EQ(swept.front().point, Vector3f(0, 0, 0));
        RaycastHit sphere;
        ASSERT_TRUE(PhysicsQuery::SphereCast(scene, Vector3f(0, 0, 0), 0.5f, forward, sphere, inf, 1u << 8, Q::Ignore));
        // The sphere touches when its centre is one radius before Eight's face: 14.5 - 0.5 = 14.
        // The reported distance is the centre's travel, not the distance to the contact. Zero also
        // lies on the path and is passed through because of the mask.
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
        // The sphere spans z 4.5 to 10.5 along the axis, which takes in Zero and Trigger and stays
        // clear of Eight at 14.5.
        EXPECT_EQ(colliderNames(PhysicsQuery::OverlapSphere(scene, Vector3f(0, 0, 7.5f), 3.0f, ~0u, Q::Collide)),
                  "Trigger Zero");
        EXPECT_EQ(colliderNames(PhysicsQuery::OverlapSphere(scene, Vector3f(0, 0, 7.5f), 3.0f, ~0u, Q::Ignore)),
                  "Zero");
        // The half extent of 3 makes the box span z 14.5 to 20.5, so it covers Eight too; the mask
        // leaves Nine alone.
        EXPECT_EQ(colliderNames(PhysicsQuery::OverlapBox(scene, Vector3f(0, 0, 17.5f), Vector3f(0.5f, 0.5f, 3.0f),
                                                         Quaternionf::identity(), 1u << 9, Q::UseGlobal)),
                  "Nine");
        // The radius is finite, but its square, 1e40, is beyond the range of a float. The query
        // must still find what lies inside.
        EXPECT_EQ(colliderNames(PhysicsQuery::OverlapSphere(scene, Vector3f(0, 0, 7.5f), 1e20f, 1u << 8, Q::UseGlobal)),
                  "Eight");
        // No number, no direction, a negative distance or radius, an unknown scene: nothing.
        RaycastHit untouched;
        // A marker value: the failing casts below all get this record, and the check after them
        // shows that none wrote to its distance.
        untouched.distance = 77.0f;
        for (const Vector3f& direction : {Vector3f(0, 0, 0), Vector3f(nan, 0, 1), Vector3f(0, inf, 1)})
            EXPECT_FALSE(PhysicsQuery::Raycast(scene, origin, direction, untouched, ~0u, Q::UseGlobal, inf));
        EXPECT_FALSE(PhysicsQuery::Raycast(scene, Vector3f(nan, 0, 0), forward, untouched, ~0u, Q::UseGlobal, inf));
        EXPECT_FALSE(PhysicsQuery::Raycast(scene, origin, forward, untouched, ~0u, Q::UseGlobal, -1.0f));
        EXPECT_FALSE(PhysicsQuery::Raycast(scene, origin, forward, untouched, ~0u, Q::UseGlobal, nan));
        // The default scene's handle moved by 100 stands for a handle that names no scene; the
        // result is an ordinary miss.
        EXPECT_FALSE(PhysicsQuery::Raycast(scene + 100, origin, forward, untouched, ~0u, Q::UseGlobal, inf));
        EXPECT_EQ(untouched.distance, 77.0f);
        EXPECT_TRUE(PhysicsQuery::SphereCastAll(scene, origin, -1.0f, forward, inf, ~0u, Q::UseGlobal).empty());
        EXPECT_TRUE(PhysicsQuery::SphereCastAll(scene, origin, nan, forward, inf, ~0u, Q::UseGlobal).empty());
        EXPECT_TRUE(PhysicsQuery::OverlapSphere(scene, Vector3f(0, 0, 5), -1.0f, ~0u, Q::UseGlobal).empty());
        EXPECT_TRUE(PhysicsQuery::OverlapSphere(scene, Vector3f(nan, 0, 5), 1.0f, ~0u, Q::UseGlobal).empty());
        // A null buffer with a capacity of 4 gives a count of 0, though the same ray has four hits
        // to report.
        EXPECT_EQ(PhysicsQuery::RaycastNonAlloc(scene, origin, forward, nullptr, 4, ~0u, Q::UseGlobal, inf), 0);
        // Bad arguments are turned away silently: none of the calls above may log an error.
        EXPECT_TRUE(LoggedErrors().empty());
    }
    // With automatic sync on, the gathering queries push moved transforms into the physics
    // scene even when their handle names no scene; the single raycasts and the box overlap
    // look the scene up first and leave the changes pending.
    TEST_F(PhysicsModuleTest, QueriesOnAMissingSceneSyncOnlyWhenTheyGather)
    {
        using Q = QueryTriggerInteraction;
        const int none = -12345;
        ASSERT_EQ(nullptr, PhysicsManager::GetPhysicsScene(none));
        const Vector3f origin(0, 0, 0), forward(0, 0, 1);
        RaycastHit hit;
        RaycastHit buffer[2];
        struct Case
        {
            const char* query;
            std::function<void()> run;
            bool syncs;
        };
        // The lambdas capture by reference and use the record and buffer declared above, so they
        // must run while those are in scope, as the loop below does.
        const Case cases[] = {
            {"RaycastTest", [&] { PhysicsQuery::RaycastTest(none, origin, forward, 10, ~0u, Q::UseGlobal); }, false},
            {"Raycast", [&] { PhysicsQuery::Raycast(none, origin, forward, hit, ~0u, Q::UseGlobal, 10); }, false},
            {"OverlapBox",
             [&]
             { PhysicsQuery::OverlapBox(none, origin, Vector3f(1, 1, 1), Quaternionf::identity(), ~0u, Q::UseGlobal); },
             false},
            {"RaycastAll", [&] { PhysicsQuery::RaycastAll(none, origin, forward, ~0u, Q::UseGlobal, 10); }, true},
            {"RaycastNonAlloc",
             [&] { PhysicsQuery::RaycastNonAlloc(none, origin, forward, buffer, 2, ~0u, Q::UseGlobal, 10); }, true},
            {"SphereCastAll", [&] { PhysicsQuery::SphereCastAll(none, origin, 0.5f, forward, 10, ~0u, Q::UseGlobal); },
             true},
            {"OverlapSphere", [&] { PhysicsQuery::OverlapSphere(none, origin, 1.0f, ~0u, Q::UseGlobal); }, true},
        };
        Transform* t = Box("Moved", Vector3f(0, 0, 5), Vector3f(1, 1, 1));
        BoxCollider* box = t->GetGameObject().QueryComponent<BoxCollider>();
        float x = 0;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.query);
            // Brings the shape up to the transform's present place, so that each row starts with
            // nothing pending, whether or not the row before it synced.
            PhysicsManager::SyncTransforms();
            x += 3;
            t->SetPosition(Vector3f(x, 0, 5));
            // Automatic sync is switched on after the move and off again right after the query, so
            // the bounds read below show what the query alone brought about.
            manager->SetAutoSyncTransforms(true);
            c.run();
            manager->SetAutoSyncTransforms(false);
            Vector3f centre, extents;
            box->GetBounds(centre, extents);
            // The bounds tell which position the shape has. In the first row x is 3 and
            // RaycastTest does not sync, so the centre is still at 0; in the fourth x is 12 and
            // RaycastAll syncs, so the centre is at 12.
            EXPECT_NEAR(c.syncs ? x : x - 3, centre.x, 1e-4f);
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }
} // namespace physics_module_tests
