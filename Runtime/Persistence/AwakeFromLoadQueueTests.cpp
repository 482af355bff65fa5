/*
 * Checks in which order and under which conditions AwakeFromLoadQueue wakes objects. Small
 * recording classes append their instance ID to a shared list when woken and log a snapshot when
 * their consistency check runs, so a test compares lists instead of looking inside the queue. The
 * fixture registers these classes, gives some of them a queue index of their own and installs a
 * scripting service that answers execution orders from a map. Because the records are globals,
 * they have to be cleared before each case that reads them.
 */
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/ScriptLoadingService.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Scripting/ThreadScriptContext.h"
#include "Runtime/Persistence/TransferUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace
{
    // Instance IDs in the order the objects woke. SetUp clears it, and tests that run several
    // rounds clear it again so that the expected list holds one round.
    std::vector<int32_t> s_AFQWoken;
    // Per consistency check: the object, how many objects had woken by then, and whether
    // SendMessage was allowed.
    struct AFQCheck
    {
        int32_t id;
        // The length of s_AFQWoken at the moment of the check. Zero in every record shows that the
        // whole repair pass ended before the first wake.
        size_t wokenBefore;
        bool sendMessageAllowed;
    };
    // Not cleared by SetUp: the test that reads it clears it at the start of each case.
    std::vector<AFQCheck> s_AFQChecked;
    // Holds just the scripts that differ from the default; a script without an entry has order 0.
    std::map<int32_t, int32_t> s_AFQExecutionOrder;

    int32_t AFQExecutionOrder(Object& script)
    {
        // Looks up with find, so asking for an order does not add an entry to the map.
        auto it = s_AFQExecutionOrder.find(script.GetInstanceID());
        return it == s_AFQExecutionOrder.end() ? 0 : it->second;
    }

// Each generated class calls Super first and records only when it is the object's exact type. An
// AFQDerivedRigidbody therefore passes through the AFQRigidbody override as well, yet leaves one
// ID in the list instead of two.
#define AFQ_RECORDING_CLASS(Name, Base)                                                                                \
    class Name : public Base                                                                                           \
    {                                                                                                                  \
        DECLARE_OBJECT_CLASS(Name, Base)                                                                               \
      public:                                                                                                          \
        Name(MemLabelId label, ObjectCreationMode mode) : Base(label, mode) {}                                         \
        void AwakeFromLoad(AwakeFromLoadMode mode) override                                                            \
        {                                                                                                              \
            Super::AwakeFromLoad(mode);                                                                                \
            if (GetType() == TypeOf<Name>()) /* once, not again from a derived class */                                \
                s_AFQWoken.push_back(GetInstanceID());                                                                 \
        }                                                                                                              \
        void CheckConsistency() override                                                                               \
        {                                                                                                              \
            Super::CheckConsistency();                                                                                 \
            if (GetType() == TypeOf<Name>())                                                                           \
                s_AFQChecked.push_back(AFQCheck{GetInstanceID(), s_AFQWoken.size(),                                    \
                                                (GetObjectOperationRestrictions() & kDisallowSendMessage) == 0});      \
        }                                                                                                              \
    };

    // The base class decides the queue of a class without an entry of its own: AFQAsset falls to
    // 7, AFQManager to 0 and AFQComponent to 16. The others get exact entries in SetUp, apart from
    // AFQDerivedRigidbody, which is there to show that it does not inherit one.
    AFQ_RECORDING_CLASS(AFQAsset, NamedObject)
    AFQ_RECORDING_CLASS(AFQShader, NamedObject)
    AFQ_RECORDING_CLASS(AFQMaterial, NamedObject)
    AFQ_RECORDING_CLASS(AFQScript, NamedObject)
    AFQ_RECORDING_CLASS(AFQManager, GameManager)
    AFQ_RECORDING_CLASS(AFQComponent, Kolvi::Component)
    AFQ_RECORDING_CLASS(AFQRigidbody, Kolvi::Component)
    AFQ_RECORDING_CLASS(AFQDerivedRigidbody, AFQRigidbody)
#undef AFQ_RECORDING_CLASS

    // A game object that, when woken, looks at another game object's activity (as a child
    // asking its parent would).
    GameObject* s_AFQWatched = nullptr;
    // -1 until a watcher has asked, then 0 or 1, so a watcher that never woke cannot be mistaken
    // for an inactive answer.
    int s_AFQWatchedActive = -1;
    // The first half of the thread's script context as the watcher found it while waking.
    void* s_AFQContextSeen = nullptr;
    // It derives from GameObject, but queue entries count for the exact class only, so SetUp has
    // to enter it in queue 1 by hand to make it share a queue with the game object it watches.
    class AFQWatcherObject : public GameObject
    {
        DECLARE_OBJECT_CLASS(AFQWatcherObject, GameObject)
      public:
        AFQWatcherObject(MemLabelId label, ObjectCreationMode mode) : GameObject(label, mode) {}
        void AwakeFromLoad(AwakeFromLoadMode mode) override
        {
            // Asked before Super::AwakeFromLoad, so the answer shows the state the queue had
            // prepared before this object did any waking of its own. Tests interested only in the
            // context leave s_AFQWatched null.
            if (s_AFQWatched != nullptr)
                s_AFQWatchedActive = s_AFQWatched->IsActive() ? 1 : 0;
            s_AFQContextSeen = GetThreadScriptContext().first;
            Super::AwakeFromLoad(mode);
        }
    };

    IMPLEMENT_REGISTER_CLASS(AFQWatcherObject, "AFQWatcherObject", 29109)
    IMPLEMENT_REGISTER_CLASS(AFQAsset, "AFQAsset", 29101)
    IMPLEMENT_REGISTER_CLASS(AFQShader, "AFQShader", 29102)
    IMPLEMENT_REGISTER_CLASS(AFQMaterial, "AFQMaterial", 29103)
    IMPLEMENT_REGISTER_CLASS(AFQScript, "AFQScript", 29104)
    IMPLEMENT_REGISTER_CLASS(AFQManager, "AFQManager", 29105)
    IMPLEMENT_REGISTER_CLASS(AFQComponent, "AFQComponent", 29106)
    IMPLEMENT_REGISTER_CLASS(AFQRigidbody, "AFQRigidbody", 29107)
    IMPLEMENT_REGISTER_CLASS(AFQDerivedRigidbody, "AFQDerivedRigidbody", 29108)

    class AwakeFromLoadQueueTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The engine classes come first because the test classes derive from them, and the
            // queue indices come last because they are looked up by registered type.
            RegisterObjectModelClasses();
            RegisterClass_AFQAsset();
            RegisterClass_AFQShader();
            RegisterClass_AFQMaterial();
            RegisterClass_AFQScript();
            RegisterClass_AFQManager();
            RegisterClass_AFQComponent();
            RegisterClass_AFQRigidbody();
            RegisterClass_AFQDerivedRigidbody();
            RegisterClass_AFQWatcherObject();
            AwakeFromLoadQueue::RegisterAwakeQueueIndices();
            // Stand-ins for the engine classes with a fixed queue of their own.
            AwakeFromLoadQueue::RegisterQueueIndex(TypeOf<AFQShader>(), 4);
            AwakeFromLoadQueue::RegisterQueueIndex(TypeOf<AFQMaterial>(), 5);
            AwakeFromLoadQueue::RegisterQueueIndex(TypeOf<AFQRigidbody>(), 11);
            AwakeFromLoadQueue::RegisterQueueIndex(TypeOf<AFQScript>(), AwakeFromLoadQueue::kScriptQueue);
            // Puts the watcher beside GameObject in queue 1; in different queues the queue number,
            // not ID or insertion order, would decide which of the two wakes first.
            AwakeFromLoadQueue::RegisterQueueIndex(TypeOf<AFQWatcherObject>(), 1);
            // The hooks the process installed come back afterwards (other suites of the
            // binary load through them).
            m_Saved = &ScriptLoadingService::Get();
            // The installed service is a member of this fixture, so it has to be replaced again
            // before the fixture is destroyed.
            ScriptLoadingService::Set(&m_Ordering);
            s_AFQWoken.clear();
            s_AFQExecutionOrder.clear();
        }
        void TearDown() override
        {
            // Takes m_Ordering out of use while it still exists, before the objects are freed.
            ScriptLoadingService::Set(m_Saved);
            // Goes by ID and not by pointer: a test may already have destroyed one of its objects,
            // and the lookup then gives null and skips it.
            for (int32_t id : created)
                if (Object* o = Object::IDToPointer(id))
                    Object::DestroyAndFree(o);
        }
        // Produces an object and notes its ID, so TearDown frees it even when an assertion ends
        // the test early.
        template <class T> T* Make()
        {
            T* o = Object::Produce<T>();
            created.push_back(o->GetInstanceID());
            return o;
        }
        std::vector<int32_t> created;
        // Overrides the execution order alone; the remaining hooks keep the behaviour of the null
        // service.
        class ExecutionOrders : public NullScriptLoadingService
        {
          public:
            int32_t ScriptExecutionOrder(Object& object) override { return AFQExecutionOrder(object); }
        };
        ExecutionOrders m_Ordering;
        ScriptLoadingService* m_Saved = nullptr;
    };

    TEST_F(AwakeFromLoadQueueTest, ClassesGoToTheirQueues)
    {
        // One row per way to reach a queue: through an exact entry or through the fallback for
        // managers, assets and components.
        struct Case
        {
            const Kolvi::Type* type;
            int queue;
        };
        const Case cases[] = {
            {TypeOf<AFQManager>(), 0},           // manager
            {TypeOf<GameObject>(), 1},           // exact entry
            {TypeOf<AFQShader>(), 4},            // exact entry
            {TypeOf<AFQMaterial>(), 5},          // exact entry
            {TypeOf<AFQAsset>(), 7},             // other asset
            {TypeOf<AFQRigidbody>(), 11},        // exact entry
            {TypeOf<AFQDerivedRigidbody>(), 16}, // entries are not inherited: plain component
            {TypeOf<AFQComponent>(), 16},        // other component
            {TypeOf<AFQScript>(), 20},           // exact entry
        };
        // The type name is added to the message because the numbers alone would not tell which row
        // failed.
        for (const Case& c : cases)
            EXPECT_EQ(c.queue, AwakeFromLoadQueue::GetQueueIndex(c.type)) << c.type->GetName();
    }

    // Objects added in mixed order wake by queue: manager, shader, material, asset, rigid
    // body, components, scripts. Within a queue the persistent manager wakes by ascending ID.
    TEST_F(AwakeFromLoadQueueTest, WakesInClassPriorityOrder)
    {
        // Runs the same objects through both entry points. Objects of the first round stay alive
        // until TearDown, but they are not in the second round's queue.
        for (bool persistent : {true, false})
        {
            SCOPED_TRACE(persistent ? "PersistentManagerAwakeFromLoad" : "AwakeFromLoad");
            s_AFQWoken.clear();
            // Made and added with the script first and the manager last, so neither creation order
            // nor insertion order happens to give the expected result.
            Object* script = Make<AFQScript>();
            Object* component = Make<AFQComponent>();
            Object* derivedBody = Make<AFQDerivedRigidbody>();
            Object* material = Make<AFQMaterial>();
            Object* body = Make<AFQRigidbody>();
            Object* asset = Make<AFQAsset>();
            Object* shader = Make<AFQShader>();
            Object* manager = Make<AFQManager>();

            AwakeFromLoadQueue queue(kMemTempAlloc);
            for (Object* o : {script, component, derivedBody, material, body, asset, shader, manager})
                queue.Add(*o);
            if (persistent)
                queue.PersistentManagerAwakeFromLoad(kDidLoadFromDisk | kDidLoadThreaded);
            else
                queue.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);

            // component and derivedBody share queue 16: ascending ID when sorted, else as added.
            int32_t first = component->GetInstanceID(), second = derivedBody->GetInstanceID();
            // Only the persistent entry sorts by ID. With component 20 and derivedBody 18, for
            // example, it wakes 18 and then 20, while the unsorted entry keeps the insertion order
            // 20, 18.
            if (persistent && second < first)
                std::swap(first, second);
            // By queue number this is 0, 4, 5, 7, 11, 16, 16, 20.
            const std::vector<int32_t> expected = {manager->GetInstanceID(),
                                                   shader->GetInstanceID(),
                                                   material->GetInstanceID(),
                                                   asset->GetInstanceID(),
                                                   body->GetInstanceID(),
                                                   first,
                                                   second,
                                                   script->GetInstanceID()};
            EXPECT_EQ(expected, s_AFQWoken);
        }
    }

    // Objects read from disk are repaired (CheckConsistency) before any of them wakes, on
    // every load entry; objects made otherwise are not checked by the queue.
    TEST_F(AwakeFromLoadQueueTest, LoadedObjectsAreRepairedBeforeAnyWakes)
    {
        // The three ways a loaded object can be woken, and one instantiation as the
        // counterexample.
        enum class Entry
        {
            Persistent,
            Scene,
            Single,
            Instantiated
        };
        for (Entry entry : {Entry::Persistent, Entry::Scene, Entry::Single, Entry::Instantiated})
        {
            SCOPED_TRACE(int(entry));
            s_AFQWoken.clear();
            s_AFQChecked.clear();
            // The script is objects[0], the one that the Single case wakes on its own.
            std::vector<Object*> objects = {Make<AFQScript>(), Make<AFQComponent>(), Make<AFQAsset>(),
                                            Make<AFQManager>()};
            AwakeFromLoadQueue queue(kMemTempAlloc);
            for (Object* o : objects)
                queue.Add(*o);
            // Loading from disk is what triggers the repair pass; the same AwakeFromLoad call in
            // the Instantiated case runs without this bit and must record no check.
            const int loaded = kDidLoadFromDisk | kDidLoadThreaded;
            if (entry == Entry::Persistent)
                queue.PersistentManagerAwakeFromLoad(loaded);
            else if (entry == Entry::Scene)
                queue.AwakeFromLoad(loaded);
            else if (entry == Entry::Single)
                AwakeFromLoadQueue::AwakeSingleObject(*objects[0], loaded);
            else
                queue.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);

            // With four objects this gives 4 checks for Persistent and Scene, 1 for Single and 0
            // for Instantiated.
            const size_t expected = entry == Entry::Instantiated ? 0 : entry == Entry::Single ? 1 : objects.size();
            // Has to hold before the loop below means anything, since a loop over an empty list
            // would pass without testing.
            ASSERT_EQ(s_AFQChecked.size(), expected);
            for (const AFQCheck& check : s_AFQChecked)
            {
                EXPECT_EQ(check.wokenBefore, 0u);
                // Consistency repair must run with SendMessage disallowed, because other objects
                // of the batch may not be repaired yet.
                EXPECT_FALSE(check.sendMessageAllowed);
            }
            // Instantiated objects skip the check but still wake, so all four are expected there
            // too.
            EXPECT_EQ(s_AFQWoken.size(), entry == Entry::Single ? 1u : objects.size());
            // The restriction must be lifted again once the queue is done; left set, it would
            // affect whatever runs next on this thread.
            EXPECT_EQ(GetObjectOperationRestrictions() & kDisallowSendMessage, 0u);
        }
    }

    TEST_F(AwakeFromLoadQueueTest, ShaderWakesBeforeMaterialInEitherInsertionOrder)
    {
        // The expected list is the same for both orders, so the queue index must decide and not
        // the order of the Add calls.
        for (bool materialFirst : {true, false})
        {
            s_AFQWoken.clear();
            Object* shader = Make<AFQShader>();
            Object* material = Make<AFQMaterial>();
            AwakeFromLoadQueue queue;
            if (materialFirst)
                queue.Add(*material);
            queue.Add(*shader);
            if (!materialFirst)
                queue.Add(*material);
            queue.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            EXPECT_EQ((std::vector<int32_t>{shader->GetInstanceID(), material->GetInstanceID()}), s_AFQWoken);
        }
    }

    TEST_F(AwakeFromLoadQueueTest, ScriptsOrderByExecutionOrderThenInstanceID)
    {
        Object* a = Make<AFQScript>();
        Object* b = Make<AFQScript>();
        Object* early = Make<AFQScript>();
        // Below the default of 0 that a and b get, so this script has to come first although it is
        // added last.
        s_AFQExecutionOrder[early->GetInstanceID()] = -100;
        // Makes the test independent of the direction in which instance IDs are handed out.
        if (b->GetInstanceID() < a->GetInstanceID())
            std::swap(a, b); // a: lower ID

        AwakeFromLoadQueue instantiate;
        for (Object* o : {a, b, early})
            instantiate.Add(*o);
        instantiate.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        // Equal order: higher instance ID first.
        EXPECT_EQ((std::vector<int32_t>{early->GetInstanceID(), b->GetInstanceID(), a->GetInstanceID()}), s_AFQWoken);

        // Loading from disk ignores execution order: ascending instance ID.
        s_AFQWoken.clear();
        // A second queue over the same live objects; only the entry point and the order of adding
        // change.
        AwakeFromLoadQueue load;
        for (Object* o : {b, early, a})
            load.Add(*o);
        load.PersistentManagerAwakeFromLoad(kDidLoadFromDisk | kDidLoadThreaded);
        // The ID of early may lie on either side of the other two, so the expected list is sorted
        // instead of written down.
        std::vector<int32_t> ascending = {a->GetInstanceID(), b->GetInstanceID(), early->GetInstanceID()};
        std::sort(ascending.begin(), ascending.end());
        EXPECT_EQ(ascending, s_AFQWoken);
    }

    TEST_F(AwakeFromLoadQueueTest, ObjectDestroyedAfterQueueingIsSkipped)
    {
        Object* kept = Make<AFQAsset>();
        Object* doomed = Make<AFQAsset>();
        AwakeFromLoadQueue queue;
        queue.Add(*kept);
        queue.Add(*doomed);
        // The queued item still holds the pointer and the ID of the freed object, so the queue has
        // to notice the loss before it touches the pointer.
        Object::DestroyAndFree(doomed);
        queue.PersistentManagerAwakeFromLoad(kDidLoadFromDisk | kDidLoadThreaded);
        EXPECT_EQ(std::vector<int32_t>{kept->GetInstanceID()}, s_AFQWoken);
    }

    // Loading overwrites a game object's stored activity without touching its cached state; a
    // load (mode 3) must forget the cache before anyone in the queue asks, an instantiation
    // (mode 4) keeps it.
    TEST_F(AwakeFromLoadQueueTest, LoadResetsCachedActivationStateBeforeWaking)
    {
        struct Case
        {
            bool persistent;
            int mode;
            int expectedActive;
        };
        // The stored state is inactive in both rows; the expected value tells whether the watcher
        // sees the stored state (0) or the cached one (1).
        const Case cases[] = {
            {true, kDidLoadFromDisk | kDidLoadThreaded, 0},
            {false, kInstantiateOrCreateFromCodeAwakeFromLoad, 1},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.mode);
            // Serves only as the source of bytes that describe an inactive game object.
            GameObject* inactive = Make<GameObject>();
            inactive->SetActive(false);
            std::vector<uint8_t> bytes;
            WriteObjectToVector(*inactive, bytes);

            // The watcher must wake first, also when the queue is sorted by instance ID: watch
            // the one of two game objects whose ID sorts after the watcher's.
            GameObject* before = Make<GameObject>();
            // Made between the two candidates, so one of them has an ID above the watcher's
            // whether IDs rise or fall. With 10, 12, 14 the choice is after; with 14, 12, 10 it is
            // before.
            AFQWatcherObject* watcher = Make<AFQWatcherObject>();
            GameObject* after = Make<GameObject>();
            GameObject* watched = before->GetInstanceID() > watcher->GetInstanceID() ? before : after;

            ASSERT_TRUE(watched->IsActive()); // cached as active
            // Replaces the stored activity in place without waking the object, which leaves stored
            // and cached state in disagreement until the queue runs.
            ReadObjectFromVector(*watched, bytes);
            ASSERT_FALSE(watched->IsSelfActive());
            s_AFQWatched = watched;
            s_AFQWatchedActive = -1;

            AwakeFromLoadQueue queue;
            // Added first for the unsorted entry, where insertion order decides; the sorted entry
            // relies on the choice of IDs above.
            queue.Add(*watcher);
            queue.Add(*watched);
            if (c.persistent)
                queue.PersistentManagerAwakeFromLoad(c.mode);
            else
                queue.AwakeFromLoad(c.mode);
            EXPECT_EQ(c.expectedActive, s_AFQWatchedActive);
        }
    }

    // With the scripting bridge's hooks, every object wakes without the context of the code
    // that started the load, and that code gets its context back afterwards.
    TEST_F(AwakeFromLoadQueueTest, ObjectsWakeWithTheThreadScriptContextHidden)
    {
        class ContextHiding : public NullScriptLoadingService
        {
          public:
            void* SaveAndClearScriptContext() override { return SaveAndClearThreadScriptContext(); }
            void RestoreScriptContext(void* saved) override { RestoreThreadScriptContext(saved); }
        };
        // Static because TearDown puts the earlier service back only after this body has ended,
        // and the installed pointer must stay valid until then.
        static ContextHiding s_ContextHiding;
        ScriptLoadingService::Set(&s_ContextHiding);
        // Only its address is used, as a context that is recognisably not null.
        int caller = 0;
        // An earlier test may have left a pointer here to an object that its TearDown freed.
        s_AFQWatched = nullptr;
        AFQWatcherObject* watcher = Make<AFQWatcherObject>();
        struct Case
        {
            bool queued;
            void* context;
        };
        // Covers the direct and the queued path with a context set, and a caller that had none,
        // which must get null back.
        for (const Case& c : {Case{false, &caller}, Case{true, &caller}, Case{false, nullptr}})
        {
            SetThreadScriptContext({c.context, c.context});
            // A value no context can have here, so the null expected below proves that the watcher
            // ran and overwrote it.
            s_AFQContextSeen = &s_AFQContextSeen;
            if (c.queued)
            {
                AwakeFromLoadQueue queue;
                queue.Add(*watcher);
                queue.AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            }
            else
                AwakeFromLoadQueue::AwakeSingleObject(*watcher, kDefaultAwakeFromLoad);
            EXPECT_EQ(s_AFQContextSeen, nullptr) << c.queued;
            // Both halves are compared, since restoring just one would leave the caller with a
            // mixed context.
            EXPECT_EQ(GetThreadScriptContext().first, c.context) << c.queued;
            EXPECT_EQ(GetThreadScriptContext().second, c.context) << c.queued;
        }
        // The context belongs to the thread and would otherwise keep pointing at the local
        // variable caller after the test.
        SetThreadScriptContext({});
    }
} // namespace
