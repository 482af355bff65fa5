// The tween runner over frames of the player loop: a tween advances one step a frame on its
// clock and ends on exactly its target, a new tween silences the running one, and the
// value records satisfy what the runner asks of them.
#include "KolviEngine/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "WidgetTestFixture.h"
#include "ui/ColorTween.h"
#include "ui/Image.h"
#include "ui/TweenRunner.h"
#include "xk/delegate.h"

#include <gtest/gtest.h>

#include <vector>

namespace tween_runner_tests
{
    using namespace KolviEngine::UI;
    using namespace KolviEngine::UI::CoroutineTween;
    using GameObject = KolviEngine::GameObject;

    static_assert(ITweenValue<ColorTween> && ITweenValue<FloatTween>);
    static_assert(!ITweenValue<int>);

    class TweenRunnerTest : public widget_tests::WidgetTest
    {
      protected:
        void SetUp() override
        {
            WidgetTest::SetUp();
            m_Canvas = MakeCanvas();
            Ref<GameObject> go = MakeUI("Host", m_Canvas);
            m_Host = Add<Image>(go, "Image");
            m_Runner = xk::New<TweenRunner<FloatTween>>();
            m_Runner->Init(m_Host);
        }
        void TearDown() override
        {
            GetTimeManager().SetTimeScale(1);
            m_Runner = nullptr;
            m_Host = nullptr;
            m_Canvas = nullptr;
            WidgetTest::TearDown();
        }

        // A tween from 0 to 1 over `duration` seconds that records what it delivers in `to`.
        static FloatTween Tween(float duration, bool ignoreTimeScale, std::vector<float>& to)
        {
            FloatTween tween;
            tween.set_startValue(0);
            tween.set_targetValue(1);
            tween.set_duration(duration);
            tween.set_ignoreTimeScale(ignoreTimeScale);
            tween.AddOnChangedCallback(
                xk::MakeDelegate<KolviEngine::Events::KolviAction1<float>>([&to](float v) { to.push_back(v); }));
            return tween;
        }

        Ref<GameObject> m_Canvas;
        Ref<Image> m_Host;
        Ref<TweenRunner<FloatTween>> m_Runner;
    };

    // Steps of a quarter second over a second: the first step runs at the start, the last
    // delivers exactly the target, whatever the frame times.
    TEST_F(TweenRunnerTest, ATweenStepsEachFrameAndEndsOnItsTarget)
    {
        std::vector<float> values;
        Run(
            [&]
            {
                Frame(0.25);
                m_Runner->StartTween(Tween(1, false, values));
                for (int i = 0; i < 6; ++i)
                    Frame(0.3);
            });
        ASSERT_GE(values.size(), 3u);
        EXPECT_FLOAT_EQ(values.back(), 1.0f);
        for (size_t i = 1; i < values.size(); ++i)
            EXPECT_GE(values[i], values[i - 1]) << i;
        const size_t delivered = values.size();
        Run([&] { Frame(0.3); });
        EXPECT_EQ(values.size(), delivered) << "an ended tween delivers nothing more";
    }

    // A second tween stops the first: the first delivers nothing after the second starts.
    TEST_F(TweenRunnerTest, StartingATweenSilencesTheRunningOne)
    {
        std::vector<float> first, second;
        Run(
            [&]
            {
                Frame(0.1);
                m_Runner->StartTween(Tween(10, false, first));
                Frame(0.1);
                const size_t before = first.size();
                m_Runner->StartTween(Tween(10, false, second));
                for (int i = 0; i < 3; ++i)
                    Frame(0.1);
                EXPECT_EQ(first.size(), before);
                EXPECT_GE(second.size(), 3u);
                m_Runner->StopTween();
                const size_t stopped = second.size();
                Frame(0.1);
                EXPECT_EQ(second.size(), stopped) << "a stopped tween leaves its last value";
            });
    }

