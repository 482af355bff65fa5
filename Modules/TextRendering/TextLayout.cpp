/*
 * Lays text out in one forward walk that keeps a pen position and places each character on the
 * baseline of the line before. When a line ends, at a newline, at a wrap or at the end of the
 * text, it is aligned sideways, moved down by its own advance and checked against the height
 * limit. Prepare parses the markup, has the font provide the characters and resets the state that
 * Run then works through. Quads, cursors, widths and sizes share one index per character until
 * CompactByMaterial rearranges the vertices.
 */
#include "Modules/TextRendering/TextLayout.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
    // Caps tag sizes before they are scaled and, separately, the size used for vertical metrics,
    // so a tag size scaled past 500 still gets the line metrics of 500.
    constexpr int32_t kLayoutMaxFontSize = 500;
} // namespace

// Text and settings are copied, but the font and the vertex array are held by reference and must
// outlive the pass.
TextLayoutPass::TextLayoutPass(std::u16string_view text, TextLayoutFont& font, const TextLayoutSettings& settings,
                               std::vector<TextVertex>& vertices)
    : m_Text(text), m_Font(font), m_Settings(settings), m_Vertices(vertices)
{
    // Snap and PlaceGlyph divide by the scale. The negated test also turns NaN into 1.
    if (!(m_Settings.pixelScale > 0.f))
        m_Settings.pixelScale = 1.f;
    // The base entry of the format stack. Top() relies on it being there, and PushFormat never
    // pops it.
    m_Formats.push_back(TextFormat{m_Settings.style, m_Settings.color, m_Settings.fontSize, 0});
}

// Rounds to the nearest device pixel, halves upwards: at scale 2, 3.3 becomes floor(7.1) / 2 =
// 3.5. Without pixelCorrect the value passes through.
float TextLayoutPass::Snap(float v) const
{
    if (!m_Settings.pixelCorrect)
        return v;
    const float s = m_Settings.pixelScale;
    return std::floor(v * s + 0.5f) / s;
}

// Scales the font's own metrics to a size: an ascent of 12 at font size 16 gives 24 for size 32. A
// size of 0 or less, or a font without a size, returns them unscaled.
TextLayoutPass::Metrics TextLayoutPass::ScaledMetrics(int32_t size) const
{
    Metrics m{m_Font.Ascent(), m_Font.Descent(), m_Font.LineHeight()};
    const int32_t n = std::min(size, kLayoutMaxFontSize);
    const int32_t fontSize = m_Font.FontSize();
    if (n <= 0 || fontSize == 0)
        return m;
    const float k = float(n) / float(fontSize);
    return Metrics{m.ascent * k, m.descent * k, m.lineHeight * k};
}

