#include "KolviEngine/PropertyName.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::PropertyName, "KolviEngine.CoreModule.dll", "KolviEngine", "PropertyName", xk::TA_Public | xk::TA_Serializable | xk::TA_Sealed)
    XK_FIELD(id, xk::FA_Public)
XK_END_CLASS()
// clang-format on
