#include "KolviEngine/Keyframe.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Keyframe, "KolviEngine.CoreModule.dll", "KolviEngine", "Keyframe", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Time, xk::FA_Private)
    XK_FIELD(m_Value, xk::FA_Private)
    XK_FIELD(m_InTangent, xk::FA_Private)
    XK_FIELD(m_OutTangent, xk::FA_Private)
    XK_FIELD(m_WeightedMode, xk::FA_Private)
    XK_FIELD(m_InWeight, xk::FA_Private)
    XK_FIELD(m_OutWeight, xk::FA_Private)
    XK_METHOD(get_time, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_value, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on
