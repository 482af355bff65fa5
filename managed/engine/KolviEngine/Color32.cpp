#include "KolviEngine/Color32.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::Color32, "KolviEngine.CoreModule.dll", "KolviEngine", "Color32", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(r, xk::FA_Public)
    XK_FIELD(g, xk::FA_Public)
    XK_FIELD(b, xk::FA_Public)
    XK_FIELD(a, xk::FA_Public)
XK_END_CLASS()
// clang-format on
