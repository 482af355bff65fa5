// The layout-and-mesh pass of the text components. A first walk over the parsed buffer
// applies markup, resolves every character to a glyph, moves the pen and breaks lines (at
// the last break opportunity of the line, inside a word only when the word alone is too
// wide). A second walk places the lines' baselines, applies the vertical overflow, anchors
// the block in the rectangle, aligns and justifies each line and emits one quad per
// visible character. Auto-size repeats the walks, bisecting the size on a 0.05 grid.
#include "GLR_EventHub.h"
#include "GLR_FontAssetUtilities.h"
#include "GLR_LayoutState.h"
#include "GLR_MaterialManager.h"
#include "GLR_Settings.h"
#include "GLR_SmallHelpers.h"
#include "GLR_SpriteAnimator.h"
#include "GLR_Text.h"
#include "KolviEngine/Debug.h"
#include "ShaderUtilities.h"
#include "TextMeshTables.h"
#include "TextMeshUtilities.h"
#include "xk/format.h"
#include "xk/unicode.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <limits>
#include <vector>

namespace Zavazozizu
{
    namespace
    {
        using KolviEngine::Color32;
        using KolviEngine::Vector2;
        using KolviEngine::Vector3;
        using namespace TextMeshUtilities;
        using KolviEngine::TextCore::GlyphMetrics;
        using KolviEngine::TextCore::GlyphRect;

        constexpr uint32_t kEllipsis = 0x2026, kMissingGlyph = 0x25A1, kSoftHyphen = 0xAD;
        // A kerning pair's lookup flag: the pair's glyphs take no character spacing.
        constexpr int32_t kIgnoreSpacingAdjustments = 256;

        // The class library's Unicode tables (a fixed locale object, never the process's).
        uint32_t ToUpper(uint32_t c)
        {
            return xk::unicode::ToUpper(c);
        }
        uint32_t ToLower(uint32_t c)
        {
            return xk::unicode::ToLower(c);
        }
        bool IsLower(uint32_t c)
        {
            return xk::unicode::IsLower(c);
        }
        bool IsLetterOrDigit(uint32_t c)
        {
            return xk::unicode::IsLetterOrDigit(c);
        }
        // Punctuation: ASCII's, Latin-1's, the general punctuation block and the CJK marks.
        bool IsPunctuation(uint32_t c)
        {
            if (c < 0x80)
                return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
                       (c >= '{' && c <= '~');
            return c == 0xA1 || c == 0xA7 || c == 0xAB || c == 0xB6 || c == 0xB7 || c == 0xBB || c == 0xBF ||
                   (c >= 0x2010 && c <= 0x2027) || (c >= 0x2030 && c <= 0x205E) || (c >= 0x3001 && c <= 0x3003) ||
                   (c >= 0x3008 && c <= 0x3011) || (c >= 0xFF01 && c <= 0xFF0F);
        }

        // The packed second texture coordinate: the fractions of x and y on a 511 grid.
        float PackUV2(float x, float y)
        {
            return std::trunc(x * 511) * 4096 + std::trunc(y * 511);
        }

    } // namespace

    // The records one layout keeps while its stages run (BuildTextMesh and the stages it calls).
    namespace TextLayoutRecords
    {
        // One laid-out element of the first walk, relative to its line's baseline.
        struct Placed
        {
            uint32_t code = 0;
            int32_t sourceIndex = 0;
            int32_t sourceLength = 0;
            Ref<GLR_Character> character;
            Ref<GLR_FontAsset> fontAsset;
            // An inline sprite: its character of the sheet (`character` stays empty).
            bool sprite = false;
            Ref<GLR_SpriteChar> spriteCharacter;
            Ref<GLR_SpriteAsset> spriteAsset;
            int32_t spriteIndex = -1;
            // Drawn from a weight's own typeface (the font's weight table): already bold, so
            // neither thickened nor widened as synthetic bold is.
            bool alternate = false;
            float left = 0, right = 0, top = 0, bottom = 0; // quad, relative to the line's baseline
            float penOrigin = 0;                            // where the pen put the glyph
            float skewTop = 0, skewBottom = 0;
            // The markup transform over the glyph's corners (identity unless `transformed`),
            // and the horizontal scale of its advance.
            bool transformed = false;
            float transform[4] = {1, 0, 0, 1};
            float transformScaleX = 1;
            float ascender = 0, descender = 0;
            float origin = 0, advance = 0;
            // The character spacing its advance took (a kerning pair may take it back), and
            // the markup's and the font's spacing after it.
            float spacing = 0, afterSpacing = 0;
            float scale = 0, pointSize = 0;
            Color32 color;
            // Corner colours: bottom-left, top-left, top-right, bottom-right.
            Color32 corners[4];
            Color32 underlineColor, strikethroughColor, highlightColor;
            int32_t materialIndex = 0;
            float padding = 0;
            int32_t style = 0;
            bool visible = false;
            bool whiteSpace = false;
            int32_t line = 0;
        };

        struct Line
        {
            int32_t first = 0, last = -1;
            float ascender = -32767, descender = 32767;
            float length = 0;
            int32_t spaces = 0;
            int32_t alignment = 257;
            bool endsWithLineFeed = false;
            float lineHeight = -32767; // set by markup
            // The furthest the pen reached before a carriage return on the line sent it back.
            float carriagePen = 0;
            // Markup margins and the width between them (-1: the rectangle's), as the line's
            // drawn characters had them.
            float marginLeft = 0, marginRight = 0, width = -1;
            // No-break spaces: spaces that justification spreads as letters.
            int32_t controlCharacters = 0;
            float baseline = 0;
            // Page mode: the page of the line, and whether a page tag starts a page with it.
            int32_t page = 0;
            bool pageBreakBefore = false;
        };

        struct PassResult
        {
            bool widthOverflow = false;
            bool heightOverflow = false;
        };

        // The break opportunity the line returns to when a word does not fit.
        // Justification: the soft hyphen, zero-width space and word joiner stay where they are;
        // a tab or a space separator (the no-break space aside) takes the space share.
        bool TakesNoJustifyGap(uint32_t code)
        {
            return code == 0xAD || code == 0x200B || code == 0x2060;
        }
        bool TakesSpaceGap(uint32_t code)
        {
            return code == '\t' || (code >= 0x20 && code != 0x85 && code != 0xA0 && code != 0x2028 && code != 0x2029 &&
                                    IsWhiteSpace(code));
        }

        struct WrapPoint
        {
            int32_t inputIndex = -1;
            int32_t characterCount = -1;
            GLR_LayoutState state;
        };
    } // namespace TextLayoutRecords
    using namespace TextLayoutRecords;

    namespace
    {
        // Makes `p` the ellipsis character of `font`, in its place and at its scale.
        void SetToEllipsis(Placed& p, const Ref<GLR_Character>& ellipsis, const Ref<GLR_FontAsset>& font, float pad)
        {
            const GlyphMetrics em = ellipsis->get_glyph()->get_metrics();
            p.code = kEllipsis;
            p.character = ellipsis;
            p.fontAsset = font;
            p.sprite = false;
            p.materialIndex = 0;
            p.left = p.origin + (em.get_horizontalBearingX() - pad) * p.scale;
            p.right = p.origin + (em.get_horizontalBearingX() + em.get_width() + pad) * p.scale;
            p.top = (em.get_horizontalBearingY() + pad) * p.scale;
            p.bottom = (em.get_horizontalBearingY() - em.get_height() - pad) * p.scale;
            p.advance = p.origin + em.get_horizontalAdvance() * p.scale;
            p.visible = true;
        }
        // The second texture coordinate across the line or the whole text, as the component's
        // modes ask (the packed fraction; the distance-field scale stays).
        void MapSecondUVs(GLR_Text& t, GLR_TextInfo& info, const std::vector<Placed>& placed)
        {
            const Vector2 gMin = t.m_geometryBounds.min, gMax = t.m_geometryBounds.max;
            auto ratio = [](float v, float lo, float hi) { return hi - lo != 0 ? (v - lo) / (hi - lo) : 0.0f; };
            // Each of the two spans would follow the other: the vertical one keeps the quad's own
            // values. Said once a layout, not once a character.
            if (t.m_uvHorizontalMode == TextureMappingOptions::MatchAspect &&
                t.m_uvVerticalMode == TextureMappingOptions::MatchAspect && info.characterCount > 0)
                KolviEngine::Debug::LogWarning(
                    u"The texture mapping cannot match the aspect both horizontally and vertically: the vertical mapping keeps the quad's own values."_s);
            for (int32_t c = 0; c < info.characterCount; ++c)
            {
                const GLR_CharacterInfo& ci = (*info.characterInfo)[c];
                if (!ci.isVisible || placed[size_t(c)].sprite)
                    continue;
                const GLR_LineInfo& li = (*info.lineInfo)[ci.lineNumber];
                const float lineMinX = (*info.characterInfo)[li.firstCharacterIndex].bottomLeft.x;
                const float lineMaxX = (*info.characterInfo)[li.lastVisibleCharacterIndex].topRight.x;
                const float u0 = std::fmod(t.m_uvLineShift * float(ci.lineNumber), 1.0f);
                const float aspect = ci.topRight.y - ci.bottomLeft.y != 0
                                         ? (ci.topRight.x - ci.bottomLeft.x) / (ci.topRight.y - ci.bottomLeft.y)
                                         : 1;
                float yb = 0, yt = 1;
                switch (t.m_uvVerticalMode)
                {
                case TextureMappingOptions::Line:
                    yb = ratio(ci.bottomLeft.y, li.descender, li.ascender);
                    yt = ratio(ci.topLeft.y, li.descender, li.ascender);
                    break;
                case TextureMappingOptions::Paragraph:
                    yb = ratio(ci.bottomLeft.y, gMin.y, gMax.y);
                    yt = ratio(ci.topLeft.y, gMin.y, gMax.y);
                    break;
                default:
                    break;
                }
                float xl = 0, xr = 1;
                switch (t.m_uvHorizontalMode)
                {
                case TextureMappingOptions::Line:
                    if (t.m_textAlignment == TextAlignmentOptions::Justified)
                    {
                        xl = u0 + ratio(ci.bottomLeft.x, gMin.x, gMax.x);
                        xr = u0 + ratio(ci.topRight.x, gMin.x, gMax.x);
                    }
                    else
                    {
                        xl = u0 + ratio(ci.bottomLeft.x, lineMinX, lineMaxX);
                        xr = u0 + ratio(ci.topRight.x, lineMinX, lineMaxX);
                    }
                    break;
                case TextureMappingOptions::Paragraph:
                    xl = u0 + ratio(ci.bottomLeft.x, gMin.x, gMax.x);
                    xr = u0 + ratio(ci.topRight.x, gMin.x, gMax.x);
                    break;
                case TextureMappingOptions::MatchAspect:
                {
                    // Square texels: the horizontal span follows the vertical one.
                    const float side = (1 - (yb + yt) * aspect) / 2;
                    xl = u0 + yb * aspect + side;
                    xr = u0 + side + yt * aspect;
                    break;
                }
                default:
                    break;
                }
                if (t.m_uvVerticalMode == TextureMappingOptions::MatchAspect && aspect != 0)
                {
                    const float side = (1 - (xl + xr) / aspect) / 2;
                    yb = xl / aspect + side;
                    yt = side + xr / aspect;
                }
                const float dx = std::trunc(xl), dy = std::trunc(yb);
                xl -= dx, xr -= dx, yb -= dy, yt -= dy;
                GLR_MeshInfo& mesh = (*info.meshInfo)[ci.materialReferenceIndex];
                const int32_t v = ci.vertexIndex;
                const float packed[4] = {PackUV2(xl, yb), PackUV2(xl, yt), PackUV2(xr, yt), PackUV2(xr, yb)};
                for (int32_t corner = 0; corner < 4; ++corner)
                    mesh.uvs2->set_Item(v + corner, Vector2(packed[corner], mesh.uvs2->get_Item(v + corner).y));
            }
        }

