/*
 * Checks the colour conversions in both directions and the picker model's memory of hue and
 * saturation. The first test runs a table of colours through both conversions, then feeds in
 * values outside the range. The second drives one model through a chain of edits and compares its
 * stored state and its colour after each.
 */
#include "platform/kits/ColourPicker.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kits;

namespace
{
    // The tolerance absorbs float rounding from divisions by 6; `what` names the failing check.
    void ExpectRgba(const Rgba& got, const Rgba& want, const char* what)
    {
        EXPECT_NEAR(got.r, want.r, 1e-5f) << what;
        EXPECT_NEAR(got.g, want.g, 1e-5f) << what;
        EXPECT_NEAR(got.b, want.b, 1e-5f) << what;
        EXPECT_NEAR(got.a, want.a, 1e-5f) << what;
    }
} // namespace

TEST(ColourPickerTest, ColoursConvertBothWays)
{
    struct Case
    {
        const char* name;
        Rgba rgba;
        Hsva hsva;
    };
    // Dull teal traced: the highest component is 0.4 and the spread 0.2, so s = 0.5; green wins
    // the tie with blue, so the hue is (2 + 0.2 / 0.2) / 6 = 0.5.
    const Case cases[] = {
        {"red", {1, 0, 0, 1}, {0, 1, 1, 1}},
        {"yellow", {1, 1, 0, 1}, {1 / 6.0f, 1, 1, 1}},
        {"green", {0, 1, 0, 1}, {2 / 6.0f, 1, 1, 1}},
        {"cyan", {0, 1, 1, 1}, {3 / 6.0f, 1, 1, 1}},
        {"blue", {0, 0, 1, 1}, {4 / 6.0f, 1, 1, 1}},
        {"magenta", {1, 0, 1, 0.5f}, {5 / 6.0f, 1, 1, 0.5f}},
        {"rose, just below a whole turn", {1, 0, 0.1f, 1}, {1 - 0.1f / 6.0f, 1, 1, 1}},
        {"dull teal", {0.2f, 0.4f, 0.4f, 1}, {0.5f, 0.5f, 0.4f, 1}},
        {"grey", {0.5f, 0.5f, 0.5f, 0.25f}, {0, 0, 0.5f, 0.25f}},
        {"black", {0, 0, 0, 1}, {0, 0, 0, 1}},
        {"white", {1, 1, 1, 0}, {0, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Hsva h = RgbaToHsva(c.rgba);
        EXPECT_NEAR(h.h, c.hsva.h, 1e-5f);
        EXPECT_NEAR(h.s, c.hsva.s, 1e-5f);
        EXPECT_NEAR(h.v, c.hsva.v, 1e-5f);
        EXPECT_NEAR(h.a, c.hsva.a, 1e-5f);
        ExpectRgba(HsvaToRgba(c.hsva), c.rgba, "back");
    }
    // A whole turn of hue is red again; components outside 0..1 are clamped, NaN is 0.
    ExpectRgba(HsvaToRgba({1, 1, 1, 1}), {1, 0, 0, 1}, "hue 1");
    // Clamped to {0, 1, 1, 1} before any hue arithmetic, which is plain red.
    ExpectRgba(HsvaToRgba({-3, 2, 7, 9}), {1, 0, 0, 1}, "clamped");
    ExpectRgba(HsvaToRgba({0.5f, 1, 1, std::numeric_limits<float>::quiet_NaN()}), {0, 1, 1, 0}, "NaN alpha");
    // Clamps to (1, 0, 0), whose conversion has no rounding, so exact equality holds.
    const Hsva wide = RgbaToHsva({2, -1, 0, 1});
    EXPECT_EQ(wide, (Hsva{0, 1, 1, 1}));
}

TEST(ColourPickerTest, GreysAndBlackKeepTheChosenHue)
{
    struct Step
    {
        const char* name;
        char op; // c: SetColour, h: SetHue, s: SetSaturationValue (x = s, y = v), a: SetAlpha
        Rgba colour;
        float x, y;
        Hsva after;
    };
    // The order matters: each step starts from the state the one before left. The grey, for
    // example, keeps hue 0.5 from the teal, and black then keeps the grey's saturation of 0, not
    // the teal's 0.5.
    const Step steps[] = {
        {"a teal", 'c', {0.2f, 0.4f, 0.4f, 1}, 0, 0, {0.5f, 0.5f, 0.4f, 1}},
        {"value to black keeps hue and saturation", 's', {}, 0.5f, 0, {0.5f, 0.5f, 0, 1}},
        {"and back up", 's', {}, 0.5f, 0.4f, {0.5f, 0.5f, 0.4f, 1}},
        {"a grey keeps the hue", 'c', {0.3f, 0.3f, 0.3f, 1}, 0, 0, {0.5f, 0, 0.3f, 1}},
        {"black keeps hue and the grey's saturation", 'c', {0, 0, 0, 1}, 0, 0, {0.5f, 0, 0, 1}},
        {"a new hue", 'h', {}, 1 / 6.0f, 0, {1 / 6.0f, 0, 0, 1}},
        {"saturation and value", 's', {}, 1, 1, {1 / 6.0f, 1, 1, 1}},
        {"alpha, clamped", 'a', {}, 1.5f, 0, {1 / 6.0f, 1, 1, 1}},
        {"alpha", 'a', {}, 0.25f, 0, {1 / 6.0f, 1, 1, 0.25f}},
    };
    ColourPickerModel picker;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.name);
        switch (s.op)
        {
        case 'c':
            picker.SetColour(s.colour);
            break;
        case 'h':
            picker.SetHue(s.x);
            break;
        case 's':
            picker.SetSaturationValue(s.x, s.y);
            break;
        case 'a':
            picker.SetAlpha(s.x);
            break;
        }
        EXPECT_NEAR(picker.hsva().h, s.after.h, 1e-5f);
        EXPECT_NEAR(picker.hsva().s, s.after.s, 1e-5f);
        EXPECT_NEAR(picker.hsva().v, s.after.v, 1e-5f);
        EXPECT_NEAR(picker.hsva().a, s.after.a, 1e-5f);
        // The expected colour comes from the same conversion, so this checks that colour() follows
        // the stored state; the conversion itself is tested above.
        ExpectRgba(picker.colour(), HsvaToRgba(s.after), "read back");
    }
}
