#pragma once
// The colour picker kit's model: a colour held as hue, saturation, value and alpha (each 0..1),
// read and set as red, green, blue and alpha. Setting a colour without hue (a grey) or without
// saturation keeps the hue and saturation the user chose before, so that dragging the value
// down to black and back up returns to the same colour. Components outside 0..1 are clamped.
//
// Roles: the picker's state and its two conversions. Not here: its widgets (the studio builds
// them on the UI widgets). Plain values; thread: any, one object per thread.

namespace kits
{
    struct Rgba
    {
        float r = 0, g = 0, b = 0, a = 1;
        friend bool operator==(const Rgba&, const Rgba&) = default;
    };

    struct Hsva
    {
        float h = 0, s = 0, v = 0, a = 1;
        friend bool operator==(const Hsva&, const Hsva&) = default;
    };

    Rgba HsvaToRgba(const Hsva& c);
    // The hue of a grey is 0, the saturation of black 0.
    Hsva RgbaToHsva(const Rgba& c);

    class ColourPickerModel
    {
      public:
        const Hsva& hsva() const { return m_Hsva; }
        Rgba colour() const { return HsvaToRgba(m_Hsva); }

        void SetColour(const Rgba& c);
        void SetHue(float h);
        void SetSaturationValue(float s, float v);
        void SetAlpha(float a);

      private:
        Hsva m_Hsva{0, 0, 0, 1};
    };
} // namespace kits
