// Internal calls of the managed math types: Mathf, Random, Vector3, Quaternion,
// Matrix4x4 and ColorUtility. Thin wrappers over the engine's math, the engine-wide
// random generator and the colour-text parser; value types arrive and leave by address.
// Main thread (Random shares one unlocked generator).

#include "Runtime/Export/ExportBindings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/GlobalRandom.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Scripting/Marshalling/BindingsMarshalling.h"
#include "Runtime/ScriptingBackend/InternalCallRegistration.h"
#include "Runtime/ScriptingBackend/Xenkap/ScriptingApi_Xenkap.h"

#include <cmath>
#include <cstring>

namespace
{
    // A NaN fails both comparisons and comes back unchanged. The three interpolations below pass
    // their t through here, so t = 2 acts as 1 and t = -1 as 0.
    float ClampUnit(float t)
    {
        return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    }

    // ---- Mathf ---------------------------------------------------------------------------
    int32_t Mathf_NextPowerOfTwo(int32_t value)
    {
        // Subtracting one first lets an exact power map to itself: 64 becomes 63, whose bits are
        // already full, and ends as 64, while 65 becomes 64, fills to 127 and ends as 128. The
        // arithmetic is unsigned so that 0 may wrap to all ones here and back to 0 in the final
        // add.
        uint32_t v = uint32_t(value) - 1u;
        // The shifts copy the highest set bit into every lower position. For 5 the working value
        // is 4 (binary 100), which turns into 101 and then 111, so the result is 8.
        v |= v >> 16;
        v |= v >> 8;
        v |= v >> 4;
        v |= v >> 2;
        v |= v >> 1;
        return int32_t(v + 1u);
    }

    float Mathf_GammaToLinearSpace(float value)
    {
        return GammaToLinearSpace(value);
    }

    float Mathf_PerlinNoise(float x, float y)
    {
        // Shifts and scales the raw noise: -0.69 maps to 0 and 0.793 to 1. Nothing is clamped, so
        // a raw value beyond those two gives a result slightly outside [0, 1].
        return (PerlinNoise2D(x, y) + 0.69f) / 1.483f;
    }

    // ---- Random --------------------------------------------------------------------------
    // t * min + (1 - t) * max for one draw t in [0, 1]. Both products and 1 - t are exact
    // in double precision, so the result never leaves [min, max] and equal ends give
    // exactly that value (in float arithmetic Range(5, 5) could give 5.0000005).
    float RandomRangeFloat(Rand& random, float min, float max)
    {
        // The draw weights min, not max: 0 gives max and 1 gives min, so Range(0, 10) with a draw
        // of 0.25 returns 7.5. Swapping the weights would keep the range but change every seeded
        // sequence.
        const double t = random.GetFloat();
        return float(t * min + (1.0 - t) * max);
    }

    void Random_InitState(int32_t seed)
    {
        // Restarts the one generator that all the draws below share, so it affects floats,
        // integers, directions and rotations alike. A negative seed keeps its bit pattern: -1
        // seeds with 4294967295.
        GlobalRandom::Get().SetSeed(uint32_t(seed));
    }

    float Random_Range(float min, float max)
    {
        return RandomRangeFloat(GlobalRandom::Get(), min, max);
    }

    int32_t Random_RandomRangeInt(int32_t min, int32_t max)
    {
        // Integers do not go through RandomRangeFloat and follow other end rules: max is excluded,
        // and equal ends return without a draw, so the sequence does not advance.
        return Random::RangeInt(GlobalRandom::Get(), min, max);
    }

    float Random_get_value()
    {
        return GlobalRandom::Get().GetFloat();
    }

    void Random_get_onUnitSphere_Injected(Vector3f* result)
    {
        Rand& random = GlobalRandom::Get();
        // Height first, then angle: a uniform height together with a uniform angle spreads points
        // evenly over the sphere's surface. The two draws must stay in this order, or a given seed
        // yields other directions.
        const float z = RandomRangeFloat(random, -1.0f, 1.0f);
        const float angle = RandomRangeFloat(random, 0.0f, 6.2831855f);
        // Radius of the circle at height z, for example 0.8 at z = 0.6. RandomRangeFloat keeps z
        // within [-1, 1], so the root never sees a negative number.
        const float r = std::sqrt(1.0f - z * z);
        *result = Vector3f(r * std::cos(angle), r * std::sin(angle), z);
    }

