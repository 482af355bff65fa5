/*
 * Implements the float and integer maths helpers, mostly by computing in double with the standard
 * library and narrowing the result. The larger functions build on the small ones: Lerp and
 * InverseLerp on Clamp01, PingPong and DeltaAngle on Repeat, and SmoothDampAngle on DeltaAngle and
 * SmoothDamp. The conversions to int share one saturating helper. Only the last three functions
 * call the engine, and the short smoothing overloads read the frame time from Time; the rest
 * depend on their arguments alone, apart from constants.
 */
#include "KolviEngine/Mathf.h"

#include "KolviEngine/Time.h"
#include "xk/icall.h"
#include "xk/register.h"

#include <cmath>
#include <limits>

// clang-format off
XK_BEGIN_CLASS(KolviEngine::MathfLimits, "KolviEngine.CoreModule.dll", "KolviEngine", "MathfLimits", xk::TA_NotPublic | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(SmallestNormal, xk::FA_Assembly | xk::FA_InitOnly)
    XK_STATIC_FIELD(SmallestDenormal, xk::FA_Assembly | xk::FA_InitOnly)
    XK_STATIC_FIELD(FlushToZero, xk::FA_Assembly | xk::FA_InitOnly)
XK_END_CLASS()

XK_BEGIN_CLASS(KolviEngine::Mathf, "KolviEngine.CoreModule.dll", "KolviEngine", "Mathf", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_STATIC_FIELD(Epsilon, xk::FA_Public | xk::FA_InitOnly)
    XK_STATIC_FIELD(Deg2Rad, xk::FA_Public | xk::FA_InitOnly)
    XK_STATIC_FIELD(Rad2Deg, xk::FA_Public | xk::FA_InitOnly)
    XK_METHOD(Sin, xk::MA_Public)
    XK_METHOD(Cos, xk::MA_Public)
    XK_METHOD(Tan, xk::MA_Public)
    XK_METHOD(Asin, xk::MA_Public)
    XK_METHOD(Atan, xk::MA_Public)
    XK_METHOD(Atan2, xk::MA_Public)
    XK_METHOD(Pow, xk::MA_Public)
    XK_METHOD(Log, xk::MA_Public)
    XK_METHOD(Sqrt, xk::MA_Public)
    XK_STATIC_METHOD_SIG(Abs, float(float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Abs, int32_t(int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Min, float(float, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Min, int32_t(int32_t, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Max, float(float, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Max, int32_t(int32_t, int32_t), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Max, float(Ref<xk::Array<float>>), xk::MA_Public)
    XK_METHOD(Ceil, xk::MA_Public)
    XK_METHOD(Floor, xk::MA_Public)
    XK_METHOD(Round, xk::MA_Public)
    XK_METHOD(CeilToInt, xk::MA_Public)
    XK_METHOD(FloorToInt, xk::MA_Public)
    XK_METHOD(RoundToInt, xk::MA_Public)
    XK_METHOD(Sign, xk::MA_Public)
    XK_STATIC_METHOD_SIG(Clamp, float(float, float, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Clamp, int32_t(int32_t, int32_t, int32_t), xk::MA_Public)
    XK_METHOD(Clamp01, xk::MA_Public)
    XK_METHOD(Lerp, xk::MA_Public)
    XK_METHOD(InverseLerp, xk::MA_Public)
    XK_METHOD(MoveTowards, xk::MA_Public)
    XK_METHOD(Approximately, xk::MA_Public)
    XK_METHOD(Repeat, xk::MA_Public)
    XK_METHOD(PingPong, xk::MA_Public)
    XK_METHOD(DeltaAngle, xk::MA_Public)
    XK_STATIC_METHOD_SIG(SmoothDamp, float(float, float, float&, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(SmoothDamp, float(float, float, float&, float, float, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(SmoothDampAngle, float(float, float, float&, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(SmoothDampAngle, float(float, float, float&, float, float, float), xk::MA_Public)
    XK_METHOD(NextPowerOfTwo, xk::MA_Public)
    XK_METHOD(GammaToLinearSpace, xk::MA_Public)
    XK_METHOD(PerlinNoise, xk::MA_Public)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(NextPowerOfTwo, "KolviEngine.Mathf::NextPowerOfTwo(System.Int32)", int32_t(int32_t))
    XK_INTERNAL_CALL(GammaToLinearSpace, "KolviEngine.Mathf::GammaToLinearSpace(System.Single)", float(float))
    XK_INTERNAL_CALL(PerlinNoise, "KolviEngine.Mathf::PerlinNoise(System.Single,System.Single)", float(float, float))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    namespace
    {
        // Converts without undefined behaviour: in C++ a cast from a double that does not fit in
        // int32_t has no defined result. Out-of-range values and infinities stop at the nearest
        // limit, so 3e9 gives 2147483647, and NaN gives 0.
        int32_t SaturateToInt(double value)
        {
            if (value != value)
                return 0;
            if (value <= double(std::numeric_limits<int32_t>::min()))
                return std::numeric_limits<int32_t>::min();
            if (value >= double(std::numeric_limits<int32_t>::max()))
                return std::numeric_limits<int32_t>::max();
            return int32_t(value);
        }
    } // namespace

    float Mathf::Sin(float f)
    {
        return float(std::sin(double(f)));
    }
    float Mathf::Cos(float f)
    {
        return float(std::cos(double(f)));
    }
    float Mathf::Tan(float f)
    {
        return float(std::tan(double(f)));
    }
    // The result is in radians; an input outside -1..1 gives NaN.
    float Mathf::Asin(float f)
    {
        return float(std::asin(double(f)));
    }
    float Mathf::Atan(float f)
    {
        return float(std::atan(double(f)));
    }
    // y comes first. The signs of both arguments pick the quadrant, so (1, -1) gives about 2.356
    // radians, where Atan(y / x) would give -0.785.
    float Mathf::Atan2(float y, float x)
    {
        return float(std::atan2(double(y), double(x)));
    }
    float Mathf::Pow(float f, float p)
    {
        return float(std::pow(double(f), double(p)));
    }
    float Mathf::Log(float f, float p)
    {
        const double a = f;
        const double base = p;
        // These cases give NaN by rule, as the quotient below would mislead: base 1 would divide
        // by log 1, which is 0, and base 0 or infinity would turn most inputs into 0. An input of
        // 1 is let through for those last two bases and gives zero. In the normal case, 8 with
        // base 2 gives 3.
        if (a != a || base != base || base == 1.0 ||
            (a != 1.0 && (base == 0.0 || base == std::numeric_limits<double>::infinity())))
            return std::numeric_limits<float>::quiet_NaN();
        return float(std::log(a) / std::log(base));
    }
    float Mathf::Sqrt(float f)
    {
        return std::sqrt(f);
    }

    float Mathf::Abs(float f)
    {
        return std::fabs(f);
    }
    int32_t Mathf::Abs(int32_t value)
    {
        // The negation is done unsigned because negating the smallest int overflows. That one
        // value, -2147483648, comes back unchanged and still negative.
        return value < 0 ? int32_t(0u - uint32_t(value)) : value;
    }
    float Mathf::Min(float a, float b)
    {
        // A comparison with NaN is false, so b is returned if either argument is NaN: Min(NaN, 1)
        // is 1 but Min(1, NaN) is NaN. Max behaves the same way, so the argument order matters.
        return a < b ? a : b;
    }
    int32_t Mathf::Min(int32_t a, int32_t b)
    {
        return a < b ? a : b;
    }
    float Mathf::Max(float a, float b)
    {
        return a > b ? a : b;
    }
    int32_t Mathf::Max(int32_t a, int32_t b)
    {
        return a > b ? a : b;
    }
    float Mathf::Max(Ref<xk::Array<float>> values)
    {
        const int32_t length = values->get_Length();
        // An empty array gives 0, and this return also protects the unchecked read of element 0
        // below.
        if (length == 0)
            return 0.0f;
        float result = values->at_unchecked(0);
        // A NaN in the first place stays the result, since nothing compares greater than it; a NaN
        // further on is skipped.
        for (int32_t i = 1; i < length; ++i)
            if (values->at_unchecked(i) > result)
                result = values->at_unchecked(i);
        return result;
    }

    float Mathf::Ceil(float f)
    {
        return std::ceil(f);
    }
    float Mathf::Floor(float f)
    {
        return std::floor(f);
    }
    float Mathf::Round(float f)
    {
        // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -1.5 gives -2. Working in
        // double matters just below a half, where adding 0.5 in float could round up to the next
        // integer.
        const double d = f;
        double integer = 0.0;
        const double fraction = std::modf(d, &integer);
        // Anything but an exact half is rounded to the nearest integer by shifting it half a unit
        // away from zero and cutting back: 2.3 becomes 2.8 and then 2.
        if (d >= 0.0 && fraction != 0.5)
            return float(std::floor(d + 0.5));
        if (d < 0.0 && fraction != -0.5)
            return float(std::ceil(d - 0.5));
        // Only exact halves and NaN get here. An even integer part is the answer; an odd one moves
        // one step further from zero, and NaN stays NaN.
        if (std::fmod(integer, 2.0) == 0.0)
            return float(integer);
        return float(d >= 0.0 ? integer + 1.0 : integer - 1.0);
    }
    int32_t Mathf::CeilToInt(float f)
    {
        return SaturateToInt(std::ceil(double(f)));
    }
    int32_t Mathf::FloorToInt(float f)
    {
        return SaturateToInt(std::floor(double(f)));
    }
    int32_t Mathf::RoundToInt(float f)
    {
        // Takes over the rule for halves from Round, so 2.5 gives 2, and then saturates; NaN
        // becomes 0.
        return SaturateToInt(double(Round(f)));
    }
    float Mathf::Sign(float f)
    {
        // Zero counts as positive, so the result is never 0; NaN fails the comparison and gives
        // -1.
        return f >= 0.0f ? 1.0f : -1.0f;
    }

    float Mathf::Clamp(float value, float min, float max)
    {
        // The lower bound is tested first, so with swapped bounds Clamp(5, 10, 0) gives 10. NaN
        // fails both tests and is returned as it is.
        if (value < min)
            return min;
        if (value > max)
            return max;
        return value;
    }
    int32_t Mathf::Clamp(int32_t value, int32_t min, int32_t max)
    {
        if (value < min)
            return min;
        if (value > max)
            return max;
        return value;
    }
    float Mathf::Clamp01(float value)
    {
        if (value < 0.0f)
            return 0.0f;
        if (value > 1.0f)
            return 1.0f;
        return value;
    }
    float Mathf::Lerp(float a, float b, float t)
    {
        // t is held in 0..1, so there is no extrapolation: Lerp(10, 20, 1.5) gives 20.
        return a + (b - a) * Clamp01(t);
    }
    float Mathf::InverseLerp(float a, float b, float value)
    {
        // Equal ends would divide by zero. A reversed range works, as both differences change
        // sign: from 10 to 0, the value 2.5 gives 0.75.
        if (a == b)
            return 0.0f;
        return Clamp01((value - a) / (b - a));
    }
    float Mathf::MoveTowards(float current, float target, float maxDelta)
    {
        // Returning the target itself once it is within reach prevents overshoot: with a step of 3
        // towards 10, 5 gives 8 and 8 gives 10. A negative maxDelta never passes this test for
        // ordinary numbers and moves away from the target.
        if (std::fabs(target - current) <= maxDelta)
            return target;
        return target >= current ? current + maxDelta : current - maxDelta;
    }
    bool Mathf::Approximately(float a, float b)
    {
        // The tolerance grows with the larger magnitude, about 0.001 at 1000. Near zero the
        // Epsilon term takes over; without it two zeros would be compared as 0 < 0 and count as
        // different.
        return std::fabs(b - a) < Max(1e-06f * Max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
    }
    float Mathf::Repeat(float t, float length)
    {
        // Floor rather than truncation wraps negative input upwards: t = -1 with length 3 gives -1
        // + 3 = 2. The clamp catches rounding that lands just outside the range. A length of 0
        // gives NaN.
        return Clamp(t - std::floor(t / length) * length, 0.0f, length);
    }
    float Mathf::PingPong(float t, float length)
    {
        t = Repeat(t, length * 2.0f);
        // Folds a double-length cycle at its middle: with length 3, t = 4 stays 4 after Repeat and
        // gives 3 - 1 = 2.
        return length - std::fabs(t - length);
    }
    float Mathf::DeltaAngle(float current, float target)
    {
        float delta = Repeat(target - current, 360.0f);
        // Picks the shorter way round: from 10 to 350 the difference of 340 becomes -20, while
        // from 350 to 10 it is 20. Exactly 180 stays positive.
        if (delta > 180.0f)
            delta -= 360.0f;
        return delta;
    }

    float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime)
    {
        // An infinite maxSpeed makes the limit on the change infinite too, so the clamp in the
        // full overload has no effect.
        return SmoothDamp(current, target, currentVelocity, smoothTime, std::numeric_limits<float>::infinity(),
                          Time::get_deltaTime());
    }
    // Moves current towards target like a critically damped spring. currentVelocity is both input
    // and output, so the caller has to keep it between calls, one variable for each smoothed
    // value.
    float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                            float deltaTime)
    {
        // The lower bound keeps the division that follows away from zero and negative times.
        smoothTime = Max(0.0001f, smoothTime);
        const float omega = 2.0f / smoothTime;
        const float x = omega * deltaTime;
        const float e = 1.0f / (1.0f + x + x * (x * 0.48f) + x * (x * (x * 0.235f)));
        float change = current - target;
        const float originalTarget = target;
        const float maxChange = maxSpeed * smoothTime;
        // Limits speed by shortening the gap: with maxSpeed 2 and smoothTime 0.5 the gap is at
        // most 1, so going from 0 to 10 aims at 1 in this step. The real target was saved above
        // for the overshoot test.
        change = Clamp(change, -maxChange, maxChange);
        target = current - change;
        // temp needs the old velocity, so it must be computed before the next line overwrites it.
        const float temp = (currentVelocity + omega * change) * deltaTime;
        currentVelocity = (currentVelocity - omega * temp) * e;
        float output = target + (change + temp) * e;
        // True when the output has reached or passed the target coming from above, or passed it
        // from below; the result is then pinned to the target so that it does not swing back.
        if ((originalTarget - current > 0.0f) == (output > originalTarget))
        {
            output = originalTarget;
            // The output sits on the target; with no time passed the speed is 0, not 0 / 0.
            currentVelocity = deltaTime != 0.0f ? (output - originalTarget) / deltaTime : 0.0f;
        }
        return output;
    }
    float Mathf::SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime)
    {
        return SmoothDampAngle(current, target, currentVelocity, smoothTime, std::numeric_limits<float>::infinity(),
                               Time::get_deltaTime());
    }
    float Mathf::SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                                 float deltaTime)
    {
        // Replaces the target with the equivalent angle nearest to current: from 350 to 10 it
        // becomes 370. The result is not wrapped back, so it can leave 0..360.
        target = current + DeltaAngle(current, target);
        return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, deltaTime);
    }

    int32_t Mathf::NextPowerOfTwo(int32_t value)
    {
        // The argument goes to the engine as it is, zero and negative numbers included; no
        // rounding is done here.
        return XK_CALL(NextPowerOfTwo)(value);
    }
    float Mathf::GammaToLinearSpace(float value)
    {
        return XK_CALL(GammaToLinearSpace)(value);
    }
    float Mathf::PerlinNoise(float x, float y)
    {
        return XK_CALL(PerlinNoise)(x, y);
    }
} // namespace KolviEngine
