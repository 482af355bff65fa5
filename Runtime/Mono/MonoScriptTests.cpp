/*
 * Runs script records, script references, script assets and behaviours against a live managed
 * runtime and checks the results through engine getters, captured log text and an event list
 * filled by the test scripts. Most tests take a managed class, bind it to a script or a record,
 * provoke one situation and compare. The file-backed ones go further: a helper writes objects
 * under consecutive local IDs, the originals are destroyed, and the persistent manager reads the
 * file back, so what is checked comes from the stored bytes. Records, the script manager's list,
 * the log and the event list are shared state, which is why tests release what they retain and
 * clear the lists before counting.
 */
#include "Runtime/Mono/MonoScript.h"

#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Mono/ExecutionOrderManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializableManagedRef.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/DeferredBehaviourReferences.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Mono/Tests/Scripts/MonoTestScripts.h"
#include "Runtime/Mono/Tests/Scripts/MonoTestScriptsLink.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/Scripting/Tests/Scripts/TestScripts.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingProfiler.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingNativeApi_Xenkap.inline.h"
#include "Runtime/Persistence/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Persistence/SerializedFileWriter.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "tests/support/TemporaryFolder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
    // Finds a class of the KolviMonoTests namespace by its bare name. A missing assembly or image
    // gives null instead of a further look-up, so callers that go on to use the class assert on it
    // first.
    ScriptingClassPtr MonoTestClass(const char* name)
    {
        // Runs before the assembly is opened, on each call, so a test needs no set-up of its own
        // before it asks for a class.
        LinkMonoTestScripts();
        ScriptingAssemblyPtr assembly = ScriptingRuntime::OpenAssembly("KolviMonoTestScripts.dll");
        ScriptingImagePtr image = assembly ? ScriptingRuntime::AssemblyGetImage(assembly) : nullptr;
        return image ? ScriptingClassFromName(image, "KolviMonoTests", name) : nullptr;
    }

    // The instance ID to local ID map of the write in progress. The converter lambdas capture
    // nothing, so they reach the map through this pointer. It points at a local variable of the
    // writing helper and is set back to null before that variable goes away.
    std::map<int32_t, int64_t>* s_LocalIDs = nullptr;

    // Scripts, behaviours and game objects written to and read from real
    // serialized files through the persistent manager.
    class MonoScriptFileTest : public ScriptingTest
    {
      protected:
        // The file system and the async read manager are created when absent and are not taken
        // down again in TearDown, so a later test finds them already there.
        void SetUp() override
        {
            ScriptingTest::SetUp();
            if (GetFileSystem() == nullptr)
                CreateFileSystem();
            if (AsyncReadManagerThreaded::Get() == nullptr)
                AsyncReadManagerThreaded::Create();
            path = folder.PathOf("monoscript.assets");
            // Noted before the test body runs, because the loading helpers create a persistent
            // manager on demand. TearDown destroys the manager only if there was none at this
            // point.
            ownsPersistentManager = GetPersistentManagerPtr() == nullptr;
        }
        // The order matters: local IDs can be turned into instance IDs only while the persistent
        // manager exists, so the IDs are collected first, then the objects go, then the manager,
        // and the base fixture last.
        void TearDown() override
        {
            // Every object of the file, asked for or not, so no file-backed object
            // outlives the test and collides with the next test's instance IDs.
            if (GetPersistentManagerPtr() != nullptr)
                for (int64_t localID = 1; localID <= writtenCount; ++localID)
                    loaded.push_back(GetPersistentManager().PathAndLocalIDToInstanceID(path.c_str(), localID));
            // An ID can be in the list twice, once from Loaded and once from the sweep above. The
            // second look-up finds no object, so nothing is freed twice.
            for (int32_t id : loaded)
                if (Object* object = FindObjectByInstanceID(id))
                {
                    // A game object goes through the high-level destroy, which takes its
                    // components along. A component that still has a game object is therefore
                    // skipped and left to its owner; a component without one, or an object of
                    // another type such as a script, is freed directly.
                    if (GameObject* go = dynamic_kolvi_object_cast<GameObject>(object))
                        GameObjectUtility::DestroyObjectHighLevel(go);
                    else if (!object->IsDerivedFrom<Kolvi::Component>() ||
                             static_cast<Kolvi::Component*>(object)->GetGameObjectPtr() == nullptr)
                        Object::DestroyAndFree(object);
                }
            // A manager that existed before the test stays, since code outside this test may still
            // be using it.
            if (ownsPersistentManager && GetPersistentManagerPtr() != nullptr)
                DestroyPersistentManager();
            ScriptingTest::TearDown();
        }

        // Writes the objects with local IDs 1, 2, ... in list order and frees them.
        void WriteFile(const std::vector<Object*>& objects)
        {
            // The objects are still alive when this returns; the tests destroy them after the
            // call, so that a later read has to produce new ones.
            std::map<int32_t, int64_t> ids;
            // The position in the list decides the local ID: for {go, script, behaviour} the IDs
            // are 1, 2 and 3. Tests rely on this when they ask for an object by number.
            for (size_t i = 0; i < objects.size(); ++i)
                ids[objects[i]->GetInstanceID()] = int64_t(i + 1);
            s_LocalIDs = &ids;
            // While the objects are written, a reference to a listed object is stored as file
            // index 0 plus its local ID. A reference to something outside the list becomes a
            // default SerializedPPtrID.
            SetPersistentIDConverters(
                nullptr,
                [](int32_t instanceID)
                {
                    auto it = s_LocalIDs->find(instanceID);
                    return it == s_LocalIDs->end() ? SerializedPPtrID{} : SerializedPPtrID{0, it->second};
                });
            // Tells TearDown how many local IDs to sweep. Writers that bypass this helper leave it
            // at 0, so their tests have to put the IDs into the loaded list themselves.
            writtenCount = int64_t(objects.size());
            SerializedFileWriter writer;
            for (Object* object : objects)
                writer.WriteObject(*object, ids[object->GetInstanceID()]);
            // The converters and the pointer are reset before the map leaves scope and before the
            // assertion below, which returns from the helper on failure. Otherwise a later write
            // would go through a dangling pointer.
            SetPersistentIDConverters(nullptr, nullptr);
            s_LocalIDs = nullptr;
            ASSERT_TRUE(writer.WriteToFile(path.c_str()));
        }

        // Writes a script of the class at local ID 1 and a behaviour bound to it at local ID 2,
        // whose type record names the script as the baker writes it, and frees both. The
        // behaviour's stored bytes end in extraBytes zero bytes its fields do not read;
        // fieldBytes, if given, takes how many they do read.
        void WriteScriptedBehaviour(const char* className, size_t extraBytes, int* fieldBytes = nullptr)
        {
            // The script has to exist with its class resolved before the behaviour is bound to it
            // a few lines further down.
            MonoScript* script = MakeScript(TestClass(className));
            MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
            behaviour->Reset();
            // A fatal assertion leaves this helper but not the calling test, which is why the
            // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
            ASSERT_TRUE(behaviour->SetScript(script));
            // Both objects are in the map, so the behaviour's own reference to its script is
            // stored as local ID 1, the same object its type record names.
            std::map<int32_t, int64_t> ids = {{script->GetInstanceID(), 1}, {behaviour->GetInstanceID(), 2}};
            s_LocalIDs = &ids;
            SetPersistentIDConverters(
                nullptr,
                [](int32_t instanceID)
                {
                    auto it = s_LocalIDs->find(instanceID);
                    return it == s_LocalIDs->end() ? SerializedPPtrID{} : SerializedPPtrID{0, it->second};
                });
            SerializedFileWriter writer;
            writer.WriteObject(*script, 1);
            TypeTree tree(kMemTypeTree, true);
            // The tree and the bytes below are produced with the same transfer flags, so the tree
            // describes the layout of exactly those bytes, apart from the extra ones appended
            // afterwards.
            ASSERT_TRUE(BuildObjectTypeTree(behaviour, kReadWriteFromSerializedFile, tree));
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*behaviour, bytes, kReadWriteFromSerializedFile);
            // Taken before the padding is appended. If the fields fill 40 bytes and extraBytes is
            // 4, the caller gets 40 while the file stores 44.
            if (fieldBytes != nullptr)
                *fieldBytes = int(bytes.size());
            bytes.insert(bytes.end(), extraBytes, uint8_t(0));
            // The reference points at local ID 1, where the script was written above. The returned
            // index goes into the behaviour's type record, which links the type to that script
            // without reading the behaviour's data.
            const int scriptType = writer.AddScriptType(FileLocalObjectRef{0, 1});
            writer.AddObject(2, writer.AddType(kPersistentTypeID_MonoBehaviour, &tree, false, int16_t(scriptType)),
                             bytes);
            // Done before the write is asserted, for the same reason as in WriteFile: the map is a
            // local variable and the converters must not outlive it.
            SetPersistentIDConverters(nullptr, nullptr);
            s_LocalIDs = nullptr;
            ASSERT_TRUE(writer.WriteToFile(path.c_str()));
            // The behaviour goes before the script it is bound to. The local count of written
            // objects is not set here, so tests using this helper list the IDs they load on their
            // own.
            Object::DestroyAndFree(behaviour);
            Object::DestroyAndFree(script);
        }

        // Loads the file's objects as persistent ones, which Loaded then finds by path and local
        // ID. Compare LoadFileAsScene, whose copies are known only by the instance IDs it returns.
        void LoadFile()
        {
            if (GetPersistentManagerPtr() == nullptr)
                PathNamePersistentManager::Create();
            GetPersistentManager().LoadEntireFile(path.c_str());
        }

        // As a scene is loaded: fresh, non-persistent copies of every object, so that
        // game objects are active. Returns the instance IDs in local-ID order.
        std::vector<int32_t> LoadFileAsScene(int count)
        {
            if (GetPersistentManagerPtr() == nullptr)
                PathNamePersistentManager::Create();
            std::vector<int64_t> identifiers;
            // Local IDs start at 1, matching WriteFile; a count of 3 asks for 1, 2 and 3.
            for (int i = 1; i <= count; ++i)
                identifiers.push_back(i);
            std::vector<int32_t> ids(size_t(count), 0);
            // The IDs come back in the order of the identifiers, so ids[i] belongs to local ID i +
            // 1.
            EXPECT_FALSE(
                GetPersistentManager().LoadFileThreaded(path.c_str(), identifiers.data(), ids.data(), count, 1));
            // The threaded load leaves the objects to be integrated. Awake and OnEnable of the
            // loaded scripts have run once this returns, so tests can check the event list right
            // after the helper.
            GetPersistentManager().IntegrateAllLoadedObjects();
            // The copies are not tied to the path, so the sweep in TearDown would not find them by
            // local ID; they are remembered here.
            loaded.insert(loaded.end(), ids.begin(), ids.end());
            return ids;
        }

        // Gives null both when no object is loaded under the local ID and when it has another
        // type. The ID is remembered before the cast, so TearDown frees the object in either case.
        template <class T> T* Loaded(int64_t localID)
        {
            int32_t id = GetPersistentManager().PathAndLocalIDToInstanceID(path.c_str(), localID);
            loaded.push_back(id);
            return dynamic_kolvi_object_cast<T>(FindObjectByInstanceID(id));
        }

        // Takes a script through the steps a loaded one would see: defaults first, then the class,
        // then the awake. Reset has to come before Init, as it would otherwise undo the class. The
        // caller owns the result.
        MonoScript* MakeScript(ScriptingClassPtr klass)
        {
            MonoScript* script = Object::Produce<MonoScript>();
            script->Reset();
            script->Init(klass);
            script->AwakeFromLoad(kDefaultAwakeFromLoad);
            return script;
        }

        testsupport::TemporaryFolder folder{"monoscript"};
        std::string path;
        bool ownsPersistentManager = false;
        // Instance IDs to destroy in TearDown, in this order. Tests put a behaviour in front of
        // its script when the order counts.
        std::vector<int32_t> loaded;
        // Highest local ID written by WriteFile, or 0 when a test wrote its file another way; with
        // 0 the sweep in TearDown does nothing.
        int64_t writtenCount = 0;
    };

    // One expectation about one entry of a class's message table, together with the log line that
    // building the table should or should not produce.
    struct RecordCase
    {
        const char* className;
        int message;
        bool present;
        const char* logText; // logged once, or (absent) never
        bool logged;
    };

    // Covers entries that are accepted and entries that are refused with an error. BadMessages
    // comes up several times and has to log its errors anew for each row, which works because the
    // record is freed at the end of the row and built again in the next.
    TEST_F(ScriptingTest, ScriptRecord_MessageTableFollowsTheDeclaredSignatures)
    {
        // The first two rows show the split for Start: a coroutine form fills kMessageStart and
        // leaves kMessageStartNoCoroutine empty, without an error. In the last row the method is
        // kept and nothing is logged about it.
        const RecordCase cases[] = {
            {"StartRoutine", kMessageStart, true, "Script error", false},
            {"StartRoutine", kMessageStartNoCoroutine, false, "Script error", false},
            {"BadMessages", kMessageUpdate, false, "Script error (BadMessages): Update() can not be a coroutine.",
             true},
            {"BadMessages", kMessageAwake, false, "Script error (BadMessages): Awake() can not take parameters.", true},
            {"BadMessages", kMessageFixedCount + kApplicationQuit.messageID, false,
             "Script error: OnApplicationQuit\nThe message may not have any parameters.\nThe message will be ignored.",
             true},
            {"BadMessages", kMessageFixedCount + kTransformParentChanged.messageID, true, "OnTransformParentChanged",
             false},
        };
        for (const RecordCase& c : cases)
        {
            // The count below expects exactly one line per row, so what the previous row's build
            // logged has to go first.
            Logs().clear();
            ScriptingClassPtr klass = MonoTestClass(c.className);
            ASSERT_NE(klass, nullptr) << c.className;
            MonoScriptCache* record = MonoScriptCache::GetOrCreate(klass, nullptr, 0);
            // A new record has a count of 1; this retain makes it 2 and registers it. The release
            // at the end of the row leaves just the registry's reference, which frees the record.
            // With another holder around, the next row would get the old record and see no log
            // line.
            record->Retain();
            EXPECT_EQ(record->GetScriptKind(), kScriptKindBehaviour);
            EXPECT_EQ(record->GetMethod(c.message) != nullptr, c.present) << c.className << " " << c.message;
            EXPECT_EQ(CountLogsContaining(c.logText), c.logged ? 1 : 0) << c.logText;
            record->Release();
        }
    }

    namespace
    {
        // The callbacks are plain functions without captures, so they report through these
        // globals. They keep their contents between tests and have to be cleared before use.
        std::vector<const void*> g_CreatedRecords;
        std::vector<std::pair<const void*, const void*>> g_CreatedRecordsWithUserData;
        void RecordCreated(const void* record)
        {
            g_CreatedRecords.push_back(record);
        }
        // Unlike the plain callback it sees a single record, because it unregisters itself in its
        // first call. The user data must match the registration for the entry to be found.
        void RecordCreatedWithUserData(const void* userData, const void* record)
        {
            g_CreatedRecordsWithUserData.push_back({userData, record});
            // Leaves during its own call: the array drops it once the pass is over.
            GlobalCallbacks::Get().scriptCacheCreated.Unregister(&RecordCreatedWithUserData, userData);
        }
    } // namespace

    // Two records are built; the permanent callback must see both in build order, the
    // self-removing one just the first. Both classes must have no registered record at the start,
    // since an existing record is returned without being announced.
    TEST_F(ScriptingTest, ScriptRecord_ANewRecordGoesToTheEngineWideCreatedCallbacks)
    {
        g_CreatedRecords.clear();
        g_CreatedRecordsWithUserData.clear();
        CallbackArrayWithArg<const void*>& created = GlobalCallbacks::Get().scriptCacheCreated;
        // Leaves the array when the test ends. The second callback below is registered without a
        // scope, as it takes itself out.
        CallbackArrayWithArg<const void*>::ScopedRegistration plain(created, &RecordCreated);
        int tag = 0;
        created.Register(&RecordCreatedWithUserData, &tag);

        MonoScriptCache* first = MonoScriptCache::GetOrCreate(MonoTestClass("SignatureProbe"), nullptr, 0);
        ASSERT_NE(first, nullptr);
        // Held while the second record is built, so the two records have different addresses and
        // the comparison by pointer tells them apart.
        first->Retain();
        MonoScriptCache* second = MonoScriptCache::GetOrCreate(MonoTestClass("StartRoutine"), nullptr, 0);
        ASSERT_NE(second, nullptr);
        second->Retain();

        EXPECT_EQ(g_CreatedRecords, (std::vector<const void*>{first, second}));
        // One entry and not two: the removal made during the first call was in force by the time
        // the second record was announced.
        ASSERT_EQ(g_CreatedRecordsWithUserData.size(), 1u);
        EXPECT_EQ(g_CreatedRecordsWithUserData[0].first, &tag);
        EXPECT_EQ(g_CreatedRecordsWithUserData[0].second, first);
        EXPECT_FALSE(created.IsRegistered(&RecordCreatedWithUserData, &tag));
        second->Release();
        first->Release();
    }

    // Two different ways to end up with an empty entry: a static Update is passed over without a
    // word, while an OnRenderImage with the wrong number of parameters is reported once.
    TEST_F(ScriptingTest, ScriptRecord_StaticUpdateIsNoMessageAndOneParameterRenderImageIsRefused)
    {
        Logs().clear();
        ScriptingClassPtr klass = MonoTestClass("SignatureProbe");
        ASSERT_NE(klass, nullptr);
        MonoScriptCache* record = MonoScriptCache::GetOrCreate(klass, nullptr, 0);
        record->Retain();
        EXPECT_EQ(record->GetMethod(kMessageUpdate), nullptr);
        EXPECT_EQ(record->GetMethod(kMessageOnRenderImage), nullptr);
        EXPECT_EQ(CountLogsContaining("Script error (SignatureProbe): OnRenderImage.\nThe function must have exactly 2 "
                                      "parameters.\nThe function will be ignored."),
                  1);
        // The class's Update is static, and the absence of any log line naming it shows that it
        // was not treated as a faulty message.
        EXPECT_EQ(CountLogsContaining("Update"), 0);
        record->Release();
    }

    // Calls the checks directly instead of building a record, so only the comparison of parameters
    // is tested. Mix takes int, float, int and Blend takes int, float, int, float.
    TEST_F(ScriptingTest, ScriptRecord_SignatureChecksOfThreeAndFourParameters)
    {
        ScriptingClassPtr klass = MonoTestClass("SignatureProbe");
        ASSERT_NE(klass, nullptr);
        CommonScriptingClasses* common = GetCommonScriptingClasses();
        ASSERT_NE(common, nullptr);
        ScriptingClassPtr i32 = common->int32;
        ScriptingClassPtr f32 = common->floatSingle;
        // Looked up with the parameter count, 3 here and 4 for Blend, so an overload with another
        // count would not be picked.
        ScriptingMethodPtr mix = ScriptingClassFindMethodByName(klass, "Mix", 3);
        ScriptingMethodPtr blend = ScriptingClassFindMethodByName(klass, "Blend", 4);
        ASSERT_NE(mix, nullptr);
        ASSERT_NE(blend, nullptr);

        // Cleared so that the count of 0 after the two matching checks covers these two calls
        // alone.
        Logs().clear();
        EXPECT_TRUE(MonoScriptCache::CheckMethodSignature3(mix, klass, i32, f32, i32, nullptr));
        EXPECT_TRUE(MonoScriptCache::CheckMethodSignature4(blend, klass, i32, f32, i32, f32, nullptr));
        EXPECT_EQ(CountLogsContaining("Script error"), 0);

        // The number of parameters fits, but the second is a float and an int is expected. The
        // message lists the three expected types, not those found, and has no space before the
        // bracket, unlike the message about the count.
        EXPECT_FALSE(MonoScriptCache::CheckMethodSignature3(mix, klass, i32, i32, i32, nullptr));
        EXPECT_EQ(CountLogsContaining("Script error(SignatureProbe): Mix.\nThe function parameters have to be of "
                                      "type: Int32 and Int32 and Int32.\nThe function will be ignored."),
                  1);
        // Mix has 3 parameters and 4 are expected, so the count is what gets reported, although
        // the first three types would fit.
        EXPECT_FALSE(MonoScriptCache::CheckMethodSignature4(mix, klass, i32, f32, i32, f32, nullptr));
        EXPECT_EQ(CountLogsContaining("Script error (SignatureProbe): Mix.\nThe function must have exactly 4 "
                                      "parameters.\nThe function will be ignored."),
                  1);
    }

    // The table has one entry for Update even when a base class declares it too. The class that
    // declares the stored method shows which of the two was kept.
    TEST_F(ScriptingTest, ScriptRecord_DerivedMethodReplacesTheBaseOne)
    {
        MonoScriptCache* record = MonoScriptCache::GetOrCreate(MonoTestClass("DerivedWithUpdate"), nullptr, 0);
        record->Retain();
        ASSERT_NE(record->GetMethod(kMessageUpdate), nullptr);
        EXPECT_EQ(ScriptingMethodGetClass(record->GetMethod(kMessageUpdate)), MonoTestClass("DerivedWithUpdate"));
        record->Release();
    }

    // A record exists for each of these classes, usable as a script or not, and the kind tells
    // them apart. Even a null class gets a record, of kind kScriptKindNoClass, so callers need not
    // test the pointer.
    TEST_F(ScriptingTest, ScriptRecord_KindOfEachClass)
    {
        struct
        {
            const char* className;
            int32_t kind;
        } const cases[] = {
            {"StartRoutine", kScriptKindBehaviour},  {"PlainAsset", kScriptKindScriptableObject},
            {"AbstractScript", kScriptKindAbstract}, {"NotAScript", kScriptKindNotDerived},
            {nullptr, kScriptKindNoClass},
        };
        for (const auto& c : cases)
        {
            MonoScriptCache* record =
                MonoScriptCache::GetOrCreate(c.className ? MonoTestClass(c.className) : nullptr, nullptr, 0);
            record->Retain();
            EXPECT_EQ(record->GetScriptKind(), c.kind) << (c.className ? c.className : "(null)");
            // The kinds that cannot be instantiated are negative. Their records have no method
            // table, so GetMethod answers null for every message.
            if (c.kind < 0)
            {
                EXPECT_EQ(record->GetMethodCount(), 0);
            }
            record->Release();
        }
    }

    // Follows the count through two holders. The build gives 1, the first retain 2, the second
    // retain 3; the releases bring it to 2 and then to 1, where only the registry is left and the
    // record is freed.
    TEST_F(ScriptingTest, ScriptRecord_SharedPerClassAndLeavesTheRegistryWithItsLastHolder)
    {
        ScriptingClassPtr klass = MonoTestClass("BaseWithUpdate");
        MonoManager& manager = GetMonoManager();
        // The numbers below hold only if nobody holds the class yet. A record left over from
        // another test would already carry extra references.
        ASSERT_EQ(manager.FindScriptCache(klass), nullptr);
        MonoScriptCache* first = MonoScriptCache::GetOrCreate(klass, nullptr, 0);
        first->Retain();
        // Returns the registered record without touching its count. The order 7 is not zero, so it
        // replaces the one the record had.
        MonoScriptCache* second = MonoScriptCache::GetOrCreate(klass, nullptr, 7);
        second->Retain();
        EXPECT_EQ(first, second);
        EXPECT_EQ(first->GetExecutionOrder(), 7);
        EXPECT_EQ(manager.FindScriptCache(klass), first);
        EXPECT_EQ(first->GetRefCount(), 3); // two holders and the registry
        second->Release();
        EXPECT_EQ(manager.FindScriptCache(klass), first);
        first->Release();
        // The record is gone by now, so the check goes through the class. The old pointers must
        // not be used after this release.
        EXPECT_EQ(manager.FindScriptCache(klass), nullptr);
    }

    // The loaders ask by runtime type index whether a class is script-backed; the answer must
    // follow the behaviour class's subtree as later registrations move it: a class sorting
    // before every other, one under the behaviour class and one beside it.
    TEST(ScriptBackedTypes, TheBitsFollowTheBehaviourSubtreeThroughLateRegistrations)
    {
        // This test runs without the scripting fixture, so it registers the built-in types itself
        // before TypeOf is used on them.
        RegisterObjectModelClasses();
        RegisterScriptingClasses();
        const Kolvi::Type* behaviour = TypeOf<MonoBehaviour>();
        ASSERT_TRUE(behaviour->IsRegistered());
        // Static because a registered type stays in the type system after the test has ended; a
        // local object would leave a dangling entry there.
        static Kolvi::Type s_First, s_Script, s_Beside;
        // The three places move the behaviour subtree in different ways: a new child of Object, a
        // new member of the subtree itself, and a sibling of the behaviour class that must not be
        // counted in.
        const struct
        {
            Kolvi::Type* type;
            const Kolvi::Type* base;
            const char* name;
            int32_t id;
        } kLates[] = {
            {&s_First, TypeOf<Object>(), "AaaScriptBitsFirst", 91070},
            {&s_Script, behaviour, "ScriptBitsBehaviour", 91071},
            {&s_Beside, behaviour->GetBaseClass(), "AaaScriptBitsBeside", 91072},
        };
        // Compares the bit of each runtime index with a walk up the base classes. It takes the
        // type count and the types afresh on each call, since a registration may give existing
        // types new indices.
        const auto expectBitsOfTheSubtree = [behaviour](const char* after)
        {
            for (uint32_t i = 0; i < Kolvi::Type::GetTypeCount(); ++i)
            {
                const Kolvi::Type* type = Kolvi::Type::FindTypeByRuntimeTypeIndex(i);
                EXPECT_EQ(type->IsDerivedFrom(behaviour), TypeManager::IsScriptBackedRuntimeTypeIndex(i))
                    << type->GetName() << " after " << after;
            }
            // The first index past the end must answer false instead of reading on. With 10 types,
            // indices 0 to 9 are compared above and 10 is asked here.
            EXPECT_FALSE(TypeManager::IsScriptBackedRuntimeTypeIndex(Kolvi::Type::GetTypeCount()));
        };
        // The baseline: a failure here does not come from the late registrations.
        expectBitsOfTheSubtree("the start");
        for (const auto& late : kLates)
        {
            // On a repeated run in the same process the static types are registered already.
            // Registration is skipped then, and the bits are checked all the same.
            if (!late.type->IsRegistered())
            {
                TypeRegistrationDesc desc;
                desc.type = late.type;
                desc.base = late.base;
                desc.className = late.name;
                desc.persistentTypeID = late.id;
                desc.isAbstract = true;
                ASSERT_TRUE(RegisterObjectType(desc));
            }
            expectBitsOfTheSubtree(late.name);
        }
        // Stated directly as well, since the comparison in the loop would also pass if both sides
        // were wrong about the new types in the same way.
        EXPECT_TRUE(TypeManager::IsScriptBackedRuntimeTypeIndex(s_Script.GetRuntimeTypeIndex()));
        EXPECT_FALSE(TypeManager::IsScriptBackedRuntimeTypeIndex(s_Beside.GetRuntimeTypeIndex()));
    }

    // Pins down the stored bytes of a text asset and reads them back. With an empty name the sizes
    // are 4 + 4 + 5 + 3 = 16 for the first payload, 4 + 4 + 8 = 16 for the second and 8 for the
    // empty one.
    TEST(TextAssetForm, PayloadIsLengthBytesAndPaddingToFour)
    {
        RegisterObjectModelClasses();
        RegisterScriptingClasses();
        struct
        {
            // The length 5 is given explicitly because the literal contains a zero byte; without
            // it the string would end after "ab".
            std::string payload;
            size_t padding;
        } const cases[] = {{std::string("ab\0de", 5), 3}, {std::string("12345678"), 0}, {std::string(), 0}};
        for (const auto& c : cases)
        {
            TextAsset* asset = Object::Produce<TextAsset>();
            asset->SetScript(c.payload.data(), c.payload.size());
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*asset, bytes);
            // "m_Name" (empty: length only), then "m_Script".
            ASSERT_EQ(bytes.size(), 4 + 4 + c.payload.size() + c.padding) << c.payload.size();
            int32_t length = 0;
            // The payload's length field starts at offset 4, right after the length of the empty
            // name. It counts the payload alone: 5 for the first case, not the 8 bytes that the
            // padded payload takes up.
            std::memcpy(&length, bytes.data() + 4, 4);
            EXPECT_EQ(size_t(length), c.payload.size());
            EXPECT_EQ(std::memcmp(bytes.data() + 8, c.payload.data(), c.payload.size()), 0);

            TextAsset* copy = Object::Produce<TextAsset>();
            ReadObjectFromVector(*copy, bytes);
            // Built from pointer and size, so a zero byte inside the payload takes part in the
            // comparison.
            EXPECT_EQ(std::string(copy->GetScript().data(), copy->GetScript().size()), c.payload);
            Object::DestroyAndFree(asset);
            Object::DestroyAndFree(copy);
        }
    }

    // Reads the payload through the managed getters. Both the byte array and the text must go past
    // the zero byte in the middle, where code for C strings would stop.
    TEST_F(ScriptingTest, TextAsset_ManagedBytesAndTextKeepTheWholePayload)
    {
        TextAsset* asset = Object::Produce<TextAsset>();
        const char payload[] = {'h', 0, '\xc3', '\xa9'}; // "h", a zero byte, "é" in UTF-8
        // The array has no terminator, so its size is the payload's length: 4 bytes for three
        // characters, as the last one takes two bytes.
        asset->SetScript(payload, sizeof(payload));
        // Made directly: the native-type map belongs to whichever script manager is current.
        ScriptingAssemblyPtr core = ScriptingRuntime::OpenAssembly("KolviEngine.CoreModule.dll");
        ScriptingClassPtr managedClass =
            core ? ScriptingClassFromName(ScriptingRuntime::AssemblyGetImage(core), "KolviEngine", "TextAsset")
                 : nullptr;
        ASSERT_NE(managedClass, nullptr);
        // Links the new managed object with the asset. The getters called below work on the
        // wrapper and reach the native payload through this link.
        ScriptingObjectPtr wrapper = Scripting::ConnectManagedWrapper(ScriptingObjectNew(managedClass), asset);
        ASSERT_NE(wrapper, nullptr);
        ScriptingExceptionPtr exception = nullptr;
        ScriptingInvocation bytesCall(wrapper, "get_bytes");
        ScriptingObjectPtr bytes = bytesCall.Invoke(&exception);
        ASSERT_EQ(exception, nullptr);
        ASSERT_NE(bytes, nullptr);
        ASSERT_EQ(ScriptingArrayLength(bytes), 4);
        EXPECT_EQ(std::memcmp(ScriptingArrayElementPtr(bytes, 0, 1), payload, sizeof(payload)), 0);
        ScriptingInvocation textCall(wrapper, "get_text");
        ScriptingObjectPtr text = textCall.Invoke(&exception);
        ASSERT_EQ(exception, nullptr);
        core::string decoded = ScriptingStringToCoreString(text);
        // The text goes from UTF-8 to a managed string and back, and all 4 bytes have to return,
        // including the zero and the two-byte character.
        EXPECT_EQ(std::string(decoded.data(), decoded.size()), std::string(payload, sizeof(payload)));

        asset->SetScript("", 0);
        // The same invocation is used again after the payload has changed, so the getter has to
        // read the asset anew and not return the earlier array.
        ScriptingObjectPtr empty = bytesCall.Invoke(&exception);
        ASSERT_NE(empty, nullptr); // an empty payload gives an empty array, not null
        EXPECT_EQ(ScriptingArrayLength(empty), 0);
        Object::DestroyAndFree(asset);
    }

    // Sends a script through a file and checks both halves of the result: the fields that are
    // stored, and the class and record, which are found again from the stored names.
    TEST_F(MonoScriptFileTest, ScriptReadFromAFileRecoversItsFieldsAndResolvesItsClass)
    {
        MonoScript* script = MakeScript(TestClass("LifecycleA"));
        script->SetName("LifecycleA");
        script->SetExecutionOrder(-40);
        script->SetPropertiesHash(Hash128(0x0102030405060708ull, 0x1112131415161718ull));
        WriteFile({script});
        // The original goes before the load, so what is checked below can only come from the file.
        Object::DestroyAndFree(script);

        LoadFile();
        MonoScript* read = Loaded<MonoScript>(1);
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->GetName(), "LifecycleA");
        EXPECT_EQ(read->GetExecutionOrder(), -40);
        EXPECT_EQ(read->GetPropertiesHash(), Hash128(0x0102030405060708ull, 0x1112131415161718ull));
        EXPECT_STREQ(read->GetClassName().c_str(), "LifecycleA");
        EXPECT_STREQ(read->GetNameSpace().c_str(), "KolviTests");
        // The runtime names assemblies without their extension; look-ups take both forms.
        EXPECT_STREQ(read->GetAssemblyName().c_str(), ScriptingClassGetAssemblyName(TestClass("LifecycleA")));
        EXPECT_STREQ(read->GetScriptFullClassName().c_str(), "KolviTests.LifecycleA");
        EXPECT_EQ(read->GetClass(), TestClass("LifecycleA"));
        EXPECT_EQ(read->GetCachedScriptKind(), kScriptKindBehaviour);
        // The order is stored with the script and must reach the record shared by the class as
        // well; -40 is not zero, so it takes effect on a record that exists already.
        EXPECT_EQ(read->GetScriptCache()->GetExecutionOrder(), -40);
    }

    // Writes a game object with a scripted behaviour, loads it as a scene and follows the
    // behaviour from Awake to its first frame.
    TEST_F(MonoScriptFileTest, BehaviourReadFromAFileBindsItsScriptAndReceivesItsMessages)
    {
        MonoScript* script = MakeScript(TestClass("LifecycleA"));
        GameObject* go = GameObjectUtility::CreateGameObject("Scripted", nullptr);
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        behaviour->Reset();
        ASSERT_TRUE(behaviour->SetScript(script));
        go->AddComponentInternal(behaviour);
        // The order fixes the local IDs. With two components on the game object it gets 1, the
        // script 2 and the components 3 and 4. The behaviour was added last, so it is the last
        // entry; ids[1] is the script.
        std::vector<Object*> objects = {go, script};
        for (int i = 0; i < go->GetComponentCount(); ++i)
            objects.push_back(go->GetComponentPtrAtIndex(i));
        WriteFile(objects);
        // Takes the behaviour along, and comes before the script the behaviour is bound to.
        GameObjectUtility::DestroyObjectHighLevel(go);
        Object::DestroyAndFree(script);
        ASSERT_TRUE(TestScriptEvents().empty()); // never awoken before it was written

        // Loaded as a scene because the messages need an active game object.
        std::vector<int32_t> ids = LoadFileAsScene(int(objects.size()));
        MonoBehaviour* read = dynamic_kolvi_object_cast<MonoBehaviour>(FindObjectByInstanceID(ids.back()));
        MonoScript* readScript = dynamic_kolvi_object_cast<MonoScript>(FindObjectByInstanceID(ids[1]));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetScriptClass(), TestClass("LifecycleA"));
        ASSERT_NE(read->GetInstance(), nullptr);
        // The link has to work in both directions: the managed instance must lead back to the
        // behaviour that was read, not to the destroyed one.
        EXPECT_EQ(Scripting::GetEngineObjectFromWrapper(read->GetInstance()), read);
        EXPECT_EQ(read->GetScript(), readScript);
        EXPECT_EQ(read->GetManagedReference().GetScriptErrorMessage(*read), "");
        EXPECT_TRUE(read->GetEnabled());
        ASSERT_NE(read->GetGameObjectPtr(), nullptr);
        EXPECT_TRUE(read->GetGameObjectPtr()->IsActive());
        EXPECT_TRUE(read->DidAwake());
        // Awake and OnEnable come with the load itself. Start waits for the first frame, which is
        // why the list is cleared and RunFrame called before the second comparison.
        EXPECT_EQ(TestScriptEventsJoined(), "A.Awake A.OnEnable");
        TestScriptEvents().clear();
        RunFrame();
        EXPECT_EQ(TestScriptEventsJoined(), "A.Start A.Update A.LateUpdate");
        EXPECT_EQ(Logs().size(), 0u);
    }

    // A behaviour's fields may name behaviours read after it (whose managed instances do not
    // exist yet when its fields are read) as well as ones read before it; either way every
    // reference is there when the first of them wakes.
    TEST_F(MonoScriptFileTest, BehavioursReferringToLaterAndEarlierOnesOfTheFileFindThemWhenTheyWake)
    {
        // One script serves all three behaviours. It is the first object in the file, so it has
        // local ID 1.
        MonoScript* script = MakeScript(TestClass("PartnerHolder"));
        std::vector<Object*> objects = {script};
        std::vector<MonoBehaviour*> behaviours;
        std::vector<GameObject*> owners;
        for (const char* name : {"First", "Second", "Third"})
        {
            GameObject* go = GameObjectUtility::CreateGameObject(name, nullptr);
            MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
            behaviour->Reset();
            ASSERT_TRUE(behaviour->SetScript(script));
            go->AddComponentInternal(behaviour);
            owners.push_back(go);
            behaviours.push_back(behaviour);
            objects.push_back(go);
            // Each game object is followed by its components. With two components apiece, the
            // three behaviours get local IDs 4, 7 and 10, so the references set below point both
            // forwards and backwards in the file.
            for (int i = 0; i < go->GetComponentCount(); ++i)
                objects.push_back(go->GetComponentPtrAtIndex(i));
        }
        // Fetches the managed instance of behaviour i as a typed reference on each use, so the
        // assignments below change the fields that the write stores.
        auto holder = [&](int i)
        { return xk::Ref<KolviTests::PartnerHolder>::FromRaw(behaviours[size_t(i)]->GetInstance()); };
        const char* labels[] = {"First", "Second", "Third"};
        for (int i = 0; i < 3; ++i)
            holder(i)->label = xk::NewStringUtf8(labels[i]);
        // First names the two after it; Second the one before and the one after; Third, itself.
        holder(0)->partner = holder(1);
        // The unchecked accesses below must stay within the size given here: 2 elements, so
        // indices 0 and 1. Third is put before Second on purpose of the test data, which shows
        // that the array order survives the load.
        holder(0)->partners = xk::Array<xk::Ref<KolviTests::PartnerHolder>>::New(2);
        holder(0)->partners->at_unchecked(0) = holder(2);
        holder(0)->partners->at_unchecked(1) = holder(1);
        holder(0)->link = xk::New<KolviTests::PartnerHolder::Link>();
        holder(0)->link->target = holder(2);
        holder(1)->partner = holder(0);
        holder(1)->partners = xk::Array<xk::Ref<KolviTests::PartnerHolder>>::New(1);
        holder(1)->partners->at_unchecked(0) = holder(2);
        // Second gets no link, and its expected line therefore ends in "link=null". Third refers
        // to itself, so its target is the very object being read.
        holder(2)->link = xk::New<KolviTests::PartnerHolder::Link>();
        holder(2)->link->target = holder(2);
        WriteFile(objects);
        for (GameObject* go : owners)
            GameObjectUtility::DestroyObjectHighLevel(go);
        Object::DestroyAndFree(script);
        TestScriptEvents().clear();

        LoadFileAsScene(int(objects.size()));
        std::vector<std::string> woken = TestScriptEvents();
        // The order in which the behaviours wake is not what is tested, so both lists are compared
        // in sorted form.
        std::sort(woken.begin(), woken.end());
        const std::vector<std::string> expected = {
            "Partner.Awake First partner=Second partners=Third,Second link=Third",
            "Partner.Awake Second partner=First partners=Third link=null",
            "Partner.Awake Third partner=null partners= link=Third",
        };
        EXPECT_EQ(woken, expected);
        // References to behaviours not read yet are put aside during the load. None may be left
        // over once everything is awake.
        EXPECT_EQ(ManagedTransfer::GetDeferredBehaviourReferenceCount(), 0u);
        EXPECT_EQ(Logs().size(), 0u);
    }

    // The script names a class that the assembly does not have. The behaviour must load without an
    // instance, explain why when asked, and receive no messages.
    TEST_F(MonoScriptFileTest, BehaviourWhoseScriptClassIsMissingStaysInertAndSaysSo)
    {
        MonoScript* script = Object::Produce<MonoScript>();
        script->Reset();
        // The names are set by hand and Init is not called, as there is no class to give it.
        // Binding the behaviour to such a script still succeeds below.
        script->SetClassName("Vanished");
        script->SetNameSpace("KolviTests");
        script->SetAssemblyName("KolviTestScripts.dll");
        GameObject* go = GameObjectUtility::CreateGameObject("Broken", nullptr);
        MonoBehaviour* behaviour = Object::Produce<MonoBehaviour>();
        behaviour->Reset();
        ASSERT_TRUE(behaviour->SetScript(script));
        go->AddComponentInternal(behaviour);
        std::vector<Object*> objects = {go, script};
        for (int i = 0; i < go->GetComponentCount(); ++i)
            objects.push_back(go->GetComponentPtrAtIndex(i));
        // The behaviour was added last, so its local ID equals the number of objects.
        const int64_t behaviourLocalID = int64_t(objects.size());
        WriteFile(objects);
        GameObjectUtility::DestroyObjectHighLevel(go);
        Object::DestroyAndFree(script);

        LoadFile();
        MonoBehaviour* read = Loaded<MonoBehaviour>(behaviourLocalID);
        Loaded<GameObject>(1);
        Loaded<MonoScript>(2);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetInstance(), nullptr);
        EXPECT_EQ(read->GetManagedReference().GetScriptErrorMessage(*read),
                  "The referenced script (KolviTests.Vanished) on this Behaviour is missing!");
        // Cleared so that the count covers the warning from GetClassOrWarning alone. That text
        // names the game object, while the message above names the script.
        Logs().clear();
        EXPECT_EQ(read->GetManagedReference().GetClassOrWarning(*read), nullptr);
        EXPECT_EQ(CountLogsContaining("The referenced script on this Behaviour (Game Object 'Broken') is missing!"), 1);
        RunFrame();
        EXPECT_TRUE(TestScriptEvents().empty());
    }

    // Shows first which scripts a behaviour accepts, then what happens when it is given an
    // abstract class with and without the game playing.
    TEST_F(ScriptingTest, ScriptReference_AssignmentRulesAndAbstractClasses)
    {
        ScriptingClassPtr assetClass = MonoTestClass("PlainAsset");
        ScriptingClassPtr behaviourClass = TestClass("LifecycleB");
        MonoScript* assetScript = Object::Produce<MonoScript>();
        assetScript->Renew(assetClass);
        MonoScript* behaviourScript = Object::Produce<MonoScript>();
        behaviourScript->Renew(behaviourClass);

        GameObject* go = MakeGameObject("Holder");
        MonoBehaviour* onObject = AddScriptComponent(*go, behaviourClass);
        ASSERT_NE(onObject, nullptr);
        // A behaviour on a game object refuses a ScriptableObject script and accepts a behaviour
        // script.
        EXPECT_FALSE(onObject->GetManagedReference().AcceptScript(*onObject, assetScript));
        EXPECT_TRUE(onObject->GetManagedReference().AcceptScript(*onObject, behaviourScript));

        // This host is on no game object, and it takes the behaviour script as well.
        MonoBehaviour* host = Object::Produce<MonoBehaviour>();
        host->Reset();
        EXPECT_TRUE(host->GetManagedReference().AcceptScript(*host, behaviourScript));

        // A refused class leaves the host without an instance; the refusal is an error only
        // while the game plays.
        const char* abstractError =
            "The class named 'KolviMonoTests.AbstractScript' is abstract. The script class can't be abstract!";
        Logs().clear();
        MonoBehaviour* abstractHost = Object::Produce<MonoBehaviour>();
        abstractHost->Reset();
        abstractHost->SetScriptClass(MonoTestClass("AbstractScript"));
        EXPECT_EQ(abstractHost->GetInstance(), nullptr);
        EXPECT_EQ(CountLogsContaining(abstractError), 1);
        EXPECT_EQ(abstractHost->GetManagedReference().GetScriptErrorMessage(*abstractHost), abstractError);
        // The setting is global to the process. It is changed just around this one assignment and
        // put back before the checks, so later tests run in play mode again.
        SetIsPlaying(false);
        MonoBehaviour* editedHost = Object::Produce<MonoBehaviour>();
        editedHost->Reset();
        editedHost->SetScriptClass(MonoTestClass("AbstractScript"));
        SetIsPlaying(true);
        EXPECT_EQ(editedHost->GetInstance(), nullptr);
        // The log was not cleared in between, so a count that is still 1 means that the second
        // refusal added nothing.
        EXPECT_EQ(CountLogsContaining(abstractError), 1);

        Object::DestroyAndFree(editedHost);
        Object::DestroyAndFree(abstractHost);
        Object::DestroyAndFree(host);
        Object::DestroyAndFree(assetScript);
        Object::DestroyAndFree(behaviourScript);
    }

    // The base reference on its own: the instance is kept here, the owner is any object.
    class PlainReference : public SerializableManagedRef
    {
      public:
        // Ignores the owner: there is one instance per reference, kept in the field below, so a
        // test can read it without going through a behaviour.
        ScriptingObjectPtr GetInstance(const Object&) const override { return instance; }
        void SetInstance(Object&, ScriptingObjectPtr value) override { instance = value; }
        // Called when a set request changes nothing. Counting the calls lets a test tell "left
        // alone" from "rebuilt with the same result".
        void ScriptUnchanged(Object&) override { ++unchanged; }
        ScriptingObjectPtr instance = nullptr;
        int unchanged = 0;
    };

    // Takes a plain class and an abstract one through the same steps: set the script, look it up
    // by class before and after it is listed, then repeat requests that must change nothing.
    TEST_F(ScriptingTest, ScriptReference_BaseAcceptsPlainClassesRefusesAbstractOnesAndKeepsItsInstance)
    {
        GameObject* owner = MakeGameObject("Owner");
        struct Case
        {
            const char* className;
            bool instantiated;
            const char* error; // logged once, or null
        };
        const Case cases[] = {
            {"NotAScript", true, nullptr},
            {"AbstractScript", false, "Can not create instance of abstract class 'AbstractScript'."},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.className);
            Logs().clear();
            MonoScript* script = Object::Produce<MonoScript>();
            script->Renew(MonoTestClass(c.className));
            PlainReference reference;
            // True for the abstract class too: the reference takes the script even when no
            // instance can be made from it.
            ASSERT_TRUE(reference.SetScript(*owner, script));
            EXPECT_EQ(reference.instance != nullptr, c.instantiated);
            // The base reference explains no refusal of its own while rebuilding; asked for
            // the class's script once the script manager lists it, it refuses an abstract
            // class once per attempt.
            EXPECT_EQ(CountLogsContaining("instance"), 0);
            // Not found yet: Renew gives the script its class but does not list it with the script
            // manager, and the look-up searches that list.
            EXPECT_EQ(reference.FindScriptForClass(*owner, MonoTestClass(c.className)), nullptr);
            ASSERT_NE(GetMonoManagerPtr(), nullptr);
            GetMonoManagerPtr()->InsertSortedScriptID(script->GetInstanceID());
            // Now listed. The plain class gives the script; the abstract one still gives null,
            // this time with one error in the log.
            MonoScript* found = reference.FindScriptForClass(*owner, MonoTestClass(c.className));
            EXPECT_EQ(found, c.instantiated ? script : nullptr);
            if (c.error != nullptr)
                EXPECT_EQ(CountLogsContaining(c.error), 1);
            else
                EXPECT_EQ(CountLogsContaining("instance"), 0);

            // The same script again is no change: no second instance, and the owner is told.
            ScriptingObjectPtr first = reference.instance;
            // The first assignment was a real change, so the hook has not been called so far.
            EXPECT_EQ(reference.unchanged, 0);
            ASSERT_TRUE(reference.SetScript(*owner, script));
            EXPECT_EQ(reference.instance, first);
            EXPECT_EQ(reference.unchanged, 1);
            // Neither is setting no class.
            reference.SetClass(*owner, nullptr, nullptr);
            EXPECT_EQ(reference.instance, first);
            EXPECT_EQ(reference.unchanged, 2);
            // Setting a null class keeps the stored script as well as the instance.
            EXPECT_EQ(reference.GetScriptInstanceID(), script->GetInstanceID());
            // Nor is setting the class whose listed script is the one already held.
            if (c.instantiated)
            {
                // Skipped for the abstract class, since the look-up by class would refuse it and
                // not lead to the script already held.
                reference.SetClass(*owner, MonoTestClass(c.className), nullptr);
                EXPECT_EQ(reference.instance, first);
                EXPECT_EQ(reference.unchanged, 3);
            }

            // The instance is given up while the script still exists; the script is freed after
            // that. Its ID stays in the manager's list, where entries without a loaded object are
            // skipped.
            reference.ReleaseInstance(*owner);
            EXPECT_EQ(reference.instance, nullptr);
            Object::DestroyAndFree(script);
        }
        Logs().clear();
        PlainReference reference;
        EXPECT_EQ(reference.FindScriptForClass(*owner, nullptr), nullptr);
        EXPECT_EQ(CountLogsContaining("Instance couldn't be created because type was null."), 1);
    }

    // Whether the script found for a class may be instantiated follows that script's kind, not
    // the class the reference holds at the time (an empty reference, or a behaviour's reference
    // bound to another script).
    TEST_F(ScriptingTest, ScriptReference_TheFoundScriptsOwnKindDecidesWhetherItIsInstantiated)
    {
        // This behaviour is bound to LifecycleA throughout, so in the rows that use it the class
        // held and the class asked for differ.
        GameObject* owner = MakeGameObject("Judged");
        MonoBehaviour* behaviour = AddScriptComponent(*owner, TestClass("LifecycleA"));
        ASSERT_NE(behaviour, nullptr);
        struct Case
        {
            const char* className;
            bool onBehaviour; // the behaviour's reference (bound to LifecycleA), else an empty base one
            bool found;
            const char* error; // logged once, or none
        };
        // The same class can get different answers: NotAScript is found for the plain reference
        // but refused for the behaviour's, which needs a ScriptableObject class. PlainAsset is
        // found even though the behaviour holds another class.
        const Case cases[] = {
            {"NotAScript", false, true, nullptr},
            {"StartRoutine", false, true, nullptr},
            {"AbstractScript", false, false, "Can not create instance of abstract class 'AbstractScript'."},
            {"PlainAsset", true, true, nullptr},
            {"AbstractScript", true, false, "Can not create instance of abstract class 'AbstractScript'."},
            {"NotAScript", true, false,
             "Instance of NotAScript couldn't be created. The the script class needs to derive from ScriptableObject."},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.className) + (c.onBehaviour ? " on a behaviour" : " on an empty reference"));
            MonoScript* script = Object::Produce<MonoScript>();
            script->Renew(MonoTestClass(c.className));
            // Class names repeat between rows, and the ID of a destroyed script remains listed.
            // The look-up passes over it, so each row finds the script it has just made.
            GetMonoManagerPtr()->InsertSortedScriptID(script->GetInstanceID());
            Logs().clear();
            PlainReference empty;
            // The cast gives both arms of the conditional the same base reference type, so the
            // result refers to one of the two objects and no copy is made.
            const SerializableManagedRef& reference =
                c.onBehaviour ? static_cast<const SerializableManagedRef&>(behaviour->GetManagedReference()) : empty;
            EXPECT_EQ(reference.FindScriptForClass(*owner, MonoTestClass(c.className)), c.found ? script : nullptr);
            if (c.error != nullptr)
                EXPECT_EQ(CountLogsContaining(c.error), 1);
            else
                EXPECT_EQ(CountLogsContaining("instance"), 0);
            // An error about an incompatible class would mean that the answer was drawn from the
            // class the reference holds at the moment.
            EXPECT_EQ(CountLogsContaining("Incompatible class"), 0);
            Object::DestroyAndFree(script);
        }
    }

    // Maps one instance ID to another and leaves every other as it is.
    class SwapOneID : public GenerateIDFunctor
    {
      public:
        SwapOneID(int32_t from, int32_t to) : m_From(from), m_To(to) {}
        int32_t GenerateInstanceID(int32_t id, TransferMetaFlags) override { return id == m_From ? m_To : id; }

      private:
        int32_t m_From, m_To;
    };

    // Redirecting the references of a behaviour may replace its script. The stored ID, the class
    // and the managed instance all have to follow.
    TEST_F(ScriptingTest, ScriptReference_ARemappedScriptIsBoundAgain)
    {
        MonoScript* first = Object::Produce<MonoScript>();
        first->Renew(TestClass("LifecycleA"));
        MonoScript* second = Object::Produce<MonoScript>();
        second->Renew(TestClass("LifecycleB"));
        GameObject* go = MakeGameObject("Remapped");
        MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("LifecycleA"));
        ASSERT_NE(behaviour, nullptr);
        ASSERT_TRUE(behaviour->SetScript(first));
        ScriptingObjectPtr before = behaviour->GetInstance();

        // A pass that only looks changes nothing; one that writes back binds the new script.
        SwapOneID swap(first->GetInstanceID(), second->GetInstanceID());
        // The same functor serves both passes. It changes the first script's ID and hands back any
        // other unchanged, so the behaviour's remaining references keep their targets.
        for (bool writeBack : {false, true})
        {
            RemapPPtrTransfer remap(0, writeBack);
            remap.SetGenerateIDFunctor(&swap);
            behaviour->VirtualRedirectTransfer(remap);
        }
        EXPECT_EQ(behaviour->GetManagedReference().GetScriptInstanceID(), second->GetInstanceID());
        EXPECT_EQ(behaviour->GetScriptClass(), TestClass("LifecycleB"));
        // An instance of LifecycleA cannot serve as one of LifecycleB, so the rebinding must have
        // made a new object.
        EXPECT_NE(behaviour->GetInstance(), before);
        EXPECT_NE(behaviour->GetInstance(), nullptr);

        Object::DestroyAndFree(first);
        Object::DestroyAndFree(second);
    }

    // Covers the ways into a reference that need no script pointer, namely by ID and by record,
    // and then calling methods by name.
    TEST_F(ScriptingTest, ScriptReference_SetScriptByIDCopyFromAndMessageCalls)
    {
        GameObject* owner = MakeGameObject("Owner");
        MonoScript* script = Object::Produce<MonoScript>();
        script->Renew(MonoTestClass("NotAScript"));
        // A second script for the same class. The class alone would not show which script a copy
        // took over, but the ID does.
        MonoScript* other = Object::Produce<MonoScript>();
        other->Renew(MonoTestClass("NotAScript"));

        PlainReference reference;
        reference.SetScript(*owner, script->GetInstanceID(), nullptr);
        ScriptingObjectPtr first = reference.instance;
        ASSERT_NE(first, nullptr);
        // The stored ID again: no change, no second instance.
        reference.SetScript(*owner, script->GetInstanceID(), nullptr);
        EXPECT_EQ(reference.instance, first);
        // An ID that names no script: stored, no class, no instance.
        reference.SetScript(*owner, 999999, nullptr);
        EXPECT_EQ(reference.GetScriptInstanceID(), 999999);
        EXPECT_EQ(reference.GetClass(), nullptr);
        // The old instance is dropped along with the class. The reference remains in this state
        // and is used below as one without an instance.
        EXPECT_EQ(reference.instance, nullptr);

        // Taking over another reference: its script, or its record's class when it has none.
        PlainReference copy;
        copy.CopyFrom(*owner, other->GetInstanceID(), nullptr);
        EXPECT_EQ(copy.GetScriptInstanceID(), other->GetInstanceID());
        EXPECT_NE(copy.instance, nullptr);
        PlainReference byClass;
        // With an ID of 0 the class is taken from the record of the other reference. The copy gets
        // an instance of its own, as the last comparison of this group shows.
        byClass.CopyFrom(*owner, 0, copy.GetCacheRecord());
        EXPECT_EQ(byClass.GetClass(), MonoTestClass("NotAScript"));
        EXPECT_NE(byClass.instance, nullptr);
        EXPECT_NE(byClass.instance, copy.instance);

        // Methods of the class are found without an instance check in the base; calls need one.
        EXPECT_NE(copy.FindMethod(*owner, "ToString"), nullptr);
        EXPECT_EQ(copy.FindMethod(*owner, "NoSuchMethod"), nullptr);
        EXPECT_TRUE(copy.CallMessageMethodByName(*owner, "GetHashCode"));
        EXPECT_FALSE(copy.CallMessageMethodByName(*owner, "NoSuchMethod"));
        // The method is valid, but this reference lost its instance when it was given an unknown
        // ID, so the call is refused.
        EXPECT_FALSE(reference.CallMessageMethod(*owner, copy.FindMethod(*owner, "GetHashCode")));
        // A static message method is found and called as well.
        ScriptingMethodPtr announce = copy.FindMethod(*owner, "Announce");
        ASSERT_NE(announce, nullptr);
        // The counter is static and may have been raised before; comparing with the value read
        // here keeps the test independent of earlier calls.
        const int32_t announced = KolviMonoTests::NotAScript::s_Announced;
        EXPECT_TRUE(copy.CallMessageMethod(*owner, announce));
        EXPECT_EQ(KolviMonoTests::NotAScript::s_Announced, announced + 1);

        reference.ReleaseInstance(*owner);
        copy.ReleaseInstance(*owner);
        byClass.ReleaseInstance(*owner);
        Object::DestroyAndFree(script);
        Object::DestroyAndFree(other);
    }

    // Swaps the script while the behaviour is enabled and already running. The old script must
    // stop getting frame messages, and the new one must get them from the next frame on.
    TEST_F(ScriptingTest, ScriptReference_ChangingTheScriptOfAnEnabledBehaviourRejoinsItsManagers)
    {
        MonoScript* second = Object::Produce<MonoScript>();
        second->Renew(TestClass("LifecycleB"));
        GameObject* go = MakeGameObject("Switch");
        MonoBehaviour* behaviour = AddScriptComponent(*go, TestClass("LifecycleA"));
        ASSERT_NE(behaviour, nullptr);
        // Lets the start-up messages of the first script pass before the swap, so the cleared list
        // records only what the swap causes.
        RunFrame();
        TestScriptEvents().clear();
        ASSERT_TRUE(behaviour->SetScript(second));
        EXPECT_EQ(behaviour->GetScriptClass(), TestClass("LifecycleB"));
        // OnDisable of the old script; Awake is not repeated for the behaviour.
        EXPECT_EQ(TestScriptEventsJoined(), "A.OnDisable");
        TestScriptEvents().clear();
        RunFrame();
        // Nothing from A appears any more, and B is updated without the behaviour being enabled
        // again by hand.
        EXPECT_EQ(TestScriptEventsJoined(), "B.Update B.LateUpdate");
        Object::DestroyAndFree(second);
    }

    // Writes one script manager to memory and reads it into another, checking the script list and
    // the assembly list with its types.
    TEST(MonoManagerForm, ScriptsAndAssembliesRoundTrip)
    {
        RegisterObjectModelClasses();
        RegisterScriptingClasses();
        // A second script manager takes the manager slot: give it back at once.
        Object* previous = GetManagerFromContext(kMonoManager);
        MonoManager* source = Object::Produce<MonoManager>();
        MonoManager* copy = Object::Produce<MonoManager>();
        SetManagerInContext(kMonoManager, previous);
        // Two parallel lists of the same length: "Game.dll" at index 1 has type 2.
        source->SetAssemblies({core::string("KolviEngine.dll"), core::string("Game.dll")}, {0, 2});
        source->InsertSortedScriptID(40);
        source->InsertSortedScriptID(12);
        // The list stays sorted and holds an ID once: inserting 40, 12 and 40 leaves {12, 40}.
        source->InsertSortedScriptID(40);
        EXPECT_EQ(source->GetScriptIDs(), (std::vector<int32_t>{12, 40}));
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*source, bytes);
        ReadObjectFromVector(*copy, bytes);
        EXPECT_EQ(copy->GetScriptIDs(), (std::vector<int32_t>{12, 40}));
        ASSERT_EQ(copy->GetAssemblyNames().size(), 2u);
        EXPECT_STREQ(copy->GetAssemblyNames()[1].c_str(), "Game.dll");
        EXPECT_EQ(copy->GetAssemblyTypes(), (std::vector<int32_t>{0, 2}));
        // Both stay alive: destroying a script manager clears the process-wide class tables.
    }

    // A script created for a class while running is listed by the creating call itself. From then
    // on it is found by class and by name until it is destroyed.
    TEST_F(ScriptingTest, ScriptsMadeAtRunTimeJoinTheScriptSetAndAreFoundByClassAndName)
    {
        ScriptingClassPtr klass = TestClass("LifecycleB");
        MonoScript* script = CreateMonoScriptForClass(klass);
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->GetClass(), klass);
        EXPECT_STREQ(script->GetClassName().c_str(), "LifecycleB");
        EXPECT_STREQ(script->GetNameSpace().c_str(), "KolviTests");
        const std::vector<int32_t>& ids = GetMonoManager().GetScriptIDs();
        // A binary search works only because the list is kept sorted by instance ID.
        EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), script->GetInstanceID()));

        // The name matches with or without its namespace, but a namespace that is given has to be
        // right: "Other.LifecycleB" does not fall back to the bare class name. An empty name
        // matches nothing here.
        struct
        {
            const char* name;
            bool found;
        } const cases[] = {{"LifecycleB", true},
                           {"KolviTests.LifecycleB", true},
                           {"Other.LifecycleB", false},
                           {"LifecycleA", false},
                           {"", false}};
        for (const auto& c : cases)
            EXPECT_EQ(FindMonoScriptByClassName(ids, c.name) == script, c.found) << c.name;
        EXPECT_EQ(FindMonoScriptForClass(ids, klass), script);

        // A behaviour given the class at run time refers to the listed script.
        GameObject* go = MakeGameObject("ScriptSet");
        MonoBehaviour* behaviour = AddScriptComponent(*go, klass);
        ASSERT_NE(behaviour, nullptr);
        // The behaviour was given a class and no script. Its reference found the listed one by
        // itself.
        EXPECT_EQ(behaviour->GetManagedReference().GetScriptInstanceID(), script->GetInstanceID());

        // Kept because the script cannot be asked for its ID once it has been freed.
        const int32_t id = script->GetInstanceID();
        Object::DestroyAndFree(script);
        // Unloaded entries of the set are skipped.
        EXPECT_EQ(FindMonoScriptForClass(GetMonoManager().GetScriptIDs(), klass), nullptr);
        EXPECT_EQ(FindObjectByInstanceID(id), nullptr);
    }

    // Reads a script stored without its last field. The fields present must arrive, and the absent
    // one must keep the value a new script has.
    TEST_F(MonoScriptFileTest, ScriptReadThroughATreeWithoutTheAssemblyNameKeepsItsOwn)
    {
        MonoScript* script = MakeScript(TestClass("LifecycleA"));
        script->SetExecutionOrder(5);
        // An older writer's form: the same fields up to "m_Namespace".
        // A private copy: the built tree may be the shared, cached one.
        TypeTree built(kMemTypeTree, true);
        ASSERT_TRUE(BuildObjectTypeTree(script, kReadWriteFromSerializedFile, built));
        std::vector<uint8_t> blob;
        // Writing the tree out and reading it back gives a copy whose nodes can be cut without
        // changing the one that was built.
        built.WriteTypeTree(blob, kSerializedFileCurrentVersion, false);
        TypeTree tree(kMemTypeTree, true);
        const uint8_t* cursor = blob.data();
        ASSERT_TRUE(tree.ReadTypeTree(cursor, blob.data() + blob.size(), kSerializedFileCurrentVersion, false));
        dynamic_array<TypeTreeEntry>& nodes = tree.GetData().nodes;
        // Starts as the node count, meaning "not found"; the assertion after the loop relies on
        // that.
        size_t last = nodes.size();
        // Level 1 holds the direct fields of the object, so a nested node with the same name would
        // not match.
        for (size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].m_Level == 1 && std::strcmp(tree.At(uint32_t(i)).Name(), "m_AssemblyName") == 0)
                last = i;
        ASSERT_LT(last, nodes.size());
        // Cuts the field's node and all that follow it, including the nodes of the string itself.
        // This removes just one field because it is the last.
        nodes.resize_uninitialized(last);
        // The offsets run parallel to the nodes and are cut to the same length, unless there are
        // fewer of them already.
        if (tree.GetData().byteOffsets.size() > last)
            tree.GetData().byteOffsets.resize_uninitialized(last);
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*script, bytes, kReadWriteFromSerializedFile);
        // A string takes 4 bytes for its length plus its text rounded up to a multiple of 4. A
        // name of 17 characters takes 4 + 20 = 24 bytes, one of 16 takes 4 + 16 = 20.
        const size_t assemblyBytes = 4 + ((script->GetAssemblyName().size() + 3) & ~size_t(3));
        // The field is written last, so shortening the end removes it exactly. Bytes and tree then
        // agree, which is why no mismatch may be logged below.
        bytes.resize(bytes.size() - assemblyBytes);
        SerializedFileWriter writer;
        writer.AddObject(1, writer.AddType(kPersistentTypeID_MonoScript, &tree), bytes);
        ASSERT_TRUE(writer.WriteToFile(path.c_str()));
        Object::DestroyAndFree(script);

        LoadFile();
        MonoScript* read = Loaded<MonoScript>(1);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetExecutionOrder(), 5);
        EXPECT_STREQ(read->GetClassName().c_str(), "LifecycleA");
        EXPECT_STREQ(read->GetNameSpace().c_str(), "KolviTests");
        EXPECT_STREQ(read->GetAssemblyName().c_str(), ""); // a new script's, untouched
        EXPECT_EQ(CountLogsContaining("Mismatched serialization"), 0);
    }

    // Reads the script and then the behaviour one at a time, and checks that the behaviour ends up
    // with the script named by its type record.
    TEST_F(MonoScriptFileTest, BehaviourWhoseTypeNamesItsScriptIsBoundAsTheLoaderCreatesIt)
    {
        ASSERT_NO_FATAL_FAILURE(WriteScriptedBehaviour("LifecycleB", 0));

        if (GetPersistentManagerPtr() == nullptr)
            PathNamePersistentManager::Create();
        const int32_t scriptID = GetPersistentManager().PathAndLocalIDToInstanceID(path.c_str(), 1);
        // The script is read first, so that it is in memory when the behaviour is created.
        MonoScript* readScript = dynamic_kolvi_object_cast<MonoScript>(ReadObjectFromPersistentManager(scriptID));
        loaded.push_back(scriptID);
        ASSERT_NE(readScript, nullptr);
        EXPECT_STREQ(readScript->GetClassName().c_str(), "LifecycleB");
        EXPECT_EQ(readScript->GetClass(), TestClass("LifecycleB"));
        MonoBehaviour* read = dynamic_kolvi_object_cast<MonoBehaviour>(
            ReadObjectFromPersistentManager(GetPersistentManager().PathAndLocalIDToInstanceID(path.c_str(), 2)));
        // Put at the front so that TearDown destroys the behaviour before its script. The sweep by
        // local ID does not cover this file, as its helper leaves the written count at 0.
        loaded.insert(loaded.begin(), read ? read->GetInstanceID() : 0);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetScript(), readScript);
        EXPECT_EQ(read->GetScriptClass(), TestClass("LifecycleB"));
        // Script and behaviour share the one record of the class; a second record would mean that
        // the class was looked up separately.
        EXPECT_EQ(read->GetScriptCache(), readScript->GetScriptCache());
        ASSERT_NE(read->GetInstance(), nullptr);
        EXPECT_EQ(Scripting::GetEngineObjectFromWrapper(read->GetInstance()), read);
        EXPECT_EQ(Logs().size(), 0u);
    }

    // A behaviour whose stored bytes are longer than its script's fields read is reported
    // with the script's class, so the developer knows which script's layout changed.
    TEST_F(MonoScriptFileTest, ALayoutMismatchOfABehaviourNamesItsScriptClass)
    {
        // Four bytes the current fields do not read.
        int read = 0;
        // The helper reports how many bytes the fields really take, so the expected text below
        // does not depend on the size of the behaviour's layout.
        ASSERT_NO_FATAL_FAILURE(WriteScriptedBehaviour("LifecycleB", 4, &read));

        if (GetPersistentManagerPtr() == nullptr)
            PathNamePersistentManager::Create();
        const int32_t scriptID = GetPersistentManager().PathAndLocalIDToInstanceID(path.c_str(), 1);
        loaded.push_back(scriptID);
        // The script must be loaded before the behaviour is read, since the report names its
        // class; the last check rules out the wording for an unknown script.
        ASSERT_NE(ReadObjectFromPersistentManager(scriptID), nullptr);
        Object* readBehaviour =
            ReadObjectFromPersistentManager(GetPersistentManager().PathAndLocalIDToInstanceID(path.c_str(), 2));
        loaded.insert(loaded.begin(), readBehaviour ? readBehaviour->GetInstanceID() : 0);
        // If the fields take 40 bytes, the text says that 40 bytes were read and 44 expected.
        const std::string expected = "A scripted object (probably LifecycleB?) has a different serialization layout "
                                     "when loading. (Read " +
                                     std::to_string(read) + " bytes but expected " + std::to_string(read + 4) +
                                     " bytes)";
        EXPECT_EQ(CountLogsContaining(expected.c_str()), 1);
        EXPECT_EQ(CountLogsContaining("script unknown or not yet loaded"), 0);
    }

    // One list for both recorders, so it shows the order between the two kinds of step and not
    // just that both took place.
    std::vector<std::string> g_WakeSteps;
    void RecordCreateCaches()
    {
        g_WakeSteps.push_back("caches");
    }
    void RecordDomainLoaded(int32_t argument)
    {
        g_WakeSteps.push_back("domain " + std::to_string(argument));
    }

    // Wakes the current script manager again with a recording transfer service installed, and
    // checks that the caches are built before the domain-loaded callbacks run.
    TEST_F(ScriptingTest, ManagerWake_BuildsTransferCachesThenRunsTheDomainLoadedCallbacks)
    {
        ASSERT_NE(ScriptingProfiler::Get(), nullptr);
        EXPECT_EQ(*ScriptingProfiler::Get(), int32_t(ScriptingProfiler::kDefaultSettings));

        // The installed transfer, with its cache building recorded.
        struct RecordingCaches : ManagedFieldTransferService
        {
            // Fetched when the object is created, before it is installed as the service. Asking
            // for the service inside a transfer call would return this very object and recurse
            // without end.
            ManagedFieldTransferService& transfer = ManagedFieldTransferService::Get();
            // Field transfers are passed on to the real service, so any that happen while this one
            // is installed still do their work.
            void TransferFields(BinaryStreamWrite& t, ScriptingObjectPtr i, MonoScriptCache& r) override
            {
                transfer.TransferFields(t, i, r);
            }
            void TransferFields(BinaryStreamRead& t, ScriptingObjectPtr i, MonoScriptCache& r) override
            {
                transfer.TransferFields(t, i, r);
            }
            void TransferFields(RemapPPtrTransfer& t, ScriptingObjectPtr i, MonoScriptCache& r) override
            {
                transfer.TransferFields(t, i, r);
            }
            void TransferFields(TypeTreeBuilder& t, ScriptingObjectPtr i, MonoScriptCache& r) override
            {
                transfer.TransferFields(t, i, r);
            }
            void TransferFields(SafeBinaryRead& t, ScriptingObjectPtr i, MonoScriptCache& r) override
            {
                transfer.TransferFields(t, i, r);
            }
            // The one call that is not passed on: it just adds a step to the list.
            void CreateCaches() override { RecordCreateCaches(); }
        } recording;
        g_WakeSteps.clear();
        {
            // Lives in its own block, so the callback and then the service are taken out again
            // before the checks run.
            ScopedService<ManagedFieldTransferService> installed(&recording);
            // This variable hides the service object of the same name from here on; the line above
            // has already taken that object's address.
            decltype(GlobalCallbacks::Get().domainLoaded)::ScopedRegistration recording(
                GlobalCallbacks::Get().domainLoaded, &RecordDomainLoaded);
            GetMonoManager().AwakeFromLoad(kDefaultAwakeFromLoad);
        }
        EXPECT_EQ(g_WakeSteps, (std::vector<std::string>{"caches", "domain 0"}));
        // The wake rebuilt the tables the other tests rely on.
        EXPECT_NE(GetCommonScriptingClasses()->iEnumerator, nullptr);
        EXPECT_NE(LookupScriptingClass("KolviTestScripts.dll", "KolviTests", "LifecycleA"), nullptr);
    }

    // Compares the order of scripts with that of other objects, first on a manager of its own with
    // known contents and then through the global comparison.
    TEST_F(ScriptingTest, ExecutionOrder_ScriptsAnswerWithTheirOwnOthersWithTheirTypes)
    {
        GameObject* go = GameObjectUtility::CreateGameObject("Ordered", nullptr);
        ASSERT_NE(go, nullptr);
        MonoBehaviour* early = AddScriptComponent(*go, TestClass("Early"));
        MonoBehaviour* plain = AddScriptComponent(*go, TestClass("LifecycleB"));
        ASSERT_NE(early, nullptr);
        ASSERT_NE(plain, nullptr);

        // A fresh manager, so no type has an order yet: the queue order reads as unset, while the
        // execution order falls back to 0.
        ExecutionOrderManager orders;
        const Kolvi::Type* gameObjectType = go->GetType();
        EXPECT_EQ(orders.GetQueueOrder(gameObjectType), int32_t(ExecutionOrderManager::kQueueOrderUnset));
        EXPECT_EQ(orders.GetExecutionOrder(go->GetInstanceID()), 0);
        // The first number is the queue order and the second the execution order; the two checks
        // below tell 5 and 7 apart.
        orders.SetTypeOrders(gameObjectType, 5, 7);
        EXPECT_EQ(orders.GetQueueOrder(gameObjectType), 5);
        EXPECT_EQ(orders.GetExecutionOrder(go->GetInstanceID()), 7);
        // A script's own order wins over its type's.
        EXPECT_EQ(orders.GetExecutionOrder(early->GetInstanceID()), -100);
        // The script answers with its own order of 0, even though the type passed in has 7. An ID
        // of 0 names no object and gives 0 as well, not the type's value.
        EXPECT_EQ(orders.GetExecutionOrderForType(plain->GetInstanceID(), gameObjectType), 0);
        EXPECT_EQ(orders.GetExecutionOrderForType(0, gameObjectType), 0);
        EXPECT_EQ(orders.GetExecutionOrder(0), 0);

        // The comparison below takes no manager as an argument, so the global one has to exist
        // first.
        CreateExecutionOrderManager();
        ASSERT_NE(GetExecutionOrderManager(), nullptr);
        // The order -100 comes before 0, and the reverse question is answered with false. The
        // comparison is strict: the ID 0 is not placed before a script of order 0 either.
        EXPECT_TRUE(CompareExecutionOrder(early->GetInstanceID(), plain->GetInstanceID()));
        EXPECT_FALSE(CompareExecutionOrder(plain->GetInstanceID(), early->GetInstanceID()));
        EXPECT_FALSE(CompareExecutionOrder(0, plain->GetInstanceID()));
        GameObjectUtility::DestroyObjectHighLevel(go);
    }

    // The class asked for through the general engine assembly name must be the same one the core
    // module gives, not a second copy. Method look-ups accept the general name too.
    TEST_F(ScriptingTest, TheEngineAssemblyNameReachesTheLoadedCoreModule)
    {
        ScriptingClassPtr viaEngine = GetScriptingClassFromAssembly("KolviEngine.dll", "KolviEngine", "Object");
        ASSERT_NE(viaEngine, nullptr);
        EXPECT_EQ(viaEngine, GetScriptingClassFromAssembly("KolviEngine.CoreModule.dll", "KolviEngine", "Object"));
        EXPECT_NE(
            FindScriptingMethod("KolviEngine.dll", "KolviEngine", "UnhandledExceptionHandler", "RegisterUECatcher"),
            nullptr);
        // An unknown assembly gives null, although the namespace and class exist elsewhere; there
        // is no search through the other assemblies.
        EXPECT_EQ(GetScriptingClassFromAssembly("NoSuchAssembly.dll", "KolviEngine", "Object"), nullptr);
    }

} // namespace
