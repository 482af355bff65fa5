// The 2D physics module through its components: boxes fall onto polygon and edge grounds
// and rest, stored values that no body can use are repaired, the step refuses what it
// cannot run, the contact filter keeps apart what must not touch, colliders move between
// bodies and the ground, and camera rays pick 2D colliders.
#include "Modules/Animation/Animator.h"
#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/Physics2DTransfer.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsMaterial2D.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Modules/Physics2D/Public/EdgeCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsScene2D.h"
#include "Modules/Physics2D/Public/PolygonCollider2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Modules/Physics2DSolver/b2Body.h"
#include "Modules/Physics2DSolver/b2ChainShape.h"
#include "Modules/Physics2DSolver/b2Contact.h"
#include "Modules/Physics2DSolver/b2Fixture.h"
#include "Modules/Physics2DSolver/b2PolygonShape.h"
#include "Runtime/2D/Renderer/SpriteRenderer.h"
#include "Runtime/2D/Sprite/Sprite.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/StripGeometryTestFixture.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/Input/CameraRaycast.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TimeManagerTestSupport.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Intersection.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace physics2d_module_tests
{
    using TransformTest::LoggedErrors;
    constexpr float kDt = 0.02f;

    class Physics2DModuleTest : public TransformTest::Fixture
    {
      protected:
        void SetUp() override
        {
            TransformTest::Fixture::SetUp();
            RegisterObjectModelClasses();
            Physics2DModule::RegisterClasses();
            m_Previous = GetManagerFromContext(kPhysics2DSettings);
            settings = Object::Produce<Physics2DSettings>();
            settings->Reset();
            SetManagerInContext(kPhysics2DSettings, settings);
            PhysicsManager2D::InitializeModule();
        }
        void TearDown() override
        {
            TransformTest::Fixture::TearDown();
            Physics2DModule::Cleanup();
            PhysicsManager2D::CleanupModule();
            SetManagerInContext(kPhysics2DSettings, m_Previous);
            Object::DestroyAndFree(settings);
            b2GetRuntimeSettings() = b2RuntimeSettings();
        }

        template <class T> static T* Add(Transform* t)
        {
            return static_cast<T*>(GameObjectUtility::AddComponent(t->GetGameObject(), TypeOf<T>()));
        }
        // A polygon collider of one w x h box around the transform's origin.
        Transform* Box(const char* name, const Vector2f& position, const Vector2f& size, bool body = false,
                       int layer = 0)
        {
            Transform* t = Make(name);
            t->GetGameObject().SetLayer(layer);
            t->SetPosition(Vector3f(position.x, position.y, 0));
            PolygonCollider2D* polygon = Add<PolygonCollider2D>(t);
            const float hx = size.x / 2, hy = size.y / 2;
            const Vector2f corners[] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
            polygon->SetPath(0, corners, 4);
            if (body)
                Add<Rigidbody2D>(t);
            return t;
        }
        Transform* Edge(const char* name, const std::vector<Vector2f>& points)
        {
            Transform* t = Make(name);
            EXPECT_TRUE(Add<EdgeCollider2D>(t)->SetPoints(points.data(), points.size()));
            return t;
        }
        static Rigidbody2D* BodyOf(Transform* t) { return t->GetGameObject().QueryComponent<Rigidbody2D>(); }
        template <class T> static T* ColliderOf(Transform* t) { return t->GetGameObject().QueryComponent<T>(); }
        static void Step(int steps = 1)
        {
            for (int i = 0; i < steps; ++i)
                PhysicsManager2D::Simulate(PhysicsManager2D::GetDefaultPhysicsSceneHandle(), kDt);
        }

        Physics2DSettings* settings = nullptr;
        Object* m_Previous = nullptr;
    };

    // A 1 x 1 box from 3 m onto the top of each ground at y = 0: it rests on the two skins
    // (the settings' contact offset on both sides) sunk by the linear slop, to within the
    // slop, level and asleep.
    TEST_F(Physics2DModuleTest, ABoxFallsOntoEachGroundAndRestsAsleep)
    {
        const float skin = 2.0f * settings->GetDefaultContactOffset();
        for (bool edgeGround : {false, true})
        {
            SCOPED_TRACE(edgeGround ? "edge ground" : "polygon ground");
            Transform* ground =
                edgeGround ? Edge("Ground", {{-5, 0}, {5, 0}}) : Box("Ground", Vector2f(0, -0.5f), Vector2f(10, 1));
            Transform* box = Box("Box", Vector2f(0, 3), Vector2f(1, 1), true);
            int slept = -1;
            for (int step = 1; step <= 500 && slept < 0; ++step)
            {
                Step();
                if (BodyOf(box)->IsSleeping())
                    slept = step;
            }
            EXPECT_GT(slept, 0);
            EXPECT_NEAR(0.5f + skin - b2_linearSlop, box->GetPosition().y, b2_linearSlop);
            EXPECT_NEAR(0.0f, box->GetPosition().x, 1e-3f);
            EXPECT_NEAR(0.0f, BodyOf(box)->GetBody()->GetAngle(), 1e-3f);
            Destroy(box);
            Destroy(ground);
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // What the solver gets from stored settings: counts below 2 become 1, tolerances and
    // job counts are held to their ranges, and a short layer matrix collides its missing
    // layers with everything instead of being read past its end.
    TEST_F(Physics2DModuleTest, StoredSettingsAreHeldToWhatTheSolverCanUse)
    {
        b2JobOptions options;
        options.newContactsPerJob = 0;
        options.collideContactsPerJob = -7;
        options.islandSolverBodiesPerJob = 2000000;
        settings->SetJobOptions(options);
        EXPECT_EQ(1, settings->GetJobOptions().newContactsPerJob);
        EXPECT_EQ(1, settings->GetJobOptions().collideContactsPerJob);
        EXPECT_EQ(1000000, settings->GetJobOptions().islandSolverBodiesPerJob);
        EXPECT_EQ(1, b2GetRuntimeSettings().jobOptions.collideContactsPerJob) << "pushed to the solver";

        std::vector<uint8_t> bytes;
        WriteObjectToVector(*settings, bytes);
        // The matrix is the last field: a count and 32 rows. Keep 3 rows, the first clear.
        const size_t matrixAt = bytes.size() - 4 - 32 * 4;
        uint32_t count = 0;
        std::memcpy(&count, bytes.data() + matrixAt, 4);
        ASSERT_EQ(32u, count);
        count = 3;
        std::memcpy(bytes.data() + matrixAt, &count, 4);
        std::memset(bytes.data() + matrixAt + 4, 0, 4);
        bytes.resize(matrixAt + 4 + 3 * 4);
        Physics2DSettings* read = Object::Produce<Physics2DSettings>();
        ReadObjectFromVector(*read, bytes);
        read->CheckConsistency();
        EXPECT_EQ(32u, read->GetLayerCollisionMatrix().size());
        EXPECT_TRUE(read->GetIgnoreLayerCollision(0, 5)) << "stored row kept";
        EXPECT_FALSE(read->GetIgnoreLayerCollision(31, 31)) << "completed row collides";
        EXPECT_FALSE(read->GetIgnoreLayerCollision(32, 0));
        EXPECT_EQ(1u, LoggedErrors().size()) << "layer 32 is refused with an error";
        Object::DestroyAndFree(read);
    }

    // Older settings data: renamed fields land in their new ones, data written before the
    // auto-sync switch existed synchronised before every query (and keeps doing so once saved
    // again), and newer data without the switch leaves it as it was.
    struct StoredSettings2D
    {
        int version = 4;
        std::vector<std::pair<const char*, bool>> bools;
        std::vector<std::pair<const char*, float>> floats;
        std::vector<std::pair<const char*, int>> ints;
        static const char* GetTypeString() { return "Physics2DSettings"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            for (auto& [name, value] : ints)
                transfer.Transfer(value, name);
            for (auto& [name, value] : floats)
                transfer.Transfer(value, name);
            for (auto& [name, value] : bools)
                transfer.Transfer(value, name);
            transfer.Align();
        }
    };

    TEST_F(Physics2DModuleTest, OlderSettingsDataLoadsAsItMeant)
    {
        struct Case
        {
            const char* name;
            StoredSettings2D stored;
            bool syncBefore;
            bool hitTriggers, startInColliders, autoSync;
            float contactOffset;
        } const cases[] = {
            {"version 3 without the switch",
             {3, {{"m_QueriesHitTriggers", false}}, {}},
             false,
             false,
             true,
             true,
             0.01f},
            {"version 3 with it cleared", {3, {{"m_AutoSyncTransforms", false}}, {}}, false, true, true, false, 0.01f},
            {"version 4 without it, cleared", {4, {}, {}}, false, true, true, false, 0.01f},
            {"version 4 without it, set", {4, {}, {}}, true, true, true, true, 0.01f},
            {"old names",
             {2,
              {{"m_RaycastsHitTriggers", false}, {"m_RaycastsStartInColliders", false}},
              {{"m_MinPenetrationForPenalty", 0.05f}}},
             false,
             false,
             false,
             true,
             0.05f},
        };
        // The renames are registered by the class initialisation the player runs at start-up.
        TypeManager::InitializeAllTypes();
        for (const Case& c : cases)
        {
            Physics2DSettings* read = Object::Produce<Physics2DSettings>();
            read->Reset();
            read->SetAutoSyncTransforms(c.syncBefore);
            StoredSettings2D stored = c.stored;
            ReadThroughTypeTree(stored, "Physics2DSettings",
                                [&](SafeBinaryRead& reader) { read->VirtualRedirectTransfer(reader); });
            read->CheckConsistency();
            EXPECT_EQ(c.hitTriggers, read->GetQueriesHitTriggers()) << c.name;
            EXPECT_EQ(c.startInColliders, read->GetQueriesStartInColliders()) << c.name;
            EXPECT_EQ(c.autoSync, read->GetAutoSyncTransforms()) << c.name;
            EXPECT_FLOAT_EQ(c.contactOffset, read->GetDefaultContactOffset()) << c.name;

            std::vector<uint8_t> bytes;
            WriteObjectToVector(*read, bytes);
            Physics2DSettings* again = Object::Produce<Physics2DSettings>();
            again->Reset();
            ReadObjectFromVector(*again, bytes);
            EXPECT_EQ(c.autoSync, again->GetAutoSyncTransforms()) << c.name << ", saved again";
            Object::DestroyAndFree(again);
            Object::DestroyAndFree(read);
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // Stored iteration counts below 2 read as 1 and keep any larger count; the contact offset is
    // held to [0.0001, 1].
    TEST_F(Physics2DModuleTest, StoredIterationCountsAndContactOffsetsAreHeldToTheirRanges)
    {
        struct Case
        {
            int stored;
            int iterations;
            float offset;
            float contactOffset;
        } const cases[] = {
            {0, 1, 5.0f, 1.0f},
            {1, 1, 0.0f, 0.0001f},
            {-3, 1, -2.0f, 0.0001f},
            {2, 2, 0.5f, 0.5f},
            {2000000, 2000000, 0.01f, 0.01f},
        };
        for (const Case& c : cases)
        {
            Physics2DSettings* read = Object::Produce<Physics2DSettings>();
            read->Reset();
            StoredSettings2D stored;
            stored.ints = {{"m_VelocityIterations", c.stored}, {"m_PositionIterations", c.stored}};
            stored.floats = {{"m_DefaultContactOffset", c.offset}};
            ReadThroughTypeTree(stored, "Physics2DSettings",
                                [&](SafeBinaryRead& reader) { read->VirtualRedirectTransfer(reader); });
            read->CheckConsistency();
            EXPECT_EQ(c.iterations, read->GetVelocityIterations()) << c.stored;
            EXPECT_EQ(c.iterations, read->GetPositionIterations()) << c.stored;
            EXPECT_FLOAT_EQ(c.contactOffset, read->GetDefaultContactOffset()) << c.offset;
            Object::DestroyAndFree(read);
        }
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // Gravity is written as a small vector, the job options are kept from animation and the layer
    // matrix is hidden from the inspector, as the stored layout marks them.
    TEST_F(Physics2DModuleTest, TheSettingsLayoutMarksGravityAndTheJobOptions)
    {
        TypeTree tree;
        ASSERT_TRUE(BuildObjectTypeTree(settings, 0, tree));
        EXPECT_EQ(4, tree.Root().GetNode().m_Version);
        int found = 0;
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        {
            const std::string name = it.Name();
            const uint32_t flags = it.GetNode().m_MetaFlag;
            if (name == "m_Gravity")
            {
                EXPECT_NE(0u, flags & kTransferUsingFlowMappingStyle);
                ++found;
            }
            if (name == "m_JobOptions")
            {
                EXPECT_NE(0u, flags & 0x800000u);
                EXPECT_EQ(2, it.GetNode().m_Version);
                ++found;
            }
            if (name == "m_LayerCollisionMatrix")
            {
                EXPECT_NE(0u, flags & uint32_t(kHideInEditorMask));
                ++found;
            }
        }
        EXPECT_EQ(3, found);
    }

    // The components' stored layouts mark what no animation may drive, small vectors and the
    // sprite tiling record; other fields carry no mark.
    TEST_F(Physics2DModuleTest, TheComponentLayoutsMarkTheirFields)
    {
        struct Case
        {
            const Kolvi::Type* type;
            const char* field;
            uint32_t flags;
        } const cases[] = {
            {TypeOf<Rigidbody2D>(), "m_BodyType", 0x800000u},
            {TypeOf<Rigidbody2D>(), "m_Constraints", 0xC00000u},
            {TypeOf<Rigidbody2D>(), "m_Mass", 0u},
            {TypeOf<Rigidbody2D>(), "m_GravityScale", 0u},
            {TypeOf<PolygonCollider2D>(), "m_Density", 0u},
            {TypeOf<PolygonCollider2D>(), "m_UsedByComposite", 0x800000u},
            {TypeOf<PolygonCollider2D>(), "m_Offset", 0x200000u},
            {TypeOf<PolygonCollider2D>(), "m_SpriteTilingProperty", 0x800011u},
            {TypeOf<PolygonCollider2D>(), "m_AutoTiling", 0x800000u},
            {TypeOf<EdgeCollider2D>(), "m_Offset", 0x200000u},
        };
        for (const Case& c : cases)
        {
            Object* object = Object::Produce(c.type);
            object->Reset();
            TypeTree tree;
            ASSERT_TRUE(BuildObjectTypeTree(object, 0, tree));
            bool found = false;
            for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
                if (std::string(it.Name()) == c.field)
                {
                    found = true;
                    EXPECT_EQ(c.flags,
                              it.GetNode().m_MetaFlag & ~uint32_t(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag))
                        << c.type->GetName() << " " << c.field;
                }
            EXPECT_TRUE(found) << c.type->GetName() << " " << c.field;
            Object::DestroyAndFree(object);
        }
    }

    // A polygon collider added beside a sprite renderer takes the outlines of the sprite it
    // draws; a sprite with none and nothing to trace them from, or no sprite, leaves the
    // pentagon.
    struct StoredSpriteOutline
    {
        std::vector<std::vector<Physics2DTransfer::StoredPoint>> paths;
        static const char* GetTypeString() { return "Sprite"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(paths, "m_PhysicsShape", kAlignBytesFlag);
        }
    };

    TEST_F(Physics2DModuleTest, APolygonColliderBesideASpriteTakesTheSpritesOutline)
    {
        RegisterSpriteRendererClass();
        TypeManager::InitializeAllTypes();
        using P = Physics2DTransfer::StoredPoint;
        const std::vector<P> square = {P{Vector2f(-0.25f, -0.5f)}, P{Vector2f(0.25f, -0.5f)}, P{Vector2f(0.25f, 0.5f)},
                                       P{Vector2f(-0.25f, 0.5f)}};
        struct Case
        {
            const char* name;
            bool sprite;
            std::vector<std::vector<P>> outlines;
            size_t paths, firstPathPoints;
        } const cases[] = {
            {"the sprite's outlines", true, {square, {P{Vector2f(2, 2)}, P{Vector2f(3, 2)}, P{Vector2f(2, 3)}}}, 2, 4},
            {"a sprite without outlines or pixels", true, {}, 1, 5},
            {"no sprite", false, {}, 1, 5},
        };
        for (const Case& c : cases)
        {
            Transform* t = Make(c.name);
            SpriteRenderer* renderer = static_cast<SpriteRenderer*>(
                GameObjectUtility::AddComponent(t->GetGameObject(), TypeOf<SpriteRenderer>()));
            Sprite* sprite = nullptr;
            if (c.sprite)
            {
                sprite = Object::Produce<Sprite>();
                sprite->Reset();
                StoredSpriteOutline stored{c.outlines};
                ReadThroughTypeTree(stored, "Sprite",
                                    [&](SafeBinaryRead& reader) { sprite->VirtualRedirectTransfer(reader); });
                ASSERT_EQ(c.outlines.size(), sprite->GetPhysicsShape().size()) << c.name;
                renderer->SetSprite(sprite->GetInstanceID());
            }
            PolygonCollider2D* polygon = static_cast<PolygonCollider2D*>(
                GameObjectUtility::AddComponent(t->GetGameObject(), TypeOf<PolygonCollider2D>()));
            ASSERT_EQ(c.paths, polygon->GetPathCount()) << c.name;
            ASSERT_EQ(c.firstPathPoints, polygon->GetPolygon().GetPath(0).size()) << c.name;
            if (!c.outlines.empty())
            {
                for (size_t i = 0; i < c.outlines[0].size(); ++i)
                    EXPECT_EQ(c.outlines[0][i].v, polygon->GetPolygon().GetPath(0)[i]) << c.name << " " << i;
            }
            GameObjectUtility::DestroyObjectHighLevel(&t->GetGameObject());
            if (sprite != nullptr)
                Object::DestroyAndFree(sprite);
        }
    }

    // A material's stored values are held to 0..100000; a contact mixes two materials'
    // frictions as the root of their product and takes the larger bounciness.
    struct StoredMaterial2D
    {
        float friction = 0.4f;
        float bounciness = 0.0f;
        static const char* GetTypeString() { return "PhysicsMaterial2D"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(friction, "friction");
            transfer.Transfer(bounciness, "bounciness");
        }
    };

    TEST_F(Physics2DModuleTest, StoredMaterialsAreHeldToTheirRangeAndMixPerContact)
    {
        struct Case
        {
            StoredMaterial2D stored;
            float friction, bounciness;
        } const cases[] = {
            {{-1.0f, 250000.0f}, 0.0f, 100000.0f},
            {{0.9f, 1.0f}, 0.9f, 1.0f},
            {{std::numeric_limits<float>::quiet_NaN(), -3.0f}, 0.0f, 0.0f},
        };
        for (const Case& c : cases)
        {
            PhysicsMaterial2D* material = Object::Produce<PhysicsMaterial2D>();
            material->Reset();
            StoredMaterial2D stored = c.stored;
            ReadThroughTypeTree(stored, "PhysicsMaterial2D",
                                [&](SafeBinaryRead& reader) { material->VirtualRedirectTransfer(reader); });
            material->CheckConsistency();
            EXPECT_EQ(c.friction, material->GetFriction()) << c.stored.friction;
            EXPECT_EQ(c.bounciness, material->GetBounciness()) << c.stored.bounciness;
            Object::DestroyAndFree(material);
        }
        EXPECT_FLOAT_EQ(0.6f, b2MixFriction(0.4f, 0.9f));
        EXPECT_EQ(1.0f, b2MixRestitution(1.0f, 0.0f));
        EXPECT_EQ(1.0f, b2MixRestitution(0.0f, 1.0f));
    }

    // Body types are 0..2: a stored 3 or a negative type would reach the solver as a type the
    // component's own static checks do not know, so it reads back as dynamic.
    TEST_F(Physics2DModuleTest, StoredBodyTypesOutsideTheThreeBecomeDynamic)
    {
        Rigidbody2D* rb = Object::Produce<Rigidbody2D>();
        rb->Reset();
        std::vector<uint8_t> dynamicBytes, kinematicBytes;
        WriteObjectToVector(*rb, dynamicBytes);
        rb->SetBodyType(Rigidbody2D::BodyType::Kinematic);
        WriteObjectToVector(*rb, kinematicBytes);
        ASSERT_EQ(dynamicBytes.size(), kinematicBytes.size());
        size_t at = 0;
        while (at < dynamicBytes.size() && dynamicBytes[at] == kinematicBytes[at])
            ++at;
        ASSERT_LT(at, dynamicBytes.size());
        for (int32_t stored : {3, -1, 4, 7, 1, 2})
        {
            std::vector<uint8_t> bytes = dynamicBytes;
            std::memcpy(bytes.data() + at, &stored, 4);
            Rigidbody2D* copy = Object::Produce<Rigidbody2D>();
            ReadObjectFromVector(*copy, bytes);
            copy->CheckConsistency();
            const int32_t expected = stored == 1 || stored == 2 ? stored : 0;
            EXPECT_EQ(expected, int32_t(copy->GetBodyType())) << "stored " << stored;
            Object::DestroyAndFree(copy);
        }
        Object::DestroyAndFree(rb);
    }

    TEST_F(Physics2DModuleTest, TheStepRefusesNegativeTimesAndStepsInsideItsOwnStep)
    {
        const int handle = PhysicsManager2D::GetDefaultPhysicsSceneHandle();
        PhysicsScene2D* scene = PhysicsManager2D::GetPhysicsScene(handle);
        EXPECT_TRUE(scene->IsEmpty());
        EXPECT_TRUE(PhysicsManager2D::Simulate(handle, -0.01f)) << "an empty scene is not stepped";
        Transform* box = Box("Box", Vector2f(0, 3), Vector2f(1, 1), true);
        EXPECT_FALSE(scene->IsEmpty());
        struct Case
        {
            float step;
            bool ran;
        };
        for (Case c : {Case{-0.01f, false}, Case{std::numeric_limits<float>::quiet_NaN(), false}, Case{0.0f, true},
                       Case{kDt, true}})
        {
            const float before = box->GetPosition().y;
            LoggedErrors().clear();
            EXPECT_EQ(c.ran, PhysicsManager2D::Simulate(handle, c.step)) << c.step;
            if (!c.ran)
            {
                EXPECT_EQ(before, box->GetPosition().y) << c.step;
            }
        }
        EXPECT_LT(box->GetPosition().y, 3.0f);
        EXPECT_TRUE(PhysicsManager2D::Simulate(999, kDt)) << "an unknown handle steps nothing";
        scene->SetSimulating(true);
        EXPECT_FALSE(PhysicsManager2D::Simulate(handle, kDt)) << "a step from inside a step";
        scene->SetSimulating(false);
    }

    // Scenes made after the default one are destroyed on request and their handles never come
    // back; the default scene is not, while the module runs: its bodies live in its world, and
    // the step and every query of the default handle go on finding it.
    TEST_F(Physics2DModuleTest, OnlyScenesOtherThanTheDefaultAreDestroyed)
    {
        const int handle = PhysicsManager2D::GetDefaultPhysicsSceneHandle();
        Transform* box = Box("Box", Vector2f(0, 3), Vector2f(1, 1), true);
        const int local = PhysicsManager2D::CreatePhysicsScene();
        EXPECT_GT(local, handle);
        ASSERT_NE(nullptr, PhysicsManager2D::GetPhysicsScene(local));
        PhysicsManager2D::DestroyPhysicsScene(local);
        EXPECT_EQ(nullptr, PhysicsManager2D::GetPhysicsScene(local));
        EXPECT_GT(PhysicsManager2D::CreatePhysicsScene(), local) << "a handle is never handed out again";

        PhysicsManager2D::DestroyPhysicsScene(handle);
        ASSERT_NE(nullptr, PhysicsManager2D::GetPhysicsScene(handle));
        EXPECT_EQ(handle, PhysicsManager2D::GetDefaultPhysicsSceneHandle());
        Step(5);
        EXPECT_LT(box->GetPosition().y, 3.0f) << "the body still falls in the default scene";
        EXPECT_TRUE(LoggedErrors().empty());

        // The module's clean-up frees every scene, a local one still loaded too: a start after
        // it finds none of them, and its new default scene takes a handle never used before.
        GameObjectUtility::DestroyObjectHighLevel(&box->GetGameObject());
        const int stillLoaded = PhysicsManager2D::CreatePhysicsScene();
        PhysicsManager2D::CleanupModule();
        EXPECT_EQ(nullptr, PhysicsManager2D::GetPhysicsScene(stillLoaded));
        EXPECT_EQ(nullptr, PhysicsManager2D::GetPhysicsScene(handle));
        PhysicsManager2D::InitializeModule();
        EXPECT_EQ(nullptr, PhysicsManager2D::GetPhysicsScene(stillLoaded));
        EXPECT_GT(PhysicsManager2D::GetDefaultPhysicsSceneHandle(), stillLoaded);
        EXPECT_NE(nullptr, PhysicsManager2D::GetDefaultPhysicsScene());
    }

    // Which pairs the scene's filter lets touch: a dynamic box dropped onto a ground box of
    // each kind, with layers the matrix may keep apart.
    TEST_F(Physics2DModuleTest, TheContactFilterKeepsApartWhatMustNotTouch)
    {
        struct Case
        {
            const char* name;
            Rigidbody2D::BodyType fallerType;
            bool groundTrigger;
            bool fullKinematic;
            bool ignoreLayers;
            bool groundDisabled;
            bool touches;
        };
        const Case cases[] = {
            {"dynamic on static", Rigidbody2D::BodyType::Dynamic, false, false, false, false, true},
            {"layers ignored", Rigidbody2D::BodyType::Dynamic, false, false, true, false, false},
            {"ground disabled", Rigidbody2D::BodyType::Dynamic, false, false, false, true, false},
            {"kinematic on static", Rigidbody2D::BodyType::Kinematic, false, false, false, false, false},
            {"kinematic, full contacts", Rigidbody2D::BodyType::Kinematic, false, true, false, false, true},
            {"kinematic on a trigger", Rigidbody2D::BodyType::Kinematic, true, false, false, false, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            settings->IgnoreLayerCollision(3, 5, c.ignoreLayers);
            Transform* ground = Box("Ground", Vector2f(0, 0), Vector2f(4, 1), false, 3);
            ColliderOf<PolygonCollider2D>(ground)->SetIsTrigger(c.groundTrigger);
            ColliderOf<PolygonCollider2D>(ground)->SetEnabled(!c.groundDisabled);
            Transform* faller = Box("Faller", Vector2f(0, 0.8f), Vector2f(1, 1), true, 5);
            BodyOf(faller)->SetBodyType(c.fallerType);
            BodyOf(faller)->SetUseFullKinematicContacts(c.fullKinematic);
            BodyOf(faller)->SetVelocity(Vector2f(0, -1));
            Step(3);
            bool touching = false;
            for (b2ContactEdge* e = BodyOf(faller)->GetBody()->GetContactList(); e != nullptr; e = e->next)
                touching = touching || e->contact->IsTouching();
            EXPECT_EQ(c.touches, touching);
            Destroy(faller);
            Destroy(ground);
        }
    }

    // A collider goes where its body is: on the ground without one, onto a body added later
    // and back to the ground when the body goes; a concave path becomes convex pieces.
    TEST_F(Physics2DModuleTest, CollidersMoveBetweenTheGroundAndBodies)
    {
        PhysicsScene2D* scene = PhysicsManager2D::GetDefaultPhysicsScene();
        Transform* t = Make("L");
        t->SetPosition(Vector3f(2, 1, 0));
        PolygonCollider2D* polygon = Add<PolygonCollider2D>(t);
        const Vector2f l[] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
        polygon->SetPath(0, l, 6);
        ASSERT_GE(polygon->GetFixtures().size(), 2u) << "a concave path splits";
        float area = 0.0f;
        for (b2Fixture* f : polygon->GetFixtures())
        {
            EXPECT_EQ(scene->GetGroundBody(), f->GetBody());
            const b2PolygonShape* piece = static_cast<const b2PolygonShape*>(f->GetShape());
            EXPECT_LE(piece->m_count, 8);
            b2MassData mass;
            piece->ComputeMass(&mass, 1.0f);
            area += mass.mass;
        }
        EXPECT_NEAR(3.0f, area, 0.003f) << "the pieces cover the L";
        float left = 1e9f;
        for (b2Fixture* f : polygon->GetFixtures())
        {
            const b2PolygonShape* piece = static_cast<const b2PolygonShape*>(f->GetShape());
            for (int v = 0; v < piece->m_count; ++v)
                left = std::min(left, piece->m_vertices[v].x);
        }
        EXPECT_NEAR(2.0f, left, 1e-5f) << "on the ground in world space";
        Rigidbody2D* rb = Add<Rigidbody2D>(t);
        ASSERT_FALSE(polygon->GetFixtures().empty());
        EXPECT_EQ(rb->GetBody(), polygon->GetBody()) << "moved onto the new body";
        EXPECT_EQ(rb, polygon->GetAttachedRigidbody(false));
        GameObjectUtility::DestroyObjectHighLevel(rb);
        ASSERT_FALSE(polygon->GetFixtures().empty());
        EXPECT_EQ(scene->GetGroundBody(), polygon->GetBody()) << "back on the ground";
        const Vector2f tooFew[] = {{0, 0}, {1, 0}};
        polygon->SetPathCount(0);
        EXPECT_TRUE(polygon->GetFixtures().empty());
        polygon->SetPath(0, tooFew, 2);
        EXPECT_TRUE(polygon->GetFixtures().empty()) << "fewer than 3 points make nothing";
    }

    TEST_F(Physics2DModuleTest, EdgePointsWithinTheWeldDistanceAreDropped)
    {
        Transform* t = Edge("Edge", {{0, 0}, {0.001f, 0}, {1, 0}});
        EdgeCollider2D* edge = ColliderOf<EdgeCollider2D>(t);
        ASSERT_EQ(1u, edge->GetFixtures().size());
        const b2ChainShape* chain = static_cast<const b2ChainShape*>(edge->GetFixtures()[0]->GetShape());
        EXPECT_EQ(2, chain->m_count);
        EXPECT_NEAR(settings->GetDefaultContactOffset(), chain->m_radius, 1e-7f);
        const Vector2f same[] = {{0, 0}, {0, 0}};
        EXPECT_TRUE(edge->SetPoints(same, 2));
        EXPECT_TRUE(edge->GetFixtures().empty());
        EXPECT_FALSE(edge->SetPoints(same, 1)) << "one point is refused";
        EXPECT_EQ(2u, edge->GetPoints().size());
    }

    // An edge collider added beside a renderer spans the renderer's width, in the object's own
    // space, along the line through the bounds' centre; a renderer narrower than the weld
    // distance, with empty bounds (no sprite), or none leaves the unit segment.
    TEST_F(Physics2DModuleTest, AnEdgeColliderBesideARendererSpansItsWidth)
    {
        RegisterSpriteRendererClass();
        TypeManager::InitializeAllTypes();
        enum class Drawn
        {
            Nothing,
            EmptyRenderer,
            Sprite,
        };
        // A sprite of 100 pixels a unit; the pivot moves the bounds' centre off the origin.
        struct Case
        {
            const char* name;
            Drawn drawn;
            Vector2f pixels, pivot;
            Vector3f scale;
            Vector2f first, last;
        } const cases[] = {
            {"4 wide around (1, 2)", Drawn::Sprite, {400, 100}, {0.25f, -1.5f}, {1, 1, 1}, {-1, 2}, {3, 2}},
            {"the same on a scaled object", Drawn::Sprite, {400, 100}, {0.25f, -1.5f}, {3, 2, 1}, {-1, 2}, {3, 2}},
            {"narrower than the weld distance",
             Drawn::Sprite,
             {0.001f, 100},
             {0.5f, -1.5f},
             {1, 1, 1},
             {-0.5f, 0},
             {0.5f, 0}},
            {"empty bounds", Drawn::EmptyRenderer, {}, {}, {1, 1, 1}, {-0.5f, 0}, {0.5f, 0}},
            {"no renderer", Drawn::Nothing, {}, {}, {1, 1, 1}, {-0.5f, 0}, {0.5f, 0}},
        };
        for (const Case& c : cases)
        {
            Transform* t = Make(c.name);
            t->SetPosition(Vector3f(10, -4, 0));
            t->SetLocalScale(c.scale);
            Sprite* sprite = nullptr;
            if (c.drawn != Drawn::Nothing)
            {
                SpriteRenderer* renderer = Add<SpriteRenderer>(t);
                if (c.drawn == Drawn::Sprite)
                {
                    sprite = Object::Produce<Sprite>();
                    sprite->Reset();
                    sprite->SetRect(Rectf(0, 0, c.pixels.x, c.pixels.y));
                    sprite->SetPixelsToUnits(100.0f);
                    sprite->SetPivot(c.pivot);
                    renderer->SetSprite(sprite->GetInstanceID());
                }
            }
            EdgeCollider2D* edge = Add<EdgeCollider2D>(t);
            ASSERT_EQ(2u, edge->GetPoints().size()) << c.name;
            EXPECT_NEAR(c.first.x, edge->GetPoints()[0].x, 1e-5f) << c.name;
            EXPECT_NEAR(c.first.y, edge->GetPoints()[0].y, 1e-5f) << c.name;
            EXPECT_NEAR(c.last.x, edge->GetPoints()[1].x, 1e-5f) << c.name;
            EXPECT_NEAR(c.last.y, edge->GetPoints()[1].y, 1e-5f) << c.name;
            GameObjectUtility::DestroyObjectHighLevel(&t->GetGameObject());
            if (sprite != nullptr)
                Object::DestroyAndFree(sprite);
        }
    }

    // The polygon message hands each collider of the object the polygon's first path; one
    // without paths leaves them as they were.
    TEST_F(Physics2DModuleTest, ThePolygonMessageShapesEdgeAndPolygonCollidersFromItsFirstPath)
    {
        Transform* t = Edge("Shaped", {{0, 0}, {1, 0}});
        EdgeCollider2D* edge = ColliderOf<EdgeCollider2D>(t);
        PolygonCollider2D* polygon = Add<PolygonCollider2D>(t);
        Polygon2D none;
        t->GetGameObject().SendMessage(kSetPolygon2D, &none, nullptr);
        ASSERT_EQ(2u, edge->GetPoints().size());
        EXPECT_EQ(Vector2f(1, 0), edge->GetPoints()[1]);
        EXPECT_EQ(5u, polygon->GetPolygon().GetPath(0).size()) << "still the pentagon";

        Polygon2D shape;
        shape.SetPathCount(2);
        for (const Vector2f& p : {Vector2f(0, 0), Vector2f(2, 0), Vector2f(2, 2)})
            shape.GetPath(0).push_back(p);
        for (const Vector2f& p : {Vector2f(5, 5), Vector2f(6, 5), Vector2f(6, 6)})
            shape.GetPath(1).push_back(p);
        t->GetGameObject().SendMessage(kSetPolygon2D, &shape, nullptr);
        ASSERT_EQ(3u, edge->GetPoints().size());
        EXPECT_EQ(Vector2f(2, 2), edge->GetPoints()[2]);
        ASSERT_EQ(1u, edge->GetFixtures().size()) << "rebuilt";
        EXPECT_EQ(3, static_cast<const b2ChainShape*>(edge->GetFixtures()[0]->GetShape())->m_count);
        ASSERT_EQ(3u, polygon->GetPolygon().GetPath(0).size());
        EXPECT_EQ(Vector2f(2, 2), polygon->GetPolygon().GetPath(0)[2]);
    }

    // The composite messages reach no script and take no mask bit; a collider takes them and,
    // with no composite component to hand its shapes to, keeps its fixtures.
    TEST_F(Physics2DModuleTest, CompositeMessagesReachCollidersAndLeaveTheirShapes)
    {
        Transform* t = Box("Gathered", Vector2f(0, 0), Vector2f(1, 1), true);
        PolygonCollider2D* collider = ColliderOf<PolygonCollider2D>(t);
        ASSERT_NE(nullptr, collider);
        const size_t fixtures = collider->GetFixtures().size();
        ASSERT_GT(fixtures, 0u);
        for (const char* name : {"OnCompositeColliderAdded", "OnCompositeColliderRemoved"})
        {
            SCOPED_TRACE(name);
            const MessageIdentifier* message = MessageIdentifier::FindMessageByName(name);
            ASSERT_NE(nullptr, message);
            EXPECT_EQ(int32_t(MessageIdentifier::kNoOptions), message->options);
            EXPECT_EQ(-1, message->maskBit);
            EXPECT_TRUE(GetMessageHandler().HasMessageCallback(collider->GetRuntimeTypeIndex(), message->messageID));
            t->GetGameObject().SendMessage(*message, static_cast<Object*>(nullptr), nullptr);
            EXPECT_EQ(fixtures, collider->GetFixtures().size());
            EXPECT_EQ(BodyOf(t)->GetBody(), collider->GetFixtures()[0]->GetBody());
        }
    }

    // The edge's temporary chain comes from the scene's block allocator; a copy of a chain
    // takes its own vertices and ghost vertices, and goes back to the allocator it came from.
    TEST_F(Physics2DModuleTest, TemporaryChainShapesCopyTheirSourceAndReturnTheirBlock)
    {
        PhysicsScene2D* scene = PhysicsManager2D::GetDefaultPhysicsScene();
        b2ChainShape* source = Collider2D::CreateChainShape(scene, nullptr);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(0, source->m_count);
        EXPECT_FLOAT_EQ(settings->GetDefaultContactOffset(), source->m_radius);
        const b2Vec2 points[] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 1)};
        source->CreateChain(points, 3);
        source->m_radius = 0.25f;
        source->SetPrevVertex(b2Vec2(-1, 0));
        b2ChainShape* copy = Collider2D::CreateChainShape(scene, source);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->m_vertices, source->m_vertices);
        EXPECT_EQ(3, copy->m_count);
        EXPECT_EQ(2.0f, copy->m_vertices[2].x);
        EXPECT_EQ(0.25f, copy->m_radius);
        EXPECT_TRUE(copy->m_hasPrevVertex);
        EXPECT_FALSE(copy->m_hasNextVertex);
        Collider2D::DestroyTemporaryShape(scene, source);
        // A freed block is the next one served of its size class.
        b2ChainShape* again = Collider2D::CreateChainShape(scene, nullptr);
        EXPECT_EQ(static_cast<void*>(again), static_cast<void*>(source));
        Collider2D::DestroyTemporaryShape(scene, again);
        Collider2D::DestroyTemporaryShape(scene, copy);
        EXPECT_EQ(Collider2D::CreateChainShape(nullptr, nullptr), nullptr);
    }

    // Scripts and the write-back: a transform moved by a script moves its body before the
    // next step, a body that went non-finite comes back at the origin, and a transform tilted
    // about x keeps its tilt while its angle about z follows the body.
    TEST_F(Physics2DModuleTest, TransformsAndBodiesFollowEachOther)
    {
        Transform* box = Box("Box", Vector2f(0, 0), Vector2f(1, 1), true);
        BodyOf(box)->SetBodyType(Rigidbody2D::BodyType::Kinematic);
        box->SetPosition(Vector3f(4, 5, 2));
        PhysicsManager2D::SyncTransforms();
        EXPECT_FLOAT_EQ(4.0f, BodyOf(box)->GetBody()->GetPosition().x);
        EXPECT_FLOAT_EQ(5.0f, BodyOf(box)->GetBody()->GetPosition().y);
        box->SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), 0.5f));
        BodyOf(box)->GetBody()->SetAngularVelocity(1.0f);
        Step();
        const Quaternionf q = box->GetRotation();
        const Vector3f up = RotateVectorByQuat(q, Vector3f(0, 0, 1));
        EXPECT_NEAR(std::cos(0.5f), std::fabs(up.z), 1e-4f) << "tilt about x kept";
        EXPECT_NEAR(kDt, BodyOf(box)->GetBody()->GetAngle(), 1e-5f);
        EXPECT_FLOAT_EQ(2.0f, box->GetPosition().z) << "z is the transform's";
        BodyOf(box)->GetBody()->SetTransform(b2Vec2(std::numeric_limits<float>::quiet_NaN(), 1), 0);
        Step();
        EXPECT_EQ(0.0f, box->GetPosition().x);
        EXPECT_EQ(0.0f, box->GetPosition().y);
    }

    // A kinematic body under a falling body is carried by its transform: the write-back puts
    // its body where the parent took it. Under a sleeping parent nothing carries it, so its
    // transform follows its own body instead.
    TEST_F(Physics2DModuleTest, AKinematicChildRidesItsParentOnlyWhileTheParentIsAwake)
    {
        Transform* parent = Box("Parent", Vector2f(0, 5), Vector2f(1, 1), true);
        Transform* child = Box("Child", Vector2f(3, 5), Vector2f(1, 1), true);
        BodyOf(child)->SetBodyType(Rigidbody2D::BodyType::Kinematic);
        child->SetParent(parent);
        PhysicsManager2D::SyncTransforms();
        ASSERT_EQ(BodyOf(parent), BodyOf(child)->GetParentRigidbody());
        Step(5);
        ASSERT_LT(parent->GetPosition().y, 5.0f) << "the parent fell";
        EXPECT_NEAR(child->GetPosition().y, BodyOf(child)->GetBody()->GetPosition().y, 1e-5f);
        EXPECT_NEAR(parent->GetPosition().y, child->GetPosition().y, 1e-5f) << "carried, not left at 5";
        EXPECT_FALSE(BodyOf(child)->IsSleeping()) << "a carried body is woken";

        BodyOf(parent)->GetBody()->SetAwake(false);
        const Vector3f before = child->GetPosition();
        BodyOf(child)->SetVelocity(Vector2f(1, 0));
        Step();
        ASSERT_TRUE(BodyOf(parent)->IsSleeping());
        EXPECT_NEAR(before.x + kDt, child->GetPosition().x, 1e-5f) << "the transform follows the child's body";
        EXPECT_NEAR(before.y, child->GetPosition().y, 1e-5f);
    }

    // The frame's interpolation brings the worlds up to date with moved transforms only when a
    // body of the scene interpolates or extrapolates; a static body's setting does not count.
    TEST_F(Physics2DModuleTest, TheFramesInterpolationSyncsOnlyWhenABodyMovesBetweenSteps)
    {
        Transform* wall = Box("Wall", Vector2f(0, 0), Vector2f(1, 1), true);
        BodyOf(wall)->SetBodyType(Rigidbody2D::BodyType::Static);
        BodyOf(wall)->SetInterpolation(Rigidbody2D::Interpolation::Interpolate);
        Transform* box = Box("Box", Vector2f(10, 0), Vector2f(1, 1), true);
        BodyOf(box)->SetBodyType(Rigidbody2D::BodyType::Kinematic);
        Step();
        box->SetPosition(Vector3f(13, 0, 0));
        PhysicsManager2D::Interpolate();
        EXPECT_FLOAT_EQ(10.0f, BodyOf(box)->GetBody()->GetPosition().x) << "no body interpolates";
        BodyOf(box)->SetInterpolation(Rigidbody2D::Interpolation::Extrapolate);
        PhysicsManager2D::Interpolate();
        EXPECT_FLOAT_EQ(13.0f, BodyOf(box)->GetBody()->GetPosition().x) << "the box extrapolates";
    }

    // What a particle system asks of the 2D body that carries it, through the module's
    // service: the body's velocity (z 0), its transform's position and whether it is
    // kinematic; nothing for a game object without a body.
    TEST_F(Physics2DModuleTest, AParticleEmitterReadsTheBodyOnItsGameObject)
    {
        Physics2DModule::Initialize();
        Transform* carrier = Box("Carrier", Vector2f(1, 2), Vector2f(1, 1), true);
        BodyOf(carrier)->SetVelocity(Vector2f(3, -2));
        ParticleEmitterBody found;
        ASSERT_TRUE(Physics2DService::Get().FindParticleEmitterBody2D(carrier->GetGameObjectPtr(), found));
        EXPECT_FLOAT_EQ(3.0f, found.velocity[0]);
        EXPECT_FLOAT_EQ(-2.0f, found.velocity[1]);
        EXPECT_EQ(0.0f, found.velocity[2]);
        EXPECT_FLOAT_EQ(2.0f, found.position[1]);
        EXPECT_FALSE(found.kinematic);
        BodyOf(carrier)->SetBodyType(Rigidbody2D::BodyType::Kinematic);
        ASSERT_TRUE(Physics2DService::Get().FindParticleEmitterBody2D(carrier->GetGameObjectPtr(), found));
        EXPECT_TRUE(found.kinematic);
        EXPECT_FALSE(Physics2DService::Get().FindParticleEmitterBody2D(Make("Bare")->GetGameObjectPtr(), found));
    }

    // The pointer ray through a camera picks the nearest 2D collider in the camera's masks,
    // never layer 2, through the module's service.
    TEST_F(Physics2DModuleTest, CameraRaysPickTheNearestColliderInTheCamerasMasks)
    {
        RegisterCameraClass();
        Physics2DModule::Initialize();
        EXPECT_FALSE(Physics2DService::IsNull());
        Transform* eye = Make("Eye");
        eye->SetPosition(Vector3f(0, 0, -10));
        Camera* camera = Add<Camera>(eye);
        ASSERT_NE(nullptr, camera);
        Transform* near = Box("Near", Vector2f(0, 0), Vector2f(1, 1), false, 8);
        Transform* far = Box("Far", Vector2f(0, 0), Vector2f(1, 1), false, 0);
        far->SetPosition(Vector3f(0, 0, 2));
        Transform* hidden = Box("Hidden", Vector2f(0, 0), Vector2f(1, 1), false, 2);
        hidden->SetPosition(Vector3f(0, 0, -1));
        PhysicsManager2D::SyncTransforms();
        const Ray ray(Vector3f(0, 0, -10), Vector3f(0, 0, 1));
        struct Case
        {
            uint32_t cullingMask;
            GameObject* hit;
        };
        for (Case c : {Case{0xFFFFFFFFu, &near->GetGameObject()}, Case{~(1u << 8), &far->GetGameObject()},
                       Case{1u << 2, nullptr}})
        {
            camera->SetCullingMask(c.cullingMask);
            EXPECT_EQ(c.hit, CameraRaycast(RaycastWorld::k2D, camera, ray, 100.0f)) << c.cullingMask;
        }
        camera->SetCullingMask(0xFFFFFFFFu);
        EXPECT_EQ(nullptr, CameraRaycast(RaycastWorld::k2D, camera, Ray(Vector3f(3, 0, -10), Vector3f(0, 0, 1)), 100))
            << "beside every collider";
        EXPECT_EQ(nullptr, CameraRaycast(RaycastWorld::k2D, camera, ray, 5.0f)) << "too short";
    }

    // A pick names the game object of the body a collider is attached to, not the collider's
    // own: the mouse messages go to the body.
    TEST_F(Physics2DModuleTest, CameraRaysNameTheBodyAChildColliderIsPartOf)
    {
        RegisterCameraClass();
        Physics2DModule::Initialize();
        Transform* eye = Make("Eye");
        eye->SetPosition(Vector3f(0, 0, -10));
        Camera* camera = Add<Camera>(eye);
        ASSERT_NE(nullptr, camera);
        Transform* body = Box("Body", Vector2f(5, 0), Vector2f(1, 1), true);
        BodyOf(body)->SetBodyType(Rigidbody2D::BodyType::Kinematic);
        Transform* child = Box("Child", Vector2f(0, 0), Vector2f(1, 1));
        child->SetParent(body);
        PhysicsManager2D::SyncTransforms();
        ASSERT_EQ(BodyOf(body)->GetBody(), ColliderOf<PolygonCollider2D>(child)->GetBody());
        EXPECT_EQ(&body->GetGameObject(),
                  CameraRaycast(RaycastWorld::k2D, camera, Ray(Vector3f(0, 0, -10), Vector3f(0, 0, 1)), 100.0f));
        EXPECT_EQ(&body->GetGameObject(),
                  CameraRaycast(RaycastWorld::k2D, camera, Ray(Vector3f(5, 0, -10), Vector3f(0, 0, 1)), 100.0f))
            << "the body's own collider";
    }

    // A body switched to start asleep while at rest sleeps at once, and a pair its world finds
    // before the next solve does not wake it (the near box's fat box overlaps it, the boxes do
    // not touch); switched back to start awake, the next such pair wakes it.
    TEST_F(Physics2DModuleTest, ASleepModeOfStartAsleepKeepsTheBodyAsleepForNewPairs)
    {
        Transform* sleeper = Box("Sleeper", Vector2f(0, 0), Vector2f(1, 1), true);
        Rigidbody2D* rb = BodyOf(sleeper);
        rb->SetGravityScale(0.0f);
        Step();
        rb->SetSleepMode(Rigidbody2D::SleepMode::StartAsleep);
        ASSERT_TRUE(rb->IsSleeping());
        BodyOf(Box("Near", Vector2f(1.05f, 0), Vector2f(1, 1), true))->SetGravityScale(0.0f);
        Step();
        EXPECT_TRUE(rb->IsSleeping());

        rb->SetSleepMode(Rigidbody2D::SleepMode::StartAwake);
        ASSERT_TRUE(rb->IsSleeping());
        BodyOf(Box("Other", Vector2f(-1.05f, 0), Vector2f(1, 1), true))->SetGravityScale(0.0f);
        Step();
        EXPECT_FALSE(rb->IsSleeping());
    }

    // A body made by a load or an activation starts as its sleeping mode says, whatever
    // refreshing its colliders does; an instantiated or animated body is woken.
    TEST_F(Physics2DModuleTest, ALoadedOrActivatedBodyStartsAsItsSleepingModeSays)
    {
        const struct
        {
            const char* what;
            Rigidbody2D::SleepMode sleep;
            Rigidbody2D::BodyType type;
            int mode;
            bool asleep;
        } cases[] = {
            {"loaded, start asleep", Rigidbody2D::SleepMode::StartAsleep, Rigidbody2D::BodyType::Dynamic,
             kDidLoadFromDisk | kDidLoadThreaded, true},
            {"activated, start asleep", Rigidbody2D::SleepMode::StartAsleep, Rigidbody2D::BodyType::Dynamic,
             kActivateAwakeFromLoad, true},
            {"loaded, static", Rigidbody2D::SleepMode::StartAwake, Rigidbody2D::BodyType::Static, kDidLoadFromDisk,
             true},
            {"loaded, start awake", Rigidbody2D::SleepMode::StartAwake, Rigidbody2D::BodyType::Dynamic,
             kDidLoadFromDisk, false},
            {"activated, start awake", Rigidbody2D::SleepMode::StartAwake, Rigidbody2D::BodyType::Dynamic,
             kActivateAwakeFromLoad, false},
            {"instantiated, start asleep", Rigidbody2D::SleepMode::StartAsleep, Rigidbody2D::BodyType::Dynamic,
             kDidLoadFromDisk | kInstantiateOrCreateFromCodeAwakeFromLoad | kActivateAwakeFromLoad, false},
            {"activated, never sleep", Rigidbody2D::SleepMode::NeverSleep, Rigidbody2D::BodyType::Dynamic,
             kActivateAwakeFromLoad, false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.what);
            Transform* t = Box(c.what, Vector2f(0, 0), Vector2f(1, 1), true);
            Rigidbody2D* rb = BodyOf(t);
            rb->SetGravityScale(0.0f);
            rb->SetBodyType(c.type);
            rb->SetSleepMode(c.sleep);
            // The body goes while its object stays active, and is made again by the awake.
            rb->Deactivate(kNormalDeactivate);
            ASSERT_FALSE(rb->IsSleeping()) << "no body";
            rb->AwakeFromLoad(AwakeFromLoadMode(c.mode));
            EXPECT_EQ(c.asleep, rb->IsSleeping());
            if (c.asleep && c.type == Rigidbody2D::BodyType::Dynamic)
            {
                rb->AwakeFromLoad(kAnimationAwakeFromLoad);
                EXPECT_FALSE(rb->IsSleeping()) << "an animated write wakes it";
            }
            GameObjectUtility::DestroyObjectHighLevel(&t->GetGameObject());
        }
    }

    // A new gravity reaches every world and wakes the dynamic bodies it pulls on; no gravity
    // pulls on nothing, so it wakes nobody.
    TEST_F(Physics2DModuleTest, ANewGravityWakesOnlyTheBodiesItPullsOn)
    {
        Rigidbody2D* pulled = BodyOf(Box("Pulled", Vector2f(0, 0), Vector2f(1, 1), true));
        Rigidbody2D* floating = BodyOf(Box("Floating", Vector2f(3, 0), Vector2f(1, 1), true));
        floating->SetGravityScale(0.0f);
        Rigidbody2D* kinematic = BodyOf(Box("Kinematic", Vector2f(6, 0), Vector2f(1, 1), true));
        kinematic->SetBodyType(Rigidbody2D::BodyType::Kinematic);
        auto sleepAll = [&]
        {
            for (Rigidbody2D* rb : {pulled, floating, kinematic})
                rb->GetBody()->SetAwake(false);
        };
        sleepAll();
        settings->SetGravity(Vector2f(0, 0));
        EXPECT_TRUE(pulled->IsSleeping());
        EXPECT_TRUE(floating->IsSleeping());
        EXPECT_EQ(0.0f, PhysicsManager2D::GetDefaultPhysicsScene()->GetWorld()->GetGravity().y);
        settings->SetGravity(Vector2f(0, -1));
        EXPECT_FALSE(pulled->IsSleeping());
        EXPECT_TRUE(floating->IsSleeping()) << "a gravity scale of 0";
        EXPECT_TRUE(kinematic->IsSleeping());
        EXPECT_EQ(-1.0f, PhysicsManager2D::GetDefaultPhysicsScene()->GetWorld()->GetGravity().y);
    }

    // A static body moved by its transform wakes what rests on it, which then falls after it.
    TEST_F(Physics2DModuleTest, MovingAStaticBodyWakesTheBodiesOnIt)
    {
        Transform* platform = Box("Platform", Vector2f(0, -0.5f), Vector2f(10, 1), true);
        BodyOf(platform)->SetBodyType(Rigidbody2D::BodyType::Static);
        Transform* crate = Box("Crate", Vector2f(0, 1), Vector2f(1, 1), true);
        for (int step = 0; step < 500 && !BodyOf(crate)->IsSleeping(); ++step)
            Step();
        ASSERT_TRUE(BodyOf(crate)->IsSleeping());
        platform->SetPosition(Vector3f(0, -2.5f, 0));
        PhysicsManager2D::SyncTransforms();
        EXPECT_FALSE(BodyOf(crate)->IsSleeping());
        Step(30);
        EXPECT_LT(crate->GetPosition().y, 0.0f) << "it fell after the platform";
    }

    // The animator's root motion goes to the 2D body, not its transform: a kinematic body is
    // put where the motion takes it, a dynamic one gets the velocity that carries it there over
    // the frame and turns there; a static body and a motion already handled are left alone.
    TEST_F(Physics2DModuleTest, RootMotionMovesTheBodyRatherThanItsTransform)
    {
        ScopedTimeManager time; // frames of 0.02 s
        ASSERT_NE(nullptr, time.Get());
        const MessageIdentifier* move = MessageIdentifier::FindMessageByName("OnAnimatorMoveBuiltin");
        ASSERT_NE(nullptr, move);
        const float half = std::sqrt(0.5f);
        const Quaternionf quarterZ(0, 0, half, half);
        const auto send =
            [&](Transform* t, const Vector3f& delta, const Quaternionf& turn, float gravityWeight, bool handled = false)
        {
            RootMotionData motion;
            motion.deltaPosition = delta;
            motion.deltaRotation = turn;
            motion.gravityWeight = gravityWeight;
            motion.handled = handled;
            t->GetGameObject().SendMessage(*move, &motion, nullptr);
            return motion.handled;
        };

        Transform* carried = Box("Carried", Vector2f(0, 5), Vector2f(1, 1), true);
        BodyOf(carried)->SetBodyType(Rigidbody2D::BodyType::Kinematic);
        EXPECT_TRUE(send(carried, Vector3f(1, 0, 0), quarterZ, 0.0f));
        EXPECT_NEAR(1.0f, BodyOf(carried)->GetBody()->GetPosition().x, 1e-5f);
        EXPECT_NEAR(1.5707963f, BodyOf(carried)->GetBody()->GetAngle(), 1e-5f);
        EXPECT_NEAR(0.0f, carried->GetPosition().x, 1e-5f) << "the transform follows at the step";

        // 0.02 m in a frame of 0.02 s: 1 m/s; the gravity weight keeps the body's fall.
        Transform* walker = Box("Walker", Vector2f(10, 5), Vector2f(1, 1), true);
        BodyOf(walker)->GetBody()->SetLinearVelocity(b2Vec2(0.0f, -3.0f));
        EXPECT_TRUE(send(walker, Vector3f(0.02f, 0, 0), Quaternionf(0, 0, 0, 1), 1.0f));
        EXPECT_NEAR(1.0f, BodyOf(walker)->GetVelocity().x, 1e-5f);
        EXPECT_NEAR(-3.0f, BodyOf(walker)->GetVelocity().y, 1e-5f);
        // Without the weight the motion's own y (none) replaces the fall.
        EXPECT_TRUE(send(walker, Vector3f(0.02f, 0, 0), quarterZ, 0.0f));
        EXPECT_NEAR(0.0f, BodyOf(walker)->GetVelocity().y, 1e-5f);
        EXPECT_GT(BodyOf(walker)->GetBody()->GetAngularVelocity(), 0.0f) << "it turns toward the quarter turn";

        Transform* wall = Box("Wall", Vector2f(-10, 5), Vector2f(1, 1), true);
        BodyOf(wall)->SetBodyType(Rigidbody2D::BodyType::Static);
        EXPECT_FALSE(send(wall, Vector3f(1, 0, 0), quarterZ, 0.0f));
        EXPECT_NEAR(-10.0f, BodyOf(wall)->GetBody()->GetPosition().x, 1e-5f);
        EXPECT_TRUE(send(carried, Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1), 0.0f, true));
        EXPECT_NEAR(1.0f, BodyOf(carried)->GetBody()->GetPosition().x, 1e-5f) << "handled already";
    }

    // A scene made while there are no 2D settings has a world without gravity, and no scene
    // is empty once a collider adds a fixture to it.
    TEST_F(Physics2DModuleTest, ANewSceneTakesItsGravityFromTheSettingsOrNone)
    {
        {
            PhysicsScene2D scene(99);
            EXPECT_EQ(settings->GetGravity().y, scene.GetWorld()->GetGravity().y);
        }
        SetManagerInContext(kPhysics2DSettings, nullptr);
        {
            PhysicsScene2D scene(100);
            EXPECT_EQ(0.0f, scene.GetWorld()->GetGravity().x);
            EXPECT_EQ(0.0f, scene.GetWorld()->GetGravity().y);
            EXPECT_TRUE(scene.IsEmpty());
            // A world made again answers its new ground body: static, asleep, at the origin,
            // turning and moving along neither axis.
            b2Body* ground = scene.CreateWorld();
            ASSERT_NE(nullptr, ground);
            EXPECT_EQ(scene.GetGroundBody(), ground);
            EXPECT_EQ(b2_staticBody, ground->GetType());
            EXPECT_FALSE(ground->IsAwake());
            EXPECT_TRUE(ground->IsSleepingAllowed());
            EXPECT_TRUE(ground->IsFixedRotation());
            EXPECT_NE(0, ground->m_flags & b2Body::e_freezeXFlag);
            EXPECT_NE(0, ground->m_flags & b2Body::e_freezeYFlag);
            EXPECT_EQ(0.0f, ground->GetPosition().x);
            EXPECT_TRUE(scene.IsEmpty());
        }
        SetManagerInContext(kPhysics2DSettings, settings);
    }

    // The ray and point queries over three boxes on the x axis (left faces at x 5, 8 and 11;
    // the second a trigger on layer 3 at z 0.5, the third on layer 4 at z 2): a table of
    // filters and distances against the colliders reported, nearest first.
    TEST_F(Physics2DModuleTest, RayAndPointQueriesFollowTheirFilters)
    {
        Transform* a = Box("A", Vector2f(5.5f, 0), Vector2f(1, 1));
        Transform* b = Box("B", Vector2f(8.5f, 0), Vector2f(1, 1), false, 3);
        b->SetPosition(Vector3f(8.5f, 0, 0.5f));
        ColliderOf<PolygonCollider2D>(b)->SetIsTrigger(true);
        Transform* c = Box("C", Vector2f(11.5f, 0), Vector2f(1, 1), false, 4);
        c->SetPosition(Vector3f(11.5f, 0, 2));
        PhysicsManager2D::SyncTransforms();
        PhysicsScene2D* scene = PhysicsManager2D::GetDefaultPhysicsScene();
        const float inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const auto id = [&](Transform* t) { return ColliderOf<PolygonCollider2D>(t)->GetInstanceID(); };
        ContactFilter2D all;
        all.useTriggers = 1;
        ContactFilter2D noTriggers;
        ContactFilter2D layer4 = all;
        layer4.useLayerMask = 1;
        layer4.layerMask = 1 << 4;
        ContactFilter2D depth = all;
        depth.useDepth = 1;
        depth.minDepth = 1;
        depth.maxDepth = 0;
        ContactFilter2D outside = depth;
        outside.useOutsideDepth = 1;
        ContactFilter2D infiniteDepth = all;
        infiniteDepth.useDepth = 1;
        infiniteDepth.minDepth = -inf;
        infiniteDepth.maxDepth = inf;
        struct Case
        {
            const char* name;
            Vector2f origin, direction;
            float distance;
            const ContactFilter2D* filter;
            std::vector<int32_t> hits;
        };
        const Case cases[] = {
            {"every collider", {0, 0}, {1, 0}, inf, &all, {id(a), id(b), id(c)}},
            {"triggers left out", {0, 0}, {1, 0}, inf, &noTriggers, {id(a), id(c)}},
            {"layer mask", {0, 0}, {1, 0}, inf, &layer4, {id(c)}},
            {"depth range ordered", {0, 0}, {1, 0}, inf, &depth, {id(a), id(b)}},
            {"outside the depth range", {0, 0}, {1, 0}, inf, &outside, {id(c)}},
            {"infinite depths", {0, 0}, {1, 0}, inf, &infiniteDepth, {id(a), id(b), id(c)}},
            {"distance stops short", {0, 0}, {1, 0}, 9.0f, &all, {id(a), id(b)}},
            {"an unnormalised direction", {0, 0}, {7, 0}, 6.0f, &all, {id(a)}},
            {"pointing away", {0, 0}, {-1, 0}, inf, &all, {}},
            {"a zero direction", {0, 0}, {0, 0}, inf, &all, {}},
            {"a NaN distance casts the long ray", {0, 0}, {1, 0}, nan, &all, {id(a), id(b), id(c)}},
            {"starting inside", {5.5f, 0}, {1, 0}, inf, &all, {id(a), id(b), id(c)}},
        };
        for (const Case& k : cases)
        {
            PhysicsQuery2D::HitList hits;
            PhysicsQuery2D::RaycastAll(scene, k.origin, k.direction, *k.filter, nullptr, false, hits, k.distance);
            std::vector<int32_t> got;
            for (const RaycastHit2D& h : hits)
                got.push_back(h.collider);
            EXPECT_EQ(k.hits, got) << k.name;
        }
        // One hit: point, normal, distance and, for an infinite ray, the fraction as the distance.
        RaycastHit2D first;
        ASSERT_EQ(1,
                  PhysicsQuery2D::Raycast(scene, Vector2f(0, 0), Vector2f(1, 0), all, nullptr, false, &first, 1, inf));
        const float face = 5.0f; // rays meet the polygon itself, not its skin
        EXPECT_NEAR(face, first.point.x, 1e-4f);
        EXPECT_EQ(-1.0f, first.normal.x);
        EXPECT_NEAR(face, first.distance, 1e-4f);
        EXPECT_NEAR(face, first.fraction, 1e-3f);
        ASSERT_EQ(1,
                  PhysicsQuery2D::Raycast(scene, Vector2f(0, 0), Vector2f(1, 0), all, nullptr, false, &first, 1, 10));
        EXPECT_NEAR(face / 10.0f, first.fraction, 1e-5f);
        RaycastHit2D two[2];
        EXPECT_EQ(2, PhysicsQuery2D::Raycast(scene, Vector2f(0, 0), Vector2f(1, 0), all, nullptr, false, two, 2, inf))
            << "the array's length caps the hits";
        EXPECT_EQ(0, PhysicsQuery2D::Raycast(scene, Vector2f(0, 0), Vector2f(1, 0), all, nullptr, false, two, 0, inf));
        // A ray starting inside a collider reports it first at the start, facing back.
        PhysicsQuery2D::HitList inside;
        PhysicsQuery2D::RaycastAll(scene, Vector2f(5.5f, 0), Vector2f(1, 0), all, nullptr, false, inside, inf);
        ASSERT_FALSE(inside.empty());
        EXPECT_EQ(0.0f, inside[0].distance);
        EXPECT_EQ(-1.0f, inside[0].normal.x);
        // A segment with a non-finite end casts nothing and does not fail.
        PhysicsQuery2D::HitList none;
        EXPECT_EQ(0,
                  PhysicsQuery2D::RaycastSegment(scene, Vector2f(0, 0), Vector2f(inf, 0), all, nullptr, false, none));
        // Points.
        dynamic_array<Collider2D*> found(kMemTempAlloc);
        EXPECT_EQ(1, PhysicsQuery2D::OverlapPoint(scene, Vector2f(8.5f, 0), all, nullptr, found));
        found.clear();
        EXPECT_EQ(0, PhysicsQuery2D::OverlapPoint(scene, Vector2f(8.5f, 0), noTriggers, nullptr, found));
        EXPECT_EQ(0, PhysicsQuery2D::OverlapPoint(scene, Vector2f(nan, 0), all, nullptr, found));
        EXPECT_EQ(0, PhysicsQuery2D::OverlapPoint(nullptr, Vector2f(5.5f, 0), all, nullptr, found));
    }

    // Re-parenting: a collider moved under a body's game object goes onto that body (its
    // shape placed by its offset from the body), and back to the ground when moved out.
    TEST_F(Physics2DModuleTest, ReparentedCollidersFollowTheBodyAboveThem)
    {
        PhysicsScene2D* scene = PhysicsManager2D::GetDefaultPhysicsScene();
        Transform* parent = Box("Parent", Vector2f(0, 5), Vector2f(1, 1), true);
        BodyOf(parent)->SetBodyType(Rigidbody2D::BodyType::Kinematic);
        Transform* child = Box("Child", Vector2f(3, 5), Vector2f(1, 1));
        PolygonCollider2D* collider = ColliderOf<PolygonCollider2D>(child);
        ASSERT_EQ(scene->GetGroundBody(), collider->GetBody());
        child->SetParent(parent);
        PhysicsManager2D::SyncTransforms();
        ASSERT_EQ(BodyOf(parent)->GetBody(), collider->GetBody());
        const b2PolygonShape* piece = static_cast<const b2PolygonShape*>(collider->GetFixtures()[0]->GetShape());
        float left = 1e9f;
        for (int v = 0; v < piece->m_count; ++v)
            left = std::min(left, piece->m_vertices[v].x);
        EXPECT_NEAR(2.5f, left, 1e-5f) << "in the body's space";
        child->SetParent(nullptr);
        PhysicsManager2D::SyncTransforms();
        EXPECT_EQ(scene->GetGroundBody(), collider->GetBody());
    }

    // A layer change reaches the fixtures: a box resting on the ground falls through once its
    // new layer is one the matrix keeps apart from the ground's.
    TEST_F(Physics2DModuleTest, ALayerChangeRefiltersTheContacts)
    {
        Box("Ground", Vector2f(0, -0.5f), Vector2f(10, 1));
        Transform* box = Box("Box", Vector2f(0, 0.6f), Vector2f(1, 1), true);
        Step(30);
        const float resting = box->GetPosition().y;
        EXPECT_GT(resting, 0.4f);
        settings->IgnoreLayerCollision(0, 5, true);
        box->GetGameObject().SetLayer(5);
        Step(30);
        EXPECT_LT(box->GetPosition().y, resting - 1.0f) << "falls through the ground";
    }
} // namespace physics2d_module_tests

