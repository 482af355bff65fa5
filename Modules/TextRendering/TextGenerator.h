#pragma once
// The text layout service of the managed UI text widgets and scripts: one TextGenerator
// per managed generator lays a text out with one set of settings (several times when best
// fit searches the size), places it in the caller's rectangle by anchor and pivot with y
// growing upwards, and keeps the vertices, character and line records that managed code
// copies out.
//
// Ownership: created empty by the managed generator's Internal_Create and freed by its
// Internal_Destroy. The settings' font is not owned.
// Thread: main thread (providing characters may rebuild the font's atlas).

#include "Modules/TextRendering/UIVertex.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace TextRendering
{
    class Font;
}

// The managed record's layout: the pen x before the character and the y of its top (its
// baseline less the ascent at its size; a quad's baseline), and its width.
struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth = 0.f;
};
static_assert(sizeof(UICharInfo) == 12, "the managed UICharInfo is 12 bytes");

struct UILineInfo
{
    int32_t startCharIdx = 0;
    int32_t height = 0;
    float topY = 0.f;
    float leading = 0.f;
};
static_assert(sizeof(UILineInfo) == 16, "the managed UILineInfo is 16 bytes");

// Error flags of Populate (ORed).
enum TextGeneratorErrors : uint32_t
{
    kTextGeneratorNoError = 0,
    kTextGeneratorSizeUnsupported = 1,  // a size other than its own asked of a static font
    kTextGeneratorStyleUnsupported = 2, // a style asked of a static font
    kTextGeneratorNoFont = 4,
};

enum class TextOverflow : int32_t
{
    kWrapOrTruncate = 0, // horizontal: wrap at the width; vertical: drop lines past the height
    kOverflow = 1,
};

struct TextGenerationSettings
{
    TextRendering::Font* font = nullptr;
    ColorRGBAf color = ColorRGBAf(1.f, 1.f, 1.f, 1.f);
    int32_t fontSize = 0; // 0: the font's own
    float scaleFactor = 1.f;
    float lineSpacing = 1.f;
    int32_t fontStyle = 0; // bit 0 bold, bit 1 italic
    bool richText = false;
    bool bestFit = false;
    int32_t bestFitMinSize = 0;
    int32_t bestFitMaxSize = 0;
    TextOverflow verticalOverflow = TextOverflow::kWrapOrTruncate;
    TextOverflow horizontalOverflow = TextOverflow::kWrapOrTruncate;
    bool boundsFromText = false;
    int32_t anchor = 0; // TextAnchor 0..8, upper left to lower right
    Vector2f extents;
    Vector2f pivot;
    bool keepOverflowingLines = false;
    bool alignToGlyphBounds = false;
};

class TextGenerator
{
  public:
    // Lays `text` (UTF-8) out. False only without a font (error flags 4, the lists kept
    // as they were); otherwise true whether or not the text fitted.
    bool Populate(std::string_view text, const TextGenerationSettings& settings, uint32_t& errorFlags);

    bool IsPopulated() const { return m_Populated; }
    // The rectangle the text was laid out for (x and y are always 0).
    Vector2f GetRectExtents() const { return m_RectExtents; }
    const std::vector<UI::UIVertex>& GetVertices() const { return m_Vertices; }
    const std::vector<UICharInfo>& GetCharacters() const { return m_Characters; }
    const std::vector<UILineInfo>& GetLines() const { return m_Lines; }
    // 0 unless populated.
    int32_t GetCharacterCount() const { return m_Populated ? int32_t(m_Characters.size()) : 0; }
    int32_t GetLineCount() const { return m_Populated ? int32_t(m_Lines.size()) : 0; }

    // The offset of text bounds inside a rectangle of w x h by anchor and pivot.
    static Vector2f AnchorOffset(float w, float h, float boundsX, float boundsY, float boundsWidth, float boundsHeight,
                                 int32_t anchor, const Vector2f& pivot);

  private:
    std::vector<UI::UIVertex> m_Vertices;
    std::vector<UICharInfo> m_Characters;
    std::vector<UILineInfo> m_Lines;
    bool m_Populated = false;
    Vector2f m_RectExtents;
};
