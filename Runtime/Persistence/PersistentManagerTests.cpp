/*
 * Drives the persistent manager and its Remapper against real serialized files that the tests
 * write into a temporary folder. The base fixture writes a chain of three nodes with local
 * identifiers 1, 2 and 3, creates the manager, and destroys whatever a test recorded as loaded; a
 * second fixture adds a file with script-backed objects and replaces the scripting service. A
 * typical test turns a path and local identifier into an instance ID, loads through one of the
 * manager's entry points, integrates on the same thread, then looks the object up by its ID. Node
 * classes count their live instances and wakes, which is how second copies, leaks and double wakes
 * show up. Global state (the ID converters, the scripting service, the log callback) is swapped in
 * for a while and has to be put back before the next step relies on it.
 */
#include "Runtime/Persistence/PathNamePersistentManager.h"
#include "Runtime/Serialize/ScriptLoadingService.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"

#include "Runtime/Persistence/AwakeFromLoadQueue.h"

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Persistence/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>

namespace
{
    // A node whose counters make loading observable: s_Live tells how many instances exist,
    // awakeCount and lastAwakeMode how it was woken, lastReadFlags how it was read. Only the three
    // m_ fields are stored in the file, so the counters start fresh in each loaded copy.
    class PMTestNode : public NamedObject
    {
        DECLARE_OBJECT_CLASS(PMTestNode, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        PMTestNode(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) { ++s_Live; }
        ~PMTestNode() override { --s_Live; }
        // Shared by all tests of the process, so tests compare it with a value taken earlier in
        // the same test and do not expect an absolute number.
        static inline int s_Live = 0;
        // Counts wakes as well as noting the mode, because an object that is queued twice or
        // integrated twice would otherwise look the same as one woken once.
        void AwakeFromLoad(AwakeFromLoadMode mode) override
        {
            Super::AwakeFromLoad(mode);
            lastAwakeMode = mode;
            ++awakeCount;
        }
        int32_t m_Value = 0;
        std::vector<float> m_Samples;
        PPtr<Object> m_Next;
        int lastAwakeMode = -1;
        int awakeCount = 0;
        uint32_t lastReadFlags = 0;
    };

    // One body serves writing and reading. The reference passes through the installed ID
    // converters: on writing an instance ID becomes a file ID and local identifier, on reading the
    // manager turns those back into an instance ID without the target having to be loaded.
    template <class TransferFunction> void PMTestNode::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // Recorded on reading only, so that writing a node does not disturb the flags the reread
        // test looks at.
        if (transfer.IsReading())
            lastReadFlags = transfer.GetFlags();
        TRANSFER(m_Value);
        TRANSFER(m_Samples);
        transfer.Transfer(m_Next, "m_Next", kStrongPPtrMask);
    }

    // The class IDs 29002 to 29005 belong to the test classes of this file; a further class needs
    // a number of its own.
    IMPLEMENT_REGISTER_CLASS(PMTestNode, "PMTestNode", 29002)
    IMPLEMENT_OBJECT_SERIALIZE(PMTestNode)

    std::map<int32_t, int64_t>* s_WritingIDs = nullptr;
    // The converter used while the chain is written. File index 0 means the file being written, so
    // node 1's reference to node 2 is stored as {0, 2}. An instance ID that is not in the map
    // gives a default SerializedPPtrID. The map pointer is followed unchecked, so it must be set
    // before the converter is installed.
    SerializedPPtrID WritingToPersistent(int32_t instanceID)
    {
        auto it = s_WritingIDs->find(instanceID);
        return it == s_WritingIDs->end() ? SerializedPPtrID{} : SerializedPPtrID{0, it->second};
    }

    // Gives each test its own folder, chain file and manager. Tests add to `loaded` the IDs of
    // objects they brought into the registry, since integrated objects no longer belong to the
    // manager's queue and have to be destroyed by the fixture.
    class PersistentManagerTest : public ::testing::Test
    {
      protected:
        // The order matters: classes are registered before any object is produced, the chain is
        // written and its source nodes freed, and the manager comes last, so that the tests start
        // with a file on disk and none of its objects in memory.
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterClass_PMTestNode();
            CreateFileSystem();
            AsyncReadManagerThreaded::Create();
            path = folder.PathOf("persistent.assets");

