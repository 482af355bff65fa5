/*
 * Plays one of five help clips in a pop-up panel and closes it again. OnEnable ties each video
 * button to its PlayVideo method and OnDisable unties it; a press stores the clip and hands the
 * panel's start and end points to PlayClip, which starts PlaySequence. That coroutine prepares the
 * player, opens the panel and then waits for the playback to end. CloseVideo shrinks the panel and
 * leaves stopping the player to CloseSequence. The sequences share the player, the panel's points
 * and one wait object.
 */
#include "HelpVideoScreen.h"

#include "HomeShared.h"
#include "PopupTransition.h"
#include "StudioLog.h"

#include "KolviEngine/Transform.h"
#include "xk/exception.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::HelpVideoScreen, "Assembly-CSharp.dll", "", "HelpVideoScreen", xk::TA_Public)
    XK_STATIC_FIELD(instance, xk::FA_Private)
    XK_FIELD(panel, xk::FA_Public)
    XK_FIELD(videoSurface, xk::FA_Public)
    XK_FIELD(videoPlayer, xk::FA_Public)
    XK_FIELD(videoButtons, xk::FA_Public)
    XK_FIELD(closeButton, xk::FA_Public)
    XK_FIELD(clips, xk::FA_Public)
    XK_FIELD(currentClip, xk::FA_Private)
    XK_FIELD(openFrom, xk::FA_Private)
    XK_FIELD(openTo, xk::FA_Private)
    XK_FIELD(oneSecond, xk::FA_Private)
    XK_FIELD(m_Listeners, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Awake, xk::MA_Private)
    XK_METHOD(OnEnable, xk::MA_Private)
    XK_METHOD(OnDisable, xk::MA_Private)
    XK_METHOD(PlayVideo1, xk::MA_Public)
    XK_METHOD(PlayVideo2, xk::MA_Public)
    XK_METHOD(PlayVideo3, xk::MA_Public)
    XK_METHOD(PlayVideo4, xk::MA_Public)
    XK_METHOD(PlayVideo5, xk::MA_Public)
    XK_METHOD(PlayClip, xk::MA_Public)
    XK_METHOD(CloseVideo, xk::MA_Public)
    XK_METHOD(PlaySequence, xk::MA_Private)
    XK_METHOD(CloseSequence, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace studio
{
    using KolviEngine::Vector3;
    using Action = KolviEngine::Events::KolviAction;

    namespace
    {
        constexpr int32_t kVideos = 5;

        Vector3 PositionOf(const Ref<KolviEngine::Component>& c)
        {
            // A missing button gives the zero point, so the panel still has a place to grow from.
            return c ? c->get_transform()->get_position() : Vector3(0, 0, 0);
        }

        Vector3 OriginOfPopup()
        {
            Ref<PopupTransition> popup = PopupTransition::instance;
            return popup && popup->origin ? popup->origin->get_transform()->get_position() : Vector3(0, 0, 0);
        }
    } // namespace

    void HelpVideoScreen::ctor()
    {
        MonoBehaviour::ctor();
        // Made once and reused by both PlaySequence and CloseSequence.
        oneSecond = xk::New<KolviEngine::WaitForSeconds>(1.0f);
    }

    void HelpVideoScreen::Awake()
    {
        // The first screen to wake keeps the slot; a later one does not replace it.
        if (!instance)
            instance = this;
    }

    void HelpVideoScreen::OnEnable()
    {
        // The table's order ties button k to clip k: entry 0 is PlayVideo1, which plays index 0.
        void (HelpVideoScreen::*const plays[kVideos])() = {&HelpVideoScreen::PlayVideo1, &HelpVideoScreen::PlayVideo2,
                                                           &HelpVideoScreen::PlayVideo3, &HelpVideoScreen::PlayVideo4,
                                                           &HelpVideoScreen::PlayVideo5};
        // Six slots: 0 to 4 for the videos and 5 for the close button. The delegates are kept so
        // that OnDisable can remove the very ones added here.
        m_Listeners = xk::Array<Ref<Action>>::New(kVideos + 1);
        for (int32_t k = 0; k < kVideos; ++k)
        {
            (*m_Listeners)[k] = xk::MakeDelegate<Action>(this, plays[k]);
            // The scene may supply fewer buttons or leave gaps. With three buttons, the delegates
            // for k = 3 and 4 are made but attached to nothing.
            if (videoButtons && k < videoButtons->get_Length() && (*videoButtons)[k])
                (*videoButtons)[k]->get_onClick()->AddListener((*m_Listeners)[k]);
        }
        (*m_Listeners)[kVideos] = xk::MakeDelegate<Action>(this, &HelpVideoScreen::CloseVideo);
        if (closeButton)
            closeButton->get_onClick()->AddListener((*m_Listeners)[kVideos]);
    }

    void HelpVideoScreen::OnDisable()
    {
        // Without stored delegates there is nothing to remove.
        if (!m_Listeners)
            return;
        for (int32_t k = 0; k < kVideos; ++k)
            if (videoButtons && k < videoButtons->get_Length() && (*videoButtons)[k])
                (*videoButtons)[k]->get_onClick()->RemoveListener((*m_Listeners)[k]);
        if (closeButton)
            closeButton->get_onClick()->RemoveListener((*m_Listeners)[kVideos]);
        m_Listeners = nullptr;
    }

    void HelpVideoScreen::PlayVideo(int32_t index)
    {
        // Both arrays are needed, and a missing one raises the managed null error rather than a
        // raw null access.
        if (!clips || !videoButtons)
            xk::Throw(xk::New<System::NullReferenceException>());
        // Set before PlayClip, because PlaySequence reads the clip from this field and not from an
        // argument.
        currentClip = (*clips)[index];
        PlayClip(PositionOf((*videoButtons)[index]), OriginOfPopup());
    }

    void HelpVideoScreen::PlayVideo1()
    {
        PlayVideo(0);
    }
    void HelpVideoScreen::PlayVideo2()
    {
        PlayVideo(1);
    }
    void HelpVideoScreen::PlayVideo3()
    {
        PlayVideo(2);
    }
    void HelpVideoScreen::PlayVideo4()
    {
        PlayVideo(3);
    }
    void HelpVideoScreen::PlayVideo5()
    {
        PlayVideo(4);
    }

    void HelpVideoScreen::PlayClip(Vector3 from, Vector3 to)
    {
        // Ends an earlier PlaySequence and also a CloseSequence still in its one-second wait,
        // which would otherwise stop the new clip and hide its surface.
        StopAllCoroutines();
        openFrom = from;
        openTo = to;
        StartCoroutine(PlaySequence());
    }

    xk::Iterator HelpVideoScreen::PlaySequence()
    {
        // The source, sound output and clip are set before Prepare, since preparing works on the
        // clip the player holds at that moment.
        videoPlayer->set_playOnAwake(false);
        videoPlayer->set_source(KolviEngine::Video::VideoSource::ClipAsset);
        videoPlayer->set_audioOutputMode(KolviEngine::Video::VideoAudioOutputMode::DirectOutput);
        videoPlayer->set_clip(currentClip);
        videoPlayer->Prepare();
        // A player that is already prepared skips the wait and opens the panel at once.
        if (!videoPlayer->get_isPrepared())
        {
            HomeLog("[Home] help video preparing");
            co_yield oneSecond;
        }
        const std::string name = currentClip ? Utf8(currentClip->get_name()) : std::string();
        HomeLog("[Home] help video opening " + name);
        // The panel's opening depends on the pop-up; without one in the scene the clip still
        // starts on the surface.
        if (Ref<PopupTransition> popup = PopupTransition::instance)
            popup->OpenPanel(panel, openFrom, openTo);
        videoSurface->set_texture(videoPlayer->get_texture());
        videoPlayer->Play();
        videoSurface->get_gameObject()->SetActive(true);
        HomeLog("[Home] help video playing " + name);
        // Yields null, so it looks again every frame. The loop only serves the log line below,
        // which is not written for a clip cut off by a new press.
        while (videoPlayer->get_isPlaying())
            co_yield Ref<System::Object>();
        HomeLog("[Home] help video ended " + name);
    }

    void HelpVideoScreen::CloseVideo()
    {
        if (Ref<PopupTransition> popup = PopupTransition::instance)
            popup->ClosePanel(panel, openTo);
        // PlaySequence is not stopped here; it leaves its loop by itself once the player no longer
        // reports playing.
        StartCoroutine(CloseSequence());
    }

    xk::Iterator HelpVideoScreen::CloseSequence()
    {
        // The clip stays visible and playing while the panel shrinks; stopping first would change
        // the picture during the closing step.
        co_yield oneSecond;
        videoPlayer->Stop();
        videoSurface->get_gameObject()->SetActive(false);
        HomeLog("[Home] help video closed");
    }
} // namespace studio
