/*
 * Hands out random numbers, directions and rotations by calling the engine's generator. Scalars
 * come back as return values, while the vector and the quaternion are filled in through a pointer
 * to a local. Because the generator is shared, draws made by other code advance the same sequence.
 */
#include "KolviEngine/Random.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::Random, "KolviEngine.CoreModule.dll", "KolviEngine", "Random", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(InitState, xk::MA_Public)
    XK_STATIC_METHOD_SIG(Range, float(float, float), xk::MA_Public)
    XK_STATIC_METHOD_SIG(Range, int32_t(int32_t, int32_t), xk::MA_Public)
    XK_METHOD(RandomRangeInt, xk::MA_Public)
    XK_METHOD(get_value, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_onUnitSphere, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_rotation, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(InitState, "KolviEngine.Random::InitState(System.Int32)", void(int32_t))
    XK_INTERNAL_CALL(Range, "KolviEngine.Random::Range(System.Single,System.Single)", float(float, float))
    XK_INTERNAL_CALL(RandomRangeInt, "KolviEngine.Random::RandomRangeInt(System.Int32,System.Int32)", int32_t(int32_t, int32_t))
    XK_INTERNAL_CALL(get_value, "KolviEngine.Random::get_value()", float())
    XK_INTERNAL_CALL(get_onUnitSphere_Injected, "KolviEngine.Random::get_onUnitSphere_Injected(KolviEngine.Vector3&)",
                     void(KolviEngine::Vector3*))
    XK_INTERNAL_CALL(get_rotation_Injected, "KolviEngine.Random::get_rotation_Injected(KolviEngine.Quaternion&)",
                     void(KolviEngine::Quaternion*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    // Reseeding affects all users of the generator, not just the caller.
    void Random::InitState(int32_t seed)
    {
        XK_CALL(InitState)(seed);
    }

    // The argument types pick the overload: Range(0, 3) draws an integer and never gives 3, while
    // Range(0.0f, 3.0f) may. A mix such as Range(0, 1.5f) is ambiguous and does not compile.
    float Random::Range(float min, float max)
    {
        return XK_CALL(Range)(min, max);
    }

    // The internal call named Range is registered for floats, so the integer form goes through
    // RandomRangeInt.
    int32_t Random::Range(int32_t min, int32_t max)
    {
        return RandomRangeInt(min, max);
    }

    int32_t Random::RandomRangeInt(int32_t min, int32_t max)
    {
        return XK_CALL(RandomRangeInt)(min, max);
    }

    float Random::get_value()
    {
        return XK_CALL(get_value)();
    }

    Vector3 Random::get_onUnitSphere()
    {
        Vector3 result;
        XK_CALL(get_onUnitSphere_Injected)(&result);
        return result;
    }

    Quaternion Random::get_rotation()
    {
        Quaternion result;
        XK_CALL(get_rotation_Injected)(&result);
        return result;
    }
} // namespace KolviEngine
