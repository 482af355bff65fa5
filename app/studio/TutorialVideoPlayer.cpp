#include "TutorialVideoPlayer.h"

#include "StudioLog.h"
#include "xk/exception.h"

#include <cstdio>
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::TutorialVideoPlayer, "Assembly-CSharp.dll", "", "TutorialVideoPlayer", xk::TA_Public)
    XK_FIELD(tabs, xk::FA_Public)
    XK_FIELD(tabContents, xk::FA_Public)
    XK_FIELD(clips, xk::FA_Public)
    XK_FIELD(screen, xk::FA_Public)
    XK_FIELD(videoPlayer, xk::FA_Public)
    XK_FIELD(titleLabel, xk::FA_Public)
    XK_FIELD(playPauseButton, xk::FA_Public)
    XK_FIELD(playIcon, xk::FA_Public)
    XK_FIELD(pauseIcon, xk::FA_Public)
    XK_FIELD(sliderControlsTime, xk::FA_Public)
    XK_FIELD(resumeAfterScrub, xk::FA_Public)
    XK_FIELD(timeSlider, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(SelectTab, xk::MA_Public)
    XK_METHOD(PlayTutorialClip, xk::MA_Public)
    XK_METHOD(Open, xk::MA_Public)
    XK_METHOD(TogglePlayPause, xk::MA_Public)
    XK_METHOD(Close, xk::MA_Public)
    XK_METHOD(BeginScrub, xk::MA_Public)
    XK_METHOD(Scrub, xk::MA_Public)
    XK_METHOD(EndScrub, xk::MA_Public)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(Prepare, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Color;

    namespace
    {
        template <class T> Ref<T> At(const Ref<xk::Array<Ref<T>>>& array, int32_t index)
        {
            if (!array || index < 0 || index >= int32_t(array->get_Length()))
                xk::ThrowIndexOutOfRange();
            return (*array)[index];
        }

        void Tint(const Ref<KolviEngine::GameObject>& tab, Color colour)
        {
            if (!tab)
                return;
            if (Ref<KolviEngine::UI::Image> image = tab->GetComponent<KolviEngine::UI::Image>())
                image->set_color(colour);
        }
    } // namespace

    void TutorialVideoPlayer::SelectTab(int32_t index)
    {
        const int32_t n = tabs ? int32_t(tabs->get_Length()) : 0;
        if (index < 0 || index >= n)
            xk::ThrowIndexOutOfRange();
        for (int32_t i = 0; i < n; ++i)
        {
            Tint((*tabs)[i], Color(0, 0, 0, 1));
            if (tabContents && i < int32_t(tabContents->get_Length()) && (*tabContents)[i])
                (*tabContents)[i]->SetActive(false);
        }
        Tint((*tabs)[index], Color(1, 0, 0, 1));
        if (tabContents && index < int32_t(tabContents->get_Length()) && (*tabContents)[index])
            (*tabContents)[index]->SetActive(true);
    }

    void TutorialVideoPlayer::PlayTutorialClip(int32_t index)
    {
        Ref<KolviEngine::Video::VideoClip> clip = At(clips, index);
        if (screen)
            screen->SetActive(true);
        videoPlayer->set_clip(clip);
        videoPlayer->set_time(0.0);
        StartCoroutine(Prepare());
        const std::string name = clip ? Utf8(clip->get_name()->ToUpperInvariant()) : std::string();
        SetLabelText(titleLabel, name);
        Log("[Studio] tutorial clip " + name);
    }

    void TutorialVideoPlayer::Open()
    {
        SelectTab(1);
        PlayTutorialClip(0);
    }

    xk::Iterator TutorialVideoPlayer::Prepare()
    {
        videoPlayer->Prepare();
        for (;;)
        {
            if (videoPlayer->get_isPrepared())
            {
                if (screen)
                    if (Ref<KolviEngine::UI::RawImage> surface = screen->GetComponent<KolviEngine::UI::RawImage>())
                        surface->set_texture(videoPlayer->get_texture());
                TogglePlayPause();
                co_return;
            }
            Log("[Studio] tutorial video preparing");
            co_yield Ref<System::Object>();
        }
    }

    void TutorialVideoPlayer::ShowIcon(const Ref<KolviEngine::Sprite>& icon)
    {
        if (!playPauseButton)
            return;
        if (Ref<KolviEngine::UI::Image> image = playPauseButton->get_image())
            image->set_sprite(icon);
    }

    void TutorialVideoPlayer::TogglePlayPause()
    {
        if (videoPlayer->get_isPlaying())
        {
            videoPlayer->Pause();
            ShowIcon(playIcon);
            sliderControlsTime = true;
            Log("[Studio] tutorial paused");
        }
        else
        {
            videoPlayer->Play();
            ShowIcon(pauseIcon);
            sliderControlsTime = false;
            Ref<KolviEngine::Video::VideoClip> clip = videoPlayer->get_clip();
            Log("[Studio] tutorial playing " + (clip ? Utf8(clip->get_name()->ToUpperInvariant()) : std::string()));
        }
    }

    void TutorialVideoPlayer::Close()
    {
        if (!screen || !screen->get_activeSelf())
            return;
        videoPlayer->Stop();
        ShowIcon(playIcon);
        sliderControlsTime = false;
        screen->SetActive(false);
    }

    double TutorialVideoPlayer::ClipLength()
    {
        Ref<KolviEngine::Video::VideoClip> clip = videoPlayer->get_clip();
        return clip ? clip->get_length() : 0.0;
    }

    void TutorialVideoPlayer::BeginScrub()
    {
        videoPlayer->set_time(ClipLength() * double(timeSlider->get_value()));
        Log("[Studio] tutorial scrub begins");
        sliderControlsTime = true;
        if (videoPlayer->get_isPlaying())
            resumeAfterScrub = true;
        videoPlayer->Pause();
    }

    void TutorialVideoPlayer::Scrub()
    {
        if (sliderControlsTime)
            videoPlayer->set_time(ClipLength() * double(timeSlider->get_value()));
    }

    void TutorialVideoPlayer::EndScrub()
    {
        char at[32];
        std::snprintf(at, sizeof(at), "%.2f", double(timeSlider->get_value()));
        Log(std::string("[Studio] tutorial scrub ends at ") + at);
        sliderControlsTime = false;
        if (resumeAfterScrub)
        {
            resumeAfterScrub = false;
            videoPlayer->Play();
        }
    }

    void TutorialVideoPlayer::Update()
    {
        if (!videoPlayer || !videoPlayer->get_isPlaying() || !timeSlider)
            return;
        const uint64_t count = videoPlayer->get_frameCount();
        if (count > 0)
            timeSlider->SetValueWithoutNotify(float(videoPlayer->get_frame()) / float(count));
    }
} // namespace studio
