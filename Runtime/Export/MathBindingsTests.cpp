// The math and value types' internal calls, made the way scripts make them: through the
// managed classes' own members, against the real registrations. Reference values for
// rotations, matrices, random numbers, colour texts, curves, edge offsets and layers,
// with the edge cases that matter (parallel look directions, Euler angles at the poles,
// interpolation ends, singular matrices, bad colour texts, out-of-range keys).
#include "KolviEngine/AnimationCurve.h"
#include "KolviEngine/ColorUtility.h"
#include "KolviEngine/Gradient.h"
#include "Runtime/Core/Services/ScopedService.h"
#include "Runtime/Core/Services/ShellServices.h"
#include "KolviEngine/Handheld.h"
#include "KolviEngine/LayerMask.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/Random.h"
#include "KolviEngine/RectOffset.h"
#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Math/GlobalRandom.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"
#include "xk/string.h"

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

namespace math_bindings_tests
{
    using namespace KolviEngine;
    using xk::Ref;
    // The managed class; ::Random is the engine's own helper namespace.
    using ScriptRandom = KolviEngine::Random;
    // The managed class; ::RectOffset is the engine's record it points to.
    using ScriptRectOffset = KolviEngine::RectOffset;
    // The managed curve and key; ::AnimationCurve and ::Keyframe, the engine's own, are seen
    // too where a unity batch includes the curve header first.
    using KolviEngine::AnimationCurve;
    using KolviEngine::Keyframe;

    // Never equal to itself in a float comparison, which makes it fit both for a key the curve
    // must drop and for showing that gradients compare bytes.
    const float kNaN = std::numeric_limits<float>::quiet_NaN();

    // Uses EXPECT and not ASSERT, so one bad component does not hide the others. A tolerance of 0
    // asks for exact equality.
    void ExpectVector(Vector3 got, Vector3 expected, float tolerance, const std::string& what)
    {
        EXPECT_NEAR(got.x, expected.x, tolerance) << what;
        EXPECT_NEAR(got.y, expected.y, tolerance) << what;
        EXPECT_NEAR(got.z, expected.z, tolerance) << what;
    }

    // Compares components, not rotations: q and -q turn a vector alike but do not match here. The
    // expected values therefore also fix the sign a function returns.
    void ExpectQuaternion(Quaternion got, Quaternion expected, float tolerance, const std::string& what)
    {
        EXPECT_NEAR(got.x, expected.x, tolerance) << what;
        EXPECT_NEAR(got.y, expected.y, tolerance) << what;
        EXPECT_NEAR(got.z, expected.z, tolerance) << what;
        EXPECT_NEAR(got.w, expected.w, tolerance) << what;
    }

    // "<exception class>: <message or parameter>" of what f threw, or "" when it returned.
    std::string Thrown(const std::function<void()>& f)
    {
        // Just the two exception classes the bindings raise in these tests are caught. Any other
        // one leaves this function and fails the calling test.
        try
        {
            f();
        }
        catch (const xk::Thrown<System::ArgumentNullException>& e)
        {
            // For a null argument the parameter name is what counts, so it is reported instead of
            // the message text. That is how "_kolvi_self" appears in the expectations.
            return "ArgumentNullException: " +
                   std::string(ScriptingStringToCoreString(e.get()->get_ParamName()).c_str());
        }
        catch (const xk::Thrown<System::IndexOutOfRangeException>& e)
        {
            return "IndexOutOfRangeException: " +
                   std::string(ScriptingStringToCoreString(e.get()->get_Message()).c_str());
        }
        // An empty text never matches an expected exception, so a call that wrongly succeeds shows
        // up as a plain mismatch.
        return "";
    }

    // Builds a managed array in exactly the given order, NaN and infinite values included. Sorting
    // and dropping are thus left to the curve under test.
    Ref<xk::Array<Keyframe>> Keys(std::initializer_list<Keyframe> keys)
    {
        Ref<xk::Array<Keyframe>> array = xk::Array<Keyframe>::New(int32_t(keys.size()));
        int32_t i = 0;
        for (const Keyframe& key : keys)
            (*array)[i++] = key;
        return array;
    }

    // The first slope is the one arriving at the key and the second the one leaving it. Weights
    // stay as the Keyframe constructor sets them.
    Keyframe Key(float time, float value, float inSlope, float outSlope)
    {
        Keyframe key(time, value);
        key.m_InTangent = inSlope;
        key.m_OutTangent = outSlope;
        return key;
    }

    // Shares one set of registrations among all the tests below, so each can call managed members
    // without setup of its own.
    class MathBindingsTest : public ScriptingTest
    {
      protected:
        static void SetUpTestSuite()
        {
            // This static function hides the base class's one of the same name, so the base setup
            // runs only because it is called here. It goes first so that the registrations find
            // the scripting side ready.
            ScriptingTest::SetUpTestSuite();
            RegisterMathBindings();
            RegisterValueWrapperBindings();
            // Needed besides the two calls above, as neither of them registers anything for
            // LayerMask or Handheld, which the last test uses.
            RegisterMiscValueBindings();
        }
    };

