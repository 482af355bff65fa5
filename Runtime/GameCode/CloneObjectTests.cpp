#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Core/Services/TransformServices.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{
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
        Super::Transfer(transfer);
        transfer.Transfer(shininess, "shininess");
    }

    class CloneTestLink : public Behaviour
    {
        DECLARE_OBJECT_CLASS(CloneTestLink, Behaviour)
        DECLARE_OBJECT_SERIALIZE()
      public:
        CloneTestLink(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
        int32_t value = 0;
        PPtr<GameObject> target;
        PPtr<CloneTestMaterial> material;
        int awakes = 0;
        void AwakeFromLoad(AwakeFromLoadMode mode) override
        {
            Super::AwakeFromLoad(mode);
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

    IMPLEMENT_REGISTER_CLASS(CloneTestMaterial, "CloneTestMaterial", 94000)
    IMPLEMENT_OBJECT_SERIALIZE(CloneTestMaterial)
    IMPLEMENT_REGISTER_CLASS(CloneTestLink, "CloneTestLink", 94001)
    IMPLEMENT_OBJECT_SERIALIZE(CloneTestLink)

    std::map<const GameObject*, GameObject*> g_CloneParents;

    // Parents from g_CloneParents.
    class ParentTableHierarchy : public NullGameObjectHierarchyService
    {
      public:
        GameObject* Parent(const GameObject& go) override
        {
            auto it = g_CloneParents.find(&go);
            return it == g_CloneParents.end() ? nullptr : it->second;
        }
        void Children(const GameObject& go, std::vector<GameObject*>& out) override
        {
            for (const auto& entry : g_CloneParents)
            {
                if (entry.second == &go)
                    out.push_back(const_cast<GameObject*>(entry.first));
            }
        }
        void WillDestroyGameObject(GameObject& go) override { g_CloneParents.erase(&go); }
    };

    // A copied child's parent is the copy of its original's parent.
    class ParentTableClones : public NullCloneHierarchyService
    {
      public:
        void BuildClonedHierarchy(const std::vector<Object*>& originals, const std::vector<Object*>& copies) override
        {
            for (size_t i = 0; i < originals.size(); ++i)
            {
                if (!originals[i]->Is<GameObject>())
                    continue;
                auto parent = g_CloneParents.find(static_cast<GameObject*>(originals[i]));
                if (parent == g_CloneParents.end())
                    continue;
                for (size_t j = 0; j < originals.size(); ++j)
                {
                    if (originals[j] == parent->second)
                        g_CloneParents[static_cast<GameObject*>(copies[i])] = static_cast<GameObject*>(copies[j]);
                }
            }
        }
    };

    class CloneFixture : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            RegisterObjectModelClasses();
            RegisterClass_CloneTestMaterial();
            RegisterClass_CloneTestLink();
            g_CloneParents.clear();
            GameObjectHierarchyService::Set(&m_Hierarchy);
            CloneHierarchyService::Set(&m_Clone);
        }
        void TearDown() override
        {
            for (int32_t id : m_Roots)
                GameObjectUtility::DestroyObjectHighLevel(FindObjectByInstanceID(id));
            CloneHierarchyService::Set(nullptr);
            GameObjectHierarchyService::Set(nullptr);
        }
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
        child->TransformParentHasChanged();
        m_Roots = {root->GetInstanceID(), outside->GetInstanceID()};

        CloneTestLink* rootLink = root->QueryComponent<CloneTestLink>();
        CloneTestLink* childLink = child->QueryComponent<CloneTestLink>();
        rootLink->value = 11;
        rootLink->target = child;      // inside the copied hierarchy
        rootLink->material = material; // outside: shared
        childLink->value = 22;
        childLink->target = outside; // outside: unchanged
        childLink->SetEnabled(false);

        GameObject* copy = dynamic_kolvi_object_cast<GameObject>(CloneObject(*root));
        ASSERT_NE(copy, nullptr);
        m_Roots.push_back(copy->GetInstanceID());
        EXPECT_NE(copy, root);
        EXPECT_STREQ(copy->GetName(), "Root(Clone)");
        ASSERT_EQ(copy->GetComponentCount(), 1);

        CloneTestLink* copyLink = copy->QueryComponent<CloneTestLink>();
        ASSERT_NE(copyLink, nullptr);
        EXPECT_NE(copyLink, rootLink);
        EXPECT_EQ(&copyLink->GetGameObject(), copy);
        EXPECT_EQ(copyLink->value, 11);
        EXPECT_EQ(copyLink->material.Dereference(), material);
        EXPECT_EQ(copyLink->awakes, 1);
        EXPECT_TRUE(copyLink->IsActiveAndEnabled());

        GameObject* copiedChild = copyLink->target.Dereference();
        ASSERT_NE(copiedChild, nullptr);
        EXPECT_NE(copiedChild, child) << "the reference follows the copy";
        EXPECT_STREQ(copiedChild->GetName(), "Child");
        EXPECT_EQ(copiedChild->GetParent(), copy);
        CloneTestLink* copiedChildLink = copiedChild->QueryComponent<CloneTestLink>();
        ASSERT_NE(copiedChildLink, nullptr);
        EXPECT_EQ(copiedChildLink->value, 22);
        EXPECT_EQ(copiedChildLink->target.Dereference(), outside);
        EXPECT_FALSE(copiedChildLink->GetEnabled());
        EXPECT_FALSE(copiedChildLink->IsAddedToManager());

        // The originals are untouched.
        EXPECT_EQ(rootLink->target.Dereference(), child);
        EXPECT_STREQ(root->GetName(), "Root");
        Object::DestroyAndFree(material);
    }

    TEST_F(CloneFixture, ComponentCloneCopiesItsGameObjectAndReturnsTheCopiedComponent)
    {
        GameObject* root = GameObjectUtility::CreateGameObject("Owner", "CloneTestLink", nullptr);
        m_Roots = {root->GetInstanceID()};
        CloneTestLink* link = root->QueryComponent<CloneTestLink>();
        link->value = 5;
        CloneTestLink* copy = dynamic_kolvi_object_cast<CloneTestLink>(CloneObject(*link));
        ASSERT_NE(copy, nullptr);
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
        CloneTestMaterial* copy = dynamic_kolvi_object_cast<CloneTestMaterial>(CloneObject(*material));
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy->GetName(), "Glossy(Clone)");
        EXPECT_EQ(copy->shininess, 0.75f);
        EXPECT_LT(copy->GetInstanceID(), 0);
        Object::DestroyAndFree(copy);
        Object::DestroyAndFree(material);
    }

} // namespace