        // The record of a placed element, moved by its line's offset (x) and baseline (y).
        GLR_CharacterInfo CharacterRecord(const Placed& p, const Ref<Material>& material, int32_t line, int32_t page,
                                          float dx, float y)
        {
            GLR_CharacterInfo ci;
            ci.character = char16_t(p.code < 0x10000 ? p.code : 0xFFFD);
            ci.index = p.sourceIndex;
            ci.stringLength = p.sourceLength;
            ci.textElement = p.sprite ? Ref<GLR_TextElement>(p.spriteCharacter) : Ref<GLR_TextElement>(p.character);
            ci.elementType = p.sprite ? GLR_TextElementType::Sprite : GLR_TextElementType::Character;
            ci.spriteAsset = p.spriteAsset;
            ci.spriteIndex = p.sprite ? p.spriteIndex : -1;
            ci.fontAsset = p.fontAsset;
            ci.materialReferenceIndex = p.materialIndex;
            ci.material = material;
            ci.usesAlternateTypeface = p.alternate;
            ci.pointSize = p.pointSize;
            ci.lineNumber = line;
            ci.pageNumber = page;
            ci.bottomLeft = Vector3(p.left + p.skewBottom + dx, p.bottom + y, 0);
            ci.topLeft = Vector3(p.left + p.skewTop + dx, p.top + y, 0);
            ci.topRight = Vector3(p.right + p.skewTop + dx, p.top + y, 0);
            ci.bottomRight = Vector3(p.right + p.skewBottom + dx, p.bottom + y, 0);
            if (p.transformed)
            {
                // Rotated or scaled markup turns the corners about the glyph's centre.
                const Vector3 centre = (ci.topRight + ci.bottomLeft) * 0.5f;
                for (Vector3* c : {&ci.bottomLeft, &ci.topLeft, &ci.topRight, &ci.bottomRight})
                {
                    const float x = c->x - centre.x, yy = c->y - centre.y;
                    *c = Vector3(centre.x + p.transform[0] * x + p.transform[1] * yy,
                                 centre.y + p.transform[2] * x + p.transform[3] * yy, c->z);
                }
            }
            ci.origin = p.origin + dx;
            ci.xAdvance = p.advance + dx;
            ci.ascender = p.ascender + y;
            ci.baseLine = y;
            ci.descender = p.descender + y;
            ci.aspectRatio = ci.topLeft.y - ci.bottomLeft.y != 0
                                 ? (ci.topRight.x - ci.bottomLeft.x) / (ci.topLeft.y - ci.bottomLeft.y)
                                 : 0;
            ci.scale = p.scale;
            ci.color = p.color;
            ci.underlineColor = p.underlineColor;
            ci.strikethroughColor = p.strikethroughColor;
            ci.highlightColor = p.highlightColor;
            ci.style = p.style;
            return ci;
        }

        void ReverseQuads(GLR_TextInfo& info, const std::vector<Placed>& placed)
        {
            // Every material's quads, characters and decorations alike, last first; the records
            // follow their quads. The triangles of quad q stay on vertices 4q..4q+3.
            const int32_t materials = std::min(info.materialCount, info.meshInfo->get_Length());
            for (int32_t m = 0; m < materials; ++m)
            {
                GLR_MeshInfo& mesh = (*info.meshInfo)[m];
                const int32_t quads = mesh.vertexCount / 4;
                mesh.SortGeometry(GLR_VertexSortingOrder::Reverse);
                for (int32_t c = 0; c < info.characterCount; ++c)
                {
                    GLR_CharacterInfo& ci = (*info.characterInfo)[c];
                    if (placed[size_t(c)].visible && ci.materialReferenceIndex == m)
                        ci.vertexIndex = 4 * (quads - 1 - ci.vertexIndex / 4);
                }
            }
        }
    } // namespace

    // What the stages of one layout share: the request and its limits, the records, the
    // auto-size state, and what the anchoring hands to the records' emission.
    struct GLR_Text::MeshBuild
    {
        bool buildMesh = false;
        float width = 0;
        bool unlimitedWidth = false;
        float W = 0, H = 0;
        const FaceInfo* face = nullptr;
        float pointSize = 1;
        Ref<GLR_Settings> settings;
        VertexGradient gradient;
        bool searchSize = false;
        std::vector<Placed> placed;
        std::vector<Line> lines;
        // Linked mode: the first character that did not fit (-1: everything fitted).
        int32_t linkedFrom = -1;
        // Auto-size's line-spacing reduction (0 or negative, down to lineSpacingReductionLimit).
        float lineAdjust = 0;
        PassResult result;
        // A soft hyphen became the hyphen its line breaks at: lay out again.
        bool passAgain = false;
        // Set by AnchorBlock.
        float innerLeft = 0, innerRight = 0;
        int32_t pageCount = 1, shownPage = 0;
        float topAscender = 0, bottomDescender = 0, originY = 0;
        int32_t count = 0;
        Ref<KolviEngine::Transform> transform;
        float pixelScale = 1, distanceFieldScale = 1, charWidthAdjustment = 0;
        bool snap = false;
        int32_t wordLimit = 0;
        // Set by EmitLines.
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        float widest = 0, sourceLineWidth = 0;
        // The last pass's base scale and the face's line gap (for the line records' heights).
        float s0 = 0, lineGap = 0;
        int32_t wordCount = 0;
        bool wordOpen = false;
        int32_t wordFirst = 0;
    };

    // One pass's walk: the markup state, the last break opportunity and the element being
    // placed.
    struct GLR_Text::LayoutPass
    {
        std::vector<Line>* lines = nullptr;
        float size = 0, charWidthAdjustment = 0;
        float s0 = 0, gap = 0;
        GLR_LayoutState st;
        WrapPoint wrap;
        bool firstWordOfLine = true;
        // Set once a word was wider than its line: the text breaks between any two characters
        // until the next break opportunity of its own.
        bool characterWrapping = false;
        Placed element;

        // The character `code` (element `index`) draws as and the font asset it comes from: the
        // element's font and its own fallbacks, the component's sprite sheet, the settings'
        // fallback and default fonts, the settings' default sprite sheet, then the missing-glyph
        // character and at last a space. False when the element needs nothing more: a sprite
        // took its place, or no font draws even a space.
        bool ResolveCharacter(GLR_Text& text, MeshBuild& b, uint32_t code, bool hidden, int32_t index,
                              Ref<GLR_Character>& character, Ref<GLR_FontAsset>& from);
        // Keeps the place after the character at `at` (element `index`) as where the line may
        // break: a space or a hyphen where wrapping or a cutting overflow mode may use it, a
        // CJK character the line-breaking rules let a line end after, or any character while a
        // word too long for its line breaks between its characters.
        void NoteBreakOpportunity(const GLR_Text& text, const GLR_ParsedChar* buffer, int32_t bufferLength, int32_t at,
                                  int32_t index, uint32_t code);
        // Moves the pen past the element just placed (`advance`: its glyph's, scaled): to the
        // next tab stop, by a monospace cell, or by the glyph's advance, with the spacings.
        void AdvancePen(const GLR_Text& text, uint32_t code, const Ref<GLR_FontAsset>& from, float elementScale,
                        float advance, bool syntheticBold, float kernAdvance, float monoShift, bool hidden,
                        bool noSpacing)
        {
            const float penBefore = st.penX;
            // A soft hyphen has no width where the line does not break at it.
            if (code == kSoftHyphen)
                elementScale = advance = 0;
            // The character spacing this element adds (none where a kerning pair ignores it).
            const float spacing = noSpacing || code == 9 ? 0.0f : elementScale * text.m_characterSpacing;
            element.spacing = (1 - charWidthAdjustment) * spacing;
            element.afterSpacing = code == 9 ? 0.0f
                                             : (1 - charWidthAdjustment) *
                                                   (st.tagCharacterSpacing + elementScale * from->normalSpacingOffset);
            if (code == 9)
            {
                const float tab = from->m_FaceInfo.tabWidth * float(from->tabSize) * elementScale;
                if (tab > 0)
                {
                    const float t = tab * std::ceil(st.penX / tab);
                    st.penX = st.penX < t ? t : st.penX + tab;
                }
            }
            else if (st.tagMonospace != 0)
            {
                // The cell's width from where it began, the centring shift taken back.
                st.penX += (1 - charWidthAdjustment) * (st.tagCharacterSpacing + st.tagMonospace - monoShift + spacing +
                                                        elementScale * from->normalSpacingOffset);
                if (element.whiteSpace)
                    st.penX += elementScale * text.m_wordSpacing;
            }
            else
            {
                const float boldExtra = syntheticBold ? advance * from->boldSpacing * 0.01f : 0.0f;
                // A scale markup widens the advance; without one its term is exactly 0, so
                // unscaled text advances to the same bits as it did.
                const float scaledExtra = (element.transformScaleX - 1) * (advance + boldExtra);
                st.penX +=
                    (1 - charWidthAdjustment) * (st.tagCharacterSpacing + kernAdvance + advance + boldExtra +
                                                 scaledExtra + spacing + elementScale * from->normalSpacingOffset);
                if (element.whiteSpace)
                    st.penX += elementScale * text.m_wordSpacing;
            }
            // A character before the first shown one holds no place on the line.
            if (hidden)
            {
                st.penX = penBefore;
                element.spacing = element.afterSpacing = 0;
            }
        }

        // A kerning pair of the character before (of font `from`, on this line or the last) and
        // `character`: its first glyph's adjustments move the one before (its quad, and its
        // advance with the pen), the second's this one (`placement` and `raise` for its quad,
        // `advance` for its pen). True when the pair ignores spacing: the character spacing
        // is taken from both glyphs.
        bool Kern(std::vector<Placed>& placed, const Ref<GLR_FontAsset>& from, const Ref<GLR_Character>& character,
                  float e, float& placement, float& raise, float& advance)
        {
            Placed& prev = placed.back();
            if (prev.sprite || prev.fontAsset.raw() != from.raw() || !prev.character.raw())
                return false;
            Ref<GLR_GlyphPairAdjustmentRecord> r =
                from->FindPairAdjustment(prev.character->get_glyphIndex(), character->get_glyphIndex());
            if (!r.raw())
                return false;
            const float narrow = 1 - charWidthAdjustment;
            const GLR_GlyphValueRecord& first = r->m_FirstAdjustmentRecord.m_GlyphValueRecord;
            const GLR_GlyphValueRecord& second = r->m_SecondAdjustmentRecord.m_GlyphValueRecord;
            const bool ignoreSpacing = (r->m_FeatureLookupFlags & kIgnoreSpacingAdjustments) != 0;
            const float dx = first.m_XPlacement * prev.scale * narrow, dy = first.m_YPlacement * prev.scale;
            prev.left += dx, prev.right += dx, prev.penOrigin += dx;
            prev.top += dy, prev.bottom += dy;
            const float penShift = first.m_XAdvance * prev.scale * narrow - (ignoreSpacing ? prev.spacing : 0.0f);
            if (ignoreSpacing)
                prev.spacing = 0;
            prev.advance += penShift;
            // A line that broke after the glyph before starts at its indent all the same.
            if (prev.line == element.line)
                st.penX += penShift;
            placement = second.m_XPlacement * e * narrow;
            raise = second.m_YPlacement * e;
            advance = second.m_XAdvance * e;
            return ignoreSpacing;
        }

        void KeepBreak(int32_t at, int32_t index)
        {
            wrap.inputIndex = at;
            wrap.characterCount = index;
            wrap.state = st;
            firstWordOfLine = false;
        }

        // Ends the line at `lastIndex` and opens the next.
        void CloseLine(int32_t lastIndex, bool lineFeed)
        {
            Line& l = lines->back();
            l.last = lastIndex;
            l.endsWithLineFeed = lineFeed;
            l.lineHeight = st.tagLineHeight;
            Line next;
            next.first = lastIndex + 1;
            next.alignment = st.lineAlignment;
            lines->push_back(next);
            firstWordOfLine = true;
            wrap = WrapPoint();
            st.penX = st.markupIndent + (lineFeed ? st.markupLineIndent : 0);
        }
    };

    void GLR_Text::AppendCharacterQuad(int32_t index, const GLR_QuadLook& look)
    {
        AppendQuad(index, look, m_isVolumetricText);
    }

