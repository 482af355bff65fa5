#include "KolviEngine/RectInt.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::RectInt, "KolviEngine.CoreModule.dll", "KolviEngine", "RectInt", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(m_XMin, xk::FA_Private)
    XK_FIELD(m_YMin, xk::FA_Private)
    XK_FIELD(m_Width, xk::FA_Private)
    XK_FIELD(m_Height, xk::FA_Private)
XK_END_CLASS()
// clang-format on
