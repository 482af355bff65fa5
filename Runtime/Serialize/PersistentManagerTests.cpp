/*
 * Exercises the Remapper on its own and the persistent manager against a real file on disk. The
 * fixture writes a chain of three linked nodes to a temporary file, destroys them and creates a
 * manager, so that whatever a test finds afterwards was loaded from that file. Tests turn path and
 * local identifier into an instance ID, load through it and check values, references and wake-up
 * counts. Objects a test brings to life go into a shared list of IDs, which the teardown uses to
 * destroy them before the manager.
 */
#include "Runtime/Serialize/PathNamePersistentManager.h"

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/VirtualFileSystem/FileSystemEntry.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>

namespace
{
    // A node with a plain value, an array and one reference, enough to form a chain. It also
    // records how often and with which mode it was woken, so tests can tell a single load from a
    // repeated one.
    class PMTestNode : public NamedObject
    {
        DECLARE_OBJECT_CLASS(PMTestNode, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
    public:
        PMTestNode(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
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
    };

    template<class TransferFunction>
    void PMTestNode::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Value);
        TRANSFER(m_Samples);
        // Spelled out instead of using TRANSFER because this field passes a meta flag.
        transfer.Transfer(m_Next, "m_Next", kStrongPPtrMask);
    }

    IMPLEMENT_REGISTER_CLASS(PMTestNode, "PMTestNode", 29002)
    IMPLEMENT_OBJECT_SERIALIZE(PMTestNode)

    std::map<int32_t, int64_t>* s_WritingIDs = nullptr;
    // Converts references while the fixture file is written. An ID found in the map becomes a
    // local identifier with file index 0, which resolves back to the same file on loading; an
    // unknown ID, such as the last node's empty reference, becomes a default SerializedPPtrID.
    // s_WritingIDs is dereferenced unchecked, so it must point at a live map before this is
    // installed.
    SerializedPPtrID WritingToPersistent(int32_t instanceID)
    {
        auto it = s_WritingIDs->find(instanceID);
        return it == s_WritingIDs->end() ? SerializedPPtrID{} : SerializedPPtrID{0, it->second};
    }

    class PersistentManagerTest : public ::testing::Test
    {
    protected:
        // The order matters: classes are registered before nodes are produced, the file system
        // exists before the file is written, and the manager is created only once the source nodes
        // are gone.
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterClass_PMTestNode();
            CreateFileSystem();
            AsyncReadManagerThreaded::Create();
            const char* base = getenv("KOLVI_TEST_TMP");
            std::string dir = base ? base : "/tmp";
            // The result is ignored, so a directory that already exists is no obstacle.
            mkdir(dir.c_str(), 0755);
            // The process ID keeps test processes running side by side from sharing a file.
            path = dir + "/persistent-" + std::to_string(getpid()) + ".assets";

            // A chain of three nodes: 1 -> 2 -> 3, written with references as local IDs.
            std::map<int32_t, int64_t> ids;
            std::vector<PMTestNode*> nodes;
            for (int i = 0; i < 3; ++i)
            {
                PMTestNode* n = Object::Produce<PMTestNode>();
                n->SetName(("node" + std::to_string(i + 1)).c_str());
                n->m_Value = (i + 1) * 10;
                n->m_Samples = {float(i), 0.5f};
                // Local identifiers start at 1, so the node with identifier 2 is "node2" and holds
                // the value 20.
                ids[n->GetInstanceID()] = i + 1;
                nodes.push_back(n);
            }
            // Linked after the loop, since a reference needs the instance ID of a node that is
            // produced later.
            nodes[0]->m_Next = PPtr<Object>(nodes[1]->GetInstanceID());
            nodes[1]->m_Next = PPtr<Object>(nodes[2]->GetInstanceID());
            s_WritingIDs = &ids;
            SetPersistentIDConverters(nullptr, &WritingToPersistent);
            SerializedFileWriter writer;
            for (int i = 0; i < 3; ++i)
                writer.WriteObject(*nodes[i], i + 1);
            // The converter reads the local map above, so it is removed as soon as the objects are
            // written.
            SetPersistentIDConverters(nullptr, nullptr);
            ASSERT_TRUE(writer.WriteToFile(path.c_str()));
            for (PMTestNode* n : nodes)
                Object::DestroyAndFree(n);
            manager = PathNamePersistentManager::Create();
        }
        // Objects are destroyed first, then the manager that keeps files open, and the file itself
        // last.
        void TearDown() override
        {
            for (int32_t id : loaded)
                Object::DestroyAndFree(FindObjectByInstanceID(id));
            DestroyPersistentManager();
            FileSystemEntry(path.c_str()).Delete(false);
        }
        std::string path;
        PathNamePersistentManager* manager = nullptr;
        // Instance IDs to destroy in TearDown. Add each one once, as it is looked up again there.
        std::vector<int32_t> loaded;
    };
}