    void GLR_Text::AppendSpriteQuad(int32_t index, const GLR_QuadLook& look)
    {
        AppendQuad(index, look, false);
    }

    void GLR_Text::AppendQuad(int32_t index, const GLR_QuadLook& look, bool volumetric)
    {
        GLR_CharacterInfo& ci = (*m_textInfo->characterInfo)[index];
        GLR_MeshInfo& mesh = (*m_textInfo->meshInfo)[ci.materialReferenceIndex];
        ci.vertexIndex = mesh.vertexCount;
        const Vector3 zero(0, 0, 0);
        const Vector3 corners[4] = {ci.isVisible ? ci.bottomLeft : zero, ci.isVisible ? ci.topLeft : zero,
                                    ci.isVisible ? ci.topRight : zero, ci.isVisible ? ci.bottomRight : zero};
        // A volumetric character: the same quad again one font size deeper, closed by four
        // sides (front face, sides, back face), its back in pale yellow.
        const int32_t layers = volumetric ? 2 : 1;
        for (int32_t layer = 0; layer < layers; ++layer)
        {
            const Vector3 depth = layer == 1 && ci.isVisible ? Vector3(0, 0, m_fontSize * ci.scale) : zero;
            for (const Vector3& v : corners)
            {
                mesh.vertices->Add(v + depth);
                mesh.normals->Add(GLR_MeshInfo::defaultNormal);
                mesh.tangents->Add(GLR_MeshInfo::defaultTangent);
            }
            mesh.uvs0->Add(look.uvMin);
            mesh.uvs0->Add(Vector2(look.uvMin.x, look.uvMax.y));
            mesh.uvs0->Add(look.uvMax);
            mesh.uvs0->Add(Vector2(look.uvMax.x, look.uvMin.y));
            // The corners' packed texture coordinates: PackUV of (0, 0), (0, 1), (1, 1), (1, 0).
            mesh.uvs2->Add(Vector2(0, look.sdfScale));
            mesh.uvs2->Add(Vector2(511, look.sdfScale));
            mesh.uvs2->Add(Vector2(511 * 4096 + 511, look.sdfScale));
            mesh.uvs2->Add(Vector2(511 * 4096, look.sdfScale));
            for (const Color32& corner : look.corners)
                mesh.colors32->Add(layer == 0 ? corner : Color32(255, 255, 128, 255));
        }
        const int32_t b = mesh.vertexCount;
        if (volumetric)
            for (int32_t t : {0, 1, 2, 2, 3, 0, 4, 5, 1, 1, 0, 4, 3, 2, 6, 6, 7, 3,
                              1, 5, 6, 6, 2, 1, 4, 0, 3, 3, 7, 4, 7, 6, 5, 5, 4, 7})
                mesh.triangles->Add(b + t);
        else
            for (int32_t t : {0, 1, 2, 2, 3, 0})
                mesh.triangles->Add(b + t);
        mesh.vertexCount += 4 * layers;
    }

    Vector2 GLR_Text::BuildTextMesh(bool buildMesh, float width, float height, float measureSize, bool skipAutoSize)
    {
        if (!m_fontAsset)
        {
            KolviEngine::Debug::LogWarning(System::String::Concat(u"Unable to lay out text object "_s,
                                                                  xk::FormatInteger(GetInstanceID(), 4, nullptr),
                                                                  u": it has no font asset."_s),
                                           this);
            return Vector2(0, 0);
        }
        // A font asset whose tables cannot be built has nothing to lay out with.
        if (!m_fontAsset->get_characterLookupTable().raw())
            return Vector2(0, 0);
        if (!m_textInfo.raw())
            m_textInfo = xk::New<GLR_TextInfo>(Ref<System::Object>(this));
        if (!m_materialReferences.raw())
        {
            m_materialReferences = xk::Array<MaterialReference>::New(4);
            m_materialIndexById = xk::New<xk::Dictionary<int32_t, int32_t>>();
        }
        // The animations' copies of the last layout go stale; markup starts them again.
        if (buildMesh && m_spriteAnimator)
            m_spriteAnimator->StopAllAnimations();
        m_textInfo->Clear();
        const bool empty = !m_internalCharacters.raw() || m_internalCharacters->get_Length() == 0 ||
                           (*m_internalCharacters)[0].unicode == 0;
        if (empty)
        {
            m_textInfo->ClearMeshInfo();
            m_textInfo->materialCount = 1;
            m_geometryBounds = Extents(Vector2(0, 0), Vector2(0, 0));
            m_topCapHeight = 0;
            if (buildMesh)
                m_preferredWidthCache = m_preferredHeightCache = 0;
            return Vector2(0, 0);
        }

        const bool unlimitedWidth = width <= 0 || (!buildMesh && width <= 0);
        const float W = unlimitedWidth ? std::numeric_limits<float>::infinity() : width + 0.0001f;
        const float H = height <= 0 ? std::numeric_limits<float>::infinity() : height + 0.0001f;
        const FaceInfo& face = m_fontAsset->m_FaceInfo;
        const float pointSize = face.pointSize > 0 ? float(face.pointSize) : 1;
        Ref<GLR_Settings> settings = GLR_Settings::GetSettings();

        MeshBuild b;
        std::vector<Placed>& placed = b.placed;
        std::vector<Line>& lines = b.lines;
        float usedSize = m_fontSize;

        const int32_t& linkedFrom = b.linkedFrom;
        // The vertex gradient's corners: the preset's when one is set.
        const VertexGradient gradient =
            m_gradientPreset ? VertexGradient{m_gradientPreset->topLeft, m_gradientPreset->topRight,
                                              m_gradientPreset->bottomLeft, m_gradientPreset->bottomRight}
                             : m_vertexGradient;
        float& lineAdjust = b.lineAdjust;
        // The auto-size search runs for the mesh and for a measurement that asks for it; a
        // pass without it lays everything out at its size.
        const bool searchSize = m_enableAutoSizing && (buildMesh || !skipAutoSize);
        b.buildMesh = buildMesh;
        b.width = width;
        b.unlimitedWidth = unlimitedWidth;
        b.W = W;
        b.H = H;
        b.face = &face;
        b.pointSize = pointSize;
        b.settings = settings;
        b.gradient = gradient;
        b.searchSize = searchSize;
        m_firstOverflowIndex = -1;
        m_usesBold = false;
        if (searchSize)
        {
            // A measurement searches down from the size it is asked at (auto-size's largest).
            float size = !buildMesh && measureSize > 0
                             ? measureSize
                             : std::min(std::max(m_fontSizeBase, m_fontSizeMin), m_fontSizeMax);
            float lower = m_fontSizeMin, upper = m_fontSizeMax, narrowing = 0;
            // Size steps give up 20 passes after the last narrowing or line-spacing step, which
            // each take as many passes as their limits need; the overall cap only guards against
            // absurd stored limits.
            constexpr int32_t kSizePasses = 20, kMostPasses = 1000;
            int32_t sizePasses = 0;
            for (int32_t pass = 1;; ++pass, ++sizePasses)
            {
                m_firstOverflowIndex = -1;
                LayOutPass(b, size, narrowing);
                const PassResult r = b.result;
                usedSize = size;
                const bool overflow = r.widthOverflow || r.heightOverflow;
                if (pass >= kMostPasses)
                    break;
                if (overflow)
                {
                    // Too tall: first bring the lines closer, down to the limit.
                    if (r.heightOverflow && lineAdjust > m_lineSpacingMax && lines.size() > 1)
                    {
                        lineAdjust -= 1;
                        sizePasses = -1;
                        continue;
                    }
                    if (r.widthOverflow && !r.heightOverflow && narrowing < m_charWidthMaxAdj / 100)
                    {
                        narrowing += 0.01f;
                        sizePasses = -1;
                        continue;
                    }
                    if (size <= m_fontSizeMin || sizePasses >= kSizePasses)
                        break;
                    upper = size;
                    size -= std::max((size - lower) / 2, 0.05f);
                    size = std::trunc(std::max(size, m_fontSizeMin) * 20 + 0.5f) / 20;
                    continue;
                }
                if (upper - lower > 0.051f && size < m_fontSizeMax && sizePasses < kSizePasses)
                {
                    lower = size;
                    size += std::max((upper - size) / 2, 0.05f);
                    size = std::trunc(std::min(size, m_fontSizeMax) * 20 + 0.5f) / 20;
                    continue;
                }
                break;
            }
            // The measured size is never kept: the next rebuild searches again.
            if (buildMesh)
                m_fontSize = usedSize;
        }
        else
        {
            // A measurement is asked at its own size (auto-size measures at its maximum).
            if (!buildMesh && measureSize > 0)
                usedSize = measureSize;
            else
                usedSize =
                    m_enableAutoSizing ? std::min(std::max(m_fontSizeBase, m_fontSizeMin), m_fontSizeMax) : m_fontSize;
            LayOutPass(b, usedSize, 0);
        }
        m_lineSpacingReduction = lineAdjust;

        // Linked mode: what did not fit is the linked component's text, from that character on.
        if (buildMesh && m_overflowMode == TextOverflowModes::Linked && m_overflowTarget)
        {
            if (linkedFrom >= 0)
            {
                m_overflowTarget->set_text(m_text);
                m_overflowTarget->set_firstShownCharacter(linkedFrom);
            }
            else
                m_overflowTarget->set_text(System::String::Empty);
            m_overflowTarget->RebuildNow();
        }

        AnchorBlock(b);
        EmitLines(b);
        EmitDecorations(b);
        GLR_TextInfo& info = *m_textInfo;
        const int32_t count = b.count;
        int32_t& wordCount = b.wordCount;
        const float minX = b.minX, minY = b.minY, maxX = b.maxX, maxY = b.maxY;
        const float widest = b.widest;
        const float topAscender = b.topAscender, bottomDescender = b.bottomDescender;
        // A text without words still answers one (empty) word.
        if (wordCount == 0 && count > 0)
        {
            if (info.wordInfo->get_Length() < 1)
                GLR_TextInfo::Resize(info.wordInfo, 1);
            (*info.wordInfo)[0] = GLR_WordInfo{0, -1, 0};
            wordCount = 1;
        }
        info.wordCount = wordCount;
        m_fontScale = placed.empty() ? 0 : placed.back().scale;
        m_elementFontAsset = placed.empty() ? m_fontAsset : placed.back().fontAsset;
        if (!(minX <= maxX))
            m_geometryBounds = Extents(Vector2(0, 0), Vector2(0, 0));
        else
        {
            m_geometryBounds = Extents(Vector2(minX, minY), Vector2(maxX, maxY));
        }
        if (buildMesh)
        {
            if (m_uvHorizontalMode != TextureMappingOptions::Character ||
                m_uvVerticalMode != TextureMappingOptions::Character)
                MapSecondUVs(*this, info, placed);
            if (m_reverseQuadOrder != 0 && !m_isVolumetricText)
                ReverseQuads(info, placed);
        }
        const float renderedHeight = lines.empty() ? 0 : topAscender - bottomDescender;
        // Positive margins only, and a hundredth up so a measured size never rounds the text
        // into a wrap.
        auto measured = [](float size, float before, float after)
        { return std::trunc((size + std::max(before, 0.0f) + std::max(after, 0.0f)) * 100 + 1) / 100; };
        return Vector2(measured(widest, m_margin.x, m_margin.z), measured(renderedHeight, m_margin.y, m_margin.w));
    }

