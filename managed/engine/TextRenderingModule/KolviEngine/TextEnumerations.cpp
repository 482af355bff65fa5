#include "KolviEngine/TextEnumerations.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::FontStyle, "KolviEngine.TextRenderingModule.dll", "KolviEngine", "FontStyle", xk::TA_Public)
    XK_ENUM_VALUE(Normal) XK_ENUM_VALUE(Bold) XK_ENUM_VALUE(Italic) XK_ENUM_VALUE(BoldAndItalic)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::TextAnchor, "KolviEngine.TextRenderingModule.dll", "KolviEngine", "TextAnchor", xk::TA_Public)
    XK_ENUM_VALUE(UpperLeft) XK_ENUM_VALUE(UpperCenter) XK_ENUM_VALUE(UpperRight)
    XK_ENUM_VALUE(MiddleLeft) XK_ENUM_VALUE(MiddleCenter) XK_ENUM_VALUE(MiddleRight)
    XK_ENUM_VALUE(LowerLeft) XK_ENUM_VALUE(LowerCenter) XK_ENUM_VALUE(LowerRight)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::HorizontalWrapMode, "KolviEngine.TextRenderingModule.dll", "KolviEngine", "HorizontalWrapMode", xk::TA_Public)
    XK_ENUM_VALUE(Wrap) XK_ENUM_VALUE(Overflow)
XK_END_CLASS()
XK_BEGIN_ENUM(KolviEngine::VerticalWrapMode, "KolviEngine.TextRenderingModule.dll", "KolviEngine", "VerticalWrapMode", xk::TA_Public)
    XK_ENUM_VALUE(Truncate) XK_ENUM_VALUE(Overflow)
XK_END_CLASS()
    // clang-format on
