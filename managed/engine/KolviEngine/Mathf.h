#pragma once
// KolviEngine.Mathf: scalar math on 32-bit floats (trigonometry, rounding, clamping,
// interpolation, angles, damped smoothing) and three internal calls (power of two,
// gamma to linear, Perlin noise). KolviEngine.MathfLimits holds the float limits that
// Mathf.Epsilon is chosen from. Stateless apart from constants; any thread, except the
// SmoothDamp forms that read the frame's delta time (main thread).

#include "xk/array.h"

namespace KolviEngine
{
    using xk::Ref;

    class MathfLimits : public System::Object
    {
        XK_CLASS(MathfLimits, System::Object)
      public:
        static constinit inline float SmallestNormal = 1.17549435e-38f;
        static constinit inline float SmallestDenormal = 1.401298e-45f;
        static constinit inline bool FlushToZero = true;
    };

    class Mathf : public System::Object
    {
        XK_CLASS(Mathf, System::Object)
      public:
        // SmallestNormal, as FlushToZero is set.
        static constinit inline float Epsilon = 1.17549435e-38f;
        static constexpr float Deg2Rad = 0.017453292f;
        static constexpr float Rad2Deg = 57.29578f;

        // Computed in double precision and rounded to float.
        static float Sin(float f);
        static float Cos(float f);
        static float Tan(float f);
        static float Asin(float f);
        static float Atan(float f);
        static float Atan2(float y, float x);
        static float Pow(float f, float p);
        // Logarithm of f to base p: NaN for a NaN argument, p = 1, or (f != 1) p = 0 or +inf.
        static float Log(float f, float p);
        static float Sqrt(float f);

        static float Abs(float f);
        // The smallest int stays itself (two's-complement negation).
        static int32_t Abs(int32_t value);
        static float Min(float a, float b);
        static int32_t Min(int32_t a, int32_t b);
        static float Max(float a, float b);
        static int32_t Max(int32_t a, int32_t b);
        // 0 for an empty array; a null array raises NullReferenceException.
        static float Max(Ref<xk::Array<float>> values);

        static float Ceil(float f);
        static float Floor(float f);
        // Halves go to the even neighbour.
        static float Round(float f);
        // Saturate at the int range; NaN gives 0.
        static int32_t CeilToInt(float f);
        static int32_t FloorToInt(float f);
        static int32_t RoundToInt(float f);
        // 1 for f >= 0 (both zeros), else -1.
        static float Sign(float f);

        static float Clamp(float value, float min, float max);
        static int32_t Clamp(int32_t value, int32_t min, int32_t max);
        // A NaN passes through.
        static float Clamp01(float value);
        static float Lerp(float a, float b, float t);
        static float InverseLerp(float a, float b, float value);
        static float MoveTowards(float current, float target, float maxDelta);
        static bool Approximately(float a, float b);
        static float Repeat(float t, float length);
        static float PingPong(float t, float length);
        static float DeltaAngle(float current, float target);

        // Critically damped spring towards target; the short forms use maxSpeed = +inf
        // and the frame's delta time.
        static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime);
        static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                                float deltaTime);
        static float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime);
        static float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime,
                                     float maxSpeed, float deltaTime);

        // Internal calls.
        static int32_t NextPowerOfTwo(int32_t value);
        static float GammaToLinearSpace(float value);
        // About 0..1.
        static float PerlinNoise(float x, float y);
    };
} // namespace KolviEngine
