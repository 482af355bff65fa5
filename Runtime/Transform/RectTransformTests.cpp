/*
 * Checks how rectangles and local positions follow from anchors, pivot and size delta, and which
 * changes are announced, folded back or ignored. The fixture records messages by object name and
 * message kind, and a counting service records how often driven properties are re-applied. Tests
 * clear these records after building their objects, so that only the step under test is measured.
 * Most tests hang a child below a centred panel, which keeps the expected numbers easy to derive
 * by hand. The sprite test also installs a process-wide query, which it must remove again.
 */
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Core/Services/TransformServices.h"
#include "Modules/Animation/Bindings/RectTransformAnimationBinding.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Transform/TransformTestFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TransformTest;

namespace
{
    // Global so that the service below and the tests share it. Tests that measure one step zero it
    // again just before that step.
    int g_ReapplyCalls = 0;

    class CountingDrivenProperties : public RectTransformDrivenPropertiesService
    {
      public:
        void ReapplyDrivenProperties(UI::RectTransform&) override { ++g_ReapplyCalls; }
    };

    class RectTransformTest : public Fixture
    {
      protected:
        void SetUp() override
        {
            Fixture::SetUp();
            g_ReapplyCalls = 0;
        }
        // Must be declared before the scoped installation. Members are destroyed in reverse order,
        // so the installation ends while the service it points to still exists.
        CountingDrivenProperties m_DrivenProperties;
        ScopedService<RectTransformDrivenPropertiesService> m_InstalledDrivenProperties{&m_DrivenProperties};
        UI::RectTransform* Rect(const char* name, Transform* parent = nullptr)
        {
            // The cast is unchecked and relies on MakeRect creating a rect transform.
            return static_cast<UI::RectTransform*>(MakeRect(name, parent));
        }
        // A parent whose rectangle is (-w/2, -h/2, w, h).
        UI::RectTransform* Panel(float w, float h)
        {
            // Without a parent and with both anchors at the default 0.5, the anchors span no size,
            // so the size delta is the whole size. The default pivot of 0.5 then centres the
            // rectangle: 200 by 100 starts at (-100, -50).
            UI::RectTransform* panel = Rect("Panel");
            panel->SetSizeDelta(Vector2f(w, h));
            return panel;
        }
    };

    void ExpectRect(const Rectf& r, float x, float y, float w, float h)
    {
        EXPECT_FLOAT_EQ(r.x, x);
        EXPECT_FLOAT_EQ(r.y, y);
        EXPECT_FLOAT_EQ(r.width, w);
        EXPECT_FLOAT_EQ(r.height, h);
    }

    TEST_F(RectTransformTest, DefaultChildSitsAtTheParentCentre)
    {
        UI::RectTransform* panel = Panel(100, 100);
        ExpectRect(panel->GetRect(), -50, -50, 100, 100);
        // The child's rectangle equals the panel's only because its default size delta is also 100
        // by 100; its default anchors do not stretch.
        UI::RectTransform* child = Rect("Child", panel);
        ExpectRect(child->GetRect(), -50, -50, 100, 100);
        Vector3f local = child->GetLocalPosition();
        EXPECT_FLOAT_EQ(local.x, 0.0f);
        EXPECT_FLOAT_EQ(local.y, 0.0f);
    }

