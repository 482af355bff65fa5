/*
 * Supplies the default skin as two constant tables and a painter that turns one texture row into
 * RGBA bytes on request, so no image file is read. Style rows name their textures by string, and
 * those strings must match the texture rows letter for letter, since nothing here checks the link.
 * The painter takes everything from the row it is given and keeps no state between calls. A check
 * box texture and the border of the style that draws it depend on each other's size, so change
 * both together.
 */
#include "Modules/IMGUI/DefaultSkin.h"

#include <cstddef>

namespace
{
    // Frames two texels wide so that a style border of 2 keeps them crisp; the toggles are check
    // boxes of 15 x 15 texels (m_toggle's border of 16 on the left and at the top).
    // clang-format off
    const std::vector<DefaultSkinTexture> kTextures = {
        {11001, "GameSkin/box.png", 8, 8, {70, 70, 70, 255}, {30, 30, 30, 255}, 2, {0, 0, 0, 0}},
        {11002, "GameSkin/button active.png", 8, 8, {40, 90, 170, 255}, {20, 20, 20, 255}, 2, {0, 0, 0, 0}},
        {11003, "GameSkin/button hover.png", 8, 8, {130, 130, 130, 255}, {20, 20, 20, 255}, 2, {0, 0, 0, 0}},
        {11004, "GameSkin/button on hover.png", 8, 8, {70, 120, 190, 255}, {20, 20, 20, 255}, 2, {0, 0, 0, 0}},
        {11005, "GameSkin/button on.png", 8, 8, {60, 110, 180, 255}, {20, 20, 20, 255}, 2, {0, 0, 0, 0}},
        {11006, "GameSkin/button.png", 8, 8, {100, 100, 100, 255}, {20, 20, 20, 255}, 2, {0, 0, 0, 0}},
        {11007,
         "GameSkin/horizontal scrollbar thumb.png",
         8,
         8,
         {150, 150, 150, 255},
         {60, 60, 60, 255},
         2,
         {0, 0, 0, 0}},
        {11008, "GameSkin/horizontal scrollbar.png", 8, 8, {45, 45, 45, 255}, {25, 25, 25, 255}, 2, {0, 0, 0, 0}},
        {11009, "GameSkin/horizontalslider.png", 8, 8, {50, 50, 50, 255}, {25, 25, 25, 255}, 2, {0, 0, 0, 0}},
        {11010, "GameSkin/slider thumb active.png", 8, 8, {230, 180, 60, 255}, {60, 60, 60, 255}, 2, {0, 0, 0, 0}},
        {11011, "GameSkin/slider thumb.png", 8, 8, {200, 200, 200, 255}, {60, 60, 60, 255}, 2, {0, 0, 0, 0}},
        {11012, "GameSkin/slidert humb hover.png", 8, 8, {220, 220, 220, 255}, {60, 60, 60, 255}, 2, {0, 0, 0, 0}},
        {11013, "GameSkin/toggle active.png", 16, 16, {40, 90, 170, 255}, {20, 20, 20, 255}, 2, {0, 0, 0, 0}, DefaultSkinShape::kCheckBox},
        {11014, "GameSkin/toggle hover.png", 16, 16, {130, 130, 130, 255}, {20, 20, 20, 255}, 2, {0, 0, 0, 0}, DefaultSkinShape::kCheckBox},
        {11015, "GameSkin/toggle on hover.png", 16, 16, {130, 130, 130, 255}, {20, 20, 20, 255}, 2, {240, 240, 240, 255}, DefaultSkinShape::kCheckBox},
        {11016, "GameSkin/toggle on.png", 16, 16, {100, 100, 100, 255}, {20, 20, 20, 255}, 2, {240, 240, 240, 255}, DefaultSkinShape::kCheckBox},
        {11017, "GameSkin/toggle on active.png", 16, 16, {40, 90, 170, 255}, {20, 20, 20, 255}, 2, {240, 240, 240, 255}, DefaultSkinShape::kCheckBox},
        {11018, "GameSkin/toggle.png", 16, 16, {100, 100, 100, 255}, {20, 20, 20, 255}, 2, {0, 0, 0, 0}, DefaultSkinShape::kCheckBox},
        {11019,
         "GameSkin/vertical scrollbar thumb.png",
         8,
         8,
         {150, 150, 150, 255},
         {60, 60, 60, 255},
         2,
         {0, 0, 0, 0}},
        {11020, "GameSkin/vertical scrollbar.png", 8, 8, {45, 45, 45, 255}, {25, 25, 25, 255}, 2, {0, 0, 0, 0}},
        {11021, "GameSkin/verticalslider.png", 8, 8, {50, 50, 50, 255}, {25, 25, 25, 255}, 2, {0, 0, 0, 0}},
        {11022, "GameSkin/window on.png", 8, 8, {60, 60, 75, 255}, {15, 15, 15, 255}, 2, {0, 0, 0, 0}},
        {11023, "GameSkin/window.png", 8, 8, {55, 55, 65, 255}, {15, 15, 15, 255}, 2, {0, 0, 0, 0}},
        {11024, "GameSkin/textfield.png", 8, 8, {25, 25, 25, 255}, {80, 80, 80, 255}, 2, {0, 0, 0, 0}},
        {11025, "GameSkin/textfield on.png", 8, 8, {25, 25, 25, 255}, {120, 160, 220, 255}, 2, {0, 0, 0, 0}},
        {11026, "GameSkin/textfield hover.png", 8, 8, {35, 35, 35, 255}, {110, 110, 110, 255}, 2, {0, 0, 0, 0}},
    };
    // clang-format on

