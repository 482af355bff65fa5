// The managed tree edits of Transform, called through the internal-call table
// as managed code calls them.
#include "Runtime/Transform/TransformBindings.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "Runtime/Transform/Transform.h"

namespace transform_bindings_tests
{
    // Fn has to spell out the exact signature of the internal call, because the cast checks
    // nothing; the test asserts on the pointers before it calls them.
    template <class Fn> Fn Bound(const char* name)
    {
        return reinterpret_cast<Fn>(const_cast<void*>(ScriptingRuntime::ResolveInternalCall(name)));
    }

    class TransformBindingsTest : public ScriptingTest
    {
      protected:
        static void SetUpTestSuite()
        {
            // The registrar is added before the base set-up, and the direct call below registers
            // at once, so the lookups don't depend on when the registrars run.
            RegisterTransformModule();
            ScriptingTest::SetUpTestSuite();
            RegisterTransformBindings();
        }

        // Records the object for TearDown. The EXPECT doesn't stop the test, so callers still have
        // to assert on the returned pointer.
        Transform* MakeTransform(const char* name)
        {
            GameObject* go = GameObjectUtility::CreateGameObject(name, "Transform", nullptr);
            m_Made.push_back(go);
            Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
            EXPECT_NE(transform, nullptr);
            return transform;
        }

        void TearDown() override
        {
            // Runs backwards, so a child made after its parent is destroyed before it, and while
            // the scripting fixture is still up.
            for (size_t i = m_Made.size(); i-- > 0;)
                GameObjectUtility::DestroyObjectHighLevel(m_Made[i]);
            m_Made.clear();
            ScriptingTest::TearDown();
        }

        std::vector<GameObject*> m_Made;
    };

    TEST_F(TransformBindingsTest, TreeEditsAndChildBounds)
    {
        auto getChild = Bound<ScriptingObjectPtr (*)(ScriptingObjectPtr, int32_t)>("KolviEngine.Transform::GetChild");
        auto setParent =
            Bound<void (*)(ScriptingObjectPtr, ScriptingObjectPtr, int32_t)>("KolviEngine.Transform::SetParent");
        auto setSibling = Bound<void (*)(ScriptingObjectPtr, int32_t)>("KolviEngine.Transform::SetSiblingIndex");
        auto setFirst = Bound<void (*)(ScriptingObjectPtr)>("KolviEngine.Transform::SetAsFirstSibling");
        ASSERT_TRUE(getChild && setParent && setSibling && setFirst);

        Transform* root = MakeTransform("Root");
        Transform* a = MakeTransform("A");
        Transform* b = MakeTransform("B");
        ASSERT_TRUE(root && a && b);
        ScriptingObjectPtr rootWrapper = Scripting::GetManagedWrapperForObject(root);
        ScriptingObjectPtr aWrapper = Scripting::GetManagedWrapperForObject(a);
        ScriptingObjectPtr bWrapper = Scripting::GetManagedWrapperForObject(b);
        ASSERT_TRUE(rootWrapper && aWrapper && bWrapper);

        root->SetLocalPosition(Vector3f(10, 0, 0));
        a->SetLocalPosition(Vector3f(1, 0, 0));
        b->SetLocalPosition(Vector3f(1, 0, 0));
        // Both start at world x 1 under no parent, with the root at 10. A keeps world 1, so its
        // local x becomes 1 - 10 = -9; B keeps local 1, so its world x becomes 10 + 1 = 11.
        setParent(aWrapper, rootWrapper, 1); // world position stays
        setParent(bWrapper, rootWrapper, 0); // local position stays
        EXPECT_EQ(a->GetLocalPosition(), Vector3f(-9, 0, 0));
        EXPECT_EQ(b->GetPosition(), Vector3f(11, 0, 0));

        // Children sit in the order they were attached, A at 0 and B at 1, so 2 is the first index
        // past the end.
        EXPECT_EQ(getChild(rootWrapper, 1), bWrapper);
        EXPECT_ANY_THROW(getChild(rootWrapper, 2));
        EXPECT_ANY_THROW(getChild(rootWrapper, -1));

        setFirst(bWrapper);
        EXPECT_EQ(&root->GetChild(0), b);
        // With two children, index 5 lands on the last place, 1.
        setSibling(bWrapper, 5);
        EXPECT_EQ(&root->GetChild(1), b);

        // A null parent makes B a root again; the set flag keeps its world x at 11.
        setParent(bWrapper, nullptr, 1);
        EXPECT_EQ(b->GetParent(), nullptr);
        EXPECT_EQ(b->GetPosition(), Vector3f(11, 0, 0));
    }
} // namespace transform_bindings_tests
