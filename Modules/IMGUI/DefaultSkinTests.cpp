#include "Modules/IMGUI/DefaultSkin.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace
{
    using RGBA = std::array<uint8_t, 4>;

    const DefaultSkinTexture& TextureNamed(const char* name)
    {
        for (const DefaultSkinTexture& t : DefaultSkinTextures())
            if (std::strcmp(t.name, name) == 0)
                return t;
        ADD_FAILURE() << "no texture " << name;
        return DefaultSkinTextures().front();
    }

    const DefaultSkinStyle& StyleNamed(const char* field)
    {
        for (const DefaultSkinStyle& s : DefaultSkinStyles())
            if (std::strcmp(s.field, field) == 0)
                return s;
        ADD_FAILURE() << "no style " << field;
        return DefaultSkinStyles().front();
    }

    // The texel at column x, row y counted from the top (as the picture is seen).
    RGBA TexelFromTop(const DefaultSkinTexture& t, const std::vector<uint8_t>& texels, int32_t x, int32_t y)
    {
        const size_t i = (size_t(t.height - 1 - y) * size_t(t.width) + size_t(x)) * 4;
        return {texels[i], texels[i + 1], texels[i + 2], texels[i + 3]};
    }

    RGBA Of(const uint8_t (&c)[4])
    {
        return {c[0], c[1], c[2], c[3]};
    }

    enum class Part
    {
        kClear,
        kFrame,
        kFill,
        kMark,
    };

    RGBA Expected(const DefaultSkinTexture& t, Part part)
    {
        switch (part)
        {
        case Part::kClear:
            return {0, 0, 0, 0};
        case Part::kFrame:
            return Of(t.frame);
        case Part::kFill:
            return Of(t.fill);
        case Part::kMark:
            return Of(t.mark);
        }
        return {};
    }
} // namespace

// The pictures by texel: a framed picture fills the texture; a check box keeps to the top left
// 15 x 15, its last column and bottom row clear, so that nine-sliced with its style's border the
// rest of the control shows through.
TEST(DefaultSkin, TexturesPutTheirFrameFillAndMarkWhereTheirStyleExpectsThem)
{
    struct Case
    {
        const char* texture;
        int32_t x, y; // from the top left
        Part part;
    };
    const Case cases[] = {
        {"GameSkin/button.png", 0, 0, Part::kFrame},          {"GameSkin/button.png", 1, 4, Part::kFrame},
        {"GameSkin/button.png", 7, 7, Part::kFrame},          {"GameSkin/button.png", 2, 2, Part::kFill},
        {"GameSkin/button.png", 5, 5, Part::kFill},           {"GameSkin/toggle on.png", 0, 0, Part::kFrame},
        {"GameSkin/toggle on.png", 14, 14, Part::kFrame},     {"GameSkin/toggle on.png", 2, 2, Part::kFill},
        {"GameSkin/toggle on.png", 3, 7, Part::kFill},        {"GameSkin/toggle on.png", 4, 4, Part::kMark},
        {"GameSkin/toggle on.png", 7, 7, Part::kMark},        {"GameSkin/toggle on.png", 10, 10, Part::kMark},
        {"GameSkin/toggle on.png", 11, 7, Part::kFill},       {"GameSkin/toggle on.png", 15, 0, Part::kClear},
        {"GameSkin/toggle on.png", 15, 7, Part::kClear},      {"GameSkin/toggle on.png", 0, 15, Part::kClear},
        {"GameSkin/toggle on.png", 15, 15, Part::kClear},     {"GameSkin/toggle.png", 7, 7, Part::kFill},
        {"GameSkin/toggle.png", 14, 0, Part::kFrame},         {"GameSkin/toggle.png", 15, 15, Part::kClear},
        {"GameSkin/toggle on active.png", 7, 7, Part::kMark}, {"GameSkin/toggle on hover.png", 7, 7, Part::kMark},
        {"GameSkin/toggle hover.png", 7, 7, Part::kFill},     {"GameSkin/toggle active.png", 7, 15, Part::kClear},
    };
    for (const Case& c : cases)
    {
        const DefaultSkinTexture& t = TextureNamed(c.texture);
        const std::vector<uint8_t> texels = DefaultSkinTexels(t);
        ASSERT_EQ(texels.size(), size_t(t.width) * size_t(t.height) * 4) << c.texture;
        EXPECT_EQ(TexelFromTop(t, texels, c.x, c.y), Expected(t, c.part))
            << c.texture << " at " << c.x << "," << c.y << " (part " << int(c.part) << ")";
    }
}

// A check box drawn with a border narrower than its texture would stretch its box, and its mark,
// under the label; one drawn over the whole control would hide the label. Both ways: every
// texture of the toggle's states is a check box of the border's size, and the label starts
// right of the box.
TEST(DefaultSkin, TheToggleStyleDrawsItsCheckBoxOnceBesideTheLabel)
{
    const DefaultSkinStyle& toggle = StyleNamed("m_toggle");
    const char* states[] = {toggle.normal,   toggle.hover,   toggle.active,
                            toggle.onNormal, toggle.onHover, toggle.onActive};
    for (const char* name : states)
    {
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(TextureNamed(name).shape, DefaultSkinShape::kCheckBox) << name;
    }
    // The box is the border's width less its clear column.
    EXPECT_GE(toggle.padding[0], toggle.border[0]) << "the label starts inside the box";

    // Any style drawing a check box draws it so.
    for (const DefaultSkinStyle& s : DefaultSkinStyles())
        for (const char* name : {s.normal, s.hover, s.active, s.onNormal, s.onHover, s.onActive, s.focused})
            if (name != nullptr && TextureNamed(name).shape == DefaultSkinShape::kCheckBox)
            {
                const DefaultSkinTexture& t = TextureNamed(name);
                EXPECT_EQ(std::vector<int32_t>(s.border, s.border + 4), (std::vector<int32_t>{t.width, 0, t.height, 0}))
                    << s.field << " draws " << name;
            }
}
