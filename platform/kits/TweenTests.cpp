#include "platform/kits/Tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include <string>
#include <vector>

namespace kits::tween
{
    namespace
    {
        constexpr Ease kAll[] = {Ease::Linear,    Ease::InSine,     Ease::OutSine,   Ease::InOutSine,
                                 Ease::InQuad,    Ease::OutQuad,    Ease::InOutQuad, Ease::InCubic,
                                 Ease::OutCubic,  Ease::InOutCubic, Ease::InExpo,    Ease::OutExpo,
                                 Ease::InOutExpo, Ease::InBack,     Ease::OutBack,   Ease::InOutBack};

        // What one advance reported, as text: "t0=0.5 c2" (tween 0 at 0.5, callback 2).
        std::string Step(Sequence& s, float dt, bool* done = nullptr)
        {
            std::string out;
            const bool finished = s.Advance(
                dt,
                [&](Sequence::Id id, float p)
                {
                    char b[32];
                    std::snprintf(b, sizeof b, "%st%d=%.3g", out.empty() ? "" : " ", id, p);
                    out += b;
                },
                [&](Sequence::Id id) { out += (out.empty() ? "c" : " c") + std::to_string(id); });
            if (done)
                *done = finished;
            return out;
        }
    } // namespace

    // Every ease starts at 0 and ends at 1, whatever lies outside; the eases that do not
    // overshoot stay within 0..1 and never go back.
    TEST(Tween, EasesRunFromZeroToOne)
    {
        for (Ease e : kAll)
        {
            EXPECT_EQ(Evaluate(e, 0), 0) << int(e);
            EXPECT_EQ(Evaluate(e, 1), 1) << int(e);
            EXPECT_EQ(Evaluate(e, -3), 0) << int(e);
            EXPECT_EQ(Evaluate(e, 7), 1) << int(e);
            EXPECT_EQ(Evaluate(e, std::nanf("")), 0) << int(e);
            const bool overshoots = e == Ease::InBack || e == Ease::OutBack || e == Ease::InOutBack;
            float last = 0;
            for (int i = 1; i <= 100 && !overshoots; ++i)
            {
                const float v = Evaluate(e, float(i) / 100);
                EXPECT_GE(v, last - 1e-6f) << int(e) << " at " << i;
                EXPECT_LE(v, 1.0f) << int(e);
                last = v;
            }
        }
        EXPECT_NEAR(Evaluate(Ease::InOutExpo, 0.5f), 0.5f, 1e-6f);
        EXPECT_NEAR(Evaluate(Ease::InOutExpo, 0.25f), 0.015625f, 1e-6f);
        EXPECT_LT(Evaluate(Ease::InBack, 0.2f), 0.0f);
        EXPECT_GT(Evaluate(Ease::OutBack, 0.8f), 1.0f);
    }

    // The studio's leaving sequence: a scale with a fade joined to it, then a callback. At 1/30 s
    // a frame both tweens run together, end on exactly 1 in the same advance and the callback
    // fires once, after them, in that advance; later advances report nothing.
    TEST(Tween, JoinedTweensRunTogetherAndTheCallbackFiresOnceAfterThem)
    {
        Sequence s;
        EXPECT_EQ(s.Append(0.5f, Ease::InOutExpo), 0);
        EXPECT_EQ(s.Join(0.5f, Ease::Linear), 1);
        EXPECT_EQ(s.AppendCallback(), 2);
        EXPECT_FLOAT_EQ(s.Duration(), 0.5f);
        EXPECT_EQ(Step(s, 1.0f / 30), "t0=0 t1=0");
        std::vector<std::string> seen;
        bool done = false;
        for (int frame = 0; frame < 100 && !done; ++frame)
            seen.push_back(Step(s, 1.0f / 30, &done));
        ASSERT_TRUE(done);
        EXPECT_EQ(seen.size(), 15u);
        EXPECT_EQ(seen[6], "t0=0.315 t1=0.467");
        EXPECT_EQ(seen.back(), "t0=1 t1=1 c2");
        for (size_t i = 0; i + 1 < seen.size(); ++i)
            EXPECT_EQ(seen[i].find('c'), std::string::npos) << seen[i];
        EXPECT_EQ(Step(s, 1.0f / 30, &done), "");
        EXPECT_TRUE(done);
    }

