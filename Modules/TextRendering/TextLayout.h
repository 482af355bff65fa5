#pragma once
// The layout of the engine's own text: a UTF-16 string, a font and settings become four
// vertices per character, a cursor position, width and size per character (one more for
// the end of the text), and line records. Markup tags are applied as the pass walks the
// text and their characters are hidden. Coordinates are pixels of the pass's font size,
// y growing downwards from the top of the first line.
//
// A pass lives for one run: construct, Prepare, Run (whether the text fits), then read
// the results, ComputeBounds, CompactByMaterial or CollectLinkRects.
// Thread: main thread (the font may rebuild its atlas while characters are provided).

#include "Modules/TextRendering/RichText.h"
#include "Modules/TextRendering/TextLayoutFont.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TextVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(TextVertex) == 24, "the text vertex layout");

enum class TextAlignment : int32_t
{
    kLeft = 0,
    kCenter = 1,
    kRight = 2,
};

struct TextLineRecord
{
    int32_t startCharIdx = 0;
    int32_t height = 0;
    float topY = 0.f;
    float leading = 0.f;
};

struct TextLayoutSettings
{
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t fontSize = 0;
    float widthLimit = 0.f; // 0 or less: no wrapping
    float heightLimit = 0.f;
    bool richText = false;
    uint32_t style = 0;
    float scaleFactor = 1.f;
    float lineSpacing = 1.f;
    float pixelScale = 1.f;
    float sizeRatio = 1.f;
    TextAlignment alignment = TextAlignment::kLeft; // other values: lines keep their x
    int32_t tabSize = 4;                            // in spaces
    bool pixelCorrect = false;
    bool keepOverflowingLines = false;
    bool alignToGlyphBounds = false;
};

// An entry of the format stack: what the tags opened so far make of the text's style bits
// (1 bold, 2 italic), colour, size in pixels (0: the font's own) and material.
struct TextFormat
{
    uint32_t style;
    ColorRGBA32 color;
    int32_t size;
    int32_t material;
};

class TextLayoutPass
{
  public:
    // A closing change pops the stack, whose first entry stays; any other pushes a copy of the
    // top entry with what the change sets. The glyph requests of a font keep the same stack.
    static void PushFormat(std::vector<TextFormat>& formats, const TextFormatChange& change);

    // Materials a text may use; tags naming others use material 0.
    static constexpr int32_t kMaxMaterials = 8;

    TextLayoutPass(std::u16string_view text, TextLayoutFont& font, const TextLayoutSettings& settings,
                   std::vector<TextVertex>& vertices);

    void Prepare();
    bool Run();
    // Of the laid-out lines; empty when there are none.
    Rectf ComputeBounds() const;
    // The vertex array becomes the quads of glyphs and inline images only, material by
    // material.
    void CompactByMaterial();
    // Runs, compacts, and returns one rectangle per line a link covers.
    std::vector<Rectf> CollectLinkRects();

    const std::vector<Vector2f>& Cursors() const { return m_Cursors; }
    const std::vector<float>& Widths() const { return m_Widths; }
    const std::vector<float>& Sizes() const { return m_Sizes; }
    const std::vector<int32_t>& HiddenCharacters() const { return m_Hidden; }
    const std::vector<TextLineRecord>& Lines() const { return m_Lines; }
    const std::vector<std::vector<int32_t>>& MaterialCharacters() const { return m_MaterialCharacters; }
    const std::vector<TextFormatChange>& FormatChanges() const { return m_FormatChanges; }
    const std::vector<TextLinkRange>& Links() const { return m_Links; }
    int32_t ErrorFlags() const { return m_ErrorFlags; }
    float TabWidth() const { return m_TabWidth; }

  private:
    struct Metrics
    {
        float ascent, descent, lineHeight;
    };

    float Snap(float v) const;
    Metrics ScaledMetrics(int32_t size) const;
    const TextFormat& Top() const { return m_Formats.back(); }
    TextVertex* Quad(size_t index) { return &m_Vertices[4 * index]; }
    void DegenerateQuad(size_t index);
    void RecordCursor(size_t index);
    bool ApplyFormatChanges(size_t& index);
    bool EmitQuad(size_t index, const TextFormatChange& change);
    bool PlaceGlyph(size_t index, uint32_t code);
    void PlaceSpace(size_t index);
    bool PlaceTab(size_t index);
    bool BreakLine(size_t index);
    bool WrapLine(size_t index);
    void AlignLine(size_t first, std::ptrdiff_t last, std::ptrdiff_t lastMoved);
    bool FinishLine(size_t first, size_t end, float& advance);
    void OffsetQuads(float dx, float dy, size_t first, size_t count);
    void StartWordIfAfterWhitespace(size_t index);
    float LookupKerning(uint32_t first, uint32_t second) const;

    std::u16string m_Text;
    TextLayoutFont& m_Font;
    TextLayoutSettings m_Settings;
    std::vector<TextVertex>& m_Vertices;

    std::vector<TextFormatChange> m_FormatChanges;
    size_t m_NextFormatChange = 0;
    std::vector<TextLinkRange> m_Links;
    std::vector<std::vector<int32_t>> m_MaterialCharacters;
    int32_t m_PreviousCharacter = -1;
    size_t m_WordStart = 0;
    size_t m_LineStart = 0;
    std::ptrdiff_t m_LastWordEnd = 0;
    float m_MinY = 0.f;
    float m_MaxY = 0.f;
    float m_PreviousDescent = 0.f;
    float m_LineWidth = 0.f;
    float m_WordWidth = 0.f;
    float m_WordStartX = 0.f;
    int32_t m_WhitespaceCount = 0;
    float m_Widest = 0.f;
    float m_PenX = 0.f;
    float m_PenY = 0.f;
    std::vector<TextFormat> m_Formats;
    bool m_Fits = true;
    float m_TabWidth = 0.f;
    int32_t m_ErrorFlags = 0;
    std::vector<Vector2f> m_Cursors;
    std::vector<float> m_Widths;
    std::vector<float> m_Sizes;
    std::vector<int32_t> m_Hidden;
    std::vector<TextLineRecord> m_Lines;
};
