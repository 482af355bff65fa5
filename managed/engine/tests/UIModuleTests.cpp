// The managed side of the UI module that needs no native canvas: the will-render event
// (order, repeats, removal, an exception stopping the raise) and the layout flips of
// RectTransformUtility on unbound rect transforms (a destroyed or missing one does nothing);
// a canvas group's raycast answer over a stand-in for its blocksRaycasts call.
#include "KolviEngine/Canvas.h"
#include "KolviEngine/CanvasGroup.h"
#include "KolviEngine/RectTransformUtility.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <string>

namespace ui_module_tests
{
    using KolviEngine::Canvas;
    using KolviEngine::RectTransformUtility;
    using KolviEngine::Vector2;
    using xk::Ref;

    std::string g_Calls;

    Ref<Canvas::WillRenderCanvases> Note(const char* name, bool throws = false)
    {
        return xk::MakeDelegate<Canvas::WillRenderCanvases>(
            [name, throws]()
            {
                g_Calls += name;
                if (throws)
                    xk::ThrowInvalidOperation("subscriber failed");
            });
    }

    class WillRenderCanvasesTest : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            Canvas::willRenderCanvases = nullptr;
            g_Calls.clear();
        }
        void TearDown() override { Canvas::willRenderCanvases = nullptr; }
    };

    TEST_F(WillRenderCanvasesTest, SubscribersRunInOrderAndRemovalTakesOneCall)
    {
        Canvas::SendWillRenderCanvases();
        EXPECT_EQ(g_Calls, "") << "no subscriber, nothing runs";
        Ref<Canvas::WillRenderCanvases> a = Note("a");
        Canvas::add_willRenderCanvases(a);
        Canvas::add_willRenderCanvases(Note("b"));
        Canvas::add_willRenderCanvases(a);
        Canvas::SendWillRenderCanvases();
        EXPECT_EQ(g_Calls, "aba");
        g_Calls.clear();
        Canvas::remove_willRenderCanvases(a);
        Canvas::remove_willRenderCanvases(Note("never added"));
        Canvas::UpdateCanvasesNow();
        EXPECT_EQ(g_Calls, "ab");
    }

    TEST_F(WillRenderCanvasesTest, AnExceptionStopsTheLaterSubscribers)
    {
        Canvas::add_willRenderCanvases(Note("a", true));
        Canvas::add_willRenderCanvases(Note("b"));
        EXPECT_ANY_THROW(Canvas::SendWillRenderCanvases());
        EXPECT_EQ(g_Calls, "a");
    }

    TEST(RectTransformUtilityTest, TransposeAndNullFlips)
    {
        xk::test::EnsureRuntime();
        const Vector2 t = RectTransformUtility::GetTransposed(Vector2(1, 2));
        EXPECT_EQ(t.x, 2);
        EXPECT_EQ(t.y, 1);
        RectTransformUtility::FlipLayoutOnAxis(Ref<KolviEngine::RectTransform>(), 0, false, true);
        RectTransformUtility::FlipLayoutAxes(Ref<KolviEngine::RectTransform>(), true, true);
    }

    int32_t g_GroupBlocks = 0;
    int32_t GroupBlocksRaycasts(void*)
    {
        return g_GroupBlocks;
    }

    // The answer is blocksRaycasts whatever the point and camera, asked by its own name or
    // through the widget library's raycast filter.
    TEST(CanvasGroupTest, AcceptsRaycastAnswersBlocksRaycasts)
    {
        xk::test::EnsureRuntime();
        static const bool s_Registered = []
        {
            xk::AddInternalCall("KolviEngine.CanvasGroup::get_blocksRaycasts", (const void*)&GroupBlocksRaycasts);
            return true;
        }();
        (void)s_Registered;
        Ref<KolviEngine::CanvasGroup> group = xk::New<KolviEngine::CanvasGroup>();
        KolviEngine::ICanvasRaycastFilter& filter = *group;
        const Vector2 points[] = {Vector2(5, 5), Vector2(-1e9f, 3), Vector2(0, 0)};
        for (int32_t blocks : {1, 0})
        {
            g_GroupBlocks = blocks;
            for (const Vector2& p : points)
            {
                EXPECT_EQ(blocks != 0, group->AcceptsRaycast(p, Ref<KolviEngine::Camera>())) << p.x;
                EXPECT_EQ(blocks != 0, filter.IsRaycastLocationValid(p, Ref<KolviEngine::Camera>())) << p.x;
            }
        }
    }
} // namespace ui_module_tests
