#include "SwatchButton.h"

#include "StudioContext.h"
#include "StudioScreen.h"
#include "ui/Graphic.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(studio::SwatchButton, "Assembly-CSharp.dll", "", "SwatchButton", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Pick, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace studio
{
    namespace
    {
        // The drawing screen these behaviours work with (see StudioLink), handed over by the
        // screen for every SwatchButton of the scene.
        StudioLink s_SwatchLink;
    } // namespace

    void SwatchButton::Pick()
    {
        xk::Ref<KolviEngine::UI::Graphic> graphic = GetComponent<KolviEngine::UI::Graphic>();
        if (s_SwatchLink.screen() && graphic)
            s_SwatchLink.screen()->SelectSwatch(graphic);
    }

    void SwatchButton::Attach(StudioContext* studio)
    {
        s_SwatchLink.Attach(studio);
    }
} // namespace studio