namespace physics2d_module_tests
{
    // Auto tiling: the renderer's layout announcement is stored whatever the switch, and the
    // collider takes the drawn size only while auto tiling is on and the sprite is not drawn
    // simple; an announcement that moves the adaptive threshold by no more than 1e-6 is none.
    // The record and the switch come back from the stored form.
    TEST_F(Physics2DModuleTest, AutoTilingTakesTheRenderersDrawnSize)
    {
        Transform* t = Box("Tiled", Vector2f(0, 0), Vector2f(1, 1));
        PolygonCollider2D* polygon = ColliderOf<PolygonCollider2D>(t);
        PhysicsManager2D::SyncTransforms();
        PhysicsScene2D* scene = PhysicsManager2D::GetDefaultPhysicsScene();
        const auto covers = [&](float x)
        {
            dynamic_array<Collider2D*> found(kMemTempAlloc);
            return PhysicsQuery2D::OverlapPoint(scene, Vector2f(x, 0), ContactFilter2D(), nullptr, found) > 0;
        };
        SpriteTilingProperty sliced;
        sliced.pivot = Vector2f(0.5f, 0.5f);
        sliced.oldSize = Vector2f(1, 1);
        sliced.newSize = Vector2f(3, 1);
        sliced.drawMode = kSpriteDrawModeSliced;
        sliced.adaptiveTilingThreshold = 0.5f;
        const auto announce = [&](const SpriteTilingProperty& property)
        {
            SpriteTilingProperty copy = property;
            t->GetGameObject().SendMessage(kSpriteTilingPropertyChange, &copy, nullptr);
        };

        announce(sliced);
        EXPECT_EQ(polygon->GetSpriteTilingProperty().newSize, Vector2f(3, 1)) << "stored with auto tiling off";
        EXPECT_FALSE(polygon->IsTilingActive());
        EXPECT_FALSE(covers(1.2f));

        polygon->SetAutoTiling(true);
        SpriteTilingProperty nearlySame = sliced;
        nearlySame.adaptiveTilingThreshold += 0.0000005f;
        announce(nearlySame);
        EXPECT_FALSE(covers(1.2f)) << "no change, no rebuild";
        SpriteTilingProperty moved = sliced;
        moved.adaptiveTilingThreshold += 0.00001f;
        announce(moved);
        EXPECT_TRUE(polygon->IsTilingActive());
        EXPECT_TRUE(covers(1.2f));
        EXPECT_FALSE(covers(1.6f));
        ClipperLib::Paths composite;
        EXPECT_TRUE(polygon->GenerateCompositePaths(composite, Matrix4x4f::identity));
        ASSERT_EQ(composite.size(), 1u);

        std::vector<uint8_t> bytes;
        WriteObjectToVector(*polygon, bytes);
        PolygonCollider2D* copy = Object::Produce<PolygonCollider2D>();
        ReadObjectFromVector(*copy, bytes);
        EXPECT_TRUE(copy->GetAutoTiling());
        EXPECT_TRUE(copy->GetSpriteTilingProperty().Equals(moved));
        Object::DestroyAndFree(copy);

        SpriteTilingProperty simple = moved;
        simple.drawMode = kSpriteDrawModeSimple;
        announce(simple);
        EXPECT_FALSE(polygon->IsTilingActive());
        EXPECT_FALSE(covers(1.2f)) << "drawn simple: the paths as they are";
        EXPECT_TRUE(covers(0.4f));
    }
} // namespace physics2d_module_tests

