/*
 * Plays generated sines through an audio mixer and steps the mixer through snapshot changes on the
 * DSP clock. Start prepares both sources; Update then acts as a state machine in which m_Step
 * moves forward by at most one per call. Steps that start a transition alternate at first with
 * steps that log the exposed parameter, and m_LogAt carries the waiting time from one to the
 * other.
 */
#include "AudioMixerProbe.h"

#include "KolviEngine/AudioSettings.h"
#include "TestLogText.h"
#include "xk/array.h"
#include "xk/register.h"

#include <cmath>

// clang-format off
XK_BEGIN_CLASS(TestBundle::AudioMixerProbe, "Assembly-CSharp.dll", "", "AudioMixerProbe", xk::TA_Public)
    XK_FIELD(quiet, xk::FA_Public)
    XK_FIELD(loud, xk::FA_Public)
    XK_FIELD(boosted, xk::FA_Public)
    XK_FIELD(voice, xk::FA_Public)
    XK_FIELD(quietAt, xk::FA_Public)
    XK_FIELD(quietSeconds, xk::FA_Public)
    XK_FIELD(loudAt, xk::FA_Public)
    XK_FIELD(voiceAt, xk::FA_Public)
    XK_FIELD(boostAt, xk::FA_Public)
    XK_FIELD(exposedName, xk::FA_Public)
    XK_FIELD(m_Step, xk::FA_Private)
    XK_FIELD(m_LogAt, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using namespace xk::literals;
    using KolviEngine::AudioClip;
    using KolviEngine::AudioSource;

    namespace
    {
        // Builds a mono clip at 48000 Hz with a peak of 0.5. At 1000 Hz a cycle takes 48 samples,
        // so sample 12 holds the first peak. The looping 440 Hz clip spans 1760 whole cycles in
        // its four seconds, so the loop joins without a jump.
        Ref<AudioClip> MixerProbeSine(Ref<System::String> name, int32_t frames, double frequency)
        {
            Ref<AudioClip> clip = AudioClip::Create(name, frames, 1, 48000, false);
            Ref<xk::Array<float>> data = xk::Array<float>::New(frames);
            for (int32_t i = 0; i < frames; ++i)
                data->data()[i] = float(0.5 * std::sin(2.0 * 3.14159265358979323846 * frequency * double(i) / 48000.0));
            clip->SetData(data, 0);
            return clip;
        }
    } // namespace

    void AudioMixerProbe::Start()
    {
        Ref<AudioSource> music = GetComponent<AudioSource>();
        music->set_clip(MixerProbeSine(u"Music"_s, 4 * 48000, 440.0));
        music->set_loop(true);
        music->Play();
        Ref<KolviEngine::Audio::AudioMixerGroup> group = music->get_outputAudioMixerGroup();
        // A source without a group has no mixer to ask. The log line then gets null names, and the
        // SetFloat check is skipped.
        Ref<KolviEngine::Audio::AudioMixer> mixer = group ? group->get_audioMixer() : nullptr;
        LogLine("[Mixer] music group=")
            .Str(group ? group->get_name() : Ref<System::String>())
            .Text(" mixer=")
            .Str(mixer ? mixer->get_name() : Ref<System::String>())
            .Text(" playing=")
            .Bool(music->get_isPlaying())
            .Post();
        if (mixer)
            LogLine("[Mixer] set unknown=").Bool(mixer->SetFloat(u"NoSuchParameter"_s, 0.0f)).Post();
        if (voice)
        {
            voice->set_clip(MixerProbeSine(u"Voice"_s, 48000, 1000.0));
            voice->PlayScheduled(voiceAt);
        }
    }

    void AudioMixerProbe::Update()
    {
        // Read once per call, so the comparisons, the logged time and m_LogAt agree with each
        // other.
        const double now = KolviEngine::AudioSettings::get_dspTime();
        const auto logExposed = [&](Ref<KolviEngine::Audio::AudioMixerSnapshot> snapshot)
        {
            Ref<KolviEngine::Audio::AudioMixer> mixer = snapshot ? snapshot->get_audioMixer() : nullptr;
            float value = 0.0f;
            // Logs nothing when the snapshot, mixer or name is missing or GetFloat reports
            // failure; the caller advances m_Step regardless.
            if (mixer && exposedName && mixer->GetFloat(exposedName, xk::Out<float>{&value}))
                LogLine("[Mixer] ").Str(exposedName).Text("=").Fixed(value, 1).Post();
        };
        const auto transition = [&](Ref<KolviEngine::Audio::AudioMixerSnapshot> snapshot, float seconds)
        {
            // A missing snapshot leaves m_LogAt as it was, and the caller still moves on, so an
            // unassigned reference does not stall the sequence.
            if (!snapshot)
                return;
            snapshot->TransitionTo(seconds);
            LogLine("[Mixer] transition to=").Str(snapshot->get_name()).Text(" at=").Fixed(now, 2).Post();
            // The extra 0.1 s lets the transition finish before the value is read. Started at 1.0
            // over 0.5 s, it is read from 1.6 on.
            m_LogAt = now + double(seconds) + 0.1;
        };
        // Each branch also requires the step before it, so a late frame delays later actions
        // instead of skipping them. With the default times the steps fall due at 1.0, 1.6, 2.0,
        // 2.1, 4.0 and 4.5 seconds.
        if (m_Step == 0 && now >= quietAt)
        {
            transition(quiet, quietSeconds);
            m_Step = 1;
        }
        else if (m_Step == 1 && now >= m_LogAt)
        {
            logExposed(quiet);
            m_Step = 2;
        }
        else if (m_Step == 2 && now >= loudAt)
        {
            transition(loud, 0.0f);
            m_Step = 3;
        }
        else if (m_Step == 3 && now >= m_LogAt)
        {
            logExposed(loud);
            m_Step = 4;
        }
        else if (m_Step == 4 && now >= boostAt)
        {
            transition(boosted, 0.0f);
            m_Step = 5;
        }
        else if (m_Step == 5 && now >= boostAt + 0.5 && loud && quiet)
        {
            // Loud and Quiet in equal parts: Music half way in decibels, the boost gone.
            Ref<xk::Array<Ref<KolviEngine::Audio::AudioMixerSnapshot>>> both =
                xk::Array<Ref<KolviEngine::Audio::AudioMixerSnapshot>>::New(2);
            // Snapshots and weights are paired by index. Both references are non-null here, since
            // the branch condition waits for them.
            both->data()[0] = loud;
            both->data()[1] = quiet;
            Ref<xk::Array<float>> weights = xk::Array<float>::New(2);
            weights->data()[0] = 1.0f;
            weights->data()[1] = 1.0f;
            loud->get_audioMixer()->TransitionToSnapshots(both, weights, 0.0f);
            LogLine("[Mixer] blend of=2 at=").Fixed(now, 2).Post();
            // No branch matches 6, so the sequence ends here.
            m_Step = 6;
        }
    }
} // namespace TestBundle
