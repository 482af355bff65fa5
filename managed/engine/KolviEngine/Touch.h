#pragma once
// KolviEngine.Touch: one touch of the current frame. The layout is the engine's
// 68-byte touch record (17 four-byte fields), which the input internal call
// copies whole; a default Touch is all zero.

#include "KolviEngine/Vector2.h"

namespace KolviEngine
{
    enum class TouchPhase : int32_t
    {
        Began = 0,
        Moved = 1,
        Stationary = 2,
        Ended = 3,
        Canceled = 4,
    };

    enum class TouchType : int32_t
    {
        Direct = 0,
        Indirect = 1,
        Stylus = 2,
    };

    struct Touch
    {
        XK_STRUCT(Touch)
        int32_t m_FingerId = 0;
        Vector2 m_Position;
        Vector2 m_RawPosition;
        Vector2 m_PositionDelta;
        float m_TimeDelta = 0;
        int32_t m_TapCount = 0;
        TouchPhase m_Phase = TouchPhase::Began;
        TouchType m_Type = TouchType::Direct;
        float m_Pressure = 0;
        float m_maximumPossiblePressure = 0;
        float m_Radius = 0;
        float m_RadiusVariance = 0;
        float m_AltitudeAngle = 0;
        float m_AzimuthAngle = 0;

        int32_t get_fingerId() { return m_FingerId; }
        Vector2 get_position() { return m_Position; }
        Vector2 get_deltaPosition() { return m_PositionDelta; }
        int32_t get_tapCount() { return m_TapCount; }
        TouchPhase get_phase() { return m_Phase; }
        TouchType get_type() { return m_Type; }
    };

    static_assert(sizeof(Touch) == 68, "Touch is copied whole from the engine's touch record");
} // namespace KolviEngine

XK_ENUM_DECL(KolviEngine::TouchPhase)
XK_ENUM_DECL(KolviEngine::TouchType)
