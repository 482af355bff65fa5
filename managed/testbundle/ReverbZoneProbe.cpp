/*
 * Plays one generated tone twice on the audio clock, moving the listener in between. Start builds
 * the clip and schedules the first play; Update waits for moveAt, then moves the listener and
 * schedules the second play, once. All the times are on the dspTime clock, not frame time.
 */
#include "ReverbZoneProbe.h"

#include "KolviEngine/AudioClip.h"
#include "KolviEngine/AudioSettings.h"
#include "KolviEngine/Vector3.h"
#include "TestLogText.h"
#include "xk/array.h"
#include "xk/register.h"

#include <cmath>

// clang-format off
XK_BEGIN_CLASS(TestBundle::ReverbZoneProbe, "Assembly-CSharp.dll", "", "ReverbZoneProbe", xk::TA_Public)
    XK_FIELD(listener, xk::FA_Public)
    XK_FIELD(firstAt, xk::FA_Public)
    XK_FIELD(moveAt, xk::FA_Public)
    XK_FIELD(secondAt, xk::FA_Public)
    XK_FIELD(awayX, xk::FA_Public)
    XK_FIELD(label, xk::FA_Public)
    XK_FIELD(m_Step, xk::FA_Private)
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

    Ref<System::String> ReverbZoneProbe::Tag()
    {
        // Both a null and an empty label fall back to the default.
        return label && label->get_Length() > 0 ? label : u"Reverb"_s;
    }

    void ReverbZoneProbe::Start()
    {
        // 12000 samples at 48000 per second last 0.25 s.
        const int32_t frames = 12000;
        Ref<AudioClip> clip = AudioClip::Create(u"Tone"_s, frames, 1, 48000, false);
        Ref<xk::Array<float>> data = xk::Array<float>::New(frames);
        // One period is 48 samples, so i = 12 is a quarter period and gives the peak, 0.5. The
        // clip holds exactly 250 periods and so ends close to zero, without a jump.
        for (int32_t i = 0; i < frames; ++i)
            data->data()[i] = float(0.5 * std::sin(2.0 * 3.14159265358979323846 * 1000.0 * double(i) / 48000.0));
        clip->SetData(data, 0);
        Ref<AudioSource> source = GetComponent<AudioSource>();
        source->set_clip(clip);
        source->PlayScheduled(firstAt);
        LogLine("[")
            .Str(Tag())
            .Text("] first at=")
            .Fixed(firstAt, 2)
            .Text(" playing=")
            .Bool(source->get_isPlaying())
            .Post();
    }

    void ReverbZoneProbe::Update()
    {
        const double now = KolviEngine::AudioSettings::get_dspTime();
        // By default the first tone ends at 0.5 + 0.25 = 0.75, well before the move at 2.2.
        if (m_Step != 0 || now < moveAt)
            return;
        m_Step = 1;
        // Without a listener nothing moves, but the line below and the second tone still follow.
        if (listener)
            listener->set_position(KolviEngine::Vector3(awayX, 0.0f, 0.0f));
        Ref<System::String> tag = Tag();
        LogLine("[").Str(tag).Text("] listener moved x=").Fixed(awayX, 0).Text(" at=").Fixed(now, 2).Post();
        Ref<AudioSource> source = GetComponent<AudioSource>();
        // secondAt needs to be later than moveAt by more than a frame; the defaults leave about
        // 0.3 s to schedule ahead.
        source->PlayScheduled(secondAt);
        LogLine("[")
            .Str(tag)
            .Text("] second at=")
            .Fixed(secondAt, 2)
            .Text(" playing=")
            .Bool(source->get_isPlaying())
            .Post();
    }
} // namespace TestBundle