    // A table of timelines against one large and one odd step: whatever the step, each tween
    // ends on 1 once, each callback fires once and in timeline order, and a later step's
    // reports begin where the earlier ones end.
    TEST(Tween, EveryStepEndsOnItsEndAndEveryCallbackFiresOnce)
    {
        struct Case
        {
            const char* name;
            void (*build)(Sequence&);
            float dt;
            std::vector<std::string> expected;
        };
        const Case cases[] = {
            {"callback first and last",
             [](Sequence& s)
             {
                 s.AppendCallback();
                 s.Append(1, Ease::Linear);
                 s.AppendCallback();
             },
             0.4f,
             {"c0 t1=0", "t1=0.4", "t1=0.8", "t1=1 c2"}},
            {"an interval between",
             [](Sequence& s)
             {
                 s.Append(0.2f, Ease::Linear);
                 s.AppendInterval(0.5f);
                 s.AppendCallback();
             },
             0.3f,
             {"t0=0", "t0=1", "", "c2"}},
            {"a join longer than its partner",
             [](Sequence& s)
             {
                 s.Append(0.2f, Ease::Linear);
                 s.Join(0.6f, Ease::Linear);
                 s.AppendCallback();
             },
             0.3f,
             {"t0=0 t1=0", "t0=1 t1=0.5", "t1=1 c2"}},
            {"everything in one step",
             [](Sequence& s)
             {
                 s.Append(0.5f);
                 s.AppendCallback();
                 s.Append(0.5f);
                 s.AppendCallback();
             },
             10.0f,
             {"t0=0", "t0=1 c1 t2=1 c3"}},
            {"zero and negative durations",
             [](Sequence& s)
             {
                 s.Append(0);
                 s.Join(-1);
                 s.AppendCallback();
             },
             0.1f,
             {"t0=1 t1=1 c2"}},
        };
        for (const Case& c : cases)
        {
            Sequence s;
            c.build(s);
            std::vector<std::string> seen;
            bool done = false;
            for (int i = 0; i < 20 && !done; ++i)
                seen.push_back(Step(s, c.dt, &done));
            EXPECT_TRUE(done) << c.name;
            EXPECT_EQ(seen, c.expected) << c.name;
        }
    }

    TEST(Tween, AKilledSequenceReportsNothingMore)
    {
        Sequence s;
        s.Append(1);
        s.AppendCallback();
        EXPECT_EQ(Step(s, 0.1f), "t0=0");
        s.Kill();
        bool done = false;
        EXPECT_EQ(Step(s, 5, &done), "");
        EXPECT_TRUE(done);
        EXPECT_TRUE(s.Finished());
    }

    // A looping timeline: each advance reports where every tween stands at the pass's point
    // (backwards on a yoyo's return), callbacks fire once a pass, and the last pass ends on the
    // timeline's end (a yoyo with an even count on its start). The steps are 0.5 s apart.
    TEST(Tween, LoopingTimelinesStandWhereThePassSays)
    {
        struct Case
        {
            const char* name;
            int32_t loops;
            LoopType type;
            bool callback;
            int32_t advances;
            std::vector<std::string> expected;
            bool done;
            int32_t passes;
        };
        const Case cases[] = {
            {"restart twice",
             2,
             LoopType::Restart,
             false,
             6,
             {"t0=0", "t0=0.5", "t0=0", "t0=0.5", "t0=1", ""},
             true,
             2},
            {"yoyo twice ends on the start",
             2,
             LoopType::Yoyo,
             false,
             5,
             {"t0=0", "t0=0.5", "t0=1", "t0=0.5", "t0=0"},
             true,
             2},
            {"yoyo three times ends on the end",
             3,
             LoopType::Yoyo,
             false,
             7,
             {"t0=0", "t0=0.5", "t0=1", "t0=0.5", "t0=0", "t0=0.5", "t0=1"},
             true,
             3},
            {"without end",
             -1,
             LoopType::Yoyo,
             false,
             9,
             {"t0=0", "t0=0.5", "t0=1", "t0=0.5", "t0=0", "t0=0.5", "t0=1", "t0=0.5", "t0=0"},
             false,
             4},
            // The callback at 1 s of each pass: a pass that ends between two advances fires it
            // in the advance that crosses the end.
            {"a callback once a pass",
             3,
             LoopType::Restart,
             true,
             7,
             {"t0=0", "t0=0.5", "c1 t0=0", "t0=0.5", "c1 t0=0", "t0=0.5", "t0=1 c1"},
             true,
             3},
        };
        for (const Case& c : cases)
        {
            Sequence s;
            s.Append(1, Ease::Linear);
            if (c.callback)
                s.AppendCallback();
            s.SetLoops(c.loops, c.type);
            std::vector<std::string> seen;
            bool done = false;
            for (int32_t i = 0; i < c.advances; ++i)
                seen.push_back(Step(s, i == 0 ? 0.0f : 0.5f, &done));
            EXPECT_EQ(seen, c.expected) << c.name;
            EXPECT_EQ(done, c.done) << c.name;
            EXPECT_EQ(s.PassesDone(), c.passes) << c.name;
        }
    }

    // A tween inserted at the start runs beside the appended ones and stretches the timeline.
    TEST(Tween, AnInsertedTweenRunsBesideTheAppendedOnes)
    {
        Sequence s;
        s.Append(1, Ease::Linear);
        s.Append(1, Ease::Linear);
        s.Insert(0, 3, Ease::Linear);
        EXPECT_FLOAT_EQ(s.Duration(), 3.0f);
        EXPECT_EQ(Step(s, 0), "t0=0 t2=0");
        EXPECT_EQ(Step(s, 1.5f), "t0=1 t1=0.5 t2=0.5");
        bool done = false;
        EXPECT_EQ(Step(s, 1.5f, &done), "t1=1 t2=1");
        EXPECT_TRUE(done);
        EXPECT_EQ(s.PassesDone(), 1);
    }
} // namespace kits::tween
