#include "KolviEngine/TextGenerationSettings.h"

#include "KolviEngine/Font.h"
#include "KolviEngine/Mathf.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_STRUCT(KolviEngine::TextGenerationSettings, "KolviEngine.TextRenderingModule.dll", "KolviEngine", "TextGenerationSettings", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(font, xk::FA_Public)
    XK_FIELD(color, xk::FA_Public)
    XK_FIELD(fontSize, xk::FA_Public)
    XK_FIELD(lineSpacing, xk::FA_Public)
    XK_FIELD(richText, xk::FA_Public)
    XK_FIELD(scaleFactor, xk::FA_Public)
    XK_FIELD(fontStyle, xk::FA_Public)
    XK_FIELD(textAnchor, xk::FA_Public)
    XK_FIELD(alignByGeometry, xk::FA_Public)
    XK_FIELD(resizeTextForBestFit, xk::FA_Public)
    XK_FIELD(resizeTextMinSize, xk::FA_Public)
    XK_FIELD(resizeTextMaxSize, xk::FA_Public)
    XK_FIELD(updateBounds, xk::FA_Public)
    XK_FIELD(verticalOverflow, xk::FA_Public)
    XK_FIELD(horizontalOverflow, xk::FA_Public)
    XK_FIELD(generationExtents, xk::FA_Public)
    XK_FIELD(pivot, xk::FA_Public)
    XK_FIELD(generateOutOfBounds, xk::FA_Public)
    XK_METHOD_SIG(Equals, bool(KolviEngine::TextGenerationSettings), xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::UICharInfo, "KolviEngine.TextRenderingModule.dll", "KolviEngine", "UICharInfo", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(cursorPos, xk::FA_Public)
    XK_FIELD(charWidth, xk::FA_Public)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::UILineInfo, "KolviEngine.TextRenderingModule.dll", "KolviEngine", "UILineInfo", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(startCharIdx, xk::FA_Public)
    XK_FIELD(height, xk::FA_Public)
    XK_FIELD(topY, xk::FA_Public)
    XK_FIELD(leading, xk::FA_Public)
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    namespace
    {
        bool Near(float a, float b)
        {
            return Mathf::Approximately(a, b);
        }
    } // namespace

    bool TextGenerationSettings::Equals(TextGenerationSettings other) const
    {
        return Near(color.r, other.color.r) && Near(color.g, other.color.g) && Near(color.b, other.color.b) &&
               Near(color.a, other.color.a) && fontSize == other.fontSize && Near(scaleFactor, other.scaleFactor) &&
               resizeTextMinSize == other.resizeTextMinSize && resizeTextMaxSize == other.resizeTextMaxSize &&
               Near(lineSpacing, other.lineSpacing) && fontStyle == other.fontStyle && richText == other.richText &&
               textAnchor == other.textAnchor && alignByGeometry == other.alignByGeometry &&
               resizeTextForBestFit == other.resizeTextForBestFit && updateBounds == other.updateBounds &&
               horizontalOverflow == other.horizontalOverflow && verticalOverflow == other.verticalOverflow &&
               Near(generationExtents.x, other.generationExtents.x) &&
               Near(generationExtents.y, other.generationExtents.y) && Near(pivot.x, other.pivot.x) &&
               Near(pivot.y, other.pivot.y) && Object::op_Equality(font, other.font);
    }
} // namespace KolviEngine