void TextLayoutPass::Prepare()
{
    m_FormatChanges.clear();
    m_Links.clear();
    if (m_Settings.richText)
        ParseRichText(m_Text, m_FormatChanges, m_Links);

    int32_t materialCount = 1;
    for (TextFormatChange& change : m_FormatChanges)
    {
        // Sizes outside 0..500 would overflow the scaling below; a negative one reads as
        // no size, the run's own.
        if (change.flags & kFormatSize)
            change.size = std::clamp(change.size, 0, kLayoutMaxFontSize);
        // Must happen before CacheCharacters, which is handed these changes and has to see the
        // final sizes. With a scale factor of 1.5 and a ratio of 1, a tag size of 20 becomes 30.
        if (change.flags & kFormatSize)
            change.size = change.size != 0 ? int32_t(float(change.size) * m_Settings.scaleFactor * m_Settings.sizeRatio)
                                           : int32_t(float(m_Settings.fontSize) * m_Settings.scaleFactor);
        if (change.material >= kMaxMaterials)
        {
            WarningStringFormat("Only %d materials are allowed per TextMesh.", kMaxMaterials);
            change.material = 0;
        }
        // A negative index names no material list.
        if (change.material < 0)
            change.material = 0;
        // Glyphs and images index m_MaterialCharacters by the material on top of the stack, so a
        // list must exist for the highest one named: material 2 needs three lists.
        if (change.flags & (kFormatMaterial | kFormatImage))
            materialCount = std::max(materialCount, change.material + 1);
    }
    m_MaterialCharacters.assign(size_t(materialCount), {});

    // Providing characters may rebuild the font's texture; nothing may be destroyed meanwhile.
    const uint32_t restrictions =
        SetObjectOperationRestrictions(GetObjectOperationRestrictions() | kDisallowImmediateDestruction);
    static const std::vector<TextFormatChange> kNoChanges;
    // The space is requested on its own because the tab width below needs its advance even when
    // the text contains none.
    m_Font.CacheCharacters(u" ", m_Settings.fontSize, m_Settings.style, m_Settings.pixelScale, kNoChanges);
    m_Font.CacheCharacters(m_Text, m_Settings.fontSize, m_Settings.style, m_Settings.pixelScale, m_FormatChanges);
    SetObjectOperationRestrictions(restrictions);

    float space = m_Font.CharacterAdvance(' ', m_Settings.fontSize, m_Settings.style, m_Settings.pixelScale);
    if (space == 0.f)
        space = 4.f;
    // Truncated to whole units: a space of 4.6 and a tab size of 4 give 18, not 18.4.
    m_TabWidth = float(int32_t(space * float(m_Settings.tabSize)));

    m_PreviousDescent = 0.f;
    m_MinY = FLT_MAX;
    m_MaxY = 0.f;
    m_PenX = m_PenY = 0.f;
    // One entry more than the text has characters, for the closing newline that Run supplies.
    const size_t count = m_Text.size() + 1;
    m_Cursors.assign(count, Vector2f());
    m_Widths.assign(count, 0.f);
    m_Sizes.assign(count, 0.f);
    m_Vertices.assign(4 * count, TextVertex());
    m_Fits = true;
    m_NextFormatChange = 0;
    // -1 means no character yet, so the first glyph is not kerned.
    m_PreviousCharacter = -1;
    m_WordStart = m_LineStart = 0;
    m_LastWordEnd = 0;
    m_LineWidth = m_WordWidth = m_WordStartX = m_Widest = 0.f;
    m_WhitespaceCount = 0;
    m_Hidden.clear();
    m_Lines.clear();
    m_ErrorFlags = 0;
}

// Gives a character without a picture four transparent vertices at the pen, so that quad number
// and character index stay equal. It enters no material list, so CompactByMaterial drops it.
void TextLayoutPass::DegenerateQuad(size_t index)
{
    TextVertex* q = Quad(index);
    for (int k = 0; k < 4; ++k)
        q[k] = TextVertex{Vector3f(m_PenX, m_PenY, 0.f), ColorRGBA32(0, 0, 0, 0), Vector2f()};
}

// The pen is on the baseline and y grows downwards, so subtracting the ascent puts the cursor at
// the top of the current format's text.
void TextLayoutPass::RecordCursor(size_t index)
{
    m_Cursors[index] = Vector2f(m_PenX, m_PenY - Snap(ScaledMetrics(Top().size).ascent));
}

// A nonzero whitespace count marks the gap between words. This must run before the pen moves past
// the new character, since m_WordStartX is the word's left edge and WrapLine later subtracts it.
void TextLayoutPass::StartWordIfAfterWhitespace(size_t index)
{
    if (m_WhitespaceCount > 0)
    {
        m_WhitespaceCount = 0;
        m_WordStart = index;
        m_WordStartX = m_PenX;
    }
}

// Returns false at once when a line is dropped for height. Otherwise it walks to the end and
// returns m_Fits, which can also be false when a word had to be split or a line overflowed but was
// kept.
bool TextLayoutPass::Run()
{
    const size_t length = m_Text.size();
    for (size_t i = 0; i <= length; ++i)
    {
        // May move i forward over tag characters, so the character is read only afterwards.
        if (!ApplyFormatChanges(i))
            return false;
        if (i > length)
            break;
        // The end of the text acts as a newline, so the last line is closed by the same path as
        // the others.
        const uint32_t c = i < length ? m_Text[i] : u'\n';
        RecordCursor(i);
        bool ok = true;
        switch (c)
        {
        case u'\t':
            ok = PlaceTab(i);
            break;
        case u' ':
            PlaceSpace(i);
            break;
        case u'\n':
            ok = BreakLine(i);
            break;
        default:
            ok = PlaceGlyph(i, c);
            break;
        }
        if (!ok)
            return false;
    }
    return m_Fits;
}