namespace physics2d_module_tests
{
    // One block of up to four particles, each (start, end, radius); unused columns are padding.
    ParticleCollisionBlock ParticleBlock2D(std::initializer_list<std::array<float, 5>> particles)
    {
        ParticleCollisionBlock block{};
        int k = 0;
        for (const auto& p : particles)
        {
            block.index[k] = k;
            block.startX[k] = p[0];
            block.startY[k] = p[1];
            block.endX[k] = p[2];
            block.endY[k] = p[3];
            block.radius[k] = p[4];
            ++k;
        }
        for (; k < 4; ++k)
            block.index[k] = 1000;
        return block;
    }

    // An L-shaped polygon is several convex pieces, yet a ray through two of them reports it
    // once, at the nearer face. On a box above it: a normal range given as [350, 10] is ordered
    // to [10, 350], so the face whose normal points along +x (angle 0) falls outside it and the
    // one facing -x (180) inside; a ray starting inside the box reports no start hit once
    // neither the setting nor the caller asks for one.
    TEST_F(Physics2DModuleTest, RaysReportAColliderOnceAndKeepToTheNormalRange)
    {
        Transform* ell = Make("L");
        const Vector2f path[] = {{5, -1}, {8, -1}, {8, 0}, {6, 0}, {6, 1}, {5, 1}};
        Add<PolygonCollider2D>(ell)->SetPath(0, path, 6);
        PhysicsManager2D::SyncTransforms();
        ASSERT_GE(ColliderOf<PolygonCollider2D>(ell)->GetFixtures().size(), 2u);
        PhysicsScene2D* scene = PhysicsManager2D::GetDefaultPhysicsScene();
        const int32_t id = ColliderOf<PolygonCollider2D>(ell)->GetInstanceID();
        const float inf = std::numeric_limits<float>::infinity();

        ContactFilter2D any;
        PhysicsQuery2D::HitList hits;
        PhysicsQuery2D::RaycastAll(scene, Vector2f(0, -0.5f), Vector2f(1, 0), any, nullptr, false, hits, inf);
        ASSERT_EQ(1u, hits.size());
        EXPECT_EQ(id, hits[0].collider);
        EXPECT_NEAR(5.0f, hits[0].point.x, 1e-4f);

        Box("Box", Vector2f(6.5f, 10), Vector2f(1, 1));
        PhysicsManager2D::SyncTransforms();
        ContactFilter2D range;
        range.useNormalAngle = 1;
        range.minNormalAngle = 350;
        range.maxNormalAngle = 10;
        ContactFilter2D outsideRange = range;
        outsideRange.useOutsideNormalAngle = 1;
        struct Case
        {
            const char* name;
            Vector2f origin, direction;
            const ContactFilter2D* filter;
            size_t hits;
        };
        const Case cases[] = {
            {"the -x face, inside [10, 350]", {0, 10}, {1, 0}, &range, 1},
            {"the +x face, outside it", {20, 10}, {-1, 0}, &range, 0},
            {"the +x face, outside asked for", {20, 10}, {-1, 0}, &outsideRange, 1},
            {"the -x face, outside asked for", {0, 10}, {1, 0}, &outsideRange, 0},
        };
        for (const Case& c : cases)
        {
            hits.clear();
            PhysicsQuery2D::RaycastAll(scene, c.origin, c.direction, *c.filter, nullptr, false, hits, inf);
            EXPECT_EQ(c.hits, hits.size()) << c.name;
        }

        settings->SetQueriesStartInColliders(false);
        hits.clear();
        PhysicsQuery2D::RaycastAll(scene, Vector2f(6.5f, 10), Vector2f(0, 1), any, nullptr, false, hits, inf);
        EXPECT_TRUE(hits.empty()) << "no start hit, and a ray leaving a polygon meets no face";
        PhysicsQuery2D::RaycastAll(scene, Vector2f(6.5f, 10), Vector2f(0, 1), any, nullptr, true, hits, inf);
        ASSERT_EQ(1u, hits.size()) << "the caller asks for it";
        EXPECT_EQ(0.0f, hits[0].fraction);
        EXPECT_EQ(Vector2f(0, -1), hits[0].normal) << "back along the ray";
    }

