#include "KolviEngine/Vector2Int.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Vector2Int, "KolviEngine.CoreModule.dll", "KolviEngine", "Vector2Int", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(m_X, xk::FA_Private)
    XK_FIELD(m_Y, xk::FA_Private)
XK_END_CLASS()
// clang-format on