void TextLayoutPass::PushFormat(std::vector<TextFormat>& formats, const TextFormatChange& change)
{
    if (change.flags & kFormatPop)
    {
        if (formats.size() > 1)
            formats.pop_back();
        return;
    }
    TextFormat f = formats.back();
    if (change.flags & kFormatBold)
        f.style |= 1;
    if (change.flags & kFormatItalic)
        f.style |= 2;
    if (change.flags & kFormatColor)
        f.color = change.color;
    if (change.flags & kFormatSize)
        f.size = change.size;
    if (change.flags & kFormatMaterial)
        f.material = change.material;
    // Pushed even when the change sets nothing, so that each closing change has one entry to
    // remove. Bold and then italic gives styles 1 and 3, and one pop returns to 1.
    formats.push_back(f);
}

// Consumes the changes due at the index and steps over their characters. The loop tests again with
// the moved index, so adjacent tags are handled in one call.
bool TextLayoutPass::ApplyFormatChanges(size_t& i)
{
    const size_t length = m_Text.size();
    while (m_NextFormatChange < m_FormatChanges.size() &&
           size_t(m_FormatChanges[m_NextFormatChange].startPosition) <= i && i <= length)
    {
        const TextFormatChange& change = m_FormatChanges[m_NextFormatChange++];
        // skipCharacters counts from here, before an image takes a character. An image tag at 5
        // that skips 10 puts its quad on 5 and hides 6 to 14, and layout resumes at 15.
        const size_t taken = i;
        PushFormat(m_Formats, change);
        if ((change.flags & kFormatImage) && !(change.flags & kFormatPop) && i < length)
        {
            if (!EmitQuad(i, change))
                return false;
            ++i;
        }
        const size_t end = std::min(taken + size_t(std::max(change.skipCharacters, 0)), length);
        for (; i < end; ++i)
        {
            DegenerateQuad(i);
            RecordCursor(i);
            m_Widths[i] = 0.f;
            // Size 0 keeps hidden tag characters from raising the line height that FinishLine
            // takes from the largest size.
            m_Sizes[i] = 0.f;
            m_Hidden.push_back(int32_t(i));
        }
    }
    if (i <= length)
        m_Sizes[i] = float(Top().size);
    return true;
}

// Places an inline image standing on the baseline, as tall as the current size and as wide as the
// aspect ratio of its rectangle asks: height 20 and a 2 by 1 rectangle give 40. Size 0 falls back
// to the font's size, or to its ascent if it has none.
bool TextLayoutPass::EmitQuad(size_t i, const TextFormatChange& change)
{
    float h = Snap(float(Top().size));
    if (h == 0.f)
        h = Snap(m_Font.FontSize() != 0 ? float(m_Font.FontSize()) : m_Font.Ascent());
    const Rectf& r = change.imageRect;
    const float qw = r.height != 0.f ? Snap(h * r.width / r.height) : 0.f;
    const float px = m_PenX, py = m_PenY;
    const ColorRGBA32 color = Top().color;
    TextVertex* q = Quad(i);
    q[0] = TextVertex{Vector3f(px, py - h, 0.f), color, Vector2f(r.x, r.y + r.height)};
    q[1] = TextVertex{Vector3f(px + qw, py - h, 0.f), color, Vector2f(r.x + r.width, r.y + r.height)};
    q[2] = TextVertex{Vector3f(px + qw, py, 0.f), color, Vector2f(r.x + r.width, r.y)};
    q[3] = TextVertex{Vector3f(px, py, 0.f), color, Vector2f(r.x, r.y)};
    m_MaterialCharacters[size_t(Top().material)].push_back(int32_t(i));
    m_Cursors[i] = Vector2f(px, py);
    m_Widths[i] = qw;
    m_Sizes[i] = h;
    StartWordIfAfterWhitespace(i);
    // The quad, cursor and width are already stored, because WrapLine moves entries up to and
    // including i.
    if (m_Settings.widthLimit > 0.f && m_PenX + qw > m_Settings.widthLimit && !WrapLine(i))
        return false;
    m_PenX += qw;
    m_LineWidth += qw;
    m_WordWidth += qw;
    m_PreviousCharacter = 0;
    return true;
}

