/*
 * Lays text out through TextLayoutPass and turns the result into vertices, character and line
 * records in the caller's rectangle. Populate scales and limits the sizes, runs one pass, or
 * several when best fit searches, and moves the last pass's output by AnchorOffset. The layout's y
 * grows downwards and the stored y upwards, so each y is negated after the offset is added. The
 * lists are reused between calls and change only once a font is found.
 */
#include "Modules/TextRendering/TextGenerator.h"

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextLayout.h"
#include "Runtime/Utilities/UTF8.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
    constexpr int32_t kGeneratorMaxFontSize = 500;

    uint8_t ColorChannelByte(float v)
    {
        // Not-a-number reads as 0, like every value below the range.
        const float clamped = v > 0.f ? std::min(v, 1.f) : 0.f;
        return uint8_t(clamped * 255.f + 0.5f);
    }

    // Rounds the scaled size down and limits it to 0..500: 13 at 1.25 gives 16.25, then 16. The
    // negated test also sends not-a-number to 0, and the limit applies before the cast so that a
    // huge product stays within int32_t.
    int32_t ScaledSize(int32_t size, float scale)
    {
        const double scaled = std::floor(double(size) * double(scale));
        if (!(scaled > -1.0))
            return 0;
        return int32_t(std::min(scaled, double(kGeneratorMaxFontSize)));
    }

    TextAlignment AlignmentOfAnchor(int32_t anchor)
    {
        if (anchor < 0 || anchor > 8)
            return TextAlignment::kLeft;
        return TextAlignment(anchor % 3);
    }
} // namespace

// Works in the layout's downward y. With h 100, by -12 and bh 20, the top row gives 12, the middle
// row 40 + 12 = 52 and the bottom row 100 - 8 = 92. The pivot's y counts from the bottom edge, so
// pivot (0, 1) moves nothing.
Vector2f TextGenerator::AnchorOffset(float w, float h, float bx, float by, float bw, float bh, int32_t anchor,
                                     const Vector2f& pivot)
{
    float x = 0.f;
    float y = 0.f;
    if (anchor >= 0 && anchor <= 8)
    {
        const int32_t column = anchor % 3;
        const int32_t row = anchor / 3;
        x = column == 1 ? w * 0.5f : column == 2 ? w : 0.f;
        y = row == 0 ? -by : row == 1 ? (h - bh) * 0.5f - by : h - (by + bh);
    }
    x -= pivot.x * w;
    y -= (1.f - pivot.y) * h;
    return Vector2f(x, y);
}

