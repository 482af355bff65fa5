/*
 * Plays a movie full screen at start-up and logs whether the call reported it as playing, then
 * logs one more line from a later Update, using the frame number that Start recorded to tell when
 * that is due.
 */
#include "FullScreenMovieProbe.h"

#include "KolviEngine/Handheld.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::FullScreenMovieProbe, "Assembly-CSharp.dll", "", "FullScreenMovieProbe", xk::TA_Public)
    XK_FIELD(movie, xk::FA_Public)
    XK_FIELD(controlMode, xk::FA_Public)
    XK_FIELD(startFrame, xk::FA_Private)
    XK_FIELD(told, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void FullScreenMovieProbe::Start()
    {
        startFrame = KolviEngine::Time::get_frameCount();
        const bool playing = KolviEngine::Handheld::PlayFullScreenMovie(
            movie, KolviEngine::Color(0, 0, 0, 1), KolviEngine::FullScreenMovieControlMode(controlMode),
            KolviEngine::FullScreenMovieScalingMode::AspectFit);
        LogLine("[Movie] asked playing=").Bool(playing).Text(" at=").Int(startFrame).Post();
    }

    void FullScreenMovieProbe::Update()
    {
        // With startFrame 10, the updates in frames 10 and 11 return here and the one in frame 12
        // logs; told then keeps the line from repeating.
        if (told || KolviEngine::Time::get_frameCount() <= startFrame + 1)
            return;
        told = true;
        LogLine("[Movie] engine resumed at=").Int(KolviEngine::Time::get_frameCount()).Post();
    }
} // namespace TestBundle
