/*
 * Forwards cursor visibility and lock mode to the engine and keeps no copy here, so each read of
 * the lock mode asks the engine again.
 */
#include "KolviEngine/Cursor.h"

#include "xk/icall.h"
#include "xk/register.h"

// clang-format off
XK_BEGIN_ENUM(KolviEngine::CursorLockMode, "KolviEngine.CoreModule.dll", "KolviEngine", "CursorLockMode", xk::TA_Public)
    XK_ENUM_VALUE(None) XK_ENUM_VALUE(Locked) XK_ENUM_VALUE(Confined)
XK_END_CLASS()
XK_BEGIN_CLASS(KolviEngine::Cursor, "KolviEngine.CoreModule.dll", "KolviEngine", "Cursor", xk::TA_Public)
    XK_STATIC_METHOD_SIG(set_visible, void(bool), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(get_lockState, KolviEngine::CursorLockMode(), xk::MA_Public | xk::MA_SpecialName)
    XK_STATIC_METHOD_SIG(set_lockState, void(KolviEngine::CursorLockMode), xk::MA_Public | xk::MA_SpecialName)
XK_INTERNAL_CALLS()
    XK_INTERNAL_CALL(set_visible, "KolviEngine.Cursor::set_visible(System.Boolean)", void(int32_t))
    XK_INTERNAL_CALL(get_lockState, "KolviEngine.Cursor::get_lockState()", int32_t())
    XK_INTERNAL_CALL(set_lockState, "KolviEngine.Cursor::set_lockState(KolviEngine.CursorLockMode)", void(int32_t))
XK_END_CLASS()
    // clang-format on

    namespace KolviEngine
{
    // The internal call takes its boolean as a 32-bit integer, so exactly 1 or 0 is passed.
    void Cursor::set_visible(bool value)
    {
        XK_CALL(set_visible)(value ? 1 : 0);
    }
    CursorLockMode Cursor::get_lockState()
    {
        // The cast has no range check: the engine's number becomes the enum value as it is, for
        // example 2 becomes Confined.
        return CursorLockMode(XK_CALL(get_lockState)());
    }
    void Cursor::set_lockState(CursorLockMode value)
    {
        // The enum's underlying type is int32_t, so the value passes through unchanged and
        // unchecked.
        XK_CALL(set_lockState)(int32_t(value));
    }
} // namespace KolviEngine