bool TextGenerator::Populate(std::string_view text, const TextGenerationSettings& settings, uint32_t& errorFlags)
{
    errorFlags = kTextGeneratorNoError;
    // Cleared before the font check, so a failed call reports zero counts while the lists keep the
    // previous layout.
    m_Populated = false;
    FontImpl* font = settings.font != nullptr ? settings.font->GetImpl() : nullptr;
    if (font == nullptr)
    {
        errorFlags = kTextGeneratorNoFont;
        return false;
    }

    const float scale = settings.scaleFactor;
    const float requestedWidth = settings.extents.x * scale + 0.0001f;
    const float requestedHeight = settings.extents.y * scale + 0.0001f;
    const bool overflowX = settings.horizontalOverflow == TextOverflow::kOverflow;
    const bool overflowY = settings.verticalOverflow == TextOverflow::kOverflow;

    // A static font asked for size 0 keeps 0, which makes the loop below use ratio 1 and the
    // font's own size.
    int32_t fontSize = settings.fontSize;
    if (fontSize == 0)
        fontSize = font->IsDynamic() ? font->m_FontSize : 0;
    const int32_t base = ScaledSize(fontSize, scale);
    int32_t low = ScaledSize(settings.bestFitMinSize, scale);
    int32_t high = ScaledSize(std::max(settings.bestFitMinSize, settings.bestFitMaxSize), scale);
    const bool bestFit = settings.bestFit && !(overflowX && overflowY);
    // std::clamp needs a lower bound that is not above the upper one; the inner max ensures it.
    const int32_t start = bestFit ? std::clamp(base, low, std::max(low, high)) : base;
    int32_t current = start;

    TextLayoutSettings layout;
    layout.color = ColorRGBA32(ColorChannelByte(settings.color.r), ColorChannelByte(settings.color.g),
                               ColorChannelByte(settings.color.b), ColorChannelByte(settings.color.a));
    layout.widthLimit = overflowX ? FLT_MAX : requestedWidth;
    layout.heightLimit = overflowY ? FLT_MAX : requestedHeight;
    layout.richText = settings.richText;
    layout.style = uint32_t(settings.fontStyle);
    layout.scaleFactor = scale;
    layout.lineSpacing = settings.lineSpacing;
    layout.pixelScale = 1.f;
    layout.alignment = AlignmentOfAnchor(settings.anchor);
    layout.tabSize = 4;
    layout.pixelCorrect = true;
    layout.keepOverflowingLines = settings.keepOverflowingLines;
    layout.alignToGlyphBounds = settings.alignToGlyphBounds;

    const core::u16string utf16 = ConvertUTF8ToUTF16(text.data(), text.size());
    std::vector<TextVertex> vertices;
    std::unique_ptr<TextLayoutPass> pass;
    bool fits = false;
    // Binary search for the largest size that fits. From 30 within 4..40, with each probe fitting,
    // it tries 35, 38, 39 and 40, then lays out once more at the size found. Rounding the midpoint
    // up keeps the range 39..40 from probing 39 for ever. If even the minimum fails, high drops
    // below low and the last pass runs at the minimum.
    while (true)
    {
        const float ratio = start != 0 ? float(current) / float(start) : 1.f;
        layout.sizeRatio = ratio;
        layout.fontSize = start != 0 ? int32_t(std::floor(float(start) * ratio + 0.5f)) : font->m_FontSize;
        // Every probe lays out afresh: its vertices and records replace the last probe's.
        vertices.clear();
        pass =
            std::make_unique<TextLayoutPass>(std::u16string_view(utf16.data(), utf16.size()), *font, layout, vertices);
        pass->Prepare();
        fits = pass->Run();
        if (!(bestFit && low < high))
            break;
        if (fits)
            low = current;
        else
            high = current - 1;
        current = (low + high + 1) / 2;
    }
    errorFlags |= uint32_t(pass->ErrorFlags()) & (kTextGeneratorSizeUnsupported | kTextGeneratorStyleUnsupported);

    const Rectf bounds = pass->ComputeBounds();
    m_RectExtents.x = settings.boundsFromText && overflowX ? bounds.width : requestedWidth;
    m_RectExtents.y = settings.boundsFromText && overflowY ? bounds.height : requestedHeight;
    // Left out when the text does not fit, so the vertices then stay as the pass wrote them, four
    // per character record.
    if (fits)
        pass->CompactByMaterial();
    Vector2f offset = AnchorOffset(m_RectExtents.x, m_RectExtents.y, bounds.x, bounds.y, bounds.width, bounds.height,
                                   settings.anchor, settings.pivot);
    offset.x = std::floor(offset.x + 0.5f);
    offset.y = std::floor(offset.y + 0.5f);

    m_Vertices.resize(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        const TextVertex& v = vertices[i];
        UI::UIVertex& out = m_Vertices[i];
        // resize keeps elements of the previous call, so each vertex is reset first; what is not
        // set here takes UIVertex's defaults.
        out = UI::UIVertex();
        out.position = Vector3f(v.position.x + offset.x, -(v.position.y + offset.y), v.position.z);
        out.color = v.color;
        out.uv0 = v.uv;
    }
    const std::vector<Vector2f>& cursors = pass->Cursors();
    const std::vector<float>& widths = pass->Widths();
    m_Characters.resize(cursors.size());
    for (size_t i = 0; i < cursors.size(); ++i)
    {
        m_Characters[i].cursorPos = Vector2f(cursors[i].x + offset.x, -(cursors[i].y + offset.y));
        m_Characters[i].charWidth = i < widths.size() ? widths[i] : 0.f;
    }
    const std::vector<TextLineRecord>& lines = pass->Lines();
    m_Lines.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        m_Lines[i] = UILineInfo{lines[i].startCharIdx, lines[i].height, -(lines[i].topY + offset.y), lines[i].leading};
    m_Populated = true;
    return true;
}
