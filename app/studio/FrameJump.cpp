/*
 * Shows the jump panel, hands the typed text to the drawing screen and hides the panel again. The
 * screen is reached through one link shared by every instance, so Attach has to come before a
 * jump.
 */
#include "FrameJump.h"

#include "StudioContext.h"
#include "StudioLog.h"
#include "StudioScreen.h"
#include "ui/InputField.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::FrameJump, "Assembly-CSharp.dll", "", "FrameJump", xk::TA_Public)
    XK_FIELD(jumpPanel, xk::FA_Public)
    XK_FIELD(entry, xk::FA_Public)
    XK_CTOR()
    XK_METHOD(Start, xk::MA_Private)
    XK_METHOD(OpenJumpPanel, xk::MA_Public)
    XK_METHOD(JumpTo, xk::MA_Public)
    XK_METHOD(JumpToAndClose, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every FrameJump of the scene.
        StudioLink s_JumpLink;
    } // namespace

    void FrameJump::Start()
    {
        using Action = KolviEngine::Events::KolviAction1<Ref<System::String>>;
        // Without an entry nothing is hooked up, but JumpToAndClose can still be called directly.
        if (entry)
            entry->get_onEndEdit()->AddListener(xk::MakeDelegate<Action>(this, &FrameJump::JumpToAndClose));
    }

    void FrameJump::OpenJumpPanel()
    {
        if (!jumpPanel)
            xk::ThrowNullReference();
        jumpPanel->SetActive(true);
        Log("[Studio] jump panel open");
    }

    void FrameJump::JumpTo(Ref<System::String> text)
    {
        StudioScreen* screen = s_JumpLink.screen().get();
        if (!screen)
            xk::ThrowNullReference();
        // The text goes on unparsed: "12" arrives as a string, not as a number.
        screen->JumpTo(Utf8(text));
    }

    void FrameJump::JumpToAndClose(Ref<System::String> text)
    {
        // Jumps first: with no screen this throws, so the panel stays open and no closing line is
        // logged.
        JumpTo(text);
        if (jumpPanel)
            jumpPanel->SetActive(false);
        Log("[Studio] jump panel closed");
    }

    void FrameJump::Attach(StudioContext* studio)
    {
        s_JumpLink.Attach(studio);
    }
} // namespace studio