    namespace
    {
        // The material the glyph draws with (a fallback font's own, or one matching the
        // current material), its padding, and one more reference to it.
        void AssignGlyphMaterial(GLR_Text& t, const Ref<GLR_Settings>& settings, const GLR_LayoutState& st, Placed& p,
                                 const Ref<GLR_FontAsset>& from)
        {
            p.materialIndex = st.elementMaterialIndex;
            if (from.raw() != st.elementFontAsset.raw() && from->material)
            {
                // With the settings' preset matching, the fallback font's characters keep
                // the current material's look over their own atlas.
                Ref<Material> material = from->material;
                if (settings && settings->m_matchMaterialPreset && st.elementMaterial)
                    material = GLR_MaterialManager::GetFallbackMaterial(st.elementMaterial, from->material);
                const int32_t before = t.m_materialIndexById->get_Count();
                p.materialIndex = MaterialReference::AddMaterialReference(material, from, t.m_materialReferences,
                                                                          t.m_materialIndexById);
                MaterialReference& added = (*t.m_materialReferences)[p.materialIndex];
                if (t.m_materialIndexById->get_Count() != before)
                    added.padding = ShaderUtilities::GetPadding(material, t.m_enableExtraPadding, t.m_usesBold);
                added.isFallbackMaterial = true;
                added.fallbackMaterial = st.elementMaterial;
            }
            else if (p.materialIndex != 0 && (*t.m_materialReferences)[p.materialIndex].padding == 0)
                (*t.m_materialReferences)[p.materialIndex].padding =
                    ShaderUtilities::GetPadding(st.elementMaterial, t.m_enableExtraPadding, t.m_usesBold);
            // A mesh holds at most 16383 quads (65532 vertices in 16-bit indices): a material
            // that has that many drawn characters already goes on in a copy of itself, the
            // same copy in every layout.
            const bool takesQuad = !IsWhiteSpace(p.code) && p.code != 0x200B;
            if (takesQuad)
                while ((*t.m_materialReferences)[p.materialIndex].referenceCount >= GLR_Text::kMaxQuadsPerMesh)
                {
                    const MaterialReference full = (*t.m_materialReferences)[p.materialIndex];
                    if (!full.material)
                        break;
                    Ref<Material> next;
                    if (!t.m_splitMaterials.raw())
                        t.m_splitMaterials = xk::New<xk::Dictionary<int32_t, Ref<Material>>>();
                    if (!t.m_splitMaterials->TryGetValue(full.material->GetInstanceID(), next) || !next)
                    {
                        next = xk::New<Material>(full.material);
                        next->set_shaderKeywords(full.material->get_shaderKeywords());
                        t.m_splitMaterials->set_Item(full.material->GetInstanceID(), next);
                    }
                    p.materialIndex = MaterialReference::AddMaterialReference(
                        next, full.fontAsset, t.m_materialReferences, t.m_materialIndexById);
                    MaterialReference& split = (*t.m_materialReferences)[p.materialIndex];
                    split.padding = full.padding;
                    split.isFallbackMaterial = full.isFallbackMaterial;
                    split.fallbackMaterial = full.fallbackMaterial;
                }
            p.padding = (*t.m_materialReferences)[p.materialIndex].padding;
            if (takesQuad)
                ++(*t.m_materialReferences)[p.materialIndex].referenceCount;
        }

        // The glyph's colour and corner colours (vertex gradient, gradient tag) and its
        // decoration colours.
        void ColorGlyph(const GLR_Text& t, const VertexGradient& gradient, const GLR_LayoutState& st, Placed& p)
        {
            p.color = t.m_ignoreColorTags ? Color32(t.m_fontColor) : st.markupColor;
            // The quad is never more opaque than the component's own colour.
            Color32 capped = p.color;
            capped.a = std::min(capped.a, Color32(t.m_fontColor).a);
            for (Color32& corner : p.corners)
                corner = capped;
            if (t.m_vertexGradientEnabled && (t.m_ignoreColorTags || st.colorStack.index <= 1))
            {
                // The gradient's corners times the colour, in bottom-left, top-left,
                // top-right, bottom-right order.
                const KolviEngine::Color c(capped);
                const KolviEngine::Color k[4] = {gradient.bottomLeft, gradient.topLeft, gradient.topRight,
                                                 gradient.bottomRight};
                auto byte = [](float v) { return uint8_t(std::min(std::max(v, 0.0f), 1.0f) * 255.0f); };
                for (int v = 0; v < 4; ++v)
                    p.corners[v] =
                        Color32(byte(c.r * k[v].r), byte(c.g * k[v].g), byte(c.b * k[v].b), byte(c.a * k[v].a));
            }
            p.underlineColor = st.underlineColor;
            p.strikethroughColor = st.strikethroughColor;
            p.highlightColor = st.highlightColor;
            if (st.colorGradientTag)
            {
                const GLR_ColorGradient& g = *st.colorGradientTag;
                const KolviEngine::Color k[4] = {g.bottomLeft, g.topLeft, g.topRight, g.bottomRight};
                // Products in floating point, back to bytes clamped and truncated.
                auto byte = [](float v) { return uint8_t(std::min(std::max(v, 0.0f), 1.0f) * 255.0f); };
                for (int v = 0; v < 4; ++v)
                {
                    const KolviEngine::Color c(p.corners[v]);
                    p.corners[v] =
                        Color32(byte(c.r * k[v].r), byte(c.g * k[v].g), byte(c.b * k[v].b), byte(c.a * k[v].a));
                }
            }
        }
    } // namespace

    void GLR_Text::LayOutPass(MeshBuild& b, float size, float charWidthAdjustment)
    {
        const bool buildMesh = b.buildMesh;
        const float width = b.width;
        const bool unlimitedWidth = b.unlimitedWidth;
        const float H = b.H;
        const FaceInfo& face = *b.face;
        const float pointSize = b.pointSize;
        std::vector<Placed>& placed = b.placed;
        std::vector<Line>& lines = b.lines;
        int32_t& linkedFrom = b.linkedFrom;
        const float lineAdjust = b.lineAdjust;
        PassResult& result = b.result;
        result = PassResult();
        linkedFrom = -1;
        placed.clear();
        lines.clear();
        LayoutPass lp;
        lp.lines = &lines;
        lp.size = size;
        lp.charWidthAdjustment = b.charWidthAdjustment = charWidthAdjustment;
        const float s0 = lp.s0 = size / pointSize * face.scale * PointScale();
        GLR_LayoutState& st = lp.st;
        st.baseFontSize = size;
        st.innerWidth = unlimitedWidth ? 0 : width;
        st.componentStyle = m_fontStyle;
        st.overflowMode = int32_t(m_overflowMode);
        st.measuring = !buildMesh;
        st.elementFontAsset = m_fontAsset;
        // Material 0 is the component's own; markup and fallback fonts add the others.
        m_materialIndexById->Clear();
        MaterialReference::AddMaterialReference(m_sharedMaterial, m_fontAsset, m_materialReferences,
                                                m_materialIndexById);
        (*m_materialReferences)[0].padding = m_padding;
        st.elementMaterial = m_sharedMaterial;
        st.elementMaterialIndex = 0;
        st.materialStack.SetDefault((*m_materialReferences)[0]);
        st.gradientStack.SetDefault(nullptr);
        st.elementFontSize = size;
        st.sizeStack.SetDefault(size);
        st.fontScale = s0;
        st.activeStyle = m_fontStyle;
        st.currentFontWeight = (m_fontStyle & 1) ? 700 : m_fontWeight;
        st.weightStack.SetDefault(st.currentFontWeight);
        st.lineAlignment = int32_t(m_textAlignment);
        st.alignmentStack.SetDefault(st.lineAlignment);
        const Color32 base(m_fontColor);
        st.markupColor = st.underlineColor = st.strikethroughColor = base;
        st.highlightColor = Color32(255, 255, 0, 64);
        st.colorStack.SetDefault(base);
        st.underlineColorStack.SetDefault(base);
        st.strikethroughColorStack.SetDefault(base);
        st.highlightColorStack.SetDefault(st.highlightColor);
        st.verticalShiftStack.SetDefault(0);
        st.indentStack.SetDefault(0);
        const float gap = lp.gap = face.lineHeight - (face.ascentLine - face.descentLine);
        b.s0 = s0;
        b.lineGap = gap;

        lines.push_back(Line());
        lines.back().alignment = st.lineAlignment;
        if (LayOutCharacters(b, lp))
            return;
        if (b.passAgain)
        {
            b.passAgain = false;
            LayOutPass(b, size, charWidthAdjustment);
            return;
        }
        Line& last = lines.back();
        last.last = int32_t(placed.size()) - 1;
        if (last.last < last.first && lines.size() > 1 && !lines[lines.size() - 2].endsWithLineFeed)
            lines.pop_back();
        if (placed.empty())
            lines.clear();

        // Line extents and baselines.
        float baseline = 0;
        for (size_t k = 0; k < lines.size(); ++k)
        {
            Line& l = lines[k];
            if (l.ascender == -32767)
            {
                // An empty line (after a final line feed) takes the face's metrics.
                l.ascender = face.ascentLine * s0;
                l.descender = face.descentLine * s0;
            }
            l.length = 0;
            for (int32_t c = l.first; c <= l.last; ++c)
                if (placed[size_t(c)].visible)
                    l.length = std::max(l.length, placed[size_t(c)].right);
            if (k > 0)
            {
                const Line& prev = lines[k - 1];
                if (prev.lineHeight != -32767)
                    baseline -=
                        prev.lineHeight + s0 * (m_lineSpacing + (prev.endsWithLineFeed ? m_paragraphSpacing : 0));
                else
                    baseline -=
                        -prev.descender + l.ascender +
                        s0 * (gap + m_lineSpacing + lineAdjust + (prev.endsWithLineFeed ? m_paragraphSpacing : 0));
            }
            l.baseline = baseline;
        }
        // Page mode: lines go to pages, a page ending where the next line would pass the
        // rectangle's height (or at a page tag); each page's baselines start from its first.
        if (m_overflowMode == TextOverflowModes::Page && !lines.empty())
        {
            size_t start = 0;
            int32_t page = 0;
            std::vector<float> pageBase(1, lines[0].baseline);
            for (size_t k = 0; k < lines.size(); ++k)
            {
                const Line& first = lines[start];
                const bool tall = first.ascender - (lines[k].baseline - first.baseline + lines[k].descender) > H;
                if (k > start && (lines[k].pageBreakBefore || tall))
                {
                    if (tall)
                    {
                        result.heightOverflow = true;
                        if (m_firstOverflowIndex == -1)
                            m_firstOverflowIndex = lines[k].first;
                        if (buildMesh && !(m_enableAutoSizing && size > m_fontSizeMin))
                            EndOverflowMasking();
                    }
                    start = k;
                    ++page;
                    pageBase.push_back(lines[k].baseline);
                }
                lines[k].page = page;
            }
            if (result.heightOverflow && m_enableAutoSizing && size > m_fontSizeMin)
                return;
            for (Line& l : lines)
                l.baseline -= pageBase[size_t(l.page)];
        }
        // Vertical fit.
        else if (!lines.empty())
        {
            const float top = lines[0].ascender;
            size_t fit = lines.size();
            for (size_t k = 0; k < lines.size(); ++k)
                if (top - (lines[k].baseline + lines[k].descender) > H)
                {
                    fit = k;
                    break;
                }
            if (fit < lines.size())
            {
                result.heightOverflow = true;
                if (m_firstOverflowIndex == -1)
                    m_firstOverflowIndex = lines[fit].first;
                if (m_enableAutoSizing && size > m_fontSizeMin)
                    return;
                if (buildMesh &&
                    (m_overflowMode == TextOverflowModes::Overflow || m_overflowMode == TextOverflowModes::Truncate ||
                     m_overflowMode == TextOverflowModes::Ellipsis))
                    EndOverflowMasking();
                if (m_overflowMode == TextOverflowModes::Linked)
                    linkedFrom = lines[fit].first;
                // A measurement asks for the size the whole text takes: no mode cuts it.
                if (buildMesh &&
                    (m_overflowMode == TextOverflowModes::Truncate || m_overflowMode == TextOverflowModes::Ellipsis ||
                     m_overflowMode == TextOverflowModes::Linked))
                {
                    if (fit == 0)
                    {
                        placed.clear();
                        lines.clear();
                        if (buildMesh)
                            ClearMeshesForOverflow(m_overflowMode);
                        return;
                    }
                    const int32_t lastKept = lines[fit - 1].last;
                    placed.resize(size_t(lastKept + 1));
                    lines.resize(fit);
                    if (m_overflowMode == TextOverflowModes::Ellipsis && lastKept >= 0 && m_ellipsisCharacter.raw())
                    {
                        Placed& p = placed.back();
                        SetToEllipsis(p, m_ellipsisCharacter, m_fontAsset, m_padding);
                        lines.back().length = std::max(lines.back().length, p.right);
                    }
                }
            }
        }
        return;
    }

