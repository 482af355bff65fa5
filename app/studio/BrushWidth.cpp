#include "BrushWidth.h"

#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::BrushWidth, "Assembly-CSharp.dll", "", "BrushWidth", xk::TA_Public)
    XK_FIELD(width, xk::FA_Public)
    XK_CTOR()
XK_END_CLASS()
// clang-format on
