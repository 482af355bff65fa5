#include "KolviEngine/Bounds.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Bounds, "KolviEngine.CoreModule.dll", "KolviEngine", "Bounds", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(m_Center, xk::FA_Private)
    XK_FIELD(m_Extents, xk::FA_Private)
XK_END_CLASS()
// clang-format on
