#pragma once
// KolviEngine.Keyframe: one key of an animation curve (28 bytes, the layout of
// the engine's keyframe), passed by value. Layout only.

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
        int32_t m_WeightedMode = 0;
        float m_InWeight = 0;
        float m_OutWeight = 0;
    };
} // namespace KolviEngine