// Binary search that depends on the table's order by first, then second code. lower_bound finds
// the first entry not below the key, so a missing pair lands on a neighbour and the equality test
// turns that into 0.
float TextLayoutPass::LookupKerning(uint32_t first, uint32_t second) const
{
    const std::vector<KerningValue>& table = m_Font.KerningValues();
    auto it = std::lower_bound(table.begin(), table.end(), std::make_pair(first, second),
                               [](const KerningValue& k, const std::pair<uint32_t, uint32_t>& key)
                               { return k.first != key.first ? k.first < key.first : k.second < key.second; });
    if (it == table.end() || it->first != first || it->second != second)
        return 0.f;
    return it->value;
}

bool TextLayoutPass::PlaceGlyph(size_t i, uint32_t c)
{
    const TextFormat& top = Top();
    const float s = m_Settings.pixelScale;
    TextRenderInfo info = m_Font.LookupCharacter(c, top.size, top.style, s, m_ErrorFlags);
    const float advance = Snap(m_Font.CharacterAdvance(c, top.size, top.style, s));
    m_Widths[i] = advance;
    Rectf vert = info.vert;
    // Without a glyph picture the quad is flat but as wide as the advance, so it still has a left
    // and right edge for alignToGlyphBounds.
    if (vert.width == 0.f)
    {
        vert.width = advance;
        vert.height = 0.f;
    }
    float left = Snap(vert.x);
    float right = Snap(vert.x + vert.width);
    // The font measures upwards from the baseline and the layout downwards, hence the negation: y
    // 10 with height -12 gives a top of -10 and a bottom of 2.
    float topY = Snap(-vert.y);
    float bottom =
        m_Settings.pixelCorrect ? std::floor(0.5f - (vert.y + vert.height) * s) / s : -(vert.y + vert.height);

    if (m_PreviousCharacter != -1 && !m_Font.KerningValues().empty())
    {
        float k = LookupKerning(uint32_t(m_PreviousCharacter), c);
        if (k != 0.f)
        {
            // Kerning values are in units of the font's own size: -2 at font size 16 becomes -4
            // for text of size 32.
            if (m_Settings.fontSize != 0 && top.size != 0 && m_Font.FontSize() != 0)
                k *= float(top.size) / float(m_Font.FontSize());
            k = Snap(k);
            m_PenX += k;
            m_LineWidth += k;
            m_WordWidth += k;
        }
    }

    Rectf uv = info.uv;
    // With no padding around its characters the quad grows by half a pixel on each side and the uv
    // by half a texel, keeping the two in step. On a texture 256 wide, uv.x moves by 1/512 and the
    // width grows by 1/256. The signs of du and dv make mirrored ranges grow outwards too.
    if (m_Font.CharacterPadding() == 0.f && m_Font.TextureWidth() > 0 && m_Font.TextureHeight() > 0)
    {
        const float half = 0.5f / s;
        left -= half;
        right += half;
        topY -= half;
        bottom += half;
        const float du = (uv.width < 0.f ? -1.f : 1.f) / float(m_Font.TextureWidth());
        const float dv = (uv.height < 0.f ? -1.f : 1.f) / float(m_Font.TextureHeight());
        uv.x -= du / 2.f;
        uv.width += du;
        uv.y -= dv / 2.f;
        uv.height += dv;
    }

    const float u = uv.x, v = uv.y, U = uv.x + uv.width, V = uv.y + uv.height;
    TextVertex* q = Quad(i);
    const ColorRGBA32 color = top.color;
    q[0] = TextVertex{Vector3f(m_PenX + left, m_PenY + topY, 0.f), color, Vector2f()};
    q[1] = TextVertex{Vector3f(m_PenX + right, m_PenY + topY, 0.f), color, Vector2f()};
    q[2] = TextVertex{Vector3f(m_PenX + right, m_PenY + bottom, 0.f), color, Vector2f()};
    q[3] = TextVertex{Vector3f(m_PenX + left, m_PenY + bottom, 0.f), color, Vector2f()};
    if (!info.flipped)
    {
        q[0].uv = Vector2f(u, V);
        q[1].uv = Vector2f(U, V);
        q[2].uv = Vector2f(U, v);
        q[3].uv = Vector2f(u, v);
    }
    else
    {
        // A flipped glyph lies turned in the texture: along the top edge of the quad it is v that
        // changes, while u stays the same.
        q[0].uv = Vector2f(U, v);
        q[1].uv = Vector2f(U, V);
        q[2].uv = Vector2f(u, V);
        q[3].uv = Vector2f(u, v);
    }
    m_MaterialCharacters[size_t(top.material)].push_back(int32_t(i));
    StartWordIfAfterWhitespace(i);
    // The word start has to be settled first, so that a glyph following a space wraps as a new
    // word and does not take the previous one along.
    if (m_Settings.widthLimit > 0.f && m_PenX + advance > m_Settings.widthLimit && !WrapLine(i))
        return false;
    m_PenX += advance;
    m_LineWidth += advance;
    m_WordWidth += advance;
    m_PreviousCharacter = int32_t(c);
    return true;
}