    TEST_F(MathBindingsTest, EulerAnglesRoundTripAndRotateAsSpecified)
    {
        // These three checks fix the direction of positive angles: yaw turns +z to +x, pitch turns
        // +z down to -y, and roll turns +x up to +y.
        ExpectVector(Quaternion::Euler(0, 90, 0) * Vector3(0, 0, 1), Vector3(1, 0, 0), 1e-6f, "yaw 90");
        ExpectVector(Quaternion::Euler(90, 0, 0) * Vector3(0, 0, 1), Vector3(0, -1, 0), 1e-6f, "pitch 90");
        ExpectVector(Quaternion::Euler(0, 0, 90) * Vector3(1, 0, 0), Vector3(0, 1, 0), 1e-6f, "roll 90");
        // z applies first, then x, then y.
        const Quaternion combined = Quaternion::Euler(30, 60, 90);
        // In a quaternion product the rightmost factor acts first, so this spells out z, then x,
        // then y.
        const Quaternion sequence =
            Quaternion::Euler(0, 60, 0) * Quaternion::Euler(30, 0, 0) * Quaternion::Euler(0, 0, 90);
        ExpectQuaternion(combined, sequence, 1e-6f, "order z, x, y");
        // Both overloads have to arrive at identical components, hence the tolerance of 0.
        ExpectQuaternion(Quaternion::Euler(Vector3(30, 60, 90)), combined, 0, "vector form");

        // At the poles the pitch comes from an arcsine next to 1, good to a few hundredths
        // of a degree in single precision.
        struct RoundTrip
        {
            // Angles handed to Euler. Some are negative, to show that the way back reports the
            // equivalent angle from 0 up to 360.
            Vector3 in;
            // Angles expected back: -10 returns as 350 and -170 as 190. Looking straight down,
            // only the difference of y and z is left, so y = 0 with z = 30 comes back as y = -30,
            // reported as 330, and z = 0.
            Vector3 out;
            float tolerance;
        } trips[] = {
            {{30, 60, 90}, {30, 60, 90}, 2e-3f},
            {{-10, 0, 0}, {350, 0, 0}, 2e-3f},
            {{0, 0, 0}, {0, 0, 0}, 0},
            {{45, 200, 300}, {45, 200, 300}, 2e-3f},
            {{80, 10, 20}, {80, 10, 20}, 2e-3f},
            {{-80, -170, 5}, {280, 190, 5}, 2e-3f},
            // Straight down or up: z folds into y.
            {{90, 0, 30}, {90, 330, 0}, 0.05f},
            {{-90, 40, 0}, {270, 40, 0}, 0.05f},
        };
        for (const RoundTrip& t : trips)
        {
            const std::string what =
                std::to_string(t.in.x) + ", " + std::to_string(t.in.y) + ", " + std::to_string(t.in.z);
            // Goes through both Euler conversions, so a change of axis order in just one of them
            // breaks these cases.
            ExpectVector(Quaternion::Euler(t.in).get_eulerAngles(), t.out, t.tolerance, what);
        }
        // A non-unit quaternion is normalised first; a (near) zero one reads as identity.
        ExpectVector(Quaternion(0, 2, 0, 2).get_eulerAngles(), Vector3(0, 90, 0), 1e-4f, "unnormalised");
        // The length is under the threshold, so identity is used instead of a division by zero,
        // and the angles are exactly 0.
        ExpectVector(Quaternion(0, 0, 0, 0).get_eulerAngles(), Vector3(0, 0, 0), 0, "zero");
    }

    TEST_F(MathBindingsTest, InverseAngleAxisAndLookRotation)
    {
        // Sine and cosine of 45 degrees, which are the components of any quarter turn about a main
        // axis.
        const float h = std::sqrt(0.5f);
        // The input has length 3, and the result keeps it: the vector part changes sign and
        // nothing is divided. A tolerance of 0 pins that.
        ExpectQuaternion(Quaternion::Inverse(Quaternion(2, 0, 1, 2)), Quaternion(-2, 0, -1, 2), 0, "conjugate only");
        // Without an axis the 90 degrees have no meaning, so identity is expected exactly.
        ExpectQuaternion(Quaternion::AngleAxis(90, Vector3(0, 0, 0)), Quaternion(0, 0, 0, 1), 0, "zero axis");
        // The axis length must cancel out: the sine 0.7071 is divided by 2 and then multiplied by
        // the component 2.
        ExpectQuaternion(Quaternion::AngleAxis(90, Vector3(0, 0, 2)), Quaternion(0, 0, h, h), 1e-6f, "long axis");
        ExpectQuaternion(Quaternion::AngleAxis(90, Vector3(0, 0, 2)), Quaternion::AngleAxis(90, Vector3(0, 0, 1)),
                         1e-7f, "same as unit axis");
        // Half of -180 degrees has sine -1 and cosine 0. The minus sign stays in x, as AngleAxis
        // does not pick a preferred sign the way the random rotation does.
        ExpectQuaternion(Quaternion::AngleAxis(-180, Vector3(1, 0, 0)), Quaternion(-1, 0, 0, 0), 1e-6f, "half turn");

        // The first three cases have independent directions. The last two make forward and up
        // parallel or opposite, which sends LookRotation to its shortest arc from +z: a quarter
        // turn about x, negative towards +y and positive towards -y.
        struct LookCase
        {
            const char* what;
            Vector3 forward;
            Vector3 up;
            Quaternion expected;
        } looks[] = {
            {"ahead", {0, 0, 1}, {0, 1, 0}, {0, 0, 0, 1}},
            {"right", {1, 0, 0}, {0, 1, 0}, {0, h, 0, h}},
            {"long forward", {0, 0, 7}, {0, 3, 0}, {0, 0, 0, 1}},
            {"up parallel to forward", {0, 1, 0}, {0, 1, 0}, {-h, 0, 0, h}},
            {"up opposite to forward", {0, -2, 0}, {0, 1, 0}, {h, 0, 0, h}},
        };
        for (const LookCase& c : looks)
        {
            const Quaternion q = Quaternion::LookRotation(c.forward, c.up);
            ExpectQuaternion(q, c.expected, 1e-6f, c.what);
            // Checks the result by its effect as well: whatever the up vector, +z must end on the
            // normalised forward, also for forwards of length 7 and 2.
            ExpectVector(q * Vector3(0, 0, 1), Vector3::Normalize(c.forward), 1e-6f, c.what);
        }
        // Parallel directions must not log. Asserting 0 here also ensures that the single message
        // counted below comes from the zero forward.
        EXPECT_EQ(CountLogsContaining("Look rotation viewing vector is zero"), 0);
        ExpectQuaternion(Quaternion::LookRotation(Vector3(0, 0, 0), Vector3(0, 1, 0)), Quaternion(0, 0, 0, 1), 0,
                         "zero forward");
        // The zero forward still returns identity, so this message is the only sign that the
        // direction was unusable.
        ASSERT_EQ(CountLogsContaining("Look rotation viewing vector is zero"), 1);

        // The member form must replace the whole value and agree with the "right" case above.
        Quaternion set;
        set.SetLookRotation(Vector3(1, 0, 0), Vector3(0, 1, 0));
        ExpectQuaternion(set, Quaternion(0, h, 0, h), 1e-6f, "SetLookRotation");
    }

