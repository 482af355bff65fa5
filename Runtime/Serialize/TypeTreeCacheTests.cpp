/*
 * Exercises the type tree cache both through objects whose trees are built and by direct inserts
 * under made-up keys. The cache, the class-name queries and the script service are process-wide,
 * so the fixture replaces or empties them before each test and puts the earlier queries and
 * service back afterwards. Managed classes are invented addresses that the fake queries turn into
 * names. The later tests insert thousands of keys, so that the tables grow, once with a second
 * thread reading meanwhile.
 */
#include "Runtime/Serialize/TypeTreeCache.h"

#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/Core/Callbacks/DelayedDeletor.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/CityHash.h"

#include <gtest/gtest.h>

#include <optional>

#include <cstring>
#include <map>
#include <string>
#include <thread>

namespace
{
    // Its layout is the same for every instance, so two objects can share one tree.
    class TTCPlain : public NamedObject
    {
        DECLARE_OBJECT_CLASS(TTCPlain, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        TTCPlain(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        int32_t m_Value = 0;
    };
    template <class TransferFunction> void TTCPlain::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        TRANSFER(m_Value);
    }
    IMPLEMENT_REGISTER_CLASS(TTCPlain, "TTCPlain", 29011)
    IMPLEMENT_OBJECT_SERIALIZE(TTCPlain)

    // Script-backed: its layout depends on its script (one extra field per "script").
    class TTCScripted : public NamedObject
    {
        DECLARE_OBJECT_CLASS(TTCScripted, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        TTCScripted(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        // Also selects the script class: FakeScripts answers FakeClass(script).
        int script = 0; // 0: none
        // What FakeScripts answers to CanProvideLayout.
        bool provides = true;
    };
    template <class TransferFunction> void TTCScripted::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // The locals only give the transfer something to visit: script 1 adds "a", script 2 adds
        // "a" and "b", and script 0 adds nothing.
        int32_t a = 0, b = 0;
        if (script >= 1)
            transfer.Transfer(a, "a");
        if (script >= 2)
            transfer.Transfer(b, "b");
    }
    const TypeAttribute kTTCHolder[] = {{kTypeAttributeManagedReferenceHolder, 1}};
    DEFINE_OBJECT_FACTORY(TTCScripted)
    IMPLEMENT_REGISTER_CLASS_FULL(TTCScripted, "TTCScripted", "", "Core", 29012, KOLVI_OBJECT_FACTORY_NAME(TTCScripted),
                                  nullptr, nullptr, nullptr, kTTCHolder, 1)
    IMPLEMENT_OBJECT_SERIALIZE(TTCScripted)

    ScriptingClassPtr FakeClass(int n)
    {
        // The address is only a number and is not dereferenced here: FakeClass(2) is 0x2000, from
        // which FakeName gets back 2 and so "Enemy".
        return reinterpret_cast<ScriptingClassPtr>(uintptr_t(0x1000 * n));
    }
    // Counts name queries per class, which shows whether a hash was computed again or came from
    // the map.
    std::map<ScriptingClassPtr, int> s_NameQueries;
    const char* FakeName(ScriptingClassPtr klass)
    {
        ++s_NameQueries[klass];
        static const char* const names[] = {"", "Player", "Enemy", "Boss"};
        // The remainder keeps the index inside the four names; 4 would wrap round to the empty
        // one.
        return names[(uintptr_t(klass) / 0x1000) % 4];
    }
    const char* FakeNamespace(ScriptingClassPtr)
    {
        return "Game";
    }
    const char* FakeAssembly(ScriptingClassPtr)
    {
        return "Assembly-CSharp";
    }

