#pragma once
// Rich-text markup of UTF-16 text: tags such as <b>, <i>, <color=...>, <size=...>,
// <material=...>, <quad ...> and <a ...> become format changes that the layout applies at
// the tag's first character (hiding the tag's own characters), and links become index
// ranges. Tags that do not nest leave the text plain: both lists come back empty.
// Records never reach past the end of the text, whatever the input.
// Thread: any; the functions touch only their arguments.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <string_view>
#include <vector>

enum TextFormatFlags : int32_t
{
    kFormatBold = 1,
    kFormatItalic = 2,
    kFormatColor = 4,
    kFormatSize = 8,
    kFormatMaterial = 16,
    kFormatImage = 32,
    kFormatPop = 0x8000,
};

struct TextFormatChange
{
    int32_t startPosition = 0;  // index of the tag's "<"
    int32_t skipCharacters = 0; // characters the tag covers; 0 for a quad's closing record
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    Rectf imageRect = Rectf(RectT<float>(0.f, 0.f, 1.f, 1.f));
    int32_t flags = 0;
};

struct TextLinkRange
{
    int32_t start = 0; // the "<" of the opening tag
    int32_t end = 0;   // the ">" of the closing tag (the opening tag's "<" while unclosed)
};

// Clears both lists and fills them from the text's tags.
void ParseRichText(std::u16string_view text, std::vector<TextFormatChange>& changes, std::vector<TextLinkRange>& links);
// Whether every closing record closes the open record with the same flags, and none
// stays open.
bool ValidateFormatChanges(const std::vector<TextFormatChange>& changes);
