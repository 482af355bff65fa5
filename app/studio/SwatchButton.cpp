#include "SwatchButton.h"

#include "StudioScreen.h"
#include "ui/Graphic.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_CLASS(Studio::SwatchButton, "Assembly-CSharp.dll", "", "SwatchButton", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(Pick, xk::MA_Public)
XK_END_CLASS()
// clang-format on

namespace Studio
{
    void SwatchButton::Pick()
    {
        xk::Ref<KolviEngine::UI::Graphic> graphic = GetComponent<KolviEngine::UI::Graphic>();
        if (StudioScreen::instance && graphic)
            StudioScreen::instance->SelectSwatch(graphic);
    }
} // namespace Studio
