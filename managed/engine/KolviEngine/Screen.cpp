/*
 * Describes the screen types to the runtime and answers each screen query with a direct call into
 * the engine, keeping no copy of its own. Plain numbers come back as return values, the
 * orientation as an integer that is converted, and the safe area through a pointer. Resolution
 * stands apart: it only formats the three numbers it holds.
 */
#include "KolviEngine/Screen.h"

#include "xk/format.h"
#include "xk/icall.h"
#include "xk/register.h"
#include "xk/string.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::ScreenOrientation, "KolviEngine.CoreModule.dll", "KolviEngine", "ScreenOrientation", xk::TA_Public)
    XK_ENUM_VALUE(Unknown) XK_ENUM_VALUE(Portrait) XK_ENUM_VALUE(PortraitUpsideDown) XK_ENUM_VALUE(LandscapeLeft)
    XK_ENUM_VALUE(LandscapeRight) XK_ENUM_VALUE(AutoRotation)
XK_END_CLASS()
XK_BEGIN_STRUCT(KolviEngine::Resolution, "KolviEngine.CoreModule.dll", "KolviEngine", "Resolution", xk::TA_Public | xk::TA_Sealed)
    XK_FIELD(m_Width, xk::FA_Private)
    XK_FIELD(m_Height, xk::FA_Private)
    XK_FIELD(m_RefreshRate, xk::FA_Private)
    XK_METHOD(get_width, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_height, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_refreshRate, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(ToString, xk::MA_Public)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Screen, "KolviEngine.CoreModule.dll", "KolviEngine", "Screen", xk::TA_Public | xk::TA_Sealed)
    XK_METHOD(get_width, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_height, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_dpi, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_orientation, xk::MA_Public | xk::MA_SpecialName)
    XK_METHOD(get_safeArea, xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(get_width, "KolviEngine.Screen::get_width()", int32_t())
    XK_INTERNAL_CALL(get_height, "KolviEngine.Screen::get_height()", int32_t())
    XK_INTERNAL_CALL(get_dpi, "KolviEngine.Screen::get_dpi()", float())
    XK_INTERNAL_CALL(GetScreenOrientation, "KolviEngine.Screen::GetScreenOrientation()", int32_t())
    XK_INTERNAL_CALL(get_safeArea_Injected, "KolviEngine.Screen::get_safeArea_Injected(KolviEngine.Rect&)", void(KolviEngine::Rect*))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    Ref<System::String> Resolution::ToString()
    {
        // A width of 1920, a height of 1080 and a rate of 60 give "1920 x 1080 @ 60Hz".
        // std::to_string adds no digit grouping to integers.
        const std::string text =
            std::to_string(m_Width) + " x " + std::to_string(m_Height) + " @ " + std::to_string(m_RefreshRate) + "Hz";
        // The text is pure ASCII and therefore valid UTF-8. The named local keeps the buffer
        // behind c_str() alive during the call.
        return xk::NewStringUtf8(text.c_str());
    }

    int32_t Screen::get_width()
    {
        return XK_CALL(get_width)();
    }

    int32_t Screen::get_height()
    {
        return XK_CALL(get_height)();
    }

    float Screen::get_dpi()
    {
        return XK_CALL(get_dpi)();
    }

    ScreenOrientation Screen::get_orientation()
    {
        // The cast checks nothing: the engine's numbering has to agree with ScreenOrientation, and
        // a value outside 0 to 5 would come out as an enumerator without a name.
        return ScreenOrientation(XK_CALL(GetScreenOrientation)());
    }

    // The engine writes the rectangle through ret, so it must point to a live Rect.
    void Screen::get_safeArea_Injected(Rect * ret)
    {
        XK_CALL(get_safeArea_Injected)(ret);
    }

    Rect Screen::get_safeArea()
    {
        Rect area;
        // Turns the pointer form into a return by value; area is a local that outlives the call.
        get_safeArea_Injected(&area);
        return area;
    }
} // namespace KolviEngine
