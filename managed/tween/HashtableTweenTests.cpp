// The tween behaviour's ease curves against the same formulas evaluated independently in
// double precision, the fixed order of EaseKind, the curve helpers of kick and turn, and the
// argument tables.
#include "HashtableTween.h"
#include "HashtableTweenArgs.h"

#include "KolviEngine/Debug.h"
#include "xk/register.h"

#include "xk/corlib.h"
#include "xk/exception.h"
#include "xk/format.h"
#include "xk/object.h"
#include "xk/string.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace hashtable_tween_tests
{
    using Tween::EaseKind;
    using Tween::HashtableTween;
    using xk::Ref;

    constexpr double kPi = 3.14159265358979323846;

    // The four pieces are one parabola shifted along t and lifted. Since 2.75 squared is 7.5625,
    // each piece comes up to 1 at its right edge: t = 1 / 2.75 gives 1, t = 2 / 2.75 gives 7.5625
    // * (0.5 / 2.75)^2 + 0.75 = 0.25 + 0.75, and t = 1 gives 0.015625 + 0.984375. The offsets and
    // lifts therefore belong together; changing one alone opens a step at a joint.
    double BounceOutReference(double s, double e, double t)
    {
        double c = e - s;
        if (t < 1 / 2.75)
            return c * 7.5625 * t * t + s;
        if (t < 2 / 2.75)
            return c * (7.5625 * std::pow(t - 1.5 / 2.75, 2) + 0.75) + s;
        if (t < 2.5 / 2.75)
            return c * (7.5625 * std::pow(t - 2.25 / 2.75, 2) + 0.9375) + s;
        return c * (7.5625 * std::pow(t - 2.625 / 2.75, 2) + 0.984375) + s;
    }
    // The out-bounce run backwards and upside down, on a range starting at 0 so that s is added
    // once. At t = 0 it is c - c + s = s, at t = 1 it is c - 0 + s = e.
    double BounceInReference(double s, double e, double t)
    {
        double c = e - s;
        return c - BounceOutReference(0, c, 1 - t) + s;
    }
    // A sine of period 0.3 delayed by a quarter period, so that it is exactly -1 at x = 0. That
    // makes the elastic curves meet one end unaided: ElasticOut at t = 0 would be e - (e - s) = s.
    // At the far end they do not: at x = 1 the wave is 0.5, and 2^-10 of it remains.
    double ElasticWave(double x)
    {
        return std::sin((x - 0.075) * 2 * kPi / 0.3);
    }

    using Reference = std::function<double(double s, double e, double t)>;
    // One row ties an enum value to the method under test and to the formula it is held against.
    // The formula takes and returns double, so its own rounding is far below the tolerances used.
    struct CurveCase
    {
        EaseKind kind;
        const char* name;
        // A pointer to member, so a call needs a tween to run on: ((*tween).*curve.curve)(start,
        // end, t).
        float (HashtableTween::*curve)(float, float, float);
        Reference reference;
    };

// Fills the first three fields of a row from one word, so the enum value, the traced name and the
// method cannot drift apart. Only the formula after it is matched by hand.
#define TWEEN_CURVE(name) EaseKind::name, #name, &HashtableTween::name##Curve
    // The rows stand in the order of the enum's values: the selection test asserts that row i
    // holds value i and that there are 32 rows. A new curve goes at the place of its number, not
    // simply at the end.
    const CurveCase kCurves[] = {
        {TWEEN_CURVE(QuadraticIn), [](double s, double e, double t) { return (e - s) * t * t + s; }},
        {TWEEN_CURVE(QuadraticOut), [](double s, double e, double t) { return (e - s) * (1 - (1 - t) * (1 - t)) + s; }},
        {TWEEN_CURVE(QuadraticInOut), [](double s, double e, double t)
         { return t < 0.5 ? s + (e - s) * 2 * t * t : s + (e - s) * (1 - std::pow(2 - 2 * t, 2) / 2); }},
        {TWEEN_CURVE(CubicIn), [](double s, double e, double t) { return s + (e - s) * std::pow(t, 3); }},
        {TWEEN_CURVE(CubicOut), [](double s, double e, double t) { return s + (e - s) * (1 - std::pow(1 - t, 3)); }},
        {TWEEN_CURVE(CubicInOut), [](double s, double e, double t)
         { return t < 0.5 ? s + (e - s) * 4 * std::pow(t, 3) : s + (e - s) * (1 - std::pow(2 - 2 * t, 3) / 2); }},
        {TWEEN_CURVE(QuarticIn), [](double s, double e, double t) { return s + (e - s) * std::pow(t, 4); }},
        {TWEEN_CURVE(QuarticOut), [](double s, double e, double t) { return s + (e - s) * (1 - std::pow(1 - t, 4)); }},
        {TWEEN_CURVE(QuarticInOut), [](double s, double e, double t)
         { return t < 0.5 ? s + (e - s) * 8 * std::pow(t, 4) : s + (e - s) * (1 - std::pow(2 - 2 * t, 4) / 2); }},
        {TWEEN_CURVE(QuinticIn), [](double s, double e, double t) { return s + (e - s) * std::pow(t, 5); }},
        {TWEEN_CURVE(QuinticOut), [](double s, double e, double t) { return s + (e - s) * (1 - std::pow(1 - t, 5)); }},
        {TWEEN_CURVE(QuinticInOut), [](double s, double e, double t)
         { return t < 0.5 ? s + (e - s) * 16 * std::pow(t, 5) : s + (e - s) * (1 - std::pow(2 - 2 * t, 5) / 2); }},
        {TWEEN_CURVE(SineIn), [](double s, double e, double t) { return s + (e - s) * (1 - std::cos(t * kPi / 2)); }},
        {TWEEN_CURVE(SineOut), [](double s, double e, double t) { return s + (e - s) * std::sin(t * kPi / 2); }},
        {TWEEN_CURVE(SineInOut),
         [](double s, double e, double t) { return s + (e - s) * (1 - std::cos(kPi * t)) / 2; }},
        {TWEEN_CURVE(ExponentialIn),
         [](double s, double e, double t) { return s + (e - s) * std::exp2(10 * (t - 1)); }},
        {TWEEN_CURVE(ExponentialOut),
         [](double s, double e, double t) { return s + (e - s) * (1 - std::exp2(-10 * t)); }},
        {TWEEN_CURVE(ExponentialInOut),
         [](double s, double e, double t) {
             // Both halves give the midpoint at t = 0.5, where the powers are 2^0 = 1. At t = 0
             // the first is still 2^-10 of the half range away from s.
             return t < 0.5 ? s + (e - s) / 2 * std::exp2(20 * t - 10) : s + (e - s) / 2 * (2 - std::exp2(10 - 20 * t));
         }},
        {TWEEN_CURVE(CircularIn),
         [](double s, double e, double t) { return s + (e - s) * (1 - std::sqrt(1 - t * t)); }},
        {TWEEN_CURVE(CircularOut),
         [](double s, double e, double t) { return s + (e - s) * std::sqrt(1 - (t - 1) * (t - 1)); }},
        {TWEEN_CURVE(CircularInOut),
         [](double s, double e, double t)
         {
             // The roots reach 0 at t = 0.5 from both sides, so the halves join at the midpoint.
             return t < 0.5 ? s + (e - s) / 2 * (1 - std::sqrt(1 - 4 * t * t))
                            : s + (e - s) / 2 * (1 + std::sqrt(1 - std::pow(2 * t - 2, 2)));
         }},
        {TWEEN_CURVE(Linear), [](double s, double e, double t) { return s + (e - s) * std::clamp(t, 0.0, 1.0); }},
        {TWEEN_CURVE(Springy),
         [](double s, double e, double t)
         {
             // The clamp must come before the power below: for t = 1.2 the base 1 - v would be
             // -0.2, and a negative base with the exponent 2.2 is NaN.
             double v = std::clamp(t, 0.0, 1.0);
             // At v = 0 the sine and v are both 0, so w is 0. At v = 1 the power wipes out the
             // sine and the last factor is 1, so w is 1 and the curve ends on e.
             double w = (std::sin(v * kPi * (0.2 + 2.5 * v * v * v)) * std::pow(1 - v, 2.2) + v) * (1 + 1.2 * (1 - v));
             return s + (e - s) * w;
         }},
        {TWEEN_CURVE(BounceIn), BounceInReference},
        {TWEEN_CURVE(BounceOut), BounceOutReference},
        {TWEEN_CURVE(BounceInOut),
         [](double s, double e, double t)
         {
             double c = e - s;
             // Each half runs a whole bounce over 0 to c at double speed and halves its height;
             // the second is lifted by c / 2. At t = 0.5 the second gives 0 + c / 2 + s, where the
             // first half ends.
             return t < 0.5 ? BounceInReference(0, c, 2 * t) / 2 + s
                            : BounceOutReference(0, c, 2 * t - 1) / 2 + c / 2 + s;
         }},
        {TWEEN_CURVE(BackIn),
         [](double s, double e, double t) { return s + (e - s) * t * t * (2.70158 * t - 1.70158); }},
        {TWEEN_CURVE(BackOut),
         [](double s, double e, double t)
         {
             // BackIn turned round through u = 1 - t, so its dip below the start becomes an
             // overshoot past the end. At t = 0.5 the product is 0.25 * (1.35079 - 1.70158), about
             // -0.088, and the value lies about 8.8% of the range beyond e.
             double u = 1 - t;
             return s + (e - s) * (1 - u * u * (2.70158 * u - 1.70158));
         }},
        {TWEEN_CURVE(BackInOut),
         [](double s, double e, double t)
         {
             // The overshoot is enlarged because each half covers only half the range. At t =
             // 0.25, u is 0.5 and the first half gives about -0.1 of the range. At u = 1 both
             // forms reduce to (k + 1) - k = 1, so they meet at the midpoint.
             double k = 1.70158 * 1.525;
             double u = 2 * t;
             if (u < 1)
                 return s + (e - s) / 2 * u * u * ((k + 1) * u - k);
             double v = 2 - u;
             return s + (e - s) / 2 * (2 - v * v * ((k + 1) * v - k));
         }},
        {TWEEN_CURVE(ElasticIn),
         [](double s, double e, double t)
         {
             // The ends are given outright because the formula misses the start: at t = 0 it is
             // off by 2^-10 * 0.5 of the range, about 0.0024 for -2 to 3, far outside the
             // tolerance.
             if (t == 0 || t == 1)
                 return t == 0 ? s : e;
             return s - (e - s) * std::exp2(10 * (t - 1)) * ElasticWave(t - 1);
         }},
        {TWEEN_CURVE(ElasticOut),
         [](double s, double e, double t)
         {
             // Here t = 1 is the end the formula misses, by the same 2^-10 * 0.5 of the range.
             if (t == 0 || t == 1)
                 return t == 0 ? s : e;
             return e + (e - s) * std::exp2(-10 * t) * ElasticWave(t);
         }},
        {TWEEN_CURVE(ElasticInOut),
         [](double s, double e, double t)
         {
             if (t == 0 || t == 1)
                 return t == 0 ? s : e;
             // u runs from -1 to 1 with the join at 0, where the wave is -1: the first form tends
             // to s + (e - s) / 2 and the second gives e - (e - s) / 2, the same midpoint. Both
             // outer ends would miss by a small remainder, hence the test above.
             double u = 2 * t - 1;
             if (u < 0)
                 return s - (e - s) / 2 * std::exp2(10 * u) * ElasticWave(u);
             return e + (e - s) / 2 * std::exp2(-10 * u) * ElasticWave(u);
         }},
    };
#undef TWEEN_CURVE

    struct Ends
    {
        float start, end;
    };
    // A unit range, one that crosses zero, and an empty one on which a curve has to stay at 5.
    constexpr Ends kEnds[] = {{0, 1}, {-2, 3}, {5, 5}};
    // These values are exact in float, so the method and its double formula get the same t. 0.5 is
    // the joint of the InOut curves and takes the second branch of the formulas that split on t <
    // 0.5.
    constexpr float kInputs[] = {0, 0.25f, 0.5f, 0.75f, 1};

    // The curves are member functions, so they need an object even though the tests pass in all
    // the numbers. The runtime is set up before that object is made, and each test gets a tween of
    // its own.
    class HashtableTweenCurves : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            tween = xk::New<HashtableTween>();
        }
        Ref<HashtableTween> tween;
    };

    TEST_F(HashtableTweenCurves, EveryCurveMatchesItsFormulaInDoublePrecision)
    {
        for (const CurveCase& curve : kCurves)
            for (Ends ends : kEnds)
                for (float t : kInputs)
                {
                    // The checks below share their lines among 32 * 3 * 5 cases, so the trace is
                    // what tells which one failed.
                    SCOPED_TRACE(std::string(curve.name) + " " + std::to_string(ends.start) + "->" +
                                 std::to_string(ends.end) + " t=" + std::to_string(t));
                    float value = ((*tween).*curve.curve)(ends.start, ends.end, t);
                    // An assert, so the first NaN ends the whole test rather than only this case.
                    ASSERT_FALSE(std::isnan(value));
                    EXPECT_NEAR(value, curve.reference(ends.start, ends.end, t), 1e-5);
                }
    }

    // An exponential never reaches zero, so those curves keep a remainder of 2^-10 at one end or
    // both. Over -2 to 3, ExponentialIn starts at -2 + 5 / 1024, about -1.9951, and ExponentialOut
    // ends at about 2.9951. ExponentialInOut misses by 2.5 / 1024 at each end. Snapping these ends
    // to the exact values would fail here.
    TEST_F(HashtableTweenCurves, CurvesMeetTheirEndsExceptTheExponentialOnes)
    {
        for (const CurveCase& curve : kCurves)
        {
            SCOPED_TRACE(curve.name);
            float atStart = ((*tween).*curve.curve)(-2, 3, 0);
            float atEnd = ((*tween).*curve.curve)(-2, 3, 1);
            switch (curve.kind)
            {
            case EaseKind::ExponentialIn:
                EXPECT_NEAR(atStart, -2 + 5 * std::exp2(-10.0), 1e-6);
                EXPECT_FLOAT_EQ(atEnd, 3);
                break;
            case EaseKind::ExponentialOut:
                EXPECT_FLOAT_EQ(atStart, -2);
                EXPECT_NEAR(atEnd, -2 + 5 * (1 - std::exp2(-10.0)), 1e-6);
                break;
            case EaseKind::ExponentialInOut:
                EXPECT_NEAR(atStart, -2 + 2.5 * std::exp2(-10.0), 1e-6);
                EXPECT_NEAR(atEnd, -2 + 2.5 * (2 - std::exp2(-10.0)), 1e-6);
                break;
            default:
                // Floats near 3 lie about 2.4e-7 apart, so the tolerance allows a few rounding
                // steps and no visible remainder.
                EXPECT_NEAR(atStart, -2, 1e-6);
                EXPECT_NEAR(atEnd, 3, 1e-6);
            }
        }
    }

    TEST_F(HashtableTweenCurves, OnlyLinearAndSpringyClampTheirInput)
    {
        EXPECT_FLOAT_EQ(tween->LinearCurve(0, 1, 1.2f), 1);
        EXPECT_FLOAT_EQ(tween->SpringyCurve(0, 1, 1.2f), tween->SpringyCurve(0, 1, 1));
        EXPECT_FLOAT_EQ(tween->LinearCurve(0, 1, -0.5f), 0);
        // QuadraticIn stands for the curves that run on past their end: 1.2 squared is 1.44,
        // giving 4.88 on a range that ends at 4.
        EXPECT_NEAR(tween->QuadraticInCurve(2, 4, 1.2f), 2 + 1.44f * 2, 1e-5);
    }

    TEST_F(HashtableTweenCurves, SelectionBindsOneCurvePerValueInTheFixedOrder)
    {
        for (size_t i = 0; i < std::size(kCurves); ++i)
        {
            const CurveCase& curve = kCurves[i];
            SCOPED_TRACE(curve.name);
            // Compared as numbers, so reordering the enum fails here even when each name still
            // finds its curve.
            ASSERT_EQ(int32_t(curve.kind), int32_t(i));
            tween->easing = curve.kind;
            // Cleared first, so that the function bound in the previous round cannot pass for this
            // round's.
            tween->easeFunction = nullptr;
            tween->SelectEaseFunction();
            ASSERT_TRUE(tween->easeFunction);
            for (float t : kInputs)
            {
                // Exact equality, not a tolerance: the bound function has to do the same float
                // arithmetic as the method itself.
                EXPECT_EQ(tween->easeFunction->Invoke(-2, 3, t), ((*tween).*curve.curve)(-2, 3, t));
                // The steps ease a vector's three axes in one go, with the same curve.
                const KolviEngine::Vector3 eased =
                    tween->EaseVector(KolviEngine::Vector3(-2, 0, 5), KolviEngine::Vector3(3, 1, 5), t);
                // The three axes have different ends, so an axis eased with another's start or end
                // shows up.
                EXPECT_EQ(eased.x, ((*tween).*curve.curve)(-2, 3, t));
                EXPECT_EQ(eased.y, ((*tween).*curve.curve)(0, 1, t));
                EXPECT_EQ(eased.z, ((*tween).*curve.curve)(5, 5, t));
            }
        }
        EXPECT_EQ(std::size(kCurves), size_t(32));
        EXPECT_EQ(Tween::kDefaultEasing, EaseKind::ExponentialOut);
        EXPECT_EQ(Tween::kValueEasing, EaseKind::Linear);
        // 16 is the place of ExponentialOut in the table above, so a new tween starts with the
        // default easing.
        EXPECT_EQ(xk::New<HashtableTween>()->easing, EaseKind(16));

        Ref<HashtableTween> kick = xk::New<HashtableTween>();
        // Kick has no row in the table, as its curve takes an amplitude and a time instead of two
        // ends. Selecting it on a new tween leaves the function null.
        kick->easing = EaseKind::Kick;
        kick->SelectEaseFunction();
        EXPECT_FALSE(kick->easeFunction);
    }

    TEST_F(HashtableTweenCurves, KickDecaysFromZeroToZero)
    {
        for (float amplitude : {1.0f, -2.0f, 0.0f})
            for (float t : kInputs)
            {
                // The formula alone is 0 at t = 0 but not at t = 1, where about 0.00085 of the
                // amplitude is left, so both ends are set to 0. In between it swings either side:
                // amplitude 1 at t = 0.25 gives about -0.153.
                double expected =
                    (t == 0 || t == 1) ? 0.0 : amplitude * std::exp2(-10.0 * t) * std::sin(t * 2 * kPi / 0.3);
                EXPECT_NEAR(HashtableTween::KickCurve(amplitude, t), expected, 1e-5) << amplitude << " t=" << t;
            }
        // The ends must be exactly 0, which the tolerance above would not prove.
        EXPECT_EQ(HashtableTween::KickCurve(2, 0), 0);
        EXPECT_EQ(HashtableTween::KickCurve(2, 1), 0);
    }

    // A difference of more than 180 degrees is taken the other way round: 350 to 10 is -340, so it
    // becomes +20 and the middle is 360. The result is left outside 0 to 360, so 350 to 10 ends at
    // 370 and 10 to 350 at -10. Exactly 180 is not turned: 0 to 180 passes through 90.
    TEST_F(HashtableTweenCurves, AngleLerpTakesTheShortWayRoundWithoutWrapping)
    {
        struct AngleCase
        {
            float start, end, t;
            double expected;
        };
        const AngleCase cases[] = {
            {350, 10, 0.5f, 360}, {10, 350, 0.5f, 0},      {0, 90, 0.25f, 22.5}, {-2, 3, 0.75f, 1.75},
            {5, 5, 0.5f, 5},      {350, 10, 1, 370},       {10, 350, 1, -10},    {0, 180, 0.5f, 90},
            {0, 1, 0, 0},         {-170, 170, 0.5f, -180},
        };
        for (const AngleCase& c : cases)
            EXPECT_NEAR(HashtableTween::AngleLerp(c.start, c.end, c.t), c.expected, 1e-4)
                << c.start << "->" << c.end << " t=" << c.t;
    }
    using System::Collections::Hashtable;
    using namespace xk::literals;

    // Builds the managed array of alternating keys and values that PairsToTable takes. An empty
    // list gives an array of length 0, not null.
    Ref<xk::Array<Ref<System::Object>>> Items(std::initializer_list<Ref<System::Object>> items)
    {
        Ref<xk::Array<Ref<System::Object>>> a = xk::Array<Ref<System::Object>>::New(int32_t(items.size()));
        int32_t i = 0;
        for (const Ref<System::Object>& item : items)
            (*a)[i++] = item;
        return a;
    }

    // The log types of what the tween logs.
    std::vector<int32_t> g_LoggedTypes;
    // Stands in for the log's output and keeps only the type of each message, so the tests can
    // check how many were logged and how severe, not their text.
    class TweenLogHandler : public System::Object, public KolviEngine::ILogHandler
    {
        XK_CLASS(TweenLogHandler, System::Object)
      public:
        void LogFormatted(KolviEngine::LogType logType, Ref<KolviEngine::Object>, Ref<System::String>,
                          Ref<xk::Array<Ref<System::Object>>>) override
        {
            g_LoggedTypes.push_back(int32_t(logType));
        }
        // Logged exceptions are dropped, so an empty g_LoggedTypes says nothing about them.
        void LogException(Ref<System::Exception>, Ref<KolviEngine::Object>) override {}
    };

    class HashtableTweenArguments : public ::testing::Test
    {
      protected:
        void SetUp() override
        {
            xk::test::EnsureRuntime();
            // The list is global and outlives a test, so it is emptied before each.
            g_LoggedTypes.clear();
            // The reset comes before get_logger, so the handler goes on the logger obtained after
            // it and not on one an earlier test used.
            KolviEngine::Debug::s_Logger = nullptr;
            xk::Cast<KolviEngine::Logger>(KolviEngine::Debug::get_logger())
                ->set_handler(Ref<KolviEngine::ILogHandler>(xk::New<TweenLogHandler>().get()));
        }
        // Lets go of the logger that carries the recording handler, so later tests do not log into
        // it.
        void TearDown() override { KolviEngine::Debug::s_Logger = nullptr; }
    };

    TEST_F(HashtableTweenArguments, PairsBecomeATableOnlyWhenWhole)
    {
        Ref<Hashtable> empty = HashtableTween::PairsToTable(Items({}));
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->get_Count(), 0);
        EXPECT_TRUE(g_LoggedTypes.empty());
        // Three items leave the key y without a value: the result is null rather than a table of
        // the whole pairs, and one error is logged.
        EXPECT_FALSE(HashtableTween::PairsToTable(Items({u"x"_s, xk::BoxArgument(1.0f), u"y"_s})));
        EXPECT_EQ(g_LoggedTypes, std::vector<int32_t>{int32_t(KolviEngine::LogType::Error)});
        // A null value is still a value: the pair counts and its key is present.
        Ref<Hashtable> two = HashtableTween::PairsToTable(Items({u"x"_s, xk::BoxArgument(1.0f), u"Time"_s, nullptr}));
        ASSERT_TRUE(two);
        EXPECT_EQ(two->get_Count(), 2);
        EXPECT_TRUE(two->ContainsKey(u"Time"_s)); // pairs keep their keys as given
        // A repeated key throws instead of the later pair replacing the earlier.
        EXPECT_THROW(HashtableTween::PairsToTable(Items({u"x"_s, nullptr, u"x"_s, nullptr})),
                     xk::Thrown<System::ArgumentException>);
    }

    TEST_F(HashtableTweenArguments, NormalizingLowersKeysAndTurnsNumbersIntoFloats)
    {
        // One argument of each sort: an int and a double to be converted, a string and a null to
        // be left alone. The keys stay distinct when lowered.
        Ref<Hashtable> caller = xk::New<Hashtable>();
        caller->Add(u"Duration"_s, xk::BoxArgument(int32_t(2)));
        caller->Add(u"startDelay"_s, xk::BoxArgument(0.25));
        caller->Add(u"EASING"_s, u"ExponentialOut"_s);
        caller->Add(u"host"_s, nullptr);
        Ref<Hashtable> table = HashtableTween::NormalizeArguments(caller);
        EXPECT_EQ(table->get_Count(), 4);
        for (const char16_t* key : {u"duration", u"startdelay", u"easing", u"host"})
            EXPECT_TRUE(table->ContainsKey(xk::NewString(key, int32_t(std::char_traits<char16_t>::length(key)))));
        // The type is asserted before the unboxing, so a value still held as an int ends the test
        // here.
        ASSERT_TRUE(xk::Is<float>(table->get_Item(u"duration"_s)));
        EXPECT_EQ(xk::Unbox<float>(table->get_Item(u"duration"_s)), 2.0f);
        ASSERT_TRUE(xk::Is<float>(table->get_Item(u"startdelay"_s)));
        EXPECT_EQ(xk::Unbox<float>(table->get_Item(u"startdelay"_s)), 0.25f);
        // Hashtable also gives null for a missing key; the ContainsKey check above is what shows
        // that the entry survived.
        EXPECT_EQ(table->get_Item(u"host"_s).raw(), nullptr);
        // The caller's table holds the floats too, under its own keys.
        EXPECT_TRUE(xk::Is<float>(caller->get_Item(u"Duration"_s)));
        EXPECT_TRUE(xk::Is<float>(caller->get_Item(u"startDelay"_s)));
        // The conversion writes into the caller's table, but the lowered keys exist only in the
        // returned one.
        EXPECT_FALSE(caller->ContainsKey(u"duration"_s));

        // Hashtable keys differ by case, so the caller may hold both; once lowered they are the
        // same key and the second cannot be added.
        Ref<Hashtable> twice = xk::New<Hashtable>();
        twice->Add(u"duration"_s, xk::BoxArgument(1.0f));
        twice->Add(u"Duration"_s, xk::BoxArgument(2.0f));
        EXPECT_THROW(HashtableTween::NormalizeArguments(twice), xk::Thrown<System::ArgumentException>);
    }
    using KolviEngine::Vector3;
    Ref<xk::Array<Vector3>> PointsOf(std::initializer_list<Vector3> points)
    {
        Ref<xk::Array<Vector3>> a = xk::Array<Vector3>::New(int32_t(points.size()));
        int32_t i = 0;
        for (const Vector3& p : points)
            (*a)[i++] = p;
        return a;
    }
    // Checks each axis by itself and goes on after a failure, so one bad point reports all its
    // wrong axes.
    void ExpectNear(Vector3 got, Vector3 want, const char* what)
    {
        EXPECT_NEAR(got.x, want.x, 1e-5) << what;
        EXPECT_NEAR(got.y, want.y, 1e-5) << what;
        EXPECT_NEAR(got.z, want.z, 1e-5) << what;
    }

    // A spline section needs a neighbour on either side, so n points become n + 2 controls. An
    // open path gets its end points mirrored: 2 * 0 - 1 = -1 in front and 2 * 2 - 1 = 3 behind. A
    // path whose first and last points are equal borrows from its other end instead: the last but
    // one, (1, 1, 0), goes in front and the second, (1, 0, 0), behind, so the curve runs smoothly
    // through the seam.
    TEST_F(HashtableTweenArguments, PathsArePaddedMirroredOrClosedRound)
    {
        struct Case
        {
            const char* name;
            std::vector<Vector3> path;
            std::vector<Vector3> controls;
        } cases[] = {
            {"straight", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}},
            {"closed",
             {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}},
             {{1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 0, 0}}},
        };
        for (const Case& c : cases)
        {
            Ref<xk::Array<Vector3>> path = xk::Array<Vector3>::New(int32_t(c.path.size()));
            for (size_t i = 0; i < c.path.size(); ++i)
                (*path)[int32_t(i)] = c.path[i];
            Ref<xk::Array<Vector3>> controls = HashtableTween::BuildControlPoints(path);
            // An assert, as the loop below indexes the controls by the expected count.
            ASSERT_EQ(controls->get_Length(), int32_t(c.controls.size())) << c.name;
            for (size_t i = 0; i < c.controls.size(); ++i)
                ExpectNear((*controls)[int32_t(i)], c.controls[i], c.name);
        }
    }

    TEST_F(HashtableTweenArguments, AFourPointPathIsSampledThroughItsPointsAndMeasured)
    {
        // Evenly spaced points on a line: the curve is the line itself, run at an even pace.
        Ref<xk::Array<Vector3>> line = PointsOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
        Ref<xk::Array<Vector3>> lineControls = HashtableTween::BuildControlPoints(line);
        // t runs over the whole path, not one section: with three sections, t = 0.25 is three
        // quarters through the first, at x = 0.75.
        for (float t : {0.0f, 0.25f, 0.5f, 1.0f})
            ExpectNear(HashtableTween::SplinePoint(lineControls, t), Vector3(3 * t, 0, 0), "line");
        // MeasurePath is given the path's own points, whereas SplinePoint takes the padded
        // controls.
        EXPECT_NEAR(HashtableTween::MeasurePath(line), 3.0f, 1e-4);

        // A bent path passes through each of its points at t = k / 3, and its middle (the
        // Catmull-Rom midpoint of its second section, worked by hand) is (0, 2.25, 0); its
        // length is a little more than the polyline's through its points.
        Ref<xk::Array<Vector3>> bent = PointsOf({{-2, 0, 0}, {-1, 2, 0}, {1, 2, 0}, {2, 0, 0}});
        Ref<xk::Array<Vector3>> controls = HashtableTween::BuildControlPoints(bent);
        // k = 3 gives t = 1, which has to land on the end of the last section and not open a
        // fourth.
        for (int32_t k = 0; k < 4; ++k)
            ExpectNear(HashtableTween::SplinePoint(controls, float(k) / 3.0f), (*bent)[k], "knot");
        // t = 0.5 is halfway through the second section, where the weights are -1, 9, 9 and -1
        // sixteenths: y is (9 * 2 + 9 * 2) / 16 = 2.25, and the x terms cancel.
        ExpectNear(HashtableTween::SplinePoint(controls, 0.5f), Vector3(0, 2.25f, 0), "middle");
        // The spline object, made from the same controls, must agree with the static function.
        ExpectNear(xk::New<Tween::PathSpline>(controls)->PointAt(0.5f), Vector3(0, 2.25f, 0), "spline");
        // The sides are sqrt(5), 2 and sqrt(5), about 6.47 together, so the curve's length must
        // fall between that and about 7.12.
        const float polyline = 2.0f * std::sqrt(5.0f) + 2.0f;
        const float length = HashtableTween::MeasurePath(bent);
        EXPECT_GT(length, polyline);
        EXPECT_LT(length, polyline * 1.1f);
        EXPECT_TRUE(g_LoggedTypes.empty());

        // Two points: the straight line between them, over 40 samples.
        EXPECT_NEAR(HashtableTween::MeasurePath(PointsOf({{0, 0, 0}, {3, 4, 0}})), 5.0f, 1e-4);

        // Fewer than two points have no section to measure: the index error, nothing logged.
        EXPECT_THROW(HashtableTween::MeasurePath(PointsOf({{1, 1, 1}})), xk::Thrown<System::IndexOutOfRangeException>);
        EXPECT_THROW(HashtableTween::MeasurePath(PointsOf({})), xk::Thrown<System::IndexOutOfRangeException>);
        EXPECT_TRUE(g_LoggedTypes.empty());
    }

    TEST_F(HashtableTweenArguments, AKeyIsLookedUpByItsTextWhateverBufferHoldsIt)
    {
        using namespace Tween::TweenArgs;
        Ref<System::Collections::Hashtable> table = xk::New<System::Collections::Hashtable>();
        Put(table, u"duration", xk::BoxArgument(2.0f));
        // One buffer holding one key after another, at the same address each time: every
        // lookup finds the entry of the text it holds at that moment.
        char16_t buffer[16] = u"duration";
        EXPECT_TRUE(Has(table, buffer));
        EXPECT_EQ(GetValue<float>(table, buffer), 2.0f);
        // The count takes in the terminator: copying only the five letters would leave "delayion"
        // in the buffer.
        std::char_traits<char16_t>::copy(buffer, u"delay", 6);
        EXPECT_FALSE(Has(table, buffer));
        // Stored through the buffer, which is overwritten next. The lookup of "delay" at the end
        // still succeeds only if the table holds the text and not the address.
        Put(table, buffer, xk::BoxArgument(0.5f));
        std::char_traits<char16_t>::copy(buffer, u"durations", 10);
        // The stored "duration" is a prefix of this key, so the match has to cover the whole text.
        EXPECT_FALSE(Has(table, buffer));
        std::char_traits<char16_t>::copy(buffer, u"duration", 9);
        EXPECT_EQ(GetValue<float>(table, buffer), 2.0f);
        EXPECT_EQ(GetValue<float>(table, u"delay"), 0.5f);
        // Two puts, two entries: the lookups that missed added nothing.
        EXPECT_EQ(table->get_Count(), 2);
    }
} // namespace hashtable_tween_tests

// clang-format off
XK_BEGIN_CLASS(hashtable_tween_tests::TweenLogHandler, "HashtableTweenTests.dll", "Tests", "TweenLogHandler", xk::TA_Public)
    XK_IMPLEMENTS(KolviEngine::ILogHandler)
    XK_CTOR()
XK_END_CLASS()
// clang-format on