    void Random_get_rotation_Injected(Quaternionf* result)
    {
        Rand& random = GlobalRandom::Get();
        Quaternionf q;
        // Takes four draws on each call, mapping each from [0, 1] to [-1, 1] with the direction
        // reversed: a draw of 0 gives 1 and a draw of 1 gives -1.
        for (int i = 0; i < 4; ++i)
            q[i] = 1.0f - 2.0f * random.GetFloat();
        const float length = Magnitude(q);
        // Four components this close to zero have no usable direction, and dividing by their
        // length would blow up rounding noise or divide by zero.
        if (length < 0.00001f)
        {
            *result = Quaternionf::identity();
            return;
        }
        // After scaling to unit length the sign is chosen so that w is not negative. Both q and -q
        // describe the same rotation, so this picks one form without changing the rotation.
        q = q / length;
        *result = q.w < 0.0f ? -q : q;
    }

    // ---- Matrix4x4 -----------------------------------------------------------------------
    void Matrix4x4_GetLossyScale_Injected(const Matrix4x4f* matrix, Vector3f* result)
    {
        *result = matrix->GetLossyScale();
    }

    void Matrix4x4_TRS_Injected(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale,
                                Matrix4x4f* result)
    {
        // The rotation goes in as given, without being normalised. With (0, 0, 2, 0) the x axis is
        // scaled by 1 - 2 * 2 * 2 = -7 instead of being turned half way round.
        result->SetTRS(*position, *rotation, *scale);
    }

    // A singular matrix gives the zero matrix; the success flag is not reported.
    void Matrix4x4_Inverse_Injected(const Matrix4x4f* matrix, Matrix4x4f* result)
    {
        // The inversion runs in place on a local copy, so the input stays as it was even though it
        // is const only by promise, and the result may share its address.
        Matrix4x4f copy = *matrix;
        Matrix4x4f::Invert_Full(copy, copy);
        *result = copy;
    }

    // ---- Vector3 -------------------------------------------------------------------------
    void Vector3_Slerp_Injected(const Vector3f* a, const Vector3f* b, float t, Vector3f* result)
    {
        *result = Vector3f::Slerp(*a, *b, ClampUnit(t));
    }

    // ---- Quaternion ----------------------------------------------------------------------
    void Quaternion_Inverse_Injected(const Quaternionf* rotation, Quaternionf* result)
    {
        *result = Conjugate(*rotation);
    }

    // Adds just the clamp. Taking the short way round is left to Quaternionf::Slerp, whereas Lerp
    // below picks the nearer sign itself.
    void Quaternion_Slerp_Injected(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
    {
        *result = Quaternionf::Slerp(*a, *b, ClampUnit(t));
    }

    void Quaternion_Lerp_Injected(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
    {
        t = ClampUnit(t);
        // A negative dot product means b lies on the far side, and -b is the same rotation by the
        // shorter way. A dot product of exactly 0 keeps b.
        const Quaternionf to = Dot(*a, *b) < 0.0f ? -*b : *b;
        // A straight blend, brought back to unit length by the division below. As a and to now
        // have a dot product of at least 0, the blend of two unit quaternions is never shorter
        // than about 0.707, so that division does not meet zero.
        const Quaternionf blend = *a + (to - *a) * t;
        *result = blend / Magnitude(blend);
    }

    // Uses the same kOrderZXY as the reverse conversion below. The two must change together, or
    // angles would no longer survive a round trip.
    void Quaternion_Internal_FromEulerRad_Injected(const Vector3f* euler, Quaternionf* result)
    {
        *result = EulerToQuaternion(*euler, kOrderZXY);
    }

    void Quaternion_Internal_ToEulerRad_Injected(const Quaternionf* rotation, Vector3f* result)
    {
        const float length = Magnitude(*rotation);
        // The conversion is fed a unit quaternion: (0, 2, 0, 2) has length 2.83 and becomes (0,
        // 0.707, 0, 0.707), a quarter turn about y. A near-zero input reads as identity, which
        // avoids the division.
        const Quaternionf unit = length < 0.00001f ? Quaternionf::identity() : *rotation / length;
        *result = QuaternionToEuler(unit, kOrderZXY);
    }

    void Quaternion_AngleAxis_Injected(float angle, const Vector3f* axis, Quaternionf* result)
    {
        const float length = Magnitude(*axis);
        // An axis too short to give a direction yields identity whatever the angle is. A NaN
        // length fails this test too and ends the same way.
        if (length > 0.000001f)
        {
            // Degrees to half the angle in radians: 90 gives 0.7854.
            const float half = (angle / 360.0f) * 2.0f * 3.1415927f * 0.5f;
            // Dividing the sine by the axis length normalises the axis in the same step. For 90
            // degrees about (0, 0, 2), s is 0.3536 and the z component comes out as 0.7071, the
            // same as for (0, 0, 1).
            const float s = std::sin(half) / length;
            *result = Quaternionf(axis->x * s, axis->y * s, axis->z * s, std::cos(half));
            return;
        }
        *result = Quaternionf::identity();
    }

    // Falls back to the shortest arc from +z when forward is parallel to upwards.
    void Quaternion_LookRotation_Injected(const Vector3f* forward, const Vector3f* upwards, Quaternionf* result)
    {
        // Starting from identity gives the branch for a zero forward, which only logs, a valid
        // rotation to return.
        Quaternionf q = Quaternionf::identity();
        if (!LookRotationToQuaternion(*forward, *upwards, &q))
        {
            // The failure has two causes that need different answers, and the length tells them
            // apart: a usable forward that is merely parallel to upwards, or a forward without
            // direction. The first is scaled to unit length before the arc from +z is built.
            const float length = Magnitude(*forward);
            if (length > 0.00001f)
                q = FromToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), *forward / length);
            else
                DebugStringToFile("Look rotation viewing vector is zero", "Runtime/Math/MathScripting", 85,
                                  kLogMessageFlagLog);
        }
        *result = q;
    }