// Never wraps by itself. Spaces may run past the width limit, and the next glyph or image then
// starts the new line.
void TextLayoutPass::PlaceSpace(size_t i)
{
    const TextFormat& top = Top();
    const float advance = Snap(m_Font.CharacterAdvance(' ', top.size, top.style, m_Settings.pixelScale));
    TextVertex* q = Quad(i);
    DegenerateQuad(i);
    q[1].position.x = q[2].position.x = m_PenX + advance;
    m_Widths[i] = advance;
    // Only the first space of a run sets the word end, which lets WrapLine align the line without
    // its trailing spaces.
    if (m_WhitespaceCount == 0)
        m_LastWordEnd = std::ptrdiff_t(i) - 1;
    ++m_WhitespaceCount;
    m_LineWidth += advance;
    m_WordWidth = 0.f;
    m_PenX += advance;
}

bool TextLayoutPass::PlaceTab(size_t i)
{
    if (m_WhitespaceCount == 0)
        m_LastWordEnd = std::ptrdiff_t(i);
    ++m_WhitespaceCount;
    // A tab width of 0 (tab size 0) makes a tab that takes no room.
    const float n = m_TabWidth > 0.f ? std::floor(m_PenX / m_TabWidth) + 1.f : 0.f;
    const float stop = m_TabWidth > 0.f ? Snap(n * m_TabWidth) : m_PenX;
    m_Widths[i] = stop - m_PenX;
    m_PenX = m_LineWidth = stop;
    DegenerateQuad(i);
    m_WordWidth = 0.f;
    if (m_Settings.widthLimit > 0.f && n * m_TabWidth > m_Settings.widthLimit)
        return WrapLine(i);
    return true;
}

bool TextLayoutPass::BreakLine(size_t i)
{
    DegenerateQuad(i);
    m_Widths[i] = 0.f;
    // Aligned before FinishLine, which may cut the line's entries off the arrays.
    AlignLine(m_LineStart, std::ptrdiff_t(i) - 1, std::ptrdiff_t(i));
    m_Widest = std::max(m_Widest, m_LineWidth);
    float advance = 0.f;
    // The range includes the newline, whose size was set from the current format, so an empty line
    // still gets a height.
    if (!FinishLine(m_LineStart, i + 1, advance))
    {
        m_Fits = false;
        return false;
    }
    m_PenX = m_LineWidth = 0.f;
    m_WordWidth = m_WordStartX = 0.f;
    m_WhitespaceCount = 0;
    m_LineStart = m_WordStart = i + 1;
    m_LastWordEnd = std::ptrdiff_t(i) + 1;
    return true;
}

