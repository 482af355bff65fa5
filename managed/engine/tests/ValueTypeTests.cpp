// The math and value types' managed arithmetic against reference values: vectors,
// scalar math, colours, rectangles, rays, planes, bounds, quaternion and matrix
// products, equality, hashing and text forms. The members that are internal calls are
// covered with the real bindings in Runtime/Export/MathBindingsTests.cpp.
#include "KolviEngine/Bounds.h"
#include "KolviEngine/Color32.h"
#include "KolviEngine/Gradient.h"
#include "KolviEngine/IntRange.h"
#include "KolviEngine/Keyframe.h"
#include "KolviEngine/KolviString.h"
#include "KolviEngine/LayerMask.h"
#include "KolviEngine/Mathf.h"
#include "KolviEngine/Matrix4x4.h"
#include "KolviEngine/Placement.h"
#include "KolviEngine/Plane.h"
#include "KolviEngine/Rect.h"
#include "xk/collections.h"
#include "xk/icall.h"
#include "xk/test/collect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace value_type_tests
{
    using namespace KolviEngine;
    using namespace xk::literals;
    using xk::Ref;

    // NaN compares unequal to itself, so checks on it need isnan or the type's own Equals.
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // Passed as maxSpeed, it lifts SmoothDamp's speed limit, so the plain spring formula can be
    // checked by itself.
    const float kInf = std::numeric_limits<float>::infinity();

    using xk::test::Utf8;

    // A float result, its reference value and the tolerance it may miss by (0: exact;
    // a NaN reference expects NaN).
    struct FloatCase
    {
        const char* what;
        // Held as a callable, so the arithmetic runs inside CheckFloats next to its label and not
        // while the table is built.
        std::function<float()> result;
        float expected;
        float tolerance = 0.0f;
    };

    // Picks the comparison for each row. The NaN test comes first because both EXPECT_EQ and
    // EXPECT_NEAR fail on NaN. An exact row uses EXPECT_EQ, which takes 0 and -0 as equal, so the
    // sign of a zero result is not part of the check.
    void CheckFloats(std::initializer_list<FloatCase> cases)
    {
        for (const FloatCase& c : cases)
        {
            const float got = c.result();
            if (std::isnan(c.expected))
                EXPECT_TRUE(std::isnan(got)) << c.what << ": " << got;
            else if (c.tolerance == 0.0f)
                EXPECT_EQ(got, c.expected) << c.what;
            else
                EXPECT_NEAR(got, c.expected, c.tolerance) << c.what;
        }
    }

    // The tolerance holds for each component separately, not for the distance between the vectors.
    // With 0 the components must be equal.
    void ExpectVector(Vector3 got, Vector3 expected, float tolerance, const char* what)
    {
        EXPECT_NEAR(got.x, expected.x, tolerance) << what;
        EXPECT_NEAR(got.y, expected.y, tolerance) << what;
        EXPECT_NEAR(got.z, expected.z, tolerance) << what;
    }

    // True only when f throws this one managed exception. Another exception passes through and
    // fails the calling test, and a normal return gives false.
    bool ThrowsIndexOutOfRange(const std::function<void()>& f)
    {
        try
        {
            f();
        }
        catch (const xk::Thrown<System::IndexOutOfRangeException>&)
        {
            return true;
        }
        return false;
    }

    class ValueTypes : public ::testing::Test
    {
      protected:
        // Runs before each test of the fixture, because the tests box values and create managed
        // strings and arrays.
        void SetUp() override { xk::test::EnsureRuntime(); }
    };

    TEST_F(ValueTypes, VectorArithmeticMatchesReferenceValues)
    {
        // The first rows fix the threshold for normalising: a length up to and including 1e-5
        // gives the zero vector, 2e-5 already gives unit length. Clamping (3, 4), length 5, to 2.5
        // halves it to (1.5, 2). Moving by -1 goes away from the target: -1 * (3, 4) / 5 = (-0.6,
        // -0.8). The y of the general cross product is 3 * 4 - 1 * 6 = 6.
        CheckFloats({
            {"zero normalises to zero", [] { return Vector2(0, 0).get_normalized().get_magnitude(); }, 0.0f},
            {"1e-6 normalises to zero", [] { return Vector2(1e-6f, 0).get_normalized().x; }, 0.0f},
            {"exactly 1e-5 normalises to zero", [] { return Vector3::Normalize(Vector3(1e-5f, 0, 0)).x; }, 0.0f},
            {"2e-5 normalises to unit length", [] { return Vector3(0, 2e-5f, 0).get_normalized().y; }, 1.0f, 1e-6f},
            {"Vector2 in place",
             []
             {
                 Vector2 v(3, 4);
                 v.Normalize();
                 return v.x;
             },
             0.6f, 1e-7f},
            {"magnitude", [] { return Vector3(2, 3, 6).get_magnitude(); }, 7.0f},
            {"Vector4 magnitude", [] { return Vector4(1, 1, 1, 1).get_magnitude(); }, 2.0f},
            {"distance", [] { return Vector3::Distance(Vector3(1, 1, 1), Vector3(4, 5, 1)); }, 5.0f},
            {"dot", [] { return Vector3::Dot(Vector3(1, 2, 3), Vector3(4, -5, 6)); }, 12.0f},
            {"angle with zero", [] { return Vector2::Angle(Vector2(0, 0), Vector2(1, 0)); }, 0.0f},
            {"angle opposite", [] { return Vector2::Angle(Vector2(1, 0), Vector2(-1, 0)); }, 180.0f, 1e-4f},
            {"angle square", [] { return Vector2::Angle(Vector2(2, 0), Vector2(0, 3)); }, 90.0f, 1e-4f},
            {"Vector2 clamp", [] { return Vector2::ClampMagnitude(Vector2(3, 4), 2.5f).y; }, 2.0f, 1e-6f},
            {"Vector3 clamp keeps short", [] { return Vector3::ClampMagnitude(Vector3(0, 1, 0), 2).y; }, 1.0f},
            {"Lerp past 1 is b", [] { return Vector3::Lerp(Vector3(1, 2, 3), Vector3(5, 6, 7), 1.5f).z; }, 7.0f},
            {"Lerp below 0 is a", [] { return Vector3::Lerp(Vector3(1, 2, 3), Vector3(5, 6, 7), -1.0f).z; }, 3.0f},
            {"Vector2 Lerp", [] { return Vector2::Lerp(Vector2(0, 0), Vector2(10, 0), 0.25f).x; }, 2.5f},
            {"Move the whole distance", [] { return Vector3::MoveTowards(Vector3(0, 0, 0), Vector3(3, 4, 0), 5).y; },
             4.0f},
            {"Move part way", [] { return Vector2::MoveTowards(Vector2(0, 0), Vector2(3, 4), 1).x; }, 0.6f, 1e-7f},
            {"Move away", [] { return Vector3::MoveTowards(Vector3(0, 0, 0), Vector3(3, 4, 0), -1).y; }, -0.8f, 1e-7f},
            {"Min", [] { return Vector3::Min(Vector3(1, 5, -2), Vector3(3, 2, -7)).z; }, -7.0f},
            {"Max", [] { return Vector3::Max(Vector3(1, 5, -2), Vector3(3, 2, -7)).y; }, 5.0f},
            {"Scale", [] { return Vector3::Scale(Vector3(1, 2, 3), Vector3(4, 5, 6)).z; }, 18.0f},
            {"Cross x of x and y", [] { return Vector3::Cross(Vector3(1, 0, 0), Vector3(0, 1, 0)).z; }, 1.0f},
            {"Cross general", [] { return Vector3::Cross(Vector3(1, 2, 3), Vector3(4, 5, 6)).y; }, 6.0f},
            {"Vector2 divide", [] { return (Vector2(6, 8) / Vector2(2, 4)).y; }, 2.0f},
            {"Vector4 from Vector3 w", [] { return Vector4(Vector3(1, 2, 3)).w; }, 0.0f},
            {"Vector3 from Vector2 z", [] { return Vector3(Vector2(1, 2)).z; }, 0.0f},
            {"Vector2 from Vector3 drops z", [] { return Vector2(Vector3(1, 2, 3)).y; }, 2.0f},
            {"Vector4 index 3", [] { return Vector4(1, 2, 3, 4).get_Item(3); }, 4.0f},
        });

        // Both ends of the range are covered: the index just past the last component and a
        // negative one, through the getter and the setter.
        EXPECT_TRUE(ThrowsIndexOutOfRange([] { Vector3(1, 2, 3).get_Item(3); }));
        EXPECT_TRUE(ThrowsIndexOutOfRange([] { Vector2().set_Item(-1, 0); }));
        EXPECT_TRUE(ThrowsIndexOutOfRange([] { Vector4().get_Item(4); }));
        // The distance (3, 4, 0) is 5, the same as the allowed step. The result must be the target
        // itself, so the exact Equals is used and no rounding error is let through.
        EXPECT_TRUE(Vector3::MoveTowards(Vector3(1, 1, 1), Vector3(4, 5, 1), 5).Equals(Vector3(4, 5, 1)));
    }

    TEST_F(ValueTypes, VectorEqualityHashAndText)
    {
        const Vector3 a(1, 2, 3);
        // About 3e-6 away from a in z: close enough for ==, but not for Equals, which wants the
        // same fields.
        const Vector3 near(1, 2, 3.000003f);
        EXPECT_TRUE(a == near);
        EXPECT_FALSE(a.Equals(near));
        // A NaN field fails both comparisons here. Color, Rect and Quaternion differ: their Equals
        // accepts a NaN against a NaN.
        const Vector3 nan(kNaN, 0, 0);
        EXPECT_FALSE(nan == nan);
        EXPECT_FALSE(nan.Equals(nan));
        EXPECT_TRUE(Vector2(1, 2) != Vector2(1, 2.1f));
        EXPECT_TRUE(Vector4(1, 2, 3, 4) == Vector4(1, 2, 3, 4.000001f));

        // 0 and -0 have different bits but are equal as floats, and equal values must hash alike,
        // so the sign of a zero may not reach the hash.
        EXPECT_EQ(Vector3(-0.0f, 0, -0.0f).GetHashCode(), Vector3(0, 0, 0).GetHashCode());
        EXPECT_EQ(Vector2(-0.0f, 0).GetHashCode(), 0);
        // h(x) ^ h(y) << 2 ^ h(z) >> 2 with h the float's bits.
        EXPECT_EQ(Vector3(1, 1, 1).GetHashCode(), 0x3F800000 ^ int32_t(0x3F800000u << 2) ^ (0x3F800000 >> 2));
        // Only x and w are set, which shows that w enters the hash shifted right by 1, after the
        // three terms of Vector3.
        EXPECT_EQ(Vector4(1, 0, 0, 1).GetHashCode(), 0x3F800000 ^ (0x3F800000 >> 1));

        // Boxed values compare through their own Equals: same type and exact fields.
        Ref<System::Object> boxed = xk::BoxArgument(a);
        EXPECT_TRUE(boxed->Equals(xk::BoxArgument(Vector3(1, 2, 3))));
        EXPECT_FALSE(boxed->Equals(xk::BoxArgument(near)));
        // The first three fields match those of the boxed Vector3, so only the difference in type
        // can make this false.
        EXPECT_FALSE(boxed->Equals(xk::BoxArgument(Vector4(1, 2, 3, 0))));
        // A null reference is answered with false and does not throw.
        EXPECT_FALSE(boxed->Equals(Ref<System::Object>()));
        EXPECT_EQ(boxed->GetHashCode(), a.GetHashCode());

        // The rows also show what the constructors store. Bounds takes a size and prints half of
        // it, so (2, 4, 6) gives extents (1, 2, 3). Ray normalises (0, 0, 5) to (0, 0, 1). Plane's
        // distance is minus the dot product of normal and point, here -2. A float of -0 prints as
        // 0.
        struct TextCase
        {
            Ref<System::String> text;
            const char* expected;
        } texts[] = {
            {Vector2(1, -0.5f).ToString(), "(1, -0.5)"},
            {xk::BoxArgument(Vector3(1, 2.5f, -3))->ToString(), "(1, 2.5, -3)"},
            {Vector4(0.1f, 1e10f, 0, -0.0f).ToString(), "(0.1, 1E+10, 0, 0)"},
            {Quaternion(0, 0, 0, 1).ToString(), "(0, 0, 0, 1)"},
            {Color(1, 0.5f, 0.25f, 1).ToString(), "(1, 0.5, 0.25, 1)"},
            {Color32(255, 0, 128, 7).ToString(), "(255, 0, 128, 7)"},
            {Rect(1, 2, 3.5f, 4).ToString(), "(x 1, y 2, width 3.5, height 4)"},
            {Bounds(Vector3(0, 0, 0), Vector3(2, 4, 6)).ToString(), "center (0, 0, 0), extents (1, 2, 3)"},
            {Ray(Vector3(0, 1, 0), Vector3(0, 0, 5)).ToString(), "origin (0, 1, 0), direction (0, 0, 1)"},
            {Plane(Vector3(0, 1, 0), Vector3(0, 2, 0)).ToString(), "normal (0, 1, 0), distance -2"},
            {Placement::get_identity().ToString(), "position (0, 0, 0), rotation (0, 0, 0, 1)"},
            {Matrix4x4::get_identity().ToString(), "1\t0\t0\t0\n0\t1\t0\t0\n0\t0\t1\t0\n0\t0\t0\t1\n"},
            {KolviString::Format(u"{0:F2}|{1}"_s, 1234.5f, int32_t(-7)), "1234.50|-7"},
        };
        for (const TextCase& c : texts)
            EXPECT_EQ(Utf8(c.text), c.expected);
    }

    TEST_F(ValueTypes, SmoothDampFollowsTheDampedSpring)
    {
        // omega = 2, x = 0.2, e = 1 / (1 + x + 0.48 x^2 + 0.235 x^3).
        const float e = 1.0f / (1.0f + 0.2f + 0.2f * (0.2f * 0.48f) + 0.2f * (0.2f * (0.2f * 0.235f)));
        float velocity = 0;
        // With smooth time 1 and a step of 0.1, the offset from the target is -10 and the spring
        // term is omega * -10 * 0.1 = -2. The value becomes 10 + (-10 - 2) * e and the velocity
        // -omega * -2 * e = 4 * e. The velocity is passed by reference and carries the state from
        // one step to the next.
        EXPECT_NEAR(Mathf::SmoothDamp(0, 10, velocity, 1, kInf, 0.1f), 10 - 12 * e, 1e-5f);
        EXPECT_NEAR(velocity, 4 * e, 1e-5f);

        Vector3 velocity3;
        // The movement lies along x only, so the vector form must give the same numbers as the
        // scalar one.
        const Vector3 step = Vector3::SmoothDamp(Vector3(0, 0, 0), Vector3(10, 0, 0), velocity3, 1, kInf, 0.1f);
        EXPECT_NEAR(step.x, 10 - 12 * e, 1e-5f);
        EXPECT_NEAR(velocity3.x, 4 * e, 1e-5f);

        // No time passed: the value stays and the velocity is kept.
        velocity = 3;
        EXPECT_EQ(Mathf::SmoothDamp(2, 10, velocity, 1, kInf, 0), 2.0f);
        EXPECT_EQ(velocity, 3.0f);
        // The velocity must survive on all three axes, also on y and z, where the value is already
        // at its target.
        velocity3 = Vector3(1, 2, 3);
        EXPECT_TRUE(
            Vector3::SmoothDamp(Vector3(2, 0, 0), Vector3(10, 0, 0), velocity3, 1, kInf, 0).Equals(Vector3(2, 0, 0)));
        EXPECT_TRUE(velocity3.Equals(Vector3(1, 2, 3)));
        // Already on the target with no time passed: the velocity comes to rest, not to NaN.
        velocity = 0;
        // A velocity taken as distance over time would be 0 / 0 here. The check against 0 below
        // would fail on the resulting NaN.
        EXPECT_EQ(Mathf::SmoothDamp(5, 5, velocity, 1, kInf, 0), 5.0f);
        EXPECT_EQ(velocity, 0.0f);

        // A smooth time of 0 counts as 0.0001: one long step all but lands on the target.
        velocity = 0;
        // Omega is then 2 / 0.0001 = 20000 and x is 2000, which makes e so small that only about
        // 1e-6 of the way is left.
        EXPECT_NEAR(Mathf::SmoothDamp(0, 1, velocity, 0, kInf, 0.1f), 1.0f, 1e-5f);
        // The speed limit caps the change: at most maxSpeed * smoothTime from the target.
        velocity = 0;
        // The limit is 1 * 1 = 1, so the spring chases a point 1 away and the first step stays
        // below it. Without the limit the same step would reach 100 - 120 * e, about 1.7, and the
        // check would fail.
        EXPECT_LT(Mathf::SmoothDamp(0, 100, velocity, 1, 1, 0.1f), 1.0f);
        // Angles go the short way round.
        velocity = 0;
        // From 10 to 350 the short way is -20 degrees, down through 0, so the first step must go
        // below 10. The long way would raise the angle.
        EXPECT_LT(Mathf::SmoothDampAngle(10, 350, velocity, 1, kInf, 0.1f), 10.0f);
    }

    TEST_F(ValueTypes, MathfMatchesReferenceValues)
    {
        EXPECT_EQ(Mathf::Epsilon, 1.17549435e-38f);
        // The tolerance grows with the size of the values: a difference of 0.5 passes at one
        // million, while 0.00001 is too much at 1. Near 0 a small absolute tolerance takes over,
        // which lets 1e-39 count as 0.
        EXPECT_TRUE(Mathf::Approximately(0, 1e-39f));
        EXPECT_FALSE(Mathf::Approximately(1, 1.00001f));
        EXPECT_TRUE(Mathf::Approximately(1000000, 1000000.5f));
        // The smallest int32_t has no positive counterpart, so Abs hands it back still negative
        // and does not throw.
        EXPECT_EQ(Mathf::Abs(std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min());
        EXPECT_EQ(Mathf::Min(3, -4), -4);
        EXPECT_EQ(Mathf::Max(3, -4), 3);
        EXPECT_EQ(Mathf::Clamp(12, 0, 10), 10);
        // Halves go to the even neighbour: 0.5 to 0 and -1.5 to -2.
        EXPECT_EQ(Mathf::RoundToInt(0.5f), 0);
        EXPECT_EQ(Mathf::RoundToInt(-1.5f), -2);
        // Values outside the int32_t range stop at its nearest end, and NaN gives 0. A bare C++
        // cast of such values would be undefined behaviour.
        EXPECT_EQ(Mathf::CeilToInt(3e9f), std::numeric_limits<int32_t>::max());
        EXPECT_EQ(Mathf::FloorToInt(-3e9f), std::numeric_limits<int32_t>::min());
        EXPECT_EQ(Mathf::CeilToInt(kNaN), 0);
        EXPECT_EQ(Mathf::FloorToInt(-2.5f), -3);
        // An empty array gives 0, while a null one throws the managed null reference exception
        // further down.
        EXPECT_EQ(Mathf::Max(xk::Array<float>::New(0)), 0.0f);
        Ref<xk::Array<float>> values = xk::Array<float>::New(3);
        (*values)[0] = 2;
        (*values)[1] = 7;
        (*values)[2] = -1;
        EXPECT_EQ(Mathf::Max(values), 7.0f);
        EXPECT_THROW(Mathf::Max(Ref<xk::Array<float>>()), xk::Thrown<System::NullReferenceException>);

        // Repeat(-1, 3) wraps upwards: -1 - floor(-1 / 3) * 3 = 2. PingPong(4, 3) runs up to 3 and
        // comes back by 1. DeltaAngle wraps into a single turn and takes off 360 only above 180,
        // so 340 becomes -20 but 180 stays. Max keeps its first argument only if that is greater
        // than the second, so a NaN in first place is dropped and one in second place is returned.
        // Log gives NaN for bases 1, 0 and +inf, except that the log of 1 to base 0 is 0.
        CheckFloats({
            {"Round 2.5", [] { return Mathf::Round(2.5f); }, 2.0f},
            {"Round 3.5", [] { return Mathf::Round(3.5f); }, 4.0f},
            {"Round -2.5", [] { return Mathf::Round(-2.5f); }, -2.0f},
            {"Round -3.5", [] { return Mathf::Round(-3.5f); }, -4.0f},
            {"Round 2.4", [] { return Mathf::Round(2.4f); }, 2.0f},
            {"Round -2.6", [] { return Mathf::Round(-2.6f); }, -3.0f},
            {"Sign 0", [] { return Mathf::Sign(0.0f); }, 1.0f},
            {"Sign -0", [] { return Mathf::Sign(-0.0f); }, 1.0f},
            {"Sign -3", [] { return Mathf::Sign(-3.0f); }, -1.0f},
            {"Repeat -1 in 3", [] { return Mathf::Repeat(-1, 3); }, 2.0f},
            {"Repeat 7 in 3", [] { return Mathf::Repeat(7, 3); }, 1.0f, 1e-6f},
            {"PingPong 4 in 3", [] { return Mathf::PingPong(4, 3); }, 2.0f},
            {"PingPong 1 in 3", [] { return Mathf::PingPong(1, 3); }, 1.0f},
            {"DeltaAngle 10 -> 350", [] { return Mathf::DeltaAngle(10, 350); }, -20.0f},
            {"DeltaAngle 0 -> 180", [] { return Mathf::DeltaAngle(0, 180); }, 180.0f},
            {"DeltaAngle 0 -> 540", [] { return Mathf::DeltaAngle(0, 540); }, 180.0f},
            {"InverseLerp equal ends", [] { return Mathf::InverseLerp(5, 5, 7); }, 0.0f},
            {"InverseLerp", [] { return Mathf::InverseLerp(10, 20, 12.5f); }, 0.25f},
            {"InverseLerp clamps", [] { return Mathf::InverseLerp(10, 20, 30); }, 1.0f},
            {"Lerp clamps", [] { return Mathf::Lerp(0, 10, 2); }, 10.0f},
            {"MoveTowards", [] { return Mathf::MoveTowards(0, 10, 3); }, 3.0f},
            {"MoveTowards negative", [] { return Mathf::MoveTowards(0, 10, -3); }, -3.0f},
            {"MoveTowards arrives", [] { return Mathf::MoveTowards(9, 10, 3); }, 10.0f},
            {"Max NaN first", [] { return Mathf::Max(kNaN, 1.0f); }, 1.0f},
            {"Max NaN second", [] { return Mathf::Max(1.0f, kNaN); }, kNaN},
            {"Min", [] { return Mathf::Min(2.0f, -1.0f); }, -1.0f},
            {"Clamp01 passes NaN", [] { return Mathf::Clamp01(kNaN); }, kNaN},
            {"Clamp01", [] { return Mathf::Clamp01(-2); }, 0.0f},
            {"Log 8 base 2", [] { return Mathf::Log(8, 2); }, 3.0f, 1e-6f},
            {"Log base 1", [] { return Mathf::Log(2, 1); }, kNaN},
            {"Log base 0", [] { return Mathf::Log(2, 0); }, kNaN},
            {"Log base +inf", [] { return Mathf::Log(2, kInf); }, kNaN},
            {"Log of 1 base 0", [] { return Mathf::Log(1, 0); }, 0.0f},
            {"Log NaN", [] { return Mathf::Log(kNaN, 2); }, kNaN},
            {"Sin", [] { return Mathf::Sin(1.5707964f); }, 1.0f},
            {"Atan2", [] { return Mathf::Atan2(1, 1); }, 0.78539819f},
            {"Pow", [] { return Mathf::Pow(2, 10); }, 1024.0f},
            {"Sqrt", [] { return Mathf::Sqrt(2); }, 1.4142135f},
            {"Floor", [] { return Mathf::Floor(-0.5f); }, -1.0f},
            {"Ceil", [] { return Mathf::Ceil(-0.5f); }, -0.0f},
        });
    }

    TEST_F(ValueTypes, ColoursConvertCompareAndInterpolate)
    {
        // Each channel is clamped to 0..1, multiplied by 255 and cut off, not rounded: 0.999 * 255
        // = 254.7 gives 254 and 0.5 * 255 = 127.5 gives 127.
        const Color32 bytes = Color(1.5f, -0.5f, 0.999f, 0.5f);
        EXPECT_EQ(bytes.r, 255);
        EXPECT_EQ(bytes.g, 0);
        EXPECT_EQ(bytes.b, 254);
        EXPECT_EQ(bytes.a, 127);
        // NaN has no place in the range and becomes 0.
        EXPECT_EQ(Color32(Color(kNaN, 1, 1, 1)).r, 0);
        // The way back divides by 255, so 51 must give exactly 0.2f.
        const Color back = Color32(255, 0, 51, 255);
        EXPECT_EQ(back.r, 1.0f);
        EXPECT_EQ(back.b, 0.2f);

        const Color c(0.2f, 0.4f, 0.6f, 1);
        const Color near(0.2f, 0.4f, 0.600003f, 1);
        EXPECT_TRUE(c == near);
        EXPECT_FALSE(c.Equals(near));
        // Equals takes a NaN channel as equal to a NaN, while == does not. The boxed comparison
        // follows Equals.
        const Color nan(kNaN, 0, 0, 1);
        EXPECT_TRUE(nan.Equals(nan));
        EXPECT_FALSE(nan == nan);
        EXPECT_TRUE(xk::BoxArgument(nan)->Equals(xk::BoxArgument(nan)));
        // A colour hashes like a Vector4 of the same four components.
        EXPECT_EQ(c.GetHashCode(), Vector4(0.2f, 0.4f, 0.6f, 1).GetHashCode());

        EXPECT_EQ(Color(0.1f, 0.2f, 0.3f).a, 1.0f);
        // The factor is clamped to 0..1, so 2 and -1 give the end colours themselves.
        EXPECT_TRUE(Color::Lerp(Color::get_black(), Color::get_white(), 2).Equals(Color::get_white()));
        EXPECT_TRUE(Color::Lerp(Color::get_black(), Color::get_white(), -1).Equals(Color::get_black()));
        EXPECT_TRUE(Color::Lerp(Color::get_black(), Color::get_white(), 0.5f).Equals(Color(0.5f, 0.5f, 0.5f, 1)));
        // The predefined yellow is not the pure (1, 1, 0): its green and blue are fractions of
        // 255.
        EXPECT_EQ(Color::get_yellow().g, 235.0f / 255.0f);
        EXPECT_EQ(Color::get_yellow().b, 4.0f / 255.0f);
        // Alpha takes no part, or the 7 would win.
        EXPECT_EQ(Color(0.2f, 0.9f, 0.5f, 7).get_maxColorComponent(), 0.9f);
        // RGBMultiplied leaves alpha as it is, whereas the * operators below scale or multiply
        // alpha too.
        EXPECT_TRUE(Color(0.2f, 0.4f, 0.5f, 0.5f).RGBMultiplied(2).Equals(Color(0.4f, 0.8f, 1, 0.5f)));
        EXPECT_TRUE((Color(1, 1, 1, 1) * 0.5f).Equals(Color(0.5f, 0.5f, 0.5f, 0.5f)));
        EXPECT_TRUE((Color(0.5f, 0.5f, 0.5f, 1) * Color(0.5f, 1, 0, 1)).Equals(Color(0.25f, 0.5f, 0, 1)));
        Color indexed;
        // Indices run from 0 to 3 in the order r, g, b, a, so 4 is the first that throws.
        indexed.set_Item(3, 0.75f);
        EXPECT_EQ(indexed.a, 0.75f);
        EXPECT_TRUE(ThrowsIndexOutOfRange([&] { indexed.set_Item(4, 1); }));
    }

    TEST_F(ValueTypes, RectanglesContainOverlapAndEditEdges)
    {
        const Rect r(0, 0, 10, 10);
        // The lower edges belong to the rectangle and the upper ones do not: 0 is inside, 10 is
        // outside. Rectangles laid side by side thus never share a point.
        struct ContainsCase
        {
            Vector2 point;
            bool inside;
        } points[] = {{{0, 0}, true}, {{9.99f, 5}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-0.01f, 5}, false}};
        for (const ContainsCase& c : points)
            EXPECT_EQ(r.Contains(c.point), c.inside) << c.point.x << ", " << c.point.y;
        // The Vector3 form looks at x and y only, so a z of 100 does not matter.
        EXPECT_TRUE(r.Contains(Vector3(5, 5, 100)));

        // The width of -10 puts xMin at 10 and xMax at 0, so no point lies between them and the
        // plain tests find nothing. With true as the second argument, Overlaps puts the edges in
        // order first and sees 0..10.
        const Rect inverted(10, 0, -10, 10);
        EXPECT_FALSE(inverted.Contains(Vector2(5, 5)));
        EXPECT_FALSE(inverted.Overlaps(Rect(2, 2, 1, 1)));
        EXPECT_TRUE(inverted.Overlaps(Rect(2, 2, 1, 1), true));
        // Touching edges do not count as an overlap.
        EXPECT_FALSE(r.Overlaps(Rect(10, 0, 5, 5)));
        EXPECT_TRUE(r.Overlaps(Rect(9.5f, 9.5f, 5, 5)));

        // Setting one edge leaves the opposite edge in place and changes the size. An xMin of 4
        // keeps xMax at 10 and gives width 6, and a yMin of -2 gives height 12.
        Rect edited = r;
        edited.set_xMin(4);
        EXPECT_TRUE(edited == Rect(4, 0, 6, 10));
        edited = r;
        edited.set_xMax(4);
        EXPECT_TRUE(edited == Rect(0, 0, 4, 10));
        edited = r;
        edited.set_yMin(-2);
        EXPECT_TRUE(edited == Rect(0, -2, 10, 12));
        EXPECT_TRUE(Rect::MinMaxRect(1, 2, 4, 8) == Rect(1, 2, 3, 6));
        EXPECT_TRUE(Rect(2, 4, 6, 8).get_center().Equals(Vector2(5, 8)));
        EXPECT_TRUE(Rect(2, 4, 6, 8).get_max().Equals(Vector2(8, 12)));
        EXPECT_TRUE(Rect(Vector2(1, 2), Vector2(3, 4)) == Rect(1, 2, 3, 4));

        // As with colours, Equals accepts matching NaN fields and == does not.
        const Rect nan(kNaN, 0, 1, 1);
        EXPECT_FALSE(nan == nan);
        EXPECT_TRUE(nan.Equals(nan));
        // Unlike the vectors, a Rect's == has no tolerance: a height off by 1e-6 is already
        // different.
        EXPECT_FALSE(Rect(0, 0, 1, 1) == Rect(0, 0, 1, 1.000001f));
        // h(x) ^ h(width) << 2 ^ h(y) >> 2 ^ h(height) >> 1.
        EXPECT_EQ(Rect(1, 0, 0, 1).GetHashCode(), 0x3F800000 ^ (0x3F800000 >> 1));
        // The shift is done unsigned because 0x3F800000 << 2 is 0xFE000000, which does not fit a
        // positive int32_t.
        EXPECT_EQ(Rect(0, 0, 1, 0).GetHashCode(), int32_t(0x3F800000u << 2));
    }

    TEST_F(ValueTypes, RaysPlanesBoundsAndSmallTypes)
    {
        // The constructor normalises the direction and leaves a zero direction at zero. GetPoint
        // therefore takes a true distance: 3 along (0, 2, 0) adds (0, 3, 0), not (0, 6, 0).
        EXPECT_TRUE(Ray(Vector3(0, 0, 0), Vector3(0, 0, 5)).get_direction().Equals(Vector3(0, 0, 1)));
        EXPECT_TRUE(Ray(Vector3(0, 0, 0), Vector3(0, 0, 0)).get_direction().Equals(Vector3(0, 0, 0)));
        EXPECT_TRUE(Ray(Vector3(1, 0, 0), Vector3(0, 2, 0)).GetPoint(3).Equals(Vector3(1, 3, 0)));

        const Plane plane(Vector3(0, 1, 0), Vector3(0, 2, 0));
        EXPECT_EQ(plane.get_distance(), -2.0f);
        // The distance along the ray is (-dot(origin, normal) - distance) / dot(direction,
        // normal). From y = 5 straight down that is (-5 + 2) / -1 = 3. Pointing up it is -3,
        // behind the origin and so no hit. A parallel ray has no such distance and reports 0.
        struct RaycastCase
        {
            Ray ray;
            bool hit;
            float enter;
        } rays[] = {
            {Ray(Vector3(0, 5, 0), Vector3(0, -1, 0)), true, 3},
            {Ray(Vector3(0, 5, 0), Vector3(1, 0, 0)), false, 0},
            {Ray(Vector3(0, 5, 0), Vector3(0, 1, 0)), false, -3},
        };
        for (const RaycastCase& c : rays)
        {
            // Starts at a value no row expects, which proves that Raycast writes the distance on a
            // miss as well.
            float enter = 99;
            EXPECT_EQ(plane.Raycast(c.ray, enter), c.hit);
            EXPECT_EQ(enter, c.enter);
        }
        // The normal is cross(b - a, c - a), so the order of the points decides its side: (1, 0,
        // 0) x (0, 0, 1) = (0, -1, 0).
        const Plane through(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1));
        EXPECT_TRUE(through.get_normal().Equals(Vector3(0, -1, 0)));

        // The second argument is the full size, so the box reaches from -1 to 1. Taking in x = 3
        // stretches x to -1..3, which moves the centre to 1 and makes the extent 2.
        Bounds box(Vector3(0, 0, 0), Vector3(2, 2, 2));
        box.Encapsulate(Vector3(3, 0, 0));
        EXPECT_TRUE(box.get_center().Equals(Vector3(1, 0, 0)));
        EXPECT_TRUE(box.get_extents().Equals(Vector3(2, 1, 1)));
        // The other box spans y 4..6, so only the upper y edge moves.
        box.Encapsulate(Bounds(Vector3(0, 5, 0), Vector3(2, 2, 2)));
        EXPECT_TRUE(box.get_max().Equals(Vector3(3, 6, 1)));
        // Setting min keeps max at (3, 6, 1), so the size is (4, 7, 2).
        box.set_min(Vector3(-1, -1, -1));
        EXPECT_TRUE(box.get_size().Equals(Vector3(4, 7, 2)));
        // The same pair is equal under ==, which uses the tolerance of the vectors, and different
        // under the exact Equals.
        EXPECT_TRUE(Bounds(Vector3(0, 0, 0), Vector3(1, 1, 1)) == Bounds(Vector3(0, 0, 0.000003f), Vector3(1, 1, 1)));
        EXPECT_FALSE(
            Bounds(Vector3(0, 0, 0), Vector3(1, 1, 1)).Equals(Bounds(Vector3(0, 0, 0.000003f), Vector3(1, 1, 1))));

        EXPECT_EQ(IntRange(5, 3).get_end(), 8);
        // The mask converts from and to int32_t as raw bits, so it holds 32 and not the layer
        // number 5.
        const LayerMask mask = 1 << 5;
        EXPECT_EQ(int32_t(mask), 32);
        // The two-argument constructor leaves both weights and the weighted mode at 0.
        const Keyframe key(1, 2);
        EXPECT_EQ(key.get_time(), 1.0f);
        EXPECT_EQ(key.get_value(), 2.0f);
        EXPECT_EQ(key.m_InWeight, 0.0f);
        EXPECT_EQ(key.m_OutWeight, 0.0f);
        EXPECT_EQ(key.m_WeightedMode, 0);
    }

    TEST_F(ValueTypes, QuaternionAndMatrixProducts)
    {
        // Sine and cosine of 45 degrees: a quaternion holds half the angle it turns by.
        const float h = std::sqrt(0.5f);
        const Quaternion aboutY(0, h, 0, h); // 90 degrees about y
        const Quaternion aboutX(h, 0, 0, h); // 90 degrees about x
        ExpectVector(aboutY * Vector3(0, 0, 1), Vector3(1, 0, 0), 1e-6f, "y turns z to x");
        ExpectVector(aboutX * Vector3(0, 0, 1), Vector3(0, -1, 0), 1e-6f, "x turns z to -y");
        // The product applies its right operand first: x first, then y.
        ExpectVector((aboutY * aboutX) * Vector3(0, 0, 1), aboutY * (aboutX * Vector3(0, 0, 1)), 1e-6f, "order");
        // Only the w parts overlap, so the dot product is h * h = 0.5.
        EXPECT_FLOAT_EQ(Quaternion::Dot(aboutX, aboutY), 0.5f);

        const Quaternion q(0.5f, 0.5f, 0.5f, 0.5f);
        const Quaternion minusQ(-0.5f, -0.5f, -0.5f, -0.5f);
        // Both describe the same rotation, but their dot product is -1 and == tells them apart.
        EXPECT_FALSE(q == minusQ);
        EXPECT_TRUE(q == Quaternion(0.5f, 0.5f, 0.5f, 0.5001f));
        EXPECT_FALSE(q.Equals(Quaternion(0.5f, 0.5f, 0.5f, 0.5001f)));
        const Quaternion nan(kNaN, 0, 0, 1);
        EXPECT_TRUE(nan.Equals(nan));
        EXPECT_TRUE(Quaternion::get_identity().Equals(Quaternion(0, 0, 0, 1)));

        // At most one full turn is added or taken off: -400 becomes -40, not 320. Angles just
        // below 0, such as -0.001, stay as they are, so rounding noise around zero does not jump
        // to almost 360.
        struct PositiveCase
        {
            float in;
            float out;
        } positives[] = {{-0.001f, -0.001f}, {-0.01f, 359.99f}, {360.0f, 0.0f}, {359.99f, 359.99f}, {-400, -40}};
        for (const PositiveCase& c : positives)
            EXPECT_NEAR(Quaternion::Internal_MakePositive(Vector3(c.in, 0, 0)).x, c.out, 1e-3f) << c.in;

        Matrix4x4 m = Matrix4x4::get_identity();
        m.m03 = 1;
        m.m13 = 2;
        m.m23 = 3;
        m.m30 = 0.5f; // a projective row
        // Column 3 holds the translation, so the result is (2, 0, 0) + (1, 2, 3).
        ExpectVector(m.MultiplyPoint3x4(Vector3(2, 0, 0)), Vector3(3, 2, 3), 0, "affine ignores row 3");
        // Row 3 gives w = 0.5 * 2 + 1 = 2, and (3, 2, 3) is divided by it.
        ExpectVector(m.MultiplyPoint(Vector3(2, 0, 0)), Vector3(1.5f, 1, 1.5f), 1e-6f, "projective divides by w");
        EXPECT_TRUE(m.GetColumn(3).Equals(Vector4(1, 2, 3, 1)));
        EXPECT_TRUE(ThrowsIndexOutOfRange([&] { m.GetColumn(4); }));

        Matrix4x4 scale = Matrix4x4::get_identity();
        scale.m00 = 2;
        Matrix4x4 move = Matrix4x4::get_identity();
        move.m03 = 5;
        // lhs x rhs: the right matrix applies first.
        ExpectVector((move * scale).MultiplyPoint3x4(Vector3(1, 0, 0)), Vector3(7, 0, 0), 0, "scale then move");
        // Here the move comes first: (1 + 5) * 2 = 12, against 1 * 2 + 5 = 7 above.
        ExpectVector((scale * move).MultiplyPoint3x4(Vector3(1, 0, 0)), Vector3(12, 0, 0), 0, "move then scale");
        EXPECT_TRUE((scale * Matrix4x4::get_identity()).Equals(scale));
        EXPECT_FALSE(scale.Equals(move));
        EXPECT_TRUE(xk::BoxArgument(scale)->Equals(xk::BoxArgument(scale)));
        // The matrix combines four Vector4 hashes with the shifts a Vector4 uses for its
        // components: none, left 2, right 2, right 1. The identity is symmetric, so rows and
        // columns would give the same value here.
        EXPECT_EQ(Matrix4x4::get_identity().GetHashCode(),
                  Vector4(1, 0, 0, 0).GetHashCode() ^ int32_t(uint32_t(Vector4(0, 1, 0, 0).GetHashCode()) << 2) ^
                      (Vector4(0, 0, 1, 0).GetHashCode() >> 2) ^ (Vector4(0, 0, 0, 1).GetHashCode() >> 1));

        Placement a = Placement::get_identity();
        Placement b = a;
        b.position.x = 0.000003f;
        // The typed Equals of a Placement allows for small differences in position, unlike the
        // exact Equals of Vector3.
        EXPECT_TRUE(a.Equals(b));
        EXPECT_FALSE(xk::BoxArgument(a)->Equals(xk::BoxArgument(Vector3())));
    }

    // Gradients: the engine compares two native gradients; the stand-ins count the questions.
    namespace gradient_stand_in
    {
        // Only the addresses of these slots serve as native gradients; their contents are never
        // read.
        int64_t g_Natives[4] = {};
        int32_t g_Made = 0;
        int32_t g_Compared = 0;
        int32_t g_Answer = 0;
        // Hands out the four slots in turn, so gradients made one after the other have different
        // addresses. A fifth one would repeat the first.
        void* Init()
        {
            return &g_Natives[g_Made++ % 4];
        }
        // The slots are static, so there is nothing to release.
        void Cleanup(void*) {}
        int32_t InternalEquals(void*, void*)
        {
            ++g_Compared;
            return g_Answer;
        }
    } // namespace gradient_stand_in

    TEST_F(ValueTypes, GradientsCompareByWrapperAddressThenTheEngine)
    {
        using namespace gradient_stand_in;
        // The static makes the registration run once per process. It has to come before the first
        // New, because a Gradient gets its native pointer from Init.
        static const bool s_Registered = []
        {
            xk::AddInternalCall("KolviEngine.Gradient::Init", (const void*)&Init);
            xk::AddInternalCall("KolviEngine.Gradient::Cleanup", (const void*)&Cleanup);
            xk::AddInternalCall("KolviEngine.Gradient::Internal_Equals", (const void*)&InternalEquals);
            return true;
        }();
        (void)s_Registered;
        Ref<Gradient> a = xk::New<Gradient>();
        Ref<Gradient> b = xk::New<Gradient>();
        // An ASSERT, because with equal pointers Equals would answer by itself and the counts
        // below would mean nothing.
        ASSERT_NE(a->m_Ptr, b->m_Ptr);
        g_Compared = 0;

        // Nothing, itself, or an object of another class: answered without the engine.
        EXPECT_FALSE(a->Equals(Ref<System::Object>()));
        EXPECT_FALSE(a->Equals(Ref<Gradient>()));
        // Equals has one overload for any object and one for Gradient, and both must follow the
        // same rules.
        EXPECT_TRUE(a->Equals(Ref<System::Object>(a)));
        EXPECT_TRUE(a->Equals(a));
        EXPECT_FALSE(a->Equals(xk::New<System::Object>()));
        EXPECT_EQ(g_Compared, 0);

        // Two native gradients: the engine's answer, both ways.
        for (const int32_t answer : {1, 0})
        {
            g_Answer = answer;
            EXPECT_EQ(a->Equals(Ref<System::Object>(b)), answer != 0);
            EXPECT_EQ(a->Equals(b), answer != 0);
        }
        // Two answers times two overloads.
        EXPECT_EQ(g_Compared, 4);

        // Two wrappers of one native gradient are equal without asking, and hash alike.
        void* const own = b->m_Ptr;
        b->m_Ptr = a->m_Ptr;
        // Should the engine be asked after all, its answer of 0 would make the checks below fail.
        g_Answer = 0;
        g_Compared = 0;
        EXPECT_TRUE(a->Equals(Ref<System::Object>(b)));
        EXPECT_TRUE(a->Equals(b));
        EXPECT_EQ(g_Compared, 0);
        EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
        // Gives b back the pointer it was made with, so that each wrapper ends up owning its own
        // slot again.
        b->m_Ptr = own;

        // The hash is the address's own (both halves folded), as an address field hashes.
        void* const ownA = a->m_Ptr;
        // The low half 0x23456789 folded by XOR with the high half 0x1 gives 0x23456788. The
        // address is made up and must not be used as a gradient, so only the hash is taken before
        // the real pointer returns.
        a->m_Ptr = reinterpret_cast<void*>(intptr_t(0x123456789));
        EXPECT_EQ(a->GetHashCode(), 0x23456788);
        EXPECT_EQ(a->GetHashCode(), xk::HashOf(intptr_t(0x123456789)));
        a->m_Ptr = ownA;
    }
} // namespace value_type_tests
