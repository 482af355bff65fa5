/*
 * Implements the shared fixture for transform tests: it builds named objects, counts the messages
 * they receive, collects logged errors and checks a hierarchy record for consistency. SetUp saves
 * the installed services, puts a fake scene service in place and clears the shared logs; TearDown
 * destroys what is left and then restores the services. Objects carry a probe component whose
 * message callbacks feed the counters and an optional hook. Objects are remembered by instance id,
 * so a test may destroy them at will. The counters, the error list, the hook and the current scene
 * are global, so one fixture can be active at a time.
 */
#include "Runtime/Transform/TransformTestFixture.h"
#include "Runtime/Core/Services/SceneManagerServices.h"
#include "Runtime/Core/Services/TransformServices.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/RectTransform.h"

#include <functional>

namespace TransformTest
{
    namespace
    {
        // Has no behaviour of its own; it gives the message handler a type to attach callbacks to,
        // so that messages sent to an object can be observed.
        class TransformMessageProbe : public Kolvi::Component
        {
            DECLARE_OBJECT_CLASS(TransformMessageProbe, Kolvi::Component)
          public:
            TransformMessageProbe(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        };
        IMPLEMENT_REGISTER_CLASS(TransformMessageProbe, "TransformMessageProbe", 95100)

        FakeScene* g_CurrentScene = nullptr;

        // Counters are keyed by name, so receivers that share a name add to the same counter. A
        // missing entry starts at 0. The hook runs after the increment and therefore sees the
        // updated count.
        void Count(void* receiver, const char* what)
        {
            Kolvi::Component* component = static_cast<Kolvi::Component*>(receiver);
            const std::string name = component->GetName();
            ReceivedMessages()[name][what]++;
            // An empty std::function tests false, and calling it would throw.
            if (MessageHook())
                MessageHook()(name, what);
        }

        void CaptureErrors(const LogEntry& entry, LogType type, bool)
        {
            // Other log types are dropped, so a test that expects an empty list is not disturbed
            // by warnings.
            if (type == kLogTypeError)
                LoggedErrors().push_back(entry.message);
        }
    } // namespace

    // The result is only a handle: there is no KolviScene behind it. It has to be cast back to
    // FakeScene before use, as the fake service below does.
    KolviScene* AsScene(FakeScene& scene)
    {
        return reinterpret_cast<KolviScene*>(&scene);
    }

    namespace
    {
        // New roots join the fixture's current fake scene.
        class FakeSceneService : public NullTransformSceneService
        {
          public:
            // Gives null when no fixture is active, because TearDown clears the pointer.
            KolviScene* SceneForNewRoot() override { return g_CurrentScene ? AsScene(*g_CurrentScene) : nullptr; }
            void AddRoot(KolviScene& scene, Transform& root) override
            {
                reinterpret_cast<FakeScene&>(scene).roots.PushBack(root);
            }
            // The list can unlink a root without knowing which scene holds it, so the scene
            // argument goes unused.
            void RemoveRoot(KolviScene&, Transform& root) override { TransformRootList::Remove(root); }
            uint64_t SceneHandle(const KolviScene& scene) override
            {
                return reinterpret_cast<const FakeScene&>(scene).handle;
            }
            uint64_t SceneCullingMask(const KolviScene& scene) override
            {
                return reinterpret_cast<const FakeScene&>(scene).cullingMask;
            }
        };
        FakeSceneService s_FakeScenes;
    } // namespace

    // A function-local static is built on first use, so it does not depend on the order in which
    // globals are initialised. Returning a reference lets tests and SetUp clear it.
    std::map<std::string, std::map<std::string, int>>& ReceivedMessages()
    {
        static std::map<std::string, std::map<std::string, int>> s_Messages;
        return s_Messages;
    }

    std::function<void(const std::string&, const char*)>& MessageHook()
    {
        static std::function<void(const std::string&, const char*)> s_Hook;
        return s_Hook;
    }

    std::vector<std::string>& LoggedErrors()
    {
        static std::vector<std::string> s_Errors;
        return s_Errors;
    }