    class TypeTreeCacheTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterClass_TTCPlain();
            RegisterClass_TTCScripted();
            m_PreviousNames = TypeTreeCache::GetClassNameQueries();
            // Empties the cache before the fakes are set, so that no hash made with the earlier
            // queries and no tree of another suite is found by a test.
            TypeTreeCache::Clear();
            TypeTreeCache::ClassNames names;
            names.name = &FakeName;
            names.classNamespace = &FakeNamespace;
            names.assemblyName = &FakeAssembly;
            TypeTreeCache::SetClassNameQueries(names);
            s_NameQueries.clear();
        }
        void TearDown() override
        {
            for (Object* o : made)
                Object::DestroyAndFree(o);
            // Ends the scope now instead of in the destructor, so the earlier service is back
            // before the rest of the clean-up.
            m_Scripts.reset();
            TypeTreeCache::SetClassNameQueries(m_PreviousNames);
            // Comes after the earlier queries are restored: hashes made from the fake names must
            // not remain for later suites.
            TypeTreeCache::Clear();
            // Tables replaced while growing wait for the end of a frame, which a test does not
            // reach, so they are freed here.
            DelayedDeletor::FlushPending();
        }
        template <class T> T* Make()
        {
            T* o = Object::Produce<T>();
            made.push_back(o);
            return o;
        }
        // The casts are unchecked, so this service may be installed only where the objects looked
        // up are TTCScripted.
        struct FakeScripts : TypeTreeScriptService
        {
            bool ScriptClass(Object& o, ScriptingClassPtr& scriptClass) override
            {
                int script = static_cast<TTCScripted&>(o).script;
                // Script 0 gives a null class but still returns true: the look-up took place and
                // found none.
                scriptClass = script ? FakeClass(script) : nullptr;
                return true;
            }
            bool CanProvideLayout(Object& o) override { return static_cast<TTCScripted&>(o).provides; }
        } m_FakeScripts;
        void InstallScriptHooks() { TypeTreeScriptService::Set(&m_FakeScripts); }
        std::vector<Object*> made;
        // The scripting bridge of other suites may have installed its look-ups: none here
        // until a test installs its own, and the earlier ones back afterwards.
        std::optional<ScopedService<TypeTreeScriptService>> m_Scripts{std::in_place, nullptr};
        TypeTreeCache::ClassNames m_PreviousNames;
    };

    TEST_F(TypeTreeCacheTest, TreesAreSharedPerClassAndFlags)
    {
        TTCPlain* a = Make<TTCPlain>();
        TTCPlain* b = Make<TTCPlain>();
        TypeTree first, second, otherFlags;
        ASSERT_TRUE(BuildObjectTypeTree(a, 0, first));
        ASSERT_TRUE(BuildObjectTypeTree(b, 0, second));
        ASSERT_TRUE(BuildObjectTypeTree(a, kDontTransferOwnerReference, otherFlags));
        // Checked first because trees on inline data both answer null and would compare equal in
        // the next line.
        ASSERT_NE(first.GetSharedData(), nullptr);
        EXPECT_EQ(first.GetSharedData(), second.GetSharedData());
        EXPECT_NE(first.GetSharedData(), otherFlags.GetSharedData());
        // Three builds but two flag values, so two entries.
        EXPECT_EQ(TypeTreeCache::GetTreeCount(), 2u);
        CachedTypeTreeData entry = TypeTreeCache::Find(TypeTreeCache::ClassKey(29011, 0));
        EXPECT_EQ(entry.state, 0);
        EXPECT_EQ(entry.data, first.GetSharedData());
        // No tree was built with flags 1, so this key misses although the class is cached under
        // other flags.
        EXPECT_EQ(TypeTreeCache::Find(TypeTreeCache::ClassKey(29011, 1)).state, 1);

        // The cache holds one reference; clearing gives it back.
        int32_t held = first.GetSharedData()->refCount.load();
        TypeTreeCache::Clear();
        // Reading the count after Clear is valid because first still holds its own reference.
        EXPECT_EQ(first.GetSharedData()->refCount.load(), held - 1);
        EXPECT_EQ(TypeTreeCache::GetTreeCount(), 0u);
    }

