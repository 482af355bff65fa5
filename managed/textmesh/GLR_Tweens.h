#pragma once
// The text package's tween records and runner (the dropdown's fade plays a FloatTween): the
// UI library's, as they are. ColorTween interpolates between two colours (all channels, only
// RGB keeping the start alpha, or only alpha keeping the start RGB), FloatTween between two
// floats; each delivers its value to its callback event and does nothing without one.
// TweenRunner<T> plays one record at a time as a coroutine of its host behaviour (a host
// that is inactive gets the end value at once; none, a warning). Main thread.

#include "ui/ColorTween.h"
#include "ui/TweenRunner.h"

namespace Zavazozizu
{
    using ColorTween = KolviEngine::UI::CoroutineTween::ColorTween;
    using FloatTween = KolviEngine::UI::CoroutineTween::FloatTween;
    using ColorTweenCallback = KolviEngine::UI::CoroutineTween::ColorTweenCallback;
    using FloatTweenCallback = KolviEngine::UI::CoroutineTween::FloatTweenCallback;
    template <class T> using TweenRunner = KolviEngine::UI::CoroutineTween::TweenRunner<T>;
} // namespace Zavazozizu