    TEST_F(MathBindingsTest, InterpolationClampsAndHitsTheEnds)
    {
        // The ends are no turn and 90 degrees about y, so halfway is 45 degrees, which can be
        // stated without knowing how either function interpolates.
        const Quaternion a = Quaternion::get_identity();
        const Quaternion b = Quaternion::Euler(0, 90, 0);
        const Quaternion mid = Quaternion::Euler(0, 45, 0);
        using Interpolate = Quaternion (*)(Quaternion, Quaternion, float);
        // Both functions have the same signature and go through the same checks. They agree
        // halfway by symmetry but not elsewhere: at 0.25, Slerp gives 22.5 degrees and Lerp about
        // 21.6, so only 0.5 is compared with a shared value.
        const std::pair<const char*, Interpolate> kinds[] = {{"Slerp", &Quaternion::Slerp},
                                                             {"Lerp", &Quaternion::Lerp}};
        for (const auto& [name, f] : kinds)
        {
            ExpectQuaternion(f(a, b, 0), a, 1e-6f, std::string(name) + " at 0");
            ExpectQuaternion(f(a, b, 1), b, 1e-6f, std::string(name) + " at 1");
            // With t = 2 an unclamped blend would run on past b, so this and the next check show
            // the clamp at both ends.
            ExpectQuaternion(f(a, b, 2), b, 1e-6f, std::string(name) + " past 1");
            ExpectQuaternion(f(a, b, -1), a, 1e-6f, std::string(name) + " below 0");
            ExpectQuaternion(f(a, b, 0.5f), mid, 1e-6f, std::string(name) + " halfway");
            // The short way round: -b is the same rotation and gives the same path.
            const Quaternion minusB(-b.x, -b.y, -b.z, -b.w);
            // The dot product of a and -b is about -0.707, so the sign is turned back and the same
            // 45 degrees result. Without that, the path would lead the long way round.
            ExpectQuaternion(f(a, minusB, 0.5f), mid, 1e-6f, std::string(name) + " through -b");
        }
        // Nearly equal rotations blend linearly and stay unit length.
        const Quaternion close = Quaternion::Euler(0, 1, 0);
        // The square root of a quaternion's dot product with itself is its length. Ends one degree
        // apart are where dividing by the sine of the angle would lose accuracy.
        EXPECT_NEAR(std::sqrt(Quaternion::Dot(Quaternion::Slerp(a, close, 0.3f), Quaternion::Slerp(a, close, 0.3f))),
                    1.0f, 1e-6f);

        // Vectors: direction on the sphere, length linearly.
        const float s = 1.5f * std::sqrt(0.5f);
        // The lengths 1 and 2 average to 1.5, and the direction lies 45 degrees between the axes,
        // so x and z are each 1.5 * 0.7071, about 1.06.
        ExpectVector(Vector3::Slerp(Vector3(1, 0, 0), Vector3(0, 0, 2), 0.5f), Vector3(s, 0, s), 1e-5f, "quarter turn");
        ExpectVector(Vector3::Slerp(Vector3(1, 0, 0), Vector3(0, 0, 2), 3), Vector3(0, 0, 2), 1e-6f, "clamped to 1");
        ExpectVector(Vector3::Slerp(Vector3(1, 0, 0), Vector3(0, 0, 2), -3), Vector3(1, 0, 0), 1e-6f, "clamped to 0");
        // A zero vector has no direction to turn from, so the result points along the other one
        // with a quarter of its length 4.
        ExpectVector(Vector3::Slerp(Vector3(0, 0, 0), Vector3(0, 4, 0), 0.25f), Vector3(0, 1, 0), 1e-6f, "from zero");
        // Between opposite vectors there are countless equally short ways round. Only the length
        // is checked, as the plane of the turn is a free choice.
        EXPECT_NEAR(Vector3::Slerp(Vector3(1, 0, 0), Vector3(-1, 0, 0), 0.5f).get_magnitude(), 1.0f, 1e-6f);
    }