    TEST_F(TypeTreeCacheTest, ScriptBackedTreesAreKeyedByScriptClass)
    {
        InstallScriptHooks();
        TTCScripted* one = Make<TTCScripted>();
        TTCScripted* two = Make<TTCScripted>();
        TTCScripted* twoAgain = Make<TTCScripted>();
        one->script = 1;
        two->script = 2;
        twoAgain->script = 2;
        TypeTree a, b, c;
        ASSERT_TRUE(BuildObjectTypeTree(one, 0, a));
        ASSERT_TRUE(BuildObjectTypeTree(two, 0, b));
        ASSERT_TRUE(BuildObjectTypeTree(twoAgain, 0, c));
        EXPECT_NE(a.GetSharedData(), b.GetSharedData());
        EXPECT_EQ(b.GetSharedData(), c.GetSharedData());
        // Script 2 transfers one more integer than script 1, and an integer field is a single
        // node.
        EXPECT_EQ(a.NodeCount() + 1, b.NodeCount());
        // Two objects with script 2 were built; the second took the hash from the map without
        // asking for the name.
        EXPECT_EQ(s_NameQueries[FakeClass(2)], 1); // class hash computed once

        // A script that cannot provide its layout: the tree is built but not cached.
        TTCScripted* silent = Make<TTCScripted>();
        silent->script = 3;
        silent->provides = false;
        size_t before = TypeTreeCache::GetTreeCount();
        TypeTree d;
        // The result is false although the tree gets its nodes, so false does not mean an empty
        // tree.
        EXPECT_FALSE(BuildObjectTypeTree(silent, 0, d));
        EXPECT_GT(d.NodeCount(), 0u);
        EXPECT_EQ(TypeTreeCache::GetTreeCount(), before);
    }

    TEST_F(TypeTreeCacheTest, ScriptBackedTreesAreNotCachedWithoutTheScriptLookup)
    {
        // InstallScriptHooks is deliberately not called: the null service is active, which looks
        // no script up but says that layouts can be provided, so both builds succeed.
        TTCScripted* one = Make<TTCScripted>();
        TTCScripted* two = Make<TTCScripted>();
        one->script = 1;
        two->script = 2;
        TypeTree a, b;
        ASSERT_TRUE(BuildObjectTypeTree(one, 0, a));
        ASSERT_TRUE(BuildObjectTypeTree(two, 0, b));
        EXPECT_EQ(a.NodeCount() + 1, b.NodeCount());
        EXPECT_EQ(TypeTreeCache::GetTreeCount(), 0u);
    }

    TEST_F(TypeTreeCacheTest, ClassHashChainsAssemblyNamespaceAndName)
    {
        const char* assembly = "Assembly-CSharp";
        // Rebuilds the chain by hand, innermost first: assembly, then namespace, then name. The
        // lengths 6 and 4 leave out the terminating zero.
        uint64_t expected =
            CityHash64WithSeed("Player", 6, CityHash64WithSeed("Game", 4, CityHash64(assembly, strlen(assembly))));
        EXPECT_EQ(TypeTreeCache::ClassHash(FakeClass(1)), expected);
        EXPECT_EQ(TypeTreeCache::ClassHash(nullptr), 0u);
    }

