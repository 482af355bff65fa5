#pragma once
// KolviEngine.ColorUtility: colour texts ("#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or one
// of 23 names, ASCII case ignored) parsed by the engine. Any thread.

#include "KolviEngine/Color32.h"

namespace KolviEngine
{
    class ColorUtility : public System::Object
    {
        XK_CLASS(ColorUtility, System::Object)
      public:
        // color is set in every case: opaque white when the text cannot be parsed.
        static bool TryParseHtmlString(Ref<System::String> htmlString, Color& color);
        static bool DoTryParseHtmlColor(Ref<System::String> htmlString, Color32& color);
    };
} // namespace KolviEngine