    // ---- ColorUtility --------------------------------------------------------------------
    // The colour is written in every case (opaque white when the text is refused). A
    // text with a NUL inside is refused whole rather than read up to the NUL.
    int32_t ColorUtility_DoTryParseHtmlColor(ScriptingStringPtr text, ColorRGBA32* color)
    {
        // Holds the converted text for the whole call, since both the parser and the length check
        // below read its buffer.
        Marshalling::StringMarshaller utf8(text);
        ColorRGBA32 parsed;
        bool ok = TryParseHtmlColor(utf8.Get().c_str(), parsed);
        // The parser stops at the first NUL, so a shorter strlen reveals text behind it: "#F00",
        // NUL, "zz" has strlen 4 but size 7. A text that is already refused needs no second check.
        if (ok && std::strlen(utf8.Get().c_str()) != utf8.Get().size())
        {
            // The parser accepted the part before the NUL and left its colour in parsed, so white
            // has to be put back by hand.
            parsed = ColorRGBA32(255, 255, 255, 255);
            ok = false;
        }
        *color = parsed;
        return ok ? 1 : 0;
    }
} // namespace

// Ties each function above to the managed member named in the text. That text is the link between
// the two sides, so renaming a managed member or changing its parameters must be matched here.
// Registration has to come before the first script call to these members.
void RegisterMathBindings()
{
    Scripting::RegisterInternalCall("KolviEngine.Mathf::NextPowerOfTwo", Mathf_NextPowerOfTwo);
    Scripting::RegisterInternalCall("KolviEngine.Mathf::GammaToLinearSpace", Mathf_GammaToLinearSpace);
    Scripting::RegisterInternalCall("KolviEngine.Mathf::PerlinNoise", Mathf_PerlinNoise);
    Scripting::RegisterInternalCall("KolviEngine.Random::InitState", Random_InitState);
    Scripting::RegisterInternalCall("KolviEngine.Random::Range", Random_Range);
    // The integer range has its own entry because its upper end is excluded, while the float range
    // can return both ends.
    Scripting::RegisterInternalCall("KolviEngine.Random::RandomRangeInt", Random_RandomRangeInt);
    Scripting::RegisterInternalCall("KolviEngine.Random::get_value", Random_get_value);
    Scripting::RegisterInternalCall("KolviEngine.Random::get_onUnitSphere_Injected", Random_get_onUnitSphere_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Random::get_rotation_Injected", Random_get_rotation_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Matrix4x4::GetLossyScale_Injected", Matrix4x4_GetLossyScale_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Matrix4x4::TRS_Injected", Matrix4x4_TRS_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Matrix4x4::Inverse_Injected", Matrix4x4_Inverse_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Vector3::Slerp_Injected", Vector3_Slerp_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Quaternion::Inverse_Injected", Quaternion_Inverse_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Quaternion::Slerp_Injected", Quaternion_Slerp_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Quaternion::Lerp_Injected", Quaternion_Lerp_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Quaternion::Internal_FromEulerRad_Injected",
                                    Quaternion_Internal_FromEulerRad_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Quaternion::Internal_ToEulerRad_Injected",
                                    Quaternion_Internal_ToEulerRad_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Quaternion::AngleAxis_Injected", Quaternion_AngleAxis_Injected);
    Scripting::RegisterInternalCall("KolviEngine.Quaternion::LookRotation_Injected", Quaternion_LookRotation_Injected);
    Scripting::RegisterInternalCall("KolviEngine.ColorUtility::DoTryParseHtmlColor", ColorUtility_DoTryParseHtmlColor);
}
