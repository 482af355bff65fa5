#pragma once
// Zavazozizu.GLR_ColorGradient: a colour gradient preset, four corner colours and the mode
// the text components read them in (the four-corner gradient unless set otherwise). Presets
// are stored assets; markup names them (<gradient="Name">) and the asset registry keeps them
// by name hash after their first load. Main thread.

#include "KolviEngine/Color.h"
#include "KolviEngine/ScriptableObject.h"

namespace Zavazozizu
{
    using xk::Ref;

    enum class ColorMode : int32_t
    {
        Single = 0,
        HorizontalGradient = 1,
        VerticalGradient = 2,
        FourCornersGradient = 3,
    };

    class GLR_ColorGradient : public KolviEngine::ScriptableObject
    {
        XK_CLASS(GLR_ColorGradient, KolviEngine::ScriptableObject)
      public:
        ColorMode colorMode = ColorMode::FourCornersGradient;
        KolviEngine::Color topLeft;
        KolviEngine::Color topRight;
        KolviEngine::Color bottomLeft;
        KolviEngine::Color bottomRight;

        static inline constinit KolviEngine::Color k_DefaultColor = {1, 1, 1, 1};

        // Every form makes the four-corner mode; without colours the corners are white.
        void ctor();
        void ctor(KolviEngine::Color color);
        void ctor(KolviEngine::Color color0, KolviEngine::Color color1, KolviEngine::Color color2,
                  KolviEngine::Color color3);
    };
} // namespace Zavazozizu

XK_ENUM_DECL(Zavazozizu::ColorMode)
