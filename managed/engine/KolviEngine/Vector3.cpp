#include "KolviEngine/Vector3.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Vector3, "KolviEngine.CoreModule.dll", "KolviEngine", "Vector3", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(x, xk::FA_Public)
    XK_FIELD(y, xk::FA_Public)
    XK_FIELD(z, xk::FA_Public)
XK_END_CLASS()
// clang-format on