    // One style a row: the managed field and the textures of its states (normal, hover, active, onNormal,
    // onHover, onActive, focused); border, margin, padding, overflow (left, right, top, bottom); alignment,
    // wordWrap, imagePosition, clipping, fixedWidth, fixedHeight, stretchWidth, stretchHeight, text colour.
    // clang-format off
#define LIGHT {0.9f, 0.9f, 0.9f, 1.0f}
    // Rows are filled by position, so their order must follow the members of DefaultSkinStyle; two
    // swapped integers would still compile. A null texture name leaves that state without a
    // background, as for m_label, which is text only. One texture may serve several states:
    // m_button shows its active picture for onActive too. In m_toggle the left border of 16 spans
    // the 15 texel box and its clear column, and the left padding of 20 starts the label 5 texels
    // right of the box.
    const std::vector<DefaultSkinStyle> kStyles = {
        {"m_box", "GameSkin/box.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         {2, 2, 2, 2}, {4, 4, 4, 4}, {4, 4, 4, 4}, {0, 0, 0, 0},
         1, false, 0, 0, 0, 0, true, false, LIGHT},
        {"m_button", "GameSkin/button.png", "GameSkin/button hover.png", "GameSkin/button active.png", "GameSkin/button on.png", "GameSkin/button on hover.png", "GameSkin/button active.png", nullptr,
         {2, 2, 2, 2}, {4, 4, 4, 4}, {6, 6, 3, 3}, {0, 0, 0, 0},
         4, false, 0, 0, 0, 0, true, false, LIGHT},
        {"m_toggle", "GameSkin/toggle.png", "GameSkin/toggle hover.png", "GameSkin/toggle active.png", "GameSkin/toggle on.png", "GameSkin/toggle on hover.png", "GameSkin/toggle on active.png", nullptr,
         {16, 0, 16, 0}, {4, 4, 4, 4}, {20, 0, 1, 2}, {0, 0, 0, 0},
         0, false, 0, 0, 0, 0, true, false, LIGHT},
        {"m_label", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         {0, 0, 0, 0}, {4, 4, 4, 4}, {2, 2, 3, 3}, {0, 0, 0, 0},
         0, true, 0, 0, 0, 0, true, false, LIGHT},
        {"m_textField", "GameSkin/textfield.png", "GameSkin/textfield hover.png", nullptr, "GameSkin/textfield on.png", nullptr, nullptr, "GameSkin/textfield on.png",
         {2, 2, 2, 2}, {4, 4, 4, 4}, {3, 3, 3, 3}, {0, 0, 0, 0},
         0, false, 3, 1, 0, 0, true, false, LIGHT},
        {"m_textArea", "GameSkin/textfield.png", "GameSkin/textfield hover.png", nullptr, "GameSkin/textfield on.png", nullptr, nullptr, "GameSkin/textfield on.png",
         {2, 2, 2, 2}, {4, 4, 4, 4}, {3, 3, 3, 3}, {0, 0, 0, 0},
         0, true, 3, 1, 0, 0, true, false, LIGHT},
        {"m_window", "GameSkin/window.png", nullptr, nullptr, "GameSkin/window on.png", nullptr, nullptr, nullptr,
         {2, 2, 2, 2}, {0, 0, 0, 0}, {6, 6, 3, 6}, {0, 0, 0, 0},
         1, false, 0, 0, 0, 0, true, false, LIGHT},
        {"m_horizontalSlider", "GameSkin/horizontalslider.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         {2, 2, 2, 2}, {4, 4, 4, 4}, {0, 0, 0, 0}, {0, 0, 0, 0},
         0, false, 2, 0, 0, 12, true, false, LIGHT},
        {"m_horizontalSliderThumb", "GameSkin/slider thumb.png", "GameSkin/slidert humb hover.png", "GameSkin/slider thumb active.png", nullptr, nullptr, nullptr, nullptr,
         {2, 2, 2, 2}, {0, 0, 0, 0}, {5, 5, 0, 0}, {0, 0, 0, 0},
         0, false, 2, 0, 10, 12, false, false, LIGHT},
        {"m_verticalSlider", "GameSkin/verticalslider.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         {2, 2, 2, 2}, {4, 4, 4, 4}, {0, 0, 0, 0}, {0, 0, 0, 0},
         0, false, 2, 0, 12, 0, false, true, LIGHT},
        {"m_verticalSliderThumb", "GameSkin/slider thumb.png", "GameSkin/slidert humb hover.png", "GameSkin/slider thumb active.png", nullptr, nullptr, nullptr, nullptr,
         {2, 2, 2, 2}, {0, 0, 0, 0}, {0, 0, 5, 5}, {0, 0, 0, 0},
         0, false, 2, 0, 12, 10, false, false, LIGHT},
        {"m_horizontalScrollbar", "GameSkin/horizontal scrollbar.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         {2, 2, 2, 2}, {4, 4, 1, 4}, {0, 0, 0, 0}, {0, 0, 0, 0},
         0, false, 2, 0, 0, 12, true, false, LIGHT},
        {"m_horizontalScrollbarThumb", "GameSkin/horizontal scrollbar thumb.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         {2, 2, 2, 2}, {0, 0, 0, 0}, {6, 6, 0, 0}, {0, 0, 0, 0},
         0, false, 2, 0, 0, 12, true, false, LIGHT},
        {"m_horizontalScrollbarLeftButton", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
         0, false, 2, 0, 0, 0, true, false, LIGHT},
        {"m_horizontalScrollbarRightButton", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
         0, false, 2, 0, 0, 0, true, false, LIGHT},
        {"m_verticalScrollbar", "GameSkin/vertical scrollbar.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         {2, 2, 2, 2}, {1, 4, 4, 4}, {0, 0, 0, 0}, {0, 0, 0, 0},
         0, false, 2, 0, 12, 0, false, true, LIGHT},
        {"m_verticalScrollbarThumb", "GameSkin/vertical scrollbar thumb.png", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         {2, 2, 2, 2}, {0, 0, 0, 0}, {0, 0, 6, 6}, {0, 0, 0, 0},
         0, false, 2, 0, 12, 0, false, true, LIGHT},
        {"m_verticalScrollbarUpButton", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
         0, false, 2, 0, 0, 0, true, false, LIGHT},
        {"m_verticalScrollbarDownButton", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
         0, false, 2, 0, 0, 0, true, false, LIGHT},
        {"m_ScrollView", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0},
         0, false, 0, 0, 0, 0, true, false, LIGHT},
    };
