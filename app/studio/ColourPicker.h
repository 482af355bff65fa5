#pragma once
// ColourPicker: the colour picker panel's widget, made of the UI widgets over the colour
// picker kit's model: four sliders (hue, saturation, value, alpha) and a preview swatch. A
// slider moved by the user changes the colour; a colour set from outside (a swatch, the
// eyedropper) moves the sliders without calling back. Read and set as r, g, b, a. The hue
// slider's track shows every hue it picks, at full saturation and value, left to right, so a
// hue can be seen before it is picked.
//
// Main thread only.

#include "KolviEngine/Color.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Texture.h"

namespace KolviEngine::UI
{
    class Graphic;
    class Image;
    class Slider;
} // namespace KolviEngine::UI

namespace studio
{
    using xk::Ref;

    class ColourPicker : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(ColourPicker, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::UI::Slider> hueSlider, saturationSlider, valueSlider, alphaSlider;
        Ref<KolviEngine::UI::Graphic> preview;
        Ref<KolviEngine::UI::Image> hueTrack;
        float hue = 0, saturation = 1, value = 1, alpha = 1;
        // The hue track's picture, made at start and destroyed with the picker.
        Ref<KolviEngine::Texture2D> hueTexture;

        void Start();
        void OnDestroy();
        void Update();
        KolviEngine::Color get_color();
        void set_color(KolviEngine::Color colour);

      private:
        void ShowSliders();
    };
} // namespace studio