    // With the time scale at 0 a tween on the unscaled clock goes on; one on the scaled clock
    // stands still.
    TEST_F(TweenRunnerTest, TheUnscaledClockIgnoresTheTimeScale)
    {
        for (const bool unscaled : {true, false})
        {
            SCOPED_TRACE(unscaled);
            std::vector<float> values;
            Run(
                [&]
                {
                    Frame(0.1);
                    GetTimeManager().SetTimeScale(0);
                    Frame(0.1);
                    m_Runner->StartTween(Tween(1, unscaled, values));
                    for (int i = 0; i < 3; ++i)
                        Frame(0.1);
                    m_Runner->StopTween();
                    GetTimeManager().SetTimeScale(1);
                });
            ASSERT_FALSE(values.empty());
            if (unscaled)
            {
                EXPECT_GT(values.back(), 0.1f);
            }
            else
            {
                EXPECT_EQ(values.back(), 0.0f);
            }
        }
    }

    // Half-way from (1, 0, 0, 1) to (0, 1, 0, 0): the mode decides which channels move, and a
    // percentage outside [0, 1] is held to its end.
    TEST(ColorTweenModes, EachModeMovesOnlyItsChannels)
    {
        using Mode = ColorTween::ColorTweenMode;
        const struct
        {
            Mode mode;
            float percentage;
            KolviEngine::Color expected;
        } cases[] = {
            {Mode::All, 0.5f, {0.5f, 0.5f, 0, 0.5f}}, {Mode::RGB, 0.5f, {0.5f, 0.5f, 0, 1}},
            {Mode::Alpha, 0.5f, {1, 0, 0, 0.5f}},     {Mode::All, 2.0f, {0, 1, 0, 0}},
            {Mode::Alpha, -1.0f, {1, 0, 0, 1}},
        };
        for (const auto& c : cases)
        {
            KolviEngine::Color got(-1, -1, -1, -1);
            ColorTween tween;
            tween.set_startColor(KolviEngine::Color(1, 0, 0, 1));
            tween.set_targetColor(KolviEngine::Color(0, 1, 0, 0));
            tween.set_tweenMode(c.mode);
            EXPECT_FALSE(tween.ValidTarget());
            tween.TweenValue(c.percentage); // no target yet: nothing to deliver to
            tween.AddOnChangedCallback(xk::MakeDelegate<KolviEngine::Events::KolviAction1<KolviEngine::Color>>(
                [&got](KolviEngine::Color v) { got = v; }));
            tween.TweenValue(c.percentage);
            SCOPED_TRACE(int(c.mode));
            EXPECT_FLOAT_EQ(got.r, c.expected.r);
            EXPECT_FLOAT_EQ(got.g, c.expected.g);
            EXPECT_FLOAT_EQ(got.b, c.expected.b);
            EXPECT_FLOAT_EQ(got.a, c.expected.a);
        }
    }

    // A host whose object is inactive runs no coroutine: the tween's end value arrives at
    // once and alone.
    TEST_F(TweenRunnerTest, AnInactiveHostGetsOnlyTheEndValue)
    {
        std::vector<float> values;
        Run(
            [&]
            {
                Frame(0.1);
                m_Host->get_gameObject()->SetActive(false);
                m_Runner->StartTween(Tween(1, false, values));
                for (int i = 0; i < 3; ++i)
                    Frame(0.1);
            });
        EXPECT_EQ(values, std::vector<float>{1.0f});
    }

    // Without a live host a runner warns and delivers nothing: never given one, or given one
    // that was destroyed since.
    TEST_F(TweenRunnerTest, ARunnerWithoutALiveHostWarnsAndDeliversNothing)
    {
        for (const bool destroyedHost : {false, true})
        {
            SCOPED_TRACE(destroyedHost);
            Ref<TweenRunner<FloatTween>> runner = xk::New<TweenRunner<FloatTween>>();
            if (destroyedHost)
            {
                Ref<Image> host = Add<Image>(MakeUI("Gone", m_Canvas), "Image");
                runner->Init(host);
                KolviEngine::Object::DestroyImmediate(host->get_gameObject());
            }
            std::vector<float> values;
            const size_t warned = LogsContaining("Coroutine container not configured").size();
            Run(
                [&]
                {
                    Frame(0.1);
                    runner->StartTween(Tween(1, false, values));
                    Frame(0.1);
                });
            EXPECT_TRUE(values.empty());
            EXPECT_EQ(LogsContaining("Coroutine container not configured").size(), warned + 1);
        }
    }
} // namespace tween_runner_tests
