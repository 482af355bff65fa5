/*
 * These tests check the clamping of a group's alpha, the product of alphas along a chain of
 * transforms, and the message sent when the alpha changes. They build small hierarchies with the
 * UI fixture and read the results through the same functions that the renderer uses.
 */
#include "Modules/UI/CanvasGroup.h"
#include "Modules/UI/UITestFixture.h"

#include "Runtime/GameCode/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageHandler.h"

namespace
{
    using UI::CanvasGroup;

    class CanvasGroupTest : public UITest
    {
      protected:
        // Uses the public setters, so the alpha passes through the clamp; a value equal to the
        // component's default returns early and sends nothing.
        CanvasGroup* AddGroup(Transform* t, float alpha, bool ignoreParents = false)
        {
            CanvasGroup* group = static_cast<CanvasGroup*>(
                GameObjectUtility::AddComponent(*t->GetGameObjectPtr(), TypeOf<CanvasGroup>()));
            group->SetAlpha(alpha);
            group->SetIgnoreParentGroups(ignoreParents);
            return group;
        }
    };

    TEST_F(CanvasGroupTest, AlphaIsClampedAndStoredOnlyWhenItChanges)
    {
        CanvasGroup* group = AddGroup(MakeRect("g"), 1.0f);
        const struct
        {
            // The cases share one group and run in order, each starting from the value the one
            // before it stored.
            float set, stored;
        } cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.25f, 0.25f}, {NAN, 0.0f}};
        for (const auto& c : cases)
        {
            group->SetAlpha(c.set);
            EXPECT_EQ(group->GetAlpha(), c.stored) << c.set;
        }
    }

    TEST_F(CanvasGroupTest, InheritedAlphaFollowsTheTable)
    {
        // root (0.5) > mid (0.5, or ignoring parents) > leaf
        const struct
        {
            // In the first row the leaf has no group, so the result is 0.5 * 0.5 = 0.25. In the
            // third the walk stops at mid with 0.75 and never meets the root's 0.
            const char* name;
            float rootAlpha;
            float midAlpha;
            bool midIgnores;
            bool midEnabled;
            float expected;
        } cases[] = {
            {"alphas multiply", 0.5f, 0.5f, false, true, 0.25f},
            {"a disabled group does not dim", 0.5f, 0.1f, false, false, 0.5f},
            {"ignoring parents keeps the subtree visible", 0.0f, 0.75f, true, true, 0.75f},
            {"a disabled group's ignore flag does not apply", 0.0f, 0.75f, true, false, 0.0f},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            Transform* root = MakeRect("root");
            Transform* mid = MakeRect("mid", root);
            Transform* leaf = MakeRect("leaf", mid);
            AddGroup(root, c.rootAlpha);
            CanvasGroup* group = AddGroup(mid, c.midAlpha, c.midIgnores);
            group->SetEnabled(c.midEnabled);
            EXPECT_FLOAT_EQ(UI::GetInheritedGroupAlpha(leaf), c.expected);
            // Each row builds its own hierarchy, so no group of an earlier row can enter a later
            // product.
            Destroy(root);
        }
    }

    TEST_F(CanvasGroupTest, ChangingAlphaTellsTheSubtreeOnce)
    {
        static int s_Received = 0;
        s_Received = 0;
        Transform* root = MakeRect("root");
        MakeRect("child", root);
        CanvasGroup* group = AddGroup(root, 1.0f);
        // Registered after AddGroup, so the messages sent while the group was being added are not
        // counted. Only the root carries a group, hence one call for one change.
        GetMessageHandler().RegisterMessageCallback(TypeOf<CanvasGroup>(), kCanvasGroupChanged,
                                                    [](void*, int32_t, MessageData&) { ++s_Received; });
        group->SetAlpha(0.5f);
        EXPECT_EQ(s_Received, 1);
        group->SetAlpha(0.5f);
        EXPECT_EQ(s_Received, 1) << "the same value sends nothing";
        // Puts an empty callback in place of the counting one, so later tests do not go on raising
        // the counter.
        GetMessageHandler().RegisterMessageCallback(TypeOf<CanvasGroup>(), kCanvasGroupChanged,
                                                    [](void*, int32_t, MessageData&) {});
    }
} // namespace
