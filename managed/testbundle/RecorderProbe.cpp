/*
 * Drives an animator through recording and then playback, using a frame counter as its state
 * machine. Update advances the counter, starts or stops the recorder and picks the playback time;
 * LateUpdate then logs where the moved transform ended up. Comparing the recorded and played x for
 * the same k shows whether playback restores the pose.
 */
#include "RecorderProbe.h"

#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

#include <iterator>

// clang-format off
XK_BEGIN_CLASS(TestBundle::RecorderProbe, "Assembly-CSharp.dll", "", "RecorderProbe", xk::TA_Public)
    XK_FIELD(animator, xk::FA_Public)
    XK_FIELD(moved, xk::FA_Public)
    XK_FIELD(second, xk::FA_Public)
    XK_FIELD(capacity, xk::FA_Public)
    XK_FIELD(m_Frame, xk::FA_Private)
    XK_FIELD(m_Shown, xk::FA_Private)
    XK_FIELD(m_Time, xk::FA_Private)
    XK_FIELD(m_SeekFirst, xk::FA_Private)
    XK_FIELD(m_SeekMiddle, xk::FA_Private)
    XK_FIELD(m_SeekLast, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    namespace
    {
        // The recorded frames played back, in the order shown.
        constexpr int32_t kShownFrames[] = {0, 30, RecorderProbe::kFrames - 1};
    } // namespace

    // Any k other than 0 and 30 gets the last seek time, so a change to kShownFrames needs a
    // matching change here and in the frame numbers tested in Update.
    float RecorderProbe::SeekTime(int32_t k) const
    {
        return k == 0 ? m_SeekFirst : k == 30 ? m_SeekMiddle : m_SeekLast;
    }

    void RecorderProbe::Update()
    {
        // Counts even without an animator. One assigned after the first Update would therefore
        // miss StartRecording, which runs only at count 1.
        ++m_Frame;
        if (!animator)
            return;
        // The recorder's first frame is at 0, each later one a step on: this Update's step
        // is the one recorded with frame m_Frame - 1.
        if (m_Frame == 1)
            animator->StartRecording(capacity);
        else if (m_Frame <= kFrames)
        {
            // Frame k is recorded at count k + 1, so count 32 adds the time of frame 31 while
            // previous still holds that of frame 30. With steps of 0.02 the midpoint is (0.60 +
            // 0.62) / 2 = 0.61, clear of both frame boundaries.
            const float previous = m_Time;
            m_Time += KolviEngine::Time::get_deltaTime();
            if (m_Frame == 2)
                m_SeekFirst = 0.5f * (previous + m_Time);
            else if (m_Frame == 32)
                m_SeekMiddle = 0.5f * (previous + m_Time);
            else if (m_Frame == kFrames)
                m_SeekLast = m_Time + 1.0f;
        }
        // Negative while recording; counts 61, 62 and 63 give indices 0, 1 and 2, and count 64
        // gives 3, which ends the playback.
        const int32_t shown = m_Frame - kFrames - 1;
        if (shown == 0)
        {
            // Recording has to end before playback starts, and both happen before the first
            // playback time is set below.
            animator->StopRecording();
            animator->StartPlayback();
        }
        if (shown >= 0 && shown < int32_t(std::size(kShownFrames)))
        {
            m_Shown = kShownFrames[shown];
            animator->set_playbackTime(SeekTime(m_Shown));
        }
        else
            m_Shown = -1;
        if (shown == int32_t(std::size(kShownFrames)))
        {
            animator->StopPlayback();
            LogLine(Tag()).Text(" done").Post();
        }
    }

    void RecorderProbe::LateUpdate()
    {
        if (!animator || !moved)
            return;
        const float x = moved->get_localPosition().x;
        if (m_Frame <= kFrames)
        {
            LogLine log(Tag());
            log.Text(" recorded k=").Int(m_Frame - 1).Text(" t=").Fixed(m_Time, 6).Text(" x=").Fixed(x, 6).Post();
        }
        else if (m_Shown >= 0)
        {
            // The time is read back from the animator, so the log shows what it reports and not
            // merely what Update asked for.
            LogLine log(Tag());
            log.Text(" played k=")
                .Int(m_Shown)
                .Text(" t=")
                .Fixed(animator->get_playbackTime(), 6)
                .Text(" x=")
                .Fixed(x, 6)
                .Post();
        }
    }
} // namespace TestBundle
