// The stored forms of the settings and the components: every field in its place, older
// versions and former names loaded as they meant, and out-of-range values checked.

#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsModuleTestFixture.h"
#include "Modules/Physics/Public/PhysicsScene.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/Serialize/CommonString.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "platform/physics3d/Actor.h"
#include "platform/physics3d/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace physics_module_tests
{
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

    // The settings with only the auto-sync flag, stored as a bool field of any byte.
    struct StoredSyncByte
    {
        uint8_t value;
        static const char* GetTypeString() { return "PhysicsManager"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(13);
            transfer.TransferWithTypeString(value, "m_AutoSyncTransforms", CommonString(bool));
        }
    };

    // The auto-sync flag is a byte: whatever value a file or a caller gives is kept through a
    // load and a save, and any value but 0 turns the sync on.
    TEST_F(PhysicsModuleTest, TheAutoSyncByteIsKeptAsGiven)
    {
        for (uint8_t value : {uint8_t(0), uint8_t(1), uint8_t(2), uint8_t(255)})
        {
            SCOPED_TRACE(int(value));
            StoredSyncByte stored{value};
            PhysicsManager* loaded = Object::Produce<PhysicsManager>();
            loaded->Reset();
            ReadThroughTypeTree(stored, "PhysicsManager",
                                [&](SafeBinaryRead& reader) { loaded->VirtualRedirectTransfer(reader); });
            loaded->CheckConsistency();
            EXPECT_EQ(value, loaded->GetAutoSyncTransformsByte());
            EXPECT_EQ(value != 0, loaded->GetAutoSyncTransforms());

            std::vector<uint8_t> bytes;
            MemoryCacheWriter sink(bytes);
            BinaryStreamWrite writer;
            writer.Init(0).InitWrite(sink);
            loaded->VirtualRedirectTransfer(writer);
            writer.GetCachedWriter().CompleteWriting();
            PhysicsManager* saved = Object::Produce<PhysicsManager>();
            saved->Reset();
            MemoryCacheReader source(bytes);
            BinaryStreamRead reader;
            reader.Init(0).InitRead(source, 0, bytes.size());
            saved->VirtualRedirectTransfer(reader);
            EXPECT_FALSE(reader.GetCachedReader().IsOutOfBounds());
            EXPECT_EQ(value, saved->GetAutoSyncTransformsByte()) << "saved and read again";

            saved->SetAutoSyncTransforms(uint8_t(value ^ 3));
            EXPECT_EQ(uint8_t(value ^ 3), saved->GetAutoSyncTransformsByte()) << "set";
            Object::DestroyAndFree(saved);
            Object::DestroyAndFree(loaded);
        }
    }

    // Loaded settings reach the worlds: the bounce threshold every world already made, the
    // friction type each world made after; a friction type the kit has not is per patch.
    TEST_F(PhysicsModuleTest, LoadedSettingsReachTheWorlds)
    {
        p3::Scene& world =
            PhysicsManager::GetPhysicsScene(PhysicsManager::GetDefaultPhysicsSceneHandle())->GetKitScene();
        EXPECT_EQ(2.0f, world.getBounceThresholdVelocity());
        struct Case
        {
            int stored;
            p3::FrictionType made;
        };
        for (Case c : {Case{2, p3::FrictionType::TwoDirectional}, Case{1, p3::FrictionType::OneDirectional},
                       Case{0, p3::FrictionType::Patch}, Case{7, p3::FrictionType::Patch}})
        {
            SCOPED_TRACE(c.stored);
            PhysicsManager* loaded =
                LoadSettings({13, {{"m_BounceThreshold", 0.5f + c.stored}}, {{"m_FrictionType", c.stored}}, {}});
            loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
            EXPECT_EQ(0.5f + c.stored, world.getBounceThresholdVelocity());
            SetManagerInContext(kPhysicsManager, loaded);
            const int handle = PhysicsManager::CreatePhysicsScene();
            EXPECT_EQ(c.made, PhysicsManager::GetPhysicsScene(handle)->GetKitScene().getFrictionType());
            PhysicsManager::DestroyPhysicsScene(handle);
            SetManagerInContext(kPhysicsManager, manager);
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

    // Stored values no world can run with are made safe as they load: a gravity with a part
    // that is not a number or infinite falls back to the default pull, an infinite contact
    // offset is refused like one of 0, and the setter refuses one as well.
    TEST_F(PhysicsModuleTest, LoadedGravityAndContactOffsetsNoWorldCanRunWithAreMadeSafe)
    {
        const float inf = std::numeric_limits<float>::infinity();
        struct Case
        {
            const char* name;
            Vector3f gravity;
            float offset;
            Vector3f expectedGravity;
            size_t errors;
        };
        const Case cases[] = {
            {"as stored", Vector3f(0, -3, 1), 0.02f, Vector3f(0, -3, 1), 0},
            {"gravity not a number", Vector3f(0, std::nanf(""), 0), 0.02f, Vector3f(0, -9.81f, 0), 0},
            {"gravity infinite", Vector3f(-inf, 0, 0), 0.02f, Vector3f(0, -9.81f, 0), 0},
            {"offset infinite", Vector3f(0, -3, 1), inf, Vector3f(0, -3, 1), 1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            LoggedErrors().clear();
            PhysicsManager* loaded =
                LoadSettings({13, {{"m_DefaultContactOffset", c.offset}}, {}, {}, {{"m_Gravity", c.gravity}}});
            EXPECT_EQ(c.expectedGravity, loaded->GetGravity());
            EXPECT_EQ(c.errors > 0 ? 0.01f : c.offset, loaded->GetDefaultContactOffset());
            EXPECT_EQ(c.errors, LoggedErrors().size());
            Object::DestroyAndFree(loaded);
        }
        LoggedErrors().clear();
        manager->SetDefaultContactOffset(inf);
        EXPECT_EQ(0.01f, manager->GetDefaultContactOffset());
        ASSERT_EQ(1u, LoggedErrors().size());
        EXPECT_EQ("The default contact offset must be greater than zero", LoggedErrors()[0]);
    }

    // Settings read again over a manager in use: a refused contact offset leaves the one the
    // manager had, not the default, and a good one replaces it.
    TEST_F(PhysicsModuleTest, AContactOffsetReadAgainIsRefusedOrTakenAsTheSetterWould)
    {
        struct Case
        {
            const char* what;
            StoredSettings stored;
            float offset;
            size_t errors;
        } const cases[] = {
            {"zero", {13, {{"m_DefaultContactOffset", 0.0f}}, {}, {}}, 0.05f, 1},
            {"negative", {13, {{"m_DefaultContactOffset", -1.0f}}, {}, {}}, 0.05f, 1},
            {"positive", {13, {{"m_DefaultContactOffset", 0.2f}}, {}, {}}, 0.2f, 0},
            {"absent", {13, {}, {}, {}}, 0.05f, 0},
        };
        for (const Case& c : cases)
        {
            LoggedErrors().clear();
            PhysicsManager* loaded = Object::Produce<PhysicsManager>();
            loaded->Reset();
            loaded->SetDefaultContactOffset(0.05f);
            StoredSettings stored = c.stored;
            ReadThroughTypeTree(stored, "PhysicsManager",
                                [&](SafeBinaryRead& reader) { loaded->VirtualRedirectTransfer(reader); });
            loaded->CheckConsistency();
            EXPECT_EQ(c.offset, loaded->GetDefaultContactOffset()) << c.what;
            EXPECT_EQ(c.errors, LoggedErrors().size()) << c.what;
            Object::DestroyAndFree(loaded);
        }
        LoggedErrors().clear();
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

    // Readers of the settings' stored tree find the layer matrix hidden and the cloth toggle
    // with its own bit, as other writers of this form mark them; no other field is marked.
    TEST_F(PhysicsModuleTest, TheSettingsTreeMarksTheLayerMatrixAndTheClothToggle)
    {
        TypeTree tree;
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", manager->GetType()->GetName(), nullptr, kNoTransferFlags);
        manager->VirtualRedirectTransfer(builder);
        builder.EndTransfer();
        const uint32_t alignBits = kAlignBytesFlag | kAnyChildUsesAlignBytesFlag;
        const uint32_t marks = kHideInEditorMask | (1u << 23);
        size_t seen = 0;
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        {
            const std::string name = it.Name();
            const uint32_t flags = it.GetNode().m_MetaFlag & ~alignBits;
            if (name == "m_LayerCollisionMatrix")
                EXPECT_EQ(uint32_t(kHideInEditorMask), flags);
            else if (name == "m_ClothInterCollisionSettingsToggle")
                EXPECT_EQ(1u << 23, flags);
            else
                EXPECT_EQ(0u, flags & marks) << name;
            seen += name == "m_LayerCollisionMatrix" || name == "m_ClothInterCollisionSettingsToggle";
        }
        EXPECT_EQ(2u, seen);
    }

    // The colliders' stored trees mark the enabled flag as a hidden check box and a mesh
    // collider's cooking options with their own bit; the other fields carry no mark.
    TEST_F(PhysicsModuleTest, TheCollidersTreesMarkTheEnabledFlagAndTheCookingOptions)
    {
        const uint32_t alignBits = kAlignBytesFlag | kAnyChildUsesAlignBytesFlag;
        for (const Kolvi::Type* type : {TypeOf<BoxCollider>(), TypeOf<MeshCollider>()})
        {
            Object* collider = Object::Produce(type);
            collider->Reset();
            TypeTree tree;
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", type->GetName(), nullptr, kNoTransferFlags);
            collider->VirtualRedirectTransfer(builder);
            builder.EndTransfer();
            size_t seen = 0;
            for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            {
                const std::string name = it.Name();
                const uint32_t flags = it.GetNode().m_MetaFlag & ~alignBits;
                uint32_t expected = 0;
                if (name == "m_Enabled")
                    expected = kHideInEditorMask | kEditorDisplaysCheckBoxMask;
                else if (name == "m_CookingOptions")
                    expected = 1u << 23;
                else if (name == "m_GameObject" || name == "m_Material")
                    continue;
                EXPECT_EQ(expected, flags) << type->GetName() << " " << name;
                seen += name == "m_Enabled" || name == "m_CookingOptions";
            }
            EXPECT_EQ(type == TypeOf<MeshCollider>() ? 2u : 1u, seen) << type->GetName();
            Object::DestroyAndFree(collider);
        }
    }

    // Older component data: a first-version body froze its whole rotation unless it said not
    // to; a first-version box stored half sizes.
    struct StoredComponent
    {
        int version;
        std::vector<std::pair<const char*, bool>> bools;
        std::vector<std::pair<const char*, int>> ints;
        std::vector<std::pair<const char*, Vector3f>> vectors;
        std::vector<std::pair<const char*, float>> floats;
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            for (auto& [name, value] : floats)
                transfer.Transfer(value, name);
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

    // A collider re-read as a trigger while it has its shape (data written over a live
    // component, then its awake) stops weighing in its body's mass as a trigger set by a
    // script does.
    TEST_F(PhysicsModuleTest, AColliderReadBackAsATriggerLeavesItsBodysMass)
    {
        Transform* root = Box("Body", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        Transform* part = Box("Part", Vector3f(2, 5, 0), Vector3f(1, 1, 1));
        part->SetParent(root);
        Rigidbody* body = BodyOf(root);
        body->SetUseGravity(false);
        PhysicsManager::SyncTransforms();
        ASSERT_NEAR(1.0f, body->GetCenterOfMass().x, 1e-4f);
        BoxCollider* box = part->GetGameObject().QueryComponent<BoxCollider>();
        ASSERT_NE(nullptr, box->GetShape());
        StoredBox stored{{2, {{"m_IsTrigger", true}}, {}, {}}};
        ReadThroughTypeTree(stored, "BoxCollider",
                            [&](SafeBinaryRead& reader) { box->VirtualRedirectTransfer(reader); });
        box->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(nullptr, box->GetShape());
        EXPECT_TRUE(box->GetShape()->isTrigger());
        EXPECT_NEAR(0.0f, body->GetCenterOfMass().x, 1e-4f) << "a trigger does not weigh";
        EXPECT_TRUE(LoggedErrors().empty());
    }

    // Values written over a live body (an animated property, a copy of another body's data)
    // take effect at its awake as if each were set: a heavier body turns as heavily, a body
    // made kinematic leaves its pose to its transform and sweeps as a kinematic one can.
    TEST_F(PhysicsModuleTest, ValuesWrittenOverALiveBodyTakeEffectAtItsAwake)
    {
        physics_test_warnings::ScopedCapture warnings;
        Transform* t = Box("Body", Vector3f(0, 5, 0), Vector3f(1, 1, 1), 0, true);
        Rigidbody* body = BodyOf(t);
        PhysicsManager::SyncTransforms();
        const Vector3f inertia = body->GetInertiaTensor();
        ASSERT_GT(inertia.x, 0.0f);
        const auto awakeWith = [&](StoredBody stored)
        {
            ReadThroughTypeTree(stored, "Rigidbody",
                                [&](SafeBinaryRead& reader) { body->VirtualRedirectTransfer(reader); });
            body->AwakeFromLoad(kAnimationAwakeFromLoad);
        };
        StoredBody heavier{{2, {}, {}, {}, {{"m_Mass", 4.0f}}}};
        awakeWith(heavier);
        EXPECT_FLOAT_EQ(4.0f, body->GetActor()->mass());
        EXPECT_NEAR(4.0f * inertia.x, body->GetInertiaTensor().x, 1e-5f) << "the inertia follows the mass";

        StoredBody kinematic{{2, {{"m_IsKinematic", true}}, {{"m_CollisionDetection", 2}}, {}}};
        awakeWith(kinematic);
        EXPECT_EQ(p3::ActorKind::Kinematic, body->GetActor()->kind());
        EXPECT_TRUE(body->IsPoseFromTransform());
        using Flag = p3::Actor::RigidBodyFlag;
        EXPECT_EQ(uint8_t(Flag::EnableSpeculativeCCD), body->GetActor()->getRigidBodyFlags());
        EXPECT_EQ(3, body->GetCollisionDetectionMode());
        // Once as it turns kinematic in a sweeping mode, once as the mode is set again.
        const std::vector<std::string> twice(2,
                                             "Kinematic body only supports Speculative Continuous collision detection");
        EXPECT_EQ(twice, LoggedWarnings());

        StoredBody dynamic{{2, {{"m_IsKinematic", false}}, {{"m_CollisionDetection", 1}}, {}}};
        awakeWith(dynamic);
        EXPECT_EQ(p3::ActorKind::Dynamic, body->GetActor()->kind());
        EXPECT_FALSE(body->IsPoseFromTransform());
        EXPECT_EQ(uint8_t(Flag::EnableCCD), body->GetActor()->getRigidBodyFlags());
        EXPECT_TRUE(LoggedErrors().empty());
    }
} // namespace physics_module_tests