    TEST_F(MathBindingsTest, MatricesComposeInvertAndReportScale)
    {
        // A translation, a quarter turn and a uniform scale, all different from their neutral
        // values, so that leaving one out or mixing up the order shows.
        const Matrix4x4 trs = Matrix4x4::TRS(Vector3(1, 2, 3), Quaternion::Euler(0, 90, 0), Vector3(2, 2, 2));
        // Scale comes first and takes (1, 0, 0) to (2, 0, 0), the yaw turns that to (0, 0, -2),
        // and the translation moves it to (1, 2, 1).
        ExpectVector(trs.MultiplyPoint3x4(Vector3(1, 0, 0)), Vector3(1, 2, 1), 1e-5f, "TRS point");
        // The last column holds the translation untouched by rotation and scale, so it can be
        // compared exactly.
        EXPECT_TRUE(trs.GetColumn(3).Equals(Vector4(1, 2, 3, 1)));
        // A matrix times its inverse must be the identity, up to rounding, and the loop below
        // checks all 16 elements of it.
        const Matrix4x4 back = trs.get_inverse() * trs;
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c)
                EXPECT_NEAR(back.Get(r, c), r == c ? 1.0f : 0.0f, 1e-5f) << r << ", " << c;
        // Takes the point from the first check back to where it started, this time through the
        // static form of the inverse.
        ExpectVector(Matrix4x4::Inverse(trs).MultiplyPoint3x4(Vector3(1, 2, 1)), Vector3(1, 0, 0), 1e-5f, "inverse");

        // A mirrored axis has to keep its minus sign. Taking column lengths alone would report (1,
        // 1, 1).
        ExpectVector(Matrix4x4::TRS(Vector3(), Quaternion::get_identity(), Vector3(-1, 1, 1)).get_lossyScale(),
                     Vector3(-1, 1, 1), 0, "mirrored scale");
        // The rotation mixes the axes in the matrix elements, yet the three different scales must
        // come back on their own axes.
        ExpectVector(Matrix4x4::TRS(Vector3(), Quaternion::Euler(10, 20, 30), Vector3(2, 3, 4)).get_lossyScale(),
                     Vector3(2, 3, 4), 1e-5f, "rotated scale");

