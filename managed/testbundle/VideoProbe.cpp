#include "VideoProbe.h"

#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

using KolviEngine::Video::VideoPlayer;

// clang-format off
XK_BEGIN_CLASS(TestBundle::VideoProbe, "Assembly-CSharp.dll", "", "VideoProbe", xk::TA_Public)
    XK_FIELD(seekFrame, xk::FA_Public)
    XK_FIELD(seekSeconds, xk::FA_Public)
    XK_FIELD(label, xk::FA_Public)
    XK_FIELD(stepAt, xk::FA_Public)
    XK_FIELD(setFrame, xk::FA_Public)
    XK_FIELD(lastFrame, xk::FA_Private)
    XK_FIELD(player, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(OnPrepared, xk::MA_Private)
    XK_METHOD(OnStarted, xk::MA_Private)
    XK_METHOD(OnSeekCompleted, xk::MA_Private)
    XK_METHOD(OnLoopPoint, xk::MA_Private)
    XK_METHOD(OnError, xk::MA_Private)
    XK_METHOD(OnClockResync, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        int64_t EngineFrame()
        {
            return KolviEngine::Time::get_frameCount();
        }
    } // namespace

    LogLine VideoProbe::Line(const char* text) const
    {
        LogLine line("[Video");
        if (!System::String::IsNullOrEmpty(label))
            line.Text(" ").Str(label);
        line.Text("] ").Text(text);
        return line;
    }

    void VideoProbe::Start()
    {
        player = GetComponent<VideoPlayer>();
        if (!player)
        {
            Line("no player").Post();
            return;
        }
        player->add_prepareCompleted(xk::MakeDelegate<VideoPlayer::PlayerEventHandler>(this, &VideoProbe::OnPrepared));
        player->add_started(xk::MakeDelegate<VideoPlayer::PlayerEventHandler>(this, &VideoProbe::OnStarted));
        player->add_seekCompleted(
            xk::MakeDelegate<VideoPlayer::PlayerEventHandler>(this, &VideoProbe::OnSeekCompleted));
        player->add_loopPointReached(xk::MakeDelegate<VideoPlayer::PlayerEventHandler>(this, &VideoProbe::OnLoopPoint));
        player->add_errorReceived(xk::MakeDelegate<VideoPlayer::ErrorHandler>(this, &VideoProbe::OnError));
        player->add_clockResyncOccurred(xk::MakeDelegate<VideoPlayer::ClockHandler>(this, &VideoProbe::OnClockResync));
    }

    void VideoProbe::Update()
    {
        if (!player)
            return;
        const int64_t frame = player->get_frame();
        if (frame != lastFrame)
        {
            lastFrame = frame;
            Line("frame ").Int(frame).Text(" at=").Int(EngineFrame()).Post();
        }
        // Frame by frame: paused, one step, another step three frames later, then a jump.
        if (stepAt > 0 && (EngineFrame() == stepAt || EngineFrame() == stepAt + 3))
        {
            if (EngineFrame() == stepAt)
                player->Pause();
            Line("step from=").Int(frame).Text(" at=").Int(EngineFrame()).Post();
            player->StepForward();
        }
        if (stepAt > 0 && EngineFrame() == stepAt + 6)
        {
            Line("set frame=").Int(setFrame).Text(" at=").Int(EngineFrame()).Post();
            player->set_frame(setFrame);
        }
        if (seekFrame > 0 && EngineFrame() == seekFrame)
        {
            Line("seek to=").Fixed(seekSeconds, 2).Text(" at=").Int(EngineFrame()).Post();
            player->set_time(seekSeconds);
        }
    }

    void VideoProbe::OnPrepared(Ref<VideoPlayer> source)
    {
        Line("prepared frameCount=")
            .Int(int64_t(source->get_frameCount()))
            .Text(" texture=")
            .Bool(bool(source->get_texture()))
            .Text(" at=")
            .Int(EngineFrame())
            .Post();
    }

    void VideoProbe::OnStarted(Ref<VideoPlayer>)
    {
        Line("started at=").Int(EngineFrame()).Post();
    }

    void VideoProbe::OnSeekCompleted(Ref<VideoPlayer>)
    {
        Line("seek completed at=").Int(EngineFrame()).Post();
    }

    void VideoProbe::OnLoopPoint(Ref<VideoPlayer> source)
    {
        Line("loop point at=").Int(EngineFrame()).Text(" playing=").Bool(source->get_isPlaying()).Post();
    }

    void VideoProbe::OnError(Ref<VideoPlayer>, Ref<System::String> message)
    {
        // Whole, as far as the line holds it: the reason comes last.
        Line("error ").Str(message, 240).Post();
    }

    void VideoProbe::OnClockResync(Ref<VideoPlayer>, double seconds)
    {
        Line("clock resync ").Fixed(seconds, 3).Text(" at=").Int(EngineFrame()).Post();
    }
} // namespace TestBundle