    // Size is the anchor span times the parent size plus the size delta, here 1 * 200 + 0 = 200
    // wide. The rectangle starts at minus pivot times size, and the local position is the point at
    // the pivot's fraction of the parent rectangle. Pivot x = 1 gives a rectangle from -200 and a
    // local x of -100 + 1 * 200 = 100.
    TEST_F(RectTransformTest, StretchedAnchorsAndPivot)
    {
        struct Case
        {
            Vector2f pivot;
            float rect[4];
            Vector2f local;
        };
        const Case cases[] = {{Vector2f(0.5f, 0.5f), {-100, -50, 200, 100}, Vector2f(0, 0)},
                              {Vector2f(0, 0), {0, 0, 200, 100}, Vector2f(-100, -50)},
                              {Vector2f(1, 0.5f), {-200, -50, 200, 100}, Vector2f(100, 0)}};
        UI::RectTransform* panel = Panel(200, 100);
        ExpectRect(panel->GetRect(), -100, -50, 200, 100);
        for (const Case& c : cases)
        {
            UI::RectTransform* child = Rect("Child", panel);
            child->SetAnchorMin(Vector2f(0, 0));
            child->SetAnchorMax(Vector2f(1, 1));
            child->SetSizeDelta(Vector2f(0, 0));
            child->SetPivot(c.pivot);
            ExpectRect(child->GetRect(), c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
            EXPECT_FLOAT_EQ(child->GetLocalPosition().x, c.local.x);
            EXPECT_FLOAT_EQ(child->GetLocalPosition().y, c.local.y);
            // Each case starts with a new child at default values, so no pivot or position carries
            // over.
            Destroy(child);
        }
    }

    TEST_F(RectTransformTest, SettingAnAlmostEqualValueDoesNothing)
    {
        UI::RectTransform* panel = Panel(200, 100);
        UI::RectTransform* child = Rect("Child", panel);
        child->SetAnchoredPosition(Vector2f(10, 20));
        // Drops the messages sent while the objects were built and sized.
        ReceivedMessages().clear();
        // The next float above 10 is one unit in the last place away, well inside the setter's
        // tolerance of 10.
        float x = std::nextafter(10.0f, 11.0f);
        EXPECT_FALSE(child->SetAnchoredPosition(Vector2f(x, 20)));
        EXPECT_TRUE(ReceivedMessages().empty());
        EXPECT_TRUE(child->SetAnchoredPosition(Vector2f(11, 20)));
        // The size delta and pivot were never set on this child, so these calls pass the defaults
        // and must report no change.
        EXPECT_FALSE(child->SetSizeDelta(Vector2f(100, 100)));
        EXPECT_FALSE(child->SetPivot(Vector2f(0.5f, 0.5f)));
    }

    // The stretched child has a zero size delta, so its width follows the panel: 200 becomes 300
    // and its left edge moves from -100 to -150. One setter call must give exactly one dimension
    // message on each of the two objects.
    TEST_F(RectTransformTest, SizeChangeCascadesAndAnnounces)
    {
        UI::RectTransform* panel = Panel(200, 100);
        UI::RectTransform* child = Rect("Child", panel);
        child->SetAnchorMin(Vector2f(0, 0));
        child->SetAnchorMax(Vector2f(1, 1));
        child->SetSizeDelta(Vector2f(0, 0));
        ReceivedMessages().clear();
        EXPECT_TRUE(panel->SetSizeDelta(Vector2f(300, 100)));
        ExpectRect(child->GetRect(), -150, -50, 300, 100);
        EXPECT_EQ(ReceivedMessages()["Panel"]["dimensions"], 1);
        EXPECT_EQ(ReceivedMessages()["Child"]["dimensions"], 1);
        // A move alone does not cascade.
        ReceivedMessages().clear();
        EXPECT_TRUE(panel->SetAnchoredPosition(Vector2f(5, 5)));
        EXPECT_TRUE(ReceivedMessages().empty());
    }

    TEST_F(RectTransformTest, TransformMovesFoldIntoAnchoredPosition)
    {
        UI::RectTransform* panel = Panel(200, 100);
        UI::RectTransform* child = Rect("Child", panel);
        // The default anchors sit at the panel's centre, which is also its local origin, so a
        // local x of 10 equals an anchored x of 10.
        child->SetLocalPosition(Vector3f(10, 0, 0));
        // No update step runs before this call, so the getter itself has to fold in the move.
        Vector2f anchored = child->GetAnchoredPosition();
        EXPECT_FLOAT_EQ(anchored.x, 10.0f);
        EXPECT_FLOAT_EQ(anchored.y, 0.0f);

        // Under a plain transform the anchored position is the local x and y.
        Transform* plain = Make("Plain");
        UI::RectTransform* loose = Rect("Loose", plain);
        loose->SetLocalPosition(Vector3f(3, 4, 5));
        // Here the per-frame step runs before the getter. The z of 5 has no counterpart in the
        // anchored position.
        UI::RectTransform::UpdateAllRectTransforms();
        EXPECT_FLOAT_EQ(loose->GetAnchoredPosition().x, 3.0f);
        EXPECT_FLOAT_EQ(loose->GetAnchoredPosition().y, 4.0f);
    }

    // Moves a stretched child between parents of different size, position and scale. Its rectangle
    // is 200 - 20 = 180 by 100 - 20 = 80 before the move and must stay so under a parent of 50 by
    // 40. With the anchors still stretched, that needs a size delta of 130 by 40.
    TEST_F(RectTransformTest, WorldPositionStaysKeepsPositionAndSize)
    {
        UI::RectTransform* first = Panel(200, 100);
        UI::RectTransform* second = Rect("Second");
        second->SetSizeDelta(Vector2f(50, 40));
        second->SetLocalPosition(Vector3f(30, 10, 0));
        second->SetLocalScale(Vector3f(2, 2, 2));
        UI::RectTransform* child = Rect("Child", first);
        child->SetAnchorMin(Vector2f(0, 0));
        child->SetAnchorMax(Vector2f(1, 1));
        child->SetSizeDelta(Vector2f(-20, -20));
        child->SetAnchoredPosition(Vector2f(7, 3));
        // Taken before the parent changes, as the reference for the comparisons below.
        Vector3f world = child->GetPosition();
        Rectf before = child->GetRect();

        // An assertion that stops the test, since the later checks mean nothing if the parent was
        // not changed.
        ASSERT_TRUE(child->SetParent(second, Transform::kWorldPositionStays));
        Vector3f after = child->GetPosition();
        // The values pass through world space and a scale of 2, so they are compared with a
        // tolerance and not as equal floats.
        EXPECT_NEAR(after.x, world.x, 1e-3f);
        EXPECT_NEAR(after.y, world.y, 1e-3f);
        Rectf rect = child->GetRect();
        EXPECT_NEAR(rect.width, before.width, 1e-3f);
        EXPECT_NEAR(rect.height, before.height, 1e-3f);
        // Anchors and pivot must survive exactly; the new parent is absorbed by the size delta and
        // the anchored position instead.
        EXPECT_EQ(child->GetAnchorMin(), Vector2f(0, 0));
        EXPECT_EQ(child->GetPivot(), Vector2f(0.5f, 0.5f));
    }

    TEST_F(RectTransformTest, RemovalBroadcastsOnlyForSingleComponentDestruction)
    {
        UI::RectTransform* panel = Panel(200, 100);
        Rect("Child", panel);
        ReceivedMessages().clear();
        g_ReapplyCalls = 0;
        // A normal deactivation re-applies driven properties but sends no removal message.
        panel->Deactivate(kNormalDeactivate);
        EXPECT_TRUE(ReceivedMessages().empty());
        EXPECT_EQ(g_ReapplyCalls, 1);
        // Destroying just this component leaves the hierarchy in place, so the child has to hear
        // of the removal as well as the panel.
        panel->Deactivate(kWillDestroySingleComponentDeactivate);
        EXPECT_EQ(ReceivedMessages()["Panel"]["removed"], 1);
        EXPECT_EQ(ReceivedMessages()["Child"]["removed"], 1);
    }

    TEST_F(RectTransformTest, ResetRestoresLayoutDefaults)
    {
        UI::RectTransform* r = Rect("R");
        r->SetAnchorMin(Vector2f(0, 0));
        r->SetSizeDelta(Vector2f(1, 2));
        r->SetAnchoredPosition(Vector2f(4, 4));
        // ResetLayout restores anchors and size and marks the rectangle dirty but leaves the
        // anchored position at (4, 4). Only the full Reset below clears that to zero.
        r->ResetLayout();
        EXPECT_EQ(r->GetAnchorMin(), Vector2f(0.5f, 0.5f));
        EXPECT_EQ(r->GetSizeDelta(), Vector2f(100, 100));
        EXPECT_TRUE(r->IsRectDirty());
        EXPECT_FLOAT_EQ(r->GetAnchoredPosition().x, 4.0f);
        r->Reset();
        EXPECT_EQ(r->GetAnchoredPosition(), Vector2f(0, 0));
    }

    // One row of the sprite test: hasRenderer is the query's answer, info the record it fills in,
    // and the last two fields are the expected results.
    struct SpriteCase
    {
        const char* name;
        bool hasRenderer;
        UI::RectTransform::SpriteInfo info;
        Vector2f sizeDelta;
        Vector2f pivot;
    };
    // The query is a plain function pointer, so its lambda cannot capture; the current case
    // reaches it through this global.
    const SpriteCase* g_Sprite = nullptr;

    UI::RectTransform::SpriteInfo Sprite(float w, float h, float ppu, float minX, float minY)
    {
        UI::RectTransform::SpriteInfo info;
        info.hasSprite = true;
        info.rectSizeInPixels = Vector2f(w, h);
        info.pixelsPerUnit = ppu;
        info.boundsMin = Vector2f(minX, minY);
        return info;
    }

    TEST_F(RectTransformTest, ResetFromContextSizesToTheSpriteRenderersSprite)
    {
        // For the "sprite" row, 200 by 100 pixels at 100 per unit gives a size of 2 by 1, and the
        // pivot is minus the bounds minimum over the size: 0.5 / 2 and 0.25 / 1, both 0.25. A zero
        // height leaves nothing to divide by, so the pivot stays at 0.5. Zero pixels per unit
        // leaves the size at its default, while a renderer without a sprite gives 1 by 1.
        const SpriteCase cases[] = {
            {"no renderer", false, {}, Vector2f(100, 100), Vector2f(0.5f, 0.5f)},
            {"renderer without sprite", true, {}, Vector2f(1, 1), Vector2f(0.5f, 0.5f)},
            {"sprite", true, Sprite(200, 100, 100, -0.5f, -0.25f), Vector2f(2, 1), Vector2f(0.25f, 0.25f)},
            {"flat sprite keeps the pivot", true, Sprite(200, 0, 100, -1, 0), Vector2f(2, 0), Vector2f(0.5f, 0.5f)},
            {"sprite without scale", true, Sprite(200, 100, 0, -1, -1), Vector2f(100, 100), Vector2f(0.5f, 0.5f)},
        };
        UI::RectTransform::SetSpriteRendererQuery(
            [](GameObject&, UI::RectTransform::SpriteInfo& out)
            {
                out = g_Sprite->info;
                return g_Sprite->hasRenderer;
            });
        for (const SpriteCase& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Must be set before ResetFromContext, because the query reads through the pointer
            // without a null check.
            g_Sprite = &c;
            UI::RectTransform* t = Rect(c.name);
            // Starts from known defaults, which the rows that expect no change compare against.
            t->Reset();
            t->ResetFromContext();
            EXPECT_FLOAT_EQ(t->GetSizeDelta().x, c.sizeDelta.x);
            EXPECT_FLOAT_EQ(t->GetSizeDelta().y, c.sizeDelta.y);
            EXPECT_FLOAT_EQ(t->GetPivot().x, c.pivot.x);
            EXPECT_FLOAT_EQ(t->GetPivot().y, c.pivot.y);
        }
        // The query is static and would outlast the test, with g_Sprite still pointing into the
        // local case array.
        UI::RectTransform::SetSpriteRendererQuery(nullptr);
    }

    // A bound curve of the rect transform binding for `attribute` on `target`; unbound
    // (target type 0) when the binding refuses it.
    BoundCurve BindRect(Object& target, const char* attribute, bool pptr = false)
    {
        IAnimationBinding& binding = UI::GetRectTransformAnimationBinding();
        GenericBinding generic;
        BoundCurve bound;
        // Returns the default curve, whose target type of 0 tells the caller that the name or the
        // curve kind was refused.
        if (!binding.GenerateBinding(core::string(attribute), pptr, generic))
            return bound;
        bound.targetObject = &target;
        bound.customBinding = &binding;
        // A null result means the binding accepts the attribute but not this target, so the type
        // also stays 0.
        if (binding.BindValue(target, generic, bound) != nullptr)
            bound.targetType = UI::kRectTransformBindingNumber;
        return bound;
    }

    TEST_F(RectTransformTest, AnimationBindingDrivesOneComponentAndReappliesOnlyOnChange)
    {
        IAnimationBinding& binding = UI::GetRectTransformAnimationBinding();
        UI::RectTransform* t = Rect("Animated");
        t->SetAnchoredPosition(Vector2f(3, 4));
        // The position set above is not part of the measurement; counting starts with the first
        // write through the binding.
        g_ReapplyCalls = 0;

        BoundCurve x = BindRect(*t, "m_AnchoredPosition.x");
        ASSERT_NE(x.targetType, 0u);
        GenericBinding unknown;
        EXPECT_FALSE(binding.GenerateBinding(core::string("m_Rect.x"), false, unknown));
        // Only value curves: an object-reference curve of the same name is not the binding's.
        EXPECT_FALSE(binding.GenerateBinding(core::string("m_AnchoredPosition.x"), true, unknown));
        EXPECT_FLOAT_EQ(binding.GetFloatValue(x), 3.0f);

        binding.SetFloatValue(x, 3.0f); // unchanged: nothing
        EXPECT_EQ(g_ReapplyCalls, 0);
        binding.SetFloatValue(x, 7.0f);
        EXPECT_EQ(g_ReapplyCalls, 1);
        EXPECT_FLOAT_EQ(t->GetAnchoredPosition().x, 7.0f);
        EXPECT_FLOAT_EQ(t->GetAnchoredPosition().y, 4.0f);

        // The read function returns by value, so the copy taken before the write is not altered by
        // it.
        struct Case
        {
            const char* attribute;
            float value;
            Vector2f (*read)(UI::RectTransform&);
            bool xAxis;
        };
        // Each value differs from the default (0.5 for anchors and pivot, 100 for the size delta),
        // so each write is a real change and must re-apply exactly once.
        const Case cases[] = {
            {"m_AnchorMin.y", 0.25f, [](UI::RectTransform& r) { return r.GetAnchorMin(); }, false},
            {"m_AnchorMax.x", 0.75f, [](UI::RectTransform& r) { return r.GetAnchorMax(); }, true},
            {"m_SizeDelta.y", 42.0f, [](UI::RectTransform& r) { return r.GetSizeDelta(); }, false},
            {"m_Pivot.x", 0.0f, [](UI::RectTransform& r) { return r.GetPivot(); }, true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.attribute);
            Vector2f before = c.read(*t);
            BoundCurve bound = BindRect(*t, c.attribute);
            ASSERT_NE(bound.targetType, 0u);
            g_ReapplyCalls = 0;
            binding.SetFloatValue(bound, c.value);
            Vector2f after = c.read(*t);
            EXPECT_FLOAT_EQ(c.xAxis ? after.x : after.y, c.value);
            // The other axis must keep its earlier value, which shows that a curve drives a single
            // component.
            EXPECT_FLOAT_EQ(c.xAxis ? after.y : after.x, c.xAxis ? before.y : before.x);
            EXPECT_FLOAT_EQ(binding.GetFloatValue(bound), c.value);
            EXPECT_EQ(g_ReapplyCalls, 1);
        }

        // The local z takes a different path from the layout values, so it is checked by reading
        // it back from both the transform and the binding.
        BoundCurve z = BindRect(*t, "m_LocalPosition.z");
        binding.SetFloatValue(z, 5.0f);
        EXPECT_FLOAT_EQ(t->GetLocalPosition().z, 5.0f);
        EXPECT_FLOAT_EQ(binding.GetFloatValue(z), 5.0f);
        // A plain transform is not the binding's target.
        Transform* plain = Make("Plain");
        EXPECT_EQ(BindRect(*plain, "m_AnchoredPosition.x").targetType, 0u);
    }

} // namespace