    ::testing::AssertionResult HierarchyIsValid(Transform& anyInTree)
    {
        TransformAccess access = anyInTree.GetTransformAccess();
        TransformHierarchy* r = access.hierarchy;
        if (r == nullptr)
            return ::testing::AssertionFailure() << anyInTree.GetName() << " has no storage";
        Transform* root = r->transforms[0];
        if (root == nullptr || root->GetParent() != nullptr)
            return ::testing::AssertionFailure() << "slot 0 is not a root";

        // Expected pre-order with subtree sizes.
        std::vector<Transform*> order;
        std::map<Transform*, uint32_t> sizes;
        // Derives the expected layout from the child lists alone, without looking at the slot
        // links it will be compared with. A root A with children B and D, where B has a child C,
        // gives the order A, B, C, D with sizes 4, 2, 1, 1.
        std::function<uint32_t(Transform*)> visit = [&](Transform* t) -> uint32_t
        {
            order.push_back(t);
            uint32_t n = 1;
            for (Transform* child : t->GetChildren())
            {
                // Leaving early means no size is stored for t. The lookup further down then gives
                // 0, which cannot match a slot that counts itself.
                if (child->GetParent() != t)
                    return 0;
                n += visit(child);
            }
            sizes[t] = n;
            return n;
        };
        visit(root);

        // Shared by the walks over the used and the free chain, so a slot that is linked into both
        // is caught.
        std::vector<bool> used(r->capacity, false);
        int32_t slot = 0, previous = -1;
        for (size_t i = 0; i < order.size(); ++i)
        {
            // The sign is tested first, since -1 cast to unsigned would be reported as a huge slot
            // number.
            if (slot < 0 || uint32_t(slot) >= r->capacity)
                return ::testing::AssertionFailure() << "chain ends early at position " << i;
            if (used[slot])
                return ::testing::AssertionFailure() << "slot " << slot << " visited twice";
            used[slot] = true;
            Transform* t = r->transforms[slot];
            if (t != order[i])
                return ::testing::AssertionFailure()
                       << "position " << i << ": slot " << slot << " holds " << (t != nullptr ? t->GetName() : "null")
                       << ", expected " << order[i]->GetName();
            if (r->prevInDepthOrder[slot] != previous)
                return ::testing::AssertionFailure() << "slot " << slot << " has a wrong previous link";
            // The link must hold both ways: the slot names the transform, and the transform names
            // this record and slot.
            if (!(t->GetTransformAccessUnsynced() == TransformAccess{r, uint32_t(slot)}))
                return ::testing::AssertionFailure() << t->GetName() << " does not point back to its slot";
            int32_t expectedParent =
                t->GetParent() != nullptr ? int32_t(t->GetParent()->GetTransformAccessUnsynced().index) : -1;
            if (r->parentSlots[slot] != expectedParent)
                return ::testing::AssertionFailure() << t->GetName() << " has parent slot " << r->parentSlots[slot]
                                                     << ", expected " << expectedParent;
            if (r->subtreeSizes[slot] != sizes[t])
                return ::testing::AssertionFailure()
                       << t->GetName() << " has subtree size " << r->subtreeSizes[slot] << ", expected " << sizes[t];
            // Recomputes the flags from the stored scale, which catches a scale written without
            // refreshing them.
            if (r->transformTypes[slot] != ComputeTransformTypeFlags(r->localTRS[slot].s))
                return ::testing::AssertionFailure() << t->GetName() << " has stale type flags";
            previous = slot;
            slot = r->nextInDepthOrder[slot];
        }
        // Every expected transform has been seen by now, so a further link would mean surplus
        // slots in the chain.
        if (slot != -1)
            return ::testing::AssertionFailure() << "used chain does not end after " << order.size() << " slots";

        size_t freeCount = 0;
        previous = -1;
        // Free slots are chained through the same next and previous arrays as used ones and must
        // keep the same link rules.
        for (int32_t f = r->freeHead; f != -1; f = r->nextInDepthOrder[f])
        {
            if (f < 0 || uint32_t(f) >= r->capacity || used[f])
                return ::testing::AssertionFailure() << "free chain reaches slot " << f;
            if (r->prevInDepthOrder[f] != previous)
                return ::testing::AssertionFailure() << "free slot " << f << " has a wrong previous link";
            if (r->transforms[f] != nullptr)
                return ::testing::AssertionFailure() << "free slot " << f << " still names a transform";
            used[f] = true;
            previous = f;
            if (++freeCount > r->capacity)
                return ::testing::AssertionFailure() << "free chain loops";
        }
        // Together the chains must cover the record: with a capacity of 8, five used slots leave
        // exactly three free. A smaller sum means a slot was lost from both.
        if (order.size() + freeCount != r->capacity)
            return ::testing::AssertionFailure()
                   << order.size() << " used + " << freeCount << " free != capacity " << r->capacity;
        return ::testing::AssertionSuccess();
    }

