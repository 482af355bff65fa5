/*
 * Describes the gradient preset and its mode enum to the runtime's type tables, then builds
 * presets through a chain of constructors. Each shorter form passes its colours on to the next, so
 * the base constructor runs once, in the four-colour form, and the fields are written only there.
 */
#include "GLR_ColorGradient.h"

#include "TextMeshTables.h"

using namespace Zavazozizu;

// clang-format off
XK_BEGIN_ENUM(ColorMode, "Zavazozizu.dll", "Zavazozizu", "ColorMode", xk::TA_Public)
    XK_ENUM_VALUE(Single) XK_ENUM_VALUE(HorizontalGradient) XK_ENUM_VALUE(VerticalGradient)
    XK_ENUM_VALUE(FourCornersGradient)
XK_END_CLASS()
XK_BEGIN_CLASS(GLR_ColorGradient, "Zavazozizu.dll", "Zavazozizu", "GLR_ColorGradient", xk::TA_Public | xk::TA_Serializable)
    XK_FIELD(colorMode, xk::FA_Public)
    XK_FIELD(topLeft, xk::FA_Public)
    XK_FIELD(topRight, xk::FA_Public)
    XK_FIELD(bottomLeft, xk::FA_Public)
    XK_FIELD(bottomRight, xk::FA_Public)
    XK_STATIC_FIELD(k_DefaultColor, xk::FA_Private)
    XK_CTOR()
    XK_CTOR_SIG(void(KolviEngine::Color))
    XK_CTOR_SIG(void(KolviEngine::Color, KolviEngine::Color, KolviEngine::Color, KolviEngine::Color))
XK_END_CLASS()
    // clang-format on

    namespace Zavazozizu
{
    void GLR_ColorGradient::ctor()
    {
        // The default is a writable static read at each call, so changing it affects presets made
        // afterwards and leaves existing ones alone.
        ctor(k_DefaultColor);
    }

    void GLR_ColorGradient::ctor(KolviEngine::Color color)
    {
        ctor(color, color, color, color);
    }

    // Colours go row by row, not around the rectangle: top left, top right, bottom left, bottom
    // right. Swapping the last two mirrors the bottom edge.
    void GLR_ColorGradient::ctor(KolviEngine::Color color0, KolviEngine::Color color1, KolviEngine::Color color2,
                                 KolviEngine::Color color3)
    {
        KolviEngine::ScriptableObject::ctor();
        colorMode = ColorMode::FourCornersGradient;
        topLeft = color0;
        topRight = color1;
        bottomLeft = color2;
        bottomRight = color3;
    }
} // namespace Zavazozizu
