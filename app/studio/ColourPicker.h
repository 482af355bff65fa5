#pragma once
// ColourPicker: the colour picker panel's widget, made of the UI widgets over the colour
// picker kit's model: four sliders (hue, saturation, value, alpha) and a preview swatch. A
// slider moved by the user changes the colour; a colour set from outside (a swatch, the
// eyedropper) moves the sliders without calling back. Read and set as r, g, b, a.
//
// Main thread only.

#include "KolviEngine/Color.h"
#include "KolviEngine/MonoBehaviour.h"

namespace KolviEngine::UI
{
    class Graphic;
    class Slider;
} // namespace KolviEngine::UI

namespace Studio
{
    using xk::Ref;

    class ColourPicker : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ColourPicker, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::UI::Slider> hueSlider, saturationSlider, valueSlider, alphaSlider;
        Ref<KolviEngine::UI::Graphic> preview;
        float hue = 0, saturation = 1, value = 1, alpha = 1;

        void Start();
        void Update();
        KolviEngine::Color get_color();
        void set_color(KolviEngine::Color colour);

      private:
        void ShowSliders();
    };
} // namespace Studio