    void Fixture::SetUp()
    {
        RegisterTransformModule();
        // The probe class and its callbacks are registered once per process, while SetUp runs for
        // every test.
        static bool s_ProbeRegistered = false;
        if (!s_ProbeRegistered)
        {
            s_ProbeRegistered = true;
            RegisterClass_TransformMessageProbe();
            MessageHandler& handler = GetMessageHandler();
            const Kolvi::Type* probe = TypeOf<TransformMessageProbe>();
            // The short word passed to Count is the key under which tests look up this message in
            // ReceivedMessages.
            handler.RegisterMessageCallback(probe, kTransformParentChanged,
                                            [](void* r, int32_t, MessageData&) { Count(r, "parent"); });
            handler.RegisterMessageCallback(probe, kTransformChildrenChanged,
                                            [](void* r, int32_t, MessageData&) { Count(r, "children"); });
            handler.RegisterMessageCallback(probe, kBeforeTransformParentChanged,
                                            [](void* r, int32_t, MessageData&) { Count(r, "before"); });
            handler.RegisterMessageCallback(probe, kRectTransformDimensionsChange,
                                            [](void* r, int32_t, MessageData&) { Count(r, "dimensions"); });
            handler.RegisterMessageCallback(probe, kRectTransformRemoved,
                                            [](void* r, int32_t, MessageData&) { Count(r, "removed"); });
        }
        // Saved before the hooks and the fake scenes are installed, so that TearDown can put back
        // what was there.
        m_PreviousScenes = &TransformSceneService::Get();
        m_PreviousHierarchy = &GameObjectHierarchyService::Get();
        m_PreviousClone = &CloneHierarchyService::Get();
        InstallTransformObjectModelHooks();
        g_CurrentScene = &m_Scene;
        // Set after the object model hooks, so the fake scenes are in force whatever those hooks
        // install.
        TransformSceneService::Set(&s_FakeScenes);
        ReceivedMessages().clear();
        LoggedErrors().clear();
        RegisterLogCallback(&CaptureErrors);
    }

    void Fixture::TearDown()
    {
        // Dropped first: destroying objects below can send messages, and the hook may refer to
        // locals of a test body that has already returned.
        MessageHook() = nullptr;
        UnregisterLogCallback(&CaptureErrors);
        // Roots are gathered before any is destroyed. Looking them up by id yields null for
        // objects the test has destroyed, and children are skipped because they go with their
        // root.
        std::vector<GameObject*> roots;
        for (int32_t id : m_Made)
        {
            GameObject* gameObject = dynamic_kolvi_object_cast<GameObject>(FindObjectByInstanceID(id));
            if (gameObject != nullptr && gameObject->GetParent() == nullptr)
                roots.push_back(gameObject);
        }
        // Runs while the fake scene service is still installed, since that service put these roots
        // into its list.
        for (GameObject* root : roots)
            GameObjectUtility::DestroyObjectHighLevel(root);
        m_ByName.clear();
        m_Made.clear();
        // What other fixtures installed (a scene manager's scene hooks, say) is theirs again.
        TransformSceneService::Set(m_PreviousScenes);
        g_CurrentScene = nullptr;
        GameObjectHierarchyService::Set(m_PreviousHierarchy);
        CloneHierarchyService::Set(m_PreviousClone);
    }

    // Creates an object with a Transform and a probe. Without a parent it stays a root in the fake
    // scene; with one, it keeps its local position under the new parent.
    Transform* Fixture::Make(const char* name, Transform* parent)
    {
        // The null pointer ends the variable list of component names.
        GameObject* gameObject =
            GameObjectUtility::CreateGameObject(name, "Transform", "TransformMessageProbe", nullptr);
        Transform* t = gameObject->QueryComponent<Transform>();
        if (parent != nullptr)
            t->SetParent(parent, Transform::kLocalPositionStays);
        // Reusing a name redirects Find to the newest object, but the older one stays in m_Made
        // and is still destroyed at the end.
        m_ByName[name] = t->GetInstanceID();
        m_Made.push_back(gameObject->GetInstanceID());
        return t;
    }

    Transform* Fixture::MakeRect(const char* name, Transform* parent)
    {
        GameObject* gameObject =
            GameObjectUtility::CreateGameObject(name, "RectTransform", "TransformMessageProbe", nullptr);
        // A RectTransform is found through its base type, so callers handle it like any other
        // Transform.
        Transform* t = gameObject->QueryComponent<Transform>();
        if (parent != nullptr)
            t->SetParent(parent, Transform::kLocalPositionStays);
        m_ByName[name] = t->GetInstanceID();
        m_Made.push_back(gameObject->GetInstanceID());
        return t;
    }

    // Destroys the whole GameObject and leaves its ids in both containers. That is harmless
    // because Find and TearDown look ids up and expect null.
    void Fixture::Destroy(Transform* transform)
    {
        GameObjectUtility::DestroyObjectIfAllowed(transform->GetGameObjectPtr());
    }

    // Gives null for a name that was never used as well as for an object that has been destroyed
    // since.
    Transform* Fixture::Find(const char* name)
    {
        auto it = m_ByName.find(name);
        if (it == m_ByName.end())
            return nullptr;
        return dynamic_kolvi_object_cast<Transform>(FindObjectByInstanceID(it->second));
    }
} // namespace TransformTest
