/*
 * Tests path lookup and dependency records of the resource manager, the table of built-in
 * resources, and the counting of asset references. The fixture registers small asset classes,
 * collects logged errors in a list and destroys the objects a test made. Most tests use bare
 * instance IDs with no object behind them, since the containers work on IDs alone; the built-in
 * lookup makes real objects, because it returns pointers. The log callback and the console setting
 * are global, so TearDown has to undo both.
 */
#include "Runtime/Misc/ResourceManager.h"

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameCode/UnloadObjects.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AssetReferenceStorage.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Stand-ins for the asset classes of the built-in table: Asset <- Font, Material, Texture, Mesh.
    class ResTestAsset : public NamedObject
    {
        DECLARE_OBJECT_CLASS(ResTestAsset, NamedObject)
      public:
        ResTestAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    };
    class ResTestFont : public ResTestAsset
    {
        DECLARE_OBJECT_CLASS(ResTestFont, ResTestAsset)
      public:
        ResTestFont(MemLabelId label, ObjectCreationMode mode) : ResTestAsset(label, mode) {}
    };
    class ResTestMaterial : public ResTestAsset
    {
        DECLARE_OBJECT_CLASS(ResTestMaterial, ResTestAsset)
      public:
        ResTestMaterial(MemLabelId label, ObjectCreationMode mode) : ResTestAsset(label, mode) {}
    };
    class ResTestTexture : public ResTestAsset
    {
        DECLARE_OBJECT_CLASS(ResTestTexture, ResTestAsset)
      public:
        ResTestTexture(MemLabelId label, ObjectCreationMode mode) : ResTestAsset(label, mode) {}
    };
    class ResTestMesh : public ResTestAsset
    {
        DECLARE_OBJECT_CLASS(ResTestMesh, ResTestAsset)
      public:
        ResTestMesh(MemLabelId label, ObjectCreationMode mode) : ResTestAsset(label, mode) {}
    };
    // Types can be looked up by persistent ID, so these five numbers must differ from one another
    // and from those of the engine classes. The base is abstract, so tests make only the four
    // derived classes.
    IMPLEMENT_REGISTER_CLASS_ABSTRACT(ResTestAsset, "ResTestAsset", 92110)
    IMPLEMENT_REGISTER_CLASS(ResTestFont, "ResTestFont", 92111)
    IMPLEMENT_REGISTER_CLASS(ResTestMaterial, "ResTestMaterial", 92112)
    IMPLEMENT_REGISTER_CLASS(ResTestTexture, "ResTestTexture", 92113)
    IMPLEMENT_REGISTER_CLASS(ResTestMesh, "ResTestMesh", 92114)

    std::vector<std::string>& ResourceErrors()
    {
        // The log callback is a plain function and carries no state of its own, so the list lives
        // here. It outlasts each test, which is why SetUp clears it.
        static std::vector<std::string> errors;
        return errors;
    }
    void CaptureResourceError(const LogEntry& entry, LogType type, bool)
    {
        // Other log types are dropped. Joining file and message lets a test check both with one
        // string comparison.
        if (type == kLogTypeError)
            ResourceErrors().push_back(std::string(entry.file) + ": " + entry.message);
    }

    class ResourceFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterClass_ResourceManager();
            RegisterClass_ResTestAsset();
            RegisterClass_ResTestFont();
            RegisterClass_ResTestMaterial();
            RegisterClass_ResTestTexture();
            RegisterClass_ResTestMesh();
            ResourceErrors().clear();
            RegisterLogCallback(&CaptureResourceError);
            // Some tests provoke errors on purpose; they are captured in the list instead of
            // cluttering the console.
            SetLogConsoleOutputEnabled(false);
        }
        void TearDown() override
        {
            SetLogConsoleOutputEnabled(true);
            // Unregistered before the objects are destroyed, so nothing logged during their
            // destruction reaches the list.
            UnregisterLogCallback(&CaptureResourceError);
            // Tests may have the code under test destroy some of them.
            for (int32_t id : m_Objects)
                if (Object* object = FindObjectByInstanceID(id))
                    Object::DestroyAndFree(object);
        }
        template <class T> T* Make()
        {
            T* object = Object::Produce<T>();
            // The ID is kept, not the pointer: once a test has destroyed the object, a lookup by
            // ID gives null while a stored pointer would dangle.
            m_Objects.push_back(object->GetInstanceID());
            return object;
        }
        std::vector<int32_t> m_Objects;
    };

    std::vector<int32_t> RangeIDs(ResourceManager::Range range)
    {
        // Equal keys come out in container order, so comparing these vectors checks the order as
        // well as the content.
        std::vector<int32_t> ids;
        for (auto it = range.first; it != range.second; ++it)
            ids.push_back(it->second.GetInstanceID());
        return ids;
    }

    TEST_F(ResourceFixture, PathsAreFoundLowerCasedWithEqualKeysInStoredOrder)
    {
        // No objects with IDs 10 to 40 are made; the test reads only the IDs back and never
        // dereferences them.
        ResourceManager* manager = Make<ResourceManager>();
        manager->AddResource("brushes/round", PPtr<Object>(10));
        manager->AddResource("brushes/soft", PPtr<Object>(20));
        manager->AddResource("brushes/round", PPtr<Object>(30));
        manager->AddResource("Brushes/Upper", PPtr<Object>(40));

        struct Case
        {
            const char* query;
            std::vector<int32_t> ids;
        };
        const Case cases[] = {
            {"brushes/round", {10, 30}},
            {"Brushes/ROUND", {10, 30}},
            {"BRUSHES/SOFT", {20}},
            // Stored keys are not lowered: a stored upper-case key is never found.
            {"Brushes/Upper", {}},
            {"brushes/missing", {}},
            {"", {}},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.ids, RangeIDs(manager->FindResourcesByPath(c.query))) << c.query;
        // The count includes the entry with the upper-case key, which is stored although no query
        // reaches it.
        EXPECT_EQ(4u, manager->GetAllResources().size());
    }

    TEST_F(ResourceFixture, ContainerAndSortedDependenciesSurviveAByteRoundTrip)
    {
        ResourceManager* manager = Make<ResourceManager>();
        // Two entries with the same key and the same value must both survive, so the container may
        // not merge them.
        manager->AddResource("sounds/click", PPtr<Object>(0));
        manager->AddResource("sounds/click", PPtr<Object>(0));
        // Added out of order on purpose. The records should come back ascending, as -90, -60, -40.
        manager->SetDependencies(-40, {-2});
        manager->SetDependencies(-90, {-4, -6});
        // A record with no dependencies is still a record and has to be written and read like the
        // others.
        manager->SetDependencies(-60, {});

        std::vector<uint8_t> bytes;
        WriteObjectToVector(*manager, bytes);
        ResourceManager* copy = Make<ResourceManager>();
        ReadObjectFromVector(*copy, bytes);
        EXPECT_EQ(2u, RangeIDs(copy->FindResourcesByPath("Sounds/Click")).size());
        // ASSERT, because the lines below index the vector and would run past its end if records
        // were lost.
        ASSERT_EQ(3u, copy->GetDependentAssets().size());
        EXPECT_EQ(-90, copy->GetDependentAssets()[0].m_Object.GetInstanceID());
        EXPECT_EQ(-60, copy->GetDependentAssets()[1].m_Object.GetInstanceID());
        EXPECT_EQ(-40, copy->GetDependentAssets()[2].m_Object.GetInstanceID());
        EXPECT_EQ(2u, copy->GetDependentAssets()[0].m_Dependencies.size());
    }

    TEST_F(ResourceFixture, DependencyWalksVisitEachObjectOnce)
    {
        ResourceManager* manager = Make<ResourceManager>();
        // 1 -> {2, 3}, 2 -> {4, 1} (a cycle back to 1), 3 -> {4}.
        manager->SetDependencies(1, {2, 3});
        manager->SetDependencies(2, {4, 1});
        manager->SetDependencies(3, {4});

        std::vector<int32_t> list;
        manager->CollectDependencies(1, list);
        // Depth first in stored order: 1, then 2 with its 4. The 1 below 2 is already listed, then
        // comes 3, whose 4 is listed too.
        EXPECT_EQ((std::vector<int32_t>{1, 2, 4, 3}), list);

        // An ID already in the list adds nothing.
        manager->CollectDependencies(3, list);
        // 3 is found in the list as soon as it is taken off the stack, so its dependencies are not
        // looked at either.
        EXPECT_EQ(4u, list.size());

        std::vector<int32_t> unknown;
        // An ID without a record is still appended itself; it just leads no further.
        manager->CollectDependencies(77, unknown);
        EXPECT_EQ(std::vector<int32_t>{77}, unknown);

        // Nothing is loadable here; the walks must still end on the cycle.
        manager->PreloadDependencies(1);
    }

    TEST_F(ResourceFixture, BuiltinTableHoldsTheEngineResourcesSortedByNameThenType)
    {
        BuiltinResourceManager manager;
        manager.InitializeResources();
        EXPECT_EQ("Library/kolvi default resources", manager.GetResourcePath());
        EXPECT_TRUE(manager.GetAllowAll());
        const std::vector<BuiltinResourceManager::Resource>& table = manager.GetResources();
        ASSERT_EQ(75u, table.size());
        for (size_t i = 1; i < table.size(); ++i)
        {
            // strcmp orders by byte value, so upper case sorts before lower case: "Sphere.fbx"
            // comes before "pyramid.fbx". The strict comparison also rules out two rows with the
            // same name and type.
            const int byName = std::strcmp(table[i - 1].name, table[i].name);
            ASSERT_TRUE(byName < 0 || (byName == 0 &&
                                       table[i - 1].type->GetPersistentTypeID() < table[i].type->GetPersistentTypeID()))
                << table[i].name;
        }

        struct Case
        {
            const char* name;
            int32_t persistentTypeID;
            int32_t fileID;
        };
        // One name can stand for several rows. "Arial.ttf" is there under types 21, 28 and 128,
        // each with a file ID of its own, so a row is identified by name and type together.
        const Case cases[] = {
            {"Arial.ttf", 21, 10100},       {"Arial.ttf", 128, 10102},
            {"Arial.ttf", 28, 10103},       {"Sphere.fbx", 43, 10200},
            {"pyramid.fbx", 43, 10213},     {"KolviSplash-cube.png", 213, 10404},
            {"GUISkin", 115, 12001},        {"GameSkin/GameSkin.guiskin", 114, 11000},
            {"TextStyleSheet", 115, 19004}, {"Internal-Skinning.compute", 72, 300},
        };
        for (const Case& c : cases)
        {
            // Without this flag a row missing from the table would pass unnoticed, as the file ID
            // check inside the loop would never run.
            bool found = false;
            for (const BuiltinResourceManager::Resource& r : table)
            {
                if (std::strcmp(r.name, c.name) == 0 && r.type->GetPersistentTypeID() == c.persistentTypeID)
                {
                    found = true;
                    EXPECT_EQ(c.fileID, r.fileID) << c.name;
                }
            }
            EXPECT_TRUE(found) << c.name << " as " << c.persistentTypeID;
        }
    }

    TEST_F(ResourceFixture, BuiltinResourcesAreReturnedOnlyForTheirOwnType)
    {
        BuiltinResourceManager manager;
        // InitializeResources is not called, so the table holds just the rows added below.
        manager.SetAllowAll(true);
        ResTestMaterial* material = Make<ResTestMaterial>();
        ResTestFont* font = Make<ResTestFont>();
        ResTestTexture* texture = Make<ResTestTexture>();
        ResTestMesh* sphere = Make<ResTestMesh>();
        ResTestMesh* cube = Make<ResTestMesh>();
        // The rows for "Arial.ttf" go in with descending type IDs (92113, 92112, 92111), so a
        // correct result cannot come from the order of adding. They carry live instance IDs, which
        // means no resource file is needed.
        manager.AddResource("Arial.ttf", TypeOf<ResTestTexture>(), 10103, texture->GetInstanceID());
        manager.AddResource("Arial.ttf", TypeOf<ResTestMaterial>(), 10100, material->GetInstanceID());
        manager.AddResource("Arial.ttf", TypeOf<ResTestFont>(), 10102, font->GetInstanceID());
        manager.AddResource("Sphere.fbx", TypeOf<ResTestMesh>(), 10200, sphere->GetInstanceID());
        manager.AddResource("Cube.fbx", TypeOf<ResTestMesh>(), 10202, cube->GetInstanceID());
        // Instance ID 0 stands for a row without an object: it is found by name and type, but the
        // lookup still yields null.
        manager.AddResource("Soft.psd", TypeOf<ResTestTexture>(), 10001, 0);

        struct Case
        {
            const char* name;
            const Kolvi::Type* type;
            Object* expected;
        };
        // The type has to match exactly: asking for the base class ResTestAsset or for Object
        // gives null although derived objects exist. Names are case-sensitive, so "arial.ttf"
        // fails as well.
        const Case cases[] = {
            {"Arial.ttf", TypeOf<ResTestFont>(), font},       {"Arial.ttf", TypeOf<ResTestMaterial>(), material},
            {"Arial.ttf", TypeOf<ResTestTexture>(), texture}, {"Arial.ttf", TypeOf<Object>(), nullptr},
            {"Arial.ttf", TypeOf<ResTestAsset>(), nullptr},   {"Sphere.fbx", TypeOf<ResTestMesh>(), sphere},
            {"Cube.fbx", TypeOf<ResTestMesh>(), cube},        {"Sphere.fbx", TypeOf<ResTestTexture>(), nullptr},
            {"Cube.fbx", TypeOf<ResTestTexture>(), nullptr},  {"Soft.psd", TypeOf<ResTestTexture>(), nullptr},
            {"arial.ttf", TypeOf<ResTestFont>(), nullptr},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + " as " + c.type->GetName());
            // Cleared for each case, so the list compared below holds errors of this lookup alone.
            ResourceErrors().clear();
            EXPECT_EQ(c.expected, manager.GetResource(c.type, c.name));
            // A failed lookup must log exactly one error, and a successful one none. The text
            // before the colon is the file name that CaptureResourceError puts in front.
            if (c.expected == nullptr)
                EXPECT_EQ(std::vector<std::string>{std::string("Runtime/Misc/ResourceManager: The resource ") + c.name +
                                                   " could not be loaded from the resource file!"},
                          ResourceErrors());
            else
                EXPECT_TRUE(ResourceErrors().empty());
        }
        EXPECT_EQ(font->GetInstanceID(), manager.GetResourceInstanceID(TypeOf<ResTestFont>(), "Arial.ttf"));
        // An unknown name gives ID 0 here, not an error value of another kind.
        EXPECT_EQ(0, manager.GetResourceInstanceID(TypeOf<ResTestFont>(), "Missing.ttf"));

        // Without allow-all only "Soft.psd" and "Default-Material.mat" may be asked for, silently.
        manager.SetAllowAll(false);
        ResourceErrors().clear();
        // The sphere is loaded and was returned a moment ago, so the null comes from the allow-all
        // switch and not from a missing object.
        EXPECT_EQ(nullptr, manager.GetResource(TypeOf<ResTestMesh>(), "Sphere.fbx"));
        EXPECT_TRUE(ResourceErrors().empty());
        // "Soft.psd" gets past the switch and then fails because its row has ID 0. The single
        // error shows that the lookup was really carried out.
        EXPECT_EQ(nullptr, manager.GetResource(TypeOf<ResTestTexture>(), "Soft.psd"));
        EXPECT_EQ(1u, ResourceErrors().size());
        manager.SetAllowAll(true);

        // Unloading deletes the loaded object at once; destroying all empties the table.
        const int32_t sphereID = sphere->GetInstanceID();
        // Both IDs are read while the objects are alive. Afterwards the pointers may dangle, so
        // the checks go through FindObjectByInstanceID.
        const int32_t fontID = font->GetInstanceID();
        manager.UnloadResource(TypeOf<ResTestMesh>(), "Sphere.fbx");
        EXPECT_EQ(nullptr, FindObjectByInstanceID(sphereID));
        manager.DestroyAllResources();
        EXPECT_TRUE(manager.GetResources().empty());
        EXPECT_EQ(nullptr, FindObjectByInstanceID(fontID));
    }

    TEST_F(ResourceFixture, AssetReferencesCountAndKeepAssetsReachable)
    {
        AssetReferenceStorage storage;
        storage.AddReference(12);
        storage.AddReference(12);
        // ID 0 means no object and is not counted, so the size below stays at 1.
        storage.AddReference(0);
        // The count is per ID and the size is the number of distinct IDs: two references to 12
        // make a count of 2 and a size of 1.
        EXPECT_EQ(2, storage.GetReferenceCount(12));
        EXPECT_EQ(1u, storage.GetSize());

        {
            UnusedAssetCollector collector;
            // The collector has to be current while the callback runs, since the roots are marked
            // in the current one. It is reset before the collector leaves scope, so no pointer to
            // a dead local remains.
            UnusedAssetCollector::SetCurrent(&collector);
            GlobalCallbacks::Get().collectUnusedAssetRoots.Invoke();
            UnusedAssetCollector::SetCurrent(nullptr);
            EXPECT_TRUE(collector.IsMarked(12));
        }

        storage.Release(12);
        EXPECT_EQ(1, storage.GetReferenceCount(12));
        // Releasing an ID that was never added changes nothing; the count of 12 stays at 1.
        storage.Release(99);
        storage.Release(12);
        EXPECT_EQ(0, storage.GetReferenceCount(12));
        // The entry disappears with its last reference instead of staying at zero.
        EXPECT_EQ(0u, storage.GetSize());
        {
            UnusedAssetCollector collector;
            UnusedAssetCollector::SetCurrent(&collector);
            GlobalCallbacks::Get().collectUnusedAssetRoots.Invoke();
            UnusedAssetCollector::SetCurrent(nullptr);
            // With the references gone, the same callback no longer marks 12, so a collection
            // could unload it.
            EXPECT_FALSE(collector.IsMarked(12));
        }

        // Many IDs with deletions in between stay findable across growth.
        for (int32_t id = 2; id <= 400; id += 2)
            storage.AddReference(id);
        // Releases every second ID added above: 2, 6, 10 and so on up to 398, which is 100 of the
        // 200.
        for (int32_t id = 2; id <= 400; id += 4)
            storage.Release(id);
        for (int32_t id = 402; id <= 600; id += 2)
            storage.AddReference(id);
        // 200 added, 100 released and another 100 added from 402 to 600 leave 200. The IDs below
        // sample a released one, a kept one and the last one added.
        EXPECT_EQ(200u, storage.GetSize());
        EXPECT_EQ(0, storage.GetReferenceCount(6));
        EXPECT_EQ(1, storage.GetReferenceCount(8));
        EXPECT_EQ(1, storage.GetReferenceCount(600));
    }

    TEST_F(ResourceFixture, HandlesReleaseTheirReferenceWhenTheyGo)
    {
        // This storage is shared by the process, so the handles must bring the count back to zero
        // or later tests would see the leftovers.
        AssetReferenceStorage& storage = GetAssetReferenceStorage();
        {
            AssetReferenceHandle first(-500);
            {
                AssetReferenceHandle second(-500);
                // Each handle adds its own reference on construction, also for an ID that another
                // handle already holds.
                EXPECT_EQ(2, storage.GetReferenceCount(-500));
            }
            // The inner scope has ended, and its destructor gave back one reference; the outer
            // handle still keeps the entry alive.
            EXPECT_EQ(1, storage.GetReferenceCount(-500));
        }
        EXPECT_EQ(0, storage.GetReferenceCount(-500));
    }

    TEST_F(ResourceFixture, ScriptingLookUpRefusesAnEmptyPath)
    {
        core::string error;
        EXPECT_EQ(nullptr, GetBuiltinResourceForScripting(TypeOf<ResTestFont>(), "", &error));
        EXPECT_EQ("Invalid path", error);
        // Cleared so that the second check cannot pass on text left by the first call.
        error.clear();
        EXPECT_EQ(nullptr, GetBuiltinResourceForScripting(TypeOf<ResTestFont>(), nullptr, &error));
        EXPECT_EQ("Invalid path", error);
        // The refusal is reported through the error argument only; nothing is logged.
        EXPECT_TRUE(ResourceErrors().empty());
    }

} // namespace
