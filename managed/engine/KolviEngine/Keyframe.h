#pragma once
// KolviEngine.Keyframe: one key of an animation curve (28 bytes, the layout of the
// engine's key), passed by value; arrays of keys cross internal calls as they are.

#include "xk/object.h"

namespace KolviEngine
{
    struct Keyframe
    {
        XK_STRUCT(Keyframe)
        float m_Time = 0;
        float m_Value = 0;
        float m_InTangent = 0;
        float m_OutTangent = 0;
        // Bit 1: weighted incoming tangent, bit 2: weighted outgoing tangent.
        int32_t m_WeightedMode = 0;
        float m_InWeight = 0;
        float m_OutWeight = 0;

        Keyframe() = default;
        // Slopes, weighted mode and both weights 0.
        constexpr Keyframe(float time, float value) : m_Time(time), m_Value(value) {}

        float get_time() const { return m_Time; }
        float get_value() const { return m_Value; }
    };
} // namespace KolviEngine
