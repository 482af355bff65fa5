#pragma once
// TutorialVideoPlayer: the studio's tutorial video panel: a row of tabs, a video screen with a
// play/pause button, a time slider that follows and scrubs the video, and a title label. It
// plays the built-in clips through the engine's video player, whose texture the screen's raw
// image shows once the clip is prepared. The UI manager opens it with the panel; its buttons
// and slider are wired in the scene (the slider's pointer down begins a scrub, its value
// changes scrub, its pointer up ends it). Logs "[Studio] tutorial clip NAME" when a clip
// starts preparing, "[Studio] tutorial playing NAME" when it plays, "[Studio] tutorial scrub
// begins" and "[Studio] tutorial scrub ends at VALUE". Main thread only.

#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Video/VideoPlayer.h"
#include "ui/Image.h"
#include "ui/RawImage.h"
#include "ui/Selectable.h"
#include "ui/Slider.h"
#include "xk/array.h"

namespace studio
{
    using xk::Ref;

    class TutorialVideoPlayer : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TutorialVideoPlayer, KolviEngine::MonoBehaviour)
      public:
        Ref<xk::Array<Ref<KolviEngine::GameObject>>> tabs;
        Ref<xk::Array<Ref<KolviEngine::GameObject>>> tabContents;
        Ref<xk::Array<Ref<KolviEngine::Video::VideoClip>>> clips;
        Ref<KolviEngine::GameObject> screen;
        Ref<KolviEngine::Video::VideoPlayer> videoPlayer;
        Ref<KolviEngine::GameObject> titleLabel;
        Ref<KolviEngine::UI::Selectable> playPauseButton;
        Ref<KolviEngine::Sprite> playIcon;
        Ref<KolviEngine::Sprite> pauseIcon;
        bool sliderControlsTime = false;
        bool resumeAfterScrub = false;
        Ref<KolviEngine::UI::Slider> timeSlider;

        // Index-out-of-range for an index outside the tabs.
        void SelectTab(int32_t index);
        void PlayTutorialClip(int32_t index);
        void Open();
        void TogglePlayPause();
        void Close();
        void BeginScrub();
        void Scrub();
        void EndScrub();
        void Update();

      private:
        xk::Iterator Prepare();
        void ShowIcon(const Ref<KolviEngine::Sprite>& icon);
        double ClipLength();
    };
} // namespace studio
