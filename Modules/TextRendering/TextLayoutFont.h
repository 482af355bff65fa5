#pragma once
// What the text layout pass asks of a font: characters provided at a size and style,
// their quads, advances and kerning, and the font's vertical metrics. The dynamic font
// implements it; the layout tests use a font of fixed proportions.
// Thread: main thread (providing characters may rebuild the font's atlas).

#include "Modules/TextRendering/RichText.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct TextRenderInfo
{
    Rectf vert; // y at the top above the baseline, negative height; width 0: no glyph
    Rectf uv;
    bool flipped = false;
};

struct KerningValue
{
    uint16_t first = 0;
    uint16_t second = 0;
    float value = 0.f;
};

// Error flags a font reports when it cannot honour a request.
enum TextFontErrorFlags : int32_t
{
    kTextFontErrorSize = 1,  // a font that is not dynamic was asked for another size
    kTextFontErrorStyle = 2, // ... or for a style
};

class TextLayoutFont
{
  public:
    virtual ~TextLayoutFont() = default;
    // Makes the characters of the text available at the size and style, each at the size
    // and style its format changes give it; false when the font cannot hold them all.
    virtual bool CacheCharacters(std::u16string_view text, int32_t size, uint32_t style, float pixelScale,
                                 const std::vector<TextFormatChange>& changes) = 0;
    virtual TextRenderInfo LookupCharacter(uint32_t code, int32_t size, uint32_t style, float pixelScale,
                                           int32_t& errorFlags) = 0;
    // 0 when the font lacks the glyph.
    virtual float CharacterAdvance(uint32_t code, int32_t size, uint32_t style, float pixelScale) = 0;
    // Sorted by first code, then second code.
    virtual const std::vector<KerningValue>& KerningValues() const = 0;
    virtual float Ascent() const = 0;
    virtual float Descent() const = 0; // negative below the baseline
    virtual float LineHeight() const = 0;
    virtual int32_t FontSize() const = 0;
    virtual float CharacterPadding() const = 0;
    virtual bool UseLegacyBoundsCalculation() const = 0;
    // 0 x 0 when the font has no texture.
    virtual int32_t TextureWidth() const = 0;
    virtual int32_t TextureHeight() const = 0;
};
