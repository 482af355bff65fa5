/*
 * Exercises audio clips, scheduled playback and a script audio filter, and logs what each did. The
 * tone script runs its checks in sequence within Start: a sample round trip, refused clip shapes,
 * a clip fed by a callback, and a destroyed source, before it plays the tone. The scheduling
 * script depends on a clip already assigned to its source. The filter script spans two threads:
 * its audio callback records figures in atomics, and Update reports them once.
 */
#include "AudioProbe.h"

#include "KolviEngine/AudioSettings.h"
#include "KolviEngine/GameObject.h"
#include "TestLogText.h"
#include "xk/array.h"
#include "xk/exception.h"
#include "xk/register.h"

#include <algorithm>
#include <atomic>
#include <cmath>

// clang-format off
XK_BEGIN_CLASS(TestBundle::AudioToneProbe, "Assembly-CSharp.dll", "", "AudioToneProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::AudioScheduleProbe, "Assembly-CSharp.dll", "", "AudioScheduleProbe", xk::TA_Public)
    XK_FIELD(startTime, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
XK_END_CLASS()
XK_BEGIN_CLASS(TestBundle::AudioFilterProbe, "Assembly-CSharp.dll", "", "AudioFilterProbe", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(OnAudioFilterRead, xk::MA_Private)
    XK_METHOD(Update, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    using namespace xk::literals;
    using KolviEngine::AudioClip;
    using KolviEngine::AudioSource;

    void AudioToneProbe::Start()
    {
        constexpr int32_t kFrames = 48000;
        Ref<AudioClip> clip = AudioClip::Create(u"Tone"_s, kFrames, 1, 48000, false);
        Ref<xk::Array<float>> data = xk::Array<float>::New(kFrames);
        float* samples = data->data();
        for (int32_t i = 0; i < kFrames; ++i)
            samples[i] = float(0.5 * std::sin(2.0 * 3.14159265358979323846 * 440.0 * double(i) / 48000.0));
        const bool set = clip->SetData(data, 0);
        Ref<xk::Array<float>> back = xk::Array<float>::New(kFrames);
        const bool got = clip->GetData(back, 0);
        // Compares floats exactly and stops at the first difference, so even a tiny change from
        // conversion in the round trip shows as same=False.
        bool same = true;
        for (int32_t i = 0; i < kFrames && same; ++i)
            same = back->data()[i] == samples[i];
        LogLine("[Audio] tone samples=")
            .Int(clip->get_samples())
            .Text(" channels=")
            .Int(clip->get_channels())
            .Text(" frequency=")
            .Int(clip->get_frequency())
            .Text(" set=")
            .Bool(set)
            .Text(" get=")
            .Bool(got)
            .Text(" same=")
            .Bool(same)
            .Post();
        // Only argument exceptions are expected here. Another type would leave Start and skip the
        // remaining checks, including playing the tone.
        try
        {
            AudioClip::Create(u"Wide"_s, 100, 9, 48000, false);
            LogLine("[Audio] create channels=9 accepted").Post();
        }
        catch (const xk::Thrown<System::ArgumentException>&)
        {
            LogLine("[Audio] create channels=9 ArgumentException").Post();
        }
        // Shapes no clip may have: each is refused before anything is made.
        const struct
        {
            // The rows aim at separate limits. 192000 * 3600 frames last exactly one hour, so that
            // row tests total size and not duration: 691,200,000 frames times 8 channels times 4
            // bytes is about 22 GB. The last row lasts only about 2.1 seconds at its frequency,
            // yet is also too large.
            int32_t length, channels, frequency;
        } refused[] = {
            {100, 0, 48000},              // no channels
            {0, 1, 48000},                // no frames
            {100, 1, 0},                  // no frequency
            {48000 * 3600 + 1, 1, 48000}, // more than an hour
            {192000 * 3600, 8, 192000},   // an hour, but 22 GB of samples
            {2147483647, 2, 1000000000},  // 16 GB of samples
        };
        int32_t refusedCount = 0;
        for (const auto& r : refused)
        {
            try
            {
                AudioClip::Create(u"Refused"_s, r.length, r.channels, r.frequency, false);
            }
            catch (const xk::Thrown<System::ArgumentException>&)
            {
                // Counts refusals only; a shape that is accepted leaves the total below the row
                // count in the log.
                ++refusedCount;
            }
        }
        LogLine("[Audio] create refused=")
            .Int(refusedCount)
            .Text(" of ")
            .Int(int32_t(sizeof(refused) / sizeof(refused[0])))
            .Post();
        // A clip fed by its reader: the kit asks for the whole 20,000-sample clip at once and
        // the reader sees it in parts of at most 4,096 samples, in order.
        static int32_t s_Calls, s_Longest, s_Position;
        // The counters are static so that the lambda can use them without capturing, and they keep
        // their values between calls of Start, hence the reset.
        s_Calls = s_Longest = s_Position = 0;
        Ref<AudioClip::PCMReaderCallback> reader = xk::MakeDelegate<AudioClip::PCMReaderCallback>(
            [](Ref<xk::Array<float>> part)
            {
                ++s_Calls;
                s_Longest = std::max(s_Longest, part->get_Length());
                // s_Position runs on across calls, so a sample's value depends on its place in the
                // clip and not in the part. Sample 4096 gets 0.096 even when it comes first in its
                // part. Full parts of 4096 would cover 20,000 samples in five calls, the last with
                // 3616.
                for (int32_t i = 0; i < part->get_Length(); ++i)
                    part->data()[i] = float(s_Position++ % 1000) / 1000.0f;
            });
        constexpr int32_t kRamp = 20000;
        Ref<AudioClip> ramp = AudioClip::Create(u"Ramp"_s, kRamp, 1, 48000, false, reader, nullptr);
        Ref<xk::Array<float>> read = xk::Array<float>::New(kRamp);
        bool inOrder = ramp->GetData(read, 0);
        // Uses the same formula as the reader, so exact equality holds if the parts were joined in
        // order; a gap or swap shows as a mismatch.
        for (int32_t i = 0; i < kRamp && inOrder; ++i)
            inOrder = read->data()[i] == float(i % 1000) / 1000.0f;
        LogLine("[Audio] reader calls=")
            .Int(s_Calls)
            .Text(" longest=")
            .Int(s_Longest)
            .Text(" samples=")
            .Int(s_Position)
            .Text(" same=")
            .Bool(inOrder)
            .Post();
        // A source destroyed under its script: asking it anything is a call on a destroyed
        // object.
        Ref<AudioSource> doomed = get_gameObject()->AddComponent<AudioSource>();
        // Destroys at once, not at the end of the frame, so the call below already meets a
        // destroyed object. The reference itself stays non-null.
        KolviEngine::Object::DestroyImmediate(doomed);
        // Two handlers are needed because neither exception type derives from the other. The log
        // tells which one was thrown and with what message.
        try
        {
            doomed->get_pitch();
            LogLine("[Audio] destroyed source answered").Post();
        }
        catch (const xk::Thrown<System::NullReferenceException>& e)
        {
            LogLine("[Audio] destroyed source NullReferenceException message=\"")
                .Str(e.get()->get_Message())
                .Text("\"")
                .Post();
        }
        catch (const xk::Thrown<System::ArgumentNullException>& e)
        {
            LogLine("[Audio] destroyed source ArgumentNullException message=\"")
                .Str(e.get()->get_Message())
                .Text("\"")
                .Post();
        }
        // Looked up after the second source was destroyed, so that one is not played by mistake.
        // It gets the sine from the top of Start, not the ramp.
        Ref<AudioSource> source = GetComponent<AudioSource>();
        source->set_clip(clip);
        source->Play();
        LogLine("[Audio] tone playing=").Bool(source->get_isPlaying()).Post();
    }

    void AudioScheduleProbe::Start()
    {
        Ref<AudioSource> source = GetComponent<AudioSource>();
        // Scheduling comes before the log line, so the dspTime printed there shows how far ahead
        // of the start the request was made.
        source->PlayScheduled(startTime);
        Ref<AudioClip> clip = source->get_clip();
        LogLine("[Audio] scheduled clip=")
            .Str(clip ? clip->get_name() : Ref<System::String>())
            .Text(" at=")
            .Fixed(startTime, 2)
            .Text(" dspTime=")
            .Fixed(KolviEngine::AudioSettings::get_dspTime(), 3)
            .Text(" playing=")
            .Bool(source->get_isPlaying())
            .Post();
    }

    namespace
    {
        // Written on the mixer thread, read on the main thread.
        std::atomic<int32_t> s_FilterCalls{0};
        std::atomic<int32_t> s_FilterChannels{0};
        std::atomic<int32_t> s_FilterSamples{0};
        // Needs no atomic, because only Update touches it. Being shared by every instance, it
        // limits the report to one in total.
        bool s_FilterLogged = false;
    } // namespace

    // Stores the figures first and raises the call count last with release order. Update reads the
    // count with acquire order, so once it sees a nonzero count, the figures from that call are
    // visible too.
    void AudioFilterProbe::OnAudioFilterRead(Ref<xk::Array<float>> data, int32_t channels)
    {
        s_FilterChannels.store(channels, std::memory_order_relaxed);
        // A null array counts as -1, which never exceeds the initial 0 and so leaves the longest
        // length untouched.
        const int32_t samples = data ? data->get_Length() : -1;
        // Separate load and store, not one atomic step: the maximum is right only while a single
        // thread at a time runs this callback.
        if (samples > s_FilterSamples.load(std::memory_order_relaxed))
            s_FilterSamples.store(samples, std::memory_order_relaxed);
        s_FilterCalls.fetch_add(1, std::memory_order_release);
    }

    void AudioFilterProbe::Update()
    {
        if (s_FilterLogged || s_FilterCalls.load(std::memory_order_acquire) == 0)
            return;
        // Set before logging. Longer arrays that arrive later are still recorded but no longer
        // reported.
        s_FilterLogged = true;
        LogLine("[Audio] filter ran channels=")
            .Int(s_FilterChannels.load(std::memory_order_relaxed))
            .Text(" longest=")
            .Int(s_FilterSamples.load(std::memory_order_relaxed))
            .Post();
    }
} // namespace TestBundle
