// Mesh colliders and their cooked meshes: shared cooks, meshes stored with their collision meshes,
// meshes without primitives, mirrors and shears baked in, back faces, the mesh filter's mesh,
// concave colliders on bodies, the mesh's changes and deletion, and the geometry reports.

#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/MeshCooking.h"
#include "Modules/Physics/PhysicsModuleTestFixture.h"
#include "Modules/Physics/PhysicsQuery.h"
#include "Modules/Physics/WindManager.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "platform/physics3d/Actor.h"
#include "platform/physics3d/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace physics_module_tests
{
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

    // A game object "Hull" whose convex mesh collider is built from `mesh`.
    MeshCollider* AddConvexHull(Mesh* mesh)
    {
        GameObject* go = GameObjectUtility::CreateGameObject("Hull", "Transform", nullptr);
        auto* collider = static_cast<MeshCollider*>(GameObjectUtility::AddComponent(*go, TypeOf<MeshCollider>()));
        collider->SetConvex(true);
        collider->SetSharedMesh(mesh);
        return collider;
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
            {
                EXPECT_EQ(p3::MeshKind::ConvexHull, data.GetConvexMesh(*mesh)->kind());
            }
            if (c.triangle && data.HasTriangleMesh())
            {
                EXPECT_EQ(p3::MeshKind::Triangles, data.GetTriangleMesh(*mesh)->kind());
            }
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
        // Normals, colours and UVs never reach the cooked shapes: only positions and indices
        // make them stale.
        const std::vector<Vector3f> normals(cube->GetVertexCount(), Vector3f(0, 1, 0));
        cube->SetNormals(normals.data(), normals.size());
        const std::vector<ColorRGBA32> colors(cube->GetVertexCount(), ColorRGBA32(1, 2, 3, 4));
        cube->SetColors32(colors.data(), colors.size());
        const std::vector<float> uvs(cube->GetVertexCount() * 2, 0.5f);
        cube->SetUVs(1, uvs.data(), 2, cube->GetVertexCount());
        cube->RecalculateNormals();
        EXPECT_FALSE(cube->GetCollisionMeshData().IsDirty());
        EXPECT_EQ(collider("D", true), c);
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

    // A disabled mesh collider takes a new mesh and a new hull setting without a shape: a shape
    // would collide and be found while the collider is off. Enabled again, it is built from
    // what it was given meanwhile.
    TEST_F(PhysicsModuleTest, ADisabledMeshColliderBuildsNoShapeUntilEnabled)
    {
        RegisterMeshClass();
        CountedCooking cooking;
        ScopedService<PhysicsService> scoped(&cooking);
        Mesh* cube = MakeCube();
        GameObject* go = GameObjectUtility::CreateGameObject("Holder", "Transform", nullptr);
        auto* collider = static_cast<MeshCollider*>(GameObjectUtility::AddComponent(*go, TypeOf<MeshCollider>()));
        collider->SetEnabled(false);
        collider->SetSharedMesh(cube);
        EXPECT_EQ(nullptr, collider->GetShape()) << "a mesh given while disabled";
        collider->SetConvex(true);
        EXPECT_EQ(nullptr, collider->GetShape()) << "a hull asked for while disabled";
        collider->SetEnabled(true);
        ASSERT_NE(nullptr, collider->GetShape());
        EXPECT_EQ(p3::GeometryKind::ConvexMesh, collider->GetShape()->getGeometry().kind);
        GameObjectUtility::DestroyObjectHighLevel(go);
        Object::DestroyAndFree(cube);
        EXPECT_TRUE(LoggedErrors().empty());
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
        collider->SetSharedMesh(cube);
        EXPECT_NE(nullptr, collider->GetShape()) << "the same mesh again builds nothing";
        EXPECT_TRUE(LoggedErrors().empty());
        collider->SetConvex(true); // built afresh at the sheared scale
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

        // A hull reset beside a filter takes the filter's mesh as the concave collider the
        // reset makes it, not as the hull it was.
        GameObject* go = GameObjectUtility::CreateGameObject("Reset", "Transform", nullptr);
        auto* filter = static_cast<MeshFilter*>(GameObjectUtility::AddComponent(*go, TypeOf<MeshFilter>()));
        auto* collider = static_cast<MeshCollider*>(GameObjectUtility::AddComponent(*go, TypeOf<MeshCollider>()));
        collider->SetConvex(true);
        filter->SetSharedMesh(cube->GetInstanceID());
        collider->Reset();
        EXPECT_FALSE(collider->GetConvex());
        ASSERT_NE(nullptr, collider->GetShape());
        EXPECT_EQ(p3::GeometryKind::TriangleMesh, collider->GetShape()->getGeometry().kind);
        GameObjectUtility::DestroyObjectHighLevel(go);
        Object::DestroyAndFree(cube);
    }

    // A ray on a mesh collider's triangle answers where on it it landed, as the weights of the
    // triangle's second and third corners: the corners of the hit triangle, placed where the
    // collider is and stretched as it is, give back the hit point. A box's hit and a sphere
    // sweep's have none.
    TEST_F(PhysicsModuleTest, ARayOnAMeshTriangleSaysWhereOnTheTriangleItLanded)
    {
        RegisterMeshClass();
        CountedCooking cooking;
        ScopedService<PhysicsService> scoped(&cooking);
        Mesh* cube = MakeCube(2.0f);
        Transform* t = Make("Stretched cube");
        t->SetPosition(Vector3f(10, 0, 0));
        t->SetLocalScale(Vector3f(2, 1, 3));
        auto* collider =
            static_cast<MeshCollider*>(GameObjectUtility::AddComponent(t->GetGameObject(), TypeOf<MeshCollider>()));
        collider->SetSharedMesh(cube);
        ASSERT_NE(nullptr, collider->GetShape());
        Box("Plain box", Vector3f(-10, 0, 0), Vector3f(1, 1, 1));
        PhysicsManager::SyncTransforms();
        const int scene = PhysicsManager::GetDefaultPhysicsSceneHandle();
        // The triangles the shape was cooked to (the cube's split corners welded).
        const p3::Mesh& cooked = *collider->GetShape()->getGeometry().mesh;
        const std::vector<p3::Vec3>& corners = cooked.vertices();
        const std::vector<uint32_t>& indices = cooked.indices();

        struct Case
        {
            const char* name;
            Vector3f origin;
            Vector3f direction;
        };
        const Case cases[] = {
            {"down on the top", Vector3f(10.7f, 5, 1.3f), Vector3f(0, -1, 0)},
            {"down near a corner", Vector3f(8.2f, 5, -2.8f), Vector3f(0, -1, 0)},
            {"along x onto a side", Vector3f(20, 0.4f, -1.1f), Vector3f(-1, 0, 0)},
            {"slanting onto the front", Vector3f(11, 0.2f, 10), Vector3f(-0.1f, 0.05f, -1)},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            RaycastHit hit;
            ASSERT_TRUE(PhysicsQuery::Raycast(scene, c.origin, c.direction, hit, ~0u,
                                              QueryTriggerInteraction::UseGlobal, 100.0f));
            ASSERT_EQ(collider->GetInstanceID(), hit.collider);
            ASSERT_GE(hit.faceID, 0);
            ASSERT_LT(size_t(hit.faceID) * 3 + 2, indices.size());
            Vector3f world[3];
            for (int k = 0; k < 3; ++k)
            {
                const p3::Vec3& v = corners[indices[size_t(hit.faceID) * 3 + k]];
                world[k] = Vector3f(10 + 2 * v.x, v.y, 3 * v.z);
            }
            const float u = hit.uv[0], v = hit.uv[1];
            EXPECT_GE(u, -1e-4f);
            EXPECT_GE(v, -1e-4f);
            EXPECT_LE(u + v, 1.0f + 1e-4f);
            EXPECT_GT(u + v, 0.0f) << "not the first corner itself";
            const Vector3f back = world[0] * (1 - u - v) + world[1] * u + world[2] * v;
            EXPECT_NEAR(0.0f, Magnitude(back - hit.point), 1e-3f);
        }

        RaycastHit boxHit;
        ASSERT_TRUE(PhysicsQuery::Raycast(scene, Vector3f(-10.2f, 5, 0.3f), Vector3f(0, -1, 0), boxHit, ~0u,
                                          QueryTriggerInteraction::UseGlobal, 100.0f));
        EXPECT_EQ(-1, boxHit.faceID);
        EXPECT_EQ(0.0f, boxHit.uv[0]);
        EXPECT_EQ(0.0f, boxHit.uv[1]);
        RaycastHit swept;
        ASSERT_TRUE(PhysicsQuery::SphereCast(scene, Vector3f(10.7f, 5, 1.3f), 0.1f, Vector3f(0, -1, 0), swept, 100.0f,
                                             ~0u, QueryTriggerInteraction::UseGlobal));
        EXPECT_EQ(collider->GetInstanceID(), swept.collider);
        EXPECT_EQ(0.0f, swept.uv[0]);
        EXPECT_EQ(0.0f, swept.uv[1]);

        GameObjectUtility::DestroyObjectHighLevel(&t->GetGameObject());
        Object::DestroyAndFree(cube);
        EXPECT_TRUE(LoggedErrors().empty());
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
        MeshCollider* collider = AddConvexHull(cube);
        GameObject* go = &collider->GetGameObject();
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

    // Assigning the mesh the shape was built from builds nothing again: the shape (marked here
    // by a contact offset of the test's own) stays. A changed mesh, another mesh, or the first
    // one again after it, each build a new shape.
    TEST_F(PhysicsModuleTest, AssigningTheSameUnchangedMeshAgainKeepsTheShape)
    {
        RegisterMeshClass();
        CountedCooking cooking;
        ScopedService<PhysicsService> scoped(&cooking);
        Mesh* cube = MakeCube();
        Mesh* other = MakeCube(2.0f);
        MeshCollider* collider = AddConvexHull(cube);
        GameObject* go = &collider->GetGameObject();
        auto mark = [&]
        {
            ASSERT_NE(nullptr, collider->GetShape());
            ASSERT_TRUE(collider->GetShape()->setContactOffset(0.0375f));
        };
        auto marked = [&]
        { return collider->GetShape() != nullptr && collider->GetShape()->getContactOffset() == 0.0375f; };
        mark();
        collider->SetSharedMesh(cube);
        EXPECT_TRUE(marked()) << "the same mesh";
        std::vector<Vector3f> positions(cube->GetVertexCount());
        cube->GetVertices(positions.data());
        cube->SetVertices(positions.data(), positions.size());
        ASSERT_TRUE(collider->IsMeshDirty());
        collider->SetSharedMesh(cube);
        EXPECT_FALSE(marked()) << "the same mesh, changed";
        mark();
        collider->SetSharedMesh(other);
        EXPECT_FALSE(marked()) << "another mesh";
        mark();
        collider->SetSharedMesh(cube);
        EXPECT_FALSE(marked()) << "the first again";
        GameObjectUtility::DestroyObjectHighLevel(go);
        Object::DestroyAndFree(other);
        Object::DestroyAndFree(cube);
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // A mesh collider's kind as stored, and nothing else of it.
    struct StoredMeshColliderKind
    {
        bool convex = false;
        static const char* GetTypeString() { return "MeshCollider"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(3);
            transfer.Transfer(convex, "m_Convex");
        }
    };

    // A collider read back takes what it read at its awake: read back concave, its hull becomes
    // the mesh's triangles; read back as it was, it keeps the shape it has (marked here by a
    // contact offset of the test's own).
    TEST_F(PhysicsModuleTest, AMeshColliderReadBackAsAnotherKindRebuildsItsShapeAtItsAwake)
    {
        RegisterMeshClass();
        CountedCooking cooking;
        ScopedService<PhysicsService> scoped(&cooking);
        Mesh* cube = MakeCube();
        MeshCollider* collider = AddConvexHull(cube);
        GameObject* go = &collider->GetGameObject();
        ASSERT_NE(nullptr, collider->GetShape());
        ASSERT_TRUE(collider->GetShape()->setContactOffset(0.0375f));
        auto readBack = [&](bool convex)
        {
            StoredMeshColliderKind stored{convex};
            ReadThroughTypeTree(stored, "MeshCollider",
                                [&](SafeBinaryRead& reader) { collider->VirtualRedirectTransfer(reader); });
            collider->AwakeFromLoad(kDefaultAwakeFromLoad);
        };
        readBack(true);
        ASSERT_NE(nullptr, collider->GetShape());
        EXPECT_EQ(collider->GetShape()->getContactOffset(), 0.0375f) << "read back as it was";
        readBack(false);
        ASSERT_NE(nullptr, collider->GetShape());
        EXPECT_FALSE(collider->GetConvex());
        EXPECT_EQ(collider->GetShape()->getGeometry().kind, p3::GeometryKind::TriangleMesh);
        readBack(true);
        ASSERT_NE(nullptr, collider->GetShape());
        EXPECT_EQ(collider->GetShape()->getGeometry().kind, p3::GeometryKind::ConvexMesh);
        GameObjectUtility::DestroyObjectHighLevel(go);
        Object::DestroyAndFree(cube);
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // A mesh without vertices gives no collision data and no error, readable or not: there is
    // nothing to cook, and the mesh's access is not what stops it.
    TEST_F(PhysicsModuleTest, AMeshWithoutVerticesGivesNoCollisionDataWithoutAWord)
    {
        RegisterMeshClass();
        CountedCooking cooking;
        ScopedService<PhysicsService> scoped(&cooking);
        for (bool readable : {true, false})
        {
            Mesh* empty = MakeMesh("Empty", {}, {});
            empty->SetMeshUsageFlags(CollisionMeshData::kRequestConvexMesh | CollisionMeshData::kRequestTriangleMesh);
            if (!readable)
                empty->UploadMeshData(true);
            EXPECT_EQ(empty->IsReadable(), readable);
            std::vector<p3::Vec3> vertices{p3::Vec3{1, 2, 3}};
            std::vector<uint32_t> indices{7};
            EXPECT_FALSE(MeshCooking::ExtractDataFromMesh(*empty, 0, vertices, indices)) << readable;
            EXPECT_TRUE(vertices.empty() && indices.empty());
            for (bool convex : {true, false})
            {
                dynamic_array<uint8_t> bytes(kMemTempAlloc);
                EXPECT_FALSE(MeshCooking::CookMeshToBytes(*empty, convex, bytes)) << readable << convex;
                std::string error = "stale";
                EXPECT_EQ(MeshCooking::CookMesh(*empty, convex, MeshCooking::kDefaultCookingOptions, error), nullptr);
                EXPECT_TRUE(error.empty()) << error;
            }
            EXPECT_TRUE(LoggedErrors().empty()) << readable << (LoggedErrors().empty() ? "" : LoggedErrors()[0]);
            LoggedErrors().clear();
            Object::DestroyAndFree(empty);
        }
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
        // A live cook that fails gives no mesh and no word, the shared one and a collider's own
        // alike; only the bytes path above explains a hull it cannot make.
        {
            CountedCooking cooking;
            ScopedService<PhysicsService> scoped(&cooking);
            EXPECT_TRUE(flat->GetCollisionMeshData().GetConvexMesh(*flat) == nullptr);
            EXPECT_TRUE(flat->GetCollisionMeshData().GetConvexMesh(*flat) == nullptr);
            EXPECT_EQ(2, cooking.cooks) << "a failed cook is not cached";
            MeshCollider* own = AddConvexHull(flat);
            // A mirror bakes a mesh of the collider's own.
            own->GetGameObject().GetComponent<Transform>().SetLocalScale(Vector3f(-1, 1, 1));
            PhysicsManager::SyncTransforms();
            EXPECT_TRUE(own->GetShape() == nullptr);
            EXPECT_EQ(LoggedErrors().size(), before + 3);
            GameObjectUtility::DestroyObjectHighLevel(&own->GetGameObject());
        }

        // A ball of more corners than a hull keeps still gives a convex mesh, without a word.
        std::vector<Vector3f> round;
        std::vector<uint32_t> fan;
        for (int i = 0; i < 600; ++i)
        {
            const float y = 1.0f - 2.0f * (float(i) + 0.5f) / 600.0f;
            const float r = std::sqrt(1.0f - y * y);
            round.push_back(Vector3f(r * std::cos(2.39996323f * float(i)), y, r * std::sin(2.39996323f * float(i))));
            if (i >= 2)
                fan.insert(fan.end(), {0u, uint32_t(i - 1), uint32_t(i)});
        }
        Mesh* ball = makeMesh("Ball", round, fan);
        ASSERT_TRUE(MeshCooking::CookMeshToBytes(*ball, true, bytes));
        EXPECT_EQ(LoggedErrors().size(), before + 3);
        std::shared_ptr<const p3::Mesh> hull = MeshCooking::CreateMeshFromCookedData(true, bytes.data(), bytes.size());
        ASSERT_TRUE(hull != nullptr);
        EXPECT_LE(hull->vertices().size(), size_t(p3::kMaxHullVertices));
        Object::DestroyAndFree(ball);
        Object::DestroyAndFree(broken);
        Object::DestroyAndFree(flat);
        Object::DestroyAndFree(cube);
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
} // namespace physics_module_tests
