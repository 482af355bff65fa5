/*
 * Drives engine start-up, first-scene loading and shutdown through the functions of
 * PlayerStartup.h, with data files the tests write themselves. Tests that start or stop the whole
 * engine run in a child process and report a numbered exit code; the others share one process and
 * so must put back what they change, such as manager slots, the persistent manager, callbacks and
 * the current directory. The fixtures do most of that: they save the slots, a test writes its
 * files and creates a persistent manager, the start-up function reads them, and TearDown undoes
 * it. The shutdown tests hand over or rebuild services around the call, because the shutdown
 * destroys them.
 */
#include "Runtime/Player/PlayerStartup.h"

#include "KolviEngine/Application.h"
#include "xk/register.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleTable.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/Tests/TestFileServices.h"
#include "Runtime/GfxDevice/GfxDeviceTestFixture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputModule.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/PlayerLoop/PlayerFrameServices.h"
#include "Runtime/Misc/PlayerPrefs.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/PreloadManagerOperation.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/RuntimeInitializeOnLoad.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/Scripting/Tests/Scripts/TestScriptEvents.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Persistence/PathNamePersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Persistence/SerializedFileWriter.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/TransformTestFixture.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "tests/support/TemporaryFolder.h"
#include "tools/archive/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace playerstartuptests
{
    // A class that was stored under two other IDs by older builds: a list of one and a single one.
    class RenumberedClass : public Object
    {
        DECLARE_OBJECT_CLASS(RenumberedClass, Object)
      public:
        RenumberedClass(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    };
    constexpr int32_t kRenumberedID = 29450, kFormerListedID = 29451, kFormerSingleID = 29452;
    // The attribute value is a plain integer, so the list is passed as an address and the array
    // and the list must both have static storage. The 1 in kFormerIDList is the array's length; a
    // longer list needs both changed.
    const int32_t kFormerIDs[] = {kFormerListedID};
    const FormerPersistentTypeIDs kFormerIDList = {1, kFormerIDs};
    const TypeAttribute kRenumberedAttributes[] = {
        {kTypeAttributeFormerPersistentTypeIDList, reinterpret_cast<intptr_t>(&kFormerIDList)},
        {kTypeAttributeFormerPersistentTypeID, kFormerSingleID},
    };
    // The closing 2 of the registration is the number of entries in kRenumberedAttributes and has
    // to follow that array. The two entries give two former IDs, 29451 through the list and 29452
    // directly, both leading to 29450.
    DEFINE_OBJECT_FACTORY(RenumberedClass)
    IMPLEMENT_REGISTER_CLASS_FULL(RenumberedClass, "RenumberedClass", "", "Core", kRenumberedID,
                                  KOLVI_OBJECT_FACTORY_NAME(RenumberedClass), nullptr, nullptr, nullptr,
                                  kRenumberedAttributes, 2)

    // The engine's start knows every class, so it maps each class's former IDs to it; the
    // shutdown's last serialization clean-up forgets them. Run in a child process, whose
    // engine start and shutdown leave this one's untouched.
    class EmptyModuleTable final : public IModuleTable
    {
      public:
        void RegisterRuntimeModules() override {}
        void SetUpModules() override {}
        // Registration happens from inside InitializeEngine, through the table, and not before it.
        // The former-ID map is therefore tested on a class that arrives during the engine's start.
        void RegisterAllClasses() override { RegisterClass_RenumberedClass(); }
    };
    // Classes a module registers while the engine starts, under names that have awake queues
    // of their own.
    class ModuleAnimator : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(ModuleAnimator, Kolvi::Component)
      public:
        ModuleAnimator(MemLabelId label, ObjectCreationMode mode) : Kolvi::Component(label, mode) {}
    };
    class ModuleRigidbody2D : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(ModuleRigidbody2D, Kolvi::Component)
      public:
        ModuleRigidbody2D(MemLabelId label, ObjectCreationMode mode) : Kolvi::Component(label, mode) {}
    };
    // The registered names are "Animator" and "Rigidbody2D", not the C++ class names, and the test
    // relies on them for the queue. The IDs 29453 and 29454 continue after the three used by
    // RenumberedClass, so the classes can coexist in this program.
    IMPLEMENT_REGISTER_CLASS(ModuleAnimator, "Animator", 29453)
    IMPLEMENT_REGISTER_CLASS(ModuleRigidbody2D, "Rigidbody2D", 29454)

    class ModuleClassesTable final : public IModuleTable
    {
      public:
        void RegisterRuntimeModules() override {}
        // One class is registered here and the other in RegisterAllClasses, so both moments at
        // which a module can add a class are covered. Queue indexes worked out before either call
        // would miss a class and fail one of the checks below.
        void SetUpModules() override { RegisterClass_ModuleAnimator(); }
        void RegisterAllClasses() override { RegisterClass_ModuleRigidbody2D(); }
    };
    // Runs in the child process and returns its exit code: 0 for success, 2 when the engine does
    // not start, 3 or 4 for the class whose queue is wrong, 5 when the shutdown is refused. The
    // code is what the parent sees of the failure, so keep the values distinct.
    int StartEngineAndQueueModuleClasses()
    {
        // SetModuleTable gets a pointer, and the engine may use the table until the shutdown has
        // finished. Static storage keeps it alive beyond this function as well.
        static ModuleClassesTable s_Table;
        SetModuleTable(&s_Table);
        if (!InitializeEngine())
            return 2;
        if (AwakeFromLoadQueue::GetQueueIndex(TypeOf<ModuleAnimator>()) != 17)
            return 3;
        if (AwakeFromLoadQueue::GetQueueIndex(TypeOf<ModuleRigidbody2D>()) != 11)
            return 4;
        return PlayerShutdown(true) ? 0 : 5;
    }

    // A class registered by a module, not only by the runtime, still wakes in its own queue.
    TEST(PlayerStartupAwakeQueues, ModuleClassesGetTheirOwnQueues)
    {
        // In the threadsafe style GoogleTest runs the test program again for the child instead of
        // continuing from a fork, so the child does not inherit engine state or locks from tests
        // that ran earlier. The flag has to be set before EXPECT_EXIT.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // The function runs inside the statement, hence in the child alone, and its result becomes
        // the exit code. _Exit leaves without running static destructors or atexit handlers, so
        // these cannot change the result after the engine has been taken down.
        EXPECT_EXIT(std::_Exit(StartEngineAndQueueModuleClasses()), ::testing::ExitedWithCode(0), "");
    }

    int StartEngineAndRemapFormerIDs()
    {
        static EmptyModuleTable s_Table;
        SetModuleTable(&s_Table);
        if (!InitializeEngine())
            return 2;
        // Both former IDs must give 29450, and the current ID must map to itself, so remapping
        // twice does no harm. An ID below zero that no class has, here -5, gives -1.
        const bool mapped = RemapDeprecatedClassID(kFormerListedID) == kRenumberedID &&
                            RemapDeprecatedClassID(kFormerSingleID) == kRenumberedID &&
                            RemapDeprecatedClassID(kRenumberedID) == kRenumberedID && RemapDeprecatedClassID(-5) == -1;
        if (!mapped)
            return 3;
        if (!PlayerShutdown(true))
            return 4;
        // After the shutdown the map is gone and an ID without an entry comes back unchanged:
        // 29452 gives 29452 again, where it gave 29450 before. Getting 29450 here would mean the
        // entry outlived the engine, reported as 5.
        return RemapDeprecatedClassID(kFormerSingleID) == kFormerSingleID ? 0 : 5;
    }

    TEST(PlayerStartupFormerClassIDs, TheEngineStartMapsFormerClassIDsAndItsShutdownForgetsThem)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(std::_Exit(StartEngineAndRemapFormerIDs()), ::testing::ExitedWithCode(0), "");
    }

    // The runtime's start gives the main thread a 1 MB temporary stack, which its stop takes
    // back; a second start or stop in a row does nothing. Run in a child process: the start
    // and stop are the process's own.
    int StartAndStopTheRuntime()
    {
        // The child must begin without a temporary allocator. The runtime's start leaves an
        // existing one in place, so with one already there the checks below would say nothing
        // about the stack the start gives.
        if (MemoryManager::GetThreadTempAllocator() != nullptr)
            return 2;
        StartEngineRuntime();
        StackAllocator* stack = MemoryManager::GetThreadTempAllocator();
        // The size is written out, 0x100000 or 1048576 bytes, and not taken from
        // kMainThreadTempAllocatorSize, so changing the constant alone makes this test fail with
        // code 3.
        if (stack == nullptr || stack->GetBlockSize() != 0x100000 || !IsEngineRuntimeStarted())
            return 3;
        // A live block from the new stack shows that kMemTempAlloc really allocates there and not
        // from a fallback. It stays allocated across the second start, which must keep the same
        // stack.
        void* block = KOLVI_MALLOC(kMemTempAlloc, 64);
        const bool fromTheStack = stack->Contains(block);
        StartEngineRuntime();
        const bool keptByTheSecondStart = MemoryManager::GetThreadTempAllocator() == stack;
        // The block is given back before the checks and before the stop, because a stack with live
        // blocks is kept when it is released. The null check after StopEngineRuntime would then
        // not hold.
        KOLVI_FREE(kMemTempAlloc, block);
        if (!fromTheStack || !keptByTheSecondStart)
            return 4;
        StopEngineRuntime();
        if (MemoryManager::GetThreadTempAllocator() != nullptr || IsEngineRuntimeStarted())
            return 5;
        // The second stop finds a runtime that is already down. The test passes if the call
        // returns and the runtime still counts as stopped; code 6 means the state changed.
        StopEngineRuntime();
        return IsEngineRuntimeStarted() ? 6 : 0;
    }

    TEST(PlayerStartupMainThreadMemory, TheRuntimesStartGivesTheMainThreadATempStackAndItsStopTakesItBack)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(std::_Exit(StartAndStopTheRuntime()), ::testing::ExitedWithCode(0), "");
    }

    // Does nothing on purpose: its address is what RegisterLogCallback and IsLogCallbackRegistered
    // identify it by.
    void IgnoreLogEntry(const LogEntry&, LogType, bool) {}

    // The runtime's stop drops every log callback still registered, so none is called into
    // code the process is taking down. Run in a child process: the start and stop are its own.
    int StopTheRuntimeWithALogCallback()
    {
        StartEngineRuntime();
        if (!RegisterLogCallback(&IgnoreLogEntry))
            return 2;
        StopEngineRuntime();
        return IsLogCallbackRegistered(&IgnoreLogEntry) ? 3 : 0;
    }

    TEST(PlayerStartupLogging, TheRuntimesStopReleasesTheLogCallbacks)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(std::_Exit(StopTheRuntimeWithALogCallback()), ::testing::ExitedWithCode(0), "");
    }

    // A thread that set up its own temporary allocator keeps it through the runtime's start
    // and stop; one without gets the main thread's size and gives it back.
    TEST(PlayerStartupMainThreadMemory, OnlyTheTempStackTheStartGaveIsReleased)
    {
        // The two threads write these locals and the test reads them after join, which orders the
        // accesses without a lock. Separate threads are used because the temporary allocator
        // belongs to a thread, so the test's own thread keeps whatever it has.
        size_t given = 0, keptSize = 0;
        bool releasedGiven = false, keptOwn = false;
        std::thread bare(
            [&]
            {
                InitializeMainThreadTempAllocator();
                given = MemoryManager::GetThreadTempAllocator()
                            ? MemoryManager::GetThreadTempAllocator()->GetBlockSize()
                            : 0;
                ReleaseMainThreadTempAllocator();
                releasedGiven = MemoryManager::GetThreadTempAllocator() == nullptr;
            });
        bare.join();
        std::thread own(
            [&]
            {
                // 4096 bytes differs from the main thread's 1048576, so a stack replaced by
                // InitializeMainThreadTempAllocator would show up in the size as well as in the
                // pointer.
                MemoryManager::ThreadInitialize(4096);
                StackAllocator* mine = MemoryManager::GetThreadTempAllocator();
                InitializeMainThreadTempAllocator();
                ReleaseMainThreadTempAllocator();
                keptOwn = MemoryManager::GetThreadTempAllocator() == mine;
                keptSize = mine != nullptr ? mine->GetBlockSize() : 0;
                // The release above leaves this stack alone because the start did not give it, so
                // the thread has to clean up its own allocator before it ends.
                MemoryManager::ThreadCleanup();
            });
        own.join();
        EXPECT_EQ(given, kMainThreadTempAllocatorSize);
        EXPECT_TRUE(releasedGiven);
        EXPECT_TRUE(keptOwn);
        EXPECT_EQ(keptSize, 4096u);
    }

    // A data folder with the player data archive says once that it loads it, then looks for
    // the managers (here in vain). Run in a child process: its engine start is its own.
    int StartFromAnArchiveWithoutManagers()
    {
        static EmptyModuleTable s_Table;
        SetModuleTable(&s_Table);
        testsupport::TemporaryFolder folder{"playerstartup-archive"};
        std::vector<uint8_t> packed;
        // The archive holds a single node, "level0", of 64 bytes with the value 7. It need not be
        // a valid scene: start-up fails on the missing managers before it would read one.
        if (!WriteKolviFSArchive({ArchiveWriterNode{"level0", std::vector<uint8_t>(64, 7), 4}}, ArchiveWriterOptions(),
                                 packed))
            return 2;
        const std::string archive = folder.Path() + "/data.kolvi3d";
        FILE* file = fopen(archive.c_str(), "wb");
        // The conditions run left to right, so nothing is written to a file that did not open. The
        // result of fclose counts too, since buffered bytes may reach the disk only then, and a
        // short archive would fail later for a misleading reason.
        if (file == nullptr || fwrite(packed.data(), 1, packed.size(), file) != packed.size() || fclose(file) != 0)
            return 3;
        // This child never calls StartEngineRuntime, which would otherwise bring up the file
        // system, so it is created by hand before start-up looks into the data folder.
        CreateFileSystem();
        GfxLogCapture log;
        // Failure is the expected result, as the folder has no managers. Code 4 therefore means
        // that start-up went through; the messages checked next tell whether it failed at the
        // right place.
        if (PlayerInitEngineNoGraphics(core::string(folder.Path().c_str()), core::string(folder.Path().c_str())))
            return 4;
        // When the full message with this path is not printed exactly once, the exit code carries
        // the count of the shorter text: 10 means it was not printed, 11 that it was printed once
        // but with another path, 12 that it was printed twice.
        if (log.CountPrints("Loading player data from " + archive) != 1)
            return 10 + log.CountPrints("Loading player data from");
        if (log.CountPrints("Failed to install Player data archive") != 0)
            return 5;
        return log.CountPrints("No GlobalGameManagers file was found at " + folder.Path()) == 1 ? 0 : 6;
    }

    TEST(PlayerStartupDataArchive, LoadingTheArchiveIsSaidOnceAndStartUpGoesOnToTheManagers)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        EXPECT_EXIT(std::_Exit(StartFromAnArchiveWithoutManagers()), ::testing::ExitedWithCode(0), "");
    }

    // The engine reaches its modules only through the table the program hands in: without
    // one it refuses to initialise rather than run with no modules.
    TEST(PlayerStartupModules, WithoutAModuleTableTheEngineDoesNotInitialise)
    {
        // This test runs in the shared process, so the table is saved and put back for later
        // tests. The checks in between are EXPECT and not ASSERT, so a failure still reaches the
        // line that restores it.
        IModuleTable* const saved = GetModuleTable();
        SetModuleTable(nullptr);
        GfxLogCapture log;
        EXPECT_FALSE(InitializeEngine());
        EXPECT_EQ(log.CountPrints("InitializeEngine: the program handed in no module table"), 1);
        SetModuleTable(saved);
    }

    class PlayerStartupTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Classes are registered before InitializeClasses, which matches manager slots to
            // classes. WriteManagers reads the result from m_ManagerTypes and silently leaves out
            // a slot whose entry is null, so a class registered too late would look like a missing
            // manager in the file.
            RegisterObjectModelClasses();
            // Every slot start-up requires has its class, as in the player.
            RegisterInputAndTimeManagers();
            RegisterGraphicsSettingsClass();
            GetManagerContext().InitializeClasses();
            fileServices.Acquire();
            // A file per test (each test has its own folder): objects loaded by an earlier
            // test keep their identities.
            path = folder.PathOf("startup.managers");
            // The context is shared by the whole process and LoadGlobalManagers puts new objects
            // into it. The old pointers are kept here, without ownership, and TearDown puts them
            // back.
            for (int slot = 0; slot < kManagerCount; ++slot)
                savedManagers[slot] = GetManagerFromContext(slot);
        }
        void TearDown() override
        {
            // The slots go back to their old managers first, so none still points at an object
            // that the loop below destroys.
            for (int slot = 0; slot < kManagerCount; ++slot)
                SetManagerInContext(slot, savedManagers[slot]);
            // Everything read from the file goes, so no identity outlives its manager.
            if (PersistentManager* pm = GetPersistentManagerPtr())
            {
                // Local IDs run from 1 because the manager of slot N is stored at N + 1. Asking
                // for the instance ID needs the persistent manager, so the objects go before it is
                // destroyed. An ID with no loaded object gives null and is skipped.
                for (int local = 1; local <= kManagerCount; ++local)
                    if (Object* o = FindObjectByInstanceID(pm->PathAndLocalIDToInstanceID(path.c_str(), local)))
                        Object::DestroyAndFree(o);
                DestroyPersistentManager();
            }
            SetPlayerPauseState(0);
            fileServices.Release();
        }

        // Writes every required manager this build has, at slot + 1; `overrides` puts
        // another class into a slot (null: leaves the slot out).
        void WriteManagers(const std::vector<std::pair<int, const Kolvi::Type*>>& overrides)
        {
            // An override replaces the class and not the position: {kBuildSettings,
            // QualitySettings} writes a QualitySettings object at local ID 11, where slot 10 is
            // read from. With several entries for one slot the last one wins.
            SerializedFileWriter writer;
            for (int slot : {kPlayerSettings, kInputManager, kGraphicsSettings, kBuildSettings, kQualitySettings,
                             kRuntimeInitializeOnLoadManager})
            {
                const Kolvi::Type* type = GetManagerContext().m_ManagerTypes[slot];
                for (auto& o : overrides)
                    if (o.first == slot)
                        type = o.second;
                if (type == nullptr)
                    continue;
                // The object exists just long enough to be written. What a test later finds in the
                // slot has therefore been read from the file and is not this instance.
                Object* o = Object::Produce(type);
                writer.WriteObject(*o, slot + 1);
                Object::DestroyAndFree(o);
            }
            // ASSERT_TRUE returns from this helper alone and not from the test that called it.
            // After a failed write no persistent manager is created here.
            ASSERT_TRUE(writer.WriteToFile(path.c_str()));
            PathNamePersistentManager::Create();
        }

        testsupport::TemporaryFolder folder{"startup"};
        std::string path;
        TestFileServices fileServices;
        Object* savedManagers[kManagerCount] = {};
    };

    TEST_F(PlayerStartupTest, LoadGlobalManagersInstallsTheRequiredSlots)
    {
        WriteManagers({});
        EXPECT_EQ(LoadGlobalManagers(path.c_str()), core::string());
        ASSERT_NE(GetManagerFromContext(kPlayerSettings), nullptr);
        EXPECT_TRUE(GetManagerFromContext(kPlayerSettings)->IsDerivedFrom<PlayerSettings>());
        ASSERT_NE(GetManagerFromContext(kBuildSettings), nullptr);
        EXPECT_TRUE(GetManagerFromContext(kBuildSettings)->IsDerivedFrom<BuildSettings>());
        ASSERT_NE(GetManagerFromContext(kQualitySettings), nullptr);
        ASSERT_NE(GetManagerFromContext(kRuntimeInitializeOnLoadManager), nullptr);
        EXPECT_TRUE(
            GetManagerFromContext(kRuntimeInitializeOnLoadManager)->IsDerivedFrom<RuntimeInitializeOnLoadManager>());
        EXPECT_EQ(GetRuntimeInitializeOnLoadManagerPtr(), GetManagerFromContext(kRuntimeInitializeOnLoadManager));
    }

    // The last required slot is read like the others: a file without its manager, or with
    // another class there, does not start.
    TEST_F(PlayerStartupTest, TheInitializeOnLoadManagerIsRequiredInSlotSixteen)
    {
        // The two rounds are an absent object (null leaves the slot out of the file) and an object
        // of the wrong class. Both must give the same message for slot 16, whose manager would be
        // at local ID 17.
        const Kolvi::Type* const stored[] = {nullptr, TypeOf<QualitySettings>()};
        for (const Kolvi::Type* type : stored)
        {
            SCOPED_TRACE(type != nullptr ? type->GetName() : "missing");
            // Emptied first, because LoadGlobalManagers does not fill the slot when it fails: a
            // manager left from before would still be there and break the null check below.
            SetManagerInContext(kRuntimeInitializeOnLoadManager, nullptr);
            WriteManagers({{kRuntimeInitializeOnLoadManager, type}});
            EXPECT_EQ(std::string(LoadGlobalManagers(path.c_str()).c_str()),
                      "Failed to load RuntimeInitializeOnLoadManager (internal index #16).\r\nMost likely data file is "
                      "corrupted, or built with mismatching\r\neditor and platform support versions.");
            EXPECT_EQ(GetManagerFromContext(kRuntimeInitializeOnLoadManager), nullptr);
            // The slots before it are in.
            EXPECT_NE(GetManagerFromContext(kQualitySettings), nullptr);
            for (int local = 1; local <= kManagerCount; ++local)
                if (Object* o =
                        FindObjectByInstanceID(GetPersistentManager().PathAndLocalIDToInstanceID(path.c_str(), local)))
                    Object::DestroyAndFree(o);
            // The same clean-up as in TearDown, needed between rounds because both use one path.
            // Without it the second round would find objects and a persistent manager that belong
            // to the first round's file.
            for (int slot = 0; slot < kManagerCount; ++slot)
                SetManagerInContext(slot, savedManagers[slot]);
            DestroyPersistentManager();
        }
    }

    TEST_F(PlayerStartupTest, WrongClassInSlotTenStopsWithTheSlotNamed)
    {
        // The last check reads this slot as proof that loading stopped at BuildSettings. Slot 10
        // comes before the quality settings' slot, so the slot must start empty for null to mean
        // that it was not reached.
        SetManagerInContext(kQualitySettings, nullptr);
        WriteManagers({{kBuildSettings, TypeOf<QualitySettings>()}});
        core::string error = LoadGlobalManagers(path.c_str());
        EXPECT_EQ(std::string(error.c_str()),
                  "Failed to load BuildSettings (internal index #10).\r\nMost likely data file is corrupted, or "
                  "built with mismatching\r\neditor and platform support versions.");
        EXPECT_NE(GetManagerFromContext(kPlayerSettings), nullptr);
        // Slots after the bad one are not loaded.
        EXPECT_EQ(GetManagerFromContext(kQualitySettings), nullptr);
    }

    TEST_F(PlayerStartupTest, MissingManagerObjectIsAnError)
    {
        WriteManagers({{kPlayerSettings, nullptr}});
        core::string error = LoadGlobalManagers(path.c_str());
        // rfind with start position 0 can match only at the beginning, so the comparison with 0
        // means "starts with". The rest of the message is checked in full by the other tests.
        EXPECT_EQ(std::string(error.c_str()).rfind("Failed to load PlayerSettings (internal index #0).", 0), 0u);
    }

    // The managers' assets file starts with the list of what to read ahead: the listed
    // assets are loaded even when another file holds them; without that list graphics
    // start-up fails.
    TEST_F(PlayerStartupTest, TheManagersPreloadListIsReadAheadOfTheirAssetsFile)
    {
        RegisterPreloadDataClass();
        const std::string assetsPath = folder.PathOf("startup.assets");
        const std::string extraPath = folder.PathOf("startup.extra");
        // The listed asset: a manager class's object in a file of its own.
        {
            SerializedFileWriter writer;
            Object* asset = Object::Produce<BuildSettings>();
            writer.WriteObject(*asset, 1);
            Object::DestroyAndFree(asset);
            ASSERT_TRUE(writer.WriteToFile(extraPath.c_str()));
        }
        struct Case
        {
            const char* name;
            bool preloadFirst; // object 1 is the PreloadData (else a BuildSettings)
            const char* error;
        };
        const Case cases[] = {
            {"the list", true, ""},
            {"no list", false, "PreloadData is missing. It should always be there."},
        };
        for (const Case& c : cases)
        {
            SerializedFileWriter writer;
            // The external file is declared in both cases, with or without the list. Naming a file
            // is thus not enough to load from it, and the asset's presence at the end depends on
            // the PreloadData alone.
            ExternalFileRecord external;
            external.pathName = extraPath.c_str();
            writer.AddExternal(external);
            // The converter below is passed as a plain function, so its lambda cannot capture
            // anything. The listed object's instance ID reaches it through this static.
            static int32_t s_Listed = 0;
            Object* first = nullptr;
            if (c.preloadFirst)
            {
                PreloadData* preload = Object::Produce<PreloadData>();
                Object* listed = Object::Produce<BuildSettings>();
                s_Listed = listed->GetInstanceID();
                preload->GetAssets().push_back(PPtr<Object>(listed));
                // The listed object is the external file's first.
                SetPersistentIDConverters(
                    nullptr,
                    [](int32_t instanceID) {
                        return instanceID == s_Listed ? SerializedPPtrID{1, 1} : SerializedPPtrID{};
                    });
                writer.WriteObject(*preload, 1);
                // The converters are shared by all writers in the process. They are removed at
                // once, so that WriteManagers below does not write its references through this
                // lambda.
                SetPersistentIDConverters(nullptr, nullptr);
                Object::DestroyAndFree(listed);
                first = preload;
            }
            else
            {
                first = Object::Produce<BuildSettings>();
                writer.WriteObject(*first, 1);
            }
            Object::DestroyAndFree(first);
            ASSERT_TRUE(writer.WriteToFile(assetsPath.c_str()));
            // Comes last because it also creates the persistent manager, which
            // LoadGlobalManagerAssets and the lookups after it need.
            WriteManagers({});

            EXPECT_EQ(std::string(LoadGlobalManagerAssets(path.c_str(), assetsPath.c_str(), 0).c_str()), c.error)
                << c.name;
            PersistentManager& pm = GetPersistentManager();
            // The path and local ID lead to the identity the object has when read from the file.
            // The instance written earlier had another identity and is destroyed, so a hit here
            // means that the asset was loaded.
            const int32_t extraID = pm.PathAndLocalIDToInstanceID(extraPath.c_str(), 1);
            Object* loaded = FindObjectByInstanceID(extraID);
            EXPECT_EQ(loaded != nullptr, c.preloadFirst) << c.name << ": the listed asset is loaded";
            // Both cases reuse these two paths. An asset left over from the first case could make
            // the second one look as if it had been loaded without a list.
            for (const std::string& file : {assetsPath, extraPath})
                if (Object* o = FindObjectByInstanceID(pm.PathAndLocalIDToInstanceID(file.c_str(), 1)))
                    Object::DestroyAndFree(o);
            DestroyPersistentManager();
        }
    }

    // The input manager holds the quit requests the quit protocol makes.
    class PlayerQuitTest : public PlayerStartupTest
    {
      protected:
        void SetUp() override
        {
            PlayerStartupTest::SetUp();
            RegisterInputAndTimeManagers();
            // Made after the base SetUp has saved the slots, so the base TearDown brings back the
            // earlier input manager. This one belongs to the fixture, which takes it out of its
            // slot before destroying it.
            input = Object::Produce<InputManager>();
            SetManagerInContext(kInputManager, input);
        }
        void TearDown() override
        {
            SetManagerInContext(kInputManager, nullptr);
            Object::DestroyAndFree(input);
            PlayerStartupTest::TearDown();
        }
        InputManager* input = nullptr;
    };

    TEST_F(PlayerQuitTest, PrepareQuitBeforePlayerSettingsExistDoesNothing)
    {
        SetManagerInContext(kPlayerSettings, nullptr);
        // Without player settings the answer is still true, so a process that fails early can
        // quit, but no request is made: both flags of the input manager stay false.
        EXPECT_TRUE(PlayerPrepareQuit(false));
        EXPECT_FALSE(input->ShouldQuit());
        EXPECT_FALSE(input->ShouldExit());
    }

    TEST_F(PlayerQuitTest, WithoutManagedCodeNothingRefusesTheQuit)
    {
        PlayerSettings* settings = Object::Produce<PlayerSettings>();
        SetManagerInContext(kPlayerSettings, settings);
        EXPECT_TRUE(PlayerPrepareQuit(false));
        // The quit and the exit are two separate flags, and an accepted quit sets both. The quit
        // was not forced here; it passes because no managed code is there to refuse it.
        EXPECT_TRUE(input->ShouldQuit());
        EXPECT_TRUE(input->ShouldExit());
        SetManagerInContext(kPlayerSettings, nullptr);
        Object::DestroyAndFree(settings);
    }

    // What a test of the shutdown itself needs around it: player settings in the context, the
    // asynchronous read service handed over (the shutdown destroys it), and a job system of
    // its own when none runs, the process's own made again afterwards.
    class ShutdownScope
    {
      public:
        // Members are initialised in the order they are declared. m_HadJobSystem records the state
        // before the body may create a job system, and the destructor relies on that earlier
        // value.
        explicit ShutdownScope(TestFileServices& fileServices)
            : m_Settings(Object::Produce<PlayerSettings>()), m_HadJobSystem(IsJobSystemCreated())
        {
            SetManagerInContext(kPlayerSettings, m_Settings);
            // The test gives the service up before PlayerShutdown destroys it. The fixture's
            // TearDown calls Release again, so that call has to accept services that are already
            // released.
            fileServices.Release();
            if (!m_HadJobSystem)
                CreateJobSystem(2);
        }
        ~ShutdownScope()
        {
            // The shutdown has destroyed whichever job system was running. One is made again only
            // if the process had its own; the one created in the constructor is simply gone, which
            // is the state the test started from.
            if (m_HadJobSystem)
                CreateJobSystem();
            SetManagerInContext(kPlayerSettings, nullptr);
            Object::DestroyAndFree(m_Settings);
        }
        // A copy would destroy the same PlayerSettings a second time and run the restoring steps
        // twice.
        ShutdownScope(const ShutdownScope&) = delete;
        ShutdownScope& operator=(const ShutdownScope&) = delete;

      private:
        PlayerSettings* m_Settings;
        bool m_HadJobSystem;
    };

    // Job workers attach to the managed runtime as they start and detach as they end: the
    // shutdown joins them before it stops the runtime, so none races its shutdown.
    TEST_F(PlayerStartupTest, ShutdownJoinsTheJobWorkers)
    {
        // The runtime a scripting test of this process started must outlive this test.
        if (IsScriptingRuntimeRunning())
            GTEST_SKIP() << "the managed runtime of this process runs";
        ShutdownScope scope(fileServices);
        EXPECT_TRUE(PlayerShutdown(true));
        EXPECT_FALSE(IsJobSystemCreated());
    }

    struct CountingPrefsStore : PlayerPrefsStore
    {
        // Counts calls to Synchronize, the step that writes the preferences out. The setters are
        // empty, so the count does not depend on whether anything was stored.
        int writes = 0;
        Value Get(const char*) override { return Value(); }
        void SetInt(const char*, int32_t) override {}
        void SetFloat(const char*, float) override {}
        void SetString(const char*, const char*) override {}
        void DeleteAll() override {}
        void Synchronize() override { ++writes; }
    };

    // A quit writes the preferences once before the teardown, with or without managed code:
    // native writers keep them too, and a process that never started scripts still saves.
    TEST_F(PlayerStartupTest, ShutdownWritesThePreferencesWithoutManagedCode)
    {
        if (IsScriptingRuntimeRunning())
            GTEST_SKIP() << "the managed runtime of this process runs";
        ShutdownScope scope(fileServices);
        CountingPrefsStore store;
        SetPlayerPrefsStore(&store);
        EXPECT_TRUE(PlayerShutdown(true));
        EXPECT_EQ(store.writes, 1);
        // The store is a local object, so the global pointer to it is cleared before the function
        // returns. The checks above are EXPECT, which lets a failing run get here too.
        SetPlayerPrefsStore(nullptr);
    }

    TEST_F(PlayerStartupTest, BuiltinResourceRemapsPointIntoTheApplicationFolder)
    {
        PathNamePersistentManager::Create();
        RegisterBuiltinResourceFileRemaps(core::string("/app/Game.app"));
        EXPECT_EQ(std::string(GetPersistentManager().RemapToAbsolutePath("library/kolvi default resources").c_str()),
                  "/app/Game.app/Data/kolvi default resources");
    }

    // A Data folder written by the test: "globalgamemanagers" whose build settings list one
    // scene, and "level0" with two root hierarchies. Start-up loads it as the first scene.
    class FirstSceneTest : public TransformTest::Fixture, public ::testing::WithParamInterface<bool>
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterInputAndTimeManagers();
            RegisterGraphicsSettingsClass();
            TransformTest::Fixture::SetUp();
            GetManagerContext().InitializeClasses();
            // Drops a scene manager left by an earlier test, so the scene counts and active-scene
            // changes checked later start from nothing.
            DestroySceneManager();
            fileServices.Acquire();
            for (int slot = 0; slot < kManagerCount; ++slot)
                savedManagers[slot] = GetManagerFromContext(slot);
            dataFolder = folder.PathOf("Data");
            mkdir(dataFolder.c_str(), 0755);
            // The tests make the data folder the current directory, since start-up opens its files
            // by relative name. TearDown goes back to this one.
            previousDirectory = GetFileSystem()->GetCurrentDirectory();
        }

        void TearDown() override
        {
            // Runs from the last scene to the first, because unloading takes a scene out of the
            // list and would shift the indexes still to come. Nothing is done when the test never
            // created a scene manager.
            if (RuntimeSceneManager* scenes = GetSceneManagerPtr())
                for (int i = scenes->GetSceneCount() - 1; i >= 0; --i)
                    scenes->UnloadSceneInternal(*scenes->GetSceneAt(i), 0);
            DestroySceneManager();
            DeletePreloadManager();
            for (int slot = 0; slot < kManagerCount; ++slot)
                SetManagerInContext(slot, savedManagers[slot]);
            if (PersistentManager* pm = GetPersistentManagerPtr())
            {
                // Uses the relative name that the tests pass to LoadGlobalManagers and not the
                // full path, because objects are looked up under the name they were loaded by.
                for (int local = 1; local <= kManagerCount; ++local)
                    if (Object* o = FindObjectByInstanceID(pm->PathAndLocalIDToInstanceID("globalgamemanagers", local)))
                        Object::DestroyAndFree(o);
                DestroyPersistentManager();
            }
            GetFileSystem()->SetCurrentDirectory(previousDirectory.c_str());
            fileServices.Release();
            TransformTest::Fixture::TearDown();
        }

        // Lets the captureless converter in WriteFile reach the map. It points at a local of that
        // function and is null outside it.
        static std::map<int32_t, int64_t>* s_LocalIDs;

        // Writes the objects with their references as local identifiers of the same file.
        static bool WriteFile(const std::string& path, const std::vector<Object*>& objects)
        {
            // IDs are given to all objects before the first is written, so a reference to an
            // object later in the list resolves too. For the six objects of WriteDataFolder,
            // Player and its transform get 1 and 2, Weapon 3 and 4, Light 5 and 6; Weapon's
            // reference to its parent is then written as {0, 2}.
            std::map<int32_t, int64_t> ids;
            int64_t next = 1;
            for (Object* o : objects)
                ids[o->GetInstanceID()] = next++;
            s_LocalIDs = &ids;
            SetPersistentIDConverters(
                nullptr,
                [](int32_t instanceID)
                {
                    auto it = s_LocalIDs->find(instanceID);
                    // A reference to an object outside the list becomes an empty ID, so the file
                    // never points at something it does not contain.
                    return it == s_LocalIDs->end() ? SerializedPPtrID{} : SerializedPPtrID{0, it->second};
                });
            SerializedFileWriter writer;
            for (Object* o : objects)
                writer.WriteObject(*o, ids[o->GetInstanceID()]);
            SetPersistentIDConverters(nullptr, nullptr);
            s_LocalIDs = nullptr;
            return writer.WriteToFile(path.c_str());
        }

        void WriteDataFolder(bool withLevel0 = true)
        {
            // Managers at slot + 1; the build settings list the first scene.
            SerializedFileWriter managers;
            for (int slot : {kPlayerSettings, kInputManager, kGraphicsSettings, kBuildSettings, kQualitySettings,
                             kRuntimeInitializeOnLoadManager})
            {
                const Kolvi::Type* type = GetManagerContext().m_ManagerTypes[slot];
                if (type == nullptr)
                    continue;
                Object* o = Object::Produce(type);
                // The cast gives null for the other managers, which are written with their
                // defaults. The single path placed here is build scene 0, and the loaded scene
                // takes its path and the name "First" from it.
                if (BuildSettings* build = dynamic_kolvi_object_cast<BuildSettings>(o))
                    build->scenes = {"Assets/Scenes/First.kolvi"};
                managers.WriteObject(*o, slot + 1);
                Object::DestroyAndFree(o);
            }
            ASSERT_TRUE(managers.WriteToFile((dataFolder + "/globalgamemanagers").c_str()));

            Transform* player = Make("Player");
            Transform* weapon = Make("Weapon", player);
            Transform* light = Make("Light");
            // The offsets make the hierarchy testable: Weapon at (0, 1, 0) under Player at (5, 0,
            // 0) has the world position (5, 1, 0). That result needs the parent link restored from
            // the file as well as both positions.
            weapon->SetLocalPosition(Vector3f(0, 1, 0));
            player->SetLocalPosition(Vector3f(5, 0, 0));
            std::vector<Object*> objects;
            // Each game object is listed together with its transform, because they refer to each
            // other and both references must find an ID in the file.
            for (Transform* t : {player, weapon, light})
            {
                objects.push_back(t->GetGameObjectPtr());
                objects.push_back(t);
            }
            if (withLevel0)
            {
                ASSERT_TRUE(WriteFile(dataFolder + "/level0", objects));
            }
            // The originals go so that the objects found after loading can only come from level0.
            // Weapon has no call of its own because it is destroyed with its parent, Player.
            GameObjectUtility::DestroyObjectHighLevel(player->GetGameObjectPtr());
            GameObjectUtility::DestroyObjectHighLevel(light->GetGameObjectPtr());
            // The base fixture's lists still hold the transforms just destroyed. They are emptied
            // so that neither a lookup by name nor the fixture's clean-up touches them.
            m_ByName.clear();
            m_Made.clear();
        }

        testsupport::TemporaryFolder folder{"first-scene"};
        std::string dataFolder;
        core::string previousDirectory;
        TestFileServices fileServices;
        Object* savedManagers[kManagerCount] = {};
    };
    std::map<int32_t, int64_t>* FirstSceneTest::s_LocalIDs = nullptr;

    // Holds pairs of previous and current scene handles. It is global because the callback is a
    // plain function, and each test run has to clear it before registering.
    std::vector<std::pair<int32_t, int32_t>> s_ActiveChanges;
    void RecordActiveChange(int32_t previous, int32_t current)
    {
        s_ActiveChanges.emplace_back(previous, current);
    }

    TEST_P(FirstSceneTest, Level0IsLoadedAwakeAndActiveBeforeTheFrameLoop)
    {
        const bool async = GetParam();
        WriteDataFolder();
        if (HasFatalFailure())
            return;
        // Has to come before the managers are loaded: "globalgamemanagers", "level0" and
        // "sharedassets0.assets" are all relative names.
        GetFileSystem()->SetCurrentDirectory(dataFolder.c_str());
        PathNamePersistentManager::Create();
        ASSERT_EQ(LoadGlobalManagers("globalgamemanagers"), core::string());

        // An object kept from before start-up loses its DontDestroyOnLoad scene.
        RuntimeSceneManager& scenes = GetSceneManager();
        // Placed in the DontDestroyOnLoad scene before start-up, and counted there, so that the
        // zero found afterwards is the work of PlayerStartFirstScene.
        Transform* survivor = Make("Survivor");
        ASSERT_TRUE(scenes.DontDestroyOnLoad(*survivor));
        ASSERT_EQ(scenes.GetDontDestroyOnLoadScene().GetRootCount(), 1);

        s_ActiveChanges.clear();
        GlobalCallbacks::Get().activeSceneChanged.Register(&RecordActiveChange);
        PreloadManagerOperation* operation = PlayerStartFirstScene(async);
        if (async)
        {
            ASSERT_NE(operation, nullptr);
            // The load advances only while UpdatePreloading is called, as the frame loop would do.
            // The limit of 5000 rounds turns a load that never ends into a failed IsDone check
            // instead of a hanging test.
            for (int frame = 0; frame < 5000 && !operation->IsDone(); ++frame)
            {
                GetPreloadManager().UpdatePreloading();
                Thread::Sleep(0.001);
            }
            ASSERT_TRUE(operation->IsDone());
            // PlayerStartFirstScene returned the operation with a reference for the caller, given
            // back here once IsDone has been read.
            operation->Release();
        }
        else
        {
            EXPECT_EQ(operation, nullptr);
        }
        GlobalCallbacks::Get().activeSceneChanged.Unregister(&RecordActiveChange);

        EXPECT_EQ(scenes.GetDontDestroyOnLoadScene().GetRootCount(), 0);
        // The object itself survives and can still be used, but it belongs to no scene any more.
        EXPECT_EQ(survivor->GetScene(), nullptr);

        // The empty start-up scene made way for the first scene, which is active.
        ASSERT_EQ(scenes.GetSceneCount(), 1);
        KolviScene* scene = scenes.GetActiveScene();
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scenes.GetSceneAt(0), scene);
        EXPECT_STREQ(scene->GetPath().c_str(), "Assets/Scenes/First.kolvi");
        EXPECT_STREQ(scene->GetName().c_str(), "First");
        EXPECT_EQ(scene->GetBuildIndex(), 0);
        EXPECT_STREQ(scene->GetSharedAssetsPath().c_str(), "sharedassets0.assets");
        EXPECT_EQ(scene->GetLoadingState(), KolviScene::kLoaded);
        // Two changes are expected: from no scene (handle 0) to the empty start-up scene, and from
        // that one to the loaded scene. One change would mean that the empty scene was never
        // active; a third would mean an extra switch on the way.
        ASSERT_EQ(s_ActiveChanges.size(), 2u);
        EXPECT_EQ(s_ActiveChanges[0].first, 0);
        EXPECT_EQ(s_ActiveChanges[1].second, scene->GetHandle());

        // Its objects were loaded from the file and woke: hierarchies built, roots listed.
        std::vector<Transform*> roots;
        scene->GetRootTransforms(roots);
        ASSERT_EQ(roots.size(), 2u);
        // Roots are collected by name, so the test does not depend on the order in which the scene
        // lists them.
        std::map<std::string, Transform*> byName;
        for (Transform* t : roots)
        {
            ASSERT_NE(t->GetGameObjectPtr(), nullptr);
            byName[t->GetGameObjectPtr()->GetName()] = t;
            EXPECT_FALSE(t->IsPersistent()); // scene objects belong to no file once loaded
            EXPECT_TRUE(t->HasStorage());
            EXPECT_TRUE(t->GetGameObjectPtr()->IsActive());
            EXPECT_EQ(t->GetScene(), scene);
        }
        ASSERT_TRUE(byName.count("Player"));
        ASSERT_TRUE(byName.count("Light"));
        Transform* player = byName["Player"];
        ASSERT_EQ(player->GetChildrenCount(), 1);
        Transform& weapon = player->GetChild(0);
        EXPECT_STREQ(weapon.GetGameObjectPtr()->GetName(), "Weapon");
        EXPECT_EQ(weapon.GetScene(), scene);
        Vector3f position = weapon.GetPosition();
        EXPECT_NEAR(position.x, 5.0f, 1e-5f);
        EXPECT_NEAR(position.y, 1.0f, 1e-5f);
        EXPECT_TRUE(TransformTest::HierarchyIsValid(weapon));
    }

    std::vector<std::string> s_Errors;
    void RecordError(const LogEntry& entry, LogType type, bool)
    {
        // Keeps errors only. Other messages during the load are allowed and do not disturb the
        // exact comparison in the test below.
        if (type == kLogTypeError)
            s_Errors.push_back(entry.message);
    }

    TEST_P(FirstSceneTest, MissingLevel0IsReportedAndLeavesAnEmptyActiveScene)
    {
        WriteDataFolder(false);
        if (HasFatalFailure())
            return;
        GetFileSystem()->SetCurrentDirectory(dataFolder.c_str());
        PathNamePersistentManager::Create();
        ASSERT_EQ(LoadGlobalManagers("globalgamemanagers"), core::string());
        s_Errors.clear();
        RegisterLogCallback(&RecordError);
        PreloadManagerOperation* operation = PlayerStartFirstScene(GetParam());
        // Covers both kinds of load: a null operation, the synchronous result, skips the loop. An
        // asynchronous start may return an operation or null when the file is missing, and the
        // test accepts either.
        for (int frame = 0; operation != nullptr && frame < 5000 && !operation->IsDone(); ++frame)
        {
            GetPreloadManager().UpdatePreloading();
            Thread::Sleep(0.001);
        }
        UnregisterLogCallback(&RecordError);
        if (operation != nullptr)
        {
            EXPECT_TRUE(operation->IsDone());
            operation->Release();
        }
        // Comparing the whole list requires this error exactly once and no other next to it, so a
        // failure reported again by a deeper layer would show up.
        EXPECT_EQ(s_Errors, std::vector<std::string>{"The first scene cannot be loaded: level0 is missing from "
                                                     "the data folder."});
        RuntimeSceneManager& scenes = GetSceneManager();
        // The empty scene made before the load stays as the active one, in the loaded state and
        // without roots, so code that asks for the active scene still gets one.
        ASSERT_EQ(scenes.GetSceneCount(), 1);
        ASSERT_NE(scenes.GetActiveScene(), nullptr);
        EXPECT_EQ(scenes.GetActiveScene()->GetLoadingState(), KolviScene::kLoaded);
        EXPECT_EQ(scenes.GetActiveScene()->GetRootCount(), 0);
    }

    TEST_P(FirstSceneTest, QuitWhileTheFirstSceneLoadsLeavesNoSceneLoading)
    {
        if (!GetParam())
            return; // only an asynchronous first scene can still be loading
        WriteDataFolder();
        if (HasFatalFailure())
            return;
        GetFileSystem()->SetCurrentDirectory(dataFolder.c_str());
        PathNamePersistentManager::Create();
        ASSERT_EQ(LoadGlobalManagers("globalgamemanagers"), core::string());
        PreloadManagerOperation* operation = PlayerStartFirstScene(true);
        ASSERT_NE(operation, nullptr);
        // The loading thread is stopped (finishing or dropping the load), then whatever
        // still loads is abandoned: either way no scene is left half loaded.
        EXPECT_TRUE(PlayerPrepareQuit(true));
        // The reference is held across the quit, so the operation stays valid while the loading
        // thread is stopped, however far the load had come.
        operation->Release();
        RuntimeSceneManager& scenes = GetSceneManager();
        // The exact number depends on timing: the quit may come before or after the first scene
        // has replaced the empty one. What must hold either way is that at least one scene remains
        // and none is still loading.
        ASSERT_GE(scenes.GetSceneCount(), 1);
        for (int i = 0; i < scenes.GetSceneCount(); ++i)
            EXPECT_EQ(scenes.GetSceneAt(i)->GetLoadingState(), KolviScene::kLoaded);
        ASSERT_NE(scenes.GetActiveScene(), nullptr);
        EXPECT_EQ(scenes.GetActiveScene()->GetLoadingState(), KolviScene::kLoaded);
    }

    // Script behaviours in two scenes and in the DontDestroyOnLoad scene, taken down the
    // way the player quits: the quit protocol, then the engine core's teardown.
    class ShutdownScenesTest : public ScriptingTest
    {
      protected:
        void SetUp() override
        {
            ScriptingTest::SetUp();
            DestroySceneManager();
            savedSettings = GetManagerFromContext(kPlayerSettings);
            // PlayerPrepareQuit does nothing without player settings in the context, so
            // OnApplicationQuit would not be sent. The fixture owns these settings and puts the
            // saved manager back before destroying them.
            settings = Object::Produce<PlayerSettings>();
            SetManagerInContext(kPlayerSettings, settings);
        }
        void TearDown() override
        {
            SetManagerInContext(kPlayerSettings, savedSettings);
            Object::DestroyAndFree(settings);
            DestroySceneManager();
            ScriptingTest::TearDown();
        }

        // Makes a root object with one test script and places it in the given scene. It returns
        // the instance ID and not a pointer, because the test asks after the teardown whether the
        // object still exists. The checks are EXPECT, since ASSERT cannot be used in a function
        // that returns a value.
        int32_t Root(KolviScene& scene, const char* name, const char* script)
        {
            GameObject* go = GameObjectUtility::CreateGameObject(name, "Transform", nullptr);
            EXPECT_NE(AddScriptComponent(*go, LookupScriptingClass("KolviTestScripts.dll", "KolviTests", script)),
                      nullptr);
            Transform* transform = go->QueryComponent<Transform>();
            EXPECT_NE(transform, nullptr);
            if (transform != nullptr)
            {
                // The new object is already a root of some scene. It leaves that list before
                // joining the other, so that it is not listed in two scenes and taken down twice.
                GetSceneManager().RemoveRoot(*transform);
                GetSceneManager().AddRoot(scene, *transform);
            }
            return go->GetInstanceID();
        }

        Object* savedSettings = nullptr;
        PlayerSettings* settings = nullptr;
    };

    TEST_F(ShutdownScenesTest, QuitThenEveryObjectIsDisabledAndDestroyedSceneBySceneKeptObjectsLast)
    {
        RuntimeSceneManager& scenes = GetSceneManager();
        KolviScene* first = scenes.CreateEmptyScene(0);
        KolviScene* second = scenes.CreateAndActivateEmptyScene(); // active, but listed second
        std::vector<int32_t> ids;
        // The order of creation is not what decides the order of teardown. Kept starts in the
        // second scene and moves to the DontDestroyOnLoad scene below, which puts it after the
        // objects of both listed scenes.
        ids.push_back(Root(*first, "First", "LifecycleA"));
        ids.push_back(Root(*second, "Second", "SelfDestroyer"));
        int32_t kept = Root(*second, "Kept", "ApplicationMessages");
        ids.push_back(kept);
        Transform* keptTransform = static_cast<GameObject*>(FindObjectByInstanceID(kept))->QueryComponent<Transform>();
        ASSERT_NE(keptTransform, nullptr);
        ASSERT_TRUE(scenes.DontDestroyOnLoad(*keptTransform));
        // Creating the objects has already run script callbacks. Clearing them here makes the
        // expected text start with the quit.
        TestScriptEvents().clear();

        // PlayerShutdown's order: quit protocol, then the engine core goes.
        EXPECT_TRUE(PlayerPrepareQuit(true));
        StopEngineCore();

        // The quit message comes before any object is touched. The object in the first listed
        // scene then goes before the one in the active scene, and the kept object goes last. For
        // an object that reports both, OnDisable stands directly before its own OnDestroy, so
        // objects are finished one at a time.
        EXPECT_EQ(TestScriptEventsJoined(),
                  "Q.OnApplicationQuit A.OnDisable A.OnDestroy D.OnDestroy Q.OnDisable Q.OnDestroy");
        EXPECT_EQ(scenes.GetSceneCount(), 0);
        EXPECT_EQ(scenes.GetDontDestroyOnLoadScene().GetRootCount(), 0);
        for (int32_t id : ids)
            EXPECT_EQ(FindObjectByInstanceID(id), nullptr);
        EXPECT_EQ(CountExceptionLogs(), 0);
    }

    // A global, because the delegate that counts is a lambda without captures.
    int g_Quittings = 0;

    TEST_F(ShutdownScenesTest, AManagedRefusalKeepsThePlayerRunningUnlessTheQuitIsForced)
    {
        using KolviEngine::Application;
        // Both references are kept in variables because removing a handler needs the same delegate
        // that was added. Left registered, the refusal would affect later tests that quit without
        // force.
        xk::Ref<System::Func1<bool>> refuse = xk::MakeDelegate<System::Func1<bool>>([]() -> bool { return false; });
        xk::Ref<System::Action> quitting = xk::MakeDelegate<System::Action>([] { ++g_Quittings; });
        Application::add_wantsToQuit(refuse);
        Application::add_quitting(quitting);
        g_Quittings = 0;

        // A refused quit must stop before the teardown. The player still counts as running,
        // quitting has not been raised, and the settings are still in their slot, which the later
        // calls of this test need.
        EXPECT_FALSE(PlayerShutdown(false));
        EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
        EXPECT_EQ(g_Quittings, 0);
        EXPECT_EQ(GetManagerFromContext(kPlayerSettings), settings);

        // Forced, the same refusal does not stop the quit.
        EXPECT_TRUE(PlayerPrepareQuit(true));
        // Exactly 1: the refused attempt raised nothing and the forced one raised the event once.
        // PlayerPrepareQuit is used here and not PlayerShutdown, which would also stop the managed
        // runtime that the handlers below are removed through.
        EXPECT_EQ(g_Quittings, 1);
        Application::remove_wantsToQuit(refuse);
        Application::remove_quitting(quitting);
    }

    // Runs each FirstSceneTest twice, with false for the synchronous and true for the asynchronous
    // load. The lambda turns the parameter into the end of the test name, Sync or Async, which can
    // be used in a test filter.
    INSTANTIATE_TEST_SUITE_P(LoadKind, FirstSceneTest, ::testing::Values(false, true),
                             [](const ::testing::TestParamInfo<bool>& info)
                             { return info.param ? std::string("Async") : std::string("Sync"); });
} // namespace playerstartuptests