    bool GLR_Text::LayoutPass::ResolveCharacter(GLR_Text& text, MeshBuild& b, uint32_t code, bool hidden, int32_t index,
                                                Ref<GLR_Character>& character, Ref<GLR_FontAsset>& from)
    {
        const Ref<GLR_Settings>& settings = b.settings;
        bool alternative = false;
        character = GLR_FontAssetUtilities::GetCharacterFromFontAsset(code, st.elementFontAsset, true, st.activeStyle,
                                                                      st.currentFontWeight, alternative, from);
        auto placeCodePointSprite = [&](Ref<GLR_SpriteAsset> sheet)
        {
            int32_t spriteIndex = -1;
            Ref<GLR_SpriteAsset> found =
                sheet ? GLR_SpriteAsset::SearchForSpriteByUnicode(sheet, code, true, spriteIndex) : nullptr;
            if (!found || spriteIndex < 0)
                return false;
            st.elementSpriteAsset = found;
            st.elementSpriteIndex = spriteIndex;
            // Only a sprite tag colours its sprite.
            st.spriteColor32 = Color32(255, 255, 255, 255);
            const int32_t material = MaterialReference::AddMaterialReference(
                found->material, found, text.m_materialReferences, text.m_materialIndexById);
            text.PlaceSprite(b, *this, index, material);
            // The record keeps the code point it stands for.
            if (int32_t(b.placed.size()) > index)
                b.placed.back().code = code;
            return true;
        };
        element.alternate = character.raw() && alternative;
        if (!character.raw() && !hidden && placeCodePointSprite(text.m_spriteAsset))
            return false;
        if (!character.raw())
            character = text.FindCharacter(code, st, from);
        if (!character.raw() && !hidden && settings && placeCodePointSprite(settings->m_defaultSpriteAsset))
            return false;
        if (!character.raw())
        {
            // A character no font has draws as the missing-glyph character.
            const int32_t missing = settings && settings->m_missingGlyphCharacter != 0
                                        ? settings->m_missingGlyphCharacter
                                        : int32_t(kMissingGlyph);
            character = text.FindCharacter(uint32_t(missing), st, from);
            element.code = uint32_t(missing);
            if (!character.raw())
            {
                if (!settings || !settings->m_warningsDisabled)
                {
                    char name[16];
                    std::snprintf(name, sizeof name, "U+%04X", unsigned(code));
                    KolviEngine::Debug::LogWarning(
                        System::String::Concat(u"The character "_s, xk::NewStringUtf8(name),
                                               u" and the missing-glyph character are missing from every font: "
                                               u"a space is drawn."_s),
                        &text);
                }
                character = text.FindCharacter(32, st, from);
                element.code = 32;
            }
        }
        return character.raw() && character->get_glyph().raw();
    }

    void GLR_Text::LayoutPass::NoteBreakOpportunity(const GLR_Text& text, const GLR_ParsedChar* buffer,
                                                    int32_t bufferLength, int32_t at, int32_t index, uint32_t code)
    {
        const bool breakable = (element.whiteSpace || code == '-' || code == kSoftHyphen) && code != 0xA0 &&
                               code != 0x2007 && code != 0x2011 && code != 0x202F && code != 0x2060 &&
                               !st.noBreakActive;
        if (breakable && (text.m_enableWordWrapping || text.m_overflowMode == TextOverflowModes::Ellipsis ||
                          text.m_overflowMode == TextOverflowModes::Truncate))
        {
            KeepBreak(at, index);
            // The long word has ended: words wrap whole again.
            characterWrapping = false;
        }
        else if (IsCjk(code) && !st.noBreakActive && text.m_enableWordWrapping)
        {
            Ref<GLR_BreakRules> rules = GLR_Settings::get_lineBreakingRules();
            const uint32_t next = uint32_t(at + 1 < bufferLength ? buffer[at + 1].unicode : 0);
            const bool leading =
                rules && rules->leadingCharacters.raw() && rules->leadingCharacters->ContainsKey(int32_t(code));
            const bool following =
                rules && rules->followingCharacters.raw() && rules->followingCharacters->ContainsKey(int32_t(next));
            // The first word of a line may always break after an ideograph; a kept break ends a
            // long word as a space does, so what follows wraps whole again.
            if (firstWordOfLine || (!leading && next != 0 && !following))
            {
                KeepBreak(at, index);
                characterWrapping = false;
            }
        }
        else if (characterWrapping && text.m_enableWordWrapping && !st.noBreakActive)
        {
            KeepBreak(at, index);
        }
    }

    bool GLR_Text::LayOutCharacters(MeshBuild& b, LayoutPass& lp)
    {
        const GLR_ParsedChar* buffer = m_internalCharacters->data();
        const int32_t bufferLength = m_internalCharacters->get_Length();
        bool stopped = false;
        const bool buildMesh = b.buildMesh;
        const float W = b.W;
        const Ref<GLR_Settings>& settings = b.settings;
        std::vector<Placed>& placed = b.placed;
        std::vector<Line>& lines = b.lines;
        const bool searchSize = b.searchSize;
        PassResult& result = b.result;
        GLR_LayoutState& st = lp.st;
        WrapPoint& wrap = lp.wrap;
        bool& firstWordOfLine = lp.firstWordOfLine;
        const float size = lp.size;
        const float charWidthAdjustment = lp.charWidthAdjustment;
        auto closeLine = [&lp](int32_t lastIndex, bool lineFeed) { lp.CloseLine(lastIndex, lineFeed); };
        // An element taken back (placed again later, or not at all) leaves its mesh's count.
        auto uncount = [this](const Placed& e)
        {
            if ((e.sprite || (!IsWhiteSpace(e.code) && e.code != 0x200B)) && e.materialIndex >= 0 &&
                e.materialIndex < m_materialReferences->get_Length() &&
                (*m_materialReferences)[e.materialIndex].referenceCount > 0)
                --(*m_materialReferences)[e.materialIndex].referenceCount;
        };
        Placed& p = lp.element;
        for (int32_t i = 0; i < bufferLength && buffer[i].unicode != 0 && !stopped; ++i)
        {
            uint32_t code = uint32_t(buffer[i].unicode);
            int32_t spriteMaterial = -1, materialBefore = st.elementMaterialIndex, tagStart = i;
            if (m_isRichText && code == '<')
            {
                int32_t end = i;
                st.elementKind = 0;
                st.characterCount = int32_t(placed.size());
                // Sprite animations start only while the mesh is laid out, not while measuring.
                st.isParsingText = buildMesh;
                const bool parsed = ParseMarkupTag(st, i + 1, end);
                if (parsed)
                {
                    i = end;
                    // Bold markup pads the materials for bold glyphs, whether or not bold text follows.
                    if (st.activeStyle & 1)
                        m_usesBold = true;
                    if (st.previousPenXMoved)
                    {
                        st.previousPenXMoved = false;
                        if (!placed.empty())
                            placed.back().advance = st.penX;
                    }
                    // A page tag (page mode) ends the line; the next line starts a page.
                    if (st.pageStarted)
                    {
                        st.pageStarted = false;
                        if (int32_t(placed.size()) > lines.back().first)
                            closeLine(int32_t(placed.size()) - 1, false);
                        lines.back().pageBreakBefore = lines.size() > 1;
                    }
                    if (st.elementKind != 1)
                        continue;
                    // A sprite tag lays out one sprite in its place; the material of the
                    // characters after it is the one before the tag.
                    st.elementKind = 0;
                    spriteMaterial = st.elementMaterialIndex;
                    st.elementMaterialIndex = materialBefore;
                }
            }
            const int32_t index = int32_t(placed.size());
            p = Placed();
            p.sourceIndex = buffer[spriteMaterial >= 0 ? tagStart : i].stringIndex;
            p.sourceLength = spriteMaterial >= 0 ? buffer[i].stringIndex + 1 - p.sourceIndex : buffer[i].length;
            p.line = int32_t(lines.size()) - 1;
            if (spriteMaterial >= 0)
            {
                PlaceSprite(b, lp, index, spriteMaterial);
                continue;
            }
            float smallCaps = 1;
            if (st.activeStyle & 16)
                code = ToUpper(code);
            else if (st.activeStyle & 8)
                code = ToLower(code);
            else if ((st.activeStyle & 32) && IsLower(code))
            {
                code = ToUpper(code);
                smallCaps = 0.8f;
            }
            const bool hidden = index < m_firstVisibleCharacter;
            if (hidden)
                code = 0x200B;
            p.code = code;
            Ref<GLR_FontAsset> from;
            Ref<GLR_Character> character;
            if (!lp.ResolveCharacter(*this, b, code, hidden, index, character, from))
                continue;
            if (!from)
                from = m_fontAsset;
            p.character = character;
            p.fontAsset = from;
            // A character of another font asset than the current one draws with that asset's
            // own material, in a mesh of its own.
            AssignGlyphMaterial(*this, settings, st, p, from);
            const FaceInfo& f = from->m_FaceInfo;
            const float elementScale = st.elementFontSize / float(f.pointSize > 0 ? f.pointSize : 1) * f.scale *
                                       st.scriptScaleFactor * smallCaps * PointScale();
            const float e = elementScale * character->get_scale() * character->get_glyph()->get_scale();
            const GlyphMetrics m = character->get_glyph()->get_metrics();
            const bool bold = (st.activeStyle & 1) != 0;
            // Bold thickens only a distance-field glyph; the quad grows with it (the mesh pass
            // samples the same margin).
            const Ref<Material>& glyphMaterial = (*m_materialReferences)[p.materialIndex].material;
            const bool distanceField =
                glyphMaterial && glyphMaterial->HasProperty(ShaderUtilities::ID(ShaderUtilities::WeightNormal));
            const bool syntheticBold = bold && !p.alternate;
            const float stylePadding =
                syntheticBold && distanceField ? from->boldStyle / 4.0f * float(from->m_AtlasPadding + 1) : 0.0f;
            const float pad = p.padding + stylePadding;
            p.whiteSpace = IsWhiteSpace(code) || code == 0x200B;
            p.visible = !p.whiteSpace && code != kSoftHyphen && m.get_width() > 0 && m.get_height() > 0 && !hidden;
            p.scale = e;
            p.pointSize = st.elementFontSize;
            p.style = st.activeStyle;
            p.transformed = st.markupTransformActive;
            p.transformScaleX = st.markupTransformActive ? st.markupScaleX : 1.0f;
            if (p.transformed)
                std::copy(std::begin(st.markupTransform), std::end(st.markupTransform), p.transform);
            ColorGlyph(*this, b.gradient, st, p);
            // Kerning with the character before, of the same font (a hidden character takes none).
            float kernPlacement = 0, kernRaise = 0, kernAdvance = 0;
            const bool noSpacing = m_enableKerning && index > 0 && !hidden &&
                                   lp.Kern(placed, from, character, e, kernPlacement, kernRaise, kernAdvance);
            const float shift = st.verticalShift;
            // The atlas holds the glyph's raster: its outline box out to whole texels.
            float bx = m.get_horizontalBearingX(), by = m.get_horizontalBearingY();
            float gw = m.get_width(), gh = m.get_height();
            const GlyphRect gr = character->get_glyph()->get_glyphRect();
            if (gr.get_width() > 0 && gr.get_height() > 0)
            {
                bx = std::floor(bx + 1e-3f);
                by = std::ceil(by - 1e-3f);
                gw = float(gr.get_width());
                gh = float(gr.get_height());
            }
            // Monospace: the glyph sits in the middle of its cell, however wide it is.
            float monoShift = 0;
            if (st.tagMonospace != 0 && !hidden)
            {
                monoShift = (1 - charWidthAdjustment) * (st.tagMonospace / 2 - e * (gw / 2 + bx));
                st.penX += monoShift;
            }
            p.penOrigin = st.penX + kernPlacement;
            // Auto-size's narrowing draws the glyph as much narrower as it advances less.
            const float narrow = 1 - charWidthAdjustment;
            p.left = p.penOrigin + (bx - pad) * e * narrow;
            p.right = p.left + (gw + 2 * pad) * e * narrow;
            p.top = shift + kernRaise + (by + pad) * e;
            p.bottom = shift + kernRaise + (by - gh - pad) * e;
            if (st.activeStyle & 2)
            {
                const float shear = float(from->italicStyle) * 0.01f;
                p.skewTop = shear * (by + pad) * e;
                p.skewBottom = shear * (by - gh - pad) * e;
            }
            p.ascender = shift + f.ascentLine * elementScale;
            p.descender = shift + f.descentLine * elementScale;
            p.origin = st.penX;

            // Width fit, for visible elements.
            // Justified and flush lines may run 5 % over: their spreading compresses them.
            const float marginWidth = (W - st.tagMarginLeft - st.tagMarginRight -
                                       (st.tagWidth != -1 ? std::max(0.0f, W - st.tagWidth) : 0.0f)) *
                                      ((st.lineAlignment & (8 | 16)) ? 1.05f : 1.0f);
            if (p.visible && !std::isinf(W))
            {
                Line& boxed = lines.back();
                boxed.marginLeft = st.tagMarginLeft;
                boxed.marginRight = st.tagMarginRight;
                boxed.width = W - st.tagMarginLeft - st.tagMarginRight;
                if (st.tagWidth != -1)
                    boxed.width = std::min(boxed.width, st.tagWidth);
            }
            if (p.visible && code != 10 && p.right - p.skewBottom * 0 > marginWidth && !std::isinf(W))
            {
                Line& line = lines.back();
                if (m_enableWordWrapping)
                {
                    if (wrap.characterCount >= line.first && wrap.inputIndex >= 0 && !firstWordOfLine)
                    {
                        // A soft hyphen the line breaks at shows as a hyphen: the buffer takes
                        // it and the pass starts again (the next conversion restores it).
                        if (buffer[wrap.inputIndex].unicode == int32_t(kSoftHyphen))
                        {
                            (*m_internalCharacters)[wrap.inputIndex].unicode = '-';
                            m_bufferModifiedByLayout = true;
                            b.passAgain = true;
                            return false;
                        }
                        // Back to the last break opportunity: the rest goes to the next line
                        // (its characters, placed again there, count once for their meshes).
                        uncount(p);
                        for (size_t k = size_t(wrap.characterCount + 1); k < placed.size(); ++k)
                            uncount(placed[k]);
                        placed.resize(size_t(wrap.characterCount + 1));
                        const int32_t resume = wrap.inputIndex;
                        const int32_t last = wrap.characterCount;
                        st = wrap.state;
                        closeLine(last, false);
                        i = resume;
                        continue;
                    }
                    if (index > line.first)
                    {
                        // A word wider than the line: auto-size tries a smaller size first;
                        // at the smallest the word breaks between its characters, wherever its
                        // lines end.
                        if (searchSize && size > m_fontSizeMin)
                        {
                            result.widthOverflow = true;
                            return true;
                        }
                        lp.characterWrapping = true;
                        uncount(p);
                        closeLine(index - 1, false);
                        --i;
                        continue;
                    }
                }
                else
                {
                    result.widthOverflow = true;
                    if (searchSize && size > m_fontSizeMin)
                        return true;
                    if (buildMesh && (m_overflowMode == TextOverflowModes::Overflow ||
                                      m_overflowMode == TextOverflowModes::Truncate ||
                                      m_overflowMode == TextOverflowModes::Ellipsis))
                        EndOverflowMasking();
                    // A measurement asks for the size the whole text takes: no mode cuts it.
                    if (buildMesh && m_overflowMode == TextOverflowModes::Truncate)
                        p.visible = false;
                    else if (buildMesh && m_overflowMode == TextOverflowModes::Ellipsis)
                    {
                        if (index > 0 && m_ellipsisCharacter.raw())
                        {
                            SetToEllipsis(placed.back(), m_ellipsisCharacter, m_fontAsset, pad);
                        }
                        else if (index > 0 && (!settings || !settings->m_warningsDisabled))
                            KolviEngine::Debug::LogWarning(System::String::Concat(u"The font asset ["_s,
                                                                                  m_fontAsset->get_name(),
                                                                                  u"] has no ellipsis character."_s),
                                                           this);
                        uncount(p);
                        stopped = true;
                        continue;
                    }
                }
            }

            lp.AdvancePen(*this, code, from, elementScale, e * m.get_horizontalAdvance(), syntheticBold, kernAdvance,
                          monoShift, hidden, noSpacing);
            p.advance = st.penX;
            if (code == 13)
            {
                // What the line reached before the carriage return still counts for its width.
                lines.back().carriagePen = std::max(lines.back().carriagePen, st.penX);
                st.penX = st.markupIndent;
            }
            placed.push_back(p);
            if (bold)
                m_usesBold = true;
            Line& line = lines.back();
            if (p.whiteSpace && code != 10)
                ++line.spaces;
            if (code == 0xA0)
                ++line.controlCharacters;
            if (!p.whiteSpace || code == 10 || line.ascender == -32767)
            {
                line.ascender = std::max(line.ascender, p.ascender);
                line.descender = std::min(line.descender, p.descender);
            }
            // The characters give their line its alignment: a line feed, carriage return or
            // ellipsis ending a line of more than itself keeps the one its characters had (an
            // alignment closed just before the line feed is the next line's).
            const bool ender = code == 10 || code == 13 || code == kEllipsis;
            if (!ender || index == line.first)
                line.alignment = st.lineAlignment;
            if (code == 10)
            {
                closeLine(index, true);
                continue;
            }
            lp.NoteBreakOpportunity(*this, buffer, bufferLength, i, index, code);
        }
        return false;
    }

