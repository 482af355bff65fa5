#include "KolviEngine/BoundsInt.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::BoundsInt, "KolviEngine.CoreModule.dll", "KolviEngine", "BoundsInt", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(m_Position, xk::FA_Private)
    XK_FIELD(m_Size, xk::FA_Private)
XK_END_CLASS()
// clang-format on
