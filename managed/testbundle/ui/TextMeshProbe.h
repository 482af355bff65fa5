#pragma once
// TextMeshProbe: reports the text package's canvas labels of the text mesh bundle. In the
// second LateUpdate (the canvases laid them out in the frame before) it logs
//   [TextMesh] settings stored=<0|1> font=<default font asset> source=<its font>
//              leading=<n> following=<n>   (the settings the labels use: 1 when they are
//              the bundle's resource "GLR Settings"; the line-breaking sets' sizes)
//   [TextMesh] wrap lines=<n>, then [TextMesh] wrap line=<k> text=<characters>
//   [TextMesh] wrap preferred=<preferred width in its rectangle> unwrapped=<for unlimited space>
//   [TextMesh] auto size=<points>
//   [TextMesh] fitted width=<rect width> preferred=<preferred width>
//   [TextMesh] probe <label> x=<x> y=<y>      (the centre of each glyph quad of `colored`)
//   [Glyph] <label> U+<code> size=<pixels> quad=<x>,<y>,<w>,<h>   (every label of `checked`)
//   [TextMesh] styles sheet=<name of the shared style sheet> count=<styles>
//   [TextMesh] labels ready
// In the first it gives `fitted` the content `formatFitted` printed with `formatValue`
// (AssignFormatted) and logs "[TextMesh] formatted text=<the parsed characters>" in the second.
// In the twelfth it logs "[TextMesh] glyphs before=<n>" (the glyph table of `changing`'s
// font asset) and sets `changing`'s text to `newText`; in the next it logs
// "[TextMesh] glyphs after=<n>", the glyphs of `changing` and "[TextMesh] changed ready".
// In the fifteenth it logs "[TextMesh] sdf before=<y>" (the distance-field scale of the
// first vertex of `rescaled`) and doubles that label's scale; in the eighteenth
// "[TextMesh] sdf after=<y> builds=<mesh builds of `rescaled` since>".
// With `animated` (a label of one animated sprite) it logs, in the second LateUpdate and with
// "sdf after", "[TextMesh] sprite at=<x>,<y> shown=<index of the sprite its quad shows>".
// With `masked` (two labels under one mask, on one font material) it logs in the second
// LateUpdate "[TextMesh] masked stencil=<id> shared=<1 when both draw one stencil material>"
// and "[TextMesh] masked users=<its count> alive=<0|1>", and with "sdf after" disables the second, then the first,
// logging
// "[TextMesh] masked users=<count> alive=<0|1>" after each. Fallback materials: in the second
// it asks twice for the material drawing the red preset over the serif font's atlas, logs
// "[TextMesh] fallback same=<0|1> atlas=<0|1> scale=<gradient scale>", references and
// releases it and logs "[TextMesh] fallback released alive=<0|1>"; in the third (after a
// render) "[TextMesh] fallback cleaned alive=<0|1>".
// With `restyled` it sets that label's face colour to green, its outline colour to red and
// its outline width to 0.5 in the first LateUpdate, and logs in the second
// "[TextMesh] restyled own=<1 when the label and its canvas renderer draw a material of its
// own, not the font's> face=<r> <g> <b> outline=<r> <g> <b> width=<outline width> font face=<r> <g> <b>"
// (the last the font material's face colour).
// Screen pixels from the top left.

#include "KolviEngine/MonoBehaviour.h"
#include "textmesh/GLR_Text.h"

namespace TestBundle
{
    class TextMeshProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TextMeshProbe, KolviEngine::MonoBehaviour)
      public:
        xk::Ref<Zavazozizu::GLR_Text> wrapped;
        xk::Ref<Zavazozizu::GLR_Text> autoSized;
        xk::Ref<Zavazozizu::GLR_Text> fitted;
        xk::Ref<xk::Array<xk::Ref<Zavazozizu::GLR_Text>>> checked;
        xk::Ref<xk::Array<xk::Ref<Zavazozizu::GLR_Text>>> colored;
        xk::Ref<Zavazozizu::GLR_Text> changing;
        xk::Ref<System::String> newText;
        xk::Ref<System::String> formatFitted;
        float formatValue;
        xk::Ref<Zavazozizu::GLR_Text> rescaled;
        xk::Ref<Zavazozizu::GLR_Text> animated;
        xk::Ref<xk::Array<xk::Ref<Zavazozizu::GLR_Text>>> masked;
        xk::Ref<Zavazozizu::GLR_Text> restyled;
        xk::Ref<KolviEngine::Material> m_Fallback;
        int32_t m_RescaledBuilds;
        int32_t m_LateUpdates;

        void LateUpdate();

      private:
        void LogGlyphs(xk::Ref<Zavazozizu::GLR_Text> text, bool centres);
        void OnTextChanged(xk::Ref<Zavazozizu::GLR_Text> text);
        float FirstDistanceFieldScale();
        void LogSprite();
        void LogMasked(bool stencil);
        void CheckFallback();
        // A fresh dynamic asset of the serif font with a 256 x 256 atlas takes the alphabet:
        // logs how many letters it added, how many of those own their glyph's rectangle, and
        // how many it reported missing.
        void CheckFullAtlas();
        void LogRestyled();
    };
} // namespace TestBundle
