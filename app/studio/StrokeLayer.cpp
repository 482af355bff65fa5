#include "StrokeLayer.h"

#include "KolviEngine/Canvas.h"
#include "StrokeRenderer.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::StrokeLayer, "Assembly-CSharp.dll", "", "StrokeLayer", xk::TA_Public)
    XK_FIELD(strokeContainer, xk::FA_Public)
    XK_FIELD(strokePrefab, xk::FA_Public)
    XK_FIELD(dripPrefab, xk::FA_Public)
    XK_FIELD(strokeMaterial, xk::FA_Public)
    XK_FIELD(strokeWidth, xk::FA_Public)
    XK_FIELD(capTextureFirst, xk::FA_Public)
    XK_FIELD(capTextureSecond, xk::FA_Public)
    XK_FIELD(upperCanvas, xk::FA_Public)
    XK_FIELD(toolsCanvas, xk::FA_Public)
    XK_FIELD(currentStroke, xk::FA_Private)
    XK_CTOR()
XK_END_CLASS()
// clang-format on