    void GLR_Text::PlaceSprite(MeshBuild& b, LayoutPass& lp, int32_t index, int32_t spriteMaterial)
    {
        std::vector<Placed>& placed = b.placed;
        std::vector<Line>& lines = b.lines;
        const VertexGradient& gradient = b.gradient;
        GLR_LayoutState& st = lp.st;
        Placed& p = lp.element;
        Ref<xk::List<Ref<GLR_SpriteChar>>> table = st.elementSpriteAsset->get_spriteCharacterTable();
        Ref<GLR_SpriteChar> sc =
            st.elementSpriteIndex < table->get_Count() ? table->get_Item(st.elementSpriteIndex) : Ref<GLR_SpriteChar>();
        // An empty entry of the sheet is no element.
        if (!sc.raw() || !sc->get_glyph().raw())
            return;
        p.sprite = true;
        p.spriteCharacter = sc;
        p.spriteAsset = st.elementSpriteAsset;
        p.code = 0xE000 + uint32_t(st.elementSpriteIndex);
        p.spriteIndex = st.elementSpriteIndex;
        p.fontAsset = st.elementFontAsset ? st.elementFontAsset : m_fontAsset;
        p.materialIndex = spriteMaterial;
        ++(*m_materialReferences)[p.materialIndex].referenceCount;
        const FaceInfo& f = p.fontAsset->m_FaceInfo;
        const float elementScale = st.elementFontSize / float(f.pointSize > 0 ? f.pointSize : 1) * f.scale *
                                   st.scriptScaleFactor * PointScale();
        Ref<Glyph> glyph = sc->get_glyph();
        const GlyphMetrics m = glyph->get_metrics();
        const float e = m.get_height() > 0
                            ? elementScale * (f.ascentLine / m.get_height()) * sc->get_scale() * glyph->get_scale()
                            : 0;
        const bool hiddenSprite = index < m_firstVisibleCharacter;
        p.visible = m.get_width() > 0 && m.get_height() > 0 && !hiddenSprite;
        p.scale = elementScale;
        p.pointSize = st.elementFontSize;
        p.style = st.activeStyle;
        // Its colour: the sprite's own, tinted by the text's when asked; its alpha
        // never above the component's, nor (when lower) above the text's.
        const Color32 vertexColor = m_ignoreColorTags ? Color32(m_fontColor) : st.markupColor;
        if (m_tintAllSprites)
            st.tintSprite = true;
        Color32 g = st.tintSprite ? GLR_Extensions::MultiplyColor32(st.spriteColor32, vertexColor) : st.spriteColor32;
        const uint8_t baseAlpha = Color32(m_fontColor).a;
        g.a = g.a >= baseAlpha ? baseAlpha : std::min(g.a, vertexColor.a);
        p.color = g;
        for (Color32& corner : p.corners)
            corner = g;
        if (m_vertexGradientEnabled && st.tintSprite)
        {
            const KolviEngine::Color k[4] = {gradient.bottomLeft, gradient.topLeft, gradient.topRight,
                                             gradient.bottomRight};
            for (int v = 0; v < 4; ++v)
                p.corners[v] = GLR_Extensions::MultiplyColor32(g, Color32(k[v]));
        }
        if (st.colorGradientTag && st.tintSprite)
        {
            const GLR_ColorGradient& gr = *st.colorGradientTag;
            const KolviEngine::Color k[4] = {gr.bottomLeft, gr.topLeft, gr.topRight, gr.bottomRight};
            for (int v = 0; v < 4; ++v)
                p.corners[v] = GLR_Extensions::MultiplyColor32(p.corners[v], Color32(k[v]));
        }
        p.underlineColor = st.underlineColor;
        p.strikethroughColor = st.strikethroughColor;
        p.highlightColor = st.highlightColor;
        const float shift = st.verticalShift;
        p.penOrigin = st.penX;
        p.left = p.penOrigin + m.get_horizontalBearingX() * e;
        p.right = p.penOrigin + (m.get_horizontalBearingX() + m.get_width()) * e;
        p.top = shift + m.get_horizontalBearingY() * e;
        p.bottom = shift + (m.get_horizontalBearingY() - m.get_height()) * e;
        p.ascender = shift + f.ascentLine * elementScale;
        p.descender = shift + f.descentLine * elementScale;
        p.origin = st.penX;
        st.penX += st.tagCharacterSpacing + e * m.get_horizontalAdvance() + elementScale * m_characterSpacing;
        p.advance = st.penX;
        Line& line = lines.back();
        line.ascender = std::max(line.ascender, p.ascender);
        line.descender = std::min(line.descender, p.descender);
        line.alignment = st.lineAlignment;
        placed.push_back(p);
    }