// Ends the line before the current word and carries that word, up to and including i, to the next
// one. False means the finished line was dropped for height and layout must stop.
bool TextLayoutPass::WrapLine(size_t i)
{
    // Alone on its line, a character wider than the limit stays there: wrapping would only
    // put an empty line before it.
    if (i == m_LineStart)
    {
        m_Fits = false;
        return true;
    }
    // The word fills the line from its start, so there is no earlier break. It is split just
    // before i, and the text counts as not fitting.
    if (m_WordStart == m_LineStart)
    {
        m_WordStart = i;
        m_WordWidth = 0.f;
        m_WordStartX = m_PenX;
        m_LastWordEnd = std::ptrdiff_t(i) - 1;
        m_Fits = false;
    }
    AlignLine(m_LineStart, m_LastWordEnd, std::ptrdiff_t(m_WordStart) - 1);
    m_Widest = std::max(m_Widest, m_WordStartX);
    float advance = 0.f;
    if (!FinishLine(m_LineStart, m_WordStart, advance))
        return false;
    // The carried word was placed on the old baseline, so it takes the finished line's advance as
    // well as the shift left. If the word starts at 60 and the pen is at 85, the word moves to 0
    // and the pen to 25.
    OffsetQuads(-m_WordStartX, advance, m_WordStart, i - m_WordStart + 1);
    m_PenX -= m_WordStartX;
    m_LineWidth = m_WordWidth;
    m_WordStartX = 0.f;
    m_LineStart = m_WordStart;
    m_LastWordEnd = std::ptrdiff_t(m_WordStart);
    return true;
}

// Shifts a line so that x 0 is its left edge, centre or right edge. The extent is measured up to
// last, but entries up to lastMoved move, so trailing spaces follow without affecting the measure.
// A line from 0 to 101, centred with pixel snapping at scale 1, moves by -51.
void TextLayoutPass::AlignLine(size_t first, std::ptrdiff_t last, std::ptrdiff_t lastMoved)
{
    if (last < std::ptrdiff_t(first))
        return;
    const float left = m_Settings.alignToGlyphBounds ? Quad(first)[0].position.x : m_Cursors[first].x;
    const float right = m_Settings.alignToGlyphBounds ? Quad(size_t(last))[1].position.x
                                                      : m_Cursors[size_t(last)].x + m_Widths[size_t(last)];
    float offset = 0.f;
    switch (m_Settings.alignment)
    {
    case TextAlignment::kLeft:
        offset = -Snap(left);
        break;
    case TextAlignment::kCenter:
        offset = -Snap((left + right) * 0.5f);
        break;
    case TextAlignment::kRight:
        offset = -Snap(right);
        break;
    default:
        return;
    }
    OffsetQuads(offset, 0.f, first, size_t(lastMoved - std::ptrdiff_t(first) + 1));
}

// Sets the line's height from its largest character, moves it to its baseline and records it.
// Entries from first up to but not including end must still sit on the previous baseline, m_PenY.
bool TextLayoutPass::FinishLine(size_t first, size_t end, float& advance)
{
    float largest = 0.f;
    for (size_t k = first; k < end; ++k)
        largest = std::max(largest, m_Sizes[k]);
    const Metrics m = ScaledMetrics(int32_t(largest));
    const float a = Snap(m.ascent);
    const float d = Snap(m.descent);
    const float lineHeight = Snap(m.lineHeight);
    const float leading = lineHeight - (a - d);
    // The descent is negative below the baseline. With ascent 12, descent -4 and line height 20
    // the leading is 4, so the first baseline is at 12 and, at line spacing 1, the next is 4 + 12
    // + 4 = 20 further down.
    advance = m_Lines.empty() ? a : Snap(m_Settings.lineSpacing * (leading + a - m_PreviousDescent));
    OffsetQuads(0.f, advance, first, end - first);
    m_PenY += advance;

    // Tests the bottom of the descent. Unlike the width limit, a height limit of 0 does not switch
    // the check off.
    if (m_PenY - d > m_Settings.heightLimit)
    {
        m_Fits = false;
        if (!m_Settings.keepOverflowingLines)
        {
            // Cuts all per-character arrays back to the start of this line, including a word being
            // carried over. The material lists keep their stale indices until CompactByMaterial.
            m_Vertices.resize(4 * first);
            m_Cursors.resize(first);
            m_Widths.resize(first);
            m_Sizes.resize(first);
            return false;
        }
    }

    if (m_Settings.alignToGlyphBounds)
    {
        for (size_t k = 4 * first; k < 4 * end; ++k)
        {
            m_MinY = std::min(m_MinY, m_Vertices[k].position.y);
            m_MaxY = std::max(m_MaxY, m_Vertices[k].position.y);
        }
    }
    else
    {
        float topY = m_PenY - a;
        if (m_Font.UseLegacyBoundsCalculation())
            topY -= leading;
        m_MinY = std::min(m_MinY, topY);
        m_MaxY = std::max(m_MaxY, m_PenY - d);
    }
    m_PreviousDescent = d;
    m_Lines.push_back(TextLineRecord{int32_t(first), int32_t(m.lineHeight), m_PenY - a, leading});
    return true;
}

