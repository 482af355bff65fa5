/*
 * Records from the default microphone, measures the result and plays it back, without blocking the
 * frame loop. Start begins the recording, and Update polls the write position and moves stage from
 * 0 to 1 at the half and to 2 at the end. Each step therefore runs once, and after stage 2 Update
 * only polls. A null device name selects the default microphone in every call.
 */
#include "MicrophoneProbe.h"

#include "KolviEngine/AudioSettings.h"
#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/array.h"
#include "xk/exception.h"
#include "xk/register.h"

#include <cmath>

using KolviEngine::Microphone;

// clang-format off
XK_BEGIN_CLASS(TestBundle::MicrophoneProbe, "Assembly-CSharp.dll", "", "MicrophoneProbe", xk::TA_Public)
    XK_FIELD(clip, xk::FA_Private)
    XK_FIELD(stage, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        const int32_t kFrequency = 16000;

        int64_t EngineFrame()
        {
            return KolviEngine::Time::get_frameCount();
        }
    } // namespace

    void MicrophoneProbe::Start()
    {
        try
        {
            // A length of 0 seconds is meant to be refused, so the returned clip is ignored. This
            // comes before the real recording, which is the one kept in clip.
            Microphone::StartRecording(Ref<System::String>(), false, 0, kFrequency);
        }
        catch (const xk::Thrown<System::ArgumentException>&)
        {
            LogLine("[Mic] refused ArgumentException").Post();
        }
        // One second at 16000 Hz makes 16000 samples, which is why kFrequency also serves below as
        // the sample count and the end position.
        clip = Microphone::StartRecording(Ref<System::String>(), false, 1, kFrequency);
        if (!clip)
        {
            LogLine("[Mic] no clip").Post();
            return;
        }
        LogLine("[Mic] recording clip=")
            .Str(clip->get_name())
            .Text(" samples=")
            .Int(clip->get_samples())
            .Text(" frequency=")
            .Int(clip->get_frequency())
            .Post();
    }

    void MicrophoneProbe::Update()
    {
        // Start leaves clip null when the recording couldn't begin, and then no stage is ever
        // entered.
        if (!clip)
            return;
        const int32_t position = Microphone::GetPosition(Ref<System::String>());
        // The position advances by many samples between frames, so it is compared with >= 8000 and
        // the value actually seen is logged.
        if (stage == 0 && position >= kFrequency / 2)
        {
            stage = 1;
            LogLine("[Mic] position=").Int(position).Text(" at=").Int(EngineFrame()).Post();
        }
        // Not an else branch: if a slow frame first sees the position at 16000, both stages run in
        // the same Update, in order.
        if (stage == 1 && position >= kFrequency)
        {
            stage = 2;
            Ref<xk::Array<float>> data = xk::Array<float>::New(kFrequency);
            clip->GetData(data, 0);
            int32_t crossings = 0;
            float peak = 0.0f;
            for (int32_t i = 0; i < kFrequency; ++i)
            {
                peak = std::max(peak, std::fabs((*data)[i]));
                // Only a step from below zero to zero or above counts, so -0.1, 0, 0.1 is one
                // crossing, and each period of a plain tone adds one: 440 Hz gives about 440 over
                // the second. The i > 0 test keeps the first sample from looking at index -1.
                if (i > 0 && (*data)[i - 1] < 0.0f && (*data)[i] >= 0.0f)
                    ++crossings;
            }
            LogLine("[Mic] recorded position=")
                .Int(position)
                .Text(" crossings=")
                .Int(crossings)
                .Text(" peak=")
                .Fixed(peak, 2)
                .Post();
            // The samples are already copied into data, and recording ends before the same clip is
            // handed to the source for playback.
            Microphone::EndRecording(Ref<System::String>());
            Ref<KolviEngine::AudioSource> source = GetComponent<KolviEngine::AudioSource>();
            if (source)
            {
                source->set_clip(clip);
                source->Play();
                LogLine("[Mic] playing=").Bool(source->get_isPlaying()).Post();
            }
        }
    }
} // namespace TestBundle