    void GLR_Text::AnchorBlock(MeshBuild& b)
    {
        const bool buildMesh = b.buildMesh;
        std::vector<Placed>& placed = b.placed;
        std::vector<Line>& lines = b.lines;
        // Anchor the block in the rectangle and emit the records.
        Ref<KolviEngine::RectTransform> rt = get_rectTransform();
        const KolviEngine::Rect rect = rt ? rt->get_rect() : KolviEngine::Rect();
        const float innerLeft = rect.get_xMin() + m_margin.x;
        const float innerRight = rect.get_xMax() - m_margin.z;
        const float innerTop = rect.get_yMax() - m_margin.y;
        const float innerBottom = rect.get_yMin() + m_margin.w;
        // The page shown (page mode; otherwise all lines are page 0) anchors the block.
        const int32_t pageCount = lines.empty() ? 1 : lines.back().page + 1;
        const int32_t shownPage = std::min(std::max(m_pageToDisplay - 1, 0), pageCount - 1);
        size_t pageFirst = lines.size(), pageLast = 0;
        for (size_t k = 0; k < lines.size(); ++k)
            if (lines[k].page == shownPage)
            {
                pageFirst = std::min(pageFirst, k);
                pageLast = k;
            }
        if (pageFirst == lines.size())
            pageFirst = 0;
        const float topAscender = lines.empty() ? 0 : lines[pageFirst].ascender;
        const float bottomDescender = lines.empty() ? 0 : lines[pageLast].baseline + lines[pageLast].descender;
        // Bottom and middle alignment outside page mode hold the lowest descender of the lines
        // closed until one reaches a visibility limit (with keepVisibleDescender), so the text
        // does not move while a reveal goes on; without it, of every line.
        float visibleDescender = bottomDescender;
        if (m_overflowMode != TextOverflowModes::Page && !lines.empty())
        {
            float lowest = 32767;
            bool frozen = false;
            for (size_t k = 0; k < lines.size(); ++k)
            {
                const Line& l = lines[k];
                lowest = std::min(lowest, l.baseline + l.descender);
                if (!frozen)
                    visibleDescender = lowest;
                // A line closed by a wrap is closed at the first character of the next one.
                const bool closedHere = l.endsWithLineFeed || k + 1 == lines.size();
                const int32_t reached = closedHere ? l.last : l.last + 1;
                if (m_keepVisibleDescender && (reached >= m_maxVisibleCharacters || int32_t(k) >= m_maxVisibleLines))
                    frozen = true;
            }
        }
        // The geometry of the visible glyphs and the first line's cap height, relative to the
        // first baseline: the midline and capline anchors centre them.
        float geometryMinY = 32767, geometryMaxY = -32767, topCapHeight = 0;
        for (const Placed& p : placed)
        {
            if (p.visible)
            {
                const float base = lines.empty() ? 0 : lines[size_t(p.line)].baseline;
                geometryMinY = std::min(geometryMinY, p.bottom + base);
                geometryMaxY = std::max(geometryMaxY, p.top + base);
            }
            if (p.line == 0 && !p.sprite && p.fontAsset)
                topCapHeight = std::max(topCapHeight, p.fontAsset->m_FaceInfo.capLine * p.scale);
        }
        if (geometryMinY > geometryMaxY)
            geometryMinY = geometryMaxY = 0;
        const float centreY = (rect.get_yMin() + rect.get_yMax()) / 2;
        float originY = 0;
        switch (int32_t(m_textAlignment) & ~0xFF)
        {
        case 256:
            originY = innerTop - topAscender;
            break;
        case 512:
            originY = (innerTop + innerBottom) / 2 - (topAscender + visibleDescender) / 2;
            break;
        case 1024:
            originY = innerBottom - visibleDescender;
            break;
        case 2048:
            originY = centreY;
            break;
        case 4096:
            originY = centreY - (m_margin.y + geometryMaxY + geometryMinY - m_margin.w) / 2;
            break;
        case 8192:
            originY = centreY - (topCapHeight - m_margin.y - m_margin.w) / 2;
            break;
        default:
            break;
        }
        m_topCapHeight = topCapHeight;

        const int32_t count = int32_t(placed.size());
        GLR_TextInfo& info = *m_textInfo;
        if (info.characterInfo->get_Length() < count)
            GLR_TextInfo::Resize(info.characterInfo, count);
        if (info.lineInfo->get_Length() < int32_t(lines.size()))
            GLR_TextInfo::Resize(info.lineInfo, int32_t(lines.size()));
        info.characterCount = count;
        info.spriteCount =
            int32_t(std::count_if(placed.begin(), placed.end(), [](const Placed& p) { return p.sprite; }));
        info.lineCount = int32_t(lines.size());
        info.pageCount = pageCount;
        info.materialCount = m_materialIndexById->get_Count();
        info.EnsureMeshInfo(info.materialCount);
        if (info.pageInfo->get_Length() < pageCount)
            GLR_TextInfo::Resize(info.pageInfo, pageCount);
        for (int32_t g = 0; g < pageCount; ++g)
        {
            int32_t first = -1, last = -1;
            float ascender = -32767, descender = 32767;
            for (const Line& l : lines)
                if (l.page == g)
                {
                    if (first < 0)
                    {
                        first = l.first;
                        ascender = l.ascender;
                    }
                    last = l.last;
                    descender = l.baseline + l.descender;
                }
            (*info.pageInfo)[g] =
                lines.empty() ? GLR_PageInfo{0, count - 1, topAscender + originY, originY, bottomDescender + originY}
                              : GLR_PageInfo{first, last, ascender + originY, originY, descender + originY};
        }
        if (buildMesh)
            info.ClearMeshInfo();
        Ref<KolviEngine::Transform> transform = get_transform();
        const float pixelScale = transform ? std::fabs(transform->get_lossyScale().y) : 1.0f;
        // On a pixel-perfect canvas each glyph's origin sits on a whole pixel of the baseline,
        // as a rasteriser places glyphs.
        Ref<KolviEngine::Canvas> canvas = get_canvas();
        const bool snap = transform && canvas && canvas->get_pixelPerfect() && pixelScale > 0;
        float minX = std::numeric_limits<float>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
        const int32_t wordLimit = m_maxVisibleWords;
        for (int32_t k = 0; k < info.lineCount; ++k)
            (*info.lineInfo)[k].wordCount = 0;
        b.innerLeft = innerLeft;
        b.innerRight = innerRight;
        b.pageCount = pageCount;
        b.shownPage = shownPage;
        b.topAscender = topAscender;
        b.bottomDescender = bottomDescender;
        b.originY = originY;
        b.count = count;
        b.transform = transform;
        b.pixelScale = pixelScale;
        b.distanceFieldScale =
            (1 - b.charWidthAdjustment) * DistanceFieldScale(transform ? transform->get_lossyScale().y : 1.0f);
        b.snap = snap;
        b.minX = minX;
        b.minY = minY;
        b.maxX = maxX;
        b.maxY = maxY;
        b.wordLimit = wordLimit;
    }

