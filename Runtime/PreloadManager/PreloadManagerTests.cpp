/*
 * Exercises the preload manager from scheduling up to whole scene loads. The first tests drive
 * small fake operations through a local manager, stepping the main-thread half by hand while the
 * real loading thread runs the other half. The scene tests write a miniature player data folder,
 * as loose files or as an archive, and load it through the process-wide managers. A recorder of
 * service calls checks the order of a load, and the last tests cover the link to the managed
 * runtime.
 */
#include "Runtime/Core/Services/ScriptingServices.h"
#include "Runtime/Core/Services/IAudio.h"
#include "Runtime/Core/Services/IEnlighten.h"
#include "Runtime/PreloadManager/PreloadManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Services/GameControllersService.h"
#include "Runtime/Core/Services/PhysicsService.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "Runtime/Core/Services/PlayerStartupServices.h"
#include "Runtime/Core/ManagedTempMemScope.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/SceneManager/KolviScene.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Persistence/PathNamePersistentManager.h"
#include "Runtime/Persistence/SerializedFileWriter.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Transform/TransformTestFixture.h"
#include "Runtime/Utilities/ProcessClock.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include "tools/archive/ArchiveWriter.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // Records the order in which the loading thread performs operations.
    class RecordingOperation : public PreloadManagerOperation
    {
      public:
        // The vector belongs to the test and must outlive the operation. It needs no lock, because
        // the loading thread performs one operation at a time and the tests read it after the work
        // has ended.
        RecordingOperation(std::vector<int>* order, int tag)
            : PreloadManagerOperation(kMemDefault), m_Order(order), m_Tag(tag)
        {
        }
        void Perform() override { m_Order->push_back(m_Tag); }
        // Counts completions, so a test can tell "integrated once" from "integrated twice" or
        // "never".
        void IntegrateOnMainThread() override { ++integrated; }
        // Returning false holds the operation at kLoaded in steps run with flags 0; a forced or
        // stopping step does not ask.
        bool GetAllowSceneActivation() override { return allowActivation; }
        int integrated = 0;
        bool allowActivation = true;

      private:
        std::vector<int>* m_Order;
        int m_Tag;
    };

    // Plays the part of the frame loop on the calling thread, with a pause of about a millisecond
    // so that the loading thread can progress. It gives up without an error after maxFrames, so
    // callers check IsDone themselves.
    void RunUntilDone(PreloadManager& manager, AsyncOperation& op, int maxFrames = 2000)
    {
        for (int frame = 0; frame < maxFrames && !op.IsDone(); ++frame)
        {
            manager.UpdatePreloading();
            Thread::Sleep(0.001);
        }
    }

    TEST(PreloadManager, HigherPriorityRunsFirstAndEqualPrioritiesKeepQueueOrder)
    {
        // Expected order 3, 1, 2: the third operation has priority 5 and wins, while the other two
        // tie at 0. The manager replaces its choice only on a strictly higher priority, so the
        // earlier one in the queue is kept.
        PreloadManager manager;
        std::vector<int> order;
        RecordingOperation* ops[3] = {KOLVI_NEW(RecordingOperation, kMemDefault)(&order, 1),
                                      KOLVI_NEW(RecordingOperation, kMemDefault)(&order, 2),
                                      KOLVI_NEW(RecordingOperation, kMemDefault)(&order, 3)};
        ops[2]->SetPriority(5);
        // The gate keeps the loading thread from choosing until all three operations are queued.
        // Without it the first one could be taken before the third arrives, and the order would
        // depend on timing.
        manager.GetGateMutex().Lock();
        for (RecordingOperation* op : ops)
            manager.AddToQueue(op);
        manager.RunPreloadStep(0, 4); // starts the thread, which waits at the gate
        manager.GetGateMutex().Unlock();
        manager.DrainAllOperations();
        // Safe to compare now because draining returns when nothing is queued or in progress.
        EXPECT_EQ(order, (std::vector<int>{3, 1, 2}));
        for (RecordingOperation* op : ops)
        {
            EXPECT_TRUE(op->IsDone());
            EXPECT_EQ(op->integrated, 1);
            // Queueing raised the count to 2, and completing the operation dropped the manager's
            // reference. What is left is the creator's own, released on the next line.
            EXPECT_EQ(op->GetRefCount(), 1);
            op->Release();
        }
    }

    TEST(PreloadManager, ActivationWaitsForPermissionUnlessForced)
    {
        PreloadManager manager;
        std::vector<int> order;
        RecordingOperation* op = KOLVI_NEW(RecordingOperation, kMemDefault)(&order, 1);
        op->allowActivation = false;
        manager.AddToQueue(op);
        // The first update starts the thread; later ones keep asking whether the operation may
        // activate. The loop ends at kLoaded, which the loading thread sets after Perform.
        for (int frame = 0; frame < 2000 && op->GetStatus() != PreloadManagerOperation::kLoaded; ++frame)
        {
            manager.UpdatePreloading();
            Thread::Sleep(0.001);
        }
        // Extra frames show that waiting is a stable state: each step returns before the operation
        // leaves the in-progress list, so nothing is lost or run twice.
        for (int frame = 0; frame < 5; ++frame)
            manager.UpdatePreloading();
        EXPECT_EQ(op->GetStatus(), PreloadManagerOperation::kLoaded);
        EXPECT_FALSE(op->IsDone());
        // The forced flag skips the permission check, so one step is enough to integrate the
        // loaded operation.
        EXPECT_TRUE(manager.RunPreloadStep(PreloadManager::kStepForced, 16));
        EXPECT_TRUE(op->IsDone());
        op->Release();
    }

    TEST(PreloadManager, StopReleasesQueuedOperationsWithoutRunningThem)
    {
        std::vector<int> order;
        int cancelled = 0;
        RecordingOperation* op = KOLVI_NEW(RecordingOperation, kMemDefault)(&order, 1);
        // The lambda captures nothing so that it converts to a plain function pointer; the counter
        // travels through the user-data argument.
        op->SetCancellationCallback([](AsyncOperation*, void* count) { ++*static_cast<int*>(count); }, &cancelled);
        {
            PreloadManager manager;
            manager.AddToQueue(op);
            // No step has run, so the loading thread was never started. Stop goes straight to the
            // queue, cancels the operation and drops the queue's reference.
            manager.Stop();
            EXPECT_FALSE(manager.HasPendingOperations());
        }
        EXPECT_TRUE(order.empty());
        // The manager's destructor calls Stop a second time. The count stays at 1 because the
        // first call emptied the queue.
        EXPECT_EQ(cancelled, 1);
        EXPECT_EQ(op->GetRefCount(), 1);
        op->Release();
    }

    // An operation whose loading half blocks until the test opens it.
    class GatedOperation : public RecordingOperation
    {
      public:
        // With concurrent false, the loading thread waits after Perform until the main thread has
        // integrated this operation; with true, it goes on to the next one at once.
        GatedOperation(std::vector<int>* order, int tag, bool concurrent)
            : RecordingOperation(order, tag), m_Concurrent(concurrent)
        {
        }
        void Perform() override
        {
            // Tells the main thread that the operation has left the queue. It is atomic because
            // the test polls it while this thread is blocked on the semaphore below.
            started.store(true);
            open.WaitForSignal();
            RecordingOperation::Perform();
        }
        bool CanPerformWhileIntegrating() override { return m_Concurrent; }
        std::atomic<bool> started{false};
        Semaphore open;

      private:
        bool m_Concurrent;
    };

    // The main thread waits for the loading thread on its signals, not by polling: every way
    // of finishing (drain, stop) must still see the operation it waits for complete, whether or
    // not the thread may go on while the main thread integrates.
    TEST(PreloadManager, DrainAndStopWaitForAnOperationStillLoading)
    {
        // Runs all four combinations of exclusive or concurrent with drain or stop, each with
        // fresh operations and a fresh manager.
        for (bool concurrent : {false, true})
            for (bool stop : {false, true})
            {
                SCOPED_TRACE(std::string(concurrent ? "concurrent " : "exclusive ") + (stop ? "stop" : "drain"));
                std::vector<int> order;
                int cancelled = 0;
                GatedOperation* gated = KOLVI_NEW(GatedOperation, kMemDefault)(&order, 1, concurrent);
                RecordingOperation* next = KOLVI_NEW(RecordingOperation, kMemDefault)(&order, 2);
                next->SetCancellationCallback([](AsyncOperation*, void* count) { ++*static_cast<int*>(count); },
                                              &cancelled);
                {
                    PreloadManager manager;
                    manager.AddToQueue(gated);
                    manager.AddToQueue(next);
                    manager.RunPreloadStep(0, 4); // starts the thread, which takes the gated one
                    // Waits until the gated operation is really being performed. Otherwise Stop
                    // might find it still queued and cancel it instead of waiting for it.
                    for (int i = 0; i < 5000 && !gated->started.load(); ++i)
                        Thread::Sleep(0.001);
                    ASSERT_TRUE(gated->started.load());
                    // A separate thread has to open the gate, since the main thread is about to
                    // block inside Stop or DrainAllOperations. The 20 ms pause gives it time to
                    // get there, so that the blocking wait is what gets tested.
                    std::thread opener(
                        [gated]
                        {
                            Thread::Sleep(0.02);
                            gated->open.Signal();
                        });
                    if (stop)
                        manager.Stop();
                    else
                        manager.DrainAllOperations();
                    // Joined while the gated operation is still referenced by the test, since the
                    // lambda uses its pointer.
                    opener.join();
                    EXPECT_FALSE(manager.HasPendingOperations());
                }
                // Checked after the manager is destroyed; the creator's references keep both
                // operations readable.
                EXPECT_TRUE(gated->IsDone());
                EXPECT_EQ(gated->integrated, 1);
                // Stop quits before the next operation; draining runs it too.
                EXPECT_EQ(next->IsDone(), !stop);
                // On stop, the quit signal is seen before the thread picks another operation, so
                // the second one is cancelled with the rest of the queue. On drain, it is loaded
                // and integrated after the first.
                EXPECT_EQ(next->integrated, stop ? 0 : 1);
                EXPECT_EQ(cancelled, stop ? 1 : 0);
                EXPECT_EQ(order, stop ? std::vector<int>{1} : (std::vector<int>{1, 2}));
                EXPECT_EQ(gated->GetRefCount(), 1);
                EXPECT_EQ(next->GetRefCount(), 1);
                gated->Release();
                next->Release();
            }
    }

    TEST(PreloadManager, BudgetFollowsThePriorityClass)
    {
        // Each row is a priority class and its budget. Class 5 is outside the known range and
        // checks the default of 4.
        const int expected[][2] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {5, 4}};
        for (const auto& row : expected)
            EXPECT_EQ(PreloadManager::BudgetForPriorityClass(row[0]), row[1]) << row[0];
    }

    TEST(PreloadManager, TimeSliceRingKeepsOrderAcrossChunksWhileBothSidesRun)
    {
        // A queue for one producer and one consumer: this test pushes from one thread and reads
        // from another without a lock of its own.
        SpscChunkQueue<int32_t> queue(kMemDefault);
        const int32_t count = 50000; // several chunks: 1024, 2048, 4096, ...
        std::thread producer(
            [&]
            {
                for (int32_t i = 0; i < count; ++i)
                    queue.Push(i);
            });
        int32_t expected = 0;
        bool inOrder = true;
        while (expected < count && inOrder)
        {
            // Front gives null while the queue is empty, so the consumer simply spins until the
            // producer has pushed more.
            if (const int32_t* value = queue.Front())
            {
                // The value is compared before Pop, because the pointer refers to the slot that
                // Pop gives up.
                inOrder = *value == expected;
                queue.Pop();
                ++expected;
            }
        }
        // Joined even when the order was wrong, since the producer still uses the queue and the
        // thread object must not be destroyed while running.
        producer.join();
        // The counter moves on after a mismatch too: a wrong value at position 10 is reported as
        // "at 11".
        EXPECT_TRUE(inOrder) << "at " << expected;
        EXPECT_EQ(expected, count);
        EXPECT_TRUE(queue.IsEmpty());
        queue.Push(7); // usable again after draining, and after Clear
        queue.Clear();
        EXPECT_TRUE(queue.IsEmpty());
        queue.Push(8);
        ASSERT_NE(queue.Front(), nullptr);
        EXPECT_EQ(*queue.Front(), 8);
    }

    TEST(PreloadManager, ObjectsWaitingForAnUploadHoldBackTheReadyOnesUntilItFinishes)
    {
        // Created before the queue and destroyed after the inner scope, so the queue never
        // outlives the persistent manager.
        PathNamePersistentManager::Create();
        {
            TimeSliceAwakeFromLoadQueue queue;
            // The record holds 7 and the entry is pushed with 7: as long as the two are equal, the
            // upload counts as unfinished.
            TimeSliceAwakeFromLoadQueue::UploadRecord record{7};
            queue.PushUploadPending(&record, 7, 0x7FFF0002);
            // Pushed second and ready at once, yet it must not overtake the entry ahead of it. No
            // objects are made under these IDs, so only the queue's own behaviour is tested.
            queue.PushReady(0x7FFF0004);
            EXPECT_FALSE(queue.IntegrateTimeSliced(50));
            EXPECT_FALSE(queue.IsEmpty());
            // Moving the record from 7 to 8 marks the upload as finished. The same call that
            // returned false above can now empty the queue.
            record.store(8);
            EXPECT_TRUE(queue.IntegrateTimeSliced(50));
            EXPECT_TRUE(queue.IsEmpty());
        }
        DestroyPersistentManager();
    }

    TEST(PreloadManager, EmptyLoadOperationEndsLoadingAtFullProgressAndCompletesAtTheNextStep)
    {
        PathNamePersistentManager::Create();
        {
            PreloadManager manager;
            LoadOperation* op = KOLVI_NEW(LoadOperation, kMemDefault)(kMemDefault);
            // While the gate is closed, the loading thread cannot take the operation, so the first
            // step finds nothing in progress and returns false.
            manager.GetGateMutex().Lock();
            manager.AddToQueue(op);
            EXPECT_FALSE(manager.RunPreloadStep(0, 4)); // starts the thread, held at the gate
            manager.GetGateMutex().Unlock();
            // Polls the status without stepping the manager. Integration happens only in a step,
            // so the operation is sure to be seen in the loaded but not yet done state.
            for (int i = 0; i < 5000 && op->GetStatus() != PreloadManagerOperation::kLoaded; ++i)
                Thread::Sleep(0.001);
            ASSERT_EQ(op->GetStatus(), PreloadManagerOperation::kLoaded);
            EXPECT_FLOAT_EQ(op->GetProgress(), 1.0f);
            EXPECT_FALSE(op->IsDone());
            // Nothing is queued for time slicing and activation is allowed, so a single step both
            // integrates and completes the operation.
            EXPECT_TRUE(manager.RunPreloadStep(0, 4));
            EXPECT_TRUE(op->IsDone());
            op->Release();
        }
        DestroyPersistentManager();
    }

    TEST(PreloadManager, ResourceLoadListsTheEntriesAndEachDependencyOnceInFirstSeenOrder)
    {
        ResourceManager& resources = GetResourceManager();
        // Entries are 1001, 1002 and 1004. ID 1003 has no path of its own and can enter a list
        // only as a dependency.
        resources.AddResource("a", PPtr<Object>(1001));
        resources.AddResource("b", PPtr<Object>(1002));
        resources.AddResource("c", PPtr<Object>(1004));
        resources.SetDependencies(1001, {1003, 1002});
        resources.SetDependencies(1002, {1003, 1001}); // a cycle ends at IDs already listed
        struct Case
        {
            const char* path;
            std::vector<int32_t> expected;
        };
        // For "B", the entry added as "b" is found despite the case: 1002 is listed, then its
        // dependencies 1003 and 1001. Following 1001 leads to 1003 and 1002, both already present,
        // so the list ends. In the first row 1002 appears as a dependency of 1001 and is not
        // repeated when its own entry comes up.
        const Case cases[] = {
            {"", {1001, 1003, 1002, 1004}},
            {"B", {1002, 1003, 1001}},
            {"missing", {}},
        };
        for (const Case& c : cases)
        {
            // Never started: the operation stays queued and is only inspected.
            LoadResourceOperation* op = CreateLoadResourceOperation(c.path);
            const dynamic_array<int32_t>& ids = op->GetInstanceIDs();
            EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), c.expected) << "path \"" << c.path << "\"";
            // The list is the operation's memory, under the file label.
            EXPECT_EQ(ids.get_memory_label(), kMemFile);
            EXPECT_FALSE(op->GetKeepOrder());
            // The shared answers of a load: no debug name (whatever path it loads), scene
            // activation allowed, no promise to end within the next frame.
            EXPECT_EQ(op->GetDebugName(), core::string());
            EXPECT_TRUE(op->GetAllowSceneActivation());
            EXPECT_FALSE(op->CompletesWithinNextFrame());
            EXPECT_TRUE(op->CanPerformWhileIntegrating());
            // The thread was never started, so Stop only cancels the queued operation and drops
            // the queue's reference, leaving the one released below.
            GetPreloadManager().Stop();
            EXPECT_EQ(op->GetRefCount(), 1);
            op->Release();
        }
        DeletePreloadManager();
        // The context entry is cleared before the object is destroyed, so it never points at freed
        // memory.
        SetManagerInContext(kResourceManager, nullptr);
        Object::DestroyAndFree(&resources);
    }

    // The Data folder of a small player: loose files, or packed into a "KolviFS" archive
    // whose blocks are LZ4 or LZMA compressed and mounted over the folder.
    struct DataLayout
    {
        // Also becomes the suffix of the test name, so it has to be unique and made of letters,
        // digits or underscores, as gtest requires.
        const char* label;
        int archiveCompression; // -1 loose files, else the archive's block compression
    };

    // Gives each scene test an empty data folder, the file system and the read manager, and cleans
    // up the process-wide managers afterwards. Tests fill the folder through Serialize and Store,
    // and then use the same paths whatever the layout.
    class SceneLoadTest : public TransformTest::Fixture, public ::testing::WithParamInterface<DataLayout>
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            // Comes after the object model classes because PreloadData derives from NamedObject,
            // which must be registered first.
            RegisterPreloadDataClass();
            // The test's scene manager is made after the transform fixture's hooks, so its
            // own scene hooks are the ones in place: one left by an earlier suite goes first.
            DestroySceneManager();
            TransformTest::Fixture::SetUp();
            CreateFileSystem();
            AsyncReadManagerThreaded::Create();
            root = folder.Path();
            dir = root + "/Data";
            mkdir(dir.c_str(), 0755);
        }
        void TearDown() override
        {
            // Torn down from the users to what they use: scenes, then pending loads, then the
            // persistent manager with its files. The archive goes after these, so none of them can
            // still read through it, and the base fixture goes last.
            DestroySceneManager();
            DeletePreloadManager();
            DestroyPersistentManager();
            if (archive != nullptr)
            {
                GetFileSystem()->UnmountHandler(archive);
                // The test allocated the handler and still owns it after mounting, so it is
                // unmounted and then deleted here.
                delete archive;
            }
            TransformTest::Fixture::TearDown();
        }

        // Serializes the objects with references converted through `ids`.
        static std::vector<uint8_t> Serialize(const std::vector<Object*>& objects, std::map<int32_t, int64_t>& ids)
        {
            // The converters are plain functions and cannot capture, so the map reaches them
            // through a static pointer. It is valid only during this call.
            s_IDs = &ids;
            SetPersistentIDConverters(
                nullptr,
                [](int32_t instanceID)
                {
                    auto it = s_IDs->find(instanceID);
                    // An object that is not in the map is written as an empty reference. A listed
                    // one is written as {0, local ID}: an asset given local ID 2 becomes {0, 2}.
                    return it == s_IDs->end() ? SerializedPPtrID{} : SerializedPPtrID{0, it->second};
                });
            SerializedFileWriter writer;
            // Each object must already be in the map. The index operator would otherwise add it
            // with local ID 0.
            for (Object* object : objects)
                writer.WriteObject(*object, ids[object->GetInstanceID()]);
            // Reset at once, so that later serialization does not go through a converter whose map
            // is gone.
            SetPersistentIDConverters(nullptr, nullptr);
            std::vector<uint8_t> bytes;
            writer.Write(bytes);
            return bytes;
        }

        void Store(const std::map<std::string, std::vector<uint8_t>>& files)
        {
            // The ASSERT macros return from this function only, so a caller has to check
            // HasFatalFailure before going on.
            if (GetParam().archiveCompression < 0)
            {
                for (const auto& [name, bytes] : files)
                    ASSERT_TRUE(WriteWholeFile(dir + "/" + name, bytes));
                return;
            }
            std::vector<ArchiveWriterNode> nodes;
            // The nodes follow the map's order, which is sorted by file name.
            for (const auto& [name, bytes] : files)
                nodes.push_back(ArchiveWriterNode{name, bytes, 4});
            ArchiveWriterOptions options;
            options.blockCompression = uint32_t(GetParam().archiveCompression);
            options.blockSize = 1024; // several blocks per file
            std::vector<uint8_t> packed;
            ASSERT_TRUE(WriteKolviFSArchive(nodes, options, packed));
            ASSERT_TRUE(WriteWholeFile(root + "/data.kolvi3d", packed));
            // Mounted at the same folder the loose files would use, so dir + "/level0" works for
            // both layouts. The member is set before the checks below, so TearDown still deletes
            // the archive if one of them fails.
            archive = new ArchiveFileSystem(kMemFile, dir.c_str());
            ASSERT_TRUE(archive->Mount((root + "/data.kolvi3d").c_str()));
            ASSERT_TRUE(GetFileSystem()->MountHandler(archive));
        }

        // Descriptors of this process open on `path`.
        static int OpenDescriptorsOf(const std::string& path)
        {
            int count = 0;
            // Lists this process's descriptors as the links Linux keeps under /proc. If the folder
            // cannot be opened, the answer is 0.
            DIR* fds = opendir("/proc/self/fd");
            if (fds == nullptr)
                return 0;
            while (dirent* item = readdir(fds))
            {
                char target[4096];
                std::string link = std::string("/proc/self/fd/") + item->d_name;
                // The call does not terminate the string, so the returned length decides how much
                // of the buffer is used. Entries that are not links, such as "." and "..", give -1
                // and are skipped.
                ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
                if (n > 0 && std::string(target, size_t(n)) == path)
                    ++count;
            }
            closedir(fds);
            return count;
        }

        static std::map<int32_t, int64_t>* s_IDs;
        testsupport::TemporaryFolder folder{"scenes-data"};
        std::string root;
        std::string dir;
        ArchiveFileSystem* archive = nullptr;
    };
    std::map<int32_t, int64_t>* SceneLoadTest::s_IDs = nullptr;

    TEST_P(SceneLoadTest, Level0LoadsOnThePreloadThreadAndKeepsItsHierarchy)
    {
        // A three-level hierarchy with rotation and scale so world positions depend on every level.
        Transform* a = Make("A");
        Transform* b = Make("B", a);
        Transform* c = Make("C", b);
        Transform* d = Make("D");
        // C depends on every level above it: its local (0, 0, 5) is doubled to 10 and turned by
        // A's rotation to (9.6, 0, 2.8). Added to B's world position (1, 4, 3), this gives (10.6,
        // 4, 5.8).
        a->SetLocalPosition(Vector3f(1, 2, 3));
        a->SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
        a->SetLocalScale(Vector3f(2, 2, 2));
        b->SetLocalPosition(Vector3f(0, 1, 0));
        c->SetLocalPosition(Vector3f(0, 0, 5));
        d->SetLocalPosition(Vector3f(-4, 0, 0));
        // Taken now, because the source objects are destroyed before the scene is loaded back.
        const Vector3f expected[] = {a->GetPosition(), b->GetPosition(), c->GetPosition(), d->GetPosition()};

        std::map<std::string, std::vector<uint8_t>> files;
        std::map<int32_t, int64_t> ids;
        std::vector<Object*> objects;
        // Local IDs run from 1 in pairs: A's object is 1 and its transform 2, and so on up to 7
        // and 8 for D.
        int64_t next = 1;
        for (Transform* t : {a, b, c, d})
        {
            objects.push_back(t->GetGameObjectPtr());
            objects.push_back(t);
        }
        // All IDs are assigned before anything is serialized, so a parent can refer to a child
        // that is written later in the file.
        for (Object* o : objects)
            ids[o->GetInstanceID()] = next++;
        files["level0"] = Serialize(objects, ids);

        std::map<int32_t, int64_t> sharedIDs;
        BuildSettings* settings = Object::Produce<BuildSettings>();
        settings->scenes = {"Assets/Scenes/Main.kolvi"};
        // Local ID 1 is what the test looks up again after loading the file.
        sharedIDs[settings->GetInstanceID()] = 1;
        files["globalgamemanagers"] = Serialize({settings}, sharedIDs);
        Object::DestroyAndFree(settings);
        // The shared-assets file starts with the list of what to read ahead of it.
        std::map<int32_t, int64_t> assetIDs;
        GameObject* asset = GameObjectUtility::CreateGameObject("SharedAsset", nullptr);
        PreloadData* preload = Object::Produce<PreloadData>();
        // The list refers to the asset stored as object 2 of the same file, which lets the test
        // check that the reference survives the round trip.
        preload->GetAssets().push_back(PPtr<Object>(asset));
        preload->GetDependencies().push_back("unused-dependency-name");
        // The preload list has to be object 1 of a shared-assets file; the asset follows as 2.
        assetIDs[preload->GetInstanceID()] = 1;
        assetIDs[asset->GetInstanceID()] = 2;
        files["sharedassets0.assets"] = Serialize({preload, asset}, assetIDs);
        GameObjectUtility::DestroyObjectHighLevel(asset);
        Object::DestroyAndFree(preload);
        // Destroying A takes B and C with it, and D is a second root. With the originals gone,
        // whatever is found later must have come from the files.
        GameObjectUtility::DestroyObjectHighLevel(a->GetGameObjectPtr());
        GameObjectUtility::DestroyObjectHighLevel(d->GetGameObjectPtr());
        // The fixture's lookup tables still point at the destroyed transforms, so they are emptied
        // before its TearDown can use them.
        m_ByName.clear();
        m_Made.clear();
        Store(files);
        if (HasFatalFailure())
            return;
        PathNamePersistentManager::Create();
        GetPersistentManager().LoadEntireFile((dir + "/globalgamemanagers").c_str());
        // Turns the file path and local ID 1 into the runtime ID under which the settings object
        // can be found.
        int32_t settingsID =
            GetPersistentManager().PathAndLocalIDToInstanceID((dir + "/globalgamemanagers").c_str(), 1);
        BuildSettings* loadedSettings = dynamic_kolvi_object_cast<BuildSettings>(FindObjectByInstanceID(settingsID));
        ASSERT_NE(loadedSettings, nullptr);
        ASSERT_EQ(loadedSettings->GetSceneCount(), 1);

        RuntimeSceneManager& scenes = GetSceneManager();
        // Each completed scene load reports its timings with its build index and name.
        static std::vector<std::pair<int32_t, std::string>> s_Timings;
        // The vector is static so that the callback can reach it without capturing, and it is
        // cleared because this test runs once per layout.
        s_Timings.clear();
        auto recordTimings =
            [](int32_t buildIndex, float loading, float integration, float sliced, float total, const char* name)
        {
            // The total runs from the start of loading to the end of integration, so it cannot be
            // shorter than the loading part.
            EXPECT_GE(total, loading);
            s_Timings.emplace_back(buildIndex, name);
        };
        // Unregisters itself at the end of the test, so other tests do not record into this
        // vector.
        RuntimeSceneManager::SceneLoadTimingCallbacks::ScopedRegistration timings(
            RuntimeSceneManager::sceneLoadTimingCallbacks, recordTimings);
        // The last argument is false, so the load is spread over frames and can be stopped before
        // activation.
        PreloadManagerOperation* op = scenes.CreateSceneAndLoadOperation(
            "Assets/Scenes/Main.kolvi", (dir + "/level0").c_str(), (dir + "/sharedassets0.assets").c_str(), 0,
            RuntimeSceneManager::kLoadFirstScene, false);
        KolviScene& scene = static_cast<LoadSceneOperation*>(op)->GetScene();
        EXPECT_EQ(scene.GetLoadingState(), KolviScene::kLoading);
        // Held back from activation: the assets integrate, the scene waits at 0.9.
        op->SetAllowSceneActivation(false);
        PreloadManagerOperation& loading = *op;
        for (int frame = 0; frame < 2000 && loading.GetStatus() != PreloadManagerOperation::kLoaded; ++frame)
        {
            GetPreloadManager().UpdatePreloading();
            Thread::Sleep(0.001);
        }
        // More frames give the time slices and the one-step activation delay time to pass. From
        // then on, the missing permission is what holds the scene back.
        for (int frame = 0; frame < 5; ++frame)
            GetPreloadManager().UpdatePreloading();
        EXPECT_EQ(loading.GetStatus(), PreloadManagerOperation::kLoaded);
        EXPECT_FALSE(op->IsDone());
        EXPECT_FLOAT_EQ(op->GetProgress(), 0.9f);
        EXPECT_EQ(scene.GetLoadingState(), KolviScene::kLoading);
        op->SetAllowSceneActivation(true);
        RunUntilDone(GetPreloadManager(), *op);
        ASSERT_TRUE(op->IsDone());
        // Exactly one report, and the scene name is the file name of its path without folder and
        // extension.
        EXPECT_EQ(s_Timings, (std::vector<std::pair<int32_t, std::string>>{{0, "Main"}}));
        EXPECT_FLOAT_EQ(op->GetProgress(), 1.0f);
        EXPECT_EQ(scene.GetLoadingState(), KolviScene::kLoaded);
        EXPECT_EQ(scenes.GetActiveScene(), &scene);
        // The scene reference stays usable after this, because the scene is still the active one
        // in the scene manager.
        op->Release();
        const std::string sharedPath = dir + "/sharedassets0.assets";
        PreloadData* loadedPreload = dynamic_kolvi_object_cast<PreloadData>(
            FindObjectByInstanceID(GetPersistentManager().PathAndLocalIDToInstanceID(sharedPath.c_str(), 1)));
        ASSERT_NE(loadedPreload, nullptr);
        // Kept as an ID rather than a pointer, because the second load below may destroy the
        // object.
        const int32_t preloadID = loadedPreload->GetInstanceID();
        ASSERT_EQ(loadedPreload->GetAssets().size(), 1u);
        // The stored reference {0, 2} has become the runtime ID of object 2 in the same file.
        EXPECT_EQ(loadedPreload->GetAssets()[0].GetInstanceID(),
                  GetPersistentManager().PathAndLocalIDToInstanceID(sharedPath.c_str(), 2));
        EXPECT_EQ(loadedPreload->GetDependencies(), std::vector<core::string>{"unused-dependency-name"});
        Object* loadedAsset = FindObjectByInstanceID(loadedPreload->GetAssets()[0].GetInstanceID());
        ASSERT_NE(loadedAsset, nullptr);
        EXPECT_STREQ(loadedAsset->GetName(), "SharedAsset");
        // Checked for loose files only: in an archive these paths are not files of their own, so
        // no descriptor could carry their names.
        if (GetParam().archiveCompression < 0)
        {
            // What was read stays; the files themselves are closed after the load.
            EXPECT_EQ(OpenDescriptorsOf(dir + "/level0"), 0);
            EXPECT_EQ(OpenDescriptorsOf(sharedPath), 0);
        }

        // A and D. B and C must hang below A instead of turning up as extra roots.
        ASSERT_EQ(scene.GetRootCount(), 2);
        std::map<std::string, Transform*> byName;
        for (int32_t rootID : scene.GetRootTransforms())
        {
            Transform* root = dynamic_kolvi_object_cast<Transform>(FindObjectByInstanceID(rootID));
            ASSERT_NE(root, nullptr);
            byName[root->GetGameObjectPtr()->GetName()] = root;
            // Two nested loops below the roots cover three levels, just enough to reach C through
            // A and B.
            for (int i = 0; i < root->GetChildrenCount(); ++i)
            {
                Transform& child = root->GetChild(i);
                byName[child.GetGameObjectPtr()->GetName()] = &child;
                for (int j = 0; j < child.GetChildrenCount(); ++j)
                    byName[child.GetChild(j).GetGameObjectPtr()->GetName()] = &child.GetChild(j);
            }
        }
        const char* names[] = {"A", "B", "C", "D"};
        for (int i = 0; i < 4; ++i)
        {
            ASSERT_TRUE(byName.count(names[i])) << names[i];
            Vector3f p = byName[names[i]]->GetPosition();
            // A small tolerance absorbs rounding, since world positions are computed again from
            // the stored local values.
            EXPECT_NEAR(p.x, expected[i].x, 1e-4f) << names[i];
            EXPECT_NEAR(p.y, expected[i].y, 1e-4f) << names[i];
            EXPECT_NEAR(p.z, expected[i].z, 1e-4f) << names[i];
        }
        EXPECT_TRUE(TransformTest::HierarchyIsValid(*byName["C"]));

        // A second single load replaces the first scene and destroys its objects.
        int32_t oldRoot = scene.GetRootTransforms()[0];
        // The old root's ID is read before this load, because the first scene and its root list
        // must not be touched once it has been replaced.
        PreloadManagerOperation* again = scenes.CreateSceneAndLoadOperation(
            "Assets/Scenes/Main.kolvi", (dir + "/level0").c_str(), "", 0, RuntimeSceneManager::kLoadSingle, true);
        GetPreloadManager().UpdatePreloading(); // must-complete: drains within this call
        EXPECT_TRUE(again->IsDone());
        // The first scene was removed during integration, before the new one woke, so only the new
        // scene is counted.
        EXPECT_EQ(scenes.GetSceneCount(), 1);
        EXPECT_EQ(FindObjectByInstanceID(oldRoot), nullptr);
        EXPECT_EQ(s_Timings.size(), 2u);
        KolviScene& second = static_cast<LoadSceneOperation*>(again)->GetScene();
        EXPECT_EQ(second.GetRootCount(), 2);
        again->Release();
        // Unloads the scene's objects now, while the managers they need still exist; TearDown
        // removes the scene manager itself.
        scenes.UnloadSceneInternal(second, 0);
        Object::DestroyAndFree(loadedSettings);
        // Objects of files keep positive instance IDs that later tests reuse.
        int32_t sharedID =
            GetPersistentManager().PathAndLocalIDToInstanceID((dir + "/sharedassets0.assets").c_str(), 2);
        // Looked up again by ID because the object may already be gone, in which case there is
        // nothing to destroy.
        if (Object* shared = FindObjectByInstanceID(sharedID))
            GameObjectUtility::DestroyObjectHighLevel(shared);
        // The unused-asset unload of the single load may have taken the list already.
        if (Object* list = FindObjectByInstanceID(preloadID))
            Object::DestroyAndFree(list);
    }

    // A negative value selects loose files in Store; the other two are passed on as the archive's
    // block compression.
    const DataLayout kLayouts[] = {{"LooseFiles", -1}, {"KolviFSWithLZ4Blocks", 2}, {"KolviFSWithLZMABlocks", 1}};
    INSTANTIATE_TEST_SUITE_P(DataFolder, SceneLoadTest, ::testing::ValuesIn(kLayouts),
                             [](const ::testing::TestParamInfo<DataLayout>& info) { return info.param.label; });

    // What the load sequence called, in order, from either thread.
    struct SequenceRecorder
    {
        // Guards the call list, since part of a load reports from the loading thread and the rest
        // from the main thread.
        static std::mutex mutex;
        static std::vector<std::string> calls;
        static bool loadingLockHeldDuringGIUpdate;
        static void Add(const char* name)
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back(name);
        }
        struct GameControllers : NullGameControllersService
        {
            void Refresh() override { Add("gameControllers"); }
        };
        struct Physics : NullPhysicsService
        {
            void AwakePhysicsManager() override { Add("physics"); }
        };
        struct Audio : NullAudio
        {
            void LevelWillChange() override { Add("audio"); }
        };
        struct RealtimeGI : NullEnlighten
        {
            void PrepareSceneLoad(int32_t) override { Add("prepareRealtimeGI"); }
            void SetSceneLighting(int32_t, Object*) override { Add("setRealtimeGILighting"); }
            bool IsEnabledForSceneLoad() override
            {
                Add("isRealtimeGIEnabled");
                return true;
            }
            void UpdateDuringSceneLoad() override
            {
                Add("updateRealtimeGI");
                // Another thread cannot take the loading lock while the loader is here.
                bool taken = false;
                // The question has to come from another thread: asked by the thread that may hold
                // the lock itself, TryLock would prove nothing. The join comes before the result
                // is read.
                std::thread other(
                    [&taken]
                    {
                        taken = GetPersistentManager().GetLoadingMutex().TryLock();
                        if (taken)
                            GetPersistentManager().GetLoadingMutex().Unlock();
                    });
                other.join();
                loadingLockHeldDuringGIUpdate = !taken;
            }
            void UpdateSystemsDuringSceneLoad() override { Add("updateRealtimeGISystems"); }
        };
        struct Keyboard : NullOnScreenKeyboardService
        {
            void Hide() override { Add("hideKeyboard"); }
        };
        struct LegacyInput : NullLegacyInputService
        {
            void Reset() override { Add("resetInput"); }
        };
        struct Housekeeping : SceneLoadHousekeepingService
        {
            void AfterLevelLoad() override { Add("housekeeping"); }
        };
        struct AfterFirstScene : AfterFirstSceneLoadService
        {
            void RunAfterSceneLoadInitializeMethods(void (*)(void*), void*) override { Add("afterSceneLoadMethods"); }
        };
        // Static because the service registries are given their addresses, which must stay valid
        // from Install to Uninstall.
        static GameControllers gameControllers;
        static Audio audio;
        static Physics physics;
        static RealtimeGI realtimeGI;
        static Keyboard keyboard;
        static LegacyInput legacyInput;
        static Housekeeping housekeeping;
        static AfterFirstScene afterFirstScene;
        static void Install()
        {
            // Starts from an empty record, so calls made while the test was being prepared do not
            // count.
            calls.clear();
            loadingLockHeldDuringGIUpdate = false;
            IEnlighten::Set(&realtimeGI);
            OnScreenKeyboardService::Set(&keyboard);
            LegacyInputService::Set(&legacyInput);
            SceneLoadHousekeepingService::Set(&housekeeping);
            AfterFirstSceneLoadService::Set(&afterFirstScene);
            GameControllersService::Set(&gameControllers);
            PhysicsService::Set(&physics);
            IAudio::Set(&audio);
            GlobalCallbacks::Get().sceneObjectsLoaded.Register(&ObjectsLoaded);
            GlobalCallbacks::Get().sceneObjectsAwakened.Register(&ObjectsAwakened);
            GlobalCallbacks::Get().didLoadScene.Register(&DidLoadScene);
        }
        // Has to undo each registration made by Install, or later tests would go on recording
        // here.
        static void Uninstall()
        {
            IEnlighten::Set(nullptr);
            OnScreenKeyboardService::Set(nullptr);
            LegacyInputService::Set(nullptr);
            SceneLoadHousekeepingService::Set(nullptr);
            AfterFirstSceneLoadService::Set(nullptr);
            GameControllersService::Set(nullptr);
            PhysicsService::Set(nullptr);
            IAudio::Set(nullptr);
            GlobalCallbacks::Get().sceneObjectsLoaded.Unregister(&ObjectsLoaded);
            GlobalCallbacks::Get().sceneObjectsAwakened.Unregister(&ObjectsAwakened);
            GlobalCallbacks::Get().didLoadScene.Unregister(&DidLoadScene);
        }
        // Formats one callback as name(scene, GameObjects, mode). "sceneObjectsLoaded(First,2,2)"
        // means scene First, two GameObjects waiting in the queue, and load mode 2.
        static std::string Describe(const char* what, int32_t handle, AwakeFromLoadQueue* queue, int32_t mode)
        {
            KolviScene* scene = GetSceneManager().GetSceneByHandle(handle);
            size_t gameObjects = 0;
            // A null queue counts as 0. Transforms sit in the queue too but fail the cast, so A
            // and B give 2, not 4.
            if (queue != nullptr)
                for (int i = 0; i < AwakeFromLoadQueue::kMaxQueues; ++i)
                    for (const AwakeFromLoadQueue::Item& item : queue->GetQueue(i))
                        gameObjects += dynamic_kolvi_object_cast<GameObject>(item.object) != nullptr ? 1 : 0;
            return std::string(what) + "(" + (scene ? scene->GetName().c_str() : "?") + "," +
                   std::to_string(gameObjects) + "," + std::to_string(mode) + ")";
        }
        static void ObjectsLoaded(int32_t handle, AwakeFromLoadQueue* queue, int32_t mode)
        {
            // The temporary string lives until the call returns, and Add stores its own copy.
            Add(Describe("sceneObjectsLoaded", handle, queue, mode).c_str());
        }
        static void ObjectsAwakened(int32_t handle, AwakeFromLoadQueue* queue, int32_t mode)
        {
            Add(Describe("sceneObjectsAwakened", handle, queue, mode).c_str());
        }
        static void DidLoadScene() { Add("didLoadScene"); }
    };
    std::mutex SequenceRecorder::mutex;
    std::vector<std::string> SequenceRecorder::calls;
    bool SequenceRecorder::loadingLockHeldDuringGIUpdate = false;
    SequenceRecorder::Audio SequenceRecorder::audio;
    SequenceRecorder::GameControllers SequenceRecorder::gameControllers;
    SequenceRecorder::Physics SequenceRecorder::physics;
    SequenceRecorder::RealtimeGI SequenceRecorder::realtimeGI;
    SequenceRecorder::Keyboard SequenceRecorder::keyboard;
    SequenceRecorder::LegacyInput SequenceRecorder::legacyInput;
    SequenceRecorder::Housekeeping SequenceRecorder::housekeeping;
    SequenceRecorder::AfterFirstScene SequenceRecorder::afterFirstScene;

    TEST_P(SceneLoadTest, SubsystemServicesRunAtTheirPlaceInTheLoadSequence)
    {
        // Running one layout is enough, so the archive variants are skipped before anything is
        // built.
        if (GetParam().archiveCompression >= 0)
            GTEST_SKIP() << "the sequence does not depend on the data layout";
        Transform* a = Make("A");
        Transform* b = Make("B", a);
        std::map<int32_t, int64_t> ids;
        std::vector<Object*> objects = {a->GetGameObjectPtr(), a, b->GetGameObjectPtr(), b};
        int64_t next = 1;
        for (Object* o : objects)
            ids[o->GetInstanceID()] = next++;
        std::map<std::string, std::vector<uint8_t>> files;
        files["level0"] = Serialize(objects, ids);
        GameObjectUtility::DestroyObjectHighLevel(a->GetGameObjectPtr());
        m_ByName.clear();
        m_Made.clear();
        Store(files);
        if (HasFatalFailure())
            return;
        PathNamePersistentManager::Create();
        // Installed after the source objects are gone, so the record holds only what the loads
        // below cause.
        SequenceRecorder::Install();
        // The time manager hears of the load: time since the scene load restarts from there.
        RegisterClass_TimeManager();
        // A clock moved by hand makes the elapsed time exact and independent of how fast the test
        // runs.
        VirtualProcessClock clock;
        SetProcessClock(&clock);
        GetTimeSinceStartup();
        TimeManager* time = Object::Produce<TimeManager>();
        const int32_t timeID = time->GetInstanceID();
        SetManagerInContext(kTimeManager, time);
        // Three frames of 0.25 s let time pass before the load. Without that, a reset to 0 could
        // not be told from a value that never moved.
        for (int frame = 0; frame < 3; ++frame)
        {
            clock.AdvanceSeconds(0.25);
            time->OnFrameBoundary(0);
            time->AdvanceFrameTime();
        }
        EXPECT_GT(time->GetTimeSinceSceneLoad(), 0.0);

        RuntimeSceneManager& scenes = GetSceneManager();
        const std::string level = dir + "/level0";
        // The last argument makes the load complete within the next update, so the single call
        // below drains it entirely.
        PreloadManagerOperation* first = scenes.CreateSceneAndLoadOperation(
            "Assets/Scenes/First.kolvi", level.c_str(), "", 0, RuntimeSceneManager::kLoadFirstScene, true);
        GetPreloadManager().UpdatePreloading();
        ASSERT_TRUE(first->IsDone());
        // The common beginning of all three loads in this test, whatever their mode.
        const std::vector<std::string> loading = {"prepareRealtimeGI", "isRealtimeGIEnabled", "updateRealtimeGI",
                                                  "updateRealtimeGISystems"};
        std::vector<std::string> expected = loading;
        // The first scene load has the longest list: it is the one that also wakes physics and
        // runs the after-scene-load methods, following didLoadScene.
        for (const char* call :
             {"hideKeyboard", "resetInput", "audio", "gameControllers", "sceneObjectsLoaded(First,2,2)",
              "sceneObjectsAwakened(First,2,2)", "housekeeping", "didLoadScene", "physics", "afterSceneLoadMethods"})
            expected.push_back(call);
        EXPECT_EQ(SequenceRecorder::calls, expected);
        EXPECT_TRUE(SequenceRecorder::loadingLockHeldDuringGIUpdate);
        // The load may destroy objects, so the pointer is used only if its ID still leads to the
        // same object.
        const bool timeAlive = FindObjectByInstanceID(timeID) == time;
        EXPECT_TRUE(timeAlive);
        if (timeAlive)
        {
            EXPECT_DOUBLE_EQ(time->GetTimeSinceSceneLoad(), 0.0);
            Object::DestroyAndFree(time);
        }
        SetManagerInContext(kTimeManager, nullptr);
        // The virtual clock is a local variable and must be detached before the test ends.
        SetProcessClock(nullptr);

        // The level file's objects were created as the scene's memory.
        KolviScene& firstScene = static_cast<LoadSceneOperation*>(first)->GetScene();
        ASSERT_EQ(firstScene.GetRootCount(), 1);
        Object* root = FindObjectByInstanceID(firstScene.GetRootTransforms()[0]);
        ASSERT_NE(root, nullptr);
        // The root carries the scene's own memory label rather than a general one.
        EXPECT_EQ(root->GetMemoryLabel().identifier, firstScene.GetMemoryLabel().identifier);
        first->Release();

        // A single load: no physics wake-up and no after-first-scene methods; an additive load
        // reaches none of the single-load subsystems, but its touches start again too.
        SequenceRecorder::calls.clear();
        // The same level file is loaded again under another name; only the scene name and the
        // mode, now 0, change in the recorded strings.
        PreloadManagerOperation* single = scenes.CreateSceneAndLoadOperation(
            "Assets/Scenes/Second.kolvi", level.c_str(), "", 0, RuntimeSceneManager::kLoadSingle, true);
        GetPreloadManager().UpdatePreloading();
        ASSERT_TRUE(single->IsDone());
        expected = loading;
        for (const char* call :
             {"hideKeyboard", "resetInput", "audio", "gameControllers", "sceneObjectsLoaded(Second,2,0)",
              "sceneObjectsAwakened(Second,2,0)", "housekeeping", "didLoadScene"})
            expected.push_back(call);
        EXPECT_EQ(SequenceRecorder::calls, expected);
        single->Release();

        SequenceRecorder::calls.clear();
        PreloadManagerOperation* additive = scenes.CreateSceneAndLoadOperation(
            "Assets/Scenes/Third.kolvi", level.c_str(), "", 0, RuntimeSceneManager::kLoadAdditive, true);
        GetPreloadManager().UpdatePreloading();
        ASSERT_TRUE(additive->IsDone());
        expected = loading;
        // An additive load leaves the other scenes in place and does not invoke didLoadScene. Of
        // the subsystem calls before the object callbacks, only the input reset remains.
        for (const char* call : {"resetInput", "sceneObjectsLoaded(Third,2,1)", "sceneObjectsAwakened(Third,2,1)"})
            expected.push_back(call);
        EXPECT_EQ(SequenceRecorder::calls, expected);
        additive->Release();
        // Done before the scenes are unloaded, so the cleanup runs without the recorder.
        SequenceRecorder::Uninstall();

        // Goes from the last scene to the first, so the remaining indices stay valid even if the
        // list shrinks.
        for (int i = scenes.GetSceneCount() - 1; i >= 0; --i)
            scenes.UnloadSceneInternal(*scenes.GetSceneAt(i), 0);
    }

    // Looks at the loading thread from inside an operation's loading half.
    class ThreadStateOperation : public PreloadManagerOperation
    {
      public:
        ThreadStateOperation() : PreloadManagerOperation(kMemDefault) {}
        void Perform() override
        {
            // The results go into plain members. This is sound because the test reads them after
            // IsDone, and the status is stored with release and loaded with acquire ordering.
            attached = ScriptingThreadIsAttached();
            tempScopeOpen = ManagedTempMemScope::GetCurrent() != nullptr;
            // Managed temporary memory is available on this thread during the step.
            tempAllocation = ManagedTempMemScope::Allocate(64, 16) != nullptr;
            // A managed call from the loading thread.
            ScriptingStringPtr text = ScriptingStringNew("loaded on the preload thread");
            managedCallWorked = text != nullptr;
        }
        void IntegrateOnMainThread() override {}
        bool attached = false;
        bool tempScopeOpen = false;
        bool tempAllocation = false;
        bool managedCallWorked = false;
    };

    TEST(PreloadManager, LoadingThreadIsAttachedToTheManagedDomainAndStepsInATempMemoryScope)
    {
        // The runtime has to exist before the first step, because the manager captures the domain
        // when it starts its thread.
        ASSERT_NE(ScriptingGetDomain(), nullptr); // starts the managed runtime when needed
        PreloadManager manager;
        ThreadStateOperation* op = KOLVI_NEW(ThreadStateOperation, kMemDefault)();
        manager.AddToQueue(op);
        RunUntilDone(manager, *op);
        ASSERT_TRUE(op->IsDone());
        // Compared before Stop, which clears the captured domain once the thread has exited.
        EXPECT_EQ(manager.GetCapturedDomain(), ScriptingGetDomain());
        EXPECT_TRUE(op->attached);
        EXPECT_TRUE(op->tempScopeOpen);
        EXPECT_TRUE(op->tempAllocation);
        EXPECT_TRUE(op->managedCallWorked);
        manager.Stop();
        EXPECT_EQ(manager.GetCapturedDomain(), nullptr);
        op->Release();
    }

    TEST(PreloadManager, CompletionCallbackKeepsItsOwnerAndTheManagedObjectIsHeldWeakly)
    {
        ASSERT_NE(ScriptingGetDomain(), nullptr);
        std::vector<int> order;
        RecordingOperation* op = KOLVI_NEW(RecordingOperation, kMemDefault)(&order, 1);
        // Static so that the capture-free callback can reach it, and reset below in case the test
        // is repeated in one process.
        static int s_Completed;
        s_Completed = 0;
        op->SetCompletionCallback([](AsyncOperation*, void*) { ++s_Completed; }, nullptr, 1234);
        EXPECT_EQ(op->GetCompletionOwnerInstanceID(), 1234);
        EXPECT_EQ(op->GetManagedObject(), nullptr);
        // Any managed object can be attached. A string is handy here because it is not an
        // operation wrapper, so the managed event must be skipped.
        ScriptingStringPtr managed = ScriptingStringNew("operation wrapper");
        op->SetManagedObject(managed);
        EXPECT_EQ(op->GetManagedObject(), managed);
        // A managed object that is not an operation wrapper has no completion method to run.
        op->InvokeCompletionEvent();
        EXPECT_EQ(s_Completed, 1);
        // Attaching null replaces the previous handle and frees it, after which no wrapper is
        // reported.
        op->SetManagedObject(nullptr);
        EXPECT_EQ(op->GetManagedObject(), nullptr);
        op->Release();
    }

} // namespace