#undef LIGHT
    // clang-format on
} // namespace

// Hands out the table itself, not a copy, so references to its rows stay valid while the program
// runs. The vector is filled during static initialisation, so don't call this from another file's
// static initialiser, which may run first.
const std::vector<DefaultSkinTexture>& DefaultSkinTextures()
{
    return kTextures;
}

// Paints the texture texel by texel, deciding for each whether it is clear, frame, mark or fill. A
// 16 x 16 check box with a frame of 2 gives, along a middle row: frame at 0 and 1, fill at 2 and
// 3, mark at 4 to 10, fill at 11 and 12, frame at 13 and 14, clear at 15. An 8 x 8 framed picture
// has its fill at 2 to 5 both ways.
std::vector<uint8_t> DefaultSkinTexels(const DefaultSkinTexture& t)
{
    // Four bytes a texel with no padding between rows: 256 bytes for an 8 x 8 texture, 1024 for 16
    // x 16. The factors are widened first so that the product is not computed in 32 bits.
    std::vector<uint8_t> texels(size_t(t.width) * size_t(t.height) * 4);
    const bool checkBox = t.shape == DefaultSkinShape::kCheckBox;
    // The picture's own rectangle in texels, bottom row first: a check box leaves the texture's
    // last column and bottom row clear.
    const int32_t width = checkBox ? t.width - 1 : t.width;
    const int32_t height = checkBox ? t.height - 1 : t.height;
    // Rows are stored bottom first, so the picture has to start above the clear row: 16 - 15 = 1
    // for a check box, 0 for a framed picture.
    const int32_t bottom = t.height - height;
    // A framed picture's mark keeps one texel of the fill inside its frame, a check box's two.
    const int32_t inset = t.frameWidth + (checkBox ? 2 : 1);
    const uint8_t clear[4] = {0, 0, 0, 0};
    for (int32_t y = 0; y < t.height; ++y)
        for (int32_t x = 0; x < t.width; ++x)
        {
            // The row within the picture, from 0 at its bottom edge; it is -1 on a check box's
            // clear row.
            const int32_t py = y - bottom;
            // No upper test on py is needed: y stays below t.height, so py stays below height.
            const bool inside = x < width && py >= 0;
            // This also holds for the clear column and row (x = 15 is past 13, py = -1 is below
            // 2), so it means something only together with the inside test.
            const bool frame =
                x < t.frameWidth || py < t.frameWidth || x >= width - t.frameWidth || py >= height - t.frameWidth;
            // A mark with alpha 0 must be skipped here, or its transparent colour would replace
            // the fill and leave a hole in the middle of an unticked box. With a frame of 2 a
            // check box's inset is 4, so the mark covers 4 to 10 both ways, 7 x 7 texels.
            const bool mark = t.mark[3] != 0 && x >= inset && x < width - inset && py >= inset && py < height - inset;
            // The order decides where the tests overlap: clear has to come before frame, or the
            // empty column and row would take the frame's colour.
            const uint8_t* c = !inside ? clear : frame ? t.frame : mark ? t.mark : t.fill;
            // Indexed by the texture's row y, not the picture's row py, since the clear row takes
            // up space in the buffer as well. In a texture 8 wide, x = 3 and y = 2 start at byte
            // (2 * 8 + 3) * 4 = 76.
            uint8_t* out = &texels[(size_t(y) * size_t(t.width) + size_t(x)) * 4];
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
            out[3] = c[3];
        }
    return texels;
}

// Like the texture table, this is the shared vector, ready once static initialisation is over.
// FillDefaultSkin walks it in row order, and its size is the count DefaultSkinStyleCount reports,
// so a new row reaches both without further changes.
const std::vector<DefaultSkinStyle>& DefaultSkinStyles()
{
    return kStyles;
}