    void GLR_Text::EmitLines(MeshBuild& b)
    {
        const bool buildMesh = b.buildMesh;
        const float W = b.W;
        std::vector<Placed>& placed = b.placed;
        std::vector<Line>& lines = b.lines;
        const float innerLeft = b.innerLeft;
        const float innerRight = b.innerRight;
        const int32_t shownPage = b.shownPage;
        const float originY = b.originY;
        const int32_t count = b.count;
        GLR_TextInfo& info = *m_textInfo;
        const Ref<KolviEngine::Transform>& transform = b.transform;
        const float pixelScale = b.pixelScale;
        const bool snap = b.snap;
        float& minX = b.minX;
        float& minY = b.minY;
        float& maxX = b.maxX;
        float& maxY = b.maxY;
        float& widest = b.widest;
        float& sourceLineWidth = b.sourceLineWidth;
        // Per material of the layout: whether it draws with a distance-field shader (one with
        // the normal-weight property).
        std::vector<int8_t> distanceField;
        auto UsesDistanceField = [&](int32_t materialIndex)
        {
            if (materialIndex < 0)
                return false;
            if (size_t(materialIndex) >= distanceField.size())
                distanceField.resize(size_t(materialIndex) + 1, -1);
            int8_t& known = distanceField[size_t(materialIndex)];
            if (known < 0)
            {
                Ref<Material> m = materialIndex < m_materialReferences->get_Length()
                                      ? (*m_materialReferences)[materialIndex].material
                                      : nullptr;
                known = m && m->HasProperty(ShaderUtilities::ID(ShaderUtilities::WeightNormal)) ? 1 : 0;
            }
            return known == 1;
        };
        int32_t& wordCount = b.wordCount;
        const int32_t wordLimit = b.wordLimit;
        bool& wordOpen = b.wordOpen;
        int32_t& wordFirst = b.wordFirst;
        // Words: a letter, digit or hyphen opens or continues one; an apostrophe between two
        // letters or digits continues it; anything else closes it. A text that starts with
        // white space or another non-punctuation record records an empty word first.
        auto isWordCode = [](uint32_t c)
        { return IsLetterOrDigit(c) || c == '-' || c == 0xAD || c == 0x2010 || c == 0x2011; };
        auto recordWord = [&](int32_t first, int32_t last, int32_t line)
        {
            if (info.wordInfo->get_Length() <= wordCount)
                GLR_TextInfo::Resize(info.wordInfo, wordCount + 1);
            (*info.wordInfo)[wordCount] = GLR_WordInfo{first, last, last - first + 1};
            ++wordCount;
            ++(*info.lineInfo)[line].wordCount;
        };
        for (int32_t k = 0; k < info.lineCount; ++k)
        {
            Line& l = lines[size_t(k)];
            // The line lies between its markup margins.
            const float innerW = std::isinf(W) ? l.length : l.width >= 0 ? l.width : innerRight - innerLeft;
            const int32_t horizontal = l.alignment & 0xFF;
            float x = innerLeft + (std::isinf(W) ? 0 : l.marginLeft), letterGap = 0, spaceGap = 0;
            const float slack = innerW - l.length;
            // Centring, right alignment and justification place the pen's end after the
            // line's last drawn glyph (before the spacing after it), not that glyph's quad.
            int32_t lastDrawn = l.last;
            for (int32_t c = l.first; c <= l.last; ++c)
                if (placed[size_t(c)].visible)
                    lastDrawn = c;
            const float maxAdvance = l.last >= l.first
                                         ? placed[size_t(lastDrawn)].advance - placed[size_t(lastDrawn)].spacing -
                                               placed[size_t(lastDrawn)].afterSpacing
                                         : 0.0f;
            const float room = m_isRightToLeft ? slack : innerW - maxAdvance;
            const bool lastLine = k == info.lineCount - 1 || l.endsWithLineFeed;
            if (horizontal == 2)
                x += room / 2;
            else if (horizontal == 32)
            {
                // The line's extents sit in the middle: from its first record's left edge (a
                // leading space's too) to the right edge of its last drawn glyph (trailing white
                // space moves nothing).
                if (l.last >= l.first && placed[size_t(lastDrawn)].visible)
                {
                    const Placed& first = placed[size_t(l.first)];
                    const Placed& end = placed[size_t(lastDrawn)];
                    const float left = first.left + first.skewBottom, right = end.right + end.skewTop;
                    x += innerW / 2 - (left + right) / 2;
                }
                else
                    x += slack / 2;
            }
            else if (horizontal == 4)
                x += room;
            else if ((horizontal == 8 && (!lastLine || room < 0)) || horizontal == 16)
            {
                // Every record after the first moves by its own share: spaces by the space
                // share, the others by the letter share, so the last visible one meets the edge.
                int32_t lastVisible = l.first - 1;
                for (int32_t c = l.first; c <= l.last; ++c)
                    if (placed[size_t(c)].visible)
                        lastVisible = c;
                int32_t letters = 0, spaces = 0;
                for (int32_t c = l.first + 1; c <= lastVisible; ++c)
                {
                    const uint32_t code = placed[size_t(c)].code;
                    if (!TakesNoJustifyGap(code))
                        ++(TakesSpaceGap(code) ? spaces : letters);
                }
                const float share = spaces < 1 ? 1.0f : m_wordWrappingRatios;
                letterGap = letters > 0 ? room * share / float(letters) : 0;
                spaceGap = room * (1 - share) / float(std::max(spaces, 1));
            }
            const float y = originY + l.baseline;
            float extra = 0;
            // The pen span of the line (first origin to furthest advance), which right-to-left
            // text mirrors its characters in.
            float rtlSpan = 0;
            if (m_isRightToLeft && l.last >= l.first)
            {
                float lo = placed[size_t(l.first)].origin, hi = placed[size_t(l.first)].advance;
                for (int32_t c = l.first; c <= l.last; ++c)
                {
                    lo = std::min(lo, placed[size_t(c)].origin);
                    hi = std::max(hi, placed[size_t(c)].advance);
                }
                rtlSpan = lo + hi;
            }
            int32_t firstVisible = -1, lastVisible = -1, visibleOnLine = 0;
            for (int32_t c = l.first; c <= l.last; ++c)
            {
                Placed& p = placed[size_t(c)];
                p.line = k;
                GLR_CharacterInfo& ci = (*info.characterInfo)[c];
                if (c > l.first && !TakesNoJustifyGap(p.code))
                    extra += TakesSpaceGap(p.code) ? spaceGap : letterGap;
                float dx = x + extra, dy = 0;
                // Right to left: the character's cell is mirrored within the line, so the first
                // character ends at the line's right end (glyph shapes keep their direction).
                if (m_isRightToLeft)
                    dx = x + rtlSpan - extra - p.advance - p.origin;
                if (snap && p.visible)
                {
                    const Vector3 w = transform->TransformPoint(Vector3(p.penOrigin + dx, y, 0));
                    dx += (std::round(w.x) - w.x) / pixelScale;
                    dy = (std::round(w.y) - w.y) / pixelScale;
                }
                ci = CharacterRecord(p, (*m_materialReferences)[p.materialIndex].material, k, l.page, dx, y + dy);
                const bool limited = c >= m_maxVisibleCharacters || k >= m_maxVisibleLines || wordCount >= wordLimit ||
                                     l.page != shownPage;
                ci.isVisible = p.visible && !limited;
                // The line's and the text's extents hold every glyph the layout placed, shown
                // or held back by the limits, so they stand still while a reveal goes on.
                if (p.visible)
                {
                    if (firstVisible < 0)
                        firstVisible = c;
                    lastVisible = c;
                    ++visibleOnLine;
                    minX = std::min(minX, ci.bottomLeft.x);
                    maxX = std::max(maxX, ci.topRight.x);
                    minY = std::min(minY, ci.bottomLeft.y);
                    maxY = std::max(maxY, ci.topRight.y);
                }
                // A glyph hidden by the limits keeps its place in the mesh as a collapsed quad,
                // so the vertices of the others stay where they were (a typewriter reveal
                // changes colours or positions, not indices).
                if (p.visible)
                {
                    ci.vertexIndex = (*info.meshInfo)[p.materialIndex].vertexCount;
                    if (buildMesh)
                    {
                        Ref<Glyph> g = p.sprite ? p.spriteCharacter->get_glyph() : p.character->get_glyph();
                        const GlyphRect gr = g->get_glyphRect();
                        Ref<KolviEngine::Texture> sheet = p.sprite ? p.spriteAsset->m_SpriteSheet : nullptr;
                        // A sprite samples its sheet without padding.
                        const float aw = p.sprite ? float(sheet ? std::max(sheet->get_width(), 1) : 1)
                                                  : float(std::max(p.fontAsset->m_AtlasWidth, 1));
                        const float ah = p.sprite ? float(sheet ? std::max(sheet->get_height(), 1) : 1)
                                                  : float(std::max(p.fontAsset->m_AtlasHeight, 1));
                        // Bold widens the sampled rectangle only where a distance field
                        // thickens the glyph; a bitmap material samples the glyph as it is.
                        const float pad =
                            p.sprite ? 0.0f
                                     : p.padding +
                                           ((p.style & 1) && !p.alternate && UsesDistanceField(p.materialIndex)
                                                ? p.fontAsset->boldStyle / 4.0f * float(p.fontAsset->m_AtlasPadding + 1)
                                                : 0.0f);
                        GLR_QuadLook look;
                        look.uvMin = Vector2((float(gr.get_x()) - pad) / aw, (float(gr.get_y()) - pad) / ah);
                        look.uvMax = Vector2((float(gr.get_x() + gr.get_width()) + pad) / aw,
                                             (float(gr.get_y() + gr.get_height()) + pad) / ah);
                        for (int32_t v = 0; v < 4; ++v)
                            look.corners[v] = p.corners[v];
                        // The distance field's scale: screen pixels per atlas texel, negative for bold.
                        look.sdfScale = p.scale * b.distanceFieldScale * ((p.style & 1) && !p.alternate ? -1.0f : 1.0f);
                        if (p.sprite)
                            AppendSpriteQuad(c, look);
                        else
                            AppendCharacterQuad(c, look);
                    }
                }
                const uint32_t code = p.code;
                if (isWordCode(code))
                {
                    if (!wordOpen)
                    {
                        wordOpen = true;
                        wordFirst = c;
                    }
                    if (c == count - 1)
                    {
                        recordWord(wordFirst, c, k);
                        wordOpen = false;
                    }
                }
                else if (wordOpen)
                {
                    const bool apostrophe = (code == 0x27 || code == 0x2019) && c + 1 < count &&
                                            IsLetterOrDigit(placed[size_t(c - 1)].code) &&
                                            IsLetterOrDigit(placed[size_t(c + 1)].code);
                    if (!apostrophe)
                    {
                        recordWord(wordFirst, c - 1, k);
                        wordOpen = false;
                    }
                }
                else if (c == 0 && (!IsPunctuation(code) || IsWhiteSpace(code) || code == 0x200B || count == 1))
                    recordWord(0, -1, k);
            }
            GLR_LineInfo& li = (*info.lineInfo)[k];
            const int32_t lineWords = li.wordCount;
            li = GLR_LineInfo();
            li.wordCount = lineWords;
            li.firstCharacterIndex = l.first;
            li.lastCharacterIndex = l.last;
            li.characterCount = l.last - l.first + 1;
            li.firstVisibleCharacterIndex = firstVisible < 0 ? l.first : firstVisible;
            li.lastVisibleCharacterIndex = lastVisible < 0 ? l.first : lastVisible;
            li.visibleCharacterCount = visibleOnLine;
            li.spaceCount = l.spaces;
            li.length = l.length;
            li.width = innerW;
            li.marginLeft = l.marginLeft;
            li.marginRight = l.marginRight;
            li.controlCharacterCount = l.controlCharacters;
            li.alignment = l.alignment;
            li.baseline = y;
            li.ascender = y + l.ascender;
            li.descender = y + l.descender;
            li.lineHeight = b.s0 * b.lineGap + l.ascender - l.descender;
            // Where the pen stood after the line's last glyph, before the spacing that follows
            // it (the last character's when the line shows none).
            if (l.last >= l.first)
            {
                const Placed& end = placed[size_t(lastVisible >= 0 ? lastVisible : l.last)];
                li.maxAdvance = end.advance - end.spacing - end.afterSpacing;
            }
            // From the first record's left edge to the last shown one's right edge.
            if (l.last >= l.first)
            {
                li.extentsMin = Vector2((*info.characterInfo)[l.first].bottomLeft.x, li.descender);
                li.extentsMax = Vector2((*info.characterInfo)[li.lastVisibleCharacterIndex].topRight.x, li.ascender);
            }
            else
            {
                li.extentsMin = Vector2(innerLeft, li.descender);
                li.extentsMax = Vector2(innerLeft, li.ascender);
            }
            // The width a source line would take unwrapped: the pen at each wrap (its break
            // point's advance) plus the reach of the last visible element of its last piece.
            // The widest source line is the text's width.
            const bool closesSourceLine = l.endsWithLineFeed || k + 1 == info.lineCount;
            // A carriage return ends what the source line had accumulated.
            if (l.carriagePen > 0)
            {
                widest = std::max(widest, sourceLineWidth + l.carriagePen);
                sourceLineWidth = 0;
            }
            if (!closesSourceLine)
                sourceLineWidth += l.last >= l.first ? placed[size_t(l.last)].advance : 0;
            else
            {
                widest =
                    std::max(widest, sourceLineWidth + (lastVisible >= 0 ? placed[size_t(lastVisible)].advance : 0));
                sourceLineWidth = 0;
            }
            info.spaceCount += l.spaces;
        }
    }

    void GLR_Text::EmitDecorations(MeshBuild& b)
    {
        const bool buildMesh = b.buildMesh;
        std::vector<Placed>& placed = b.placed;
        std::vector<Line>& lines = b.lines;
        GLR_TextInfo& info = *m_textInfo;
        const float distanceFieldScale = b.distanceFieldScale;
        // Underlines, strikethroughs and highlights after the characters, in mesh 0: one run per
        // line for each stretch of characters in the style, from its first to its last visible one.
        if (buildMesh && info.characterCount > 0)
        {
            int32_t index = (*info.meshInfo)[0].vertexCount;
            const FaceInfo& own = m_fontAsset->m_FaceInfo;
            for (const int32_t bit : {512, 4, 64})
                for (int32_t k = 0; k < info.lineCount; ++k)
                {
                    const Line& l = lines[size_t(k)];
                    int32_t first = -1, last = -1;
                    float maxScale = 0;
                    // A highlight that follows one of another colour starts where that one ended
                    // (halfway between the two records) and no lower than its top.
                    float highlightFromX = 0, highlightTop = -32767, highlightBottom = 32767;
                    // An underline runs level under its whole run, below the largest letters so far.
                    float underlineY = 32767;
                    bool continued = false;
                    auto colorOf = [bit](const Placed& q) {
                        return bit == 512 ? q.highlightColor : bit == 4 ? q.underlineColor : q.strikethroughColor;
                    };
                    for (int32_t c = l.first; c <= l.last; ++c)
                    {
                        const Placed& p = placed[size_t(c)];
                        const GLR_CharacterInfo& ci = (*info.characterInfo)[c];
                        const bool on = (p.style & bit) != 0 && p.code != 10;
                        if (on && ci.isVisible)
                        {
                            if (first < 0)
                                first = c;
                            last = c;
                            maxScale = std::max(maxScale, p.scale);
                            highlightBottom = std::min(highlightBottom, ci.descender);
                            highlightTop = std::max(highlightTop, ci.ascender);
                            underlineY = std::min(underlineY, ci.baseLine + own.underlineOffset * maxScale);
                        }
                        // A run ends at the line's end, where the style ends, and before a record
                        // of the style in another colour; a strikethrough also before one of
                        // another size, font or baseline, which strikes through at its own height.
                        const bool nextOn = on && c != l.last && (placed[size_t(c + 1)].style & bit) != 0;
                        const Placed* next = nextOn ? &placed[size_t(c + 1)] : nullptr;
                        const GLR_CharacterInfo* nextInfo = nextOn ? &(*info.characterInfo)[c + 1] : nullptr;
                        const bool recoloured = next && !GLR_Extensions::SameColor32(colorOf(*next), colorOf(p));
                        const bool restruck =
                            next && bit == 64 && first >= 0 &&
                            (next->pointSize != placed[size_t(first)].pointSize || next->fontAsset != p.fontAsset ||
                             !GLR_MathHelpers::Approximately(nextInfo->baseLine,
                                                             (*info.characterInfo)[first].baseLine));
                        if ((on && c != l.last && !recoloured && !restruck) || first < 0)
                            continue;
                        const GLR_CharacterInfo& a = (*info.characterInfo)[first];
                        const GLR_CharacterInfo& b = (*info.characterInfo)[last];
                        const Placed& pa = placed[size_t(first)];
                        const Placed& pb = placed[size_t(last)];
                        if (bit == 512)
                        {
                            float endX = b.topRight.x;
                            if (recoloured)
                            {
                                // Two colours meet halfway; the record that changes it widens
                                // the one it ends.
                                endX = (endX + nextInfo->bottomLeft.x) / 2;
                                highlightBottom = std::min(highlightBottom, nextInfo->descender);
                                highlightTop = std::max(highlightTop, nextInfo->ascender);
                            }
                            const float startX = continued ? std::min(highlightFromX, a.bottomLeft.x) : a.bottomLeft.x;
                            AppendHighlightQuad(Vector3(startX, highlightBottom, 0), Vector3(endX, highlightTop, 0),
                                                index, pa.highlightColor);
                            continued = recoloured;
                            highlightFromX = endX;
                            if (!recoloured)
                                highlightTop = -32767;
                            highlightBottom = 32767;
                        }
                        else if (bit == 4)
                            AppendUnderlineQuads(Vector3(a.bottomLeft.x, underlineY, 0),
                                                 Vector3(b.topRight.x, underlineY, 0), index, pa.scale, pb.scale,
                                                 maxScale, maxScale * distanceFieldScale, pa.underlineColor);
                        else
                        {
                            // At the height of the run's first record, in its font.
                            const float sc = pa.scale;
                            const float offset =
                                (pa.fontAsset ? pa.fontAsset->m_FaceInfo : own).strikethroughOffset * sc;
                            AppendUnderlineQuads(Vector3(a.bottomLeft.x, a.baseLine + offset, 0),
                                                 Vector3(b.topRight.x, b.baseLine + offset, 0), index, sc, sc, sc,
                                                 pb.scale * distanceFieldScale, pa.strikethroughColor);
                        }
                        first = last = -1;
                        maxScale = 0;
                        underlineY = 32767;
                    }
                }
        }
    }

} // namespace Zavazozizu
