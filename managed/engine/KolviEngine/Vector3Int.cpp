#include "KolviEngine/Vector3Int.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Vector3Int, "KolviEngine.CoreModule.dll", "KolviEngine", "Vector3Int", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(m_X, xk::FA_Private)
    XK_FIELD(m_Y, xk::FA_Private)
    XK_FIELD(m_Z, xk::FA_Private)
XK_END_CLASS()
// clang-format on
