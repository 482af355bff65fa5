/*
 * Exercises the object model: instance IDs and their map, class registration and numbering, typed
 * references and manager slots, events, managed wrappers and class callbacks. The fixture
 * registers a small class tree before each of its tests, which then produce objects, inspect them
 * and destroy them. The class registry, the instance-ID map and the ID counter belong to the
 * process, so a test sees what earlier ones left behind. For that reason late registrations allow
 * for an already registered type, borrowed manager slots are put back, and leftover objects would
 * upset later counts. The class-callback test runs in a child process because its calls touch all
 * registered classes.
 */
#include "Runtime/BaseClasses/BaseObject.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Core/Services/ScopedService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>
#include <atomic>
#include <thread>
#include <functional>
#include <utility>
#include <vector>

namespace
{
    // A small hierarchy of test classes: Asset <- Texture <- Texture2DTest, Asset <- AudioTest.
    class TestAsset : public NamedObject
    {
        DECLARE_OBJECT_CLASS(TestAsset, NamedObject)
      public:
        TestAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        // Counts completed AwakeFromLoad calls, so a test can tell a merely produced object (0)
        // from one that was awoken once (1).
        int awakeCount = 0;
        void AwakeFromLoad(AwakeFromLoadMode mode) override
        {
            // The base class awakes first, so the count rises only after the inherited work is
            // done.
            Super::AwakeFromLoad(mode);
            ++awakeCount;
        }
    };
    class TestTexture : public TestAsset
    {
        DECLARE_OBJECT_CLASS(TestTexture, TestAsset)
      public:
        TestTexture(MemLabelId label, ObjectCreationMode mode) : TestAsset(label, mode) {}
    };
    class TestTexture2D : public TestTexture
    {
        DECLARE_OBJECT_CLASS(TestTexture2D, TestTexture)
      public:
        TestTexture2D(MemLabelId label, ObjectCreationMode mode) : TestTexture(label, mode) {}
    };
    class TestAudio : public TestAsset
    {
        DECLARE_OBJECT_CLASS(TestAudio, TestAsset)
      public:
        TestAudio(MemLabelId label, ObjectCreationMode mode) : TestAsset(label, mode) {}
    };
    // Never registered: nothing derives from it and nothing is produced.
    class TestUnregistered : public TestAsset
    {
        DECLARE_OBJECT_CLASS(TestUnregistered, TestAsset)
      public:
        TestUnregistered(MemLabelId label, ObjectCreationMode mode) : TestAsset(label, mode) {}
    };

    // Abstract, so Produce returns null for it while its subclasses can be made. The IDs and names
    // here must stay distinct from those the tests below register themselves (91010, 91011, 91020
    // to 91024, 91040, 91100, 91101), because registration refuses a name or persistent ID that is
    // taken.
    IMPLEMENT_REGISTER_CLASS_ABSTRACT(TestAsset, "TestAsset", 91000)
    IMPLEMENT_REGISTER_CLASS(TestTexture, "TestTexture", 91001)
    IMPLEMENT_REGISTER_CLASS(TestTexture2D, "TestTexture2D", 91002)
    IMPLEMENT_REGISTER_CLASS(TestAudio, "TestAudio", 91003)
    // Deliberately never registered.
    const Kolvi::Type g_TestUnregisteredType;
    // Written by hand because this class has no registration macro. It gives the tests a real type
    // pointer whose type stays unregistered.
    const Kolvi::Type* TestUnregistered::GetTypeStatic()
    {
        return &g_TestUnregisteredType;
    }

