#include "TweenProbe.h"

#include "tween/HashtableTween.h"
#include "KolviEngine/AudioClip.h"
#include "KolviEngine/AudioSource.h"
#include "KolviEngine/Renderer.h"
#include "KolviEngine/Shader.h"
#include "KolviEngine/Time.h"
#include "KolviEngine/Transform.h"
#include "TestLogText.h"
#include "xk/corlib.h"
#include "xk/format.h"
#include "xk/register.h"
#include "xk/string.h"

#include <utility>

// clang-format off
XK_BEGIN_CLASS(TestBundle::TweenProbe, "Assembly-CSharp.dll", "", "TweenProbe", xk::TA_Public)
    XK_FIELD(cube, xk::FA_Public)
    XK_FIELD(swing, xk::FA_Public)
    XK_FIELD(stray, xk::FA_Public)
    XK_FIELD(snap, xk::FA_Public)
    XK_FIELD(speaker, xk::FA_Public)
    XK_FIELD(body, xk::FA_Public)
    XK_FIELD(blipper, xk::FA_Public)
    XK_FIELD(quiet, xk::FA_Public)
    XK_FIELD(beep, xk::FA_Public)
    XK_FIELD(bodySteps, xk::FA_Public)
    XK_FIELD(soundSteps, xk::FA_Public)
    XK_FIELD(steps, xk::FA_Public)
    XK_FIELD(swingPasses, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OnTravelStart, xk::MA_Public)
    XK_METHOD(OnTravelStep, xk::MA_Public)
    XK_METHOD(OnTravelDone, xk::MA_Public)
    XK_METHOD(OnLiftDone, xk::MA_Public)
    XK_METHOD(OnGrowDone, xk::MA_Public)
    XK_METHOD(OnSwingDone, xk::MA_Public)
    XK_METHOD(OnSnapDone, xk::MA_Public)
    XK_METHOD(OnTintDone, xk::MA_Public)
    XK_METHOD(OnSoundStep, xk::MA_Public)
    XK_METHOD(OnSoundDone, xk::MA_Public)
    XK_METHOD(OnBodyStep, xk::MA_Public)
    XK_METHOD(OnBodyDone, xk::MA_Public)
    XK_METHOD(OnBlipDone, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using KolviEngine::Vector3;
    using System::Collections::Hashtable;
    using Tween::EaseKind;
    using Tween::HashtableTween;
    using Tween::MoveSpace;
    using namespace xk::literals;

    namespace
    {
        // The callbacks of a tween arrive at the probe's own object.
        void CallBack(Ref<Hashtable> table, Ref<System::String> key, const char16_t* method,
                      Ref<KolviEngine::GameObject> probe)
        {
            table->set_Item(key, xk::NewString(method, int32_t(std::char_traits<char16_t>::length(method))));
            table->set_Item(System::String::Concat(key, u"Host"_s), probe);
        }
        void LogAt(const char* what, Ref<KolviEngine::GameObject> object)
        {
            const Vector3 p = object->get_transform()->get_position();
            LogLine(what)
                .Text(" frame=")
                .Int(KolviEngine::Time::get_frameCount())
                .Text(" at=")
                .Fixed(p.x, 3)
                .Text(",")
                .Fixed(p.y, 3)
                .Post();
        }
    } // namespace

    void TweenProbe::Start()
    {
        if (!cube || !swing || !stray || !snap)
            return;
        LogLine("[Tween] launch frame=").Int(KolviEngine::Time::get_frameCount()).Post();
        Ref<xk::Array<Vector3>> path = xk::Array<Vector3>::New(4);
        (*path)[0] = Vector3(-2, 0, 0);
        (*path)[1] = Vector3(-1, 2, 0);
        (*path)[2] = Vector3(1, 2, 0);
        (*path)[3] = Vector3(2, 0, 0);
        Ref<Hashtable> travel = xk::New<Hashtable>();
        travel->Add(u"waypoints"_s, path);
        travel->Add(u"Duration"_s, xk::BoxArgument(int32_t(1)));
        travel->Add(u"startDelay"_s, xk::BoxArgument(0.5));
        travel->Add(u"easing"_s, u"linear"_s);
        CallBack(travel, u"startCallback"_s, u"OnTravelStart", get_gameObject());
        CallBack(travel, u"stepCallback"_s, u"OnTravelStep", get_gameObject());
        CallBack(travel, u"doneCallback"_s, u"OnTravelDone", get_gameObject());
        HashtableTween::TravelTo(cube, travel);

        Ref<Hashtable> back = xk::New<Hashtable>();
        back->Add(u"delta"_s, xk::BoxArgument(Vector3(2, 0, 0)));
        back->Add(u"duration"_s, xk::BoxArgument(0.5f));
        back->Add(u"easing"_s, xk::BoxArgument(EaseKind::Linear));
        back->Add(u"repeatMode"_s, u"BackAndForth"_s);
        back->Add(u"moveSpace"_s, xk::BoxArgument(MoveSpace::WorldAxes));
        CallBack(back, u"doneCallback"_s, u"OnSwingDone", get_gameObject());
        HashtableTween::TravelPlus(swing, back);

        Ref<Hashtable> nowhere = xk::New<Hashtable>();
        nowhere->Add(u"waypoints"_s, xk::Array<Vector3>::New(0));
        nowhere->Add(u"duration"_s, xk::BoxArgument(0.5f));
        HashtableTween::TravelTo(stray, nowhere);

        // A tween on an inactive object does not wake, and its object goes before it would.
        Ref<KolviEngine::GameObject> sleeper = xk::New<KolviEngine::GameObject>(u"Sleeper"_s);
        sleeper->SetActive(false);
        Ref<Hashtable> never = xk::New<Hashtable>();
        never->Add(u"x"_s, xk::BoxArgument(1.0f));
        never->Add(u"duration"_s, xk::BoxArgument(0.5f));
        HashtableTween::TravelTo(sleeper, never);
        KolviEngine::Object::Destroy(sleeper);

        Ref<Hashtable> atOnce = xk::New<Hashtable>();
        atOnce->Add(u"x"_s, xk::BoxArgument(1.0f));
        atOnce->Add(u"duration"_s, xk::BoxArgument(0.0f));
        atOnce->Add(u"easing"_s, u"ElasticOut"_s);
        CallBack(atOnce, u"doneCallback"_s, u"OnSnapDone", get_gameObject());
        HashtableTween::TravelTo(snap, atOnce);

        if (!body)
            return;
        Ref<Hashtable> glide = xk::New<Hashtable>();
        glide->Add(u"x"_s, xk::BoxArgument(1.0f));
        glide->Add(u"duration"_s, xk::BoxArgument(0.5f));
        glide->Add(u"easing"_s, u"linear"_s);
        CallBack(glide, u"stepCallback"_s, u"OnBodyStep", get_gameObject());
        CallBack(glide, u"doneCallback"_s, u"OnBodyDone", get_gameObject());
        HashtableTween::TravelTo(body, glide);
    }

    void TweenProbe::OnBodyStep()
    {
        ++bodySteps;
    }

    void TweenProbe::OnBodyDone()
    {
        Ref<HashtableTween> tween = body->GetComponent<HashtableTween>();
        LogLine("[Tween] body done frame=")
            .Int(KolviEngine::Time::get_frameCount())
            .Text(" steps=")
            .Int(bodySteps)
            .Text(" physics=")
            .Int(tween && tween->usesPhysics ? 1 : 0)
            .Post();
    }

    namespace
    {
        void LogSound(LogLine&& line, Ref<KolviEngine::GameObject> speaker)
        {
            Ref<KolviEngine::AudioSource> source = speaker->GetComponent<KolviEngine::AudioSource>();
            line.Text(" frame=")
                .Int(KolviEngine::Time::get_frameCount())
                .Text(" volume=")
                .Fixed(source->get_volume(), 3)
                .Text(" pitch=")
                .Fixed(source->get_pitch(), 3)
                .Post();
        }
    } // namespace

    void TweenProbe::OnSoundStep()
    {
        if (++soundSteps == 8)
            LogSound(std::move(LogLine("[Tween] sound step=").Int(soundSteps)), speaker);
    }

    void TweenProbe::OnSoundDone()
    {
        LogSound(LogLine("[Tween] sound done"), speaker);
    }

    void TweenProbe::OnSnapDone()
    {
        LogAt("[Tween] snap done", snap);
    }

    void TweenProbe::OnTravelStart()
    {
        steps = 0;
        LogAt("[Tween] start", cube);
    }

    void TweenProbe::OnTravelStep()
    {
        ++steps;
    }

    void TweenProbe::OnTravelDone()
    {
        LogLine("[Tween] steps=").Int(steps).Post();
        LogAt("[Tween] travel done", cube);
        if (body)
            LogAt("[Tween] body rests", body);
        Ref<Hashtable> lift = xk::New<Hashtable>();
        lift->Add(u"y"_s, xk::BoxArgument(1.0f));
        lift->Add(u"duration"_s, xk::BoxArgument(0.5f));
        lift->Add(u"startDelay"_s, xk::BoxArgument(0.5f));
        lift->Add(u"easing"_s, u"Linear"_s);
        CallBack(lift, u"doneCallback"_s, u"OnLiftDone", get_gameObject());
        HashtableTween::TravelPlus(cube, lift);

        if (!speaker)
            return;
        Ref<Hashtable> fade = xk::New<Hashtable>();
        fade->Add(u"volume"_s, xk::BoxArgument(0.25f));
        fade->Add(u"pitch"_s, xk::BoxArgument(2.0f));
        fade->Add(u"duration"_s, xk::BoxArgument(0.5f));
        CallBack(fade, u"stepCallback"_s, u"OnSoundStep", get_gameObject());
        CallBack(fade, u"doneCallback"_s, u"OnSoundDone", get_gameObject());
        HashtableTween::SoundTo(speaker, fade);
        HashtableTween::PlayBlip(speaker, xk::New<Hashtable>());
        if (!blipper || !quiet || !beep)
            return;
        Ref<Hashtable> blip = xk::New<Hashtable>();
        blip->Add(u"soundClip"_s, beep);
        blip->Add(u"pitch"_s, xk::BoxArgument(2.0f));
        CallBack(blip, u"doneCallback"_s, u"OnBlipDone", get_gameObject());
        HashtableTween::PlayBlip(blipper, blip);
        Ref<Hashtable> stuck = xk::New<Hashtable>();
        stuck->Add(u"soundClip"_s, beep);
        stuck->Add(u"pitch"_s, xk::BoxArgument(0.0f));
        HashtableTween::PlayBlip(quiet, stuck);
    }

    void TweenProbe::OnBlipDone()
    {
        Ref<HashtableTween> tween = blipper->GetComponent<HashtableTween>();
        LogLine("[Tween] blip done frame=")
            .Int(KolviEngine::Time::get_frameCount())
            .Text(" duration=")
            .Fixed(tween ? tween->duration : -1.0f, 3)
            .Post();
    }

    void TweenProbe::OnLiftDone()
    {
        LogAt("[Tween] lift done", cube);
        const KolviEngine::Vector3 p = stray->get_transform()->get_position();
        LogLine("[Tween] stray frame=")
            .Int(KolviEngine::Time::get_frameCount())
            .Text(" at=")
            .Fixed(p.x, 3)
            .Text(",")
            .Fixed(p.y, 3)
            .Text(" tweens=")
            .Int(stray->GetComponents<HashtableTween>()->get_Length())
            .Post();
        LogLine("[Tween] registered frame=")
            .Int(KolviEngine::Time::get_frameCount())
            .Text(" tweens=")
            .Int(HashtableTween::CountTweens())
            .Post();

        Ref<Hashtable> grow = xk::New<Hashtable>();
        grow->Add(u"resize"_s, xk::BoxArgument(Vector3(2, 2, 1)));
        grow->Add(u"duration"_s, xk::BoxArgument(0.5f));
        grow->Add(u"easing"_s, xk::BoxArgument(EaseKind::BackOut));
        CallBack(grow, u"doneCallback"_s, u"OnGrowDone", get_gameObject());
        HashtableTween::ResizeTo(cube, grow);
    }

    void TweenProbe::OnGrowDone()
    {
        const Vector3 s = cube->get_transform()->get_localScale();
        LogLine("[Tween] grow done frame=")
            .Int(KolviEngine::Time::get_frameCount())
            .Text(" scale=")
            .Fixed(s.x, 3)
            .Text(",")
            .Fixed(s.y, 3)
            .Text(",")
            .Fixed(s.z, 3)
            .Post();
        Ref<Hashtable> tint = xk::New<Hashtable>();
        tint->Add(u"tint"_s, xk::BoxArgument(KolviEngine::Color(0, 0, 1, 1)));
        tint->Add(u"duration"_s, xk::BoxArgument(0.5f));
        CallBack(tint, u"doneCallback"_s, u"OnTintDone", get_gameObject());
        HashtableTween::TintTo(cube, tint);
    }

    void TweenProbe::OnTintDone()
    {
        const KolviEngine::Color c = cube->GetComponent<KolviEngine::Renderer>()->GetMaterial()->get_color();
        LogLine("[Tween] tint done frame=")
            .Int(KolviEngine::Time::get_frameCount())
            .Text(" colour=")
            .Fixed(c.r, 3)
            .Text(",")
            .Fixed(c.g, 3)
            .Text(",")
            .Fixed(c.b, 3)
            .Text(",")
            .Fixed(c.a, 3)
            .Post();
    }

    void TweenProbe::OnSwingDone()
    {
        ++swingPasses;
        LogLine("[Tween] swing pass=").Int(swingPasses).Post();
        LogAt("[Tween] swing done", swing);
        if (swingPasses == 4)
            if (Ref<HashtableTween> tween = swing->GetComponent<HashtableTween>())
                tween->DisposeTween();
    }
} // namespace TestBundle
