// The managed side of the UI module that needs no native canvas: the will-render event
// (order, repeats, removal, an exception stopping the raise) and the layout flips of
// RectTransformUtility on unbound rect transforms (a destroyed or missing one does nothing).
#include "KolviEngine/Canvas.h"
#include "KolviEngine/RectTransformUtility.h"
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
} // namespace ui_module_tests
