/*
 * Implements each query as one call made at the moment of asking, so nothing is cached and two
 * calls within a frame can differ only if the underlying source does. All but one of the calls go
 * straight to the static Input class; the mouse position takes a detour through the display
 * utilities. The object holds no state of its own, and setters write through to Input. Since the
 * methods are virtual, a derived class can replace a single answer and keep the rest.
 */
#include "ui/EventSystems/BaseInput.h"

#include "ui/MultipleDisplayUtilities.h"
#include "ui/ClassTables.h"

// clang-format off
XK_BEGIN_CLASS(KolviEngine::EventSystems::BaseInput, "KolviEngine.UI.dll", "KolviEngine.EventSystems", "BaseInput", xk::TA_Public)
    XK_CTOR()
    XK_METHOD(get_compositionString, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_imeCompositionMode, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_imeCompositionMode, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_compositionCursorPos, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(set_compositionCursorPos, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_mousePresent, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(GetMouseButtonDown, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetMouseButtonUp, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetMouseButton, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(get_mousePosition, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_mouseScrollDelta, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_touchSupported, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(get_touchCount, xk::MA_Public | xk::MA_Virtual | xk::MA_SpecialName)
    XK_METHOD(GetTouch, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetAxisRaw, xk::MA_Public | xk::MA_Virtual)
    XK_METHOD(GetButtonDown, xk::MA_Public | xk::MA_Virtual)
XK_END_CLASS()
// clang-format on

namespace KolviEngine::EventSystems
{
    Ref<System::String> BaseInput::get_compositionString()
    {
        return Input::get_compositionString();
    }
    IMECompositionMode BaseInput::get_imeCompositionMode()
    {
        return Input::get_imeCompositionMode();
    }
    // The mode is not stored here; the matching getter asks Input again, so this object never
    // holds a copy that could go stale.
    void BaseInput::set_imeCompositionMode(IMECompositionMode value)
    {
        Input::set_imeCompositionMode(value);
    }
    Vector2 BaseInput::get_compositionCursorPos()
    {
        return Input::get_compositionCursorPos();
    }
    // Passed on exactly as given, without the display correction that get_mousePosition applies.
    void BaseInput::set_compositionCursorPos(Vector2 value)
    {
        Input::set_compositionCursorPos(value);
    }
    bool BaseInput::get_mousePresent()
    {
        return Input::get_mousePresent();
    }
    // The button number is not checked here, and the same holds for the two mouse button queries
    // below.
    bool BaseInput::GetMouseButtonDown(int32_t button)
    {
        return Input::GetMouseButtonDown(button);
    }
    bool BaseInput::GetMouseButtonUp(int32_t button)
    {
        return Input::GetMouseButtonUp(button);
    }
    bool BaseInput::GetMouseButton(int32_t button)
    {
        return Input::GetMouseButton(button);
    }
    Vector2 BaseInput::get_mousePosition()
    {
        // Callers that mix this value with a position read directly from Input may be comparing
        // two different coordinate spaces.
        return UI::MultipleDisplayUtilities::GetMousePositionRelativeToMainDisplayResolution();
    }
    Vector2 BaseInput::get_mouseScrollDelta()
    {
        return Input::get_mouseScrollDelta();
    }
    bool BaseInput::get_touchSupported()
    {
        return Input::get_touchSupported();
    }
    int32_t BaseInput::get_touchCount()
    {
        return Input::get_touchCount();
    }
    // The index is forwarded without a check against get_touchCount, so keeping it in range is up
    // to the caller.
    Touch BaseInput::GetTouch(int32_t index)
    {
        return Input::GetTouch(index);
    }
    float BaseInput::GetAxisRaw(Ref<System::String> axisName)
    {
        return Input::GetAxisRaw(axisName);
    }
    bool BaseInput::GetButtonDown(Ref<System::String> buttonName)
    {
        return Input::GetButtonDown(buttonName);
    }
} // namespace KolviEngine::EventSystems