            // A chain of three nodes: 1 -> 2 -> 3, written with references as local IDs.
            std::map<int32_t, int64_t> ids;
            std::vector<PMTestNode*> nodes;
            for (int i = 0; i < 3; ++i)
            {
                // The loop yields values 10, 20 and 30 and samples {0, 0.5}, {1, 0.5} and {2,
                // 0.5}; the tests recompute the value as local identifier times 10.
                PMTestNode* n = Object::Produce<PMTestNode>();
                n->SetName(("node" + std::to_string(i + 1)).c_str());
                n->m_Value = (i + 1) * 10;
                n->m_Samples = {float(i), 0.5f};
                ids[n->GetInstanceID()] = i + 1;
                nodes.push_back(n);
            }
            // Links are set after the loop because a reference is an instance ID, and node 2 has
            // none until it has been produced. Node 3 keeps its null reference and ends the chain.
            nodes[0]->m_Next = PPtr<Object>(nodes[1]->GetInstanceID());
            nodes[1]->m_Next = PPtr<Object>(nodes[2]->GetInstanceID());
            // `ids` is a local of SetUp, so all writing through this converter must be finished
            // before the function returns.
            s_WritingIDs = &ids;
            SetPersistentIDConverters(nullptr, &WritingToPersistent);
            SerializedFileWriter writer;
            for (int i = 0; i < 3; ++i)
                writer.WriteObject(*nodes[i], i + 1);
            // Reset before the manager is created: from then on references are converted by the
            // manager, and a reset at a later point would take its converters away.
            SetPersistentIDConverters(nullptr, nullptr);
            ASSERT_TRUE(writer.WriteToFile(path.c_str()));
            // The source nodes must be gone before loading starts, or a test could not tell a
            // loaded object from the one that was written.
            for (PMTestNode* n : nodes)
                Object::DestroyAndFree(n);
            manager = PathNamePersistentManager::Create();
        }
        // Objects go before the manager. A test that destroyed the manager itself reaches the last
        // call with no global manager left, so destroying must cope with there being none.
        void TearDown() override
        {
            // A new Remapper numbers from 2 again, so an object left registered here could answer
            // for an unrelated ID in the next test.
            for (int32_t id : loaded)
                Object::DestroyAndFree(FindObjectByInstanceID(id));
            DestroyPersistentManager();
        }
        testsupport::TemporaryFolder folder{"persistent"};
        std::string path;
        PathNamePersistentManager* manager = nullptr;
        // Each ID belongs here once, and only after its object has entered the registry; objects
        // still waiting in the integration queue are freed by the manager.
        std::vector<int32_t> loaded;
    };

    // Covers both ways an ID is made. Single keys get the next even number, 2 then 4, and the same
    // key gets the same ID again. A reserved range computes the ID from the local identifier
    // instead, without an entry per object.
    TEST(Remapper, IDsRangesAndLookups)
    {
        Remapper r;
        EXPECT_EQ(r.GetOrCreateInstanceID({0, 7}), 2);
        EXPECT_EQ(r.GetOrCreateInstanceID({0, 8}), 4);
        EXPECT_EQ(r.GetOrCreateInstanceID({0, 7}), 2);
        // A negative file index names no file, so it maps to the null ID 0 and uses up no number.
        EXPECT_EQ(r.GetOrCreateInstanceID({-1, 7}), 0);

        Remapper ranged;
        ranged.SetHighestInstanceIDForTests(8);
        int32_t first, last;
        // Reserving 5 for file 3 with 8 as the highest ID: first = 8 + 2 = 10 and last = 10 + 2 *
        // 5 = 20. The range therefore covers the six identifiers 0 to 5, both ends included.
        ranged.ReserveInstanceIDRange(5, 3, first, last);
        EXPECT_EQ(first, 10);
        EXPECT_EQ(last, 20);
        // Inside the range the ID is first + 2 * identifier, so identifier 4 gives 10 + 8 = 18;
        // the look-up below runs the same arithmetic backwards.
        EXPECT_EQ(ranged.GetOrCreateInstanceID({3, 4}), 18);
        FileObjectKey key;
        ASSERT_TRUE(ranged.InstanceIDToFileObjectKey(18, key));
        EXPECT_EQ(key, (FileObjectKey{3, 4}));
        ASSERT_TRUE(ranged.InstanceIDToFileObjectKey(20, key));
        EXPECT_EQ(key, (FileObjectKey{3, 5}));
        // A damaged reference outside the range names nothing: by arithmetic it would name
        // IDs that are handed out to other objects later, or wrap around.
        for (int64_t outside : {int64_t(6), int64_t(-1), int64_t(1) << 31, int64_t(1) << 40})
            EXPECT_EQ(ranged.GetOrCreateInstanceID({3, outside}), 0) << outside;
        // The two ends of the range, checked after the refusals above to pin the bounds exactly: 0
        // is accepted where -1 is not, and 5 where 6 is not.
        EXPECT_EQ(ranged.GetOrCreateInstanceID({3, 0}), 10);
        EXPECT_EQ(ranged.GetOrCreateInstanceID({3, 5}), 20);
        // IDs of the range are known by arithmetic alone. Once it is cleared, 18 resolves to
        // nothing, and the output key is set to {-1, 0} so that a caller does not go on with the
        // key of an earlier call.
        ranged.ClearReservedRange();
        EXPECT_FALSE(ranged.InstanceIDToFileObjectKey(18, key));
        EXPECT_EQ(key, (FileObjectKey{-1, 0}));
    }

    // A reservation either fits completely or changes nothing. The count can come from a damaged
    // file, so it may be any 64-bit value, and the check has to hold for counts whose doubling no
    // longer fits in 64 bits.
    TEST(Remapper, RangesThatDoNotFitAreRefused)
    {
        // The boundary rows work out as follows: the highest ID is 2147483647 - 2 - 2000 =
        // 2147481645, so first is 2147481647 and a count of 1000 ends at 2147483647, the largest
        // int32. A count of 1001 would end two beyond it.
        const struct
        {
            const char* name;
            int32_t highest;
            int64_t count;
            bool fits;
        } cases[] = {
            {"small", 8, 5, true},
            {"exactly to the last ID", 2147483647 - 2 - 2 * 1000, 1000, true},
            {"one beyond", 2147483647 - 2 - 2 * 1000, 1001, false},
            {"damaged file's huge identifier", 8, int64_t(1) << 62, false},
            {"largest identifier", 8, INT64_MAX, false},
            {"negative", 8, -1, false},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            Remapper r;
            r.SetHighestInstanceIDForTests(c.highest);
            int32_t first = -7, last = -7;
            EXPECT_EQ(r.ReserveInstanceIDRange(c.count, 3, first, last), c.fits);
            // After a refusal the highest ID is unchanged, and highest + 2, which would have been
            // the first ID of the range, resolves to no object.
            if (!c.fits)
            {
                EXPECT_EQ(r.GetHighestInstanceID(), c.highest) << "nothing reserved";
                FileObjectKey key;
                EXPECT_FALSE(r.InstanceIDToFileObjectKey(c.highest + 2, key));
                continue;
            }
            EXPECT_EQ(last, first + 2 * c.count);
            EXPECT_EQ(r.GetHighestInstanceID(), last);
        }
    }

    // Unlike a range, a single ID has no way to report failure: from 2147483646 the next step of 2
    // would be 2147483648, beyond int32, and the process ends instead of wrapping to a negative
    // ID.
    TEST(RemapperDeathTest, OverflowEndsTheProcess)
    {
        // The threadsafe style runs the death test in a freshly started process rather than a bare
        // fork, which matters in a program that also starts threads for other tests.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        Remapper r;
        r.SetHighestInstanceIDForTests(2147483646);
        EXPECT_DEATH(r.GetOrCreateInstanceID({1, 1}), "");
    }

    // A path gets one file index whatever its letter case, and the spelling used first is the one
    // handed back.
    TEST_F(PersistentManagerTest, PathNamesAreCaseInsensitiveAndKeepTheirFirstSpelling)
    {
        int32_t a = manager->AddPathName("Data/Level0", true);
        EXPECT_EQ(manager->AddPathName("data/LEVEL0", true), a);
        EXPECT_STREQ(manager->FileIndexToPathName(a).c_str(), "Data/Level0");
        // Asking without creating must not use up an index: the next new path still gets a + 1.
        EXPECT_EQ(manager->AddPathName("unknown", false), -1);
        EXPECT_EQ(manager->AddPathName("next", true), a + 1);
        ExternalFileRecord record = manager->FileIndexToExternalRecord(a);
        EXPECT_EQ(record.type, 0);
        EXPECT_EQ(record.guid[0] | record.guid[1] | record.guid[2] | record.guid[3], 0u);
    }

    // Follows one object from its ID to its data, then its reference to the next object. The IDs
    // are asked for before anything is loaded, because an ID stands for a place in a file and not
    // for an object in memory.
    TEST_F(PersistentManagerTest, ObjectLoadsByInstanceIDAndItsReferencesFollow)
    {
        int32_t first = manager->PathAndLocalIDToInstanceID(path.c_str(), 1);
        int32_t second = manager->PathAndLocalIDToInstanceID(path.c_str(), 2);
        EXPECT_GT(first, 0);
        EXPECT_EQ(first % 2, 0);
        PMTestNode* node = dynamic_kolvi_object_cast<PMTestNode>(ReadObjectFromPersistentManager(first));
        ASSERT_NE(node, nullptr);
        loaded.push_back(first);
        EXPECT_STREQ(node->GetName(), "node1");
        EXPECT_EQ(node->m_Value, 10);
        EXPECT_EQ(node->m_Samples, (std::vector<float>{0.0f, 0.5f}));
        EXPECT_TRUE(node->IsPersistent());
        EXPECT_EQ(node->lastAwakeMode, 3);
        EXPECT_EQ(FindObjectByInstanceID(first), node);
        // Object 2 is not loaded yet at this point; the field already holds its instance ID, and
        // Dereference below is what makes the manager read it.
        EXPECT_EQ(node->m_Next.GetInstanceID(), second);

        PMTestNode* next = dynamic_kolvi_object_cast<PMTestNode>(node->m_Next.Dereference());
        ASSERT_NE(next, nullptr);
        loaded.push_back(second);
        EXPECT_EQ(next->m_Value, 20);
        EXPECT_EQ(PPtr<Object>(first).Dereference(), node); // already live: found, not read again

        SerializedPPtrID stored = manager->InstanceIDToPersistentID(second);
        EXPECT_EQ(stored.pathID, 2);
        EXPECT_EQ(manager->GetTypeOfInstanceID(second), TypeOf<PMTestNode>());
        EXPECT_TRUE(manager->IsInstanceIDAvailable(manager->PathAndLocalIDToInstanceID(path.c_str(), 3)));
        // An ID is given for identifier 99 although the file holds only 1 to 3. Having an ID
        // therefore says nothing about the object existing; IsInstanceIDAvailable checks the file.
        EXPECT_FALSE(manager->IsInstanceIDAvailable(manager->PathAndLocalIDToInstanceID(path.c_str(), 99)));
        // The same holds for a path with no file behind it: the ID can be made, and the read
        // answers null.
        EXPECT_EQ(ReadObjectFromPersistentManager(manager->PathAndLocalIDToInstanceID("missing.assets", 1)), nullptr);
    }

    // Loads the same three objects under their persistent IDs and then twice under fresh IDs, so
    // three separate sets of copies are alive at the end.
    TEST_F(PersistentManagerTest, WholeFileLoadsAndFreshIDsGiveSeparateCopies)
    {
        // This call reads and also integrates, so the objects are found at once. LoadFileThreaded
        // below only queues them and needs IntegrateAllLoadedObjects before a look-up by ID
        // succeeds.
        manager->LoadEntireFile(path.c_str());
        for (int64_t local = 1; local <= 3; ++local)
        {
            int32_t id = manager->PathAndLocalIDToInstanceID(path.c_str(), local);
            PMTestNode* node = dynamic_kolvi_object_cast<PMTestNode>(FindObjectByInstanceID(id));
            ASSERT_NE(node, nullptr) << local;
            loaded.push_back(id);
            EXPECT_EQ(node->m_Value, int32_t(local) * 10);
            EXPECT_EQ(node->awakeCount, 1);
        }

        int64_t identifiers[3] = {1, 2, 3};
        int32_t firstSet[3], secondSet[3];
        // The result is true on failure, hence EXPECT_FALSE for a load that worked. Option value 1
        // asks for fresh IDs, which are written to the output array in the order of the
        // identifiers.
        EXPECT_FALSE(manager->LoadFileThreaded(path.c_str(), identifiers, firstSet, 3, 1));
        manager->IntegrateAllLoadedObjects();
        EXPECT_FALSE(manager->LoadFileThreaded(path.c_str(), identifiers, secondSet, 3, 1));
        manager->IntegrateAllLoadedObjects();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NE(firstSet[i], secondSet[i]);
            Object* a = FindObjectByInstanceID(firstSet[i]);
            Object* b = FindObjectByInstanceID(secondSet[i]);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            // A copy under a fresh ID does not stand for the stored object, so it must not count
            // as persistent; otherwise two live objects would claim the same place in the file.
            EXPECT_FALSE(a->IsPersistent());
            EXPECT_FALSE(b->IsPersistent());
            loaded.push_back(firstSet[i]);
            loaded.push_back(secondSet[i]);
        }
        EXPECT_TRUE(manager->LoadFileThreaded("does/not/exist.assets", nullptr, nullptr, -1, 0));

        // A level whose objects name an identifier no ID range can cover is refused, not fatal.
        const int32_t highest = manager->GetRemapper().GetHighestInstanceID();
        // Identifier 1 is fine, but 2^62 cannot be covered by a range of int32 IDs. The whole
        // request is refused, including the valid identifier, and the output array keeps its -1
        // entries.
        int64_t damaged[2] = {1, int64_t(1) << 62};
        int32_t refused[2] = {-1, -1};
        EXPECT_TRUE(manager->LoadFileThreaded(path.c_str(), damaged, refused, 2, 1));
        EXPECT_EQ(refused[0], -1) << "no IDs handed out";
        EXPECT_EQ(manager->GetRemapper().GetHighestInstanceID(), highest);
    }

    // Detaches with mode 1 an object that was not loaded. The identifier then drops out of the
    // file's loadable list although the bytes on disk are unchanged.
    TEST_F(PersistentManagerTest, DetachedObjectIsNoLongerLoadable)
    {
        int32_t id = manager->PathAndLocalIDToInstanceID(path.c_str(), 3);
        manager->DetachFromFile(id, 1);
        std::vector<int64_t> identifiers;
        manager->GetLoadableLocalIdentifiers(path.c_str(), identifiers);
        EXPECT_EQ(identifiers, (std::vector<int64_t>{1, 2}));
        EXPECT_FALSE(manager->IsInstanceIDAvailable(manager->PathAndLocalIDToInstanceID(path.c_str(), 3)));
    }

    TEST_F(PersistentManagerTest, ReferencedObjectsLoadInTheSameBatchOnce)
    {
        // Loading object 1 with referenced objects preallocated reads 2 and 3 in the same
        // batch, each exactly once.
        int32_t ids[3];
        int64_t identifiers[1] = {1};
        // Option value 2 creates referenced objects in the same batch. Only 1 is requested;
        // reading it brings in 2, and reading 2 brings in 3. The output array gets an ID for the
        // requested object only.
        EXPECT_FALSE(manager->LoadFileThreaded(path.c_str(), identifiers, ids, 1, 2));
        for (int64_t local = 1; local <= 3; ++local)
            EXPECT_NE(manager->GetIntegratedObject(manager->PathAndLocalIDToInstanceID(path.c_str(), local)), nullptr)
                << local;
        manager->IntegrateAllLoadedObjects();
        for (int64_t local = 1; local <= 3; ++local)
        {
            int32_t id = manager->PathAndLocalIDToInstanceID(path.c_str(), local);
            PMTestNode* node = dynamic_kolvi_object_cast<PMTestNode>(FindObjectByInstanceID(id));
            ASSERT_NE(node, nullptr);
            // Objects 2 and 3 were reached through references and object 1 by request; one wake
            // each shows that neither path queued an object a second time.
            EXPECT_EQ(node->awakeCount, 1);
            loaded.push_back(id);
        }
        // No object of the file was detached and no keep flag is set, so the file is closed here.
        // The index stays valid, and asking for the file through it opens it again.
        manager->UnloadUnusedStreams();
        EXPECT_EQ(manager->GetSerializedFile(manager->AddPathName(path.c_str(), false)) != nullptr, true); // reopens
    }

    // A file that cannot be opened gives an empty vector rather than an error, so callers that
    // depend on the content check for that.
    std::vector<uint8_t> ReadBytes(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Replaces any earlier content, which lets a test turn a damaged file into a good one at the
    // same path.
    void WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Fits LoadProgress::Callback; userData must be the std::vector<int32_t> that collects the
    // IDs, in the order the batch read them.
    void RecordLoaded(Object& object, void* userData)
    {
        static_cast<std::vector<int32_t>*>(userData)->push_back(object.GetInstanceID());
    }

    // Object 2 is loaded beforehand and the three are requested as 3, 2, 1, so that skipping a
    // live object and sorting by file position both change the outcome.
    TEST_F(PersistentManagerTest, BackgroundLoadSkipsLoadedObjectsReadsInFileOrderAndReportsProgress)
    {
        int32_t ids[3];
        for (int64_t local = 1; local <= 3; ++local)
            ids[local - 1] = manager->PathAndLocalIDToInstanceID(path.c_str(), local);
        ASSERT_NE(ReadObjectFromPersistentManager(ids[1]), nullptr);
        loaded.push_back(ids[1]);

        float shown = -1.0f;
        std::vector<int32_t> reported;
        LoadProgress progress;
        progress.target = &shown;
        // With scale 0.5 and total 3 the shown value ends at 0.5 * 3 / 3 = 0.5.
        progress.scale = 0.5f;
        progress.total = 3.0f;
        progress.callbacks.push_back({&RecordLoaded, &reported});
        int32_t request[3] = {ids[2], ids[1], ids[0]};
        manager->LoadObjectsInBackground(request, 3, &progress, true);

        // Requested as 3, 2, 1 and read as 1, 3. Progress still reaches 3 because the skipped
        // object counts as done; otherwise the bar would stop short of its end.
        EXPECT_EQ(reported, (std::vector<int32_t>{ids[0], ids[2]})); // the live one is skipped
        EXPECT_FLOAT_EQ(progress.done, 3.0f);
        EXPECT_FLOAT_EQ(shown, 0.5f);
        EXPECT_NE(manager->GetIntegratedObject(ids[0]), nullptr);
        EXPECT_NE(manager->GetIntegratedObject(ids[2]), nullptr);

        std::vector<int32_t> wakeOrder;
        manager->CopyFinishedToTimeSliceQueue(
            [](void* target, int32_t id) { static_cast<std::vector<int32_t>*>(target)->push_back(id); }, &wakeOrder);
        // Sorted before comparing, because the order across wake queues depends on the objects'
        // types and is not what this test is about.
        std::sort(wakeOrder.begin(), wakeOrder.end());
        EXPECT_EQ(wakeOrder, (std::vector<int32_t>{ids[0], ids[2]}));
        EXPECT_NE(manager->GetIntegratedObject(ids[0]), nullptr); // entries stay queued

        manager->IntegrateAllLoadedObjects();
        loaded.push_back(ids[0]);
        loaded.push_back(ids[2]);
        EXPECT_NE(FindObjectByInstanceID(ids[0]), nullptr);
    }

    // With total 0 the target is set straight to 1 instead of dividing by zero, while done = min(0
    // + 1, 0) stays 0.
    TEST_F(PersistentManagerTest, ProgressWithoutTotalShowsDone)
    {
        float shown = 0.0f;
        LoadProgress progress;
        progress.target = &shown;
        progress.Advance(1.0f);
        EXPECT_FLOAT_EQ(shown, 1.0f);
        EXPECT_FLOAT_EQ(progress.done, 0.0f);
    }

    // A failed open must not be remembered as final. The file is first absent or filled with 64
    // bytes that are no serialized file, then replaced by a good copy, after which the same ID
    // loads.
    TEST_F(PersistentManagerTest, FileThatFailsToOpenIsTriedAgainOnEveryRequest)
    {
        struct Case
        {
            const char* name;
            std::vector<uint8_t> firstContent; // empty: the file does not exist yet
        };
        const Case cases[] = {{"missing", {}}, {"damaged", std::vector<uint8_t>(64, 0xAB)}};
        std::vector<uint8_t> good = ReadBytes(path);
        ASSERT_FALSE(good.empty());
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            std::string other = path + "." + c.name;
            if (!c.firstContent.empty())
                WriteBytes(other, c.firstContent);
            // Made while the file cannot be opened and used again after the repair, which shows
            // that a failed read does not invalidate the ID.
            int32_t id = manager->PathAndLocalIDToInstanceID(other.c_str(), 1);
            EXPECT_EQ(ReadObjectFromPersistentManager(id), nullptr);
            EXPECT_TRUE(manager->LoadFileThreaded(other.c_str(), nullptr, nullptr, -1, 0));
            EXPECT_EQ(manager->GetSerializedFileByPath(other.c_str()), nullptr);

            WriteBytes(other, good);
            EXPECT_NE(manager->GetSerializedFileByPath(other.c_str()), nullptr);
            // The stored load error describes the latest attempt, so the successful open has to
            // replace the earlier failure.
            EXPECT_EQ(manager->GetFileLoadError(manager->AddPathName(other.c_str(), false)), kOpenSucceeded);
            Object* object = ReadObjectFromPersistentManager(id);
            ASSERT_NE(object, nullptr);
            loaded.push_back(id);
            // The stream is closed before the file is deleted; the object loaded from it stays
            // alive and is destroyed in TearDown.
            manager->UnloadStream(other.c_str(), true);
            FileSystemEntry(other.c_str()).Delete(false);
        }
    }

    // Each of the two files has one of the two reasons to stay open: the first has a destroyed
    // object recorded, the second a keep flag.
    TEST_F(PersistentManagerTest, UnusedStreamsKeepFilesWithDestroyedObjectsOrKeepFlags)
    {
        std::string second = path + ".second";
        WriteBytes(second, ReadBytes(path));
        SerializedFile* first = manager->GetSerializedFileByPath(path.c_str());
        SerializedFile* kept = manager->GetSerializedFileByPath(second.c_str());
        ASSERT_NE(first, nullptr);
        ASSERT_NE(kept, nullptr);
        kept->SetKeepFlag(1, true);
        manager->DetachFromFile(manager->PathAndLocalIDToInstanceID(path.c_str(), 3), 1);
        manager->UnloadUnusedStreams();
        int32_t firstIndex = manager->AddPathName(path.c_str(), false);
        int32_t secondIndex = manager->AddPathName(second.c_str(), false);
        // Asking for a closed file opens it again, so a test against null would pass either way.
        // Comparing with the pointer from before shows that the file was left open.
        EXPECT_EQ(manager->GetSerializedFile(firstIndex), first);
        EXPECT_EQ(manager->GetSerializedFile(secondIndex), kept);
        EXPECT_FALSE(manager->IsPathInPathSet(path.c_str()));

        // Unloading the stream with its destroyed list makes the object loadable again.
        manager->UnloadStream(path.c_str(), false);
        // Closing the stream alone keeps the record that object 3 was destroyed, so it stays
        // unavailable after the file is reopened. Only the second call, which drops the list,
        // brings it back.
        EXPECT_FALSE(manager->IsInstanceIDAvailable(manager->PathAndLocalIDToInstanceID(path.c_str(), 3)));
        manager->UnloadStream(path.c_str(), true);
        EXPECT_TRUE(manager->IsInstanceIDAvailable(manager->PathAndLocalIDToInstanceID(path.c_str(), 3)));
        manager->UnloadStream(second.c_str(), true);
        FileSystemEntry(second.c_str()).Delete(false);
    }

    // Stands for a script. It has no data of its own; the recording service below recognises it by
    // its type.
    class PMScript : public NamedObject
    {
        DECLARE_OBJECT_CLASS(PMScript, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        PMScript(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    };
    template <class TransferFunction> void PMScript::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    IMPLEMENT_REGISTER_CLASS(PMScript, "PMScript", 29003)
    IMPLEMENT_OBJECT_SERIALIZE(PMScript)

    class PMScriptHolder : public NamedObject
    {
        // What makes this class script-backed for the loader is the managed-reference-holder
        // attribute it is registered with further down, not anything in the class itself.
        DECLARE_OBJECT_CLASS(PMScriptHolder, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        PMScriptHolder(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    };
    template <class TransferFunction> void PMScriptHolder::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
    const TypeAttribute kHolderAttributes[] = {{kTypeAttributeManagedReferenceHolder, 1}};
    // Defined before the full registration, which takes the factory by name together with the
    // attribute list.
    DEFINE_OBJECT_FACTORY(PMScriptHolder)
    IMPLEMENT_REGISTER_CLASS_FULL(PMScriptHolder, "PMScriptHolder", "", "Core", 29004,
                                  KOLVI_OBJECT_FACTORY_NAME(PMScriptHolder), nullptr, nullptr, nullptr,
                                  kHolderAttributes, 1)
    IMPLEMENT_OBJECT_SERIALIZE(PMScriptHolder)

    // What the scripting bridge was told.
    struct BridgeLog
    {
        // Start values are chosen so that a missing call shows: scriptID starts at -1 because 0 is
        // a real answer (the object names no script), and `prepared` counts calls because the null
        // pointers below are also what a dropped instance looks like.
        std::vector<int32_t> created;
        std::vector<std::pair<ScriptingObjectPtr, int32_t>> connected;
        int32_t scriptID = -1;
        ScriptingClassPtr preparedClass = nullptr;
        ScriptingObjectPtr preparedManaged = nullptr;
        Object* preparedScript = nullptr;
        int prepared = 0;
    };
    // The service's methods get no user data, so they reach the log through this pointer; it has
    // to be set before the service is installed and may be cleared only after the service is
    // replaced.
    BridgeLog* s_Bridge = nullptr;
    // Made-up addresses that serve as identities. The code here compares and records them, and
    // nothing may dereference them.
    ScriptingClassPtr const kScriptClass = reinterpret_cast<ScriptingClassPtr>(uintptr_t(0x1000));
    ScriptingObjectPtr const kManaged = reinterpret_cast<ScriptingObjectPtr>(uintptr_t(0x2000));

    // Records what loading asks of the scripting bridge.
    class RecordingScriptLoading : public NullScriptLoadingService
    {
      public:
        void ConnectManagedWrapper(ScriptingObjectPtr managed, Object& object) override
        {
            s_Bridge->connected.emplace_back(managed, object.GetInstanceID());
        }
        // Told by type, so the loader can distinguish an actual script from any other object a
        // script reference might lead to.
        bool IsScript(Object& object) override { return object.Is<PMScript>(); }
        ScriptingClassPtr ScriptClass(Object&) override { return kScriptClass; }
        // Answers for kManaged the same class that ScriptClass gives for a script, so the created
        // instance and the loaded script agree. Any other managed object, null included, has no
        // class.
        ScriptingClassPtr ManagedObjectClass(ScriptingObjectPtr managed) override
        {
            return managed == kManaged ? kScriptClass : nullptr;
        }
        void SetScriptInstanceID(Object&, int32_t id) override { s_Bridge->scriptID = id; }
        // Keeps the last arguments and counts the calls; a test reads the pointers together with
        // the count, since null can mean either that null was passed or that no call came.
        void PrepareManagedReferenceHolder(Object&, ScriptingClassPtr scriptClass, ScriptingObjectPtr managed,
                                           Object* script) override
        {
            s_Bridge->preparedClass = scriptClass;
            s_Bridge->preparedManaged = managed;
            s_Bridge->preparedScript = script;
            ++s_Bridge->prepared;
        }
    };

    // Returns the same managed object for whatever is created, scripts included. Tests can
    // therefore recognise it, but must tell objects apart by instance ID.
    ScriptingObjectPtr CreateManaged(void* userData, int32_t instanceID, const Kolvi::Type*, Object*)
    {
        static_cast<BridgeLog*>(userData)->created.push_back(instanceID);
        return kManaged;
    }

    // Adds a second file with a script, script-backed objects and a plain object, and replaces the
    // scripting bridge by one that records. The objects are loaded by the single tests, through
    // Load.
    class PersistentManagerScriptTest : public PersistentManagerTest
    {
      protected:
        void SetUp() override
        {
            // The base goes first: it sets the path this file's name is built from and creates the
            // manager that receives the callback.
            PersistentManagerTest::SetUp();
            RegisterClass_PMScript();
            RegisterClass_PMScriptHolder();
            // Local 1: a script; local 2: an object backed by it; local 3: a plain object;
            // local 4: an object of the script-backed class that names no script.
            SerializedFileWriter writer;
            PMScript* script = Object::Produce<PMScript>();
            PMScriptHolder* holder = Object::Produce<PMScriptHolder>();
            PMTestNode* plain = Object::Produce<PMTestNode>();
            writer.WriteObject(*script, 1);
            writer.WriteObject(*holder, 2);
            writer.WriteObject(*plain, 3);
            // The same holder object is written a second time as local 4, which gives two stored
            // objects of one class that differ only in the type entry they use.
            writer.WriteObject(*holder, 4);
            // Objects are indexed in writing order, so [1] is local 2. The script belongs to the
            // type entry and not to the object: the entry names script reference {0, 1}, which is
            // local 1 of this same file.
            SerializedFileWriter::TypeEntry& holderType = writer.GetTypes()[size_t(writer.GetObjects()[1].typeIndex)];
            holderType.scriptTypeIndex = int16_t(writer.AddScriptType(FileLocalObjectRef{0, 1}));
            // Copied first, because AddType adds to the list that holderType refers into.
            TypeTree holderTree = holderType.tree;
            // Local 4 ([3] in writing order) moves to a type entry of its own that carries no
            // script index; sharing the entry of local 2 would give it that object's script.
            writer.GetObjects()[3].typeIndex = writer.AddType(holderType.classID, &holderTree);
            Object::DestroyAndFree(script);
            Object::DestroyAndFree(holder);
            Object::DestroyAndFree(plain);
            scriptPath = path + ".scripts";
            ASSERT_TRUE(writer.WriteToFile(scriptPath.c_str()));

            s_Bridge = &bridge;
            // Kept so that TearDown can put it back; the recording service is a member of the
            // fixture and must not stay installed once the fixture is gone.
            m_PreviousScripting = &ScriptLoadingService::Get();
            ScriptLoadingService::Set(&m_Scripting);
            manager->SetObjectCreationCallback(&CreateManaged, &bridge);
        }
        // Undoes SetUp in an order that matters: the service is replaced before the log pointer it
        // uses is cleared, and the stream is closed while the manager still exists, as the base
        // destroys it.
        void TearDown() override
        {
            ScriptLoadingService::Set(m_PreviousScripting);
            s_Bridge = nullptr;
            manager->UnloadStream(scriptPath.c_str(), true);
            FileSystemEntry(scriptPath.c_str()).Delete(false);
            PersistentManagerTest::TearDown();
        }
        // Returns the ID even when the read fails, so a test can still check what is or is not
        // registered under it; only objects that were really loaded are handed to TearDown.
        int32_t Load(int64_t local)
        {
            int32_t id = manager->PathAndLocalIDToInstanceID(scriptPath.c_str(), local);
            if (ReadObjectFromPersistentManager(id) != nullptr)
                loaded.push_back(id);
            return id;
        }
        std::string scriptPath;
        BridgeLog bridge;
        RecordingScriptLoading m_Scripting;
        ScriptLoadingService* m_PreviousScripting = nullptr;
    };

    // The simple path of the creation callback: it is called once, its result is connected to the
    // new object as a wrapper, and the holder set-up is left out.
    TEST_F(PersistentManagerScriptTest, PlainObjectGetsTheCreatedManagedObjectConnected)
    {
        int32_t id = Load(3);
        ASSERT_NE(FindObjectByInstanceID(id), nullptr);
        EXPECT_EQ(bridge.created, (std::vector<int32_t>{id}));
        ASSERT_EQ(bridge.connected.size(), 1u);
        EXPECT_EQ(bridge.connected[0], (std::pair<ScriptingObjectPtr, int32_t>{kManaged, id}));
        EXPECT_EQ(bridge.prepared, 0);
    }

    // With the script already live, the holder set-up receives the script object, its class and
    // the created instance.
    TEST_F(PersistentManagerScriptTest, ScriptBackedObjectIsSetUpWithItsLoadedScript)
    {
        int32_t scriptID = Load(1);
        Object* script = FindObjectByInstanceID(scriptID);
        ASSERT_NE(script, nullptr);
        // Loading the script connected a wrapper to it, as for any plain object. That entry is
        // cleared so that the check below sees only what the holder causes.
        bridge.connected.clear();
        int32_t id = Load(2);
        ASSERT_NE(FindObjectByInstanceID(id), nullptr);
        EXPECT_TRUE(bridge.connected.empty()); // the holder gets the instance, not a second wrapper
        EXPECT_EQ(bridge.scriptID, scriptID);
        EXPECT_EQ(bridge.prepared, 1);
        EXPECT_EQ(bridge.preparedScript, script);
        EXPECT_EQ(bridge.preparedClass, kScriptClass);
        EXPECT_EQ(bridge.preparedManaged, kManaged);
    }

    // Its managed instance is the holder's to make: the created one is not also connected as a
    // plain wrapper, which would give the object two.
    TEST_F(PersistentManagerScriptTest, ScriptBackedObjectNamingNoScriptGetsNoPlainWrapper)
    {
        int32_t id = Load(4);
        ASSERT_NE(FindObjectByInstanceID(id), nullptr);
        // The creation callback still ran for this object, so its result was dropped on purpose
        // and not merely absent.
        EXPECT_EQ(bridge.created, (std::vector<int32_t>{id}));
        EXPECT_TRUE(bridge.connected.empty());
        // 0 is the null ID and differs from the log's initial -1, which shows that the script ID
        // was set even though there is no script.
        EXPECT_EQ(bridge.scriptID, 0);
        EXPECT_EQ(bridge.prepared, 1);
        EXPECT_EQ(bridge.preparedManaged, nullptr);
    }

    // Object 1 was not loaded first, and loading the holder does not load it. The holder still
    // learns the script's ID, but without a live script there is no class to match, so the created
    // instance is not passed on.
    TEST_F(PersistentManagerScriptTest, ScriptBackedObjectWithoutItsScriptDropsTheManagedInstance)
    {
        int32_t id = Load(2);
        ASSERT_NE(FindObjectByInstanceID(id), nullptr);
        EXPECT_EQ(bridge.scriptID, manager->PathAndLocalIDToInstanceID(scriptPath.c_str(), 1));
        EXPECT_EQ(bridge.prepared, 1);
        EXPECT_EQ(bridge.preparedScript, nullptr);
        EXPECT_EQ(bridge.preparedClass, nullptr);
        EXPECT_EQ(bridge.preparedManaged, nullptr);
    }

    // Setting and looking up both ignore letter case, so the spellings used here all address one
    // entry. Setting it again replaces the target rather than adding a second entry that the first
    // would hide.
    TEST_F(PersistentManagerTest, PathRemapsIgnoreLetterCaseAndEmptyTargetRemoves)
    {
        manager->SetPathRemap("Library/Kolvi Default Resources", "/elsewhere/one");
        EXPECT_STREQ(manager->RemapToAbsolutePath("library/kolvi default resources").c_str(), "/elsewhere/one");
        manager->SetPathRemap("LIBRARY/kolvi default resources", "/elsewhere/two"); // replaces
        EXPECT_STREQ(manager->RemapToAbsolutePath("Library/Kolvi Default Resources").c_str(), "/elsewhere/two");
        manager->SetPathRemap("library/KOLVI DEFAULT RESOURCES", "");
        EXPECT_STRNE(manager->RemapToAbsolutePath("library/kolvi default resources").c_str(), "/elsewhere/two");
    }

    TEST_F(PersistentManagerTest, ReadingAQueuedObjectTakesItAndWakesItAlone)
    {
        int32_t ids[2] = {manager->PathAndLocalIDToInstanceID(path.c_str(), 1),
                          manager->PathAndLocalIDToInstanceID(path.c_str(), 2)};
        manager->LoadObjectsInBackground(ids, 2, nullptr, true);
        ASSERT_NE(manager->GetIntegratedObject(ids[0]), nullptr);

        // Reading a queued object does not read the file again: the finished entry leaves the
        // queue, is registered and woken at once. The rest of the queue is left alone, so a direct
        // read does not wake unrelated objects.
        PMTestNode* first = dynamic_kolvi_object_cast<PMTestNode>(ReadObjectFromPersistentManager(ids[0]));
        ASSERT_NE(first, nullptr);
        loaded.push_back(ids[0]);
        EXPECT_EQ(first->awakeCount, 1);
        EXPECT_EQ(first->lastAwakeMode, 3);
        EXPECT_EQ(manager->FindInIntegrationQueue(ids[0]), nullptr);
        EXPECT_NE(manager->GetIntegratedObject(ids[1]), nullptr); // the other waits for its turn

        // Per-object integration on the main thread.
        ASSERT_TRUE(manager->TryLockIntegration());
        manager->IntegrateOne(ids[1]);
        loaded.push_back(ids[1]);
        PMTestNode* second = dynamic_kolvi_object_cast<PMTestNode>(FindObjectByInstanceID(ids[1]));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->awakeCount, 1);
        EXPECT_EQ(manager->FindInIntegrationQueue(ids[1]), nullptr);
    }

    // One instance ID stands for one object: a load that reaches an object the main thread has
    // already taken in (a loader racing the integration) answers that object. A second copy
    // would replace it under its ID and leave it allocated and unreachable.
    TEST_F(PersistentManagerTest, AnObjectAlreadyTakenInIsNeverProducedAgain)
    {
        // The two objects reach the registry by different routes, the first by a direct read and
        // the second by per-object integration, because a later load must recognise both.
        int32_t ids[2] = {manager->PathAndLocalIDToInstanceID(path.c_str(), 1),
                          manager->PathAndLocalIDToInstanceID(path.c_str(), 2)};
        manager->LoadObjectsInBackground(ids, 2, nullptr, true);
        PMTestNode* first = dynamic_kolvi_object_cast<PMTestNode>(ReadObjectFromPersistentManager(ids[0]));
        ASSERT_NE(first, nullptr);
        loaded.push_back(ids[0]);
        ASSERT_TRUE(manager->TryLockIntegration());
        manager->IntegrateOne(ids[1]);
        loaded.push_back(ids[1]);
        PMTestNode* second = dynamic_kolvi_object_cast<PMTestNode>(FindObjectByInstanceID(ids[1]));
        ASSERT_NE(second, nullptr);

        // Taken when both objects are live; any copy made by the loads below would raise the
        // count, even one that is freed later than the check.
        const int live = PMTestNode::s_Live;
        // A value the file does not hold (it stores 10), so reading the file over the live object
        // would show.
        first->m_Value = 999;
        EXPECT_EQ(manager->LoadObject(ids[0]), first);
        EXPECT_EQ(manager->LoadObject(ids[1]), second);
        EXPECT_EQ(PMTestNode::s_Live, live);
        EXPECT_EQ(manager->FindInIntegrationQueue(ids[0]), nullptr);
        EXPECT_EQ(first->m_Value, 999); // the live object is not read over
        EXPECT_EQ(FindObjectByInstanceID(ids[0]), first);
    }

    // The process may end while objects a loading thread read still wait for the main thread
    // (a player that quits mid-load, or after its script failed): nothing but the manager refers
    // to them, and it frees them as it goes.
    TEST_F(PersistentManagerTest, ObjectsNeverIntegratedAreFreedWithTheManager)
    {
        int32_t ids[3];
        for (int64_t local = 1; local <= 3; ++local)
            ids[local - 1] = manager->PathAndLocalIDToInstanceID(path.c_str(), local);
        const int before = PMTestNode::s_Live;
        manager->LoadObjectsInBackground(ids, 3, nullptr, true);
        // Makes sure the objects really are waiting in the queue; without it the count after
        // destruction could match because nothing had been loaded.
        ASSERT_NE(manager->GetIntegratedObject(ids[0]), nullptr);
        ASSERT_EQ(PMTestNode::s_Live, before + 3);

        // The IDs are not added to `loaded`, as the objects were not integrated: the manager still
        // owns them and frees them here. The member is cleared because its pointer is stale
        // afterwards.
        DestroyPersistentManager();
        manager = nullptr;
        EXPECT_EQ(PMTestNode::s_Live, before);
        for (int32_t id : ids)
            EXPECT_EQ(FindObjectByInstanceID(id), nullptr);
    }

    // Rereading fills the existing object in place instead of making a new one, so pointers to it
    // stay good.
    TEST_F(PersistentManagerTest, RereadRestoresTheStoredStateAndRefusesObjectsNotOnDisk)
    {
        int32_t id = manager->PathAndLocalIDToInstanceID(path.c_str(), 2);
        PMTestNode* node = dynamic_kolvi_object_cast<PMTestNode>(ReadObjectFromPersistentManager(id));
        ASSERT_NE(node, nullptr);
        loaded.push_back(id);
        // Both fields are set to values a reread must change: 999 back to the stored 20, and the
        // flags from 0 to those of the new read.
        node->m_Value = 999;
        node->lastReadFlags = 0;
        EXPECT_TRUE(manager->RereadFromFile(*node));
        EXPECT_EQ(node->m_Value, 20);
        // One wake from the first load and one from the reread; the object is woken again because
        // its data was replaced.
        EXPECT_EQ(node->awakeCount, 2);
        // Read as a load reads it: main-thread work is left to the wake that follows.
        EXPECT_NE(node->lastReadFlags & kThreadedLoadMode, 0u);

        // Produced in memory and not loaded from a file, so there is no stored state to go back to
        // and the call answers false.
        PMTestNode* fresh = Object::Produce<PMTestNode>();
        EXPECT_FALSE(manager->RereadFromFile(*fresh));
        Object::DestroyAndFree(fresh);
        // Detached, the live object keeps its data but no longer stands for the stored one.
        manager->DetachFromFile(id, 0);
        EXPECT_FALSE(node->IsPersistent());
        // Mode 0 breaks the link between the ID and the place in the file. The live object keeps
        // the old ID, and the stored object gets a new one when it is asked for again.
        EXPECT_NE(manager->PathAndLocalIDToInstanceID(path.c_str(), 2), id);
    }

    // A placeholder that can no longer be read (its instance ID forgotten, or its file gone)
    // is dropped: neither read again forever nor woken and registered without its data.
    TEST_F(PersistentManagerTest, PlaceholdersThatCannotBeReadAreDroppedAtIntegration)
    {
        // The order of the cases counts: the second deletes the chain file, which the first still
        // needs.
        const struct
        {
            const char* name;
            bool forgetID;
        } cases[] = {{"identifier forgotten", true}, {"file gone", false}};
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            const int live = PMTestNode::s_Live;
            int32_t id = manager->PathAndLocalIDToInstanceID(path.c_str(), 3);
            // Creates the object and queues it without reading its data; the read is left to
            // integration, which is where each case makes it fail.
            Object* placeholder = manager->PreallocateObject(id);
            ASSERT_NE(placeholder, nullptr);
            EXPECT_EQ(PMTestNode::s_Live, live + 1);
            if (c.forgetID)
                manager->DetachFromFile(id, 0);
            else
            {
                // Closed before it is deleted, so that reading the placeholder has to open the
                // file again and fails; a file still open could go on serving reads.
                manager->UnloadStream(path.c_str());
                FileSystemEntry(path.c_str()).Delete(false);
            }
            manager->IntegrateAllLoadedObjects();
            // Dropped means all three: not in the registry, not left in the queue for another try,
            // and freed, so the live count is back where it started.
            EXPECT_EQ(FindObjectByInstanceID(id), nullptr);
            EXPECT_EQ(manager->FindInIntegrationQueue(id), nullptr);
            EXPECT_EQ(PMTestNode::s_Live, live);
        }
    }

    // Moves objects 1 and 3 and leaves 2 behind, so that the two ways of finishing a load, through
    // a separate awake queue and through the manager, run side by side on one batch.
    TEST_F(PersistentManagerTest, LoadedObjectsMoveIntoAnAwakeQueue)
    {
        int32_t ids[3];
        int64_t identifiers[3] = {1, 2, 3};
        EXPECT_FALSE(manager->LoadFileThreaded(path.c_str(), identifiers, ids, 3, 0));
        AwakeFromLoadQueue queue(kMemTempAlloc);
        int32_t moved[2] = {ids[0], ids[2]};
        manager->MoveIntegratedToAwakeQueue(moved, 2, queue);
        EXPECT_EQ(manager->FindInIntegrationQueue(ids[0]), nullptr);
        EXPECT_NE(manager->FindInIntegrationQueue(ids[1]), nullptr);
        // Summed over all queues, because the queue an object lands in depends on its type; the
        // test only requires that both arrived.
        size_t queued = 0;
        for (int i = 0; i < AwakeFromLoadQueue::kMaxQueues; ++i)
            queued += queue.GetQueue(i).size();
        EXPECT_EQ(queued, 2u);
        // The caller now does for its queue what the manager would have done: register the
        // objects, then wake them. Integration afterwards handles only object 2, so each object is
        // woken exactly once.
        queue.RegisterObjectInstanceIDs();
        queue.PersistentManagerAwakeFromLoad(3);
        manager->IntegrateAllLoadedObjects();
        for (int32_t id : ids)
        {
            PMTestNode* node = dynamic_kolvi_object_cast<PMTestNode>(FindObjectByInstanceID(id));
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->awakeCount, 1);
            loaded.push_back(id);
        }
    }

    // A scene load moves its objects into its own awake queue on the loading thread; the main
    // thread registers them only when it activates the scene, frames later. A load that reaches
    // one of them meanwhile (the same scene loaded again, a reference followed into it) answers
    // that object: a second copy under the same instance ID would leave one of the two
    // unregistered in the scene, and references by ID would reach the other.
    TEST_F(PersistentManagerTest, AnObjectWaitingInASceneAwakeQueueIsNeverProducedAgain)
    {
        int32_t ids[2];
        int64_t identifiers[2] = {1, 2};
        EXPECT_FALSE(manager->LoadFileThreaded(path.c_str(), identifiers, ids, 2, 0));
        AwakeFromLoadQueue queue(kMemTempAlloc);
        manager->MoveIntegratedToAwakeQueue(ids, 2, queue);
        Object* moved[2] = {nullptr, nullptr};
        // The pointers are taken from the queue itself, as the objects are in neither the registry
        // nor the load queue and cannot be looked up by ID there.
        for (int i = 0; i < AwakeFromLoadQueue::kMaxQueues; ++i)
            for (const AwakeFromLoadQueue::Item& item : queue.GetQueue(i))
                moved[item.instanceID == ids[0] ? 0 : 1] = item.object;
        ASSERT_NE(moved[0], nullptr);
        ASSERT_NE(moved[1], nullptr);

        const int live = PMTestNode::s_Live;
        // Answered from the manager's record of objects that wait for their scene. The file load
        // below reaches the same record by another route; it succeeds, creates nothing and queues
        // nothing.
        EXPECT_EQ(manager->LoadObject(ids[0]), moved[0]);
        int64_t again[1] = {2};
        EXPECT_FALSE(manager->LoadFileThreaded(path.c_str(), again, nullptr, 1, 0));
        EXPECT_EQ(PMTestNode::s_Live, live);
        EXPECT_EQ(manager->FindInIntegrationQueue(ids[1]), nullptr);

        // Registration goes through the manager and not through the queue directly, so that its
        // record of waiting objects and the registry change together under the integration lock.
        // Waking comes after, when the objects can be found by ID.
        manager->RegisterAwakeQueue(queue);
        queue.PersistentManagerAwakeFromLoad(3);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(FindObjectByInstanceID(ids[i]), moved[i]);
            loaded.push_back(ids[i]);
        }
        // Registered, they are found as any live object is.
        EXPECT_EQ(manager->LoadObject(ids[0]), moved[0]);
        EXPECT_EQ(PMTestNode::s_Live, live);
    }

    TEST_F(PersistentManagerTest, OpeningAFileRegistersEveryExternalEvenWhenTheSlotTableGrows)
    {
        // Each external path is new, so registering them adds many file slots while the
        // opened file's own slot is being filled.
        std::string many = path + ".externals";
        SerializedFileWriter writer;
        PMTestNode* node = Object::Produce<PMTestNode>();
        writer.WriteObject(*node, 1);
        Object::DestroyAndFree(node);
        // Large enough that the slot table has to grow, probably more than once, while this one
        // file is being opened.
        const int kExternals = 70;
        for (int i = 0; i < kExternals; ++i)
        {
            ExternalFileRecord record;
            record.pathName = ("shared/external" + std::to_string(i) + ".assets").c_str();
            writer.AddExternal(record);
        }
        ASSERT_TRUE(writer.WriteToFile(many.c_str()));

        int32_t index = manager->AddPathName(many.c_str(), true);
        SerializedFile* file = manager->GetSerializedFile(index);
        ASSERT_NE(file, nullptr);
        // Growing the table moves the slots. A file stored through a reference taken before that
        // would be lost, and this look-up would open the file a second time.
        EXPECT_EQ(manager->GetSerializedFileByPath(many.c_str()), file); // the slot kept its file
        for (int i : {0, kExternals - 1})
        {
            // Looked up without creating, so a non-negative index proves that opening the file
            // registered the path.
            int32_t global = manager->AddPathName(("shared/external" + std::to_string(i) + ".assets").c_str(), false);
            ASSERT_GE(global, 0) << i;
            // A reference read from this file with file ID i + 1 names the external's object.
            FileObjectKey key;
            // File ID 0 means the referring file itself, so external i has file ID i + 1: for i =
            // 69, {70, 7} names object 7 of shared/external69.assets.
            int32_t viaExternal = manager->PersistentIDToInstanceID(index, SerializedPPtrID{i + 1, 7});
            ASSERT_TRUE(manager->InstanceIDToFileObjectKey(viaExternal, key));
            EXPECT_EQ(key, (FileObjectKey{global, 7}));
        }
        manager->UnloadStream(many.c_str(), true);
        FileSystemEntry(many.c_str()).Delete(false);
    }

    // Follows its reference while it is being read, as transfer code of some classes does.
    class PMFollowingNode : public NamedObject
    {
        DECLARE_OBJECT_CLASS(PMFollowingNode, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        PMFollowingNode(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        PPtr<Object> m_Other;
        // Tells a reference that was followed and came back null from one that was not followed at
        // all; both leave `found` null.
        bool followed = false;
        Object* found = nullptr;
    };

    template <class TransferFunction> void PMFollowingNode::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Other, "m_Other", kStrongPPtrMask);
        // Followed on reading only. At that moment the object is half read and the loading lock is
        // held, so this is a load requested from inside another load.
        if (transfer.IsReading())
        {
            followed = true;
            found = m_Other.Dereference();
        }
    }

    IMPLEMENT_REGISTER_CLASS(PMFollowingNode, "PMFollowingNode", 29005)
    IMPLEMENT_OBJECT_SERIALIZE(PMFollowingNode)

    std::vector<std::string>& PersistentManagerLoggedErrors()
    {
        static std::vector<std::string> errors;
        return errors;
    }
    // Keeps errors only; warnings and messages logged during the load do not count towards the
    // expected number of lines.
    void RecordPersistentManagerError(const LogEntry& entry, LogType type, bool)
    {
        if (type == kLogTypeError)
            PersistentManagerLoggedErrors().push_back(entry.message);
    }

    // Turns any non-null reference into {1, 7}, object 7 of the first external file, whatever it
    // pointed at; the null reference stays null.
    SerializedPPtrID IntoExternal(int32_t instanceID)
    {
        return instanceID == 0 ? SerializedPPtrID{} : SerializedPPtrID{1, 7};
    }

    // A reference followed while a file is read that leads into a file which is missing or
    // damaged, or to an object its file does not hold, is a null reference: one line names
    // the file (once, however many references lead there), and it is never taken for a
    // recursive load.
    TEST_F(PersistentManagerTest, ReferencesIntoMissingOrDamagedFilesAreNullWithOneLineNamingTheFile)
    {
        RegisterClass_PMFollowingNode();
        std::vector<uint8_t> otherWithoutObject7 = ReadBytes(path); // holds objects 1 to 3
        const struct
        {
            const char* name;
            std::vector<uint8_t> content; // empty: missing
            const char* line;             // null: no line
        } cases[] = {
            {"missing", {}, "is missing"},
            {"damaged", std::vector<uint8_t>(64, 0xAB), "cannot be read"},
            {"without the object", otherWithoutObject7, nullptr},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            // The case's index goes into both names, so each case works with paths the manager has
            // not met. That matters because the missing-file line is logged once per file.
            const std::string referring = path + ".referring." + std::to_string(&c - cases);
            const std::string other = path + ".other." + std::to_string(&c - cases);
            {
                SerializedFileWriter writer;
                ExternalFileRecord record;
                record.pathName = other.c_str();
                writer.AddExternal(record);
                // Replaces the manager's converters while the referring file is written; they have
                // to be back before anything is loaded, or its references would not be read.
                SetPersistentIDConverters(nullptr, &IntoExternal);
                for (int64_t local : {1, 2})
                {
                    PMFollowingNode* node = Object::Produce<PMFollowingNode>();
                    node->m_Other = PPtr<Object>(node->GetInstanceID()); // any live ID: written as {1, 7}
                    writer.WriteObject(*node, local);
                    Object::DestroyAndFree(node);
                }
                SetPersistentManager(manager); // its converters again
                ASSERT_TRUE(writer.WriteToFile(referring.c_str()));
            }
            FileSystemEntry(other.c_str()).Delete(false);
            if (!c.content.empty())
                WriteBytes(other, c.content);

            PersistentManagerLoggedErrors().clear();
            {
                // Errors are expected here, so they are collected and kept off the console. The
                // block ends the recording before the checks, which may log themselves.
                ScopedLogCallback record(&RecordPersistentManagerError);
                SetLogConsoleOutputEnabled(false);
                // A reference that leads nowhere does not fail the load of the file that holds it.
                EXPECT_FALSE(manager->LoadFileThreaded(referring.c_str(), nullptr, nullptr, -1, 0));
                manager->IntegrateAllLoadedObjects();
                SetLogConsoleOutputEnabled(true);
            }

            for (int64_t local : {1, 2})
            {
                int32_t id = manager->PathAndLocalIDToInstanceID(referring.c_str(), local);
                PMFollowingNode* node = dynamic_kolvi_object_cast<PMFollowingNode>(FindObjectByInstanceID(id));
                ASSERT_NE(node, nullptr) << local;
                loaded.push_back(id);
                EXPECT_TRUE(node->followed);
                EXPECT_EQ(node->found, nullptr);
                // The field keeps its instance ID although it dereferences to null, so the
                // reference can still be followed later if the file turns up.
                EXPECT_NE(node->m_Other.GetInstanceID(), 0);
            }
            std::vector<std::string> unopened, recursive;
            for (const std::string& e : PersistentManagerLoggedErrors())
            {
                // Errors are told apart by their wording, so changing either text in the manager
                // means changing it here; a changed recursion message would make that check pass
                // without testing anything.
                if (e.find("Recursive Serialization") != std::string::npos)
                    recursive.push_back(e);
                if (e.find("the objects referenced in it cannot be loaded") != std::string::npos)
                    unopened.push_back(e);
            }
            EXPECT_TRUE(recursive.empty());
            if (c.line == nullptr)
                EXPECT_TRUE(unopened.empty());
            else
            {
                // Two objects followed references into the same file, yet one line is expected,
                // and it must name the file and the kind of trouble.
                ASSERT_EQ(unopened.size(), 1u);
                EXPECT_NE(unopened[0].find(c.line), std::string::npos) << unopened[0];
                EXPECT_NE(unopened[0].find(other), std::string::npos) << unopened[0];
            }
            manager->UnloadStream(referring.c_str(), true);
            manager->UnloadStream(other.c_str(), true);
            FileSystemEntry(referring.c_str()).Delete(false);
            FileSystemEntry(other.c_str()).Delete(false);
        }
    }

    // Only ASCII capitals fold: the bytes of other letters are matched as they are.
    TEST_F(PersistentManagerTest, PathNamesFoldOnlyAsciiCapitals)
    {
        // The bytes C3 84 and C3 A4 are the two UTF-8 forms of one letter. Only the ASCII letters
        // around them fold, so "LEVELS" finds "Levels", while the small form is a different path
        // with an index of its own.
        int32_t a = manager->AddPathName("Levels/\xC3\x84rger", true); // a capital umlaut
        EXPECT_EQ(manager->AddPathName("LEVELS/\xC3\x84RGER", false), a);
        EXPECT_EQ(manager->AddPathName("levels/\xC3\xA4rger", false), -1); // its small form
        EXPECT_EQ(manager->AddPathName("levels/\xC3\xA4rger", true), a + 1);
        EXPECT_STREQ(manager->FileIndexToPathName(a).c_str(), "Levels/\xC3\x84rger");
    }

    // The manager registers exactly the checked reader's primitive conversions: every integer
    // pair (a 64-bit signed value is never a stored type), the floating point ones and class
    // IDs to type records.
    TEST_F(PersistentManagerTest, ThePathNameManagerRegistersThePrimitiveConversions)
    {
        const char* storedIntegers[] = {"UInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool"};
        const char* currentIntegers[] = {"UInt64", "SInt64", "int",   "unsigned int", "UInt16",
                                         "SInt16", "UInt8",  "SInt8", "bool"};
        // All 8 * 9 = 72 pairs must exist, including a type with itself and unsigned or narrower
        // targets. SInt64 appears only as a current type, which is why the second loop expects
        // none of its nine conversions.
        for (const char* stored : storedIntegers)
            for (const char* current : currentIntegers)
                EXPECT_NE(SafeBinaryRead::FindConverter(stored, current), nullptr) << stored << " " << current;
        for (const char* current : currentIntegers)
            EXPECT_EQ(SafeBinaryRead::FindConverter("SInt64", current), nullptr) << current;
        struct Pair
        {
            const char* stored;
            const char* current;
            bool registered;
        };
        // Conversions go one way: int to float is there, float to int is not. A class ID becomes a
        // type record from 16-bit and 32-bit integers, but not from UInt8 or UInt64.
        const Pair pairs[] = {
            {"float", "double", true},       {"double", "float", true},  {"int", "float", true},
            {"float", "int", false},         {"UInt16", "float", false}, {"int", "double", false},
            {"SInt16", "Type*", true},       {"UInt16", "Type*", true},  {"int", "Type*", true},
            {"unsigned int", "Type*", true}, {"UInt8", "Type*", false},  {"UInt64", "Type*", false},
        };
        for (const Pair& p : pairs)
            EXPECT_EQ(SafeBinaryRead::FindConverter(p.stored, p.current) != nullptr, p.registered)
                << p.stored << " " << p.current;
    }

    // Registered once for the process: a manager going away takes none of them, and the next
    // one reads converted fields as the first did.
    TEST_F(PersistentManagerTest, TheConvertersStayForTheProcess)
    {
        EXPECT_NE(SafeBinaryRead::FindConverter("int", "float"), nullptr);
        // The look-ups that follow run with no manager at all, which shows that the converters
        // belong to the process and not to the manager.
        DestroyPersistentManager();
        EXPECT_NE(SafeBinaryRead::FindConverter("int", "float"), nullptr);
        EXPECT_NE(SafeBinaryRead::FindConverter("SInt16", "Type*"), nullptr);
        // Creating a second manager meets converters that are already registered and must leave
        // them working. The member is set again because the old pointer is stale.
        manager = PathNamePersistentManager::Create();
        EXPECT_NE(SafeBinaryRead::FindConverter("UInt8", "SInt8"), nullptr);
    }

} // namespace
