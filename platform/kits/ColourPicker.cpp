/*
 * Converts colours between red, green, blue and hue, saturation, value, and holds one picked
 * colour in the second form. Input to the conversions and the setters passes through Unit, so what
 * is stored and returned stays in 0..1. SetColour goes through RgbaToHsva and then puts back the
 * hue or saturation that the new colour cannot express.
 */
#include "platform/kits/ColourPicker.h"

#include <algorithm>
#include <cmath>

namespace kits
{
    namespace
    {
        // NaN is tested first because std::clamp would hand it through: its comparisons with NaN
        // are false.
        float Unit(float x)
        {
            return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
        }
    } // namespace

    Rgba HsvaToRgba(const Hsva& in)
    {
        const float h = Unit(in.h), s = Unit(in.s), v = Unit(in.v);
        // Hue 1 is hue 0 again.
        const float sector = (h >= 1.0f ? 0.0f : h) * 6.0f;
        const int i = std::min(5, int(sector));
        const float f = sector - float(i);
        // Hue 0.25 with s = v = 1 gives sector 1.5, so i = 1, f = 0.5, p = 0 and q = 0.5: the
        // colour (0.5, 1, 0).
        const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
        Rgba out;
        out.a = Unit(in.a);
        switch (i)
        {
        case 0:
            out.r = v, out.g = t, out.b = p;
            break;
        case 1:
            out.r = q, out.g = v, out.b = p;
            break;
        case 2:
            out.r = p, out.g = v, out.b = t;
            break;
        case 3:
            out.r = p, out.g = q, out.b = v;
            break;
        case 4:
            out.r = t, out.g = p, out.b = v;
            break;
        default:
            out.r = v, out.g = p, out.b = q;
            break;
        }
        return out;
    }

    Hsva RgbaToHsva(const Rgba& in)
    {
        const float r = Unit(in.r), g = Unit(in.g), b = Unit(in.b);
        const float hi = std::max({r, g, b}), lo = std::min({r, g, b});
        const float d = hi - lo;
        Hsva out;
        out.v = hi;
        out.s = hi > 0 ? d / hi : 0;
        out.a = Unit(in.a);
        // A grey leaves here with hue 0, before d would divide by zero.
        if (d <= 0)
            return out;
        float h;
        if (hi == r)
            h = (g - b) / d;
        else if (hi == g)
            h = 2 + (b - r) / d;
        else
            h = 4 + (r - g) / d;
        h /= 6;
        // Red highest with blue above green gives a negative hue: (1, 0, 0.1) gives -0.1 / 6,
        // which wraps to about 0.983.
        out.h = h < 0 ? h + 1 : h;
        return out;
    }

    void ColourPickerModel::SetColour(const Rgba& c)
    {
        const Hsva next = RgbaToHsva(c);
        const float hue = m_Hsva.h, saturation = m_Hsva.s;
        m_Hsva = next;
        // A grey has no hue and black no saturation: the user's ones stay.
        if (next.s <= 0)
            m_Hsva.h = hue;
        if (next.v <= 0)
        {
            m_Hsva.h = hue;
            m_Hsva.s = saturation;
        }
    }

    void ColourPickerModel::SetHue(float h)
    {
        m_Hsva.h = Unit(h);
    }

    void ColourPickerModel::SetSaturationValue(float s, float v)
    {
        m_Hsva.s = Unit(s);
        m_Hsva.v = Unit(v);
    }

    void ColourPickerModel::SetAlpha(float a)
    {
        m_Hsva.a = Unit(a);
    }
} // namespace kits