// Moves quads and cursors together, so cursor positions stay in line with the glyphs.
void TextLayoutPass::OffsetQuads(float dx, float dy, size_t first, size_t count)
{
    const size_t end = std::min(first + count, m_Cursors.size());
    for (size_t k = first; k < end; ++k)
    {
        TextVertex* q = Quad(k);
        for (int v = 0; v < 4; ++v)
        {
            q[v].position.x += dx;
            q[v].position.y += dy;
        }
        m_Cursors[k].x += dx;
        m_Cursors[k].y += dy;
    }
}

Rectf TextLayoutPass::ComputeBounds() const
{
    if (m_Lines.empty())
        return Rectf();
    // Uses only values gathered during Run, so it works before or after CompactByMaterial.
    const float y = Snap(m_MinY);
    const float height = Snap(m_MaxY) - y;
    const float widest = Snap(m_Widest);
    switch (m_Settings.alignment)
    {
    case TextAlignment::kLeft:
        return Rectf(RectT<float>(0.f, y, widest, height));
    case TextAlignment::kCenter:
        return Rectf(RectT<float>(-Snap(widest * 0.5f), y, widest, height));
    case TextAlignment::kRight:
        return Rectf(RectT<float>(-widest, y, widest, height));
    default:
        return Rectf(RectT<float>(0.f, y, 0.f, height));
    }
}

// Lists {0, 3} and {1} yield the quads of characters 0, 3 and 1, in that order. Afterwards a
// character index no longer finds its quad, so this must follow Run and happen once.
void TextLayoutPass::CompactByMaterial()
{
    std::vector<TextVertex> compact;
    // Characters of lines dropped for height are gone from the vertex array.
    const size_t quads = m_Vertices.size() / 4;
    for (std::vector<int32_t>& list : m_MaterialCharacters)
    {
        list.erase(std::remove_if(list.begin(), list.end(), [&](int32_t index) { return size_t(index) >= quads; }),
                   list.end());
        for (int32_t index : list)
            compact.insert(compact.end(), Quad(size_t(index)), Quad(size_t(index)) + 4);
    }
    m_Vertices.swap(compact);
}

// Needs Prepare first, which fills m_Links, but not Run, which it calls itself. Links starting in
// dropped text are skipped, and an end beyond the kept text is pulled back to the last cursor.
std::vector<Rectf> TextLayoutPass::CollectLinkRects()
{
    Run();
    CompactByMaterial();
    std::vector<Rectf> rects;
    const int32_t fontSize = m_Font.FontSize();
    const float lineHeight =
        fontSize != 0 ? ScaledMetrics(std::min(fontSize, kLayoutMaxFontSize)).lineHeight : m_Font.LineHeight();
    const float H = std::floor(lineHeight + 0.5f);
    const size_t count = m_Cursors.size();
    for (const TextLinkRange& link : m_Links)
    {
        if (count == 0 || link.start < 0 || size_t(link.start) >= count)
            continue;
        const size_t end = std::min(size_t(std::max(link.end, link.start)), count - 1);
        size_t a = size_t(link.start);
        while (m_Cursors[a].y != m_Cursors[end].y)
        {
            // The last index on a's line: cursors of later lines lie lower.
            size_t lo = a, hi = end;
            while (lo < hi)
            {
                // Rounds up so that the range always shrinks: with lo 4 and hi 5, rounding down
                // would give 4 again and never finish.
                const size_t mid = lo + (hi - lo + 1) / 2;
                if (m_Cursors[mid].y == m_Cursors[a].y)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            const size_t b = lo;
            rects.push_back(
                Rectf(RectT<float>(m_Cursors[a].x, m_Cursors[a].y, m_Cursors[b].x - m_Cursors[a].x + m_Widths[b], H)));
            a = b + 1;
        }
        rects.push_back(
            Rectf(RectT<float>(m_Cursors[a].x, m_Cursors[a].y, m_Cursors[end].x - m_Cursors[a].x + m_Widths[end], H)));
    }
    return rects;
}
