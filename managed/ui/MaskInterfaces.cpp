#include "ui/MaskInterfaces.h"

#include "ui/ClassTables.h"

// clang-format off
XK_BEGIN_INTERFACE(KolviEngine::UI::IMaskable, "KolviEngine.UI.dll", "KolviEngine.UI", "IMaskable", xk::TA_Public)
    XK_METHOD(RecalculateMasking, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
XK_BEGIN_INTERFACE(KolviEngine::UI::IClippable, "KolviEngine.UI.dll", "KolviEngine.UI", "IClippable", xk::TA_Public)
    XK_METHOD(get_gameObject, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(RecalculateClipping, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(get_rectTransform, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract | xk::MA_SpecialName)
    XK_METHOD(Cull, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
    XK_METHOD(SetClipRect, xk::MA_Public | xk::MA_Virtual | xk::MA_Abstract)
XK_END_CLASS()
// clang-format on
