#include "KolviEngine/BoundingSphere.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::BoundingSphere, "KolviEngine.CoreModule.dll", "KolviEngine", "BoundingSphere", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(position, xk::FA_Public)
    XK_FIELD(radius, xk::FA_Public)
XK_END_CLASS()
// clang-format on
