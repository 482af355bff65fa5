#include "KolviEngine/LayerMask.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::LayerMask, "KolviEngine.CoreModule.dll", "KolviEngine", "LayerMask", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(m_Mask, xk::FA_Private)
XK_END_CLASS()
// clang-format on
