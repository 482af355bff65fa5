#pragma once
// The default GUI skin: the pictures of its 26 textures ("GameSkin/*.png", drawn here as
// flat colours with a darker frame, so that borders nine-slice, the toggles' as a check box at
// the left) and the look of its twenty styles. The resource packer writes the textures and the
// skin object made from them and this table (DefaultSkinObject.h).
//
// No state; the tables are constant.

#include <cstdint>
#include <vector>

enum class DefaultSkinShape : int32_t
{
    // The whole texture: a frame around the fill, nine-sliced over the control.
    kFramed = 0,
    // A check box in all but the last column and the bottom row, which are clear: a style
    // border of the texture's width on the left and its height at the top draws the box once at
    // its own size in the control's top left corner, and the clear texels across the rest, so
    // the label beside it stays readable.
    kCheckBox = 1,
};

struct DefaultSkinTexture
{
    int64_t localID;
    const char* name; // the resource name, "GameSkin/button.png"
    int32_t width, height;
    uint8_t fill[4];  // RGBA of the inside
    uint8_t frame[4]; // RGBA of the outer `frameWidth` texels
    int32_t frameWidth;
    uint8_t mark[4]; // RGBA of a centre mark (alpha 0: none), toggles' check
    DefaultSkinShape shape = DefaultSkinShape::kFramed;
};

// Every texture of the default skin, by ascending local ID (11001..11026).
const std::vector<DefaultSkinTexture>& DefaultSkinTextures();
// RGBA32 texels of one texture, bottom row first.
std::vector<uint8_t> DefaultSkinTexels(const DefaultSkinTexture& texture);

// The look of one style: texture names of its states (null: none), edges and text.
struct DefaultSkinStyle
{
    const char* field; // the managed skin field, "m_button"
    const char* normal;
    const char* hover;
    const char* active;
    const char* onNormal;
    const char* onHover;
    const char* onActive;
    const char* focused;
    int32_t border[4]; // left, right, top, bottom
    int32_t margin[4];
    int32_t padding[4];
    int32_t overflow[4];
    int32_t alignment;
    bool wordWrap;
    int32_t imagePosition;
    int32_t clipping;
    float fixedWidth, fixedHeight;
    bool stretchWidth, stretchHeight;
    float textColor[4];
};

const std::vector<DefaultSkinStyle>& DefaultSkinStyles();
