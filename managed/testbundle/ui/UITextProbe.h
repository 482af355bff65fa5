#pragma once
// UITextProbe: gives `fontless` the widget library's default font on Start, then, in the
// LateUpdate after the canvases built their meshes, logs every glyph quad of each text of
// `texts` and of `fontless` as the glyph check reads them:
//   [Glyph] <text> U+<code> size=<pixels> quad=<x>,<y>,<w>,<h>   (screen pixels from the top left)
//   [UI] texts ready frame=<n>
// Sizes are the font size times the text's pixels per unit (the atlas's glyph size).

#include "KolviEngine/MonoBehaviour.h"
#include "ui/Text.h"

namespace TestBundle
{
    class UITextProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(UITextProbe, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<xk::Array<xk::Ref<KolviEngine::UI::Text>>> texts;
        xk::Ref<KolviEngine::UI::Text> fontless;
        int32_t m_LateUpdates;

        void Start();
        void LateUpdate();

      private:
        void LogGlyphs(xk::Ref<KolviEngine::UI::Text> text);
    };
} // namespace TestBundle
