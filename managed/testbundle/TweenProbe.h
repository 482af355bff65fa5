#pragma once
// TweenProbe: drives the tween behaviour in a scene and logs what it does, each line with
// the frame it happened in:
//   [Tween] launch frame=<n>                      the probe launched both tweens
//   [Tween] start frame=<n> at=<x>,<y>            the path tween began (after its delay)
//   [Tween] steps=<k>, then [Tween] travel done frame=<n> at=<x>,<y>
//   [Tween] lift done frame=<n> at=<x>,<y>        the second tween, started by the first's done
//   [Tween] swing pass=<p>, then [Tween] swing done frame=<n> at=<x>,<y>
//   [Tween] stray frame=<n> at=<x>,<y> tweens=<k>  after the lift: the object sent along an
//                                                  empty path, and its tween behaviours left
//   [Tween] registered frame=<n> tweens=<k>       then the tables still registered: the lift's
//                                                  is gone, and so is the one of `Sleeper`, an
//                                                  inactive object destroyed in the launch frame
// At its start it sends `cube` along a four-point path after a delay of 0.5 s over 1 s with
// the linear curve, counting the steps; the path's done callback lifts the cube by one unit
// over 0.5 s after a delay of 0.5 s, and the lift's grows it to twice its size over 0.5 s with
// an overshooting curve:
//   [Tween] grow done frame=<n> scale=<x>,<y>,<z>
// and the growth's done callback tints it blue over 0.5 s (every material, linear):
//   [Tween] tint done frame=<n> colour=<r>,<g>,<b>,<a>
// When the path is done, `speaker` (an audio source at volume 1, pitch 1) fades to volume 0.25
// and pitch 2 over 0.5 s with the linear curve, logging its eighth step and its end; a blip
// without a clip on it is refused with an error:
//   [Tween] sound step=8 frame=<n> volume=<v> pitch=<p>, [Tween] sound done frame=<n> volume=<v> pitch=<p>
// Then `blipper` plays the 0.25 s clip `beep` once at pitch 2, which lasts 0.125 s, and a blip
// at pitch 0 on `quiet` is refused with an error:
//   [Tween] blip done frame=<n> duration=<s>
// `body`, a kinematic rigid body, is sent to x = 1 over 0.5 s: it steps in the fixed physics
// phase (0.02 s a step) and moves through the body:
//   [Tween] body done frame=<n> steps=<k> physics=<0|1>
// and when the path is done, where the body's transform is (its last move carried there):
//   [Tween] body rests frame=<n> at=<x>,<y>
// `swing` goes back and forth by 2 along x every 0.5 s; after its fourth pass (two round
// trips) the probe disposes of that tween. `stray` is sent along an empty path, which
// the tween refuses; `snap` is sent one unit along x in no time: its first step applies
// the start and the next frame lands it on the end:
//   [Tween] snap done frame=<n> at=<x>,<y>

#include "KolviEngine/GameObject.h"
#include "KolviEngine/MonoBehaviour.h"

namespace KolviEngine
{
    class AudioClip;
}

namespace TestBundle
{
    using xk::Ref;

    class TweenProbe : public KolviEngine::MonoBehaviour
    {
        XK_CLASS(TweenProbe, KolviEngine::MonoBehaviour)
      public:
        Ref<KolviEngine::GameObject> cube;
        Ref<KolviEngine::GameObject> swing;
        Ref<KolviEngine::GameObject> stray;
        Ref<KolviEngine::GameObject> snap;
        Ref<KolviEngine::GameObject> speaker;
        Ref<KolviEngine::GameObject> body;
        Ref<KolviEngine::GameObject> blipper;
        Ref<KolviEngine::GameObject> quiet;
        Ref<KolviEngine::AudioClip> beep;
        int32_t bodySteps;
        int32_t soundSteps;
        int32_t steps;
        int32_t swingPasses;

        void Start();
        void OnTravelStart();
        void OnTravelStep();
        void OnTravelDone();
        void OnLiftDone();
        void OnGrowDone();
        void OnSwingDone();
        void OnSnapDone();
        void OnTintDone();
        void OnSoundStep();
        void OnSoundDone();
        void OnBodyStep();
        void OnBodyDone();
        void OnBlipDone();
    };
} // namespace TestBundle
