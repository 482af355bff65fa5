/*
 * Writes one line per frame with the local positions of the animated objects, so their motion can
 * be followed from the log. Nothing is kept between frames: each line carries its own frame number
 * and time step, and a speed comes from comparing two lines. If x grows by 0.03 over a dt of 0.02,
 * the object moves at 1.5 units per second.
 */
#include "RootMotionProbe.h"

#include "KolviEngine/Time.h"
#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::RootMotionProbe, "Assembly-CSharp.dll", "", "RootMotionProbe", xk::TA_Public)
    XK_FIELD(walker, xk::FA_Public)
    XK_FIELD(strider, xk::FA_Public)
    XK_FIELD(hips, xk::FA_Public)
    XK_FIELD(rider, xk::FA_Public)
    XK_FIELD(platform, xk::FA_Public)
    XK_FIELD(passenger, xk::FA_Public)
    XK_FIELD(glider, xk::FA_Public)
    XK_FIELD(hoverer, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void RootMotionProbe::LateUpdate()
    {
        // These three are required, and without any one of them nothing is logged, not even the
        // optional objects.
        if (!walker || !strider || !hips)
            return;
        // The hips are logged relative to their parent, so motion passed on to the strider appears
        // under strider, and hips shows only what remains in the bone.
        LogLine log("[RootMotion] frame=");
        log.Int(KolviEngine::Time::get_frameCount())
            .Text(" dt=")
            .Fixed(KolviEngine::Time::get_deltaTime(), 6)
            .Text(" walker=")
            .Fixed(walker->get_localPosition().x, 6)
            .Text(" strider=")
            .Fixed(strider->get_localPosition().x, 6)
            .Text(" hips=")
            .Fixed(hips->get_localPosition().x, 6)
            .Text(",")
            .Fixed(hips->get_localPosition().y, 6);
        if (rider)
            log.Text(" rider=").Fixed(rider->get_localPosition().x, 6).Text(",").Fixed(rider->get_localPosition().y, 6);
        // Logged only as a pair, since the passenger's position means little without that of the
        // platform beneath it.
        if (platform && passenger)
            log.Text(" platform=")
                .Fixed(platform->get_localPosition().x, 6)
                .Text(" passenger=")
                .Fixed(passenger->get_localPosition().x, 6)
                .Text(",")
                .Fixed(passenger->get_localPosition().y, 6);
        if (glider)
            log.Text(" glider=")
                .Fixed(glider->get_localPosition().x, 6)
                .Text(",")
                .Fixed(glider->get_localPosition().y, 6)
                .Text(",")
                .Fixed(glider->get_localPosition().z, 6);
        if (hoverer)
            log.Text(" hoverer=")
                .Fixed(hoverer->get_localPosition().y, 6)
                .Text(",")
                .Fixed(hoverer->get_localPosition().z, 6);
        // The optional parts were added to the same line in a fixed order, so a frame stays one
        // log entry whichever objects are set.
        log.Post();
    }
} // namespace TestBundle
