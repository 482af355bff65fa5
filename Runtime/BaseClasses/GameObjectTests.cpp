/*
 * Exercises game objects together with their components, activation, messaging, stored layout and
 * destruction rules, using small component classes registered just for the tests. The fixture
 * registers those classes, installs a parent map in place of the transform hierarchy, and destroys
 * what a test created when the test ends. Handlers append to one shared log of strings, so a test
 * sends a message and compares the log with the receivers and order it expects. The registered
 * classes and handlers outlast a single test, which is why some set-up sits behind static flags
 * and some tests allocate a fresh message. A parent link takes effect only once the map is changed
 * and the game object is then told through TransformParentHasChanged.
 */
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Core/Services/TransformServices.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageReceivers.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/ScopedClassDispatch.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GameCode/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Persistence/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"

namespace
{
    // Shared by the message handlers, which have no other way to report to a test. SetUp empties
    // it, and tests empty it again between sends whose results must not mix.
    std::vector<std::string> g_GOTestMessageLog;

    // Counts activation awakes and deactivations, so tests can tell a real change of activity from
    // a call that changed nothing. SetUp gives this class the ping handler.
    class GOTestComponent : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(GOTestComponent, Kolvi::Component)
      public:
        GOTestComponent(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        int activateAwakes = 0;
        int deactivations = 0;
        void AwakeFromLoad(AwakeFromLoadMode mode) override
        {
            Super::AwakeFromLoad(mode);
            // The mode is a set of bits, so awakes for other reasons pass through uncounted.
            if (mode & kActivateAwakeFromLoad)
                ++activateAwakes;
        }
        void Deactivate(DeactivateOperation operation) override
        {
            ++deactivations;
            Super::Deactivate(operation);
        }
    };
    // Adds no behaviour of its own. It separates exact from derived type queries and shows that a
    // handler registered for the base also serves a subclass.
    class GOTestDerivedComponent : public GOTestComponent
    {
        DECLARE_OBJECT_CLASS(GOTestDerivedComponent, GOTestComponent)
      public:
        GOTestDerivedComponent(MemLabelId label, ObjectCreationMode mode) : GOTestComponent(label, mode) {}
    };
    // The control class: SetUp registers no handler for it, so a ping must pass it by even when it
    // sits on the same game object as receivers.
    class GOTestOtherComponent : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(GOTestOtherComponent, Kolvi::Component)
      public:
        GOTestOtherComponent(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    };
    class GOTestBehaviour : public Behaviour
    {
        DECLARE_OBJECT_CLASS(GOTestBehaviour, Behaviour)
      public:
        // The list node is given its owner at construction, because AddToManager and
        // RemoveFromManager later link and unlink this same node.
        GOTestBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), node(this) {}
        BehaviourListNode node;
        int updates = 0;
        void AddToManager() override { GetBehaviourManager().AddBehaviour(node, 0); }
        void RemoveFromManager() override { GetBehaviourManager().RemoveBehaviour(node); }
        // Counting the calls reveals whether the behaviour was in the manager's list at the time
        // of a manager update.
        void Update() override { ++updates; }
    };

    // Tries to destroy a target while its own game object is being deactivated.
    class GOTestDestroyer : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(GOTestDestroyer, Kolvi::Component)
      public:
        GOTestDestroyer(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        // An instance id rather than a pointer, looked up again at each deactivation. Tests set it
        // just before the deactivation that should attempt the destroy, and put it back to 0
        // afterwards.
        int32_t targetID = 0;
        void Deactivate(DeactivateOperation operation) override
        {
            // The attempt comes before the base class call, so it happens while the owner is still
            // in the middle of its deactivation.
            GameObjectUtility::DestroyObjectIfAllowed(FindObjectByInstanceID(targetID));
            Super::Deactivate(operation);
        }
    };

    // These macros supply the RegisterClass_ functions that SetUp calls. The numbers are
    // persistent type ids and must differ from class to class.
    IMPLEMENT_REGISTER_CLASS(GOTestDestroyer, "GOTestDestroyer", 92004)
    IMPLEMENT_REGISTER_CLASS(GOTestComponent, "GOTestComponent", 92000)
    IMPLEMENT_REGISTER_CLASS(GOTestDerivedComponent, "GOTestDerivedComponent", 92001)
    IMPLEMENT_REGISTER_CLASS(GOTestOtherComponent, "GOTestOtherComponent", 92002)
    IMPLEMENT_REGISTER_CLASS(GOTestBehaviour, "GOTestBehaviour", 92003)

    MessageIdentifier kGOTestPing("OnGOTestPing", MessageIdentifier::kUseNotificationManager);
    MessageIdentifier kGOTestEnabledOnly("OnGOTestEnabledOnly", MessageIdentifier::kDontSendToDisabled);
    // No handler is registered for this in SetUp. One test needs to see the class mask before and
    // after its first handler appears.
    MessageIdentifier kGOTestLateMask("OnGOTestLateMask", MessageIdentifier::kUseNotificationManager);

    // A parent map standing in for the transform hierarchy.
    std::map<const GameObject*, GameObject*> g_GOTestParents;

    // Answers hierarchy questions from the child-to-parent map, so activation can be tested
    // without any transform component.
    class GOTestHierarchy : public NullGameObjectHierarchyService
    {
      public:
        GameObject* Parent(const GameObject& gameObject) override
        {
            // A game object without an entry is a root. Make adds an entry only when it is given a
            // parent.
            auto it = g_GOTestParents.find(&gameObject);
            return it == g_GOTestParents.end() ? nullptr : it->second;
        }

        void Children(const GameObject& gameObject, std::vector<GameObject*>& out) override
        {
            // Scans the whole map, since it is keyed by child. Children come out in the order of
            // their addresses, not of their creation, so no test should rely on sibling order.
            for (const auto& entry : g_GOTestParents)
            {
                if (entry.second == &gameObject)
                    out.push_back(const_cast<GameObject*>(entry.first));
            }
        }

        // Drops the entry in which the game object is the child. Entries naming it as a parent
        // stay, which is why TearDown destroys newer objects, and so children, first.
        void WillDestroyGameObject(GameObject& gameObject) override { g_GOTestParents.erase(&gameObject); }
    };

    class GameObjectFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            // The engine's classes come before the test classes that derive from them, and
            // GOTestComponent comes before GOTestDerivedComponent for the same reason.
            RegisterObjectModelClasses();
            RegisterClass_GOTestComponent();
            RegisterClass_GOTestDerivedComponent();
            RegisterClass_GOTestOtherComponent();
            RegisterClass_GOTestBehaviour();
            RegisterClass_GOTestDestroyer();
            // SetUp runs for each test while the message handler registry lives on, so the
            // handlers are registered once per process.
            static bool s_Handlers = false;
            if (!s_Handlers)
            {
                s_Handlers = true;
                GetMessageHandler().RegisterMessageCallback(
                    TypeOf<GOTestComponent>(), kGOTestPing,
                    [](void* receiver, int32_t, MessageData& data)
                    {
                        // The name is taken from the receiver's actual type, not from the class
                        // the handler was registered for. A derived component receiving 7
                        // therefore logs "GOTestDerivedComponent:7".
                        g_GOTestMessageLog.push_back(std::string(static_cast<Object*>(receiver)->GetType()->GetName()) +
                                                     ":" + std::to_string(data.GetData<int>()));
                    });
                GetMessageHandler().RegisterMessageCallback(TypeOf<GOTestBehaviour>(), kGOTestEnabledOnly,
                                                            [](void*, int32_t, MessageData&)
                                                            { g_GOTestMessageLog.push_back("behaviour"); });
            }
            g_GOTestMessageLog.clear();
            g_GOTestParents.clear();
            // Must be in place before a test calls Make with a parent, because the activity of a
            // child is worked out through this service.
            GameObjectHierarchyService::Set(&m_Hierarchy);
        }
        // The map and the service stay installed until the last object is destroyed, since
        // destruction reports to the service. The service is then reset because m_Hierarchy ends
        // with the fixture.
        void TearDown() override
        {
            for (int32_t id : m_Created)
                GameObjectUtility::DestroyObjectHighLevel(FindObjectByInstanceID(id));
            g_GOTestParents.clear();
            GameObjectHierarchyService::Set(nullptr);
        }
        // Creates a game object with no components and records it for TearDown. With a parent, the
        // map entry has to be written first, because TransformParentHasChanged reads the parent
        // back through the service.
        GameObject* Make(const char* name, GameObject* parent = nullptr)
        {
            GameObject* gameObject = GameObjectUtility::CreateGameObject(name, nullptr);
            if (parent != nullptr)
            {
                g_GOTestParents[gameObject] = parent;
                gameObject->TransformParentHasChanged();
            }
            // Inserted at the front, so TearDown goes from newest to oldest. Parent, child,
            // grandchild are destroyed as grandchild, child, parent.
            m_Created.insert(m_Created.begin(), gameObject->GetInstanceID());
            return gameObject;
        }
        // Goes through the full add path rather than AddComponentInternal, so the component is
        // awakened as well as linked. The cast holds because the type asked for is T's own.
        template <class T> T* Add(GameObject& gameObject)
        {
            return static_cast<T*>(GameObjectUtility::AddComponent(gameObject, TypeOf<T>()));
        }
        std::vector<int32_t> m_Created;
        GOTestHierarchy m_Hierarchy;
    };

    // Order of adding matters here: the list is other, derived, base, and a query returns the
    // first match in that order.
    TEST_F(GameObjectFixture, QueryComponentByExactAndDerivedType)
    {
        GameObject* go = Make("Holder");
        GOTestOtherComponent* other = Add<GOTestOtherComponent>(*go);
        GOTestDerivedComponent* derived = Add<GOTestDerivedComponent>(*go);
        GOTestComponent* base = Add<GOTestComponent>(*go);

        // For one queried type: the first match counting subclasses, the first match of exactly
        // that type, and the number of matches counting subclasses.
        struct Case
        {
            const Kolvi::Type* type;
            Kolvi::Component* first;
            Kolvi::Component* exact;
            int count;
        };
        // Asking for GOTestComponent finds derived first, since it comes earlier and is a
        // subclass. The exact query passes over it to base, and the count is 2. All three derive
        // from Component but none is exactly that, hence null and 3.
        const Case cases[] = {
            {TypeOf<GOTestComponent>(), derived, base, 2},     {TypeOf<GOTestDerivedComponent>(), derived, derived, 1},
            {TypeOf<GOTestOtherComponent>(), other, other, 1}, {TypeOf<Kolvi::Component>(), other, nullptr, 3},
            {TypeOf<GOTestBehaviour>(), nullptr, nullptr, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.type->GetName());
            EXPECT_EQ(go->QueryComponentByType(c.type), c.first);
            EXPECT_EQ(go->QueryComponentByExactType(c.type), c.exact);
            EXPECT_EQ(go->CountComponentsOfType(c.type), c.count);
        }
        // A null type is a valid question with the answer "none", not an error.
        EXPECT_EQ(go->QueryComponentByType(nullptr), nullptr);
        EXPECT_EQ(&derived->GetGameObject(), go);
        // A component has no name of its own here: it reports that of its game object.
        EXPECT_STREQ(derived->GetName(), "Holder");
        EXPECT_EQ(derived->QueryComponent<GOTestOtherComponent>(), other);
    }

    TEST_F(GameObjectFixture, RemovedComponentLeavesTheListAndOwnerLink)
    {
        GameObject* go = Make("Holder");
        GOTestComponent* a = Add<GOTestComponent>(*go);
        GOTestOtherComponent* b = Add<GOTestOtherComponent>(*go);
        // Taken beforehand, because the pointer must not be used once the component is destroyed.
        int32_t idA = a->GetInstanceID();
        GameObjectUtility::DestroyObjectIfAllowed(a);
        EXPECT_EQ(FindObjectByInstanceID(idA), nullptr);
        EXPECT_EQ(go->GetComponentCount(), 1);
        EXPECT_EQ(go->QueryComponentByType(TypeOf<GOTestComponent>()), nullptr);
        // The list closes up after a removal: b moves from index 1 to index 0.
        EXPECT_EQ(go->GetComponentPtrAtIndex(0), b);
    }

    // Activity needs the own flag of the game object and of every ancestor. The test turns flags
    // off at two levels and checks that components hear only about real changes at the leaf.
    TEST_F(GameObjectFixture, ActivationPropagatesThroughTheHierarchy)
    {
        GameObject* root = Make("Root");
        GameObject* child = Make("Child", root);
        GameObject* grandChild = Make("GrandChild", child);
        GOTestComponent* leaf = Add<GOTestComponent>(*grandChild);
        GOTestBehaviour* behaviour = Add<GOTestBehaviour>(*grandChild);
        ASSERT_TRUE(grandChild->IsActive());
        EXPECT_TRUE(behaviour->IsActiveAndEnabled());
        // Adding to an active game object may already have produced an activation awake, so later
        // checks compare with this baseline instead of with zero.
        int awakesBefore = leaf->activateAwakes;

        root->SetActive(false);
        EXPECT_FALSE(root->IsActive());
        EXPECT_FALSE(child->IsActive());
        EXPECT_FALSE(grandChild->IsActive());
        // Deactivating an ancestor leaves the descendant's own flag alone, so it can come back
        // when the ancestor does.
        EXPECT_TRUE(grandChild->IsSelfActive());
        EXPECT_EQ(leaf->deactivations, 1);
        EXPECT_FALSE(behaviour->IsActiveAndEnabled());

        // Deactivating a child under an inactive parent changes no component.
        child->SetActive(false);
        // The grandchild was already inactive through the root, so the count stays at 1.
        EXPECT_EQ(leaf->deactivations, 1);
        root->SetActive(true);
        EXPECT_FALSE(grandChild->IsActive()) << "the child's own flag still holds it back";
        EXPECT_EQ(leaf->activateAwakes, awakesBefore);

        child->SetActive(true);
        EXPECT_TRUE(grandChild->IsActive());
        // Exactly one more awake: reactivating the root did not reach the leaf, and reactivating
        // the child did.
        EXPECT_EQ(leaf->activateAwakes, awakesBefore + 1);
        EXPECT_TRUE(behaviour->IsActiveAndEnabled());
    }

    // Moving a game object can change its activity although nobody touches its own flag. Each move
    // edits the map first and then announces the change; without the announcement the cached
    // activity would stay as it was.
    TEST_F(GameObjectFixture, ReparentingUnderAnInactiveParentDeactivates)
    {
        GameObject* inactiveParent = Make("Inactive");
        inactiveParent->SetActive(false);
        GameObject* go = Make("Moving");
        GOTestComponent* component = Add<GOTestComponent>(*go);
        g_GOTestParents[go] = inactiveParent;
        go->TransformParentHasChanged();
        EXPECT_FALSE(go->IsActive());
        EXPECT_EQ(component->deactivations, 1);
        g_GOTestParents.erase(go);
        go->TransformParentHasChanged();
        EXPECT_TRUE(go->IsActive());
    }

    // A behaviour is in the manager only while it is both enabled and on an active game object.
    // Each condition is switched off in turn, and the update counter confirms the result.
    TEST_F(GameObjectFixture, BehaviourFollowsEnabledAndActive)
    {
        GameObject* go = Make("Behaving");
        GOTestBehaviour* behaviour = Add<GOTestBehaviour>(*go);
        GetBehaviourManager().Update();
        EXPECT_EQ(behaviour->updates, 1);

        behaviour->SetEnabled(false);
        EXPECT_FALSE(behaviour->IsAddedToManager());
        GetBehaviourManager().Update();
        // Still 1: this manager update ran while the behaviour was disabled.
        EXPECT_EQ(behaviour->updates, 1);

        // Deactivated before enabling, so that enabling happens on an inactive game object and
        // must not add the behaviour to the manager.
        go->SetActive(false);
        behaviour->SetEnabled(true);
        EXPECT_FALSE(behaviour->IsAddedToManager()) << "enabled but inactive";
        go->SetActive(true);
        EXPECT_TRUE(behaviour->IsAddedToManager());
        GetBehaviourManager().Update();
        // Of three manager updates, the behaviour was listed for the first and the last, which
        // gives 2.
        EXPECT_EQ(behaviour->updates, 2);
    }

    TEST_F(GameObjectFixture, MessagesReachOnlyHandlingComponents)
    {
        GameObject* go = Make("Messages");
        Add<GOTestOtherComponent>(*go);
        Add<GOTestDerivedComponent>(*go);
        Add<GOTestComponent>(*go);
        EXPECT_TRUE(go->WillHandleMessage(kGOTestPing));
        go->SendMessage(kGOTestPing, 7, nullptr);
        // Receivers are called in component order. The other component comes first in the list but
        // leaves no entry, as it has no handler.
        EXPECT_EQ(g_GOTestMessageLog, (std::vector<std::string>{"GOTestDerivedComponent:7", "GOTestComponent:7"}));

        GameObject* silent = Make("Silent");
        Add<GOTestOtherComponent>(*silent);
        EXPECT_FALSE(silent->WillHandleMessage(kGOTestPing));
        g_GOTestMessageLog.clear();
        // Sending a message that nothing handles is allowed and has no effect.
        silent->SendMessage(kGOTestPing, 1, nullptr);
        EXPECT_TRUE(g_GOTestMessageLog.empty());
    }

    TEST_F(GameObjectFixture, MessagesReachEveryComponentOfObjectsWithManyOfThem)
    {
        // The walk's list of components is held on the stack up to 16 and on the heap past it.
        for (int count : {1, 15, 16, 17, 40})
        {
            SCOPED_TRACE(count);
            GameObject* go = Make("Crowded");
            for (int i = 0; i < count; ++i)
                Add<GOTestComponent>(*go);
            g_GOTestMessageLog.clear();
            go->SendMessage(kGOTestPing, count, nullptr);
            // The payload is the count itself, so for 17 the log must hold "GOTestComponent:17"
            // seventeen times. A lost, repeated or misdelivered entry on either side of the limit
            // shows up.
            EXPECT_EQ(g_GOTestMessageLog,
                      std::vector<std::string>(size_t(count), "GOTestComponent:" + std::to_string(count)));
        }
    }

    TEST_F(GameObjectFixture, DisabledBehavioursSkipDontSendToDisabledMessages)
    {
        GameObject* go = Make("Gate");
        GOTestBehaviour* behaviour = Add<GOTestBehaviour>(*go);
        go->SendMessage(kGOTestEnabledOnly, 0, nullptr);
        behaviour->SetEnabled(false);
        go->SendMessage(kGOTestEnabledOnly, 0, nullptr);
        // Two sends but one entry: the second found the behaviour disabled. The game object stayed
        // active throughout, so only the enabled flag can explain the difference.
        EXPECT_EQ(g_GOTestMessageLog, (std::vector<std::string>{"behaviour"}));
    }

    TEST_F(GameObjectFixture, SendMessageIsRefusedWhileRestricted)
    {
        GameObject* go = Make("Restricted");
        Add<GOTestComponent>(*go);
        uint32_t previous = SetObjectOperationRestrictions(kDisallowSendMessage);
        go->SendMessage(kGOTestPing, 1, nullptr);
        // Restored before the check, because the restriction is not part of the fixture and would
        // otherwise carry over into later tests.
        SetObjectOperationRestrictions(previous);
        EXPECT_TRUE(g_GOTestMessageLog.empty());
    }

    TEST_F(GameObjectFixture, LayerOutsideRangeIsRefused)
    {
        GameObject* go = Make("Layered");
        go->SetLayer(5);
        go->SetLayer(32);
        go->SetLayer(-1);
        // 32 is one past the top of the range and -1 one below the bottom. Both are refused
        // without altering the layer, so the 5 set first remains.
        EXPECT_EQ(go->GetLayer(), 5u);
    }

    // The tag lookup searches active game objects only, so deactivating the one tagged object
    // makes the lookup return null.
    TEST_F(GameObjectFixture, ActiveListsFindTaggedObjects)
    {
        GameObject* camera = Make("Camera");
        camera->SetTag(5);
        GameObject* other = Make("Other");
        EXPECT_EQ(GameObject::FindGameObjectWithTag(5), camera);
        camera->SetActive(false);
        EXPECT_EQ(GameObject::FindGameObjectWithTag(5), nullptr);
        std::vector<GameObject*> active;
        GameObject::GetActiveGameObjects(active);
        // Checks membership rather than the whole list, which covers every active game object and
        // not just those of this test.
        EXPECT_NE(std::find(active.begin(), active.end(), other), active.end());
        EXPECT_EQ(std::find(active.begin(), active.end(), camera), active.end());
    }

    // Pins the stored field names and their order, then checks that the written bytes restore the
    // same state. Changing what Transfer writes will fail here.
    TEST_F(GameObjectFixture, StoredLayoutOfGameObjectAndComponent)
    {
        GameObject* go = Make("Layout");
        GOTestBehaviour* behaviour = Add<GOTestBehaviour>(*go);

        TypeTree tree;
        ASSERT_TRUE(BuildObjectTypeTree(go, 0, tree));
        EXPECT_STREQ(tree.Root().Type(), "GameObject");
        std::vector<std::string> names;
        for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
            names.push_back(it.Name());
        // The same order as the calls in GameObject's Transfer. The cached activity, the
        // activation state and the message mask are absent because they are not transferred.
        EXPECT_EQ(names, (std::vector<std::string>{"m_Component", "m_Layer", "m_Name", "m_Tag", "m_IsActive"}));

        // Component list entries are references to components.
        TypeTreeIterator list = tree.Root().Children();
        TypeTreeIterator array = list.Children();
        ASSERT_FALSE(array.IsNull());
        // The array's first child is passed over; the node after it describes one element.
        TypeTreeIterator data = array.Children().Next();
        ASSERT_FALSE(data.IsNull());
        EXPECT_STREQ(data.Type(), "ComponentPair");
        // The pair's type index is not transferred, so the reference to the component is its first
        // child.
        EXPECT_STREQ(data.Children().Type(), "PPtr<Component>");

        // A game object's state survives a write and read through bytes.
        go->SetLayer(7);
        std::vector<uint8_t> bytes;
        WriteObjectToVector(*go, bytes);
        // Made directly rather than through Make, so TearDown does not know of it and the test
        // must destroy it itself.
        GameObject* copy = Object::Produce<GameObject>();
        ReadObjectFromVector(*copy, bytes);
        EXPECT_STREQ(copy->GetName(), "Layout");
        EXPECT_EQ(copy->GetLayer(), 7u);
        ASSERT_EQ(copy->GetComponentCount(), 1);
        // The stored list holds references, not component data, so reading it leads back to the
        // very same behaviour rather than to a duplicate.
        EXPECT_EQ(copy->GetComponentPtrAtIndex(0), behaviour);
        // The copy shares the component only in this test: detach before destroying.
        copy->RemoveComponentInternal(behaviour);
        // The original still lists the behaviour, so its owner link has to point there again
        // before the copy goes away and before TearDown destroys the original.
        behaviour->SetGameObjectInternal(go);
        Object::DestroyAndFree(copy);
    }

    TEST_F(GameObjectFixture, NothingIsDestroyedInTheMiddleOfADeactivation)
    {
        // Static so that the callback can reach it without a capture. It keeps its contents
        // between runs, hence the clearing.
        static std::vector<std::string> s_Errors;
        s_Errors.clear();
        LogEntryCallback capture = [](const LogEntry& entry, LogType, bool) { s_Errors.push_back(entry.message); };
        RegisterLogCallback(capture);
        // The errors below are expected, so they are kept off the console until the end of the
        // test.
        SetLogConsoleOutputEnabled(false);

        GameObject* parent = Make("Parent");
        GameObject* child = Make("Child", parent);
        GOTestDestroyer* destroyer = Add<GOTestDestroyer>(*parent);
        GOTestComponent* sibling = Add<GOTestComponent>(*parent);

        struct Case
        {
            int32_t target;
            const char* message;
        };
        // The first target sits on the game object being deactivated, the second is a child of it.
        // Each is refused with its own message.
        const Case cases[] = {
            {sibling->GetInstanceID(), "Cannot destroy Component while GameObject is being activated or deactivated."},
            {child->GetInstanceID(), "Cannot destroy GameObject while it's parent is being activated or deactivated."},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.message);
            // Starts each case from an empty list, so the check for exactly one error covers this
            // deactivation alone.
            s_Errors.clear();
            destroyer->targetID = c.target;
            // This runs the destroyer's Deactivate, which attempts the destruction from within.
            parent->SetActive(false);
            EXPECT_NE(FindObjectByInstanceID(c.target), nullptr);
            ASSERT_EQ(s_Errors.size(), 1u);
            EXPECT_EQ(s_Errors[0], c.message);
            // Cleared so that a later deactivation, such as one during TearDown, does not try to
            // destroy the target again.
            destroyer->targetID = 0;
            // Active again, so that the next case's SetActive(false) is a real change and reaches
            // the destroyer.
            parent->SetActive(true);
        }
        UnregisterLogCallback(capture);
        SetLogConsoleOutputEnabled(true);
    }

    TEST_F(GameObjectFixture, SendMessageToAllActiveSkipsInactiveGameObjects)
    {
        GameObject* awake = Make("Awake");
        GameObject* asleep = Make("Asleep");
        Add<GOTestComponent>(*awake);
        Add<GOTestComponent>(*asleep);
        asleep->SetActive(false);
        GameObjectUtility::SendMessageToAllActive(kGOTestPing, 3);
        // One entry, although both game objects hold a component with a handler.
        EXPECT_EQ(g_GOTestMessageLog, (std::vector<std::string>{"GOTestComponent:3"}));
    }

    TEST_F(GameObjectFixture, HandlerRegisteredAfterASendIsFound)
    {
        // A fresh message per run, so repeated runs start without a handler.
        MessageIdentifier& s_LateMessage = *new MessageIdentifier("OnGOTestLateHandler");
        GameObject* go = Make("Late");
        Add<GOTestOtherComponent>(*go);
        // Sent before any handler exists, so an answer remembered from this send would be out of
        // date by the second one.
        go->SendMessage(s_LateMessage, 1, nullptr);
        EXPECT_TRUE(g_GOTestMessageLog.empty());
        // Registered for the base class, so it has to reach the other component through
        // inheritance.
        GetMessageHandler().RegisterMessageCallback(TypeOf<Kolvi::Component>(), s_LateMessage,
                                                    [](void*, int32_t, MessageData&)
                                                    { g_GOTestMessageLog.push_back("late"); });
        go->SendMessage(s_LateMessage, 1, nullptr);
        EXPECT_EQ(g_GOTestMessageLog, (std::vector<std::string>{"late"}));
    }

    // A sender skips the components whose class takes a message in no way: a component whose class
    // or base has a class dispatch still takes it (unless its can-handle says no or the dispatch was
    // emptied), a dispatch set after an earlier send counts, and so does a handler that an earlier
    // component's handler registers during the same send.
    TEST_F(GameObjectFixture, MessagesReachComponentsThroughTheirClassDispatchAndLateHandlers)
    {
        // dispatchOn is the class given the dispatch; emptied installs a null callback instead;
        // canHandle is what the can-handle callback answers; sentBeforeTheDispatch adds an earlier
        // send that must log nothing.
        struct Case
        {
            const char* name;
            const Kolvi::Type* dispatchOn;
            bool emptied;
            bool canHandle;
            bool sentBeforeTheDispatch;
            std::vector<std::string> expected;
        };
        const std::vector<Case> cases = {
            {"its own class", TypeOf<GOTestDerivedComponent>(), false, true, false, {"dispatch"}},
            {"its base", TypeOf<GOTestComponent>(), false, true, false, {"dispatch"}},
            {"a can-handle that says no", TypeOf<GOTestComponent>(), false, false, false, {}},
            {"an emptied dispatch", TypeOf<GOTestDerivedComponent>(), true, true, false, {}},
            {"set after a send", TypeOf<GOTestComponent>(), false, true, true, {"dispatch"}},
        };
        // Static because the can-handle callback below reads it without a capture.
        static bool s_CanHandle = true;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // A fresh message per case: no native handler takes it.
            const MessageIdentifier& message = *new MessageIdentifier("OnGOTestDispatched");
            GameObject* go = Make("Dispatched");
            Add<GOTestOtherComponent>(*go);
            Add<GOTestDerivedComponent>(*go);
            g_GOTestMessageLog.clear();
            if (c.sentBeforeTheDispatch)
            {
                go->SendMessage(message, 1, nullptr);
                EXPECT_TRUE(g_GOTestMessageLog.empty());
            }
            s_CanHandle = c.canHandle;
            const ClassDispatchMessageCallback dispatch = [](void* receiver, int32_t, MessageData&)
            {
                // Logs only for the derived component, so any other receiver would go unnoticed
                // here and one delivery gives exactly one entry.
                if (static_cast<Object*>(receiver)->GetType() == TypeOf<GOTestDerivedComponent>())
                    g_GOTestMessageLog.push_back("dispatch");
            };
            // Lives until the end of the iteration, so the dispatch is in place for the send below
            // it.
            ScopedClassDispatchFunctions scoped(c.dispatchOn, c.emptied ? nullptr : dispatch,
                                                [](void*, int32_t) { return s_CanHandle; });
            go->SendMessage(message, 1, nullptr);
            EXPECT_EQ(g_GOTestMessageLog, c.expected);
        }

        // The first component's handler gives the second component's class a handler.
        static const MessageIdentifier* s_Chained = nullptr;
        // Reached through a static pointer because both nested handlers need the message and
        // neither captures anything.
        s_Chained = new MessageIdentifier("OnGOTestChained");
        GetMessageHandler().RegisterMessageCallback(TypeOf<GOTestComponent>(), *s_Chained,
                                                    [](void*, int32_t, MessageData&)
                                                    {
                                                        g_GOTestMessageLog.push_back("first");
                                                        // Registers while the send is still under way.
                                                        // Deciding up front which components take the
                                                        // message would miss the second one.
                                                        GetMessageHandler().RegisterMessageCallback(
                                                            TypeOf<GOTestOtherComponent>(), *s_Chained,
                                                            [](void*, int32_t, MessageData&)
                                                            { g_GOTestMessageLog.push_back("second"); });
                                                    });
        GameObject* go = Make("Chained");
        // This component has to come first: its handler must run before the walk reaches the other
        // component.
        Add<GOTestComponent>(*go);
        Add<GOTestOtherComponent>(*go);
        g_GOTestMessageLog.clear();
        go->SendMessage(*s_Chained, 1, nullptr);
        EXPECT_EQ(g_GOTestMessageLog, (std::vector<std::string>{"first", "second"}));
    }

    // A class's supported-messages mask is kept once taken, and a handler registered after that
    // still shows in it, and in the game objects that take the class from then on.
    TEST_F(GameObjectFixture, AHandlerRegisteredAfterTheMaskWasTakenJoinsIt)
    {
        // Checked before the shift below, which is undefined for a negative count.
        ASSERT_GE(kGOTestLateMask.maskBit, 0);
        const uint32_t bit = 1u << kGOTestLateMask.maskBit;
        const uint32_t index = TypeOf<GOTestOtherComponent>()->GetRuntimeTypeIndex();
        // The registration lasts for the whole process, so on a repeated run the "before" checks
        // could no longer hold and are skipped.
        static bool s_Registered = false;
        if (!s_Registered)
        {
            GameObject* before = Make("BeforeTheHandler");
            Add<GOTestOtherComponent>(*before);
            EXPECT_FALSE(before->WillHandleMessage(kGOTestLateMask));
            // Asking for the mask here makes sure it has been taken before the handler is
            // registered.
            EXPECT_EQ(GetMessageHandler().GetSupportedMessageMask(index) & bit, 0u);
            GetMessageHandler().RegisterMessageCallback(TypeOf<GOTestOtherComponent>(), kGOTestLateMask,
                                                        [](void*, int32_t, MessageData&) {});
            s_Registered = true;
        }
        EXPECT_NE(GetMessageHandler().GetSupportedMessageMask(index) & bit, 0u);
        // The new bit belongs to the class that got the handler and must not appear on an
        // unrelated one.
        EXPECT_EQ(GetMessageHandler().GetSupportedMessageMask(TypeOf<GOTestComponent>()->GetRuntimeTypeIndex()) & bit,
                  0u);
        // A new game object, since the test claims nothing about the mask of one that already held
        // the component.
        GameObject* after = Make("AfterTheHandler");
        Add<GOTestOtherComponent>(*after);
        EXPECT_TRUE(after->WillHandleMessage(kGOTestLateMask));
    }

    // Whether a class may take a message is answered by runtime type index, and a late
    // registration renumbers the classes: each index then answers for the class now holding it.
    TEST_F(GameObjectFixture, ClassesAskedByIndexAnswerForTheClassHoldingTheIndexAfterARenumbering)
    {
        const MessageIdentifier& message = *new MessageIdentifier("OnGOTestAskedByIndex");
        GetMessageHandler().RegisterMessageCallback(TypeOf<GOTestComponent>(), message,
                                                    [](void*, int32_t, MessageData&)
                                                    { g_GOTestMessageLog.push_back("asked"); });
        // Keyed by type rather than index, because the indices are about to move while the types
        // stay the same.
        std::map<const Kolvi::Type*, bool> answers;
        for (uint32_t i = 0; i < Kolvi::Type::GetTypeCount(); ++i)
            answers[Kolvi::Type::FindTypeByRuntimeTypeIndex(i)] = ClassMayTakeMessage(i, message.messageID);
        EXPECT_TRUE(answers[TypeOf<GOTestComponent>()]);
        EXPECT_TRUE(answers[TypeOf<GOTestDerivedComponent>()]) << "through its base";
        EXPECT_FALSE(answers[TypeOf<GOTestOtherComponent>()]);

        // A class named to sort first moves every other class one index on.
        static Kolvi::Type s_LateType;
        // Read before the registration, which changes it.
        const uint32_t before = TypeOf<GOTestComponent>()->GetRuntimeTypeIndex();
        // A type can be registered only once per process. On a repeated run it already has an
        // index, and the loop above has recorded its answer.
        if (!s_LateType.IsRegistered())
        {
            TypeRegistrationDesc desc;
            desc.type = &s_LateType;
            desc.base = TypeOf<Object>();
            desc.className = "AaaMessageIndexTest";
            desc.persistentTypeID = 91050;
            desc.isAbstract = true;
            ASSERT_TRUE(RegisterObjectType(desc));
            EXPECT_EQ(TypeOf<GOTestComponent>()->GetRuntimeTypeIndex(), before + 1);
            // Neither this class nor its base Object has a handler for the message.
            answers[&s_LateType] = false;
        }
        for (uint32_t i = 0; i < Kolvi::Type::GetTypeCount(); ++i)
        {
            const Kolvi::Type* type = Kolvi::Type::FindTypeByRuntimeTypeIndex(i);
            ASSERT_TRUE(answers.count(type) != 0) << i;
            // Answers must follow the classes. If GOTestComponent held index 40 it now holds 41,
            // and index 40 must answer for the class that used to hold 39.
            EXPECT_EQ(ClassMayTakeMessage(i, message.messageID), answers[type]) << type->GetName();
        }

        GameObject* go = Make("AskedByIndex");
        Add<GOTestOtherComponent>(*go);
        Add<GOTestComponent>(*go);
        // Confirms that real delivery agrees with the answers by index: the other component is
        // skipped and the one with the handler is reached once.
        go->SendMessage(message, 1, nullptr);
        EXPECT_EQ(g_GOTestMessageLog, (std::vector<std::string>{"asked"}));
    }

} // namespace
