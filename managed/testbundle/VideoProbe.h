#pragma once
// VideoProbe: follows the video player of its game object. On Start it subscribes to the
// player's events; each Update logs the player's frame when it changed, with the engine
// frame; at engine frame `seekFrame` (when above 0) it sets the player's time to
// `seekSeconds`. At engine frame `stepAt` (when above 0) it pauses the player and steps one
// frame forward, steps again three frames later, and three frames after that sets the
// player's frame to `setFrame`. Logs:
//   [Video] prepared frameCount=<n> texture=<bool> at=<engine frame>
//   [Video] started at=<engine frame>
//   [Video] frame <index> at=<engine frame>
//   [Video] seek to=<seconds> at=<engine frame>
//   [Video] seek completed at=<engine frame>
//   [Video] loop point at=<engine frame> playing=<bool>
//   [Video] error <text>
//   [Video] clock resync <seconds> at=<engine frame>
//   [Video] step from=<frame shown> at=<engine frame>
//   [Video] set frame=<index> at=<engine frame>
// With a `label`, every line starts "[Video <label>]" instead, so two players of one scene
// can be told apart.
#include "KolviEngine/MonoBehaviour.h"
#include "KolviEngine/Video/VideoPlayer.h"
#include "TestLogText.h"

namespace TestBundle
{
    using xk::Ref;

    class VideoProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(VideoProbe, KolviEngine::MonoBehaviour)
      public:
        int32_t seekFrame = 0;
        double seekSeconds = 0.0;
        Ref<System::String> label;
        int32_t stepAt = 0;
        int32_t setFrame = 0;
        int64_t lastFrame = -1;
        Ref<KolviEngine::Video::VideoPlayer> player;

        void Start();
        void Update();
        void OnPrepared(Ref<KolviEngine::Video::VideoPlayer> source);
        void OnStarted(Ref<KolviEngine::Video::VideoPlayer> source);
        void OnSeekCompleted(Ref<KolviEngine::Video::VideoPlayer> source);
        void OnLoopPoint(Ref<KolviEngine::Video::VideoPlayer> source);
        void OnError(Ref<KolviEngine::Video::VideoPlayer> source, Ref<System::String> message);
        void OnClockResync(Ref<KolviEngine::Video::VideoPlayer> source, double seconds);

      private:
        LogLine Line(const char* text) const;
    };
} // namespace TestBundle
