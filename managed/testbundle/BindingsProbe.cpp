/*
 * Moves two blocks once from Update and reports from each LateUpdate where the watched transforms
 * stand by then. Update advances the counter that LateUpdate prints, so a log line belongs to the
 * frame whose move it may show. Any of the references may be unset: the move skips such a block
 * and the log still goes out.
 */
#include "BindingsProbe.h"

#include "TestLogText.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(TestBundle::BindingsProbe, "Assembly-CSharp.dll", "", "BindingsProbe", xk::TA_Public)
    XK_FIELD(hand, xk::FA_Public)
    XK_FIELD(steady, xk::FA_Public)
    XK_FIELD(unsteady, xk::FA_Public)
    XK_FIELD(skull, xk::FA_Public)
    XK_FIELD(hat, xk::FA_Public)
    XK_FIELD(moveFrame, xk::FA_Public)
    XK_FIELD(m_Frame, xk::FA_Private)
    XK_CTOR()
    XK_METHOD(Update, xk::MA_Private)
    XK_METHOD(LateUpdate, xk::MA_Private)
XK_END_CLASS()
// clang-format on

namespace TestBundle
{
    void BindingsProbe::Update()
    {
        ++m_Frame;
        // The counter is raised before this test, so the first call compares 1 and a moveFrame of
        // 20 moves the blocks in the twentieth Update.
        if (m_Frame != moveFrame)
            return;
        for (const Ref<KolviEngine::Transform>& block : {steady, unsteady})
            if (block)
            {
                KolviEngine::Vector3 p = block->get_localPosition();
                p.y += 2.0f;
                block->set_localPosition(p);
            }
    }

    void BindingsProbe::LateUpdate()
    {
        LogLine log("[Bindings] frame=");
        log.Int(m_Frame);
        if (hand)
            log.Text(" hand=").Fixed(hand->get_localPosition().x, 4).Text(",").Fixed(hand->get_localPosition().y, 4);
        // An unset reference prints as -99, while an unset hand leaves its field out of the line.
        log.Text(" steady=").Fixed(steady ? steady->get_localPosition().y : -99.0f, 4);
        log.Text(" unsteady=").Fixed(unsteady ? unsteady->get_localPosition().y : -99.0f, 4);
        log.Text(" skull=").Fixed(skull ? skull->get_localScale().x : -99.0f, 4);
        log.Text(" hat=").Fixed(hat ? hat->get_localScale().x : -99.0f, 4);
        log.Post();
    }
} // namespace TestBundle
