#include "KolviEngine/IntRange.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::IntRange, "KolviEngine.CoreModule.dll", "KolviEngine", "IntRange", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(start, xk::FA_Public)
    XK_FIELD(length, xk::FA_Public)
    XK_METHOD(get_end, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on
