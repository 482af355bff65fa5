#pragma once
// HelpVideoScreen: five help videos, one per video button, shown in a panel that grows out of
// the pressed button (PopupTransition's open and close steps) on a raw image that shows the
// engine video player's texture. A press during playback restarts with the new clip; the
// close button shrinks the panel and, a second later, stops the player and hides the surface.
// Logs "[Home] help video preparing", "[Home] help video opening NAME", "[Home] help video
// playing NAME" and "[Home] help video ended NAME". Main thread only.

#include "KolviEngine/Events/KolviEvent.h"
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Vector3.h"
#include "KolviEngine/Video/VideoPlayer.h"
#include "KolviEngine/YieldInstruction.h"
#include "ui/Button.h"
#include "ui/RawImage.h"
#include "xk/array.h"

namespace studio
{
    using xk::Ref;

    class HelpVideoScreen : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(HelpVideoScreen, KolviEngine::MonoBehaviour)
      public:
        static inline constinit Ref<HelpVideoScreen> instance;

        Ref<KolviEngine::GameObject> panel;
        Ref<KolviEngine::UI::RawImage> videoSurface;
        Ref<KolviEngine::Video::VideoPlayer> videoPlayer;
        Ref<xk::Array<Ref<KolviEngine::UI::Button>>> videoButtons;
        Ref<KolviEngine::UI::Button> closeButton;
        Ref<xk::Array<Ref<KolviEngine::Video::VideoClip>>> clips;
        Ref<KolviEngine::Video::VideoClip> currentClip;
        KolviEngine::Vector3 openFrom;
        KolviEngine::Vector3 openTo;
        Ref<KolviEngine::WaitForSeconds> oneSecond;

        void ctor();
        void Awake();
        void OnEnable();
        void OnDisable();

        void PlayVideo1();
        void PlayVideo2();
        void PlayVideo3();
        void PlayVideo4();
        void PlayVideo5();
        void PlayClip(KolviEngine::Vector3 from, KolviEngine::Vector3 to);
        void CloseVideo();

      private:
        void PlayVideo(int32_t index);
        xk::Iterator PlaySequence();
        xk::Iterator CloseSequence();
        Ref<xk::Array<Ref<KolviEngine::Events::KolviAction>>> m_Listeners;
    };
} // namespace studio
