#include "KolviEngine/ICanvasRaycastFilter.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_INTERFACE(KolviEngine::ICanvasRaycastFilter, "KolviEngine.UIModule.dll", "KolviEngine", "ICanvasRaycastFilter", xk::TA_Public)
    XK_METHOD(IsRaycastLocationValid, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
// clang-format on
