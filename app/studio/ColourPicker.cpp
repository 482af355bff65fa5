/*
 * Keeps a colour as hue, saturation, value and alpha fields and carries it between the sliders,
 * the preview and callers that speak r, g, b, a. The fields are the lasting state: the kit's model
 * is built for one conversion and then dropped. Update polls the sliders and takes a change into
 * the fields, while set_color writes the fields first and the sliders after. Start has to fill the
 * sliders before Update first reads them, or their initial positions would replace the fields.
 */
#include "ColourPicker.h"

#include "KolviEngine/Color32.h"
#include "KolviEngine/Sprite.h"
#include "platform/kits/ColourPicker.h"
#include "ui/Graphic.h"
#include "ui/Image.h"
#include "ui/Slider.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::ColourPicker, "Assembly-CSharp.dll", "", "ColourPicker", xk::TA_Public)
    XK_FIELD(hueSlider, xk::FA_Public)
    XK_FIELD(saturationSlider, xk::FA_Public)
    XK_FIELD(valueSlider, xk::FA_Public)
    XK_FIELD(alphaSlider, xk::FA_Public)
    XK_FIELD(preview, xk::FA_Public)
    XK_FIELD(hueTrack, xk::FA_Public)
    XK_FIELD(hue, xk::FA_Public)
    XK_FIELD(saturation, xk::FA_Public)
    XK_FIELD(value, xk::FA_Public)
    XK_FIELD(alpha, xk::FA_Public)
    XK_FIELD(hueTexture, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(get_color, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(set_color, xk::MA_Public | xk::MA_SpecialName)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        // Built afresh from the fields on each call, so a field written from outside counts at the
        // next conversion.
        kits::ColourPickerModel Model(const ColourPicker& p)
        {
            kits::ColourPickerModel m;
            m.SetHue(p.hue);
            m.SetSaturationValue(p.saturation, p.value);
            m.SetAlpha(p.alpha);
            return m;
        }

        // The slider's value, or `fallback` when there is no slider.
        float Read(const Ref<KolviEngine::UI::Slider>& s, float fallback)
        {
            return s ? s->get_value() : fallback;
        }

        void Show(const Ref<KolviEngine::UI::Slider>& s, float v)
        {
            if (s)
                s->SetValueWithoutNotify(v);
        }

        // Texels of the hue track: texel i is the hue at the slider value of its centre.
        constexpr int32_t kHueTexels = 256;

        // Rounds to the nearest step instead of cutting off: 0.5 gives int(127.5 + 0.5) = 128.
        // Values outside 0 to 1 end at 0 or 255 and do not wrap in the cast.
        uint8_t Byte(float v)
        {
            return uint8_t(v <= 0 ? 0 : v >= 1 ? 255 : int(v * 255.0f + 0.5f));
        }
    } // namespace

    void ColourPicker::Start()
    {
        // A texture that is already there is kept, so a second Start makes no new one.
        if (hueTrack && !hueTexture)
        {
            Ref<xk::Array<KolviEngine::Color32>> texels = xk::Array<KolviEngine::Color32>::New(kHueTexels);
            for (int32_t i = 0; i < kHueTexels; ++i)
            {
                // The half step samples a texel at its centre: texel 0 has hue 0.5 / 256, about
                // 0.002, and texel 255 has 255.5 / 256, about 0.998.
                const kits::Rgba c = kits::HsvaToRgba({(float(i) + 0.5f) / float(kHueTexels), 1, 1, 1});
                texels->at_unchecked(i) = KolviEngine::Color32(Byte(c.r), Byte(c.g), Byte(c.b), 255);
            }
            hueTexture = xk::New<KolviEngine::Texture2D>(kHueTexels, 1);
            hueTexture->set_wrapMode(1); // clamp: the ends keep their own hue
            hueTexture->SetPixels32(texels);
            hueTexture->Apply();
            hueTrack->set_sprite(KolviEngine::Sprite::Create(hueTexture, KolviEngine::Rect(0, 0, float(kHueTexels), 1),
                                                             KolviEngine::Vector2(0.5f, 0.5f), 100.0f));
            // The track's own tint would dim the hues.
            hueTrack->set_color(KolviEngine::Color(1, 1, 1, 1));
        }
        ShowSliders();
    }

    void ColourPicker::OnDestroy()
    {
        if (hueTexture)
            KolviEngine::Object::Destroy(hueTexture);
        // Cleared so that Start cannot take the destroyed texture for a usable one.
        hueTexture = nullptr;
    }

    void ColourPicker::Update()
    {
        // A missing slider reads back its own field, so it never looks like a change and the other
        // sliders go on working.
        const float h = Read(hueSlider, hue), s = Read(saturationSlider, saturation), v = Read(valueSlider, value),
                    a = Read(alphaSlider, alpha);
        if (h == hue && s == saturation && v == value && a == alpha)
            return;
        kits::ColourPickerModel m;
        m.SetHue(h);
        m.SetSaturationValue(s, v);
        m.SetAlpha(a);
        // The fields take the model's values, not the raw slider readings, so get_color and the
        // next comparison see what the model made of them.
        hue = m.hsva().h;
        saturation = m.hsva().s;
        value = m.hsva().v;
        alpha = m.hsva().a;
        if (preview)
            preview->set_color(get_color());
    }

    KolviEngine::Color ColourPicker::get_color()
    {
        const kits::Rgba c = Model(*this).colour();
        return KolviEngine::Color(c.r, c.g, c.b, c.a);
    }

    void ColourPicker::set_color(KolviEngine::Color colour)
    {
        // Starts from the present colour, not a blank model, so SetColour has the current hue and
        // saturation at hand: a grey defines no hue of its own, and black no saturation either.
        kits::ColourPickerModel m = Model(*this);
        m.SetColour({colour.r, colour.g, colour.b, colour.a});
        hue = m.hsva().h;
        saturation = m.hsva().s;
        value = m.hsva().v;
        alpha = m.hsva().a;
        ShowSliders();
    }

    void ColourPicker::ShowSliders()
    {
        Show(hueSlider, hue);
        Show(saturationSlider, saturation);
        Show(valueSlider, value);
        Show(alphaSlider, alpha);
        if (preview)
            preview->set_color(get_color());
    }
} // namespace studio
