/*
 * Turns an audio clip into a picture and shows it as the override sprite of a UI image.
 * MakeWaveform gets a texture from RenderWaveform and only then replaces the one it holds, so a
 * failed render leaves the earlier waveform on screen. The texture, the clip length and the
 * image's enabled flag change together there, and ClearWaveform takes all three back.
 */
#include "WaveformImage.h"

#include "KolviEngine/Debug.h"
#include "KolviEngine/RectTransform.h"
#include "KolviEngine/Sprite.h"
#include "app/sound/SoundMath.h"
#include "xk/array.h"
#include "xk/register.h"
#include "xk/string.h"

#include <cmath>
#include <cstring>
#include <string>

// clang-format off
XK_BEGIN_CLASS(studio::WaveformImage, "Assembly-CSharp.dll", "", "WaveformImage", xk::TA_Public)
    XK_FIELD(waveWidth, xk::FA_Public)
    XK_FIELD(waveHeight, xk::FA_Public)
    XK_FIELD(waveColor, xk::FA_Public)
    XK_FIELD(backgroundColor, xk::FA_Public)
    XK_FIELD(targetImage, xk::FA_Public)
    XK_FIELD(clipLength, xk::FA_Private)
    XK_FIELD(texture, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnDestroy, xk::MA_Private)
    XK_METHOD(MakeWaveform, xk::MA_Public)
    XK_METHOD(ClearWaveform, xk::MA_Public)
    XK_METHOD(ResetImage, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        // Each channel is clamped to 0..1 before scaling, so out-of-range colours can't wrap
        // around in the byte: 1.2 gives 255, and 0.5 (127.5) rounds up to 128.
        studio::Rgba8 Bytes(KolviEngine::Color c)
        {
            auto b = [](float v) { return uint8_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255)); };
            return {b(c.r), b(c.g), b(c.b), b(c.a)};
        }
    } // namespace

    void WaveformImage::Awake()
    {
        // A second component destroys itself and returns before it touches the shared instance or
        // its image.
        if (instance && instance.raw() != this)
        {
            KolviEngine::Object::Destroy(Ref<KolviEngine::Object>(this));
            return;
        }
        instance = this;
        // A waveform made before Awake ran keeps its image enabled.
        if (targetImage && !texture)
            targetImage->set_enabled(false);
    }

    void WaveformImage::OnDestroy()
    {
        // A duplicate destroyed by Awake also gets here, and must not clear the registration of
        // the first component.
        if (instance.raw() == this)
            instance = nullptr;
    }

    Ref<KolviEngine::Texture2D> WaveformImage::RenderWaveform(Ref<KolviEngine::AudioClip> clip, int32_t width,
                                                              int32_t height, KolviEngine::Color colour)
    {
        if (!clip || width <= 0 || height <= 0)
            return nullptr;
        const int32_t channels = clip->get_channels();
        const int32_t frames = clip->get_samples();
        // The sample count is per channel, so the buffer holds their product: 48,000 samples in
        // stereo need 96,000 floats.
        Ref<xk::Array<float>> data = xk::Array<float>::New(frames * channels);
        clip->GetData(data, 0);
        // An empty clip passes a null pointer with zero frames, because an empty array has no
        // element 0 to take the address of.
        const std::vector<uint8_t> rgba =
            studio::RenderWaveform(frames > 0 ? &data->at_unchecked(0) : nullptr, size_t(frames), channels, width,
                                   height, Bytes(colour), Bytes(backgroundColor));
        Ref<KolviEngine::Texture2D> t =
            xk::New<KolviEngine::Texture2D>(width, height, KolviEngine::TextureFormat::RGBA32, false);
        Ref<xk::Array<KolviEngine::Color32>> pixels = xk::Array<KolviEngine::Color32>::New(width * height);
        // Copies raw bytes, so the picture must be exactly width * height pixels of four bytes in
        // Color32's order; 500 x 100 is 200,000 bytes.
        std::memcpy(&pixels->at_unchecked(0), rgba.data(), rgba.size());
        t->SetPixels32(pixels);
        t->Apply();
        return t;
    }

    void WaveformImage::MakeWaveform(Ref<KolviEngine::AudioClip> clip)
    {
        Ref<KolviEngine::Texture2D> made = RenderWaveform(clip, waveWidth, waveHeight, waveColor);
        if (!made)
            return;
        ResetImage();
        if (texture)
            KolviEngine::Object::Destroy(texture);
        texture = made;
        // The pivot is the centre; at 100 pixels per unit a 500 x 100 picture is 5 x 1 units.
        Ref<KolviEngine::Sprite> sprite =
            KolviEngine::Sprite::Create(made, KolviEngine::Rect(0, 0, float(waveWidth), float(waveHeight)),
                                        KolviEngine::Vector2(0.5f, 0.5f), 100.0f);
        if (targetImage)
        {
            targetImage->set_overrideSprite(sprite);
            targetImage->set_enabled(true);
        }
        clipLength = clip->get_length();
        const std::string line = "[Sound] waveform " + std::to_string(waveWidth) + "x" + std::to_string(waveHeight) +
                                 " mipmaps=" + std::to_string(made->get_mipmapCount());
        KolviEngine::Debug::Log(xk::NewStringUtf8(line.c_str(), line.size()));
    }

    // May be called repeatedly: without a texture nothing is destroyed, and the fields are just
    // reset.
    void WaveformImage::ClearWaveform()
    {
        if (targetImage)
        {
            targetImage->set_overrideSprite(nullptr);
            targetImage->set_enabled(false);
        }
        if (texture)
            KolviEngine::Object::Destroy(texture);
        texture = nullptr;
        clipLength = 0;
    }

    void WaveformImage::ResetImage()
    {
        if (!targetImage)
            return;
        Ref<KolviEngine::RectTransform> rect = targetImage->get_rectTransform();
        if (!rect)
            return;
        // offsetMax is the upper right corner relative to its anchor, so (-40, -5) becomes (0,
        // -5).
        const KolviEngine::Vector2 max = rect->get_offsetMax();
        rect->set_offsetMax(KolviEngine::Vector2(0, max.y));
    }
} // namespace studio
