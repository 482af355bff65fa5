/*
 * Tests cloning with small registered classes and with hierarchy services backed by a table.
 * g_CloneParents holds the parent links: one service answers parent and child queries from it, the
 * other adds the links of the copies to it. The fixture installs both services before a case and
 * removes them once the case's roots are destroyed. The cases check copied values, remapped and
 * shared references, names and wake counts, and that an object cannot be destroyed from inside a
 * wake-up it is part of.
 */
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Core/Services/TransformServices.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
    // A named asset with one float, used both as a shared reference that must not be copied and as
    // an object that is cloned alone.
    class CloneTestMaterial : public NamedObject
    {
        DECLARE_OBJECT_CLASS(CloneTestMaterial, NamedObject)
        DECLARE_OBJECT_SERIALIZE()
      public:
        CloneTestMaterial(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        float shininess = 0.0f;
    };
    template <class TransferFunction> void CloneTestMaterial::Transfer(TransferFunction& transfer)
    {
        // Cloning goes through this transfer, so a field left out here would keep its default in
        // the copy.
        Super::Transfer(transfer);
        transfer.Transfer(shininess, "shininess");
    }

    // A component with a plain value and two references. One can point into or out of the copied
    // hierarchy, the other points at an asset, so a single clone shows both remapped and unchanged
    // IDs.
    class CloneTestLink : public Behaviour
    {
        DECLARE_OBJECT_CLASS(CloneTestLink, Behaviour)
        DECLARE_OBJECT_SERIALIZE()
      public:
        CloneTestLink(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
        int32_t value = 0;
        PPtr<GameObject> target;
        PPtr<CloneTestMaterial> material;
        // Left out of Transfer on purpose of the count: a copy starts at 0, whatever its original
        // had reached.
        int awakes = 0;
        void AwakeFromLoad(AwakeFromLoadMode mode) override
        {
            Super::AwakeFromLoad(mode);
            // Wake-ups for other reasons are not counted, so the value tells how often the object
            // was woken as a clone.
            if (mode & kInstantiateOrCreateFromCodeAwakeFromLoad)
                ++awakes;
        }
    };
    template <class TransferFunction> void CloneTestLink::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(value, "value");
        transfer.Transfer(target, "target");
        transfer.Transfer(material, "material");
    }

    // What a CloneTestBreaker destroys at once while it wakes (kNothing outside the cases).
    enum class BreakTarget
    {
        kNothing,
        kItself,
        kItsGameObject,
        kItsRoot,
    };
    // Read at each wake-up of a CloneTestBreaker, so the cases set it just before the call under
    // test and reset it right after.
    BreakTarget g_BreakTarget = BreakTarget::kNothing;

    // Destroys what g_BreakTarget names from inside its own wake-up, as a script's Awake
    // may, then goes on using itself.
    class CloneTestBreaker : public Kolvi::Component
    {
        DECLARE_OBJECT_CLASS(CloneTestBreaker, Kolvi::Component)
      public:
        CloneTestBreaker(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
        // Raised after the destruction attempt, so a higher count shows that the wake-up ran to
        // its end on a live object.
        int wakes = 0;
        void AwakeFromLoad(AwakeFromLoadMode mode) override
        {
            Super::AwakeFromLoad(mode);
            // The root is looked up before anything is destroyed, by climbing until a game object
            // has no parent.
            GameObject* root = GetGameObjectPtr();
            while (root != nullptr && root->GetParent() != nullptr)
                root = root->GetParent();
            switch (g_BreakTarget)
            {
            case BreakTarget::kNothing:
                break;
            case BreakTarget::kItself:
                GameObjectUtility::DestroyObjectIfAllowed(this);
                break;
            case BreakTarget::kItsGameObject:
                GameObjectUtility::DestroyObjectIfAllowed(GetGameObjectPtr());
                break;
            case BreakTarget::kItsRoot:
                GameObjectUtility::DestroyObjectIfAllowed(root);
                break;
            }
            ++wakes;
        }
    };

    std::vector<std::string> g_CloneErrors;
    // The log type is ignored, so an entry of any type would count in the checks that expect
    // exactly one message.
    void CloneCaptureErrors(const LogEntry& entry, LogType, bool)
    {
        g_CloneErrors.push_back(entry.message);
    }

    IMPLEMENT_REGISTER_CLASS(CloneTestMaterial, "CloneTestMaterial", 94000)
    IMPLEMENT_OBJECT_SERIALIZE(CloneTestMaterial)
    IMPLEMENT_REGISTER_CLASS(CloneTestLink, "CloneTestLink", 94001)
    IMPLEMENT_OBJECT_SERIALIZE(CloneTestLink)
    IMPLEMENT_REGISTER_CLASS(CloneTestBreaker, "CloneTestBreaker", 94002)

    std::map<const GameObject*, GameObject*> g_CloneParents;

    // Parents from g_CloneParents.
    class ParentTableHierarchy : public NullGameObjectHierarchyService
    {
      public:
        // A game object without an entry in the table is a root.
        GameObject* Parent(const GameObject& go) override
        {
            auto it = g_CloneParents.find(&go);
            return it == g_CloneParents.end() ? nullptr : it->second;
        }
        // Scans the whole table for entries with this parent. They come out in the order of the
        // map's pointer keys, not of creation, so a case with several children could not rely on
        // sibling order.
        void Children(const GameObject& go, std::vector<GameObject*>& out) override
        {
            for (const auto& entry : g_CloneParents)
            {
                if (entry.second == &go)
                    out.push_back(const_cast<GameObject*>(entry.first));
            }
        }
        // Without this, a later game object at the same address would inherit the old one's
        // parent.
        void WillDestroyGameObject(GameObject& go) override { g_CloneParents.erase(&go); }
    };

    // A copied child's parent is the copy of its original's parent.
    class ParentTableClones : public NullCloneHierarchyService
    {
      public:
        // Finds the parent of originals[i] in the same list and uses its index j for the copies.
        // With originals {root, child, child's component}, i = 1 finds the root at j = 0, so
        // copies[0] becomes the parent of copies[1]. If the parent is not in the list, the copy
        // gets no entry and stays a root.
        void BuildClonedHierarchy(const std::vector<Object*>& originals, const std::vector<Object*>& copies) override
        {
            for (size_t i = 0; i < originals.size(); ++i)
            {
                // The list holds components too; this check is what makes the casts to GameObject
                // below valid.
                if (!originals[i]->Is<GameObject>())
                    continue;
                auto parent = g_CloneParents.find(static_cast<GameObject*>(originals[i]));
                if (parent == g_CloneParents.end())
                    continue;
                for (size_t j = 0; j < originals.size(); ++j)
                {
                    // Inserting into a std::map leaves its iterators valid, so `parent` can still
                    // be read after the write.
                    if (originals[j] == parent->second)
                        g_CloneParents[static_cast<GameObject*>(copies[i])] = static_cast<GameObject*>(copies[j]);
                }
            }
        }
    };

    class CloneFixture : public ::testing::Test
    {
      protected:
        // The classes are registered before a case produces any of them. The services are members
        // of the fixture, which lives for one case, so TearDown has to unset them.
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterClass_CloneTestMaterial();
            RegisterClass_CloneTestLink();
            RegisterClass_CloneTestBreaker();
            g_BreakTarget = BreakTarget::kNothing;
            g_CloneParents.clear();
            GameObjectHierarchyService::Set(&m_Hierarchy);
            CloneHierarchyService::Set(&m_Clone);
        }
        void TearDown() override
        {
            // The roots are destroyed while the services are still installed, so the hierarchy can
            // be queried and WillDestroyGameObject can erase table entries.
            for (int32_t id : m_Roots)
                GameObjectUtility::DestroyObjectHighLevel(FindObjectByInstanceID(id));
            g_BreakTarget = BreakTarget::kNothing;
            CloneHierarchyService::Set(nullptr);
            GameObjectHierarchyService::Set(nullptr);
        }
        // Holds IDs instead of pointers, so a root that is already gone is looked up as null and
        // not reached through a dangling pointer. The cases add the copied roots as well.
        std::vector<int32_t> m_Roots;
        ParentTableHierarchy m_Hierarchy;
        ParentTableClones m_Clone;
    };

    TEST_F(CloneFixture, GameObjectHierarchyIsDeepCopiedAndInternalReferencesRemapped)
    {
        CloneTestMaterial* material = Object::Produce<CloneTestMaterial>();
        material->SetName("Shared");
        GameObject* root = GameObjectUtility::CreateGameObject("Root", "CloneTestLink", nullptr);
        GameObject* child = GameObjectUtility::CreateGameObject("Child", "CloneTestLink", nullptr);
        GameObject* outside = GameObjectUtility::CreateGameObject("Outside", nullptr);
        g_CloneParents[child] = root;
        // Called after the table entry is written, so a parent lookup made from here already finds
        // the new parent.
        child->TransformParentHasChanged();
        m_Roots = {root->GetInstanceID(), outside->GetInstanceID()};

        CloneTestLink* rootLink = root->QueryComponent<CloneTestLink>();
        CloneTestLink* childLink = child->QueryComponent<CloneTestLink>();
        rootLink->value = 11;
        rootLink->target = child;      // inside the copied hierarchy
        rootLink->material = material; // outside: shared
        childLink->value = 22;
        childLink->target = outside; // outside: unchanged
        // Lets the checks below show that the enabled flag is copied and that the wake-up respects
        // it.
        childLink->SetEnabled(false);

        GameObject* copy = dynamic_kolvi_object_cast<GameObject>(CloneObject(*root));
        ASSERT_NE(copy, nullptr);
        // Recorded before the other checks, so that TearDown still destroys the copy if a later
        // ASSERT leaves the case.
        m_Roots.push_back(copy->GetInstanceID());
        EXPECT_NE(copy, root);
        EXPECT_STREQ(copy->GetName(), "Root(Clone)");
        ASSERT_EQ(copy->GetComponentCount(), 1);

        CloneTestLink* copyLink = copy->QueryComponent<CloneTestLink>();
        ASSERT_NE(copyLink, nullptr);
        EXPECT_NE(copyLink, rootLink);
        // The owner must be the copied game object; a link left unmapped would lead back to
        // `root`.
        EXPECT_EQ(&copyLink->GetGameObject(), copy);
        EXPECT_EQ(copyLink->value, 11);
        // The material is not among the copied objects, so its ID is not in the remap table and
        // both links share one asset.
        EXPECT_EQ(copyLink->material.Dereference(), material);
        EXPECT_EQ(copyLink->awakes, 1);
        EXPECT_TRUE(copyLink->IsActiveAndEnabled());

        // The copied child is reached through the remapped reference, so the checks that follow
        // also prove that the reference leads to a full copy.
        GameObject* copiedChild = copyLink->target.Dereference();
        ASSERT_NE(copiedChild, nullptr);
        EXPECT_NE(copiedChild, child) << "the reference follows the copy";
        EXPECT_STREQ(copiedChild->GetName(), "Child");
        // This link comes from BuildClonedHierarchy, which adds it to the table before the copies
        // wake.
        EXPECT_EQ(copiedChild->GetParent(), copy);
        CloneTestLink* copiedChildLink = copiedChild->QueryComponent<CloneTestLink>();
        ASSERT_NE(copiedChildLink, nullptr);
        EXPECT_EQ(copiedChildLink->value, 22);
        EXPECT_EQ(copiedChildLink->target.Dereference(), outside);
        EXPECT_FALSE(copiedChildLink->GetEnabled());
        // A disabled component must not be registered by its wake-up, even though its game object
        // was just instantiated.
        EXPECT_FALSE(copiedChildLink->IsAddedToManager());

        // The originals are untouched.
        EXPECT_EQ(rootLink->target.Dereference(), child);
        // The suffix is added to the copy's own name after its state has been copied.
        EXPECT_STREQ(root->GetName(), "Root");
        // The material is not in m_Roots, so TearDown would not destroy it.
        Object::DestroyAndFree(material);
    }

    TEST_F(CloneFixture, ComponentCloneCopiesItsGameObjectAndReturnsTheCopiedComponent)
    {
        GameObject* root = GameObjectUtility::CreateGameObject("Owner", "CloneTestLink", nullptr);
        m_Roots = {root->GetInstanceID()};
        CloneTestLink* link = root->QueryComponent<CloneTestLink>();
        link->value = 5;
        // The originals are {root, link}, so the pointer match picks index 1 and the copied link
        // comes back, not its game object.
        CloneTestLink* copy = dynamic_kolvi_object_cast<CloneTestLink>(CloneObject(*link));
        ASSERT_NE(copy, nullptr);
        // The game object is recorded, not the component, because TearDown destroys whole roots.
        m_Roots.push_back(copy->GetGameObject().GetInstanceID());
        EXPECT_NE(copy, link);
        EXPECT_EQ(copy->value, 5);
        EXPECT_STREQ(copy->GetGameObject().GetName(), "Owner(Clone)");
    }

    TEST_F(CloneFixture, AssetCloneCopiesFieldsAndAppendsCloneToTheName)
    {
        CloneTestMaterial* material = Object::Produce<CloneTestMaterial>();
        material->SetName("Glossy");
        material->shininess = 0.75f;
        // No game object is involved, so the material is the only entry in the list and is itself
        // the root that gets renamed.
        CloneTestMaterial* copy = dynamic_kolvi_object_cast<CloneTestMaterial>(CloneObject(*material));
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->GetName(), "Glossy(Clone)");
        // The value passes through the binary stream unchanged, so it can be compared without a
        // tolerance.
        EXPECT_EQ(copy->shininess, 0.75f);
        // An object produced at run time is expected to have a negative instance ID.
        EXPECT_LT(copy->GetInstanceID(), 0);
        Object::DestroyAndFree(copy);
        Object::DestroyAndFree(material);
    }

    // A copy that destroys itself, its game object or the copied root at once from its own
    // wake-up would be freed while that wake-up still runs on it: the destruction is refused,
    // the copy lives on and is handed back. A delayed Destroy is the way to drop a copy there.
    TEST_F(CloneFixture, ACopyDestroyingItselfWhileItWakesIsRefusedAndHandedBack)
    {
        // `refused` is the whole expected message, and the name in it tells which object was
        // protected. The component reports its game object's name, so the first two cases both say
        // "Breaker". The third says "Owner(Clone)" because the root is renamed before the copies
        // wake.
        struct Case
        {
            const char* label;
            BreakTarget target;
            const char* refused;
        };
        const Case cases[] = {
            {"itself", BreakTarget::kItself, "Destroying object \"Breaker\" is not allowed at this time."},
            {"its game object", BreakTarget::kItsGameObject,
             "Destroying object \"Breaker\" is not allowed at this time."},
            {"its root", BreakTarget::kItsRoot, "Destroying object \"Owner(Clone)\" is not allowed at this time."},
        };
        GameObject* root = GameObjectUtility::CreateGameObject("Owner", nullptr);
        GameObject* child = GameObjectUtility::CreateGameObject("Breaker", "CloneTestBreaker", nullptr);
        g_CloneParents[child] = root;
        child->TransformParentHasChanged();
        m_Roots = {root->GetInstanceID()};

        // The errors are expected, so they are kept off the console; the callback still collects
        // them.
        SetLogConsoleOutputEnabled(false);
        const ScopedLogCallback capture(CloneCaptureErrors);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.label);
            // Cleared for each case, so the check for exactly one message does not count those of
            // the case before.
            g_CloneErrors.clear();
            g_BreakTarget = c.target;
            GameObject* copiedRoot = dynamic_kolvi_object_cast<GameObject>(CloneObject(*root));
            g_BreakTarget = BreakTarget::kNothing;
            // Had the destruction gone through, the final lookup by ID in CloneObjectImpl would
            // have found nothing.
            ASSERT_NE(copiedRoot, nullptr);
            m_Roots.push_back(copiedRoot->GetInstanceID());
            EXPECT_STREQ(copiedRoot->GetName(), "Owner(Clone)");
            std::vector<GameObject*> children;
            copiedRoot->GetChildren(children);
            ASSERT_EQ(children.size(), 1u);
            CloneTestBreaker* copy = children[0]->QueryComponent<CloneTestBreaker>();
            ASSERT_NE(copy, nullptr);
            // `wakes` is not serialized, so the copy started at 0, and 1 means a single wake-up
            // that reached its last line.
            EXPECT_EQ(copy->wakes, 1);
            ASSERT_EQ(g_CloneErrors.size(), 1u);
            EXPECT_EQ(g_CloneErrors[0], c.refused);
        }
        SetLogConsoleOutputEnabled(true);

        // Outside any wake-up the same calls destroy at once.
        const int32_t childID = child->GetInstanceID();
        // The object is of the same kind as the refused ones, so this shows that the refusal
        // depends on the running wake-up and not on the object.
        GameObjectUtility::DestroyObjectIfAllowed(child);
        EXPECT_EQ(FindObjectByInstanceID(childID), nullptr);
    }

    // Activation wakes the components too: one that destroys its game object's root from
    // there is refused, and the activation finishes.
    TEST_F(CloneFixture, AComponentDestroyingItsRootWhileItIsActivatedIsRefused)
    {
        GameObject* root = GameObjectUtility::CreateGameObject("Top", nullptr);
        GameObject* child = GameObjectUtility::CreateGameObject("Breaker", "CloneTestBreaker", nullptr);
        g_CloneParents[child] = root;
        child->TransformParentHasChanged();
        m_Roots = {root->GetInstanceID()};
        // Starts from an inactive root, so that Activate below has components to wake.
        root->Deactivate(kNormalDeactivate);
        CloneTestBreaker* breaker = child->QueryComponent<CloneTestBreaker>();
        // Creating the component may already have woken it, so the check compares with this count
        // and not with 0.
        const int wakesBefore = breaker->wakes;

        SetLogConsoleOutputEnabled(false);
        const ScopedLogCallback capture(CloneCaptureErrors);
        g_CloneErrors.clear();
        g_BreakTarget = BreakTarget::kItsRoot;
        // The breaker tries to destroy `root` while this call is still running on it.
        root->Activate();
        g_BreakTarget = BreakTarget::kNothing;
        SetLogConsoleOutputEnabled(true);

        ASSERT_EQ(g_CloneErrors.size(), 1u);
        EXPECT_EQ(g_CloneErrors[0], "Destroying object \"Top\" is not allowed at this time.");
        // Exactly one more wake-up, and it got past the refused destruction.
        EXPECT_EQ(breaker->wakes, wakesBefore + 1);
        EXPECT_TRUE(child->IsActive());
        // The activation mark must be gone again, which shows that Activate reached its end in
        // spite of the refusal.
        EXPECT_FALSE(root->IsActivating());
    }

} // namespace
