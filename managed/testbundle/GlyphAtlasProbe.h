#pragma once
// GlyphAtlasProbe: on Start, drives the low-level font engine the way a text mesh package
// builds its atlas: loads `font`'s face at 48 pixels, adds the glyphs of "Kolvi" and a space
// to a 256-pixel Alpha8 texture as anti-aliased distance fields (padding 5), reads the
// texture's CPU copy back and asks for the pair table of "AV". Logs
//   [FontEngine] init=<error> null=<error of a null font> load=<error> family=<name> size=<pixels>
//   [FontEngine] added=<bool> glyphs=<n> used=<n> inside=<glyphs whose middle row rises above
//                the outline value> outside=<glyphs whose padding corner lies below it>
//                AV=<closer|wider|missing: the pair's kerning>
// (the second on one line).

#include "KolviEngine/Font.h"
#include "KolviEngine/MonoBehaviour.h"

namespace TestBundle
{
    class GlyphAtlasProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(GlyphAtlasProbe, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::Font> font;
        void Start();
    };
} // namespace TestBundle