    // SetUp runs before each test of the fixture, so the same registrations are repeated many
    // times in one process and have to tolerate that.
    class ObjectModel : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // Bases go before derived classes: the engine classes supply NamedObject, TestAsset
            // derives from it, and the remaining three derive from TestAsset directly or through
            // TestTexture.
            RegisterObjectModelClasses();
            RegisterClass_TestAsset();
            RegisterClass_TestTexture();
            RegisterClass_TestTexture2D();
            RegisterClass_TestAudio();
        }
    };

    TEST_F(ObjectModel, RuntimeObjectGetsNegativeEvenSteppedIDAndIsFoundUntilDestroyed)
    {
        Object* a = Object::Produce<TestTexture>();
        Object* b = Object::Produce<TestTexture>();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_LT(a->GetInstanceID(), 0);
        // The two IDs are neighbours only if nothing else draws from the shared counter between
        // the two Produce calls, for example -12 and then -14.
        EXPECT_EQ(b->GetInstanceID(), a->GetInstanceID() - 2);
        EXPECT_EQ(FindObjectByInstanceID(a->GetInstanceID()), a);
        EXPECT_EQ(Object::IDToPointer(b->GetInstanceID()), b);

        // The ID is copied first because the object's memory is gone after DestroyAndFree.
        int32_t id = a->GetInstanceID();
        Object::DestroyAndFree(a);
        EXPECT_EQ(FindObjectByInstanceID(id), nullptr);
        // A typed reference to the dead ID also gives null: run-time IDs are negative, and
        // negative IDs are not passed to the load service.
        EXPECT_EQ(PPtr<TestTexture>(id).Dereference(), nullptr);
        Object::DestroyAndFree(b);
        Object::DestroyAndFree(nullptr);
    }

    // Every instance-ID look-up takes the map's lock. The holder of the creation lock looks
    // objects up under it (the lock is recursive); look-ups on other threads, while a thread makes
    // and destroys objects in batches that grow the map, find the live object every time and
    // nothing under an ID no object has.
    TEST_F(ObjectModel, LookUpsUnderTheCreationLockAndFromOtherThreadsWhileObjectsComeAndGo)
    {
        // This object lives through the whole test, so the readers have one ID whose answer must
        // not change while the map around it does.
        Object* stable = Object::Produce<TestTexture>();
        ASSERT_NE(nullptr, stable);
        const int32_t stableID = stable->GetInstanceID();
        // Taken twice on purpose. After the first unlock below the lock is still held once, and
        // the look-up must work at both depths.
        LockObjectCreation();
        LockObjectCreation();
        EXPECT_EQ(stable, Object::IDToPointer(stableID)) << "looked up under the caller's own lock, twice taken";
        UnlockObjectCreation();
        EXPECT_EQ(stable, Object::IDToPointer(stableID));
        // The lock has to be fully released before the threads start. If this thread kept it, the
        // maker would block in Produce and the join below would never return.
        UnlockObjectCreation();

        // An ID of the file range that nothing loads in this test.
        const int32_t unusedID = 2000000002;
        // The threads only count mismatches in atomics, and the main thread checks the total once
        // they have finished.
        std::atomic<bool> stop{false};
        std::atomic<int> wrong{0};
        std::atomic<int> lookUps{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 3; ++t)
            readers.emplace_back(
                [&]
                {
                    while (!stop.load())
                    {
                        // One pass checks both directions: the live ID must give exactly the
                        // stable object, and the unused ID must give null even while entries move.
                        if (Object::IDToPointer(stableID) != stable || Object::IDToPointer(unusedID) != nullptr)
                            wrong.fetch_add(1);
                        // Counted after the look-ups, so the maker's wait below measures finished
                        // passes.
                        lookUps.fetch_add(1);
                    }
                });
        std::thread maker(
            [&]
            {
                std::vector<Object*> batch;
                // The wait inside each round uses a running total: round 0 needs 50 passes and
                // round 3 needs 200 before its batch is destroyed. The maker therefore cannot
                // finish before the readers have done real work.
                for (int round = 0; round < 4; ++round)
                {
                    for (int i = 0; i < 500; ++i)
                        batch.push_back(Object::Produce<TestTexture>());
                    // The readers run on while the map grows and shrinks.
                    while (lookUps.load() < (round + 1) * 50)
                        std::this_thread::yield();
                    for (Object* object : batch)
                        Object::DestroyAndFree(object);
                    batch.clear();
                }
            });
        // The maker is joined before the readers are told to stop. It waits for their counter to
        // rise, so stopping them first could leave it spinning forever.
        maker.join();
        stop.store(true);
        for (std::thread& reader : readers)
            reader.join();
        EXPECT_EQ(0, wrong.load());
        EXPECT_EQ(stable, Object::IDToPointer(stableID));
        Object::DestroyAndFree(stable);
        EXPECT_EQ(nullptr, Object::IDToPointer(stableID));
    }

    TEST_F(ObjectModel, AllocateRuntimeInstanceIDStepsByMinusTwo)
    {
        int32_t first = Object::AllocateRuntimeInstanceID();
        int32_t second = Object::AllocateRuntimeInstanceID();
        // An upper bound, not an equality: -12 is the first value of the process, and earlier
        // tests may already have moved the counter further down.
        EXPECT_LE(first, -12);
        EXPECT_EQ(second, first - 2);
        EXPECT_EQ(first % 2, 0);
    }

    TEST_F(ObjectModel, FileObjectsKeepTheirPositiveEvenIDAndLoadThroughTheLoadService)
    {
        // Stands in for the persistent manager. It counts its calls, which lets the test tell an
        // answer from the map from a fresh load.
        struct CountingLoader : PersistentObjectLoadService
        {
            int calls = 0;
            Object* ReadObject(int32_t id) override
            {
                ++calls;
                // Producing with the requested ID enters the object in the map under that ID,
                // which is why the next Dereference finds it without another load.
                Object* loaded = Object::Produce(TypeOf<TestTexture2D>(), id);
                Object::SetPersistent(loaded, true);
                return loaded;
            }
        } loader;
        // Declared after the loader, so it is destroyed first and the loader is still alive while
        // the service is being uninstalled.
        ScopedService<PersistentObjectLoadService> installed(&loader);

        // The reference asks for TestTexture while the loader makes a TestTexture2D. The typed
        // check accepts it because the loaded class derives from the one asked for.
        PPtr<TestTexture> reference(1000);
        TestTexture* texture = reference.Dereference();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetInstanceID(), 1000);
        EXPECT_TRUE(texture->IsPersistent());
        EXPECT_EQ(loader.calls, 1);
        EXPECT_EQ(reference.Dereference(), texture) << "a loaded object comes from the map";
        EXPECT_EQ(loader.calls, 1);
        // Same ID, wrong class: the object exists but the typed reference is null.
        EXPECT_EQ(PPtr<TestAudio>(1000).Dereference(), nullptr);
        // Negative and zero IDs never reach the loader.
        EXPECT_EQ(PPtr<TestTexture>(0).Dereference(), nullptr);
        EXPECT_EQ(PPtr<TestTexture>(-4000).Dereference(), nullptr);
        // Still one call after the wrong-class, zero and negative references: the first was
        // settled by the object already in the map, the other two never became load requests.
        EXPECT_EQ(loader.calls, 1);
        // A second object with a live ID is refused.
        EXPECT_EQ(Object::Produce(TypeOf<TestTexture>(), 1000), nullptr);

        // Frees ID 1000 again. A leftover object would make Produce refuse that ID if the test ran
        // a second time in the process.
        Object::DestroyAndFree(texture);
    }

    TEST_F(ObjectModel, TypesAreFoundByNameAndPersistentIDAndProduced)
    {
        struct Case
        {
            const char* name;
            int32_t id;
            // Doubles as the expected opposite of IsAbstract: a class here is either abstract or
            // can be produced.
            bool producible;
        };
        const Case cases[] = {
            {"TestTexture", 91001, true}, {"TestTexture2D", 91002, true},
            {"TestAudio", 91003, true},   {"TestAsset", 91000, false}, // abstract
            {"GameObject", 1, true},      {"NamedObject", 130, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            const Kolvi::Type* byName = FindTypeByName(c.name);
            ASSERT_NE(byName, nullptr);
            EXPECT_EQ(FindTypeByPersistentTypeID(c.id), byName);
            EXPECT_EQ(byName->GetPersistentTypeID(), c.id);
            EXPECT_EQ(byName->IsAbstract(), !c.producible);
            // For the two abstract rows, TestAsset and NamedObject, this must return null, so the
            // checks on the object below apply to the other four.
            Object* object = Object::ProduceByName(c.name);
            EXPECT_EQ(object != nullptr, c.producible);
            if (object != nullptr)
            {
                EXPECT_EQ(object->GetType(), byName);
                Object::DestroyAndFree(object);
            }
        }
        // The second argument selects case-sensitive matching. With true the lower-case spelling
        // finds nothing, with false it finds TestTexture.
        EXPECT_EQ(FindTypeByName("testtexture", true), nullptr);
        EXPECT_EQ(FindTypeByName("testtexture", false), TypeOf<TestTexture>());
        EXPECT_EQ(FindTypeByName("NoSuchClass"), nullptr);
        EXPECT_EQ(FindTypeByPersistentTypeID(424242), nullptr);
    }

    // Indices are handed out depth first with siblings in name order, so a class and its
    // descendants fill one unbroken range. If TestAsset has index n, then TestAudio is n+1,
    // TestTexture n+2 and TestTexture2D n+3. TestTexture's range is n+2 to n+3, which takes in
    // TestTexture2D and leaves out its sibling TestAudio.
    TEST_F(ObjectModel, DerivationIsARangeTest)
    {
        struct Case
        {
            const Kolvi::Type* type;
            const Kolvi::Type* base;
            bool derived;
        };
        // A class counts as derived from itself. The last two rows pin the unregistered type:
        // nothing derives from it, and it does not derive even from Object although its C++ class
        // does.
        const Case cases[] = {
            {TypeOf<TestTexture2D>(), TypeOf<TestTexture2D>(), true},
            {TypeOf<TestTexture2D>(), TypeOf<TestTexture>(), true},
            {TypeOf<TestTexture2D>(), TypeOf<TestAsset>(), true},
            {TypeOf<TestTexture2D>(), TypeOf<NamedObject>(), true},
            {TypeOf<TestTexture2D>(), TypeOf<Object>(), true},
            {TypeOf<TestTexture>(), TypeOf<TestTexture2D>(), false},
            {TypeOf<TestAudio>(), TypeOf<TestTexture>(), false},
            {TypeOf<TestTexture>(), TypeOf<TestAudio>(), false},
            {TypeOf<TestTexture>(), TypeOf<TestUnregistered>(), false},
            {TypeOf<TestUnregistered>(), TypeOf<Object>(), false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << c.type->GetName() << " : " << c.base->GetName());
            EXPECT_EQ(c.type->IsDerivedFrom(c.base), c.derived);
        }

        std::vector<const Kolvi::Type*> derived;
        FindAllDerivedTypes(TypeOf<TestAsset>(), derived, false);
        // TestAsset itself, TestAudio, TestTexture and TestTexture2D. The base is part of its own
        // result, and TestUnregistered does not appear.
        EXPECT_EQ(derived.size(), 4u);
        derived.clear();
        FindAllDerivedTypes(TypeOf<TestAsset>(), derived, true);
        EXPECT_EQ(derived.size(), 3u) << "the abstract base is dropped";
        EXPECT_EQ(Object::Produce(TypeOf<TestUnregistered>()), nullptr);
    }

    TEST_F(ObjectModel, LateRegistrationRenumbersLiveObjects)
    {
        // Must be alive across the registration below, since the test is about the type index
        // stored in an existing object's flags word.
        Object* texture = Object::Produce<TestTexture2D>();
        ASSERT_NE(texture, nullptr);
        // A class registered now sorts before NamedObject's subtree and shifts
        // the indices of the live texture's class by one.
        static Kolvi::Type s_LateType;
        // The type is static and stays registered, so on a repeated run in the same process the
        // shift has already happened and the index comparison below is skipped.
        bool fresh = !s_LateType.IsRegistered();
        // Read before registering; afterwards the old number can no longer be recovered from the
        // object.
        uint32_t before = texture->GetRuntimeTypeIndex();
        TypeRegistrationDesc desc;
        desc.type = &s_LateType;
        desc.base = TypeOf<Object>();
        // The leading Aaa puts the class ahead of its siblings under Object, so it takes an index
        // in front of NamedObject's subtree.
        desc.className = "AaaLateTest";
        desc.persistentTypeID = 91010;
        desc.isAbstract = true;
        ASSERT_TRUE(RegisterObjectType(desc));

        if (fresh)
        {
            EXPECT_EQ(texture->GetRuntimeTypeIndex(), before + 1);
        }
        // The number changed but the class must not. Had the object kept its old index, that index
        // would now belong to the class numbered just before, TestTexture.
        EXPECT_EQ(texture->GetType(), TypeOf<TestTexture2D>());
        EXPECT_TRUE(texture->IsDerivedFrom<TestTexture>());
        EXPECT_FALSE(texture->IsDerivedFrom(&s_LateType));
        Object::DestroyAndFree(texture);
    }

    // The typed manager look-up answers from the class it recorded at its first look-up: it
    // must follow every change of the slot, and keep answering after a late registration
    // renumbers the classes.
    TEST_F(ObjectModel, TypedManagerLookUpFollowsTheSlotsContents)
    {
        constexpr int kSlot = kVFXManager;
        // The slot is borrowed from the process-wide context, so whatever it held is remembered
        // and put back at the end.
        Object* const saved = GetManagerFromContext(kSlot);
        Object* texture2D = Object::Produce<TestTexture2D>();
        Object* texture = Object::Produce<TestTexture>();
        Object* audio = Object::Produce<TestAudio>();
        ASSERT_TRUE(texture2D != nullptr && texture != nullptr && audio != nullptr);

        struct Case
        {
            const char* what;
            Object* held;
            const Kolvi::Type* asked;
            bool found;
        };
        const Case cases[] = {
            {"its own class", texture, TypeOf<TestTexture>(), true},
            {"a base of its class", texture2D, TypeOf<TestTexture>(), true},
            {"the root class", audio, TypeOf<Object>(), true},
            {"a class derived from its own", texture, TypeOf<TestTexture2D>(), false},
            {"a sibling class", audio, TypeOf<TestTexture>(), false},
            {"a class never registered", texture, TypeOf<TestUnregistered>(), false},
            {"an empty slot", nullptr, TypeOf<Object>(), false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.what);
            SetManagerInContext(kSlot, c.held);
            // Asking for Object makes the first look-up succeed for any held manager and lets it
            // record the class. The next line then asks the real question with that record in
            // place.
            EXPECT_EQ(GetManagerFromContextOfType(kSlot, TypeOf<Object>()), c.held) << "the first look-up";
            EXPECT_EQ(GetManagerFromContextOfType(kSlot, c.asked), c.found ? c.held : nullptr);
        }

        SetManagerInContext(kSlot, texture2D);
        // Removal goes by the manager and not by the slot number. The look-up after it must not
        // answer from the class recorded earlier.
        RemoveManagerFromContext(texture2D);
        EXPECT_EQ(GetManagerFromContextOfType(kSlot, TypeOf<Object>()), nullptr) << "a removed manager is gone";
        // One below the first slot and, on the next line, one past the last: both out-of-range
        // numbers give null.
        EXPECT_EQ(GetManagerFromContextOfType(-1, TypeOf<Object>()), nullptr);
        EXPECT_EQ(GetManagerFromContextOfType(kManagerCount, TypeOf<Object>()), nullptr);

        SetManagerInContext(kSlot, texture2D);
        static Kolvi::Type s_LateType;
        TypeRegistrationDesc desc;
        desc.type = &s_LateType;
        desc.base = TypeOf<Object>();
        desc.className = "AaaLateManagerTest";
        desc.persistentTypeID = 91040;
        desc.isAbstract = true;
        // The type outlives the test, so a repeated run finds it registered and goes straight to
        // the look-ups.
        if (!s_LateType.IsRegistered())
        {
            ASSERT_TRUE(RegisterObjectType(desc));
        }
        EXPECT_EQ(GetManagerFromContextOfType(kSlot, TypeOf<TestTexture>()), texture2D) << "after renumbering";
        EXPECT_EQ(GetManagerFromContextOfType(kSlot, TypeOf<TestAudio>()), nullptr) << "after renumbering";

        // The old manager goes back before the objects are destroyed, so the slot never points at
        // freed memory.
        SetManagerInContext(kSlot, saved);
        Object::DestroyAndFree(texture2D);
        Object::DestroyAndFree(texture);
        Object::DestroyAndFree(audio);
    }

    // Typed look-ups run on loading threads too: the first look-up after the slot changed
    // records the manager's class while others read the record (the thread sanitizer saw a
    // loading thread's record race the main thread's look-up). Each round changes the slot
    // before its threads start, and their first look-ups meet.
    TEST_F(ObjectModel, FirstTypedManagerLookUpsOnSeveralThreadsAgree)
    {
        constexpr int kSlot = kVFXManager;
        constexpr int kThreads = 3;
        Object* const saved = GetManagerFromContext(kSlot);
        Object* texture = Object::Produce<TestTexture>();
        Object* audio = Object::Produce<TestAudio>();
        ASSERT_TRUE(texture != nullptr && audio != nullptr);
        // A plain int is enough because only the main thread touches it, after each round's
        // threads have been joined.
        int wrong = 0;
        for (int round = 0; round < 200; ++round)
        {
            // Alternating the object changes the slot's class in each round, so a record left from
            // the round before would give the wrong answer: texture in round 0, audio in round 1,
            // and so on.
            Object* held = round % 2 == 0 ? texture : audio;
            SetManagerInContext(kSlot, held);
            std::atomic<int> arrived{0};
            std::atomic<int> misses{0};
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back(
                    [&]
                    {
                        arrived.fetch_add(1);
                        // A spinning barrier: no thread goes on until all three have arrived,
                        // which brings their first look-ups as close together as possible.
                        while (arrived.load() < kThreads)
                        {
                        }
                        // The first pass may have to record the class and the later ones read the
                        // record. With the texture in the slot the answer is the texture; with the
                        // audio object it is null, because TestAudio is only a sibling of
                        // TestTexture.
                        for (int n = 0; n < 20; ++n)
                            if (GetManagerFromContextOfType(kSlot, TypeOf<TestTexture>()) !=
                                (held == texture ? held : nullptr))
                                misses.fetch_add(1);
                    });
            // All threads end before the next round calls SetManagerInContext, so the slot itself
            // never changes during a look-up.
            for (std::thread& thread : threads)
                thread.join();
            wrong += misses.load();
        }
        EXPECT_EQ(wrong, 0);

        SetManagerInContext(kSlot, saved);
        Object::DestroyAndFree(texture);
        Object::DestroyAndFree(audio);
    }

    // The numbering is depth first with siblings in name order, whatever order the classes
    // register in: classes registered out of order (a base, then children whose names land
    // last, first and in between, then a grandchild) leave every class numbered as a fresh
    // walk of the whole class tree numbers it.
    TEST_F(ObjectModel, NumberingIsAFreshNameOrderedWalkAfterEachRegistration)
    {
        // Static because the registry goes on using these types after the test has returned.
        static Kolvi::Type s_Base, s_Children[4];
        struct Late
        {
            Kolvi::Type* type;
            const Kolvi::Type* base;
            const char* name;
            int32_t id;
        };
        // Rows are in registration order, and each base precedes its children. With s_Base at
        // index b the final numbering is Alpha b+1, Middle b+2, MiddleChild b+3 and Zulu b+4, so
        // several registrations have to push already numbered classes along.
        const Late lates[] = {
            {&s_Base, TypeOf<Object>(), "OrderTestBase", 91020},
            {&s_Children[0], &s_Base, "OrderTestMiddle", 91021},
            {&s_Children[1], &s_Base, "OrderTestZulu", 91022},
            {&s_Children[2], &s_Base, "OrderTestAlpha", 91023},
            {&s_Children[3], &s_Children[0], "OrderTestMiddleChild", 91024},
        };
        // Builds the expected numbering from base-class links and names alone, then compares it
        // with the registry. The lambda returns nothing, as ASSERT_EQ requires, and a failed
        // assertion leaves only the lambda, not the whole test.
        const auto expectFreshWalk = []()
        {
            const uint32_t count = Kolvi::Type::GetTypeCount();
            std::vector<const Kolvi::Type*> types, roots;
            for (uint32_t i = 0; i < count; ++i)
                types.push_back(Kolvi::Type::FindTypeByRuntimeTypeIndex(i));
            // Compares names byte by byte, so upper-case letters sort before lower-case ones.
            const auto byName = [](const Kolvi::Type* a, const Kolvi::Type* b)
            { return std::strcmp(a->GetName(), b->GetName()) < 0; };
            std::vector<const Kolvi::Type*> order;
            // Indexed by position in the walk, not by the registry's own index; the two agree only
            // if the numbering is right.
            std::vector<uint32_t> descendants(count, 0);
            // A std::function, since the walk has to call itself by name for the children.
            std::function<void(const Kolvi::Type*)> walk = [&](const Kolvi::Type* type)
            {
                // The position this type is about to take. It is kept because the recursion below
                // lengthens the list.
                const size_t first = order.size();
                order.push_back(type);
                std::vector<const Kolvi::Type*> children;
                for (const Kolvi::Type* other : types)
                    if (other->GetBaseClass() == type)
                        children.push_back(other);
                std::sort(children.begin(), children.end(), byName);
                for (const Kolvi::Type* child : children)
                    walk(child);
                // Everything added since this type was entered, itself included: a leaf gets 1,
                // and a base at position p whose subtree ends with the list at p+5 gets 5.
                descendants[first] = uint32_t(order.size() - first);
            };
            // Classes without a base start their own trees, and these follow one another in name
            // order as siblings do.
            for (const Kolvi::Type* type : types)
                if (type->GetBaseClass() == nullptr)
                    roots.push_back(type);
            std::sort(roots.begin(), roots.end(), byName);
            for (const Kolvi::Type* root : roots)
                walk(root);
            // Guards the loop below, which indexes the walk by runtime index. The sizes differ if
            // some class was not reached from a root.
            ASSERT_EQ(order.size(), size_t(count));
            for (uint32_t i = 0; i < count; ++i)
            {
                SCOPED_TRACE(order[i]->GetName());
                EXPECT_EQ(order[i]->GetRuntimeTypeIndex(), i);
                EXPECT_EQ(order[i]->GetDescendantCount(), descendants[i]);
            }
        };
        for (const Late& late : lates)
        {
            SCOPED_TRACE(late.name);
            // Registration is skipped for a type left from an earlier run, but the numbering is
            // still checked for each row.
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
            expectFreshWalk();
        }
        // Alpha was registered after Middle and Zulu, yet it directly follows the base because its
        // name sorts first.
        EXPECT_EQ(s_Children[2].GetRuntimeTypeIndex(), s_Base.GetRuntimeTypeIndex() + 1);
        EXPECT_EQ(s_Children[3].GetRuntimeTypeIndex(), s_Children[0].GetRuntimeTypeIndex() + 1);
        EXPECT_TRUE(s_Children[3].IsDerivedFrom(&s_Base));
        // MiddleChild at b+3 lies outside Zulu's range, which holds just b+4. Being neighbours in
        // the numbering does not make classes related.
        EXPECT_FALSE(s_Children[3].IsDerivedFrom(&s_Children[1]));
        // The count includes the class itself: the base, three children and one grandchild.
        EXPECT_EQ(s_Base.GetDescendantCount(), 5u);
    }

    // A reference field's type string asked for before its class is registered (a tree built
    // while a module was not yet up) must not stay "PPtr<>" once the class is there.
    TEST_F(ObjectModel, NamesAskedBeforeRegistrationFollowTheRegisteredName)
    {
        static Kolvi::Type s_Early;
        // The unnamed state can be seen only once per process; later runs check just the final
        // names.
        if (!s_Early.IsRegistered())
        {
            // Asking now matters: if the string were built once and kept, this call would fix the
            // empty name for good and the check after registration would fail.
            EXPECT_STREQ(s_Early.GetPPtrTypeName(), "PPtr<>");
            EXPECT_STREQ(s_Early.GetFullName(), "");
            TypeRegistrationDesc desc;
            desc.type = &s_Early;
            desc.base = TypeOf<Object>();
            desc.className = "EarlyNamedTest";
            desc.classNamespace = "Tests";
            desc.persistentTypeID = 91011;
            desc.isAbstract = true;
            ASSERT_TRUE(RegisterObjectType(desc));
        }
        // The reference type string carries the bare class name, while the full name puts the
        // namespace and a dot in front of it.
        EXPECT_STREQ(s_Early.GetPPtrTypeName(), "PPtr<EarlyNamedTest>");
        EXPECT_STREQ(s_Early.GetFullName(), "Tests.EarlyNamedTest");
    }

    TEST_F(ObjectModel, RegistrationRefusesDuplicates)
    {
        static Kolvi::Type s_Duplicate;
        TypeRegistrationDesc desc;
        desc.type = &s_Duplicate;
        desc.base = TypeOf<Object>();
        // SetUp has already registered this name, so the first attempt must fail on the name
        // alone.
        desc.className = "TestTexture";
        EXPECT_FALSE(RegisterObjectType(desc)) << "name taken";
        // An unused name, so that the second refusal can come only from the persistent ID, which
        // TestTexture holds.
        desc.className = "UniqueNameForDuplicateTest";
        desc.persistentTypeID = 91001;
        EXPECT_FALSE(RegisterObjectType(desc)) << "persistent ID taken";
        // A refused registration leaves the type untouched, which also allows the same type to be
        // offered twice here.
        EXPECT_FALSE(s_Duplicate.IsRegistered());
    }

    TEST_F(ObjectModel, UnregisteredPlaceholderIsMadeOncePerID)
    {
        const Kolvi::Type* a = GetOrCreateUnregisteredType(777777);
        ASSERT_NE(a, nullptr);
        EXPECT_STREQ(a->GetName(), "[UNREGISTERED]");
        EXPECT_EQ(a->GetPersistentTypeID(), 777777);
        EXPECT_EQ(GetOrCreateUnregisteredType(777777), a);
        EXPECT_NE(GetOrCreateUnregisteredType(777778), a);
        // A negative ID gets no placeholder. On the next line an ID that belongs to a registered
        // class gives that class and not a new placeholder.
        EXPECT_EQ(GetOrCreateUnregisteredType(-1), nullptr);
        EXPECT_EQ(GetOrCreateUnregisteredType(91001), TypeOf<TestTexture>());
    }

    TEST_F(ObjectModel, FindAllDerivedObjectsSortsByInstanceID)
    {
        Object* a = Object::Produce<TestTexture>();
        Object* b = Object::Produce<TestTexture2D>();
        Object* c = Object::Produce<TestAudio>();
        std::vector<Object*> found;
        Object::FindAllDerivedObjects(TypeOf<TestTexture>(), found, true);
        ASSERT_EQ(found.size(), 2u);
        // Ascending order puts the later object first, because run-time IDs count down: with a at
        // -12 and b at -14, b is the smaller.
        EXPECT_EQ(found[0], b);
        EXPECT_EQ(found[1], a);
        found.clear();
        Object::FindAllDerivedObjects(TypeOf<TestAsset>(), found, false);
        // Exact only if no TestAsset-derived object survives from an earlier test, so tests in
        // this process must destroy what they produce.
        EXPECT_EQ(found.size(), 3u);
        Object::DestroyAndFree(a);
        Object::DestroyAndFree(b);
        Object::DestroyAndFree(c);
    }

    TEST_F(ObjectModel, FlagsWordKeepsLabelHideFlagsPersistenceAndType)
    {
        // Zero asks for a new run-time ID. The label differs from Produce's default, so the check
        // below shows that the caller's label reached the flags word.
        Object* object = Object::Produce(TypeOf<TestAudio>(), 0, kMemResource);
        ASSERT_NE(object, nullptr);
        object->SetHideFlags(kHideAndDontSave);
        Object::SetPersistent(object, true);
        EXPECT_EQ(object->GetMemoryLabel(), kMemResource);
        // kHideAndDontSave is 1 + 4 + 8 + 16 + 32 = 61.
        EXPECT_EQ(object->GetHideFlags(), 61u);
        // The keep bit is bit 15, which is hide flag 4 (kDontSaveInEditor) shifted up by 13. It is
        // therefore set as part of the hide flags and not separately.
        EXPECT_NE(object->GetFlagsWord() & Object::kKeepBit, 0u);
        EXPECT_TRUE(object->IsPersistent());
        EXPECT_EQ(object->GetRuntimeTypeIndex(), TypeOf<TestAudio>()->GetRuntimeTypeIndex());
        // Replaces the whole hide-flag field instead of adding to it: 64 shifted up by 13 is bit
        // 19, and the earlier 61 must be gone.
        object->SetHideFlags(kDontAllowDestruction);
        EXPECT_EQ(object->GetFlagsWord() & (0x7Fu << 13), 1u << 19);
        // Cleared before destruction, because the persistent manager's hook is called for
        // persistent objects and this one never came from a file.
        Object::SetPersistent(object, false);
        Object::DestroyAndFree(object);
    }

    TEST_F(ObjectModel, EventsReachCallbacksAndDestroyIsAnnounced)
    {
        struct Log
        {
            std::vector<int> kinds;
        } log;
        // The callback type is a plain function pointer, so the lambda captures nothing and
        // reaches the log through the user data.
        ObjectEventCallback callback = [](void* user, Object*, int kind)
        { static_cast<Log*>(user)->kinds.push_back(kind); };
        Object* object = Object::Produce<TestTexture>();
        object->AddEvent(callback, &log);
        object->AddEvent(callback, &log); // added once
        EXPECT_TRUE(object->HasEvent(callback, &log));
        object->InvokeEvent(kObjectEventBecameVisible);
        Object::DestroyAndFree(object);
        // One entry for each event shows that the repeated AddEvent was ignored, and the last
        // entry shows that callbacks are still attached when destruction is announced. The log
        // must outlive the object for this.
        EXPECT_EQ(log.kinds, (std::vector<int>{kObjectEventBecameVisible, kObjectEventDestroy}));
    }

    TEST_F(ObjectModel, NamedObjectRenamesAndCreateFromCodeAwakes)
    {
        TestTexture* texture = CreateObjectFromCode<TestTexture>();
        ASSERT_NE(texture, nullptr);
        // CreateObjectFromCode runs Reset and then AwakeFromLoad, so the object arrives already
        // awoken, exactly once.
        EXPECT_EQ(texture->awakeCount, 1);
        EXPECT_STREQ(texture->GetName(), "");
        texture->SetName("Brush");
        EXPECT_STREQ(texture->GetName(), "Brush");
        // A null name is taken as an empty one, so GetName still returns a usable string.
        texture->SetName(nullptr);
        EXPECT_STREQ(texture->GetName(), "");
        Object::DestroyAndFree(texture);
    }

    TEST_F(ObjectModel, OperationRestrictionsReturnThePreviousBits)
    {
        uint32_t previous = SetObjectOperationRestrictions(kDisallowImmediateDestruction);
        EXPECT_EQ(GetObjectOperationRestrictions(), kDisallowImmediateDestruction);
        // Puts the earlier bits back and checks the returned value in one step. Without this the
        // restriction would stay in force for later tests.
        EXPECT_EQ(SetObjectOperationRestrictions(previous), kDisallowImmediateDestruction);
    }

    TEST_F(ObjectModel, DestroyedObjectLetsGoOfItsManagedWrapper)
    {
        // Static because member functions of a local class cannot use the enclosing function's
        // automatic variables. It therefore has to be cleared for a repeated run.
        static std::vector<std::pair<void*, int32_t>> s_Released;
        s_Released.clear();
        struct RecordingWrappers : ScriptingWrapperService
        {
            // A fixed handle that differs from -1, the value that means no handle, so its way
            // through the object can be followed.
            int32_t AcquireHandle(ScriptingObjectPtr) override { return 77; }
            void ReleaseWrapper(ScriptingObjectPtr wrapper, int32_t handle) override
            {
                s_Released.emplace_back(wrapper, handle);
            }
        } wrappers;
        ScopedService<ScriptingWrapperService> installed(&wrappers);
        // Only the addresses matter: they serve as two distinct wrappers, and the recording
        // service does not read or write through them.
        int wrapperA = 0, wrapperB = 0;
        Object* object = Object::Produce<TestTexture>();
        object->SetCachedScriptingObject(&wrapperA);
        EXPECT_EQ(object->GetCachedScriptingObjectHandle(), 77);
        // Replacing a wrapper releases the old one at once, before the object is destroyed.
        object->SetCachedScriptingObject(&wrapperB);
        ASSERT_EQ(s_Released.size(), 1u);
        EXPECT_EQ(s_Released[0].first, &wrapperA);
        Object::DestroyAndFree(object);
        ASSERT_EQ(s_Released.size(), 2u);
        EXPECT_EQ(s_Released[1].first, &wrapperB);
        // Destruction hands back the handle that was acquired for the second wrapper, together
        // with that wrapper.
        EXPECT_EQ(s_Released[1].second, 77);
    }

    TEST_F(ObjectModel, InstanceIDSitsRightAfterTheDispatchPointer)
    {
        Object* object = Object::Produce<TestTexture>();
        int32_t stored;
        // Reads the ID at its raw byte offset, 8, which is the size of the dispatch pointer on a
        // 64-bit platform. A field placed before m_InstanceID, or a different pointer size, would
        // break code that relies on this offset. The copy avoids reading through a wrongly typed
        // pointer.
        std::memcpy(&stored, reinterpret_cast<const char*>(object) + Object::GetOffsetOfInstanceIdMember(),
                    sizeof(stored));
        EXPECT_EQ(stored, object->GetInstanceID());
        Object::DestroyAndFree(object);
    }

    // At namespace scope because the class callbacks below capture nothing and need a log they can
    // all reach.
    std::vector<std::string> g_ClassCallbackLog;

    class InitOrderFirst : public Object
    {
        DECLARE_OBJECT_CLASS(InitOrderFirst, Object)
      public:
        InitOrderFirst(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    };
    class InitOrderSecond : public Object
    {
        DECLARE_OBJECT_CLASS(InitOrderSecond, Object)
      public:
        InitOrderSecond(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    };
    // This class has the higher persistent ID, 91101 against 91100, and it alone of the two has a
    // post-initialize callback; the other passes null.
    IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(
        InitOrderFirst, "InitOrderFirst", "Core", 91101, [] { g_ClassCallbackLog.push_back("init first"); },
        [] { g_ClassCallbackLog.push_back("post first"); }, [] { g_ClassCallbackLog.push_back("cleanup first"); })
    IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(
        InitOrderSecond, "InitOrderSecond", "Core", 91100, [] { g_ClassCallbackLog.push_back("init second"); }, nullptr,
        [] { g_ClassCallbackLog.push_back("cleanup second"); })

    // Class callbacks run for every registered class of the process, so this
    // runs in a forked child.
    int RunClassCallbacks()
    {
        RegisterObjectModelClasses();
        // Registered in the opposite order to their IDs, so the log shows that the ID decides the
        // order and not the registration.
        RegisterClass_InitOrderFirst();
        RegisterClass_InitOrderSecond();
        TypeManager::InitializeAllTypes();
        TypeManager::InitializeAllTypes(); // once per class
        // Cleanup runs from the highest ID down, so 91101 is cleaned up before 91100.
        TypeManager::CleanupAllTypes();
        const std::vector<std::string> expected = {"init second", "init first", "post first", "cleanup first",
                                                   "cleanup second"};
        // The log goes to standard error for diagnosis. The result becomes the child's exit code,
        // which is all the parent checks.
        if (g_ClassCallbackLog != expected)
        {
            for (const std::string& entry : g_ClassCallbackLog)
                std::fprintf(stderr, "%s\n", entry.c_str());
            return 1;
        }
        return 0;
    }

    TEST(TypeManagerClassCallbacks, RunInPersistentIDOrderOnceAndCleanUpInReverse)
    {
        // In this style the child starts the test binary afresh and runs just this test, so it
        // does not inherit the registrations and threads of the parent process.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // _Exit ends the child at once, without static destructors or exit handlers, so the exit
        // code reflects RunClassCallbacks alone.
        EXPECT_EXIT(std::_Exit(RunClassCallbacks()), ::testing::ExitedWithCode(0), "");
    }

} // namespace