        // Singular matrices invert to the zero matrix.
        const Matrix4x4 zero;
        // A default matrix is all zeros and has no inverse. The bindings do not report that as an
        // error, so the zero result is what callers have to look for.
        EXPECT_TRUE(Matrix4x4::Inverse(zero).Equals(zero));
        // A single scale of 0 flattens y and makes the matrix singular, although most of its
        // elements are not zero.
        EXPECT_TRUE(Matrix4x4::Inverse(Matrix4x4::TRS(Vector3(1, 1, 1), Quaternion::get_identity(), Vector3(1, 0, 1)))
                        .Equals(zero));
        // The quaternion is not normalised: (0, 0, 2, 0) is no half turn about z.
        ExpectVector(
            Matrix4x4::TRS(Vector3(), Quaternion(0, 0, 2, 0), Vector3(1, 1, 1)).MultiplyPoint3x4(Vector3(1, 0, 0)),
            Vector3(-7, 0, 0), 0, "unnormalised");
    }

    TEST_F(MathBindingsTest, MathfInternalCalls)
    {
        // Covers both sides of a power, 64 staying and 65 doubling to 128, as well as 0, which
        // wraps round to 0, and 1 << 30, the largest power of two an int32_t can hold.
        struct PowerCase
        {
            int32_t in;
            int32_t out;
        } powers[] = {{0, 0}, {1, 1}, {2, 2}, {5, 8}, {64, 64}, {65, 128}, {1 << 30, 1 << 30}};
        for (const PowerCase& c : powers)
            EXPECT_EQ(Mathf::NextPowerOfTwo(c.in), c.out) << c.in;

        // At this value the straight lower part of the curve, a division by 12.92, still applies.
        EXPECT_EQ(Mathf::GammaToLinearSpace(0.04045f), 0.04045f / 12.92f);
        // Above 1 a plain power of 2.2 takes over, about 4.59 for 2. The next line shows that 1
        // itself stays exactly 1.
        EXPECT_FLOAT_EQ(Mathf::GammaToLinearSpace(2), std::pow(2.0f, 2.2f));
        EXPECT_EQ(Mathf::GammaToLinearSpace(1), 1.0f);
        EXPECT_NEAR(Mathf::GammaToLinearSpace(0.5f), 0.214041f, 1e-6f);
        // The colour conversion treats red like the single value above, while alpha, checked next,
        // passes through unconverted.
        EXPECT_NEAR(Color(0.5f, 1, 0, 0.5f).get_linear().r, 0.214041f, 1e-6f);
        EXPECT_EQ(Color(0.5f, 1, 0, 0.5f).get_linear().a, 0.5f);

        // At whole coordinates the gradient noise is 0, so the remapped value is 0.69 / 1.483.
        EXPECT_FLOAT_EQ(Mathf::PerlinNoise(3, 7), 0.69f / 1.483f);
        for (float x = 0.1f; x < 20; x += 0.73f)
        {
            // The steps of 0.73 avoid whole coordinates, where the noise would be constant and the
            // bounds below would say nothing.
            const float n = Mathf::PerlinNoise(x, x * 0.37f);
            // The same coordinates must give exactly the same value: the noise depends on nothing
            // but its input.
            EXPECT_EQ(n, Mathf::PerlinNoise(x, x * 0.37f));
            // The bounds are a little wider than [0, 1] because the remapping does not clamp.
            EXPECT_GT(n, -0.1f);
            EXPECT_LT(n, 1.1f);
        }
    }

    TEST_F(MathBindingsTest, RandomSequencesRangesAndShapes)
    {
        // Seed 0 is the state before any seeding.
        ScriptRandom::InitState(0);
        // A reference to the live generator. The four words below pin the seeding itself, so a
        // change there is seen here and not just as different draws later on.
        const Rand& state = GlobalRandom::Get();
        EXPECT_EQ(state.x, 0u);
        EXPECT_EQ(state.y, 1u);
        EXPECT_EQ(state.z, 1812433254u);
        EXPECT_EQ(state.w, 1900727103u);

        // Records eight values, seeds again and expects the same eight, which shows that InitState
        // resets the entire state.
        ScriptRandom::InitState(42);
        float first[8];
        for (float& f : first)
            f = ScriptRandom::get_value();
        ScriptRandom::InitState(42);
        for (float f : first)
            EXPECT_EQ(ScriptRandom::get_value(), f);
        // The same draws as the engine's own generator with that seed.
        Rand reference(42);
        // An independent generator with the same seed must stay in step, so get_value has to take
        // exactly one draw per call and return it unscaled.
        ScriptRandom::InitState(42);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ScriptRandom::get_value(), reference.GetFloat());

        // A fixed seed makes the 2000 rounds identical on each run, so a failure can be repeated.
        ScriptRandom::InitState(7);
        for (int i = 0; i < 2000; ++i)
        {
            // Equal ends must give exactly 5. The draw's two weights have to add up without a
            // rounding error, which is why the blend is done in double precision.
            EXPECT_EQ(ScriptRandom::Range(5.0f, 5.0f), 5.0f);
            // Reversed ends are accepted, and the value still lies between them.
            const float reversed = ScriptRandom::Range(1.0f, 0.0f);
            EXPECT_GE(reversed, 0.0f);
            EXPECT_LE(reversed, 1.0f);
            const float value = ScriptRandom::get_value();
            EXPECT_GE(value, 0.0f);
            EXPECT_LE(value, 1.0f);
            // Whole-number arguments select the integer overload, whose upper end is excluded, so
            // 0 is the only possible result.
            EXPECT_EQ(ScriptRandom::Range(0, 1), 0);
            // With reversed integer ends the first one is still included and the second excluded,
            // giving 1 to 10 and never 0.
            const int32_t down = ScriptRandom::RandomRangeInt(10, 0);
            EXPECT_GE(down, 1);
            EXPECT_LE(down, 10);
            const int32_t up = ScriptRandom::Range(-3, 4);
            EXPECT_GE(up, -3);
            EXPECT_LT(up, 4);
            EXPECT_NEAR(ScriptRandom::get_onUnitSphere().get_magnitude(), 1.0f, 1e-5f);
            const Quaternion q = ScriptRandom::get_rotation();
            // The dot product of a unit quaternion with itself is 1. The check after it covers the
            // sign rule, under which w is not negative.
            EXPECT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
            EXPECT_GE(q.w, 0.0f);
        }
        // Equal ends return without a draw.
        const Rand before = GlobalRandom::Get();
        // The float range draws even for equal ends, but the integer one returns early. The state
        // copied just before must therefore still match the live generator.
        EXPECT_EQ(ScriptRandom::Range(3, 3), 3);
        EXPECT_EQ(GlobalRandom::Get().w, before.w);
        EXPECT_EQ(GlobalRandom::Get().x, before.x);
    }

    TEST_F(MathBindingsTest, ColourTextsParseAndBadOnesAreRefused)
    {
        // A single hex digit is doubled, so the a in "#f00a" is 0xAA, or 170. Names ignore case. A
        // wrong digit count, a missing "#", a leading space and an unlisted name like "gray" are
        // refused, and each refusal expects opaque white.
        struct Case
        {
            const char* text; // null: a null string
            bool ok;
            Color32 expected;
        } cases[] = {
            {"#F00", true, {255, 0, 0, 255}},
            {"#f00a", true, {255, 0, 0, 170}},
            {"#12AB34", true, {0x12, 0xAB, 0x34, 255}},
            {"#ff000080", true, {255, 0, 0, 128}},
            {"RED", true, {255, 0, 0, 255}},
            {"Yellow", true, {255, 255, 0, 255}},
            {"grey", true, {128, 128, 128, 255}},
            {"transparent", true, {0, 0, 0, 0}},
            {"lightblue", true, {173, 216, 230, 255}},
            {"#12345", false, {255, 255, 255, 255}},
            {"#GG0000", false, {255, 255, 255, 255}},
            {"#1234567890", false, {255, 255, 255, 255}},
            {"#", false, {255, 255, 255, 255}},
            {"F00", false, {255, 255, 255, 255}},
            {"gray", false, {255, 255, 255, 255}},
            {" red", false, {255, 255, 255, 255}},
            {"", false, {255, 255, 255, 255}},
            {nullptr, false, {255, 255, 255, 255}},
        };
        for (const Case& c : cases)
        {
            // A null pointer must not be streamed into the failure messages, so that case gets a
            // label of its own.
            const char* label = c.text != nullptr ? c.text : "<null>";
            // Starts as a colour that no case expects, so a call that leaves it unwritten fails,
            // including where the text is refused.
            Color color(0.1f, 0.2f, 0.3f, 0.4f);
            // An empty reference stands for a null managed string, which is a different input from
            // the empty text tested by "".
            const Ref<System::String> text = c.text != nullptr ? xk::NewStringUtf8(c.text) : Ref<System::String>();
            EXPECT_EQ(ColorUtility::TryParseHtmlString(text, color), c.ok) << label;
            EXPECT_TRUE(color.Equals(Color(c.expected)))
                << label << ": " << color.r << " " << color.g << " " << color.b << " " << color.a;
        }
        Color red;
        ASSERT_TRUE(ColorUtility::TryParseHtmlString(xk::NewStringUtf8("#F00"), red));
        // Bytes become floats by dividing by 255, so 255 is exactly 1.
        EXPECT_TRUE(red.Equals(Color(1, 0, 0, 1)));
        Color half;
        ASSERT_TRUE(ColorUtility::TryParseHtmlString(xk::NewStringUtf8("#ff000080"), half));
        // The byte 0x80 is 128, which gives about 0.502 and not exactly one half.
        EXPECT_EQ(half.a, 128.0f / 255.0f);
        // A NUL inside the text is refused, not read up to the NUL.
        Color cut;
        // The explicit length of 7 carries the NUL and the "zz" into the managed string. Measuring
        // the literal would stop after four characters and test an ordinary "#F00".
        EXPECT_FALSE(ColorUtility::TryParseHtmlString(xk::NewString(u"#F00\0zz", 7), cut));
        EXPECT_TRUE(cut.Equals(Color(1, 1, 1, 1)));
    }

    TEST_F(MathBindingsTest, AnimationCurvesEvaluateAndEditTheirKeys)
    {
        // A curve without keys has nothing to interpolate and evaluates to 0 at any time.
        Ref<AnimationCurve> empty = xk::New<AnimationCurve>();
        EXPECT_EQ(empty->get_length(), 0);
        EXPECT_EQ(empty->Evaluate(-5), 0.0f);
        EXPECT_EQ(empty->Evaluate(3), 0.0f);

        // Keys are sorted; a key with a NaN value is dropped.
        Ref<AnimationCurve> curve =
            xk::New<AnimationCurve>(Keys({Key(1, 1, 0, 0), Key(0.5f, kNaN, 0, 0), Key(0, 0, 0, 0)}));
        // Three keys went in, out of order and one with a NaN value. This is an ASSERT because the
        // lines below read keys 0 and 1.
        ASSERT_EQ(curve->get_length(), 2);
        EXPECT_EQ(curve->GetKey(0).get_time(), 0.0f);
        EXPECT_EQ(curve->get_Item(1).get_time(), 1.0f);

        // With flat tangents the curve between the keys is 3t^2 - 2t^3: at 0.25 that is 0.1875 -
        // 0.03125 = 0.15625. Before the first key and after the last, the value of the nearest key
        // holds.
        struct EvaluateCase
        {
            float time;
            float value;
        } flat[] = {{-3, 0}, {0, 0}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}, {1, 1}, {4, 1}};
        for (const EvaluateCase& c : flat)
            EXPECT_NEAR(curve->Evaluate(c.time), c.value, 1e-6f) << c.time;

        // Slopes of 1 at both ends make the cubic a straight line, although the keys are two time
        // units apart.
        Ref<AnimationCurve> line = xk::New<AnimationCurve>(Keys({Key(0, 0, 1, 1), Key(2, 2, 1, 1)}));
        EXPECT_NEAR(line->Evaluate(0.5f), 0.5f, 1e-6f);
        const float inf = std::numeric_limits<float>::infinity();
        // An infinite slope turns the segment into a step: the value stays at 3 right up to the
        // next key and is 9 exactly there.
        Ref<AnimationCurve> step = xk::New<AnimationCurve>(Keys({Key(0, 3, 0, inf), Key(1, 9, 0, 0)}));
        EXPECT_EQ(step->Evaluate(0.99f), 3.0f);
        EXPECT_EQ(step->Evaluate(1), 9.0f);

        // AddKey: index of the new key, -1 for an existing time; its weights are 1/3.
        EXPECT_EQ(curve->AddKey(0.5f, 0.5f), 1);
        // The refused key changes nothing: the count below is 3 and not 4.
        EXPECT_EQ(curve->AddKey(0.5f, 7), -1);
        EXPECT_EQ(curve->get_length(), 3);
        // A key added by time and value gets its weights from the curve, the same on both sides.
        EXPECT_EQ(curve->GetKey(1).m_InWeight, 0.33333334f);
        EXPECT_EQ(curve->GetKey(1).m_OutWeight, 0.33333334f);
        // Smoothed with weight 0: the slope through the neighbours.
        EXPECT_NEAR(curve->GetKey(1).m_InTangent, 1.0f, 1e-6f);

        // The index is checked before the key is read, and the message names the refusing member.
        // The indexer in the next line goes through GetKey and so reports that name.
        EXPECT_EQ(Thrown([&] { curve->GetKey(-1); }), "IndexOutOfRangeException: GetKey");
        EXPECT_EQ(Thrown([&] { curve->get_Item(3); }), "IndexOutOfRangeException: GetKey");
        EXPECT_EQ(Thrown([&] { curve->RemoveKey(3); }), "IndexOutOfRangeException: RemoveKey");
        EXPECT_EQ(Thrown([&] { curve->SmoothTangents(-1, 0); }), "IndexOutOfRangeException: SmoothTangents");
        // The refused removal must have left all three keys in place.
        EXPECT_EQ(curve->get_length(), 3);

        curve->SmoothTangents(0, 0.5f);
        EXPECT_NEAR(curve->GetKey(0).m_OutTangent, 1.0f, 1e-6f); // the slope to its only neighbour
        // Takes out the key added above, leaving the original two for the checks that follow.
        curve->RemoveKey(1);
        EXPECT_EQ(curve->get_length(), 2);

        // keys: a copy out; setting replaces and sorts.
        Ref<xk::Array<Keyframe>> copy = curve->get_keys();
        ASSERT_EQ(copy->get_Length(), 2);
        (*copy)[0].m_Value = 42;
        // The array returned by get_keys is separate memory, so the 42 written into it does not
        // reach the curve.
        EXPECT_EQ(curve->GetKey(0).get_value(), 0.0f);
        // Goes in unsorted and with an infinite time. That key is dropped and the other two are
        // put in order, so the key at time 2 comes first.
        curve->set_keys(Keys({Key(5, 1, 0, 0), Key(2, 4, 0, 0), Key(inf, 1, 0, 0)}));
        ASSERT_EQ(curve->get_length(), 2);
        EXPECT_EQ(curve->GetKey(0).get_time(), 2.0f);
        // A null array is a valid way to empty the curve and raises nothing.
        curve->set_keys(Ref<xk::Array<Keyframe>>());
        EXPECT_EQ(curve->get_length(), 0);

        // Equality: same keys and modes; the hash follows the engine curve's address.
        Ref<AnimationCurve> a = xk::New<AnimationCurve>(Keys({Key(0, 1, 0, 0), Key(1, 2, 0, 0)}));
        Ref<AnimationCurve> b = xk::New<AnimationCurve>(Keys({Key(0, 1, 0, 0), Key(1, 2, 0, 0)}));
        EXPECT_TRUE(a->Equals(b));
        EXPECT_TRUE(a->Equals(Ref<System::Object>(b)));
        // Equal curves can have different hashes here, because each has its own engine curve and
        // two live objects have different addresses.
        EXPECT_NE(a->GetHashCode(), b->GetHashCode());
        // One additional key is enough to end the equality. The lines after it add a null curve
        // and an object of another class, which compare as unequal without raising.
        b->AddKey(3, 3);
        EXPECT_FALSE(a->Equals(b));
        EXPECT_FALSE(a->Equals(Ref<AnimationCurve>()));
        EXPECT_FALSE(a->Equals(Ref<System::Object>(xk::NewStringUtf8("curve"))));

        // Without its engine curve every member refuses.
        Ref<AnimationCurve> gone = xk::New<AnimationCurve>();
        // Calling the finalizer by hand destroys the engine curve but leaves the managed object
        // usable, which is how a wrapper with a zero peer is obtained.
        gone->Finalize();
        EXPECT_EQ(Thrown([&] { gone->Evaluate(0); }), "ArgumentNullException: _kolvi_self");
        EXPECT_EQ(Thrown([&] { gone->get_keys(); }), "ArgumentNullException: _kolvi_self");
        EXPECT_EQ(Thrown([&] { gone->AddKey(0, 0); }), "ArgumentNullException: _kolvi_self");
    }

    TEST_F(MathBindingsTest, GradientsCompareTheirKeysInUseAsBytes)
    {
        using ScriptGradient = KolviEngine::Gradient;
        Ref<ScriptGradient> a = xk::New<ScriptGradient>();
        Ref<ScriptGradient> b = xk::New<ScriptGradient>();
        ::Gradient& first = *static_cast<::Gradient*>(a->m_Ptr);
        ::Gradient& second = *static_cast<::Gradient*>(b->m_Ptr);
        // With a shared peer, Equals would return at its address check and never reach the keys.
        ASSERT_NE(&first, &second);
        EXPECT_TRUE(a->Equals(b)) << "two default gradients";

        // Two colour keys, three alpha keys: slot 2 counts whole, slot 3 not at all.
        for (::Gradient* g : {&first, &second})
        {
            // Both gradients get the same counts, so they are still equal before each case changes
            // the second one.
            g->m_NumColorKeys = 2;
            g->m_NumAlphaKeys = 3;
            g->m_AlphaTimes[2] = 65535;
        }
        struct Case
        {
            const char* name;
            // A lambda without captures converts to a plain function pointer, so each case can
            // carry its own edit in the table.
            void (*change)(::Gradient&);
            bool equal;
        };
        // The first two edits touch storage behind the keys in use and must not matter. The third
        // changes red in slot 2, which no colour key uses but the third alpha key does, so the
        // whole slot counts.
        const Case cases[] = {
            {"a slot past every key", [](::Gradient& g) { g.m_Keys[3] = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f); }, true},
            {"a colour time past the colour keys", [](::Gradient& g) { g.m_ColorTimes[2] = 7; }, true},
            {"red of a slot the alpha keys reach", [](::Gradient& g) { g.m_Keys[2].r = 0.25f; }, false},
            {"an alpha time in use", [](::Gradient& g) { g.m_AlphaTimes[1] = 9; }, false},
            {"the mode", [](::Gradient& g) { g.m_Mode = kGradientModeFixed; }, false},
        };
        for (const Case& c : cases)
        {
            // Copies the second gradient so that the edit can be undone below. Each case then
            // starts from two equal gradients.
            const ::Gradient kept = second;
            c.change(second);
            EXPECT_EQ(a->Equals(b), c.equal) << c.name;
            // Tested in both directions because the native call treats its arguments differently:
            // one comes as a wrapper, the other as a bare peer.
            EXPECT_EQ(b->Equals(a), c.equal) << c.name;
            second = kept;
        }
        // The same NaN bits are the same key.
        first.m_Keys[0].g = second.m_Keys[0].g = kNaN;
        // A float comparison would find NaN different from itself, so this passes only because the
        // keys are compared as bytes.
        EXPECT_TRUE(a->Equals(b));

        // A wrapper without its gradient is refused by name; nothing is freed twice.
        void* const own = a->m_Ptr;
        // Clears the field by hand to imitate a wrapper without a peer. The address is put back
        // afterwards, so that the gradient is still owned and is freed once by its wrapper.
        a->m_Ptr = nullptr;
        EXPECT_EQ(Thrown([&] { a->Equals(b); }), "ArgumentNullException: _kolvi_self");
        a->m_Ptr = own;
    }

    TEST_F(MathBindingsTest, EdgeOffsetsLayersAndMovies)
    {
        // The constructor takes left, right, top, bottom. Four different numbers make sure that
        // swapped sides are noticed.
        Ref<ScriptRectOffset> offset = xk::New<ScriptRectOffset>(1, 2, 3, 4);
        EXPECT_EQ(offset->get_left(), 1);
        EXPECT_EQ(offset->get_bottom(), 4);
        EXPECT_EQ(offset->get_horizontal(), 3);
        EXPECT_EQ(offset->get_vertical(), 7);
        // The near corner moves to (1, 3), and the far edges sit at 10 - 2 = 8 and 10 - 4 = 6,
        // leaving 7 by 3.
        EXPECT_TRUE(offset->Remove(Rect(0, 0, 10, 10)) == Rect(1, 3, 7, 3));
        // A rectangle smaller than its offsets gives negative sizes, -1 and -5, instead of being
        // cut to zero.
        EXPECT_TRUE(offset->Remove(Rect(0, 0, 2, 2)) == Rect(1, 3, -1, -5));
        EXPECT_EQ(ScriptingStringToCoreString(offset->ToString()), "(left 1, right 2, top 3, bottom 4)");
        EXPECT_EQ(xk::New<ScriptRectOffset>()->get_right(), 0);

        // Over a style's memory: edits land there, and finalising leaves it alone.
        ::RectOffset styleMemory(5, 6, 7, 8);
        Ref<ScriptRectOffset> borrowed = xk::New<ScriptRectOffset>(Ref<System::Object>(xk::NewStringUtf8("style")),
                                                                   static_cast<void*>(&styleMemory));
        // Reads 7, the third constructor value, from the local record, so the wrapper works on
        // that memory and not on a copy.
        EXPECT_EQ(borrowed->get_top(), 7);
        borrowed->set_top(70);
        EXPECT_EQ(styleMemory.m_Top, 70);
        borrowed->Finalize();
        // The pointer is still set after finalising, because the wrapper does not own this memory.
        // The offset created above owns its peer, and its pointer is expected to be null further
        // down.
        EXPECT_EQ(borrowed->m_Ptr, static_cast<void*>(&styleMemory));

        offset->Finalize();
        EXPECT_EQ(offset->m_Ptr, nullptr);
        // After finalising, plain getters and the call that returns a rectangle both refuse in the
        // same way.
        EXPECT_EQ(Thrown([&] { offset->get_left(); }), "ArgumentNullException: _kolvi_self");
        EXPECT_EQ(Thrown([&] { offset->Remove(Rect()); }), "ArgumentNullException: _kolvi_self");

        // Unknown names and the empty name give -1, which cannot be confused with layer 0,
        // "Default".
        struct LayerCase
        {
            const char* name;
            int32_t layer;
        } layers[] = {{"Default", 0}, {"UI", 5}, {"Water", 4}, {"Ignore Raycast", 2}, {"Nope", -1}, {"", -1}};
        for (const LayerCase& c : layers)
            EXPECT_EQ(LayerMask::NameToLayer(xk::NewStringUtf8(c.name)), c.layer) << c.name;
        EXPECT_EQ(LayerMask::NameToLayer(Ref<System::String>()), -1);

        // The movie reaches the platform player with its colour as bytes; the call always
        // reports true, with or without a player.
        static std::string s_Path;
        // Static like the path above, since the member function of a local struct cannot use the
        // enclosing function's ordinary locals.
        static uint8_t s_Color[4];
        static int s_Modes[2];
        struct Shell : NullShellServices
        {
            // Stands in for the platform player and only records its arguments. They are copied at
            // once, as the path reference and the colour pointer belong to the caller.
            void PlayFullScreenMovie(const core::string& path, const uint8_t color[4], int control,
                                     int scaling) override
            {
                s_Path = path.c_str();
                std::copy(color, color + 4, s_Color);
                s_Modes[0] = control;
                s_Modes[1] = scaling;
            }
        } shell;
        // Kept in an optional so that the installed service can be removed in the middle of the
        // test, ahead of the end of the scope.
        std::optional<ScopedService<ShellServices>> scoped(std::in_place, &shell);
        EXPECT_TRUE(Handheld::PlayFullScreenMovie(xk::NewStringUtf8("intro.mp4")));
        EXPECT_EQ(s_Path, "intro.mp4");
        // The short form fills in the rest: opaque black, control mode 0 and scaling mode 1.
        EXPECT_EQ(std::vector<int>(s_Color, s_Color + 4), (std::vector<int>{0, 0, 0, 255}));
        EXPECT_EQ(s_Modes[0], 0);
        EXPECT_EQ(s_Modes[1], 1);
        EXPECT_TRUE(Handheld::PlayFullScreenMovie(xk::NewStringUtf8("b.mp4"), Color(1.5f, -1, 0.5f, 1),
                                                  FullScreenMovieControlMode::Hidden,
                                                  FullScreenMovieScalingMode::Fill));
        // The components are clamped and then rounded: 1.5 becomes 255, -1 becomes 0, and 0.5 is
        // 127.5, which goes up to 128.
        EXPECT_EQ(std::vector<int>(s_Color, s_Color + 4), (std::vector<int>{255, 0, 128, 255}));
        // Hidden and Fill both arrive as the number 3, so the player sees plain integers and not
        // the managed enums.
        EXPECT_EQ(s_Modes[0], 3);
        EXPECT_EQ(s_Modes[1], 3);
        // The recording player is taken out before the null one is installed, so the two scopes do
        // not overlap.
        scoped.reset();
        ScopedService<ShellServices> noShell(nullptr);
        EXPECT_TRUE(Handheld::PlayFullScreenMovie(xk::NewStringUtf8("c.mp4")));
    }
} // namespace math_bindings_tests
