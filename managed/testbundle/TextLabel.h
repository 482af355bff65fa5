#pragma once
// TextLabel: on Start, lays `text` out with a TextGenerator in its rect transform's
// rectangle (upper left anchor, rich text) with `font` (null: the built-in "Arial.ttf") at
// `fontSize` in `color`, hands the vertices to its canvas renderer as a mesh with the
// canvas's default material and the font's atlas texture, and logs what the generator
// reports:
//   [Text] <game object> font=<font name> lines=<n> characters=<n> visible=<n>
//   [Text] <game object> AV=<width of the pair> A=<advance> V=<advance>   (when the text has "AV")
// On its second Update, once the canvas placed it:
//   [Glyph] <game object> U+<code> size=<pixels> quad=<x>,<y>,<w>,<h>     (one per glyph)
//   [Text] <game object> ready
// Quads are in screen pixels from the top left. Sizes follow the text's <size=N> tags;
// other tags are drawn as the generator lays them out. Whenever a font's atlas is rebuilt
// it logs "[Text] <game object> atlas rebuilt".

#include "KolviEngine/Color.h"
#include "KolviEngine/Font.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/TextGenerator.h"

namespace TestBundle
{
    class TextLabel : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TextLabel, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<KolviEngine::Font> font;
        xk::Ref<System::String> text;
        int32_t fontSize = 16;
        KolviEngine::Color color;
        xk::Ref<KolviEngine::TextGenerator> m_Generator;
        xk::Ref<System::Action1<xk::Ref<KolviEngine::Font>>> m_RebuiltHandler;
        int32_t m_Updates = 0;
        void Start();
        void Update();
        void OnDestroy();
        void OnFontRebuilt(xk::Ref<KolviEngine::Font> rebuilt);
    };
} // namespace TestBundle