    // The particle system's world collision: a particle meets the face of the box in its way
    // (normal towards it, stopped a radius and the skin short of the face); one too small,
    // one standing still for no time and padding collide with nothing; a head-on hit on a
    // dynamic body pushes it along the travel while playing, and not otherwise.
    TEST_F(Physics2DModuleTest, ParticlesCollideWithTheFirstColliderOnTheirPath)
    {
        Transform* wall = Box("Wall", Vector2f(1.5f, 0), Vector2f(1, 1));
        Transform* crate = Box("Crate", Vector2f(1.5f, 5), Vector2f(1, 1), true);
        BodyOf(crate)->SetGravityScale(0);
        PhysicsManager2D::SyncTransforms();
        PhysicsScene2D* scene = PhysicsManager2D::GetDefaultPhysicsScene();
        const float steps[4] = {0.02f, 0.02f, 0.02f, 0.0f};
        ParticleWorldCollision settings;
        settings.colliderForce = 10;
        const ParticleCollisionBlock block = ParticleBlock2D(
            {{0, 0, 2, 0, 0.1f}, {0, 0.3f, 2, 0.3f, 0.00005f}, {0, 5, 2, 5, 0.1f}, {0, 0.2f, 2, 0.2f, 0.1f}});
        dynamic_array<ParticleCollisionRecord> hits(kMemTempAlloc);
        dynamic_array<ParticleCollisionForce> pushes(kMemTempAlloc);

        const bool wasPlaying = IsPlaying();
        SetIsPlaying(true);
        PhysicsQuery2D::FindParticleCollisions(scene, steps, &block, 1, 4, settings, hits, pushes);
        ASSERT_EQ(hits.size(), 2u) << "the tiny particle and the one of no step pass";
        EXPECT_EQ(hits[0].particleIndex, 0);
        EXPECT_EQ(hits[0].collider, ColliderOf<PolygonCollider2D>(wall)->GetInstanceID());
        EXPECT_EQ(hits[0].rigidbody, hits[0].collider) << "a collider without a body names itself";
        EXPECT_NEAR(hits[0].normal.x, -1.0f, 1e-4f);
        EXPECT_NEAR(hits[0].normal.y, 0.0f, 1e-4f);
        EXPECT_NEAR(hits[0].position.x, 0.9f, 0.02f);
        EXPECT_EQ(hits[0].direction, Vector3f(1, 0, 0));
        EXPECT_EQ(hits[1].particleIndex, 2);
        EXPECT_EQ(hits[1].rigidbody, BodyOf(crate)->GetInstanceID());
        ASSERT_EQ(pushes.size(), 1u) << "only the dynamic body is pushed";
        EXPECT_NEAR(pushes[0].force.x, 10.0f, 1e-3f) << "head on: the whole collider force";
        EXPECT_EQ(pushes[0].rigidbody, BodyOf(crate));
        PhysicsManager2D::ApplyParticleForces(pushes);
        Step();
        EXPECT_GT(BodyOf(crate)->GetVelocity().x, 0.0f);

        hits.clear();
        pushes.clear();
        SetIsPlaying(false);
        PhysicsQuery2D::FindParticleCollisions(scene, steps, &block, 1, 4, settings, hits, pushes);
        EXPECT_EQ(hits.size(), 2u);
        EXPECT_TRUE(pushes.empty()) << "no force while not playing";
        SetIsPlaying(wasPlaying);

        hits.clear();
        settings.collidesWithDynamic = false;
        settings.maxCollisionShapes = 8;
        PhysicsQuery2D::FindParticleCollisions(scene, steps, &block, 1, 4, settings, hits, pushes);
        EXPECT_EQ(hits.size(), 1u) << "dynamic bodies left out";
        hits.clear();
        settings.maxCollisionShapes = 0;
        PhysicsQuery2D::FindParticleCollisions(scene, steps, &block, 1, 4, settings, hits, pushes);
        EXPECT_TRUE(hits.empty());
        hits.clear();
        settings.maxCollisionShapes = 8;
        PhysicsQuery2D::FindParticleCollisions(scene, steps, &block, 1, 0, settings, hits, pushes);
        EXPECT_TRUE(hits.empty()) << "every index past the count";

        // Inside or crossing a listed non-trigger collider sets the flag; others keep theirs.
        Transform* trigger = Box("Trigger", Vector2f(-5, 0), Vector2f(1, 1));
        ColliderOf<PolygonCollider2D>(trigger)->SetIsTrigger(true);
        PhysicsManager2D::SyncTransforms();
        ParticleTriggerBlock triggers{};
        triggers.particles =
            ParticleBlock2D({{1.5f, 0, 1.5f, 0, 0.1f}, {0, 0, 3, 0, 0.1f}, {0, 2, 3, 2, 0.1f}, {-5, 0, -5, 0, 0.1f}});
        Collider2D* listed[] = {ColliderOf<PolygonCollider2D>(wall), ColliderOf<PolygonCollider2D>(trigger)};
        PhysicsQuery2D::TestParticlesInsideColliders(&triggers, 1, listed, 2);
        EXPECT_EQ(triggers.inside[0], 1);
        EXPECT_EQ(triggers.inside[1], 1);
        EXPECT_EQ(triggers.inside[2], 0);
        EXPECT_EQ(triggers.inside[3], 0) << "a trigger collider does not count";
    }
} // namespace physics2d_module_tests
