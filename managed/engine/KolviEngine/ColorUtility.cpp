/*
 * Hands colour texts to the engine's parser, which fills a Color32, and widens that result to a
 * float Color for the public method.
 */
#include "KolviEngine/ColorUtility.h"

#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::ColorUtility, "KolviEngine.CoreModule.dll", "KolviEngine", "ColorUtility", xk::TA_Public | xk::TA_Abstract | xk::TA_Sealed)
    XK_METHOD(TryParseHtmlString, xk::MA_Public)
    XK_METHOD(DoTryParseHtmlColor, xk::MA_Assembly)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(DoTryParseHtmlColor, "KolviEngine.ColorUtility::DoTryParseHtmlColor(System.String,KolviEngine.Color32&)",
                     int32_t(Ref<System::String>, KolviEngine::Color32*))
XK_END_CLASS()
// clang-format on

namespace KolviEngine
{
    bool ColorUtility::TryParseHtmlString(Ref<System::String> htmlString, Color& color)
    {
        Color32 parsed;
        const bool ok = DoTryParseHtmlColor(htmlString, parsed);
        // Runs whether or not parsing succeeded, dividing each byte by 255, so a channel of 51
        // becomes 0.2.
        color = parsed;
        return ok;
    }

    bool ColorUtility::DoTryParseHtmlColor(Ref<System::String> htmlString, Color32& color)
    {
        // The engine reports success as an integer; any nonzero value counts as true.
        return XK_CALL(DoTryParseHtmlColor)(htmlString, &color) != 0;
    }
} // namespace KolviEngine