    TEST_F(TypeTreeCacheTest, ManagedClassTreesRegisterOnce)
    {
        TypeTree inlineTree; // on its own inline data: the cache must copy it
        inlineTree.SetType(0, "Player");
        inlineTree.SetName(0, "Base");
        EXPECT_FALSE(RegisterManagedClassTypeTree(nullptr, 0, inlineTree));
        EXPECT_TRUE(RegisterManagedClassTypeTree(FakeClass(1), 0, inlineTree));
        // Same class and flags give the same key, and the entry already there is kept.
        EXPECT_FALSE(RegisterManagedClassTypeTree(FakeClass(1), 0, inlineTree));
        // The key starts from the flags hash and not from ClassKey, since these trees belong to a
        // managed class and have no persistent type id.
        uint64_t key = TypeTreeCache::ScriptKey(TypeTreeCache::FlagsHash(0), TypeTreeCache::ClassHash(FakeClass(1)));
        CachedTypeTreeData entry = TypeTreeCache::Find(key);
        ASSERT_EQ(entry.state, 0);
        ASSERT_NE(entry.data, nullptr);
        EXPECT_NE(entry.data, &inlineTree.GetData());
        // Takes its own reference to the cached data.
        TypeTree shared(entry.data);
        EXPECT_STREQ(shared.Root().Type(), "Player");
    }

    TEST_F(TypeTreeCacheTest, GrowingKeepsEveryEntryAndFirstInsertWins)
    {
        // Separate trees are needed because GetSharedData answers null for inline data, and Insert
        // refuses null.
        TypeTree trees[3] = {TypeTree(kMemTypeTree, true), TypeTree(kMemTypeTree, true), TypeTree(kMemTypeTree, true)};
        const int kKeys = 3000;
        // The keys run 1, 7920, 15839 and so on without a repeat. The flags hold i and the data
        // alternates between two trees, so an entry mixed up while the table grows would show
        // below.
        for (int i = 0; i < kKeys; ++i)
            ASSERT_TRUE(
                TypeTreeCache::Insert(uint64_t(i) * 7919u + 1u, uint32_t(i), trees[size_t(i) % 2].GetSharedData()));
        // Key 1 is the one used for i = 0, so the loop below must still find flags 0 there and not
        // 99.
        EXPECT_FALSE(TypeTreeCache::Insert(1u, 99u, trees[2].GetSharedData()));
        EXPECT_EQ(TypeTreeCache::GetTreeCount(), size_t(kKeys));
        for (int i = 0; i < kKeys; ++i)
        {
            CachedTypeTreeData entry = TypeTreeCache::Find(uint64_t(i) * 7919u + 1u);
            ASSERT_EQ(entry.state, 0) << i;
            EXPECT_EQ(entry.flags, i);
            EXPECT_EQ(entry.data, trees[size_t(i) % 2].GetSharedData());
        }
        // The one reference left is the tree's own.
        EXPECT_EQ(trees[2].GetSharedData()->refCount.load(), 1); // the refused insert took no reference
    }

    TEST_F(TypeTreeCacheTest, ConcurrentReadersSeeEveryPublishedEntry)
    {
        // One tree serves all keys, with one more reference taken by each insert.
        TypeTree tree(kMemTypeTree, true);
        const uint64_t kKeys = 4000;
        std::atomic<uint64_t> published{0};
        std::atomic<bool> missing{false};
        std::thread reader(
            [&]
            {
                uint64_t seen = 0;
                while (seen < kKeys)
                {
                    // Pairs with the release store in the inserting loop: when the reader sees a
                    // count, the inserts before it are visible too, so a miss is a real one.
                    uint64_t upTo = published.load(std::memory_order_acquire);
                    // Only the keys published since the last round are checked; when nothing is
                    // new the loop just spins.
                    for (uint64_t k = seen; k < upTo; ++k)
                        if (TypeTreeCache::Find(k + 1).state != 0)
                            missing = true;
                    seen = upTo;
                }
            });
        for (uint64_t k = 0; k < kKeys; ++k)
        {
            TypeTreeCache::Insert(k + 1, 0, tree.GetSharedData());
            // Stored after the insert, never before, or the reader would look for a key that is
            // not there yet. The value k + 1 says that keys 1 to k + 1 are in.
            published.store(k + 1, std::memory_order_release);
        }
        // The reader uses the locals by reference, so it must have ended before the result is
        // judged and they go away.
        reader.join();
        EXPECT_FALSE(missing.load());
    }

} // namespace
