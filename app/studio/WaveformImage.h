#pragma once
// WaveformImage: the project sound's amplitude as a bar picture in a UI image (the sound
// panel shows it after each import). The picture is studio::RenderWaveform's: the loudest
// channel of the whole sound, one column a step, in `waveColor` over `backgroundColor`.
// `targetImage` draws only while it holds a waveform: without one an image draws a plain
// white box. Main thread only.

#include "KolviEngine/AudioClip.h"
#include "KolviEngine/Color.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Texture.h"
#include "ui/Image.h"

namespace studio
{
    using xk::Ref;

    class WaveformImage : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(WaveformImage, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<WaveformImage> instance;

        int32_t waveWidth = 500;
        int32_t waveHeight = 100;
        KolviEngine::Color waveColor = KolviEngine::Color(0, 1, 0, 1);
        KolviEngine::Color backgroundColor = KolviEngine::Color(0, 0, 0, 0);
        Ref<KolviEngine::UI::Image> targetImage;
        float clipLength = 0;
        Ref<KolviEngine::Texture2D> texture;

        void Awake();
        void OnDestroy();

        // Draws `clip` into a new texture and sprite shown by `targetImage`.
        void MakeWaveform(Ref<KolviEngine::AudioClip> clip);
        // The project has no sound: the picture goes and `targetImage` stops drawing.
        void ClearWaveform();
        Ref<KolviEngine::Texture2D> RenderWaveform(Ref<KolviEngine::AudioClip> clip, int32_t width, int32_t height,
                                                   KolviEngine::Color colour);
        // The image's right edge back at its anchor, its top kept.
        void ResetImage();
    };
} // namespace studio
