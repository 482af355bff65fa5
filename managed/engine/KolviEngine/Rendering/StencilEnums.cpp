#include "KolviEngine/Rendering/StencilEnums.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::Rendering::StencilOp, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "StencilOp", xk::TA_Public)
    XK_ENUM_VALUE(Keep) XK_ENUM_VALUE(Zero) XK_ENUM_VALUE(Replace) XK_ENUM_VALUE(IncrementSaturate)
    XK_ENUM_VALUE(DecrementSaturate) XK_ENUM_VALUE(Invert) XK_ENUM_VALUE(IncrementWrap) XK_ENUM_VALUE(DecrementWrap)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Rendering::CompareFunction, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "CompareFunction", xk::TA_Public)
    XK_ENUM_VALUE(Disabled) XK_ENUM_VALUE(Never) XK_ENUM_VALUE(Less) XK_ENUM_VALUE(Equal) XK_ENUM_VALUE(LessEqual)
    XK_ENUM_VALUE(Greater) XK_ENUM_VALUE(NotEqual) XK_ENUM_VALUE(GreaterEqual) XK_ENUM_VALUE(Always)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::Rendering::ColorWriteMask, "KolviEngine.CoreModule.dll", "KolviEngine.Rendering", "ColorWriteMask", xk::TA_Public)
    XK_ENUM_VALUE(Alpha) XK_ENUM_VALUE(Blue) XK_ENUM_VALUE(Green) XK_ENUM_VALUE(Red) XK_ENUM_VALUE(All)
XK_END_CLASS()
    // clang-format on