TEST(Remapper, IDsRangesAndLookups)
{
    Remapper r;
    // A new Remapper counts up from 0 in steps of two, so the first IDs are 2 and 4; asking for a
    // known key again uses up no ID.
    EXPECT_EQ(r.GetOrCreateInstanceID({0, 7}), 2);
    EXPECT_EQ(r.GetOrCreateInstanceID({0, 8}), 4);
    EXPECT_EQ(r.GetOrCreateInstanceID({0, 7}), 2);
    EXPECT_EQ(r.GetOrCreateInstanceID({-1, 7}), 0);

    Remapper ranged;
    ranged.SetHighestInstanceIDForTests(8);
    int32_t first, last;
    // From a highest ID of 8, the range starts at 8 + 2 = 10 and ends at 10 + 2 * 5 = 20. Local
    // identifier 4 is therefore 10 + 2 * 4 = 18, and ID 20 leads back to identifier 5.
    ranged.ReserveInstanceIDRange(5, 3, first, last);
    EXPECT_EQ(first, 10);
    EXPECT_EQ(last, 20);
    EXPECT_EQ(ranged.GetOrCreateInstanceID({3, 4}), 18);
    FileObjectKey key;
    ASSERT_TRUE(ranged.InstanceIDToFileObjectKey(18, key));
    EXPECT_EQ(key, (FileObjectKey{3, 4}));
    ASSERT_TRUE(ranged.InstanceIDToFileObjectKey(20, key));
    EXPECT_EQ(key, (FileObjectKey{3, 5}));
    ranged.ClearReservedRange();
    // IDs from a range are computed and not recorded, so they stop resolving once it is cleared.
    EXPECT_FALSE(ranged.InstanceIDToFileObjectKey(18, key));
    EXPECT_EQ(key, (FileObjectKey{-1, 0}));
}

TEST(RemapperDeathTest, OverflowEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Remapper r;
    // One below the int32 maximum, so the next step of two cannot fit.
    r.SetHighestInstanceIDForTests(2147483646);
    EXPECT_DEATH(r.GetOrCreateInstanceID({1, 1}), "");
}

TEST_F(PersistentManagerTest, PathNamesAreCaseInsensitiveAndKeepTheirFirstSpelling)
{
    int32_t a = manager->AddPathName("Data/Level0", true);
    EXPECT_EQ(manager->AddPathName("data/LEVEL0", true), a);
    EXPECT_STREQ(manager->FileIndexToPathName(a).c_str(), "Data/Level0");
    EXPECT_EQ(manager->AddPathName("unknown", false), -1);
    // The index directly after a also shows that the failed lookup of "unknown" used up no slot.
    EXPECT_EQ(manager->AddPathName("next", true), a + 1);
    ExternalFileRecord record = manager->FileIndexToExternalRecord(a);
    EXPECT_EQ(record.type, 0);
    EXPECT_EQ(record.guid[0] | record.guid[1] | record.guid[2] | record.guid[3], 0u);
}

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
    // Comparing IDs does not load the target; the Dereference below does.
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
    // An ID is handed out even for an identifier the file does not contain; availability is what
    // consults the file.
    EXPECT_FALSE(manager->IsInstanceIDAvailable(manager->PathAndLocalIDToInstanceID(path.c_str(), 99)));
    EXPECT_EQ(ReadObjectFromPersistentManager(manager->PathAndLocalIDToInstanceID("missing.assets", 1)), nullptr);
}

TEST_F(PersistentManagerTest, WholeFileLoadsAndFreshIDsGiveSeparateCopies)
{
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
    // Option bit 0 asks for fresh IDs, and false means the file could be opened. Each batch is
    // integrated before the next starts, and the persistent objects from above stay alive beside
    // both sets.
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
        EXPECT_FALSE(a->IsPersistent());
        EXPECT_FALSE(b->IsPersistent());
        loaded.push_back(firstSet[i]);
        loaded.push_back(secondSet[i]);
    }
    EXPECT_TRUE(manager->LoadFileThreaded("does/not/exist.assets", nullptr, nullptr, -1, 0));
}

TEST_F(PersistentManagerTest, DetachedObjectIsNoLongerLoadable)
{
    int32_t id = manager->PathAndLocalIDToInstanceID(path.c_str(), 3);
    manager->DetachFromFile(id, 1);
    std::vector<int64_t> identifiers;
    manager->GetLoadableLocalIdentifiers(path.c_str(), identifiers);
    EXPECT_EQ(identifiers, (std::vector<int64_t>{1, 2}));
    // The ID is requested anew, so the check holds whether or not the old mapping survived the
    // detach.
    EXPECT_FALSE(manager->IsInstanceIDAvailable(manager->PathAndLocalIDToInstanceID(path.c_str(), 3)));
}

TEST_F(PersistentManagerTest, ReferencedObjectsLoadInTheSameBatchOnce)
{
    // Loading object 1 with referenced objects preallocated reads 2 and 3 in the same
    // batch, each exactly once.
    int32_t ids[3];
    int64_t identifiers[1] = {1};
    EXPECT_FALSE(manager->LoadFileThreaded(path.c_str(), identifiers, ids, 1, 2));
    // Checked before integration: only object 1 was requested, so finding 2 and 3 here shows that
    // they came along with it.
    for (int64_t local = 1; local <= 3; ++local)
        EXPECT_NE(manager->GetIntegratedObject(manager->PathAndLocalIDToInstanceID(path.c_str(), local)), nullptr)
            << local;
    manager->IntegrateAllLoadedObjects();
    for (int64_t local = 1; local <= 3; ++local)
    {
        int32_t id = manager->PathAndLocalIDToInstanceID(path.c_str(), local);
        PMTestNode* node = dynamic_kolvi_object_cast<PMTestNode>(FindObjectByInstanceID(id));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->awakeCount, 1);
        loaded.push_back(id);
    }
    manager->UnloadUnusedStreams();
    // The path is still registered after its stream is closed, so the lookup works without
    // creating an entry.
    EXPECT_EQ(manager->GetSerializedFile(manager->AddPathName(path.c_str(), false)) != nullptr, true); // reopens
}
