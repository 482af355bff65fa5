#include "KolviEngine/Touch.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::TouchPhase, "KolviEngine.InputLegacyModule.dll", "KolviEngine", "TouchPhase", xk::TA_Public)
    XK_ENUM_VALUE(Began) XK_ENUM_VALUE(Moved) XK_ENUM_VALUE(Stationary) XK_ENUM_VALUE(Ended) XK_ENUM_VALUE(Canceled)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::TouchType, "KolviEngine.InputLegacyModule.dll", "KolviEngine", "TouchType", xk::TA_Public)
    XK_ENUM_VALUE(Direct) XK_ENUM_VALUE(Indirect) XK_ENUM_VALUE(Stylus)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Touch, "KolviEngine.InputLegacyModule.dll", "KolviEngine", "Touch", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_FingerId, xk::FA_Private)
    XK_FIELD(m_Position, xk::FA_Private)
    XK_FIELD(m_RawPosition, xk::FA_Private)
    XK_FIELD(m_PositionDelta, xk::FA_Private)
    XK_FIELD(m_TimeDelta, xk::FA_Private)
    XK_FIELD(m_TapCount, xk::FA_Private)
    XK_FIELD(m_Phase, xk::FA_Private)
    XK_FIELD(m_Type, xk::FA_Private)
    XK_FIELD(m_Pressure, xk::FA_Private)
    XK_FIELD(m_maximumPossiblePressure, xk::FA_Private)
    XK_FIELD(m_Radius, xk::FA_Private)
    XK_FIELD(m_RadiusVariance, xk::FA_Private)
    XK_FIELD(m_AltitudeAngle, xk::FA_Private)
    XK_FIELD(m_AzimuthAngle, xk::FA_Private)
    XK_METHOD(get_fingerId, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_position, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_deltaPosition, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_tapCount, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_phase, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_type, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
    // clang-format on
